#include "text/coverage_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

TEST(TextCoverageTables, LinearAndCurveHandValues) {
    // k white subpixels of 16: 255 full, then 256 - 16k.
    constexpr struct { int k; uint8_t linear, curve; } kCases[] = {
        {0, 255, 255}, {1, 240, 255}, {2, 224, 248}, {3, 208, 238}, {8, 128, 128},
        {12, 64, 40},  {14, 32, 8},   {15, 16, 0},   {16, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(UTextCoverage::kLinear[c.k], c.linear);
        EXPECT_EQ(UTextCoverage::kCurve[c.k], c.curve);
    }
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(UTextCoverage::kLinear[k], 256 - 16 * k);
}

TEST(TextCoverageTables, BitCountsArePopulationCounts) {
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(UTextCoverage::kNibbleBits[i], std::popcount(i)) << i;
    for (unsigned i = 0; i < 256; ++i)
        EXPECT_EQ(UTextCoverage::kByteBits[i], std::popcount(i)) << i;
}

TEST(TextCoverageTables, CubicFromTheLevels) {
    // Defaults 192 and 64 at factor 8: 255 with no white, 0 all white.
    const auto table = UTextCoverage::MakeCubicTable(8, 192, 64);
    ASSERT_EQ(table.size(), 65u);
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[64], 0);
    // k = 32: t = u = 1/2: (255 + 3·192 + 3·64) / 8 = 127.875 → 127.
    EXPECT_EQ(table[32], 127);
    // k = 16: t = 1/4: 255·27/64 + 3·192·9/64 + 3·64·3/64 = 107.578 + 81 + 9 = 197.58 → 197.
    EXPECT_EQ(table[16], 197);
    // Levels 170 and 85 make the cubic the straight ramp 255 u.
    for (int factor : {4, 8, 16}) {
        const auto ramp = UTextCoverage::MakeCubicTable(factor, 170, 85);
        const int n = factor * factor;
        for (int k = 0; k <= n; ++k)
            EXPECT_NEAR(ramp[k], 255.0 * (n - k) / n, 1.0) << factor << " " << k;
    }
    // Document levels out of range hold at 0 and 255 instead of wrapping.
    const auto high = UTextCoverage::MakeCubicTable(4, 2000, 2000);
    EXPECT_EQ(high[8], 255);
    const auto low = UTextCoverage::MakeCubicTable(4, -2000, -2000);
    EXPECT_EQ(low[8], 0);
}

}  // namespace
