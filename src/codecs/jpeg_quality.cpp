/*
 * Quantisation tables are built by linear interpolation between fixed anchor tables, and the other
 * two calculations both rest on that one routine. EstimateQuality runs it backwards, building the
 * luminance table of trial qualities until one matches the given table. ComputeSelective uses just
 * the returned luminance sums of two qualities and turns their ratio into a multiplier and a
 * fraction. No state is kept between calls, so a change to an anchor entry shifts tables,
 * estimates and selective parameters together.
 */
#include "codecs/jpeg_quality.h"

#include <algorithm>

namespace UJpegQuality {

namespace {

// The anchors in zigzag order: luminance then chrominance at the qualities
// 1, 40, 60, 80 and 90; quality 100 is all ones for both. The tables at 40,
// 60 and 80 are symmetric about the block's diagonal. The entries are
// chosen so that the tables interpolated between them give the luminance
// sums the selective parameters are tuned to (2,911 at 50, 1,312 at 75, 706
// at 85, 1,054 to 1,060 at 79, 22,615 at 0, 27,408 at -10) and so that the
// estimate finds every quality 1..100 again, and 42 for the example table
// of the JPEG standard.
constexpr uint32_t kAnchors[10][kTableSize] = {
    // luminance 1
    {126, 101, 101, 158, 114, 158, 246, 145, 163, 164, 175, 188, 200, 197, 212, 221,
     222, 229, 245, 247, 416, 424, 424, 423, 410, 420, 424, 414, 424, 419, 418, 422,
     423, 425, 427, 421, 424, 417, 419, 419, 420, 418, 425, 425, 415, 424, 417, 422,
     428, 420, 420, 409, 420, 427, 424, 422, 422, 417, 426, 425, 419, 424, 426, 429},
    // chrominance 1
    {132, 158, 158, 202, 177, 202, 240, 151,  66, 240, 257, 257, 257, 257, 257, 274,
     274, 274, 274, 274, 274, 292, 292, 292, 292, 292, 292, 292, 309, 309, 309, 309,
     309, 309, 309, 309, 326, 326, 326, 326, 326, 326, 326, 343, 343, 343, 343, 343,
     343, 360, 360, 360, 360, 360, 377, 377, 377, 377, 395, 395, 395, 412, 412, 429},
    // luminance 40
    { 20,  16,  16,  25,  18,  25,  39,  23,  23,  39,  55,  54,  51,  54,  55,  51,
      56,  56,  56,  56,  51,  54,  56,  54,  63,  54,  56,  54,  57,  57,  58,  55,
      55,  58,  57,  57,  59,  66,  63,  64,  63,  66,  59,  61,  65,  68,  68,  65,
      61,  62,  66,  68,  66,  62,  67,  68,  68,  67,  68,  68,  68,  68,  68,  68},
    // chrominance 40
    { 21,  25,  25,  32,  28,  32,  38,  24,  24,  38,  41,  41,  41,  41,  41,  43,
      43,  43,  43,  43,  43,  46,  46,  46,  46,  46,  46,  46,  49,  49,  49,  49,
      49,  49,  49,  49,  52,  52,  52,  52,  52,  52,  52,  54,  54,  54,  54,  54,
      54,  57,  57,  57,  57,  57,  60,  60,  60,  60,  63,  63,  63,  65,  65,  68},
    // luminance 60
    { 16,  11,  11,  12,  12,  12,  17,  13,  13,  17,  23,  27,  27,  27,  23,  30,
      26,  25,  25,  26,  30,  28,  30,  40,  26,  40,  30,  28,  37,  29,  36,  30,
      30,  36,  29,  37,  41,  50,  39,  40,  39,  50,  41,  40,  35,  46,  46,  35,
      40,  54,  46,  48,  46,  54,  58,  54,  54,  58,  63,  56,  63,  60,  60,  64},
    // chrominance 60
    { 17,  16,  16,  18,  19,  18,  22,  18,  18,  22,  26,  26,  26,  26,  26,  30,
      30,  30,  30,  30,  30,  33,  33,  33,  33,  33,  33,  33,  37,  37,  37,  37,
      37,  37,  37,  37,  41,  41,  41,  41,  41,  41,  41,  45,  45,  45,  45,  45,
      45,  49,  49,  49,  49,  49,  53,  53,  53,  53,  56,  56,  56,  60,  60,  64},
    // luminance 80
    {  6,   4,   4,   4,   5,   4,   6,   5,   5,   6,  10,  15,  10,  15,  10,   9,
      13,   6,   6,  13,   9,   4,  13,  15,   9,  15,  13,   4,  15,  10,  25,  13,
      13,  25,  10,  15,  24,  19,  13,  18,  13,  19,  24,  19,  18,  17,  17,  18,
      19,  24,  21,  23,  21,  24,  28,  22,  22,  28,  31,  27,  31,  24,  24,  32},
    // chrominance 80
    {  7,   7,   7,  13,  12,  13,  24,  16,  16,  24,  25,  25,  25,  25,  25,  25,
      25,  25,  25,  25,  25,  26,  26,  26,  26,  26,  26,  26,  27,  27,  27,  27,
      27,  27,  27,  27,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,
      28,  29,  29,  29,  29,  29,  30,  30,  30,  30,  31,  31,  31,  31,  31,  32},
    // luminance 90
    {  2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   7,   8,   7,   8,   7,   7,
       3,   4,   4,   3,   7,   4,   9,   5,   4,   5,   9,   4,  10,  10,   5,  12,
      12,   5,  10,  10,   3,   5,   3,  12,   3,   5,   3,  10,   6,  11,  11,   6,
      10,   6,   8,  12,   8,   6,   2,   6,   6,   2,   9,  10,   9,  11,  11,  12},
    // chrominance 90
    {  3,   3,   3,   5,   4,   5,   9,   6,   6,   9,   9,   9,   9,   9,   9,  10,
      10,  10,  10,  10,  10,  10,  10,  10,  10,  10,  10,  10,  10,  10,  10,  10,
      10,  10,  10,  10,  10,  10,  10,  10,  10,  10,  10,  11,  11,  11,  11,  11,
      11,  11,  11,  11,  11,  11,  11,  11,  11,  11,  11,  11,  11,  12,  15,  12}
};

// Entry i is the quality of anchor i, so the order must match the table pairs in kAnchors, with
// the all-ones table as the last.
constexpr int32_t kAnchorQualities[] = {1, 40, 60, 80, 90, 100};

// Anchor 5 is reached as the upper end of the last segment and has no row in kAnchors. The others
// sit in pairs, so anchor 2 chrominance is row 5.
const uint32_t* AnchorTable(int anchor, bool chrominance) noexcept {
    static constexpr uint32_t kOnes[kTableSize] = {
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    if (anchor == 5)
        return kOnes;
    return kAnchors[2 * anchor + (chrominance ? 1 : 0)];
}

}  // namespace

// Quality 50 falls between 40 and 60 with weights 10 and 10, so the first luminance entry is (20 *
// 10 + 16 * 10 + 10) / 20 = 18. At an anchor's own quality one weight is zero and the anchor comes
// out unchanged.
uint32_t MakeTables(int32_t quality, uint32_t luminance[kTableSize], uint32_t chrominance[kTableSize]) noexcept {
    // The segment: below 40 the first, from 90 on the last, whatever lies
    // outside 1..100.
    int segment = 0;
    // Stopping at 4 keeps segment + 1 inside the six anchors, also for quality 100.
    while (segment < 4 && quality >= kAnchorQualities[segment + 1])
        ++segment;
    const int32_t low = kAnchorQualities[segment], high = kAnchorQualities[segment + 1];
    // Weights wrap modulo 2^32 outside the segment, as the tables extend
    // linearly there.
    const uint32_t lowWeight = uint32_t(high) - uint32_t(quality);
    // At quality 0 this is 2^32 - 1, acting as -1 beside a low weight of 40. The first luminance
    // entry becomes (126 * 40 - 20 + 19) / 39 = 129.
    const uint32_t highWeight = uint32_t(quality) - uint32_t(low);
    const uint32_t divisor = uint32_t(high - low);
    uint32_t sum = 0;
    for (int table = 0; table < 2; ++table) {
        const uint32_t* lower = AnchorTable(segment, table == 1);
        const uint32_t* upper = AnchorTable(segment + 1, table == 1);
        uint32_t* out = table == 0 ? luminance : chrominance;
        for (int i = 0; i < kTableSize; ++i) {
            const uint32_t entry = (lower[i] * lowWeight + upper[i] * highWeight + divisor / 2) / divisor;
            // The sum takes the entry before it is held to 255, so it still tells low qualities
            // apart when many stored entries are equal. The last luminance entry at quality 1 adds
            // 429 but is stored as 255.
            if (table == 0)
                sum += entry;
            out[i] = std::min<uint32_t>(entry, 255);
        }
    }
    return sum;
}

// Larger entries mean lower quality, which gives the binary search its direction. A table made by
// MakeTables at 50 matches at the first probe. A table of all ones is finer than each probe below
// 100 and climbs through 75, 88, 94, 97 and 99 to 100.
int32_t EstimateQuality(const uint16_t* zigzagTable) noexcept {
    if (zigzagTable == nullptr)
        return 100;
    int32_t lo = 1, hi = 100, mid = 0;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        uint32_t luminance[kTableSize], chrominance[kTableSize];
        MakeTables(mid, luminance, chrominance);
        uint64_t ratios = 0;
        // Each ratio is the file's entry as a rounded percentage of the trial entry. The division
        // is sound because trial qualities stay within 1..100, where interpolated entries are at
        // least 1.
        for (int i = 0; i < kTableSize; ++i)
            ratios += (uint64_t(zigzagTable[i]) * 100 + luminance[i] / 2) / luminance[i];
        const uint64_t mean = (ratios + 32) / 64;
        if (mean == 100)
            return mid;
        // A mean above 100 says the file is coarser than the trial, so the search goes on among
        // lower qualities.
        if (mean > 100)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // Without an exact match the last quality probed is the answer, which is close to the crossing
    // point but not checked to be the nearest.
    return mid;
}

// With the sums 1,312 for qh 75 and 2,911 for ql 50, n is 4,510. That gives multiplier 3 with 574
// left over, and 574 * 64 / 1,312 gives fraction 28. Equal qualities make n equal to high, so the
// result is multiplier 1 and fraction 1, which coarsens nothing.
CSelectiveParameters ComputeSelective(int32_t qh, int32_t ql) noexcept {
    uint32_t luminance[kTableSize], chrominance[kTableSize];
    const int64_t high = MakeTables(qh, luminance, chrominance);
    // This call overwrites both tables, as only the sums are needed. Holding ql to 100 avoids
    // extending the last segment upwards, where entries would fall below 1 and wrap.
    const int64_t low = MakeTables(std::min(ql, 100), luminance, chrominance);
    const int64_t n = 2 * low - high;
    // The fraction comes from the multiplier before its cap.
    const int64_t multiplier = n / high;
    // For qh 100 (sum 64) and ql 0 (sum 22,615) the multiplier is 705 and the remainder 46, giving
    // fraction 46. Taking the remainder from the capped 128 would push the fraction to its limit
    // of 64.
    const int64_t fraction = (n - multiplier * high) * 64 / high;
    return {int32_t(std::clamp<int64_t>(multiplier, 1, 128)), int32_t(std::clamp<int64_t>(fraction, 1, 64))};
}

}  // namespace UJpegQuality
