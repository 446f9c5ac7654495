/*
 * Checks the quantization tables, the quality estimate and the selective coding parameters as
 * plain arithmetic, with no image or file involved. Make bundles both tables and the sum that
 * MakeTables returns for one quality. ZigzagWalk rebuilds the scan order from the diagonals, which
 * tests the code's order table independently and lets other tests move between zigzag and row
 * order. The estimate runs on the code's own tables and on foreign ones, and the selective cases
 * rest on the luminance sums.
 */
#include "codecs/jpeg_quality.h"

#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

namespace {

using UJpegQuality::kTableSize;
using UJpegQuality::kZigzagToNatural;

struct CTables {
    uint32_t luminance[kTableSize];
    uint32_t chrominance[kTableSize];
    // Luminance sum before the entries are held to 255: at quality 1 it is 22149, more than the 64
    // * 255 = 16320 that a held table can reach.
    uint32_t sum;
};

CTables Make(int32_t quality) {
    CTables tables{};
    tables.sum = UJpegQuality::MakeTables(quality, tables.luminance, tables.chrominance);
    return tables;
}

// The block position (row, column) of each zigzag position, walked
// independently of the code's table: diagonals of rising row + column,
// alternating in direction.
std::vector<std::pair<int, int>> ZigzagWalk() {
    std::vector<std::pair<int, int>> walk;
    for (int s = 0; s < 15; ++s)
        for (int i = 0; i <= s; ++i) {
            // Even diagonals run upwards and odd ones downwards: s = 1 gives (0,1), (1,0) and s =
            // 2 gives (2,0), (1,1), (0,2). From s = 8 on, part of a diagonal lies outside the
            // block and is dropped below, such as (8,0).
            const int row = (s % 2 == 0) ? s - i : i;
            const int column = s - row;
            if (row < 8 && column < 8)
                walk.emplace_back(row, column);
        }
    return walk;
}

TEST(JpegQualityTables, ZigzagOrderIsTheDiagonalWalk) {
    const auto walk = ZigzagWalk();
    ASSERT_EQ(walk.size(), 64u);
    for (int z = 0; z < 64; ++z)
        EXPECT_EQ(kZigzagToNatural[z], walk[size_t(z)].first * 8 + walk[size_t(z)].second) << z;
}

struct CAnchorCase {
    int32_t quality;
    bool chrominance;
    uint32_t first[8];
    uint32_t last;
    // The extremes need not sit at the ends of the table: chrominance at quality 1 goes down to 66
    // beyond its first eight entries, and at quality 90 it peaks at 15 but ends at 12.
    uint32_t smallest;
    uint32_t largest;
    uint32_t luminanceSum;  // 0: not stated for chrominance
    bool symmetric;
};

TEST(JpegQualityTables, AnchorsHoldTheirTellingEntriesBoundsAndSums) {
    const CAnchorCase cases[] = {
        {1, false, {126, 101, 101, 158, 114, 158, 246, 145}, 429, 101, 429, 22149, false},
        {1, true, {132, 158, 158, 202, 177, 202, 240, 151}, 429, 66, 429, 0, false},
        {40, false, {20, 16, 16, 25, 18, 25, 39, 23}, 68, 16, 68, 3514, true},
        {40, true, {21, 25, 25, 32, 28, 32, 38, 24}, 68, 21, 68, 0, true},
        {60, false, {16, 11, 11, 12, 12, 12, 17, 13}, 64, 11, 64, 2289, true},
        {60, true, {17, 16, 16, 18, 19, 18, 22, 18}, 64, 16, 64, 0, true},
        {80, false, {6, 4, 4, 4, 5, 4, 6, 5}, 32, 4, 32, 984, true},
        {80, true, {7, 7, 7, 13, 12, 13, 24, 16}, 32, 7, 32, 0, true},
        {90, false, {2, 2, 2, 2, 2, 2, 2, 2}, 12, 2, 12, 405, false},
        {90, true, {3, 3, 3, 5, 4, 5, 9, 6}, 12, 3, 15, 0, false},
        {100, false, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 1, 1, 64, true},
        {100, true, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 1, 1, 0, true},
    };
    const auto walk = ZigzagWalk();
    for (const CAnchorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << (c.chrominance ? " chrominance" : " luminance"));
        const CTables tables = Make(c.quality);
        const uint32_t* table = c.chrominance ? tables.chrominance : tables.luminance;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(table[i], c.first[i]) << i;
        EXPECT_EQ(*std::min_element(table, table + 64), c.smallest);
        if (!c.chrominance) {
            EXPECT_EQ(tables.sum, c.luminanceSum);
        }
        // Quality 1 reaches 429, which the tables hold at 255.
        const uint32_t clamp = 255;
        EXPECT_EQ(table[63], std::min(c.last, clamp));
        EXPECT_EQ(*std::max_element(table, table + 64), std::min(c.largest, clamp));
        // Quality 1 is left out because its stored entries are held to 255 and no longer add up to
        // the stated sum.
        if (!c.chrominance && c.quality > 1) {
            EXPECT_EQ(std::accumulate(table, table + 64, 0u), c.luminanceSum);
        }
        if (c.symmetric) {
            // Undoes the zigzag order so that each entry can be compared with its mirror across
            // the diagonal, for example natural index 1 with index 8.
            uint32_t natural[64];
            for (int z = 0; z < 64; ++z)
                natural[walk[size_t(z)].first * 8 + walk[size_t(z)].second] = table[z];
            for (int r = 0; r < 8; ++r)
                for (int col = 0; col < 8; ++col)
                    EXPECT_EQ(natural[r * 8 + col], natural[col * 8 + r]) << r << "," << col;
        }
    }
}

TEST(JpegQualityTables, InterpolatedQualitiesGiveTheStatedEntriesAndSums) {
    struct CCase {
        int32_t quality;
        uint32_t first[8];
        uint32_t sum;
    };
    // These lie between anchors, with each entry interpolated and rounded by itself. Quality 50 is
    // halfway from 40 to 60: 20 and 16 give 18, 16 and 11 give 13.5, rounded to 14. The sum is
    // that of the rounded entries, so 2911 and not the 2901.5 halfway between 3514 and 2289.
    const CCase cases[] = {
        {50, {18, 14, 14, 19, 15, 19, 28, 18}, 2911},
        {75, {9, 6, 6, 6, 7, 6, 9, 7}, 1312},
        {85, {4, 3, 3, 3, 4, 3, 4, 4}, 706},
    };
    for (const CCase& c : cases) {
        const CTables tables = Make(c.quality);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(tables.luminance[i], c.first[i]) << c.quality << " at " << i;
        EXPECT_EQ(tables.sum, c.sum) << c.quality;
    }
    // Below quality 1 the first segment extends linearly.
    EXPECT_EQ(Make(0).sum, 22615u);
    // From quality 1 to 40 the sum falls by 22149 - 3514 in 39 steps, about 478 each. Eleven steps
    // below quality 1 thus add roughly 5260 to 22149.
    EXPECT_EQ(Make(-10).sum, 27408u);
    // The selective pair 80 / 79 needs the sum at 79 within 1,054..1,060.
    EXPECT_GE(Make(79).sum, 1054u);
    // With 984 as the sum at 80, 1054 * 128 / 984 and 1060 * 128 / 984 both truncate to 137, while
    // 1053 gives 136 and 1061 gives 138. The range is what keeps the fraction of 9 expected for
    // this pair below.
    EXPECT_LE(Make(79).sum, 1060u);
}

TEST(JpegQualityTables, SumsFallWithQualityAndEntriesStayInBaselineRange) {
    // One above the first sum, so the strict comparison also holds on the first pass.
    uint32_t previous = Make(-10).sum + 1;
    for (int32_t q = -10; q <= 100; ++q) {
        const CTables tables = Make(q);
        EXPECT_LT(tables.sum, previous) << q;
        previous = tables.sum;
        for (int i = 0; i < 64; ++i) {
            EXPECT_GE(tables.luminance[i], 1u);
            EXPECT_LE(tables.luminance[i], 255u);
            EXPECT_GE(tables.chrominance[i], 1u);
            EXPECT_LE(tables.chrominance[i], 255u);
        }
    }
}

// Narrowing to 16 bits loses nothing, since the entries are at most 255.
std::vector<uint16_t> AsFileTable(const uint32_t* table) { return std::vector<uint16_t>(table, table + 64); }

TEST(JpegQualityEstimate, FindsEveryQualityOfItsOwnTables) {
    for (int32_t q = 1; q <= 100; ++q) {
        const CTables tables = Make(q);
        // An exact match for each quality needs all 100 luminance tables to differ, even after
        // rounding and the limit of 255.
        EXPECT_EQ(UJpegQuality::EstimateQuality(AsFileTable(tables.luminance).data()), q);
    }
}

TEST(JpegQualityEstimate, ForeignTables) {
    // The example luminance table of the JPEG standard (Annex K), row by row.
    const uint16_t annexK[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                 14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                 18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    const auto walk = ZigzagWalk();
    uint16_t zigzag[64];
    // The estimate takes its table in zigzag order, while the example above is written by rows.
    for (int z = 0; z < 64; ++z)
        zigzag[z] = annexK[walk[size_t(z)].first * 8 + walk[size_t(z)].second];
    // The entries add up to 3688, nearest to the 3514 of quality 40, so the expected 42 shows that
    // the estimate is more than a match of sums.
    EXPECT_EQ(UJpegQuality::EstimateQuality(zigzag), 42);
    std::vector<uint16_t> flat(64, 1);
    EXPECT_EQ(UJpegQuality::EstimateQuality(flat.data()), 100);
    flat.assign(64, 255);
    EXPECT_EQ(UJpegQuality::EstimateQuality(flat.data()), 1);
    // A null table is accepted and counts as quality 100, the same answer as for a table of ones.
    EXPECT_EQ(UJpegQuality::EstimateQuality(nullptr), 100);
}

TEST(JpegSelectiveParameters, MultiplierAndFraction) {
    struct CCase {
        int32_t qh, ql, multiplier, fraction;
    };
    // F comes from the uncapped multiplier: (100, 1) has n = 44,234 and R
    // 691 before the cap, so F is 10 (64 with the cap first).
    const CCase cases[] = {
        {80, 60, 3, 41}, {90, 40, 16, 22}, {80, 79, 1, 9}, {100, 1, 128, 10}, {80, 0, 44, 61},
        // Both above 100: the lower one is held to 100 as well, no coarsening.
        {100, 180, 1, 1},
    };
    for (const CCase& c : cases) {
        const UJpegQuality::CSelectiveParameters p = UJpegQuality::ComputeSelective(c.qh, c.ql);
        EXPECT_EQ(p.multiplier, c.multiplier) << c.qh << "/" << c.ql;
        EXPECT_EQ(p.fraction, c.fraction) << c.qh << "/" << c.ql;
    }
    // A lower quality far below 1 still gives a usable multiplier.
    const UJpegQuality::CSelectiveParameters far = UJpegQuality::ComputeSelective(100, -32768);
    EXPECT_EQ(far.multiplier, 128);
    // The exact fraction is left open here; what matters is that it stays in 1..64 when the
    // extended sum becomes very large.
    EXPECT_GE(far.fraction, 1);
    EXPECT_LE(far.fraction, 64);
}

}  // namespace
