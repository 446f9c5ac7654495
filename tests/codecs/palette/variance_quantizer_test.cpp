#include "codecs/palette/variance_quantizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/core/errors.h"

namespace {

struct Pixels {
    std::vector<uint8_t> red, green, blue;
    void Add(uint8_t r, uint8_t g, uint8_t b, int times = 1) {
        for (int i = 0; i < times; ++i) {
            red.push_back(r);
            green.push_back(g);
            blue.push_back(b);
        }
    }
    uint32_t Count() const { return uint32_t(red.size()); }
};

int32_t RunWhole(const Pixels& pixels, UVarianceQuantizer::ColorMap& map, int32_t wanted) {
    return UVarianceQuantizer::Run(pixels.red.data(), pixels.green.data(), pixels.blue.data(), pixels.Count(), map,
                                   wanted, 5, 2, UVarianceQuantizer::kModeWhole);
}

TEST(VarianceQuantizer, OneColourGivesOneBox) {
    Pixels pixels;
    pixels.Add(31, 16, 0, 50);
    UVarianceQuantizer::ColorMap map = {};
    ASSERT_EQ(RunWhole(pixels, map, 256), 1);
    // 16 x 255 / 31 = 131.6 -> 132.
    EXPECT_EQ(map[0][0], 255);
    EXPECT_EQ(map[1][0], 132);
    EXPECT_EQ(map[2][0], 0);
}

// 30 pixels whose red levels sum to 589: the mean 19.6333 times 255/31 is
// 161.5 exactly in real numbers; in single precision it rounds to 162, with a
// double product to 161. Stored palettes were made the single-precision way.
TEST(VarianceQuantizer, ColourMapRoundsInSinglePrecision) {
    Pixels pixels;
    pixels.Add(20, 0, 0, 19);
    pixels.Add(19, 0, 0, 11);
    UVarianceQuantizer::ColorMap map = {};
    ASSERT_EQ(RunWhole(pixels, map, 1), 1);
    EXPECT_EQ(map[0][0], 162);
    const double inDouble = double(float(589.0 / 30.0)) * (255.0 / 31.0) + 0.5;
    EXPECT_EQ(int(inDouble), 161) << "the double route differs, so the test tells them apart";
}

TEST(VarianceQuantizer, SeparatesTwoClustersAtTheirMeans) {
    Pixels pixels;
    pixels.Add(2, 4, 6, 10);
    pixels.Add(4, 4, 6, 10);  // cluster mean red 3
    pixels.Add(28, 20, 10, 5);
    UVarianceQuantizer::ColorMap map = {};
    ASSERT_EQ(RunWhole(pixels, map, 2), 2);
    // 3 x 255/31 = 24.68 -> 25; 4 -> 32.9 -> 33; 6 -> 49.35 -> 49;
    // 28 -> 230.3 -> 230; 20 -> 164.5 (164.516) -> 165; 10 -> 82.26 -> 82.
    const uint8_t low[3] = {map[0][0], map[1][0], map[2][0]};
    const uint8_t high[3] = {map[0][1], map[1][1], map[2][1]};
    EXPECT_EQ(low[0], 25);
    EXPECT_EQ(low[1], 33);
    EXPECT_EQ(low[2], 49);
    EXPECT_EQ(high[0], 230);
    EXPECT_EQ(high[1], 165);
    EXPECT_EQ(high[2], 82);
}

// Four equal corners of the red-green square: a cut on red and a cut on green
// score the same, and red wins.
TEST(VarianceQuantizer, EqualChannelScoresSplitRed) {
    Pixels pixels;
    pixels.Add(0, 0, 0, 8);
    pixels.Add(31, 0, 0, 8);
    pixels.Add(0, 31, 0, 8);
    pixels.Add(31, 31, 0, 8);
    UVarianceQuantizer::ColorMap map = {};
    ASSERT_EQ(RunWhole(pixels, map, 2), 2);
    // Halves by red: red 0 and 31, green mean 15.5 -> 127.5 + 0.5 -> 128.
    EXPECT_EQ(map[0][0], 0);
    EXPECT_EQ(map[1][0], 128);
    EXPECT_EQ(map[0][1], 255);
    EXPECT_EQ(map[1][1], 128);
}

// Two far clusters of equal spread: the first split separates them, the
// second splits the lower-numbered box (the first cluster) first.
TEST(VarianceQuantizer, EqualVariancesSplitTheLowerBoxFirst) {
    Pixels pixels;
    pixels.Add(0, 0, 0, 4);
    pixels.Add(4, 0, 0, 4);
    pixels.Add(27, 0, 0, 4);
    pixels.Add(31, 0, 0, 4);
    UVarianceQuantizer::ColorMap map = {};
    ASSERT_EQ(RunWhole(pixels, map, 3), 3);
    EXPECT_EQ(map[0][0], 0);    // first cluster, lower half
    EXPECT_EQ(map[0][1], 239);  // second cluster whole: 29 -> 238.55 -> 239
    EXPECT_EQ(map[0][2], 33);   // first cluster, upper half: 4 -> 32.9 -> 33
}

TEST(VarianceQuantizer, StagedRunEqualsOneWholeRun) {
    Pixels first, second, all;
    for (int i = 0; i < 500; ++i) {
        const uint8_t r = uint8_t(i * 7 % 32), g = uint8_t(i * 13 % 32), b = uint8_t(i * i % 32);
        (i < 200 ? first : second).Add(r, g, b);
        all.Add(r, g, b);
    }
    UVarianceQuantizer::ColorMap whole = {}, staged = {};
    const int32_t wholeCount = RunWhole(all, whole, 16);
    EXPECT_EQ(UVarianceQuantizer::Run(first.red.data(), first.green.data(), first.blue.data(), first.Count(), staged,
                                      16, 5, 2, UVarianceQuantizer::kModeStart), 0);
    EXPECT_EQ(UVarianceQuantizer::Run(second.red.data(), second.green.data(), second.blue.data(), second.Count(),
                                      staged, 16, 5, 2, UVarianceQuantizer::kModeAdd), 0);
    ASSERT_EQ(UVarianceQuantizer::Run(nullptr, nullptr, nullptr, 0, staged, 16, 5, 2, UVarianceQuantizer::kModeFinish),
              wholeCount);
    EXPECT_EQ(wholeCount, 16);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < wholeCount; ++i)
            EXPECT_EQ(staged[c][i], whole[c][i]);
}

TEST(VarianceQuantizer, RefusesBadCalls) {
    Pixels pixels;
    pixels.Add(1, 2, 3);
    UVarianceQuantizer::ColorMap map = {};
    const auto run = [&](const Pixels& p, int32_t bits, int32_t mode) {
        return UVarianceQuantizer::Run(p.red.data(), p.green.data(), p.blue.data(), p.Count(), map, 4, bits, 2, mode);
    };
    EXPECT_THROW(run(pixels, 5, 4), EBadParam) << "no mode 4";
    EXPECT_THROW(run(pixels, 5, -1), EBadParam);
    EXPECT_THROW(run(pixels, 0, 0), EBadParam);
    EXPECT_THROW(run(pixels, 9, 0), EBadParam);
    EXPECT_THROW(run(pixels, 5, UVarianceQuantizer::kModeAdd), EBadParam) << "not started";
    Pixels wide;
    wide.Add(32, 0, 0);
    EXPECT_THROW(run(wide, 5, 0), EBadParam) << "a 6-bit value in a 5-bit run";
    EXPECT_THROW(run(pixels, 5, UVarianceQuantizer::kModeFinish), EBadParam) << "the failed run left nothing";
    // With the shift flag 8-bit values are reduced first.
    wide.red[0] = 255;
    EXPECT_EQ(UVarianceQuantizer::Run(wide.red.data(), wide.green.data(), wide.blue.data(), 1, map, 4, 5, 3, 0), 1);
    EXPECT_EQ(map[0][0], 255);
}

}  // namespace
