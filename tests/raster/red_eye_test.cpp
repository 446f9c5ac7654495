#include "raster/red_eye.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Scores worked by hand from the hue, saturation and value: pure red has
// hue 360, s = 1, V = 1: 2 (50 - 0 + 100) + 0 = 300.
TEST(RedEyeScore, MatchesHandValues) {
    constexpr struct {
        uint32_t pixel;
        int32_t score;
        const char* why;
    } kCases[] = {
        {0xFFFF0000, 300, "pure red"},
        {0xFFFF5500, 260, "hue 20 counts as 380: 2 (50 - 20 + 100)"},
        {0xFF370FFF, 0, "hue 250 is never a candidate"},
        {0xFF4C0000, 0, "V = 76 / 255 is below 0.3"},
        {0xFF4D0000, 300, "V = 77 / 255 is not"},
        {0xFF3B3050, 12, "the lowest score of any 8-bit colour (found by an exhaustive search)"},
        {0xFF808080, 0, "grey has no saturation"},
        {0xFF000000, 0, "black has no value"},
        {0x00FF0000, 300, "alpha plays no part"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(RedEyeScore(c.pixel), c.score);
    }
}

// A pupil of one red is taken whole, as growth takes scores equal to the
// mean (a strict comparison left four one-pixel regions at the corners).
TEST(RedEyeCorrection, UniformPupilBecomesBlackWhole) {
    std::vector<uint32_t> pixels(300 * 200, 0xFFFF0000);
    CorrectRedEye(pixels.data(), 300, 200);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF000000u), 300 * 200);
}

// Thousands of one-pixel regions: each region clears only its own box, so
// this stays linear in the pixels. Every candidate becomes an edge pixel
// (red (255 + 3 * 0) / 4 = 63) and its neighbours ring pixels: grey of
// 0x7A is 122 / 255 * 1.25 * 255 = 152.5, (122 + 152.5) / 2 = 137.
TEST(RedEyeCorrection, ManyIsolatedCandidatesEachGetAnEdgeAndARing) {
    constexpr int32_t kSide = 300;
    std::vector<uint32_t> pixels(kSide * kSide, 0xFF7A7A7A);
    for (int32_t y = 1; y < kSide; y += 3)
        for (int32_t x = 1; x < kSide; x += 3)
            pixels[size_t(y) * kSide + x] = 0xFFFF0000;
    CorrectRedEye(pixels.data(), kSide, kSide);
    int wrong = 0;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            wrong += pixels[size_t(y) * kSide + x] != (x % 3 == 1 && y % 3 == 1 ? 0xFF3F0000u : 0xFF898989u);
    EXPECT_EQ(wrong, 0);
}

// An H-tree of one-pixel lines with its only seed at the centre: the
// breadth-first frontier reaches 384 points where fixed lists held 244.
// The checksum (sum of pixel i times i + 1) comes from the independent model.
TEST(RedEyeCorrection, BranchingRegionOutgrowsAnyFixedFrontier) {
    constexpr int32_t kSide = 61;
    std::vector<uint32_t> pixels(kSide * kSide, 0xFF000000);
    auto put = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < kSide && y < kSide)
            pixels[size_t(y) * kSide + x] = 0xFFFF5050;
    };
    auto tree = [&](auto&& self, int32_t cx, int32_t cy, int32_t reach, int32_t levels) -> void {
        if (levels == 0 || reach < 1)
            return;
        for (int32_t x = cx - reach; x <= cx + reach; ++x)
            put(x, cy);
        for (int32_t y = cy - reach; y <= cy + reach; ++y) {
            put(cx - reach, y);
            put(cx + reach, y);
        }
        for (int32_t ex : {cx - reach, cx + reach})
            for (int32_t ey : {cy - reach, cy + reach})
                self(self, ex, ey, reach / 2, levels - 1);
    };
    tree(tree, 30, 30, 16, 4);
    pixels[30 * kSide + 30] = 0xFFFF0000;
    CorrectRedEye(pixels.data(), kSide, kSide);
    uint32_t checksum = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        checksum += pixels[i] * uint32_t(i + 1);
    EXPECT_EQ(checksum, 0x120F87E0u);
}

TEST(RedEyeCorrection, NothingChangesWithoutACandidate) {
    std::vector<uint32_t> pixels = {0xFF808080, 0xFF0000FF, 0xFF4C0000, 0xFF00FF00, 0x00000000, 0xFFFFFFFF};
    const std::vector<uint32_t> before = pixels;
    CorrectRedEye(pixels.data(), 3, 2);
    EXPECT_EQ(pixels, before);
}

}  // namespace
