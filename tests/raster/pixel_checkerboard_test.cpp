#include "raster/pixel_checkerboard.h"

#include <gtest/gtest.h>

namespace {

TEST(Checkerboard, SquaresAlternateFromTheOrigin) {
    constexpr struct {
        int32_t x, y;
        bool onA;
    } kCases[] = {{0, 0, true}, {8, 8, true}, {8, 0, false}, {0, 8, false}, {7, 7, true},
                  {15, 0, false}, {16, 0, true}, {-1, 0, false}, {-8, -8, true}, {-9, 0, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        uint32_t pixel = 0x00123456;  // alpha 0: becomes the opaque checker colour
        UCompositing::FlattenOverCheckerboard({c.x, c.y, c.x + 1, c.y + 1}, &pixel, 4, 0x00AAAAAA,
                                              0x80555555, 8);
        EXPECT_EQ(pixel, c.onA ? 0xFFAAAAAAu : 0xFF555555u);
    }
}

TEST(Checkerboard, PartlyTransparentPixelsMoveTowardTheCheckerColour) {
    // Mul8(d, 255 - a) worked by hand: t = d (255 - a) + 128, (t + (t >> 8)) >> 8.
    constexpr struct {
        uint32_t pixel, want;
        const char* why;
    } kCases[] = {
        {0x80000000, 0xFF7F7F7F, "black at 128 under white: Mul8(255, 127) = 127"},
        {0xFF123456, 0xFF123456, "opaque is untouched"},
        {0x01FFFFFF, 0xFFFFFFFF, "white stays white over white"},
        {0xFE000000, 0xFF010101, "alpha 254: Mul8(255, 1) = 1"},
        {0x80FF0080, 0xFFFF7FBF, "per channel: red already k, blue 128 + Mul8(127, 127) = 191"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        uint32_t pixel = c.pixel;
        UCompositing::FlattenOverCheckerboard({0, 0, 1, 1}, &pixel, 4, 0xFFFFFFFF, 0xFF000000, 8);
        EXPECT_EQ(pixel, c.want);
    }
}

TEST(Checkerboard, DarkCheckerMovesBrightChannelsDown) {
    // c > k: c - Mul8(c - k, 255 - a); 200 - Mul8(200, 127) = 200 - 100 = 100.
    uint32_t pixel = 0x80C8C8C8;
    UCompositing::FlattenOverCheckerboard({8, 0, 9, 1}, &pixel, 4, 0xFFFFFFFF, 0xFF000000, 8);
    EXPECT_EQ(pixel, 0xFF646464u);
}

}  // namespace
