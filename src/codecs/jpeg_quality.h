#pragma once

#include <cstdint>

// The library's own JPEG quantisation: anchor tables at the qualities 1, 40,
// 60, 80, 90 and 100, interpolated between them, the estimate that finds the
// quality of a file from its luminance table, and the selective-quality
// parameters that coarsen the blocks outside the kept area.
namespace UJpegQuality {

constexpr int kTableSize = 64;

// The row-by-row position of each zigzag position.
constexpr uint8_t kZigzagToNatural[kTableSize] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The tables of quality q in zigzag order (as a DQT marker carries them),
// each entry held to 255; the result is the sum of the luminance entries
// before that clamp. Qualities outside 1..100 extend the end segments
// linearly in unsigned 32-bit arithmetic, as the writer's selective
// parameters expect for a lower quality below 1.
uint32_t MakeTables(int32_t quality, uint32_t luminance[kTableSize], uint32_t chrominance[kTableSize]) noexcept;

// The quality a luminance table (zigzag order) was made at: a binary search
// over 1..100 for the quality whose table matches it on average. Null (no
// table 0 in the file) gives 100.
int32_t EstimateQuality(const uint16_t* zigzagTable) noexcept;

// The coarsening of selective quality between a higher and a lower quality:
// the multiplier (1..128) and the fraction (1..64) of the highest block
// positions coarsened by one more.
struct CSelectiveParameters {
    int32_t multiplier;
    int32_t fraction;
};
// qh is already held to 1..100; ql is not clamped below but held to 100
// above, so the multiplier never drops under 1.
CSelectiveParameters ComputeSelective(int32_t qh, int32_t ql) noexcept;

}  // namespace UJpegQuality
