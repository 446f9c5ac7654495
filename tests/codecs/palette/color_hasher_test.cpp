/*
 * Checks CTHasher, which divides RGB space into 512 cells of 32 values per channel and searches
 * the entries listed for a colour's cell, and CColorIndexCache, a ring of colour and index pairs.
 * The cell test rebuilds the candidate lists independently from the palette; the lookup tests
 * compare nearest and exact results, refreshing and size limits with known answers. The random
 * tests use fixed mt19937 seeds, so a failure repeats with the same colours.
 */
#include "codecs/palette/color_hasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codecs/palette/palette_test_support.h"
#include "framework/core/errors.h"

namespace {

using palette_test::Distance;

int BruteNearest(uint32_t color, const std::vector<uint32_t>& palette) {
    return palette_test::BruteNearest(color, palette.data(), int(palette.size()));
}

std::vector<uint32_t> RandomPalette(std::mt19937& random, int count) {
    std::vector<uint32_t> palette(static_cast<size_t>(count));
    for (uint32_t& color : palette)
        color = 0xFF000000u | (random() & 0xFFFFFF);
    return palette;
}

TEST(ColorHasherCells, CellIsTheTopThreeBitsOfEachChannel) {
    EXPECT_EQ(CTHasher::CellOf(0xFF000000), 0);
    EXPECT_EQ(CTHasher::CellOf(0xFFFFFFFF), 511);
    // Red 0x20 is 32, the first value of step 1; green 0x1F is 31, the last of step 0; blue 0x40
    // is 64, step 2. The cell is 64 + 0 + 2 = 66.
    EXPECT_EQ(CTHasher::CellOf(0x00201F40), 1 * 64 + 0 * 8 + 2);
}

// The candidates of every cell: the entries within [32k - 7, 32k + 39] on all
// channels in entry order, then the corners' nearest entries not yet listed,
// then the entries that can still be nearest to a colour of the cell.
TEST(ColorHasherCells, CandidatesAreTheWidenedCellPlusCornerNearest) {
    std::mt19937 random(7301);
    // 1 and 256 are the ends of the allowed range; at 256 the highest index, 255, still fits the
    // uint8_t lists.
    for (int count : {1, 2, 17, 256}) {
        const std::vector<uint32_t> palette = RandomPalette(random, count);
        const TRkPtr<CTHasher> hasher = CTHasher::Create(count, palette.data());
        for (int cell = 0; cell < CTHasher::kCellCount; ++cell) {
            // Undoes CellOf: cell 66 gives steps 1, 0 and 2.
            const int k[3] = {cell >> 6, cell >> 3 & 7, cell & 7};
            std::vector<uint8_t> want;
            for (int i = 0; i < count; ++i) {
                bool inside = true;
                for (int c = 0; c < 3; ++c) {
                    const int v = int(palette[size_t(i)] >> (16 - 8 * c) & 0xFF);
                    // For step 1 the cell covers 32 to 63 and the widened range 25 to 71.
                    inside = inside && v >= 32 * k[c] - 7 && v <= 32 * k[c] + 39;
                }
                if (inside)
                    want.push_back(uint8_t(i));
            }
            for (int corner = 0; corner < 8; ++corner) {
                // The three bits of corner choose the low or high end of red, green and blue:
                // corner 5 of cell 0 is (31, 0, 31).
                const uint32_t point = 0xFF000000u | uint32_t(32 * k[0] + (corner & 4 ? 31 : 0)) << 16 |
                                       uint32_t(32 * k[1] + (corner & 2 ? 31 : 0)) << 8 |
                                       uint32_t(32 * k[2] + (corner & 1 ? 31 : 0));
                const uint8_t nearest = uint8_t(BruteNearest(point, palette));
                if (std::find(want.begin(), want.end(), nearest) == want.end())
                    want.push_back(nearest);
            }
            // Then, in entry order, every other entry whose nearest point of
            // the cell is no farther than the least farthest point of any entry.
            long bound = -1;
            long nearestGap[256];
            for (int i = 0; i < count; ++i) {
                long nearSum = 0, farSum = 0;
                for (int c = 0; c < 3; ++c) {
                    const long v = long(palette[size_t(i)] >> (16 - 8 * c) & 0xFF);
                    const long lo = 32 * k[c], hi = lo + 31;
                    // The gap is 0 when the entry lies within the cell's range on this channel.
                    // For the range 32 to 63 and v = 20, the near gap is 12 and the far gap 43.
                    const long nearGap = v < lo ? lo - v : v > hi ? v - hi : 0;
                    const long farGap = std::max(v - lo, hi - v);
                    nearSum += nearGap * nearGap;
                    farSum += farGap * farGap;
                }
                nearestGap[i] = nearSum;
                // The entry with the least farSum is at most that far from any colour in the cell,
                // so an entry whose near distance is greater can't win there and may be left out.
                bound = bound < 0 ? farSum : std::min(bound, farSum);
            }
            for (int i = 0; i < count; ++i)
                if (nearestGap[i] <= bound && std::find(want.begin(), want.end(), uint8_t(i)) == want.end())
                    want.push_back(uint8_t(i));
            // The order is compared too, because a tie goes to the candidate listed first.
            ASSERT_EQ(hasher->GetCellIndices(cell), want) << "count " << count << " cell " << cell;
        }
    }
}

TEST(ColorHasherLookup, FindsNearestAndExactColours) {
    const std::vector<uint32_t> palette = {0xFFFFFFFF, 0xFF000000, 0xFF808080, 0x00FF0000, 0xFF808080};
    const TRkPtr<CTHasher> hasher = CTHasher::Create(5, palette.data());
    EXPECT_EQ(hasher->FindNearest(250, 250, 250), 0);
    EXPECT_EQ(hasher->FindNearest(100, 100, 100), 2) << "first of the equal greys";
    EXPECT_EQ(hasher->FindNearest(255, 0, 0), 3) << "alpha plays no part";
    EXPECT_EQ(hasher->FindExact(0xFF808080), 2);
    EXPECT_EQ(hasher->FindExact(0xFF808081), -1);
    EXPECT_EQ(hasher->FindExact(0xFFFF0000), -1) << "all 32 bits count";
    EXPECT_EQ(hasher->FindExact(0x00FF0000), 3);
    // The transparent index is that of the entry with zero alpha, here the red one.
    EXPECT_EQ(hasher->GetTransparentIndex(), 3);
}

// A colour exactly between two entries takes the one listed first in its cell.
TEST(ColorHasherLookup, EqualDistancesTakeTheFirstCandidate) {
    // The lighter entry is listed first, so choosing index 0 shows that list order settles the tie
    // and not the colour value. Both squared distances are 25.
    const std::vector<uint32_t> palette = {0xFF0A0000, 0xFF000000};
    const TRkPtr<CTHasher> hasher = CTHasher::Create(2, palette.data());
    EXPECT_EQ(hasher->FindNearest(5, 0, 0), 0);
}

TEST(ColorHasherLookup, MatchesAndRefreshFollowThePalette) {
    std::vector<uint32_t> palette = {0xFFFFFFFF, 0xFF000000, 0xFF336699};
    const TRkPtr<CTHasher> hasher = CTHasher::Create(3, palette.data());
    EXPECT_TRUE(hasher->Matches(3, palette.data()));
    EXPECT_FALSE(hasher->Matches(2, palette.data()));
    palette[2] = 0xFF3C6F99;  // moved by 9^2 + 9^2 = 162 > 108
    EXPECT_FALSE(hasher->Matches(3, palette.data()));
    EXPECT_FALSE(hasher->Refresh(3, palette.data()));
    palette[2] = 0xFF3A6D99;  // 7^2 + 7^2 = 98
    EXPECT_TRUE(hasher->Refresh(3, palette.data()));
    EXPECT_TRUE(hasher->Matches(3, palette.data())) << "refresh took the new colour";
    EXPECT_EQ(hasher->FindExact(0xFF3A6D99), 2);
    // Black loses its alpha but its RGB stays, so the refresh is accepted and the transparent
    // index has to be found anew.
    palette[1] = 0x00000000;
    EXPECT_TRUE(hasher->Refresh(3, palette.data()));
    EXPECT_EQ(hasher->GetTransparentIndex(), 1);
}

TEST(ColorHasherLookup, RefusesAnEmptyOrOversizedPalette) {
    const uint32_t one = 0xFF000000;
    EXPECT_THROW(CTHasher::Create(0, &one), EBadParam);
    // The pointer covers a single colour, so the count must be refused before the entries are
    // read.
    EXPECT_THROW(CTHasher::Create(257, &one), EBadParam);
    EXPECT_THROW(CTHasher::Create(1, nullptr), EBadParam);
}

// The cell search is a shortcut: compared with a brute-force search over the
// whole palette it must give an entry of the same distance. The widened cell
// and its corners alone miss about one colour in thirty here.
TEST(ColorHasherLookup, NearestAgreesWithBruteForce) {
    std::mt19937 random(7302);
    long mismatches = 0;
    long worstExcess = 0;
    for (int round = 0; round < 8; ++round) {
        // Gives 1 to 256 entries, so the size is always one that Create accepts.
        const int count = 1 + int(random() % 256);
        const std::vector<uint32_t> palette = RandomPalette(random, count);
        const TRkPtr<CTHasher> hasher = CTHasher::Create(count, palette.data());
        for (int i = 0; i < 20000; ++i) {
            const uint32_t color = 0xFF000000u | (random() & 0xFFFFFF);
            const int got = hasher->FindNearest(uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color));
            // Distances are compared and not indices, since two entries may be equally near. The
            // excess can't be negative, as the brute-force search gives the least distance.
            const long excess = Distance(color, palette[size_t(got)]) - Distance(color, palette[size_t(BruteNearest(color, palette))]);
            if (excess != 0)
                ++mismatches;
            worstExcess = std::max(worstExcess, excess);
        }
    }
    EXPECT_EQ(mismatches, 0) << "worst excess " << worstExcess;
}

TEST(ColorIndexCache, RingWrapsToTheFirstPosition) {
    CColorIndexCache cache(3);
    EXPECT_EQ(cache.Find(1), -1);
    cache.Add(1, 10);
    cache.Add(2, 20);
    cache.Add(3, 30);
    EXPECT_EQ(cache.Find(2), 20);
    // The oldest pair, colour 1, is lost, while colours 2 and 3 stay.
    cache.Add(4, 40);  // overwrites position 0
    EXPECT_EQ(cache.Find(1), -1);
    EXPECT_EQ(cache.Find(4), 40);
    EXPECT_EQ(cache.Find(3), 30);
    // The fill count stops at the capacity after the fourth Add.
    EXPECT_EQ(cache.GetUsed(), 3);
}

}  // namespace
