#pragma once

#include <cstdint>
#include <vector>

// The block stages of the JPEG writer that libjpeg keeps to itself: the
// integer forward DCT, the selective quantiser and the block marks that say
// which blocks keep full quality. They are plain functions over one block so
// they are testable without a codec.

namespace UJpegQuantise {

constexpr int kBlockSize = 64;
// The largest magnitude a baseline file can code for a quantised AC value;
// DC values held to it keep their differences within 11 bits.
constexpr int32_t kMaxQuantised = 1023;
// Largest selective multiplier the writer hands over.
constexpr int32_t kMaxMultiplier = 128;

// Forward DCT of one block of level-shifted samples (-128..127), row by row,
// in the fixed-point form of libjpeg's slow integer transform (13 fraction
// bits, 2 extra bits between the passes): out[k] is 8 times the orthonormal
// 2-D DCT coefficient, rounded.
void ForwardDct(const int32_t samples[kBlockSize], int32_t out[kBlockSize]) noexcept;

// The factor a coefficient is coarsened by. A marked block keeps 1; an
// unmarked one uses multiplier at positions k <= 64 - fraction and
// multiplier + 1 above; the DC (k = 0) takes (m + 1) / 2. k is the
// row-by-row position in the block, not the zigzag one.
int32_t FactorAt(int k, bool marked, int32_t multiplier, int32_t fraction) noexcept;

// A coefficient quantised against step q at factor m, rounding by a quarter
// step: with s = 8 m q (the DCT's scale), trunc((|c| + s / 4) / s) x m, sign
// of c. A result above kMaxQuantised becomes the largest multiple of m within
// it, so every file stays codable.
int32_t QuantiseCoefficient(int32_t dct, int32_t step, int32_t factor) noexcept;

// A whole block: dct and steps in row-by-row order, steps 1..255.
void QuantiseBlock(const int32_t dct[kBlockSize], const uint16_t steps[kBlockSize], bool marked,
                   int32_t multiplier, int32_t fraction, int16_t out[kBlockSize]) noexcept;

// The marks of one coding row of blocks (8 or 16 pixel rows): a byte per
// luminance block column in an upper and a lower array, 0 or 255. A row is
// used only when the last pixel row written into it came with mask bytes.
class CCodingRowMarks {
public:
    explicit CCodingRowMarks(uint32_t blockColumns);

    // Pixel row rowInRow (0-based within the coding row) of width pixels;
    // a null mask leaves the marks alone but makes the row unused until a
    // later row brings mask bytes again.
    void AddRow(uint32_t rowInRow, const uint8_t* mask, uint32_t width) noexcept;
    bool IsUsed() const noexcept { return m_used; }
    uint8_t Mark(int half, uint32_t blockColumn) const noexcept;

private:
    std::vector<uint8_t> m_marks[2];
    bool m_used = false;
};

// Whether the block of a component is marked. maxH, maxV are the largest
// sampling factors of the image, h, v the component's. Equal largest factors
// of 1: every component reads the upper array at its block column. Of 2: a
// full-resolution block reads the array of its block row within the coding
// row, a half-resolution one is marked when any of the four luminance
// blocks it covers is. Unequal largest factors, or an unused row, mark
// nothing.
bool IsBlockMarked(const CCodingRowMarks& marks, int maxH, int maxV, int h, int v, int blockRow,
                   uint32_t blockColumn) noexcept;

}  // namespace UJpegQuantise
