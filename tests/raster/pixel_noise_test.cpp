/*
 * Checks the noise table and the processor that applies it. The table tests fill int16 entries and
 * compare them with the standard library's generator, the expected extremes and the accepted
 * parameter ranges. The processor tests send runs through CBlock, which turns a run's absolute
 * rectangle into a pointer inside its own pixels. Noise is added in place, so two blocks can be
 * compared only where they received the same number of passes.
 */
#include "raster/pixel_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "framework/core/errors.h"

namespace {

TEST(NoiseTable, EqualsTheStandardMinimalGenerator) {
    for (int32_t half : {0, 1, 37, 127, 255, 16383}) {
        SCOPED_TRACE(half);
        // One residue for each value from -half to half: half 37 gives range 75, and half 0 gives
        // range 1, so each entry must be 0.
        const int32_t range = 2 * half + 1;
        std::vector<int16_t> table(StAddNoiseProcessor::kCapacity);
        UImageUtils::FillNoiseTable(table.data(), table.data() + table.size(), range, half,
                                    StAddNoiseProcessor::kSeed);
        std::minstd_rand engine(StAddNoiseProcessor::kSeed);
        int mismatches = 0;
        // The residue is cast to a signed type before half comes off, giving -half..half.
        // Mismatches are counted so that a wrong generator reports one number instead of one
        // failure per entry.
        for (int16_t value : table)
            mismatches += value != int32_t(engine() % uint32_t(range)) - half;
        EXPECT_EQ(mismatches, 0);
    }
}

// With range 511 and offset 255 the residues 0..510 map to -255..255; finding both extremes shows
// that neither end is cut off.
TEST(NoiseTable, FullAmountSpansMinus255To255) {
    std::vector<int16_t> table(StAddNoiseProcessor::kCapacity);
    UImageUtils::FillNoiseTable(table.data(), table.data() + table.size(), 511, 255, StAddNoiseProcessor::kSeed);
    EXPECT_EQ(*std::min_element(table.begin(), table.end()), -255);
    EXPECT_EQ(*std::max_element(table.begin(), table.end()), 255);
}

TEST(NoiseTable, RefusesRangesBeyondSixteenBits) {
    int16_t entry = 0;
    EXPECT_THROW(UImageUtils::FillNoiseTable(&entry, &entry + 1, 0, 0, 1), EBadParam);
    EXPECT_THROW(UImageUtils::FillNoiseTable(&entry, &entry + 1, -5, 0, 1), EBadParam);
    EXPECT_THROW(UImageUtils::FillNoiseTable(&entry, &entry + 1, 65537, 0, 1), EBadParam);
    EXPECT_THROW(UImageUtils::FillNoiseTable(&entry, &entry + 1, 3, 32769, 1), EBadParam);
    // The widest accepted pair fills int16 exactly: 0 - 32768 = -32768 and 65535 - 32768 = 32767.
    // One more in either argument would leave that range.
    EXPECT_NO_THROW(UImageUtils::FillNoiseTable(&entry, &entry + 1, 65536, 32768, 1));
}

TEST(NoiseProcessor, RefusesAmountsOutsideZeroToHundred) {
    for (int32_t amount : {-1, 101, 12851, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(amount);
        EXPECT_THROW(StAddNoiseProcessor(amount, false, 10), EBadParam);
    }
    EXPECT_THROW(StAddNoiseProcessor(50, false, 0), EBadParam);
}

struct CBlock {
    static constexpr int32_t kWidth = 12, kHeight = 6;
    // Each byte starts at 0x80, so the colour channels are equal before any noise and a difference
    // between them afterwards comes from the noise.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0x80808080);
    // Runs are in the block's own coordinates, offset by origin.
    void Run(StAddNoiseProcessor& noise, const IRect& run, IPoint origin) {
        // There is no bounds check: the run must lie inside the 12 x 6 block whose corner is
        // origin. With origin (-70000, -3), a run starting at (-69995, -3) begins at index 5.
        uint32_t* first = &pixels[size_t(run.top - origin.y) * kWidth + size_t(run.left - origin.x)];
        noise.Process(run, first, kWidth * 4);
    }
};

// Each run draws its start from its own corner, so neither the order of the
// runs nor a walk before them changes a run's noise.
TEST(NoiseProcessor, RunNoiseDependsOnlyOnTheRunsCorner) {
    for (bool colour : {false, true}) {
        for (IPoint origin : {IPoint{0, 0}, IPoint{-70000, -3}}) {
            SCOPED_TRACE(colour);
            const IRect left = {origin.x, origin.y, origin.x + 5, origin.y + 6};
            const IRect right = {origin.x + 5, origin.y, origin.x + 12, origin.y + 6};
            CBlock forward, backward;
            StAddNoiseProcessor a(60, colour, 72), b(60, colour, 72);
            forward.Run(a, left, origin);
            forward.Run(a, right, origin);
            backward.Run(b, right, origin);
            backward.Run(b, left, origin);
            // This adds to pixels that already carry noise, so the left part now matches a block
            // given two left passes, not forward.
            backward.Run(b, left, origin);  // again: the same noise once more
            CBlock twice;
            StAddNoiseProcessor c(60, colour, 72);
            twice.Run(c, left, origin);
            twice.Run(c, left, origin);
            twice.Run(c, right, origin);
            EXPECT_EQ(forward.pixels.size(), backward.pixels.size());
            for (int32_t y = 0; y < CBlock::kHeight; ++y)
                for (int32_t x = 0; x < CBlock::kWidth; ++x) {
                    const size_t i = size_t(y) * CBlock::kWidth + x;
                    // Columns 5 and up had one right pass in both blocks; columns 0 to 4 had two
                    // left passes in backward and in twice.
                    if (x >= 5)
                        EXPECT_EQ(forward.pixels[i], backward.pixels[i]) << x << "," << y;
                    else
                        EXPECT_EQ(backward.pixels[i], twice.pixels[i]) << x << "," << y;
                }
        }
    }
}

TEST(NoiseProcessor, AddsOneValueToEveryChannelOrThreeWithColour) {
    CBlock grey, colour;
    StAddNoiseProcessor plain(100, false, 72), coloured(100, true, 72);
    grey.Run(plain, {0, 0, 12, 6}, {0, 0});
    colour.Run(coloured, {0, 0, 12, 6}, {0, 0});
    int differing = 0;
    for (size_t i = 0; i < grey.pixels.size(); ++i) {
        const uint32_t p = grey.pixels[i], q = colour.pixels[i];
        EXPECT_EQ(p >> 24, 0x80u);
        EXPECT_EQ(q >> 24, 0x80u);
        EXPECT_TRUE(((p >> 16) & 0xFF) == ((p >> 8) & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF));
        differing += ((q >> 16) & 0xFF) != (q & 0xFF);
    }
    // Red and blue can agree by chance, so more than half of the 72 pixels must differ rather than
    // all of them.
    EXPECT_GT(differing, 36);
}

}  // namespace
