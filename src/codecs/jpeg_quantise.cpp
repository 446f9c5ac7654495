/*
 * Blocks of samples are transformed to frequency coefficients and quantised, more coarsely where a
 * block is not marked. ForwardDct leaves its results 8 times too large, and QuantiseCoefficient
 * divides that scale out again, so the two must change together. CCodingRowMarks gathers mask
 * pixels into block marks, which IsBlockMarked maps onto a component's own block grid. The marked
 * flag then selects the factor in FactorAt, so all pixel rows of a coding row must be added before
 * its blocks are looked up.
 */
#include "codecs/jpeg_quantise.h"

#include <cstdlib>

namespace UJpegQuantise {

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// The rotations' cosines in 13-bit fixed point, FIX(x) = round(x * 8192).
constexpr int32_t kFix0_298631336 = 2446;
constexpr int32_t kFix0_390180644 = 3196;
constexpr int32_t kFix0_541196100 = 4433;
constexpr int32_t kFix0_765366865 = 6270;
constexpr int32_t kFix0_899976223 = 7373;
constexpr int32_t kFix1_175875602 = 9633;
constexpr int32_t kFix1_501321110 = 12299;
constexpr int32_t kFix1_847759065 = 15137;
constexpr int32_t kFix1_961570560 = 16069;
constexpr int32_t kFix2_053119869 = 16819;
constexpr int32_t kFix2_562915447 = 20995;
constexpr int32_t kFix3_072711026 = 25172;

// Adding half the divisor before the shift rounds to nearest with ties going up: with n = 2, 6
// gives 2 and -6 gives -1.
constexpr int32_t Descale(int64_t x, int n) noexcept { return int32_t((x + (int64_t(1) << (n - 1))) >> n); }

// Products in 64 bits, as libjpeg's JLONG on this platform.
// One 8-point pass of the Loeffler-Ligtenberg-Moschytz transform over
// data[0], data[stride] ... data[7 * stride]. The first pass keeps
// kPass1Bits more precision; the second removes it.
void Dct8(int32_t* data, int stride, bool firstPass) noexcept {
    // The inputs are copied first because the outputs are written over the same positions.
    int64_t d[8];
    for (int i = 0; i < 8; ++i)
        d[i] = data[i * stride];
    const int64_t tmp0 = d[0] + d[7], tmp7 = d[0] - d[7];
    const int64_t tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
    const int64_t tmp2 = d[2] + d[5], tmp5 = d[2] - d[5];
    const int64_t tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];
    const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    const int64_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    // The shift is 11 in the first pass, leaving results 4 times larger, and 15 in the second,
    // which removes that again. Outputs 2 and 6 use it as well.
    const int oddShift = firstPass ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
    if (firstPass) {
        // No cosine is involved in outputs 0 and 4, so they are only scaled to match the other
        // outputs of this pass.
        data[0] = int32_t((tmp10 + tmp11) * (1 << kPass1Bits));
        data[4 * stride] = int32_t((tmp10 - tmp11) * (1 << kPass1Bits));
    } else {
        data[0] = Descale(tmp10 + tmp11, kPass1Bits);
        data[4 * stride] = Descale(tmp10 - tmp11, kPass1Bits);
    }
    // Sharing this product lets the rotation for outputs 2 and 6 take three multiplications
    // instead of four.
    const int64_t even = (tmp12 + tmp13) * kFix0_541196100;
    data[2 * stride] = Descale(even + tmp13 * kFix0_765366865, oddShift);
    data[6 * stride] = Descale(even - tmp12 * kFix1_847759065, oddShift);

    const int64_t z1 = -(tmp4 + tmp7) * kFix0_899976223;
    const int64_t z2 = -(tmp5 + tmp6) * kFix2_562915447;
    // The term z5 is shared by z3 and z4, so both must be formed after it.
    const int64_t z5 = (tmp4 + tmp6 + tmp5 + tmp7) * kFix1_175875602;
    const int64_t z3 = -(tmp4 + tmp6) * kFix1_961570560 + z5;
    const int64_t z4 = -(tmp5 + tmp7) * kFix0_390180644 + z5;
    data[7 * stride] = Descale(tmp4 * kFix0_298631336 + z1 + z3, oddShift);
    data[5 * stride] = Descale(tmp5 * kFix2_053119869 + z2 + z4, oddShift);
    data[3 * stride] = Descale(tmp6 * kFix3_072711026 + z2 + z3, oddShift);
    data[1 * stride] = Descale(tmp7 * kFix1_501321110 + z1 + z4, oddShift);
}

}  // namespace

// A block of constant 100 gives 3200 in the first column after the row pass, then 6400 at position
// 0 and zero elsewhere. That is 8 times the orthonormal value of 800.
void ForwardDct(const int32_t samples[kBlockSize], int32_t out[kBlockSize]) noexcept {
    for (int i = 0; i < kBlockSize; ++i)
        out[i] = samples[i];
    for (int row = 0; row < 8; ++row)
        Dct8(out + row * 8, 1, true);
    for (int column = 0; column < 8; ++column)
        Dct8(out + column, 8, false);
}

// With multiplier 3 and fraction 28, positions 1 to 36 take 3, positions 37 to 63 take 4 and the
// DC takes 2. A fraction of 1 leaves no position above the limit.
int32_t FactorAt(int k, bool marked, int32_t multiplier, int32_t fraction) noexcept {
    int32_t factor = 1;
    if (!marked)
        factor = k <= kBlockSize - fraction ? multiplier : multiplier + 1;
    return k == 0 ? (factor + 1) / 2 : factor;
}

int32_t QuantiseCoefficient(int32_t dct, int32_t step, int32_t factor) noexcept {
    // Steps are at most 255 and factors at most 129: s stays below 2^19.
    const int32_t s = 8 * factor * step;
    const int32_t magnitude = std::abs(dct);
    // The result stays in units of the plain step, so the file's table needs no change. With step
    // 10 and factor 3, s is 240: 700 gives 3 * 3 = 9, while 179 gives 0 and 180 gives 3.
    int32_t value = (magnitude + s / 4) / s * factor;
    // At step 1 and factor 4, a coefficient of 8192 gives 1024, which becomes 1020 and stays a
    // multiple of 4.
    if (value > kMaxQuantised)
        value = kMaxQuantised / factor * factor;
    return dct < 0 ? -value : value;
}

void QuantiseBlock(const int32_t dct[kBlockSize], const uint16_t steps[kBlockSize], bool marked,
                   int32_t multiplier, int32_t fraction, int16_t out[kBlockSize]) noexcept {
    // The limit on magnitude makes the narrowing to 16 bits lossless. Steps in zigzag order must
    // be rearranged before they get here.
    for (int k = 0; k < kBlockSize; ++k)
        out[k] = int16_t(QuantiseCoefficient(dct[k], steps[k], FactorAt(k, marked, multiplier, fraction)));
}

CCodingRowMarks::CCodingRowMarks(uint32_t blockColumns)
    : m_marks{std::vector<uint8_t>(blockColumns), std::vector<uint8_t>(blockColumns)} {}

// Marks are only ever set here, so an object that has served one coding row would carry its marks
// into the next.
void CCodingRowMarks::AddRow(uint32_t rowInRow, const uint8_t* mask, uint32_t width) noexcept {
    m_used = mask != nullptr;
    if (mask == nullptr)
        return;
    std::vector<uint8_t>& marks = m_marks[rowInRow < 8 ? 0 : 1];
    // One nonzero mask pixel marks its whole block column: pixel 17 marks column 2. Pixels beyond
    // the last column are ignored.
    for (uint32_t x = 0; x < width; ++x)
        if (mask[x] != 0 && x / 8 < marks.size())
            marks[x / 8] = 255;
}

// Columns past the end read as unmarked, which covers a half-resolution block whose right half
// lies outside the array.
uint8_t CCodingRowMarks::Mark(int half, uint32_t blockColumn) const noexcept {
    const std::vector<uint8_t>& marks = m_marks[half != 0 ? 1 : 0];
    return blockColumn < marks.size() ? marks[blockColumn] : 0;
}

bool IsBlockMarked(const CCodingRowMarks& marks, int maxH, int maxV, int h, int v, int blockRow,
                   uint32_t blockColumn) noexcept {
    if (!marks.IsUsed() || maxH != maxV)
        return false;
    if (maxH == 1)
        return marks.Mark(0, blockColumn) != 0;
    if (maxH != 2)
        return false;
    if (h == 2 && v == 2)
        return marks.Mark(blockRow, blockColumn) != 0;
    // Block column 3 covers luminance columns 6 and 7 in both halves, so blockRow plays no part
    // here.
    const uint32_t left = 2 * blockColumn;
    return (marks.Mark(0, left) | marks.Mark(0, left + 1) | marks.Mark(1, left) | marks.Mark(1, left + 1)) != 0;
}

}  // namespace UJpegQuantise
