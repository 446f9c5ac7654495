#include "raster/pixel_checkerboard.h"

#include <gtest/gtest.h>

#include <vector>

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

// A 5 x 3 block at (6, 1) with a row stride wider than the row, squares of
// 4: each pixel takes the colour of its own absolute square, the rows are
// found through the stride, and the padding between them is not touched.
TEST(Checkerboard, BlockFollowsSquaresAndRowStride) {
    constexpr int32_t kLeft = 6, kTop = 1, kWidth = 5, kHeight = 3, kStride = 7;
    constexpr uint32_t kPad = 0x5A5A5A5A;
    // Columns 6, 7 lie in square column 1, columns 8..10 in square column 2;
    // rows 1..3 all in square row 0: A where the square columns are even.
    // Alphas 0, 255 and 128 over white (A) or black (B), worked by hand:
    // black at 128 under white is Mul8(255, 127) = 127, white at 128 over
    // black is 255 - Mul8(255, 127) = 128.
    const uint32_t kIn[kHeight][kWidth] = {
        {0x00123456, 0x00123456, 0x00123456, 0x00123456, 0x00123456},
        {0xFF102030, 0x80000000, 0x80000000, 0x80FFFFFF, 0xFF405060},
        {0x80FFFFFF, 0x80FFFFFF, 0x80000000, 0x00000000, 0x80FFFFFF},
    };
    const uint32_t kWant[kHeight][kWidth] = {
        {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {0xFF102030, 0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF, 0xFF405060},
        {0xFF808080, 0xFF808080, 0xFF7F7F7F, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    std::vector<uint32_t> block(size_t(kStride) * kHeight, kPad);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            block[size_t(y) * kStride + x] = kIn[y][x];
    UCompositing::FlattenOverCheckerboard({kLeft, kTop, kLeft + kWidth, kTop + kHeight}, block.data(),
                                          kStride * 4, 0x00FFFFFF, 0x00000000, 4);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x)
            EXPECT_EQ(block[size_t(y) * kStride + x], kWant[y][x]) << x << "," << y;
        for (int32_t x = kWidth; x < kStride; ++x)
            EXPECT_EQ(block[size_t(y) * kStride + x], kPad) << "padding " << x << "," << y;
    }
}

}  // namespace
