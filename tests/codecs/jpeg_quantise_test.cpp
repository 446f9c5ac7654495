/*
 * Checks the arithmetic of selective quantisation against values worked by hand. The integer DCT
 * gives coefficients scaled by 8, mask rows become marks for each block column, a marked or
 * unmarked position gets its factor, and the quantiser divides by step times factor and multiplies
 * the factor back in. The tests keep their own data and share no state, so their order does not
 * matter. The DCT has no hand table: it is compared with a slow double-precision formula instead.
 */
#include "codecs/jpeg_quantise.h"

#include <cmath>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace UJpegQuantise;

TEST(JpegSelectiveFactor, FollowsMultiplierAndFractionInNaturalOrder) {
    // Worked by hand: k <= 64 - F takes R, above R + 1, the DC (R' + 1) / 2.
    constexpr struct {
        int32_t multiplier, fraction;
        int k;
        bool marked;
        int32_t want;
        const char* why;
    } kCases[] = {
        {3, 41, 0, false, 2, "R 3, F 41: DC (3 + 1) / 2"},
        {3, 41, 1, false, 3, "first AC"},
        {3, 41, 7, false, 3, "row 0, column 7 keeps R"},
        {3, 41, 23, false, 3, "last position at R"},
        {3, 41, 24, false, 4, "row 3, column 0 gets R + 1"},
        {3, 41, 63, false, 4, "last position"},
        {3, 41, 0, true, 1, "marked DC"},
        {3, 41, 40, true, 1, "marked AC"},
        {1, 9, 0, false, 1, "R 1, F 9: DC 1"},
        {1, 9, 55, false, 1, "position 55 at R"},
        {1, 9, 56, false, 2, "positions 56 to 63 at 2"},
        {1, 0, 63, false, 1, "defaults: 1 everywhere"},
        {1, 0, 0, false, 1, "defaults: DC 1"},
        {128, 10, 0, false, 64, "R 128: DC 64"},
        {128, 10, 54, false, 128, "R 128, F 10: 54 at R"},
        {128, 10, 55, false, 129, "55 at R + 1"},
        {16, 64, 1, false, 17, "F 64: every AC at R + 1"},
        {16, 64, 0, false, 8, "F 64: DC (16 + 1) / 2"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(FactorAt(c.k, c.marked, c.multiplier, c.fraction), c.want);
    }
}

// A quarter step is added before truncating, so a value needs three quarters of a step to reach
// the next level. At step 10, 8 * 75 / 10 is 60 and (60 + 20) / 80 is exactly 1, while 8 * 74 / 10
// truncates to 59 and gives 0. The limit must drop a whole factor, not clip to 1023, or the result
// would no longer be a multiple: (8160 + 256) / 1024 truncates to 8, 8 x 128 is 1024, so 7 x 128 =
// 896 is stored.
TEST(JpegSelectiveQuantiser, RoundsByAQuarterStepAndStaysCodable) {
    // dct is 8 times the coefficient; step q, factor m. Values by hand from
    // trunc((|c| + 2 m q) / (8 m q)) x m, then held to 1023.
    constexpr struct {
        int32_t dct, step, factor, want;
        const char* why;
    } kCases[] = {
        {8 * 50, 10, 1, 5, "c = 5 q stores 5"},
        {8 * 7, 10, 1, 0, "c = 0.7 q stores 0"},
        {8 * 75 / 10, 10, 1, 1, "c = 0.75 q stores 1"},
        {-8 * 75 / 10, 10, 1, -1, "the sign is kept"},
        {8 * 74 / 10, 10, 1, 0, "just under three quarters"},
        {8 * 50, 10, 2, 4, "5 q at m 2: trunc(2.75) x 2"},
        {8 * 70, 10, 2, 6, "7 q at m 2: trunc(3.75) x 2"},
        {8 * 1020, 1, 128, 896, "1020 at m 128 would be 1024: next lower multiple 896"},
        {8 * 1020, 1, 16, 1008, "1020 at m 16 would be 1024: 1008"},
        {8 * 1016, 1, 64, 960, "white DC at m 64 would be 1024: 960"},
        {-8 * 1024, 1, 64, -960, "black DC at m 64 would be -1024: -960"},
        {-8 * 1024, 1, 1, -1023, "black DC at quality 100 is held to -1023"},
        {8 * 1023, 1, 1, 1023, "the largest codable value stays"},
        {0, 255, 129, 0, "zero"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(QuantiseCoefficient(c.dct, c.step, c.factor), c.want);
    }
}

TEST(JpegSelectiveQuantiser, BlockUsesTheFactorOfEachPosition) {
    int32_t dct[kBlockSize];
    uint16_t steps[kBlockSize];
    for (int k = 0; k < kBlockSize; ++k) {
        dct[k] = 8 * 3 * 100;  // 100 steps of 3
        steps[k] = 3;
    }
    int16_t out[kBlockSize];
    // Factors 2 and 4 both divide 100 and factor 3 does not, so the 99 at position 23 beside the
    // 100 at 24 shows where R gives way to R + 1.
    QuantiseBlock(dct, steps, false, 3, 41, out);
    EXPECT_EQ(out[0], 100);  // m 2: trunc(50.25) x 2
    EXPECT_EQ(out[23], 99);  // m 3: trunc(33.58) x 3
    EXPECT_EQ(out[24], 100); // m 4: trunc(25.25) x 4
    // A marked block uses factor 1 throughout: (2400 + 6) / 24 = 100.25, which truncates to 100.
    QuantiseBlock(dct, steps, true, 3, 41, out);
    for (int k = 0; k < kBlockSize; ++k)
        EXPECT_EQ(out[k], 100);
}

// The orthonormal 2-D DCT in double precision, times 8 (libjpeg's scale).
double ReferenceDct(const int32_t samples[kBlockSize], int u, int v) {
    const double pi = std::acos(-1.0);
    double sum = 0.0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            sum += samples[y * 8 + x] * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
    // The zero frequency needs the extra root of one half to make the basis orthonormal. For a
    // flat block of 72 the result is 8 x 0.25 x 0.5 x 64 x 72 = 4608, the 8 x 8 x mean expected
    // further down.
    const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
    const double cv = v == 0 ? std::sqrt(0.5) : 1.0;
    return 8.0 * 0.25 * cu * cv * sum;
}

TEST(JpegForwardDct, MatchesTheDoubleFormula) {
    std::mt19937 random(72);
    std::uniform_int_distribution<int> sample(-128, 127);
    int32_t samples[kBlockSize];
    int32_t out[kBlockSize];
    double worst = 0.0;
    for (int trial = 0; trial < 300; ++trial) {
        // Three kinds of block take turns: noise, columns alternating between the two extremes,
        // and flat blocks at one extreme. Trials 2 and 5 are both flat, the first at -128 and the
        // second at 127, so both ends of the range are reached.
        const int kind = trial % 3;
        for (int i = 0; i < kBlockSize; ++i)
            samples[i] = kind == 0 ? sample(random) : (kind == 1 ? (i % 2 ? 127 : -128) : (trial % 2 ? 127 : -128));
        ForwardDct(samples, out);
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
                worst = std::max(worst, std::abs(out[v * 8 + u] - ReferenceDct(samples, u, v)));
    }
    // Fixed point loses well under one unit of the true coefficient (8 here).
    EXPECT_LT(worst, 8.0);
    // A flat block has only its DC: 8 x 8 x mean.
    for (int i = 0; i < kBlockSize; ++i)
        samples[i] = 72;
    ForwardDct(samples, out);
    EXPECT_EQ(out[0], 8 * 8 * 72);
    for (int k = 1; k < kBlockSize; ++k)
        EXPECT_EQ(out[k], 0);
}

// A block column covers 8 mask bytes, so byte 9 belongs to column 1 and byte 39 to column 4. Any
// nonzero byte counts in full: 1 and 200 both give 255.
TEST(JpegBlockMarks, MaskColumnsMarkTheirBlockColumns) {
    uint8_t mask[40] = {};
    mask[9] = 1;
    CCodingRowMarks marks(5);
    marks.AddRow(0, mask, 40);
    ASSERT_TRUE(marks.IsUsed());
    for (uint32_t n = 0; n < 5; ++n) {
        EXPECT_EQ(marks.Mark(0, n), n == 1 ? 255 : 0);
        EXPECT_EQ(marks.Mark(1, n), 0);
    }
    // Rows 9 to 16 of a 16-row coding row fill the second array.
    mask[9] = 0;
    mask[39] = 200;
    marks.AddRow(8, mask, 40);
    EXPECT_EQ(marks.Mark(1, 4), 255);
    EXPECT_EQ(marks.Mark(0, 4), 0);
    // The last row decides whether the marks are used at all.
    marks.AddRow(9, nullptr, 40);
    EXPECT_FALSE(marks.IsUsed());
    marks.AddRow(10, mask, 40);
    EXPECT_TRUE(marks.IsUsed());
}

TEST(JpegBlockMarks, ComponentsReadTheMarksOfTheirSampling) {
    uint8_t mask[32] = {};
    mask[16] = 1;  // luminance block column 2, lower half only
    CCodingRowMarks marks(4);
    // Row 8 is the first of the lower eight, so the mark lands in the second array and the first
    // stays empty.
    marks.AddRow(8, mask, 32);
    constexpr struct {
        int maxH, maxV, h, v, blockRow;
        uint32_t column;
        bool want;
        const char* why;
    } kCases[] = {
        {2, 2, 2, 2, 1, 2, true, "luminance block in the lower row"},
        {2, 2, 2, 2, 0, 2, false, "luminance block in the upper row"},
        {2, 2, 2, 2, 1, 3, false, "neighbouring column"},
        {2, 2, 1, 1, 0, 1, true, "chrominance covering columns 2 and 3"},
        {2, 2, 1, 1, 0, 0, false, "chrominance covering columns 0 and 1"},
        {1, 1, 1, 1, 0, 2, false, "no subsampling reads the first array only"},
        {2, 1, 2, 1, 0, 2, false, "unequal largest factors: no marks"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(IsBlockMarked(marks, c.maxH, c.maxV, c.h, c.v, c.blockRow, c.column), c.want);
    }
    // The same mask given as row 0 fills the first array, so the case without subsampling that was
    // false in the table is now true.
    CCodingRowMarks upper(4);
    upper.AddRow(0, mask, 32);
    EXPECT_TRUE(IsBlockMarked(upper, 1, 1, 1, 1, 0, 2));
}

}  // namespace
