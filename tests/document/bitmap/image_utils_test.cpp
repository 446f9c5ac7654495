/*
 * Runs the image helpers on small pictures and compares the pixels read back with values worked by
 * hand or with a model that blends one pixel at a time. The compositing tables are filled once
 * before the suite's first test; beyond that, each test builds its own images and masks, so the
 * tests don't depend on each other's order. Where notices matter, the destination is a recording
 * image: a blend or inversion that reaches it must leave one entry of 3, while one that misses it,
 * or a brush dab, must leave none.
 */
#include "document/bitmap/image_utils.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "document/look/texture.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_test_support.h"
#include "raster/mask.h"
#include "raster/pixel_test_support.h"
#include "raster/stamp_kernels.h"

namespace {

// Transparent white. It differs from 0x00000000, so exact comparisons also show whether the colour
// under a zero alpha was touched.
constexpr uint32_t kClear = 0x00FFFFFF;

class ImageUtilsTest : public ::testing::Test {
protected:
    // Static and run once for the suite, so the tables are ready before the first test body calls
    // a blend or stamp.
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

// One pixel in four has alpha 0 but keeps a random colour, one in four is opaque, and the rest
// have any alpha. Evenly random alphas would hit 0 or 255 in only 2 of 256 pixels, and blend rules
// tend to branch there.
std::vector<uint32_t> RandomPixels(size_t count, std::mt19937& random) {
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels) {
        const uint32_t kind = random() % 4;
        p = kind == 0 ? (random() & 0xFFFFFF) : kind == 1 ? (random() | 0xFF000000) : uint32_t(random());
    }
    return pixels;
}

// Expects one value for each pixel of the image's bounds in row-major order; a shorter vector
// would be read past its end.
void WriteAll(CDbImage& image, const std::vector<uint32_t>& pixels) {
    const IRect b = image.GetPixelBounds();
    image.WritePixels(b, pixels.data(), uint32_t(b.right - b.left) * 4);
}

// Random images, masks, opacities and modes, each destination pixel checked
// against the one-pixel model of the blend rules. The source is either
// written or solid (a constant-source kernel call); mode 16 is left out (its
// pixel kernel refuses written sources).
TEST_F(ImageUtilsTest, BlendsMatchTheReferenceEvaluator) {
    // All trials draw from this one seeded generator, so adding, removing or reordering a draw
    // changes each later trial.
    std::mt19937 random(2406);
    for (int trial = 0; trial < 60; ++trial) {
        // Yields modes 0 to 30 with 16 replaced by 17, which therefore turns up about twice as
        // often as the others.
        uint8_t mode = uint8_t(random() % 31);
        if (mode == 16)
            mode = 17;
        const uint8_t opacity = trial % 5 == 0 ? 255 : uint8_t(random());
        // Trials 3, 7, 11 and so on use a solid source and odd trials use a mask, so trial 3 has
        // both.
        const bool solidSource = trial % 4 == 3;
        const bool masked = trial % 2 == 1;
        SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " opacity " << int(opacity)
                                        << (solidSource ? " solid" : "") << (masked ? " masked" : ""));
        // The rectangles cut the 26 x 19 destination on different sides. The source may start
        // inside it, the blend area ends at column 24, and the mask starts at column 3 and ends at
        // row 15, so one trial has pixels inside and outside of each limit.
        const IRect sourceRect = {int32_t(random() % 9) - 4, int32_t(random() % 9) - 4, 30, 21};
        const IRect destinationRect = {0, 0, 26, 19};
        const IRect maskRect = {3, -2, 40, 15};
        const IRect blendRect = {int32_t(random() % 6) - 2, int32_t(random() % 6) - 2, 24, 40};
        TRkPtr<CDbImage> source = CDbImage::Create(sourceRect, solidSource ? uint32_t(random()) : kClear);
        if (!solidSource)
            WriteAll(*source, RandomPixels(size_t(UGeom::IntRectArea(sourceRect)), random));
        TRkPtr<CRecordingImage> destination = CRecordingImage::Create(destinationRect, kClear);
        // Kept as the model's input, because the blend overwrites the destination in place.
        const std::vector<uint32_t> before = RandomPixels(size_t(UGeom::IntRectArea(destinationRect)), random);
        WriteAll(*destination, before);
        TRkPtr<CDbMask> mask = CDbMask::Create(maskRect, 0);
        std::vector<uint8_t> maskValues(size_t(UGeom::IntRectArea(maskRect)));
        for (uint8_t& m : maskValues)
            m = random() % 3 == 0 ? 255 : uint8_t(random());
        mask->SetValues(maskRect, maskValues.data(), uint32_t(maskRect.right - maskRect.left));

        if (masked)
            UImageUtils::BlendImageWithMask(*source, *destination, *mask, blendRect, opacity, mode);
        else
            UImageUtils::BlendImageNoMask(*source, *destination, blendRect, opacity, mode);
        // The list must hold just the blend's own entry, which also means that filling the
        // destination through WriteAll may not add one.
        EXPECT_EQ(destination->invalidations, std::vector<uint32_t>{3});

        for (int32_t y = destinationRect.top; y < destinationRect.bottom; ++y)
            for (int32_t x = destinationRect.left; x < destinationRect.right; ++x) {
                // 26 is the destination's width; its rectangle starts at the origin, so x and y
                // index directly.
                const uint32_t old = before[size_t(y) * 26 + x];
                const auto inside = [x, y](const IRect& r) {
                    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                };
                uint32_t want = old;
                // Only the source and the blend area decide whether a pixel may change. Being
                // outside the mask is no reason to skip the model: such a pixel is evaluated with
                // a mask value of 0.
                if (inside(sourceRect) && inside(blendRect)) {
                    UBlendModel::PixelCase c;
                    c.mode = mode;
                    c.constantSource = solidSource;
                    c.source = source->GetPixel(x, y);
                    c.destination = old;
                    c.opacity = opacity;
                    c.hasMask = masked;
                    // The mask is 37 wide and starts at (3, -2), so pixel (3, 0) reads entry 2 *
                    // 37 + 0 = 74.
                    c.mask = inside(maskRect) ? maskValues[size_t(y - maskRect.top) * 37 + (x - maskRect.left)] : 0;
                    want = UBlendModel::Evaluate(c);
                }
                ASSERT_EQ(destination->GetPixel(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(ImageUtilsTest, BlendsThatMissEitherImageChangeNothing) {
    TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 4, 4}, 0xFFFF0000);
    TRkPtr<CRecordingImage> destination = CRecordingImage::Create({10, 10, 14, 14}, 0xFF0000FF);
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 20, 20}, 255);
    // Source and destination don't overlap. The first rectangle covers both, the second lies in
    // the destination only and the third in the source only, so the common area is empty each
    // time.
    const IRect kRects[] = {{0, 0, 20, 20}, {11, 11, 12, 12}, {2, 2, 3, 3}};
    for (const IRect& rect : kRects) {
        UImageUtils::BlendImageNoMask(*source, *destination, rect, 255, 1);
        UImageUtils::BlendImageWithMask(*source, *destination, *mask, rect, 255, 1);
        destination->BlendImageFrom(*source, rect, 255, 1);
    }
    // A blend that changes nothing must not send a notice either, or listeners would redraw for
    // nothing.
    EXPECT_TRUE(destination->invalidations.empty());
    EXPECT_EQ(PixelsOf(*destination, {10, 10, 14, 14}), std::vector<uint32_t>(16, 0xFF0000FF));
}

TEST_F(ImageUtilsTest, InvertTurnsOpaqueRedCyanAndKeepsEveryAlpha) {
    // Each colour channel c becomes 255 - c and the alpha stays; a pixel of
    // alpha 0 shows no colour and is left as it is.
    constexpr struct { uint32_t before, after; const char* why; } kCases[] = {
        {0xFFFF0000, 0xFF00FFFF, "opaque red turns opaque cyan"},
        {0x80FF0000, 0x8000FFFF, "a translucent pixel keeps its alpha"},
        {0x01123456, 0x01EDCBA9, "the faintest alpha still inverts"},
        {0x00123456, 0x00123456, "a transparent pixel is left alone"},
        {0xC0808080, 0xC07F7F7F, "mid grey"},
    };
    constexpr int32_t kCount = int32_t(std::size(kCases));
    // One column wider than the table, to hold a pixel just right of the inverted rectangle.
    TRkPtr<CRecordingImage> image = CRecordingImage::Create({0, 0, kCount + 1, 1}, kClear);
    std::vector<uint32_t> pixels;
    for (const auto& c : kCases)
        pixels.push_back(c.before);
    pixels.push_back(0xFF000000);  // outside the rectangle: untouched
    image->WritePixels({0, 0, kCount + 1, 1}, pixels.data(), uint32_t(pixels.size() * 4));
    // The rectangle reaches 3 rows above and 4 below the one-row image and must be clipped to it.
    UImageUtils::InvertPixels(*image, {0, -3, kCount, 5});
    const std::vector<uint32_t> now = PixelsOf(*image, {0, 0, kCount + 1, 1});
    for (int32_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(kCases[i].why);
        EXPECT_EQ(now[size_t(i)], kCases[i].after);
    }
    EXPECT_EQ(now[size_t(kCount)], 0xFF000000u);
    EXPECT_EQ(image->invalidations, std::vector<uint32_t>{3});
    // This area misses the image, so the list keeps its single entry from the call before.
    UImageUtils::InvertPixels(*image, {50, 5, 59, 9});
    EXPECT_EQ(image->invalidations, std::vector<uint32_t>{3});

    // A solid image inverts whole, transparent white included.
    TRkPtr<CDbImage> solid = CDbImage::Create({0, 0, 300, 300}, 0x40FF8000);
    // 0xFF becomes 0x00, 0x80 becomes 0x7F and 0x00 becomes 0xFF, with alpha 0x40 kept. Reading
    // opposite corners shows that the whole area changed.
    UImageUtils::InvertPixels(*solid, {0, 0, 300, 300});
    EXPECT_EQ(solid->GetPixel(0, 0), 0x40007FFFu);
    EXPECT_EQ(solid->GetPixel(299, 299), 0x40007FFFu);
}

TEST_F(ImageUtilsTest, AlphaBounds) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 10, 10}, kClear);
    // Without a pixel above the threshold, the result is a rectangle turned inside out: left and
    // top are 2147483647, right and bottom -2147483647. Callers have to test it for emptiness
    // before taking a width.
    EXPECT_TRUE(SameRect(UImageUtils::CalcAlphaBounds(*image, 0),
                         {0x7FFFFFFF, 0x7FFFFFFF, int32_t(0x80000001), int32_t(0x80000001)}));
    const uint32_t pixel = 0x30000000;
    image->WritePixels({5, 7, 6, 8}, &pixel, 4);
    EXPECT_TRUE(SameRect(UImageUtils::CalcAlphaBounds(*image, 0), {5, 7, 6, 8}));
    // The threshold itself doesn't count: a pixel of alpha 0x30 is found at threshold 0 but not at
    // 0x30.
    EXPECT_TRUE(UGeom::IntRectIsEmpty(UImageUtils::CalcAlphaBounds(*image, 0x30)));
    ASSERT_TRUE(image->TrimTransparentMargins());
    image->ResetPixels({0, 0, 0, 0}, 0xFF000000);
    // An image without any area answers {0, 0, 0, 0}, not the inside-out rectangle given for
    // pixels that lack alpha.
    EXPECT_TRUE(SameRect(UImageUtils::CalcAlphaBounds(*image, 0), {0, 0, 0, 0}));
}

TEST_F(ImageUtilsTest, MonoCheck) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 1200, 900}, 0x80123456);
    uint32_t colour = 0;
    // The rectangle overhangs the image on all sides. Only the part inside is judged, otherwise
    // the transparent surroundings would break the single colour.
    EXPECT_TRUE(UImageUtils::CheckForMono(*image, {-10, -10, 2000, 2000}, colour));
    EXPECT_EQ(colour, 0x80123456u);
    EXPECT_TRUE(image->GetPixels().GetTile(0, 0).IsSolid());  // answered from the tiles' values

    colour = 7;
    // An area that misses the image counts as one colour, transparent white, and overwrites the 7
    // put in beforehand.
    EXPECT_TRUE(UImageUtils::CheckForMono(*image, {3000, 0, 3100, 10}, colour));
    EXPECT_EQ(colour, kClear);

    const uint32_t other = 0x80123457;
    image->WritePixels({700, 600, 701, 601}, &other, 4);
    colour = 7;
    EXPECT_FALSE(UImageUtils::CheckForMono(*image, image->GetPixelBounds(), colour));
    // On a false result the output variable keeps its earlier value.
    EXPECT_EQ(colour, 7u);
    // Right and bottom are exclusive, so the odd pixel at (700, 600) lies just outside this area.
    EXPECT_TRUE(UImageUtils::CheckForMono(*image, {0, 0, 700, 600}, colour));
}

TEST_F(ImageUtilsTest, AverageColour) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 1}, kClear);
    // The mask covers the first two pixels only. The opaque whites after them would raise all the
    // averages if they were counted.
    const uint32_t pixels[4] = {0xFF000000, 0x80FF6420, 0xFFFFFFFF, 0xFFFFFFFF};
    image->WritePixels({0, 0, 4, 1}, pixels, 16);
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 2, 1}, 0);
    const uint8_t values[2] = {128, 255};
    mask->SetValues({0, 0, 2, 1}, values, 2);
    // Unweighted: (255 + 128) / 2 = 191, 255 / 2 = 127, 100 / 2 = 50,
    // 32 / 2 = 16. Weighted: alpha (Mul8(255, 128) + 128) / 2 = 128.
    EXPECT_EQ(UImageUtils::CalcAverageColor(*image, *mask, false), 0xBF7F3210u);
    // Weighting changes the alpha alone: the colour channels stay 7F3210 as in the unweighted
    // result, although the first pixel's mask value is only 128.
    EXPECT_EQ(UImageUtils::CalcAverageColor(*image, *mask, true), 0x807F3210u);
    TRkPtr<CDbMask> away = CDbMask::Create({10, 10, 12, 12}, 255);
    // With no pixel under the mask there is nothing to divide by, and the answer is transparent
    // white.
    EXPECT_EQ(UImageUtils::CalcAverageColor(*image, *away, false), kClear);
}

TEST_F(ImageUtilsTest, MasksFromComponents) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 1}, kClear);
    const uint32_t pixels[2] = {0x80FF0000, 0x11223344};
    image->WritePixels({0, 0, 2, 1}, pixels, 8);
    // Reaches one column past the image on either side and one row below it; those cells must take
    // the fill value 9.
    const IRect rect = {-1, 0, 3, 2};
    const struct {
        uint32_t selector;
        std::vector<uint8_t> want;  // rect's 4 x 2 values
    } kCases[] = {
        {24, {9, 0x80, 0x11, 9, 9, 9, 9, 9}},
        {16, {9, 0xFF, 0x22, 9, 9, 9, 9, 9}},
        // Mul8(54, 128) = 27 and Mul8(48, 17) = 3 (lumas of the two pixels).
        {0xFFFFFFFF, {9, 27, 3, 9, 9, 9, 9, 9}},
    };
    for (const auto& c : kCases) {
        // The selectors 24 and 16 are bit shifts into the pixel: 0x11223344 gives 0x11 at 24 and
        // 0x22 at 16. The all-ones selector asks for luma scaled by alpha.
        TRkPtr<CDbMask> mask = UImageUtils::CreateMaskFromComponent(*image, c.selector, 9, rect);
        ASSERT_TRUE(SameRect(mask->GetBounds(), rect));
        std::vector<uint8_t> values(8);
        mask->GetValues(rect, values.data(), 4);
        EXPECT_EQ(values, c.want) << c.selector;
    }
    // No area given: the image's bounds.
    TRkPtr<CDbMask> whole = UImageUtils::CreateMaskFromComponent(*image, 24, 0, {0, 0, 0, 0});
    EXPECT_TRUE(SameRect(whole->GetBounds(), {0, 0, 2, 1}));
    // A selector of 5 starts no channel and is refused.
    EXPECT_THROW(UImageUtils::CreateMaskFromComponent(*image, 5, 0, rect), EBadParam);
    TRkPtr<CDbImage> empty = CDbImage::Create({0, 0, 1, 1}, 0);
    ASSERT_TRUE(empty->TrimTransparentMargins());
    // An empty rectangle stands for the image's bounds, and after the trim those are empty too, so
    // no area is left for a mask.
    EXPECT_THROW(UImageUtils::CreateMaskFromComponent(*empty, 24, 0, {0, 0, 0, 0}), EBadParam);
}

TEST_F(ImageUtilsTest, ImagesFromMasks) {
    TRkPtr<CDbMask> mask = CDbMask::Create({5, 6, 8, 7}, 0);
    const uint8_t values[3] = {128, 0, 255};
    mask->SetValues({5, 6, 8, 7}, values, 3);
    // The three colours differ only in alpha and must give the same image: the mask value becomes
    // each pixel's alpha, and the alpha passed in is ignored.
    for (uint32_t colour : {0x00123456u, 0xFF123456u, 0x7F123456u}) {
        TRkPtr<CDbImage> image = UImageUtils::CreateImageFromMask(*mask, colour, 0xFFFFFFFF);
        EXPECT_TRUE(SameRect(image->GetPixelBounds(), {5, 6, 8, 7}));
        EXPECT_EQ(PixelsOf(*image, {5, 6, 8, 7}), (std::vector<uint32_t>{0x80123456, 0x00123456, 0xFF123456}));
    }
}

TEST_F(ImageUtilsTest, InvertedLumaCopies) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 1}, kClear);
    // The weights 109 + 366 + 37 add up to 512, so white has a luma of exactly 255 and turns to
    // grey 0. Pixels of alpha 0 are converted as well, where InvertPixels leaves them alone.
    const uint32_t pixels[4] = {0xFFFFFFFF, 0x00FFFFFF, 0xFF102030, 0x80000000};
    image->WritePixels({0, 0, 4, 1}, pixels, 16);
    TRkPtr<CDbImage> copy = UImageUtils::CreateInvertedLumaCopy(*image);
    // 0xFF102030: luma (109 * 16 + 366 * 32 + 37 * 48) >> 9 = 15232 >> 9 = 29, grey 226.
    EXPECT_EQ(PixelsOf(*copy, {0, 0, 4, 1}), (std::vector<uint32_t>{0xFF000000, 0x00000000, 0xFFE2E2E2, 0x80FFFFFF}));
    // The helper returns a new image, so the source must still hold its old pixels.
    EXPECT_EQ(PixelsOf(*image, {0, 0, 4, 1}), std::vector<uint32_t>(pixels, pixels + 4));
}

TEST_F(ImageUtilsTest, InvertedLumaCopiesOfWideImagesGoByBands) {
    const IRect rect = {0, 0, 20000, 3};  // wider than a band: one row at a time
    TRkPtr<CDbImage> image = CDbImage::Create(rect, 0xFF000000);
    const uint32_t white = 0xFFFFFFFF;
    // The one white pixel sits in the last column of the last row, where a band that stops too
    // early would miss it.
    image->WritePixels({19999, 2, 20000, 3}, &white, 4);
    TRkPtr<CDbImage> copy = UImageUtils::CreateInvertedLumaCopy(*image);
    EXPECT_EQ(copy->GetPixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(copy->GetPixel(19999, 2), 0xFF000000u);
    // The left neighbour must come from black, which shows that the result isn't shifted by a
    // column.
    EXPECT_EQ(copy->GetPixel(19998, 2), 0xFFFFFFFFu);
}

TEST_F(ImageUtilsTest, BrushDabsWithDefaultParameters) {
    TRkPtr<CRecordingImage> image = CRecordingImage::Create({0, 0, 6, 3}, kClear);
    TRkPtr<CDbMask> dab = CDbMask::Create({1, 0, 4, 2}, 255);
    const uint8_t holes[2] = {0, 0};
    dab->SetValues({2, 1, 4, 2}, holes, 2);
    // Opacity 255, no texture effect: full coverage lays the colour itself.
    UImageUtils::StampBrushDab(*image, {0, 0, 3, 3}, 0xFF336699, *dab, 0, nullptr, 0, 0, nullptr);
    const uint32_t c = 0xFF336699;
    EXPECT_EQ(PixelsOf(*image, {0, 0, 6, 3}), (std::vector<uint32_t>{kClear, c, c, kClear, kClear, kClear,  //
                                                                     kClear, c, kClear, kClear, kClear, kClear,
                                                                     kClear, kClear, kClear, kClear, kClear, kClear}));
    // A dab sends no notice itself, so code that needs one has to call Invalidate.
    EXPECT_TRUE(image->invalidations.empty());
}

TEST_F(ImageUtilsTest, BrushDabsBuildUpByStampMode) {
    // Two dabs at opacity 128 over transparent pixels: mode 0 caps the alpha
    // at the opacity, mode 1 lets it build up to Screen8(128, 128) = 192.
    const struct {
        uint8_t mode;
        uint32_t wantAlpha;
    } kCases[] = {{0, 128}, {1, 192}};
    for (const auto& c : kCases) {
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, 0x00000000);
        TRkPtr<CDbMask> dab = CDbMask::Create({0, 0, 2, 2}, 255);
        CStampParams params;
        UCompositing::ClearStampParams(params);
        UCompositing::InitStampParams(params, 0xFF000000, 0, 0, 128, 0, 0, 1);
        // After the first dab both modes stand at alpha 128. The second leaves mode 0 there, while
        // mode 1 screens the two: 255 - 127 * 127 / 255, rounded, is 192.
        for (int i = 0; i < 2; ++i)
            UImageUtils::StampBrushDab(*image, {0, 0, 2, 2}, 0xFF000000, *dab, c.mode, nullptr, 0, 0, &params);
        EXPECT_EQ(image->GetPixel(1, 1) >> 24, c.wantAlpha) << int(c.mode);
    }
}

TEST_F(ImageUtilsTest, BrushDabsThroughATextureAndWithoutAKernel) {
    // A texture of one clear and one full column at full strength lets every
    // second column through, anchored one column to the right.
    TRkPtr<CDbMask> textureMask = CDbMask::Create({0, 0, 2, 1}, 0);
    const uint8_t full = 255;
    textureMask->SetValues({1, 0, 2, 1}, &full, 1);
    TRkPtr<CDbTexture> texture = CDbTexture::Create(nullptr, nullptr, textureMask);
    CStampParams params;
    UCompositing::ClearStampParams(params);
    UCompositing::InitStampParams(params, 0xFF000000, 255, 0, 255, 0, 0, 1);
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 1}, kClear);
    TRkPtr<CDbMask> dab = CDbMask::Create({0, 0, 4, 1}, 255);
    // The texture is two columns wide and repeats across the dab. With an offset of 1, pixel 0
    // falls on the full column and pixel 1 on the clear one, so columns 0 and 2 are painted.
    UImageUtils::StampBrushDab(*image, {0, 0, 4, 1}, 0xFF00FF00, *dab, 1, texture.Get(), 1, 0, &params);
    EXPECT_EQ(PixelsOf(*image, {0, 0, 4, 1}), (std::vector<uint32_t>{0xFF00FF00, kClear, 0xFF00FF00, kClear}));

    TRkPtr<CDbImage> untouched = CDbImage::Create({0, 0, 4, 1}, kClear);
    UImageUtils::StampBrushDab(*untouched, {0, 0, 4, 1}, 0xFF00FF00, *dab, 3, nullptr, 0, 0, nullptr);
    // Mode 3 paints nothing here, and the tile must still be stored as a single value, so not even
    // an unchanged write may have reached it.
    EXPECT_TRUE(untouched->GetPixels().GetTile(0, 0).IsSolid());
    EXPECT_EQ(untouched->GetPixel(0, 0), kClear);
}

// The box's lines worked by hand: each leaves out its end point, and only
// (3, 2) is the end of every line that reaches it.
TEST_F(ImageUtilsTest, CrossedBoxes) {
    // The bottom right corner stays unset only where both sides are longer than one pixel; boxes
    // one pixel wide or high come out complete. In the 5 x 5 box the diagonals meet at (2, 2).
    const struct {
        IRect rect;
        std::vector<const char*> rows;
    } kCases[] = {
        {{0, 0, 4, 3}, {"####", "####", "###."}},
        {{0, 0, 1, 3}, {"#", "#", "#"}},
        {{0, 0, 3, 1}, {"###"}},
        {{0, 0, 1, 1}, {"#"}},
        {{0, 0, 5, 5}, {"#####", "##.##", "#.#.#", "##.##", "####."}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rect.right << "x" << c.rect.bottom);
        // The image leaves at least one pixel around the largest box, so a line drawn too far
        // shows up as a set pixel outside the rectangle.
        TRkPtr<CDbImage> image = CDbImage::Create({-1, -1, 7, 7}, kClear);
        UImageUtils::DrawCrossedBox(*image, c.rect, 0xFF000000);
        for (int32_t y = -1; y < 7; ++y)
            for (int32_t x = -1; x < 7; ++x) {
                const bool inRect = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                // inRect has to be tested first: it keeps negative and too large positions from
                // indexing the rows.
                const bool set = inRect && c.rows[size_t(y)][x] == '#';
                EXPECT_EQ(image->GetPixel(x, y), set ? 0xFF000000u : kClear) << x << "," << y;
            }
    }
}

}  // namespace
