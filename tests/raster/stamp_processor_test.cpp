/*
 * Checks how a stamp is carried from masks to pixels: the texture is tiled over a block, the dab
 * is read for the same block, and a kernel combines both with the destination. TileTexture is
 * compared with a modulo formula on 64-bit coordinates. StStampProcessor, driven by ModifyPixels
 * of an adapter or a pixel buffer, is compared with one direct kernel call over the run and with
 * the same stamp on a flat block. RandomMask keeps its values beside the mask, so that
 * expectations need not read the mask back.
 */
#include "raster/stamp_processor.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "raster/compositing_tables.h"
#include "raster/mask.h"
#include "raster/mixed_tiles.h"
#include "raster/pixel_adapters.h"
#include "raster/stamp_test_support.h"

namespace {

using namespace UCompositing;

// A mask of random values with the values kept beside it.
struct RandomMask {
    IRect bounds;
    std::vector<uint8_t> values;
    TRkPtr<CDbMask> mask;

    RandomMask(const IRect& b, uint32_t seed) : bounds(b) {
        // An inverted or empty rectangle counts as size 0, which leaves no values and skips
        // SetValues.
        const int64_t width = std::max(0, b.right - b.left);
        const int64_t height = std::max(0, b.bottom - b.top);
        values.resize(size_t(width * height));
        std::mt19937 rng(seed);
        for (uint8_t& v : values)
            v = rng() % 5 == 0 ? 0 : uint8_t(rng());
        mask = CDbMask::Create(b, 0);
        if (!values.empty())
            mask->SetValues(b, values.data(), uint32_t(width));
    }
    // The coordinates are absolute and must lie inside bounds, as nothing is checked here. They
    // are 64-bit to match the tiling arithmetic.
    uint8_t At(int64_t x, int64_t y) const {
        return values[size_t((y - bounds.top) * (bounds.right - bounds.left) + (x - bounds.left))];
    }
};

// The % operator keeps the sign of the dividend, so -13 % 4 is -1; adding 4 and reducing again
// gives 3. The modulus must be positive.
int64_t PositiveModulo(int64_t v, int64_t m) { return ((v % m) + m) % m; }

TEST(TextureTiling, RepeatsTheTextureFromItsAnchor) {
    constexpr IRect kTexture{3, 5, 7, 8};  // 4 x 3, not at the origin
    const RandomMask texture(kTexture, 1);
    constexpr struct { IPoint origin; IRect block; const char* why; } kCases[] = {
        {{0, 0}, {3, 5, 7, 8}, "the texture's own rectangle reads it as it is"},
        {{0, 0}, {-10, -9, 13, 4}, "repeats on every side"},
        {{1, -2}, {-10, -9, 13, 4}, "a moved anchor"},
        {{-7, 11}, {4, 6, 6, 7}, "a block inside one repeat"},
        {{INT32_MAX, INT32_MIN}, {INT32_MAX - 9, INT32_MIN, INT32_MAX, INT32_MIN + 5}, "sums past 32 bits"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const int64_t width = int64_t(c.block.right) - c.block.left;
        const int64_t height = int64_t(c.block.bottom) - c.block.top;
        // The 0xAB filling makes bytes that TileTexture skips show up as mismatches.
        std::vector<uint8_t> bytes(size_t(width * height), 0xAB);
        TileTexture(bytes.data(), uint32_t(width), *texture.mask, c.origin, c.block);
        for (int64_t y = c.block.top; y < c.block.bottom; ++y)
            for (int64_t x = c.block.left; x < c.block.right; ++x) {
                // The anchor shifts the pattern: with origin x = 1, block column 3 gives 3 - 3 - 1
                // = -1, which wraps to 3 and reads texture column 6. In the last case row
                // INT32_MIN minus 5 would overflow 32 bits; in 64 bits the difference is -5, which
                // wraps to 1 and reads row 6.
                const int64_t tx = kTexture.left + PositiveModulo(x - kTexture.left - c.origin.x, 4);
                const int64_t ty = kTexture.top + PositiveModulo(y - kTexture.top - c.origin.y, 3);
                ASSERT_EQ(bytes[size_t((y - c.block.top) * width + (x - c.block.left))], texture.At(tx, ty))
                    << x << "," << y;
            }
    }
}

// A one-value texture (1 x 1) over a wide block: every byte is that value.
TEST(TextureTiling, SinglePixelTextureFillsTheBlock) {
    const TRkPtr<CDbMask> texture = CDbMask::Create(IRect{-3, 9, -2, 10}, 77);
    std::vector<uint8_t> bytes(300 * 100, 0);
    TileTexture(bytes.data(), 300, *texture, IPoint{5, 5}, IRect{0, 0, 300, 100});
    EXPECT_EQ(bytes, std::vector<uint8_t>(300 * 100, 77));
}

TEST(TextureTiling, EmptyTextureLeavesTheDabUntextured) {
    // The width is 0 while the height is 5, so a modulo by the width would divide by zero. The
    // expected 255 is neutral as a texture, since Mul8(m, 255) is m.
    const TRkPtr<CDbMask> texture = CDbMask::Create(IRect{4, 4, 4, 9}, 0);
    std::vector<uint8_t> bytes(6 * 2, 0);
    TileTexture(bytes.data(), 6, *texture, IPoint{1, 1}, IRect{-3, 0, 3, 2});
    EXPECT_EQ(bytes, std::vector<uint8_t>(12, 255));
}

class StampProcessor : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitTables(); }

    // What the kernel gives over the whole run in one call, from the dab's
    // bytes (0 outside it) and the tiled texture over the run.
    static std::vector<uint32_t> StampWhole(const IRect& run, std::vector<uint32_t> pixels, uint32_t colour,
                                            const CDbMask& dab, const CDbMask* texture, IPoint origin,
                                            StampKernel kernel, const CStampParams& params) {
        const int32_t width = run.right - run.left;
        const int32_t rows = run.bottom - run.top;
        std::vector<uint8_t> dabBytes(size_t(width) * size_t(rows));
        dab.GetValuesFilled(run, dabBytes.data(), uint32_t(width), 0);
        std::vector<uint8_t> textureBytes(dabBytes.size());
        if (texture)
            TileTexture(textureBytes.data(), uint32_t(width), *texture, origin, run);
        // Strides are counted in elements here, unlike the adapters below, which take row bytes.
        // The run's left and top go along because a colour source is asked by absolute position.
        kernel(colour, dabBytes.data(), width, texture ? textureBytes.data() : nullptr, width, pixels.data(), width,
               rows, width, run.left, run.top, params);
        return pixels;
    }
};

// Runs above the scratch budget are stamped block by block; the result is
// that of one call over the whole run.
TEST_F(StampProcessor, BlocksGiveTheWholeRunsResult) {
    // The block sizes follow from 65536 scratch bytes: 65536 / 300 gives 218 rows, and the
    // remaining 82 form a second block. A texture needs as many bytes again, which halves this to
    // 109 rows and makes three blocks.
    constexpr struct { IRect run; uint8_t mode, flag; bool texture; const char* why; } kCases[] = {
        {{-20, 10, 280, 310}, 0, 0, false, "300 x 300 in blocks of 218 rows"},
        {{-20, 10, 280, 310}, 1, 0, true, "with a texture: blocks of 109 rows"},
        {{-20, 10, 280, 310}, 2, 1, true, "colour source and texture"},
        {{5, -3, 70005, -2}, 0, 1, false, "one row of 70000: blocks 65536 wide"},
        {{0, 0, 40, 30}, 1, 1, true, "small run: one block"},
    };
    const RandomMask dab(IRect{0, 0, 300, 300}, 2);
    const RandomMask texture(IRect{-5, 7, 12, 20}, 3);
    // The colours depend on the position alone, so asking for them block by block gives what one
    // request for the run would.
    CPositionColours colours;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CStampParams params;
        ClearStampParams(params);
        InitStampParams(params, 0xFF3060A0, 180, 30, 200, 40, 51, 3);
        params.colorSourceFlag = c.flag;
        params.colorSource = &colours;
        const StampKernel kernel = SelectStampKernel(c.mode, c.flag, c.texture);
        // The null texture pointer and the kernel choice both follow c.texture, so the kernel gets
        // a texture just when it was selected for one.
        const CDbMask* textureMask = c.texture ? texture.mask.Get() : nullptr;
        const IPoint origin{2, -5};
        const int32_t width = c.run.right - c.run.left;
        std::vector<uint32_t> pixels(size_t(width) * size_t(c.run.bottom - c.run.top));
        std::mt19937 rng(4);
        for (uint32_t& p : pixels)
            p = rng();
        // This has to run before ModifyPixels, which stamps pixels in place; StampWhole takes its
        // own copy.
        const std::vector<uint32_t> want =
            StampWhole(c.run, pixels, 0xFF3060A0, *dab.mask, textureMask, origin, kernel, params);
        TPtrAdapter<uint32_t> block(c.run, pixels.data(), uint32_t(width) * 4);
        StStampProcessor stamp(0xFF3060A0, *dab.mask, textureMask, origin, kernel, c.mode, params);
        block.ModifyPixels(c.run, stamp);
        EXPECT_EQ(pixels, want);
    }
}

TEST_F(StampProcessor, NoKernelPaintsNothing) {
    const TRkPtr<CDbMask> dab = CDbMask::Create(IRect{0, 0, 4, 4}, 255);
    CStampParams params;
    InitOpaqueStampParams(params, 0, 255);
    std::vector<uint32_t> pixels(16, 0x11223344);
    TPtrAdapter<uint32_t> block(IRect{0, 0, 4, 4}, pixels.data(), 16);
    // Mode 3 has no kernel, so a null pointer goes in. The dab and opacity are full, so a stamp
    // that did run would show.
    StStampProcessor stamp(0xFF000000, *dab, nullptr, IPoint{}, SelectStampKernel(3, 0, false), 3, params);
    block.ModifyPixels(IRect{0, 0, 4, 4}, stamp);
    EXPECT_EQ(pixels, std::vector<uint32_t>(16, 0x11223344));
}

// Over a multi-tile buffer the stamp gives what it gives over the same
// pixels in one flat block: each tile's run is placed at its own coordinates.
TEST_F(StampProcessor, MixedTilesMatchAFlatBlock) {
    constexpr IRect kBounds{-20, 7, 1020, 520};
    const MixedTiles tiles = MakeMixedTiles(kBounds, 5);
    const RandomMask dab(IRect{300, 300, 700, 600}, 6);
    const RandomMask texture(IRect{1, 1, 8, 6}, 7);
    CPositionColours colours;
    // The edges 480 and 507 lie 500 pixels from the left and top of kBounds, so the rectangle
    // meets four tiles. Its bottom, 560, passes the bounds' 520, so both paths also have to clip.
    const IRect rect{350, 420, 620, 560};  // across the tile corner at (480, 507)
    for (uint8_t mode = 0; mode < 3; ++mode)
        for (const uint8_t flag : {0, 1})
            for (const bool withTexture : {false, true}) {
                SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " flag " << int(flag) << " texture "
                                                << withTexture);
                CStampParams params;
                ClearStampParams(params);
                // Mode 1 runs with amount 0, and the other two run with 70. Because of the
                // clearing above, mode 1 sees zeros in the fields this call leaves unwritten.
                InitStampParams(params, 0xC0806040, 150, 60, 170, mode == 1 ? 0 : 70, 51, 2);
                params.colorSourceFlag = flag;
                params.colorSource = &colours;
                const StampKernel kernel = SelectStampKernel(mode, flag, withTexture);
                const CDbMask* textureMask = withTexture ? texture.mask.Get() : nullptr;
                // Each pass starts again from tiles.buffer and tiles.flat, so stamping the copy
                // must leave the original pixels as they were.
                CPixelBuffer buffer = tiles.buffer;
                StStampProcessor tiled(0xC0806040, *dab.mask, textureMask, IPoint{3, 3}, kernel, mode, params);
                buffer.ModifyPixels(rect, tiled);
                std::vector<uint32_t> flat = tiles.flat;
                TPtrAdapter<uint32_t> block(kBounds, flat.data(), tiles.RowBytes());
                StStampProcessor flatStamp(0xC0806040, *dab.mask, textureMask, IPoint{3, 3}, kernel, mode, params);
                block.ModifyPixels(rect, flatStamp);
                std::vector<uint32_t> tiledPixels(flat.size());
                buffer.CopyPixelsOut(kBounds, tiledPixels.data(), tiles.RowBytes());
                EXPECT_EQ(tiledPixels, flat);
                // Without this, two stamps that both painted nothing would pass the comparison
                // above.
                EXPECT_NE(flat, tiles.flat);
            }
}

}  // namespace
