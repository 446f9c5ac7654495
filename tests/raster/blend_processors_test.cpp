/*
 * Drives the blend processors with runs from raw blocks and tiled buffers and compares each
 * resulting pixel with UBlendModel::Evaluate or a hand value. A typical test keeps a copy of the
 * destination, lets ProcessSourceIntoDestination or ModifyPixels cut the area into runs for the
 * processor, and then walks the pixels with ExpectEveryPixel. MaskFixture holds the coverage
 * beside the mask, so the expectation does not depend on the mask code under test. Whether a run
 * arrives uniform decides between the constant and the pixel kernel, and the expected value has to
 * follow that choice. Empty, oversized and unsupported runs are checked separately.
 */
#include "raster/blend_processors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <utility>
#include <vector>

#include "framework/core/errors.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"
#include "raster/mask.h"
#include "raster/pixel_adapters.h"
#include "raster/pixel_buffer.h"

namespace {

class BlendProcessorsTest : public ::testing::Test {
protected:
    // The kernels and the model's expectations meet only once the tables are filled, so this runs
    // before the first test of the suite.
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

std::vector<uint32_t> RandomPixels(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> pixels(count);
    // About a quarter of the pixels get alpha 0 with a random colour, since the rules treat a
    // transparent destination as a special case that plain random alpha would hit once in 256.
    for (uint32_t& p : pixels)
        p = (rng() % 4 == 0) ? (rng() & 0xFFFFFF) : rng();
    return pixels;
}

// Leaves hasMask false and inPlace at its default of true, which matches processors that write
// over the destination they read.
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
        // Filled with one colour, so its runs arrive as uniform and the expectation below passes
        // constant = true.
        const CPixelBuffer source(rect, c.colour);
        std::vector<uint32_t> pixels = RandomPixels(23 * 5, c.mode);
        // The blend overwrites its destination, so the model needs the earlier values from a copy.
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
    // Larger than the run on all four sides and with another origin, so using the run's own
    // offsets to index the mask would read wrong bytes.
    const IRect maskRect{5, 18, 30, 29};
    // 25 mask columns plus 3 bytes of padding, so a reader that takes the width for the row stride
    // drifts from the second row on.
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
            // The first pixel of the run is at (10, 20) and the mask starts at (5, 18), so it
            // reads row 2, column 5: byte 2 * 28 + 5 = 61.
            c.mask = mask[size_t(rect.top + y - maskRect.top) * maskRowBytes + (rect.left + x - maskRect.left)];
            ASSERT_EQ(dst[y * 17 + x], UBlendModel::Evaluate(c)) << x << "," << y;
        }
}

TEST_F(BlendProcessorsTest, ConstantColourOverABuffer) {
    const IRect rect{0, 0, 40, 3};
    CPixelBuffer buffer(rect, 0xFF808080);
    // The left half becomes transparent white and the right half stays opaque grey, so one call
    // covers both kinds of destination.
    buffer.FillRect(IRect{0, 0, 20, 3}, 0x00FFFFFF);
    StBlendPixelsConstSrcNoMask op(0xFF336699, 128, kBlendNormal);
    buffer.ModifyPixels(rect, op);
    // Half over opaque grey: Mix8(128, c, 128), i.e. round((128 * 127 + c *
    // 128) / 255) for c = 0x33, 0x66, 0x99; over transparent: c at alpha 128.
    EXPECT_EQ(buffer.GetPixel(30, 1), 0xFF59738Du);
    // Effective alpha is Mul8(Mul8(255, 128), 255) = 128 = 0x80, and the colour is taken unmixed
    // because the pixel below was transparent.
    EXPECT_EQ(buffer.GetPixel(5, 2), 0x80336699u);
}

TEST_F(BlendProcessorsTest, EmptyRunsAnswerTrueAndTouchNothing) {
    // An arbitrary value that none of the calls would produce, since full replace with the sources
    // used here writes 0xFF000000.
    uint32_t pixel = 0x11223344;
    const uint32_t source = 0xFF000000;
    const uint8_t maskByte = 255;
    StBlendPixelsSrcNoMask noMask(255, kBlendReplace);
    StBlendPixelsSrcWithMaskPtr withMask(IRect{0, 0, 1, 1}, &maskByte, 1, 255, kBlendReplace);
    StBlendPixelsConstSrcNoMask constant(0xFF000000, 255, kBlendReplace);
    StBlendConstSrcPreserveAlpha tint(0xFF000000, 255, kBlendNormal);
    // Contains the three runs' corners, so an untouched pixel is due to the empty run and not to
    // missing coverage.
    const TRkPtr<CDbMask> mask = CDbMask::Create(IRect{-5, -5, 5, 5}, 255);
    StBlendPixelsSrcWithMask sourceThroughMask(*mask, 255, kBlendReplace);
    StBlendPixelsConstSrcWithMask constantThroughMask(*mask, 0xFF000000, 255, kBlendReplace);
    // Zero width, zero height, and a run whose right and bottom lie before its left and top; the
    // last has two negative sides whose product would be positive.
    for (const IRect& run : {IRect{0, 0, 0, 1}, IRect{0, 0, 1, 0}, IRect{3, 3, 1, 1}}) {
        EXPECT_TRUE(noMask.Process(run, &source, 4, false, 0, &pixel, 4));
        EXPECT_TRUE(withMask.Process(run, &source, 4, false, 0, &pixel, 4));
        EXPECT_TRUE(constant.Process(run, &pixel, 4));
        EXPECT_TRUE(tint.Process(run, &pixel, 4));
        EXPECT_TRUE(sourceThroughMask.Process(run, &source, 4, false, 0, &pixel, 4));
        // The uniform form carries its colour in the argument and has no source pixels, so the
        // pointer is null.
        EXPECT_TRUE(sourceThroughMask.Process(run, nullptr, 0, true, 0xFF000000, &pixel, 4));
        EXPECT_TRUE(constantThroughMask.Process(run, &pixel, 4));
    }
    EXPECT_EQ(pixel, 0x11223344u);
}

TEST_F(BlendProcessorsTest, ReplaceOutsideMaskFromPixelsThrows) {
    const uint32_t source[2] = {0xFF0000FF, 0xFF00FF00};
    uint32_t pixels[2] = {0x11223344, 0x55667788};
    StBlendPixelsSrcNoMask op(255, kBlendReplaceOutsideMask);
    // The pixel kernel for this mode throws; the checks after it show that the destination was not
    // partly written.
    EXPECT_THROW(op.Process(IRect{0, 0, 2, 1}, source, 8, false, 0, pixels, 8), EInternalError);
    EXPECT_EQ(pixels[0], 0x11223344u);
    EXPECT_EQ(pixels[1], 0x55667788u);
    // A solid source goes to the constant kernel, which mode 16 has.
    EXPECT_TRUE(op.Process(IRect{0, 0, 2, 1}, nullptr, 0, true, 0xFFFFFFFF, pixels, 8));
    // Without a mask the weight is the full opacity, so the colour is copied exactly.
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
}

// Through a mask the throw also comes before any write, and the scratch mask
// bytes are released on the way out (the leak checker sees them otherwise).
TEST_F(BlendProcessorsTest, ReplaceOutsideMaskFromPixelsThrowsThroughAMask) {
    const uint32_t source[2] = {0xFF0000FF, 0xFF00FF00};
    uint32_t pixels[2] = {0x11223344, 0x55667788};
    // Covers only the first pixel and only by half, so both a covered and an uncovered pixel are
    // at stake when the throw comes.
    const TRkPtr<CDbMask> mask = CDbMask::Create(IRect{0, 0, 1, 1}, 128);
    StBlendPixelsSrcWithMask op(*mask, 255, kBlendReplaceOutsideMask);
    EXPECT_THROW(op.Process(IRect{0, 0, 2, 1}, source, 8, false, 0, pixels, 8), EInternalError);
    EXPECT_EQ(pixels[0], 0x11223344u);
    EXPECT_EQ(pixels[1], 0x55667788u);
}

// A mask with its values kept beside it, so that expectations read coverage
// without going through the mask's own access.
struct MaskFixture {
    IRect bounds;
    std::vector<uint8_t> values;
    TRkPtr<CDbMask> mask;

    // 0 outside the bounds: uncovered.
    uint8_t CoverageAt(int32_t x, int32_t y) const {
        // The right and bottom edges are exclusive, so a pixel at x == bounds.right is already
        // uncovered.
        if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom)
            return 0;
        // Values are packed row by row without padding, the layout that MakeMask hands to
        // SetValues with the width as stride.
        return values[size_t(y - bounds.top) * size_t(bounds.right - bounds.left) + size_t(x - bounds.left)];
    }
};

// Values 0 and 255 each about a quarter of the time, the rest anything.
MaskFixture MakeMask(const IRect& bounds, uint32_t seed) {
    MaskFixture f;
    f.bounds = bounds;
    // Clamped at 0 so that bounds without area give an empty value list instead of a huge size
    // after the cast.
    const int64_t width = std::max(0, bounds.right - bounds.left);
    const int64_t height = std::max(0, bounds.bottom - bounds.top);
    std::mt19937 rng(seed);
    f.values.resize(size_t(width * height));
    for (uint8_t& v : f.values) {
        const uint32_t pick = rng() % 4;
        // The extremes are favoured because weights 0 and 255 take exact paths in the rules, while
        // values between them go through rounding.
        v = pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(rng());
    }
    // Starts at 0 everywhere, then takes the random values in one call. Bounds without area skip
    // that call, as there is nothing to copy.
    f.mask = CDbMask::Create(bounds, 0);
    if (width > 0 && height > 0)
        f.mask->SetValues(bounds, f.values.data(), uint32_t(width));
    return f;
}

// Sets hasMask even for coverage 0: a pixel outside the mask counts as masked with 0, not as
// unmasked, which would mean full weight.
uint32_t MaskedExpectation(uint8_t mode, bool constant, uint32_t s, uint32_t d, uint8_t coverage, uint8_t opacity) {
    UBlendModel::PixelCase c = InPlaceCase(mode, constant, s, d, opacity);
    c.hasMask = true;
    c.mask = coverage;
    return UBlendModel::Evaluate(c);
}

// Every pixel of a row-major block over run against want(x, y, index), x and
// y in the run's coordinates.
template <class Want>
void ExpectEveryPixel(const std::vector<uint32_t>& pixels, const IRect& run, Want want) {
    const size_t width = size_t(int64_t(run.right) - run.left);
    for (int32_t y = run.top; y < run.bottom; ++y)
        for (int32_t x = run.left; x < run.right; ++x) {
            const size_t i = size_t(y - run.top) * width + size_t(x - run.left);
            // The fatal check leaves only this helper, so a mismatch reports one pixel per call
            // and the calling test goes on with its next case.
            ASSERT_EQ(pixels[i], want(x, y, i)) << x << "," << y;
        }
}

using MaskedBlend = BlendProcessorsTest;

// A two-pixel run whose first pixel lies in a one-pixel mask of value m and
// whose second lies outside it. Worked by hand with Mul8 and Mix8(x, y, w) =
// round((x * (255 - w) + y * w) / 255).
TEST_F(MaskedBlend, HandValues) {
    // Outside the mask does not always mean unchanged. A pixel source in mode 0 over a transparent
    // pixel stores its colour at alpha 0, so 0x00000000 becomes 0x00FF0000, while a transparent
    // constant in place skips the write and leaves 0x00000000.
    constexpr struct {
        bool constant;
        uint8_t mode, opacity, m;
        uint32_t src, dst, inside, outside;
        const char* why;
    } kCases[] = {
        {false, kBlendReplace, 255, 255, 0x80112233, 0xFF445566, 0x80112233, 0xFF445566,
         "mask 255 copies the source, alpha included; outside stays"},
        {false, kBlendReplace, 255, 0, 0x80112233, 0xFF445566, 0xFF445566, 0xFF445566, "mask 0 keeps the pixel"},
        {false, kBlendNormal, 255, 128, 0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF000000, "half mask: Mix8(0, 255, 128)"},
        {false, kBlendNormal, 128, 255, 0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF000000, "half opacity, full mask"},
        {false, kBlendNormal, 128, 128, 0xFFFFFFFF, 0xFF000000, 0xFF404040, 0xFF000000,
         "Mul8(Mul8(128, 128), 255) = 64"},
        {false, kBlendNormal, 255, 255, 0x80FF0000, 0x00000000, 0x80FF0000, 0x00FF0000,
         "onto transparent: the source at its alpha, outside at alpha 0"},
        {true, kBlendReplaceOutsideMask, 255, 255, 0xFF0000FF, 0xFF445566, 0xFF445566, 0xFF0000FF,
         "replace outside the mask: weight 255 - m"},
        {true, kBlendReplaceOutsideMask, 255, 0, 0xFF0000FF, 0xFF445566, 0xFF0000FF, 0xFF0000FF,
         "mask 0 inside is outside too"},
        {true, kBlendErase, 255, 255, 0xFF000000, 0xFF445566, 0x00FFFFFF, 0xFF445566, "erase inside only"},
        {true, kBlendNormal, 255, 128, 0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF000000, "constant half mask"},
        {true, kBlendNormal, 255, 255, 0x00FF0000, 0x00000000, 0x00000000, 0x00000000,
         "transparent constant writes nothing"},
    };
    const TRkPtr<CDbMask> mask = CDbMask::Create(IRect{0, 0, 1, 1}, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // One mask is refilled for each case and must hold the case's value before the processor
        // runs.
        mask->FillRect(IRect{0, 0, 1, 1}, c.m);
        // Both pixels get the same source and destination, so any difference between them comes
        // from coverage alone.
        const uint32_t source[2] = {c.src, c.src};
        uint32_t pixels[2] = {c.dst, c.dst};
        if (c.constant) {
            StBlendPixelsConstSrcWithMask op(*mask, c.src, c.opacity, c.mode);
            EXPECT_TRUE(op.Process(IRect{0, 0, 2, 1}, pixels, 8));
        } else {
            StBlendPixelsSrcWithMask op(*mask, c.opacity, c.mode);
            // The run is two pixels wide and the mask one, so the processor has to supply coverage
            // 0 for the second pixel itself.
            EXPECT_TRUE(op.Process(IRect{0, 0, 2, 1}, source, 8, false, 0, pixels, 8));
        }
        EXPECT_EQ(pixels[0], c.inside) << std::hex << pixels[0];
        EXPECT_EQ(pixels[1], c.outside) << std::hex << pixels[1];
    }
}

// Starts away from the origin, so mixing up run coordinates and block offsets cannot go unnoticed.
constexpr IRect kMaskedRun{10, 20, 27, 26};  // 17 x 6
// The placements go through full overlap, partial overlap at opposite corners, containment and no
// overlap, so each edge of the mask is clipped or filled with 0 in some case.
constexpr struct { IRect bounds; const char* why; } kMaskPlacements[] = {
    {{5, 18, 30, 29}, "mask covers the run"},
    {{20, 23, 40, 40}, "mask covers the bottom-right part"},
    {{0, 0, 14, 22}, "mask covers the top-left corner"},
    {{12, 21, 15, 24}, "mask inside the run"},
    {{100, 100, 110, 110}, "mask apart from the run"},
    {{0, 0, 0, 0}, "mask without area"},
};

// Raw blocks give one run; every pixel is weighted by the mask value under
// it, 0 where the mask does not reach.
TEST_F(MaskedBlend, PixelSourceReadsTheMaskUnderEachPixel) {
    constexpr struct { uint8_t mode, opacity; } kBlends[] = {
        {kBlendNormal, 255},   {kBlendNormal, 100}, {kBlendReplace, 255},    {kBlendReplace, 60},
        {kBlendMultiply, 170}, {kBlendErase, 200},  {kBlendLuminosity, 255}, {kBlendDarknessMix, 90},
    };
    constexpr int32_t kWidth = kMaskedRun.right - kMaskedRun.left;
    constexpr int32_t kHeight = kMaskedRun.bottom - kMaskedRun.top;
    // Raised before each use, so every mask and pixel block has its own data and a failing case
    // still gets the same data when run again.
    uint32_t seed = 100;
    for (const auto& placement : kMaskPlacements) {
        SCOPED_TRACE(placement.why);
        const MaskFixture mask = MakeMask(placement.bounds, ++seed);
        for (const auto& blend : kBlends) {
            SCOPED_TRACE(testing::Message() << "mode " << int(blend.mode) << " opacity " << int(blend.opacity));
            const std::vector<uint32_t> src = RandomPixels(kWidth * kHeight, ++seed);
            // Drawn anew for each blend, because the previous one has written over its block.
            std::vector<uint32_t> dst = RandomPixels(kWidth * kHeight, ++seed);
            const std::vector<uint32_t> before = dst;
            const TConstPtrAdapter<uint32_t> source(kMaskedRun, src.data(), kWidth * 4);
            TPtrAdapter<uint32_t> destination(kMaskedRun, dst.data(), kWidth * 4);
            StBlendPixelsSrcWithMask op(*mask.mask, blend.opacity, blend.mode);
            UPixels::ProcessSourceIntoDestination(kMaskedRun, source, destination, op);
            ExpectEveryPixel(dst, kMaskedRun, [&](int32_t x, int32_t y, size_t i) {
                // The source is a raw block and not a solid tile, so the expectation is that of
                // the pixel kernel, without the shortcut for transparent constants.
                return MaskedExpectation(blend.mode, false, src[i], before[i], mask.CoverageAt(x, y), blend.opacity);
            });
        }
    }
}

TEST_F(MaskedBlend, ConstantSourceReadsTheMaskUnderEachPixel) {
    // The alpha 0 colour in mode 0 exercises the in-place skip, and the two opacities of the
    // outside-mask mode check that 255 - mask is scaled by opacity.
    constexpr struct { uint8_t mode, opacity; uint32_t colour; } kBlends[] = {
        {kBlendNormal, 255, 0x80FF0000},
        {kBlendNormal, 200, 0x00FF0000},
        {kBlendReplace, 255, 0x4012AB34},
        {kBlendReplaceOutsideMask, 255, 0xFF0000FF},
        {kBlendReplaceOutsideMask, 120, 0x90FFEE00},
        {kBlendScreen, 180, 0xC0406080},
        {kBlendErase, 255, 0xFF000000},
    };
    constexpr int32_t kWidth = kMaskedRun.right - kMaskedRun.left;
    constexpr int32_t kHeight = kMaskedRun.bottom - kMaskedRun.top;
    uint32_t seed = 300;
    for (const auto& placement : kMaskPlacements) {
        SCOPED_TRACE(placement.why);
        const MaskFixture mask = MakeMask(placement.bounds, ++seed);
        for (const auto& blend : kBlends) {
            SCOPED_TRACE(testing::Message() << "mode " << int(blend.mode) << " opacity " << int(blend.opacity));
            std::vector<uint32_t> dst = RandomPixels(kWidth * kHeight, ++seed);
            const std::vector<uint32_t> before = dst;
            TPtrAdapter<uint32_t> destination(kMaskedRun, dst.data(), kWidth * 4);
            StBlendPixelsConstSrcWithMask op(*mask.mask, blend.colour, blend.opacity, blend.mode);
            // A constant source needs no second block, so the destination alone is walked and each
            // run goes straight to the processor.
            destination.ModifyPixels(kMaskedRun, op);
            ExpectEveryPixel(dst, kMaskedRun, [&](int32_t x, int32_t y, size_t i) {
                // The expected value depends on coverage and on the old pixel only, so before has
                // to be the copy made ahead of the call.
                return MaskedExpectation(blend.mode, true, blend.colour, before[i], mask.CoverageAt(x, y),
                                         blend.opacity);
            });
        }
    }
}

// Tiles are 500 wide: the destination {0, 0, 1010, 3} has three, the source
// {-300, 0, 1200, 3} three others (solid, written, solid), so runs are cut by
// both grids and some arrive uniform. The mask misses the top row and the
// first 100 columns.
class MaskedBlendOverTiles : public BlendProcessorsTest {
protected:
    static constexpr IRect kBounds{0, 0, 1010, 3};
    // Source tiles change at columns 200 and 700, destination tiles at 500 and 1000, so the runs
    // cover columns 0-199, 200-499, 500-699, 700-999 and 1000-1009.
    static constexpr IRect kSourceBounds{-300, 0, 1200, 3};
    static constexpr IRect kWrittenSource{200, 0, 700, 3};
    // Alpha 0 makes the kernel choice visible in mode 0: over a transparent pixel the constant
    // kernel leaves the old colour, whereas the pixel kernel would store red at alpha 0.
    static constexpr uint32_t kLeftColour = 0x00FF0000;
    static constexpr uint32_t kRightColour = 0xC0336699;

    void SetUp() override {
        // Reaches past the right edge of the destination as well, so its columns must be clipped
        // on one side and filled with 0 on the other.
        m_mask = MakeMask(IRect{100, 1, 1100, 3}, 7);
        m_written = RandomPixels(500 * 3, 8);
        // 800 columns of random pixels end inside the second destination tile, which therefore
        // holds both written and untouched pixels.
        m_part = RandomPixels(800 * 3, 9);
        // Rows of 1010: the written part in columns 0 .. 799, the buffer's
        // transparent white after it.
        m_before.assign(1010 * 3, 0x00FFFFFF);
        // m_part has rows of 800 and m_before rows of 1010, so each row is copied on its own.
        for (int32_t y = 0; y < 3; ++y)
            std::copy_n(m_part.begin() + y * 800, 800, m_before.begin() + y * 1010);
    }

    // Builds a fresh buffer whose pixels equal m_before; the two have to be changed together, or
    // the expectations no longer describe the starting state.
    CPixelBuffer MakeDestination() const {
        CPixelBuffer destination(kBounds, 0x00FFFFFF);
        destination.SetPixels(IRect{0, 0, 800, 3}, m_part.data(), 800 * 4);
        return destination;
    }

    CPixelBuffer MakeSource() const {
        CPixelBuffer source(kSourceBounds, kLeftColour);
        source.SetPixels(kWrittenSource, m_written.data(), 500 * 4);
        // Fills columns 700 to 1199, the whole of the third tile, so that tile is one colour.
        source.FillRect(IRect{700, 0, 1200, 3}, kRightColour);
        return source;
    }

    // The source pixel at column x and whether it comes from a solid tile.
    std::pair<uint32_t, bool> SourceAt(int32_t x, int32_t y) const {
        // Columns left of 200 come from the first tile and those from 700 on from the third. The
        // flag tells the expectation which kernel the run goes to.
        if (x < kWrittenSource.left)
            return {kLeftColour, true};
        if (x >= kWrittenSource.right)
            return {kRightColour, true};
        return {m_written[size_t(y * 500 + (x - kWrittenSource.left))], false};
    }

    static std::vector<uint32_t> PixelsOf(const CPixelBuffer& buffer) {
        std::vector<uint32_t> pixels(1010 * 3);
        // Copies out into packed rows of 1010 pixels, the layout ExpectEveryPixel expects for
        // kBounds.
        buffer.CopyPixelsOut(kBounds, pixels.data(), 1010 * 4);
        return pixels;
    }

    MaskFixture m_mask;
    std::vector<uint32_t> m_written;
    std::vector<uint32_t> m_part;
    std::vector<uint32_t> m_before;
};

TEST_F(MaskedBlendOverTiles, PixelSourceFromABuffer) {
    constexpr struct { uint8_t mode, opacity; } kBlends[] = {
        {kBlendNormal, 255}, {kBlendNormal, 140}, {kBlendReplace, 255}, {kBlendMultiply, 200}, {kBlendScreen, 255},
    };
    const CPixelBuffer source = MakeSource();
    // The flags returned by SourceAt hold only if the outer tiles are solid and the middle one is
    // not, so this is settled before any blend is judged.
    ASSERT_TRUE(source.GetTile(0, 0).IsSolid());
    ASSERT_FALSE(source.GetTile(1, 0).IsSolid());
    ASSERT_TRUE(source.GetTile(2, 0).IsSolid());
    for (const auto& blend : kBlends) {
        SCOPED_TRACE(testing::Message() << "mode " << int(blend.mode) << " opacity " << int(blend.opacity));
        // Made anew for each blend, so m_before is the right starting state every time.
        CPixelBuffer destination = MakeDestination();
        ASSERT_EQ(destination.GetTileColumns(), 3);
        StBlendPixelsSrcWithMask op(*m_mask.mask, blend.opacity, blend.mode);
        UPixels::ProcessSourceIntoDestination(kBounds, source, destination, op);
        ExpectEveryPixel(PixelsOf(destination), kBounds, [&](int32_t x, int32_t y, size_t i) {
            const auto [s, uniform] = SourceAt(x, y);
            // Coverage, source and old pixel are looked up by coordinates alone, so a run cut at
            // the wrong column or fed from the wrong offset shows as a mismatch.
            return MaskedExpectation(blend.mode, uniform, s, m_before[i], m_mask.CoverageAt(x, y), blend.opacity);
        });
    }
}

TEST_F(MaskedBlendOverTiles, ConstantSourceIntoABuffer) {
    constexpr struct { uint8_t mode, opacity; } kBlends[] = {
        {kBlendNormal, 255}, {kBlendReplaceOutsideMask, 255}, {kBlendReplaceOutsideMask, 77}, {kBlendHue, 200},
    };
    // Neither opaque nor transparent, so the colour's own alpha enters the products too.
    constexpr uint32_t kColour = 0xA0408020;
    for (const auto& blend : kBlends) {
        SCOPED_TRACE(testing::Message() << "mode " << int(blend.mode) << " opacity " << int(blend.opacity));
        CPixelBuffer destination = MakeDestination();
        StBlendPixelsConstSrcWithMask op(*m_mask.mask, kColour, blend.opacity, blend.mode);
        destination.ModifyPixels(kBounds, op);
        ExpectEveryPixel(PixelsOf(destination), kBounds, [&](int32_t x, int32_t y, size_t i) {
            // The source is constant across all tiles, so the expectation passes true throughout,
            // unlike the buffer source above.
            return MaskedExpectation(blend.mode, true, kColour, m_before[i], m_mask.CoverageAt(x, y), blend.opacity);
        });
    }
}

// Runs holding more mask bytes than one scratch block are fetched in bands of
// rows; a single row longer than a block gets one of its own.
TEST_F(MaskedBlend, LongRunsAreFetchedInBands) {
    // The first run needs 300 * 230 = 69000 mask bytes, the second 70000 in a single row that
    // cannot be split by rows. Both masks start and end inside or beyond the run's edges, so bands
    // also contain uncovered pixels.
    constexpr struct { IRect run, maskBounds; const char* why; } kCases[] = {
        {{0, 0, 300, 230}, {-7, 3, 290, 240}, "300 x 230: two bands"},
        {{0, 0, 70000, 1}, {100, -2, 69950, 4}, "one row of 70000"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const int32_t width = c.run.right - c.run.left;
        const int32_t height = c.run.bottom - c.run.top;
        // Widened before multiplying, so the count is formed in size_t and not in 32-bit int.
        const size_t count = size_t(width) * size_t(height);
        const MaskFixture mask = MakeMask(c.maskBounds, 21);
        const std::vector<uint32_t> src = RandomPixels(count, 22);
        std::vector<uint32_t> dst = RandomPixels(count, 23);
        // A second copy of the same starting pixels, so one before block serves the expectations
        // of both processors.
        std::vector<uint32_t> tinted = dst;
        const std::vector<uint32_t> before = dst;
        const TConstPtrAdapter<uint32_t> source(c.run, src.data(), uint32_t(width) * 4);
        TPtrAdapter<uint32_t> destination(c.run, dst.data(), uint32_t(width) * 4);
        StBlendPixelsSrcWithMask op(*mask.mask, 180, kBlendNormal);
        UPixels::ProcessSourceIntoDestination(c.run, source, destination, op);
        TPtrAdapter<uint32_t> tintedBlock(c.run, tinted.data(), uint32_t(width) * 4);
        // The outside-mask mode gives uncovered pixels the largest weight, so a band that left its
        // padding unset instead of 0 would change them.
        StBlendPixelsConstSrcWithMask constant(*mask.mask, 0xFF2040C0, 200, kBlendReplaceOutsideMask);
        tintedBlock.ModifyPixels(c.run, constant);
        ExpectEveryPixel(dst, c.run, [&](int32_t x, int32_t y, size_t i) {
            return MaskedExpectation(kBlendNormal, false, src[i], before[i], mask.CoverageAt(x, y), 180);
        });
        ExpectEveryPixel(tinted, c.run, [&](int32_t x, int32_t y, size_t i) {
            return MaskedExpectation(kBlendReplaceOutsideMask, true, 0xFF2040C0, before[i], mask.CoverageAt(x, y), 200);
        });
    }
}

// A run whose side does not fit 32 bits cannot come from real memory; it is
// refused before anything is read, written or allocated.
TEST_F(BlendProcessorsTest, RunsPastThe32BitRangeAreRefused) {
    const TRkPtr<CDbMask> mask = CDbMask::Create(IRect{0, 0, 1, 1}, 255);
    const uint8_t maskByte = 255;
    uint32_t pixel = 0x11223344;
    const uint32_t source = 0xFF000000;
    StBlendPixelsSrcNoMask noMask(255, kBlendNormal);
    StBlendPixelsSrcWithMask withMask(*mask, 255, kBlendNormal);
    // The rect spans the full coordinate range and so contains both runs, which leaves the run's
    // own size as the thing refused.
    StBlendPixelsSrcWithMaskPtr withMaskPtr(IRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, &maskByte, 0, 255,
                                            kBlendNormal);
    StBlendPixelsConstSrcNoMask constant(0xFF000000, 255, kBlendNormal);
    StBlendPixelsConstSrcWithMask constantWithMask(*mask, 0xFF000000, 255, kBlendNormal);
    StBlendConstSrcPreserveAlpha tint(0xFF000000, 255, kBlendNormal);
    // The long side is 2147483647 + 2147483648 = 4294967295, beyond a signed 32-bit int; one run
    // has it as width, the other as height. Plain int subtraction would overflow.
    for (const IRect& run : {IRect{INT32_MIN, 0, INT32_MAX, 1}, IRect{0, INT32_MIN, 1, INT32_MAX}}) {
        EXPECT_THROW(noMask.Process(run, &source, 4, false, 0, &pixel, 4), EBadParam);
        EXPECT_THROW(withMask.Process(run, &source, 4, false, 0, &pixel, 4), EBadParam);
        EXPECT_THROW(withMaskPtr.Process(run, &source, 4, false, 0, &pixel, 4), EBadParam);
        EXPECT_THROW(constant.Process(run, &pixel, 4), EBadParam);
        EXPECT_THROW(constantWithMask.Process(run, &pixel, 4), EBadParam);
        EXPECT_THROW(tint.Process(run, &pixel, 4), EBadParam);
    }
    // The pointers lead to single pixels, so even one write before the refusal would show here.
    EXPECT_EQ(pixel, 0x11223344u);
}

using PreserveAlphaTint = BlendProcessorsTest;

// Worked by hand: the colour's alpha is replaced by the opacity.
TEST_F(PreserveAlphaTint, HandValues) {
    // The first row has a colour with alpha 0 and still tints fully, because opacity alone sets
    // the strength. In the last row multiply gives 32, and (64 * 127 + 32 * 128) / 255 rounds to
    // 48 = 0x30.
    constexpr struct { uint32_t colour; uint8_t opacity, mode; uint32_t dst, want; const char* why; } kCases[] = {
        {0x00FF0000, 255, kBlendNormal, 0x80123456, 0x80FF0000, "full tint keeps the alpha"},
        {0xFFFF0000, 255, kBlendNormal, 0x00123456, 0x00123456, "transparent pixels untouched"},
        {0xFFFF0000, 0, kBlendNormal, 0xC0123456, 0xC0123456, "opacity 0 changes nothing"},
        {0x00808080, 255, kBlendMultiply, 0xFF404040, 0xFF202020, "multiply: Mul8(128, 64) = 32"},
        {0x00808080, 128, kBlendMultiply, 0xFF404040, 0xFF303030, "half multiply: Mix8(64, 32, 128) = 48"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // Copied from the table row because the processor changes the pixel where it lies.
        uint32_t pixel = c.dst;
        StBlendConstSrcPreserveAlpha op(c.colour, c.opacity, c.mode);
        EXPECT_TRUE(op.Process(IRect{0, 0, 1, 1}, &pixel, 4));
        EXPECT_EQ(pixel, c.want) << std::hex << pixel;
    }
}

TEST_F(PreserveAlphaTint, NoAlphaEverChanges) {
    // About a quarter of these pixels are transparent, so both branches of the loop below are
    // reached.
    std::vector<uint32_t> pixels = RandomPixels(64 * 4, 8);
    const std::vector<uint32_t> before = pixels;
    // A hue blend at partial opacity with a half-transparent colour, so an alpha leaking from the
    // colour or the opacity into the pixel would be caught.
    StBlendConstSrcPreserveAlpha op(0x7F10E0A0, 200, kBlendHue);
    EXPECT_TRUE(op.Process(IRect{0, 0, 64, 4}, pixels.data(), 64 * 4));
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(pixels[i] >> 24, before[i] >> 24) << i;
        // For transparent pixels the stored colour must survive too, which is stricter than mode 0
        // through a pixel kernel, where a transparent destination takes the source colour.
        if ((before[i] >> 24) == 0) {
            ASSERT_EQ(pixels[i], before[i]) << i;
        }
    }
}

}  // namespace
