#include "raster/blend_processors.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/errors.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"
#include "raster/pixel_adapters.h"
#include "raster/pixel_buffer.h"

namespace {

class BlendProcessorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

std::vector<uint32_t> RandomPixels(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels)
        p = (rng() % 4 == 0) ? (rng() & 0xFFFFFF) : rng();
    return pixels;
}

UBlendModel::PixelCase InPlaceCase(uint8_t mode, bool constant, uint32_t s, uint32_t d, uint8_t opacity) {
    UBlendModel::PixelCase c;
    c.mode = mode;
    c.constantSource = constant;
    c.source = s;
    c.destination = d;
    c.opacity = opacity;
    return c;
}

// A solid pixel buffer hands the processor uniform runs, which go to the
// constant-source kernel; the raw destination takes them in place.
TEST_F(BlendProcessorsTest, SolidSourceUsesTheConstantKernel) {
    constexpr struct { uint8_t mode; uint32_t colour; uint8_t opacity; } kCases[] = {
        {kBlendNormal, 0x80FF0000, 255}, {kBlendNormal, 0x00000000, 255}, {kBlendScreen, 0xC0336699, 200},
        {kBlendReplace, 0x40ABCDEF, 90}, {kBlendErase, 0xFF000000, 128},
    };
    const IRect rect{0, 0, 23, 5};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        const CPixelBuffer source(rect, c.colour);
        std::vector<uint32_t> pixels = RandomPixels(23 * 5, c.mode);
        const std::vector<uint32_t> before = pixels;
        TPtrAdapter<uint32_t> destination(rect, pixels.data(), 23 * 4);
        StBlendPixelsSrcNoMask op(c.opacity, c.mode);
        UPixels::ProcessSourceIntoDestination(rect, source, destination, op);
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], UBlendModel::Evaluate(InPlaceCase(c.mode, true, c.colour, before[i], c.opacity)))
                << i;
    }
}

// The mask block sits at its own place in destination coordinates; each run
// reads the mask bytes under its own pixels.
TEST_F(BlendProcessorsTest, MaskBlockIsReadAtTheRunsCoordinates) {
    const IRect rect{10, 20, 27, 26};  // 17 x 6
    const IRect maskRect{5, 18, 30, 29};
    const int32_t maskRowBytes = 25 + 3;
    std::mt19937 rng(4);
    std::vector<uint8_t> mask(size_t(maskRowBytes) * 11);
    for (uint8_t& m : mask)
        m = uint8_t(rng());
    const std::vector<uint32_t> src = RandomPixels(17 * 6, 1);
    std::vector<uint32_t> dst = RandomPixels(17 * 6, 2);
    const std::vector<uint32_t> before = dst;
    const TConstPtrAdapter<uint32_t> source(rect, src.data(), 17 * 4);
    TPtrAdapter<uint32_t> destination(rect, dst.data(), 17 * 4);
    StBlendPixelsSrcWithMaskPtr op(maskRect, mask.data(), maskRowBytes, 170, kBlendMultiply);
    UPixels::ProcessSourceIntoDestination(rect, source, destination, op);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 17; ++x) {
            UBlendModel::PixelCase c = InPlaceCase(kBlendMultiply, false, src[y * 17 + x], before[y * 17 + x], 170);
            c.hasMask = true;
            c.mask = mask[size_t(rect.top + y - maskRect.top) * maskRowBytes + (rect.left + x - maskRect.left)];
            ASSERT_EQ(dst[y * 17 + x], UBlendModel::Evaluate(c)) << x << "," << y;
        }
}

TEST_F(BlendProcessorsTest, ConstantColourOverABuffer) {
    const IRect rect{0, 0, 40, 3};
    CPixelBuffer buffer(rect, 0xFF808080);
    buffer.FillRect(IRect{0, 0, 20, 3}, 0x00FFFFFF);
    StBlendPixelsConstSrcNoMask op(0xFF336699, 128, kBlendNormal);
    buffer.ModifyPixels(rect, op);
    // Half over opaque grey: Mix8(128, c, 128), i.e. round((128 * 127 + c *
    // 128) / 255) for c = 0x33, 0x66, 0x99; over transparent: c at alpha 128.
    EXPECT_EQ(buffer.GetPixel(30, 1), 0xFF59738Du);
    EXPECT_EQ(buffer.GetPixel(5, 2), 0x80336699u);
}

TEST_F(BlendProcessorsTest, EmptyRunsAnswerTrueAndTouchNothing) {
    uint32_t pixel = 0x11223344;
    const uint32_t source = 0xFF000000;
    const uint8_t maskByte = 255;
    StBlendPixelsSrcNoMask noMask(255, kBlendReplace);
    StBlendPixelsSrcWithMaskPtr withMask(IRect{0, 0, 1, 1}, &maskByte, 1, 255, kBlendReplace);
    StBlendPixelsConstSrcNoMask constant(0xFF000000, 255, kBlendReplace);
    StBlendConstSrcPreserveAlpha tint(0xFF000000, 255, kBlendNormal);
    for (const IRect& run : {IRect{0, 0, 0, 1}, IRect{0, 0, 1, 0}, IRect{3, 3, 1, 1}}) {
        EXPECT_TRUE(noMask.Process(run, &source, 4, false, 0, &pixel, 4));
        EXPECT_TRUE(withMask.Process(run, &source, 4, false, 0, &pixel, 4));
        EXPECT_TRUE(constant.Process(run, &pixel, 4));
        EXPECT_TRUE(tint.Process(run, &pixel, 4));
    }
    EXPECT_EQ(pixel, 0x11223344u);
}

TEST_F(BlendProcessorsTest, ReplaceOutsideMaskFromPixelsThrows) {
    const uint32_t source[2] = {0xFF0000FF, 0xFF00FF00};
    uint32_t pixels[2] = {0x11223344, 0x55667788};
    StBlendPixelsSrcNoMask op(255, kBlendReplaceOutsideMask);
    EXPECT_THROW(op.Process(IRect{0, 0, 2, 1}, source, 8, false, 0, pixels, 8), EInternalError);
    EXPECT_EQ(pixels[0], 0x11223344u);
    EXPECT_EQ(pixels[1], 0x55667788u);
    // A solid source goes to the constant kernel, which mode 16 has.
    EXPECT_TRUE(op.Process(IRect{0, 0, 2, 1}, nullptr, 0, true, 0xFFFFFFFF, pixels, 8));
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
}

using PreserveAlphaTint = BlendProcessorsTest;

// Worked by hand: the colour's alpha is replaced by the opacity.
TEST_F(PreserveAlphaTint, HandValues) {
    constexpr struct { uint32_t colour; uint8_t opacity, mode; uint32_t dst, want; const char* why; } kCases[] = {
        {0x00FF0000, 255, kBlendNormal, 0x80123456, 0x80FF0000, "full tint keeps the alpha"},
        {0xFFFF0000, 255, kBlendNormal, 0x00123456, 0x00123456, "transparent pixels untouched"},
        {0xFFFF0000, 0, kBlendNormal, 0xC0123456, 0xC0123456, "opacity 0 changes nothing"},
        {0x00808080, 255, kBlendMultiply, 0xFF404040, 0xFF202020, "multiply: Mul8(128, 64) = 32"},
        {0x00808080, 128, kBlendMultiply, 0xFF404040, 0xFF303030, "half multiply: Mix8(64, 32, 128) = 48"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        uint32_t pixel = c.dst;
        StBlendConstSrcPreserveAlpha op(c.colour, c.opacity, c.mode);
        EXPECT_TRUE(op.Process(IRect{0, 0, 1, 1}, &pixel, 4));
        EXPECT_EQ(pixel, c.want) << std::hex << pixel;
    }
}

TEST_F(PreserveAlphaTint, NoAlphaEverChanges) {
    std::vector<uint32_t> pixels = RandomPixels(64 * 4, 8);
    const std::vector<uint32_t> before = pixels;
    StBlendConstSrcPreserveAlpha op(0x7F10E0A0, 200, kBlendHue);
    EXPECT_TRUE(op.Process(IRect{0, 0, 64, 4}, pixels.data(), 64 * 4));
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(pixels[i] >> 24, before[i] >> 24) << i;
        if ((before[i] >> 24) == 0) {
            ASSERT_EQ(pixels[i], before[i]) << i;
        }
    }
}

}  // namespace
