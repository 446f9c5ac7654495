/*
 * Renders images and a cel into target images and compares the result with pixels worked out one
 * at a time by UBlendModel. A test sets pixels, opacity, mode, mask or floating pixels, calls
 * Render with parameters that name the target, and reads the target back. Expected values are
 * composed in the order of the scene: floating pixels go onto the image first, then the merged
 * pixel goes onto the target with the image's mode, opacity and mask. The fixture initialises the
 * compositing tables before the first test runs.
 */
#include "document/bitmap/image.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/cel.h"
#include "document/element_fakes.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "raster/blend_modes.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"
#include "document/bitmap/image_test_support.h"
#include "raster/mask.h"
#include "document/render/render_params.h"

namespace {

constexpr uint32_t kClear = 0x00FFFFFF;

class ImageRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

// Leaves the optional fields at null or 0, so no render options, forced normal mode or opacity
// override disturb the composite. RecordFieldsSteerTheComposite builds its parameters itself to
// set those fields.
CRenderParams ParamsFor(TRkPtr<CDbImage> target, const IRect& rect) {
    return CRenderParams(rect, std::move(target), nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
}

// The default mask of -1 means that no mask takes part. A mask of 0 is a real mask value that
// hides the source, so the two must not be confused.
uint32_t Blend(uint32_t destination, uint32_t source, uint8_t mode, uint8_t opacity, int mask = -1) {
    UBlendModel::PixelCase c;
    c.mode = mode;
    c.source = source;
    c.destination = destination;
    c.opacity = opacity;
    c.hasMask = mask >= 0;
    c.mask = uint8_t(mask < 0 ? 255 : mask);
    return UBlendModel::Evaluate(c);
}

// The mask value of a bitmap-mask pixel, straight from the rule: alpha, or
// the 109/366/37 luminance times alpha rounded as an 8-bit product.
uint8_t MaskValue(uint32_t pixel, bool alphaOnly) {
    const uint32_t a = pixel >> 24;
    if (alphaOnly)
        return uint8_t(a);
    if (a == 0)
        return 0;
    const uint32_t r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
    // The weights add up to 512, so the shift by 9 brings white back to exactly 255. The half-grey
    // 0x80808080 has luminance 128, and times its alpha of 128 that gives 64.
    const uint32_t luma = ((366 * g + 109 * r + 37 * b) >> 9) & 255;
    return uint8_t(UBlendModel::Mul8(luma, a));
}

// One cel: a bitmap under a multiply bitmap whose mask element is a bitmap
// of opaque white, opaque black, transparent and half-grey quadrants over
// the middle of the image; bit 0 clear (luminance), bit 5 both ways.
TEST_F(ImageRender, CelSceneThroughABitmapMaskMatchesTheBlendModel) {
    const IRect canvas = {0, 0, 8, 8};
    const uint32_t quadrants[4] = {0xFFFFFFFF, 0xFF000000, kClear, 0x80808080};
    for (bool outsideCovered : {false, true}) {
        SCOPED_TRACE(outsideCovered);
        TRkPtr<CDbImage> bottom = CDbImage::Create(canvas, 0xFF00C000);
        bottom->SetOpacity(200);
        TRkPtr<CDbImage> top = CDbImage::Create(canvas, 0xC0FF2000);
        top->FillRect({0, 4, 8, 8}, 0x80104080, 1);
        top->SetBlendMode(kBlendMultiply);
        top->SetOpacity(230);
        TRkPtr<CDbImage> mask = CDbImage::Create({2, 2, 6, 6}, kClear);
        mask->FillRect({2, 2, 4, 4}, quadrants[0], 1);
        mask->FillRect({4, 2, 6, 4}, quadrants[1], 1);
        mask->FillRect({2, 4, 4, 6}, quadrants[2], 1);
        mask->FillRect({4, 4, 6, 6}, quadrants[3], 1);
        // The alpha-only flag is left out, so the opaque black quadrant hides the top image just
        // as the transparent one does.
        top->SetMask(mask, CDbElement::kMaskActive | (outsideCovered ? CDbElement::kMaskOutsideCovered : 0), false);
        TRkPtr<IVector> elements = CVector::CreateEmpty();
        // The top image is appended first: the cel draws its elements from the last to the first,
        // which is the order the expected values are blended in.
        elements->Append(top);
        elements->Append(bottom);
        TRkPtr<CDbCel> cel = CDbCel::Create(elements.Get());
        TRkPtr<CDbImage> target = CDbImage::Create(canvas, 0xFF204080);
        CRenderParams params = ParamsFor(target, canvas);
        cel->Render(params);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
                // The index adds 1 for the right half and 2 for the lower half, so (4, 3) picks
                // quadrant 1 and (3, 4) quadrant 2. Beyond the mask's bounds, white stands for
                // full coverage and the clear pixel for none.
                const uint32_t maskPixel = inside ? quadrants[(x >= 4 ? 1 : 0) + (y >= 4 ? 2 : 0)]
                                                  : (outsideCovered ? 0xFFFFFFFF : kClear);
                // The bottom image has no mask, so its contribution is the same over the whole
                // canvas. The top image is then multiplied onto this result, not onto the bare
                // target.
                const uint32_t under = Blend(0xFF204080, 0xFF00C000, kBlendNormal, 200);
                const uint32_t want = Blend(under, y < 4 ? 0xC0FF2000 : 0x80104080, kBlendMultiply, 230,
                                            MaskValue(maskPixel, false));
                ASSERT_EQ(target->GetPixel(x, y), want) << x << "," << y;
            }
    }
}

// Plain compositing with floating pixels reaching past the image: the
// floating pixels show where they are, and in replace mode nothing outside
// the image and the floating pixels is written.
TEST_F(ImageRender, FloatingPixelsCompositeWhereTheyAre) {
    for (uint8_t mode : {uint8_t(kBlendNormal), uint8_t(kBlendReplace), uint8_t(40)}) {
        SCOPED_TRACE(int(mode));
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 2}, 0x80FF0000);
        image->SetFloatingPixels(CPixelBuffer({3, 0, 5, 1}, 0xC000FF00));
        image->SetBlendMode(mode);
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 8, 2}, 0x00000000);
        // The second row of the target stays transparent, so each mode is tried over an opaque and
        // over an empty background.
        target->FillRect({0, 0, 8, 1}, 0xFF0000FF, 1);
        const std::vector<uint32_t> before = PixelsOf(*target, {0, 0, 8, 2});
        CRenderParams params = ParamsFor(target, {0, 0, 8, 2});
        image->Render(params);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const uint32_t old = before[size_t(y * 8 + x)];
                uint32_t want = old;
                // The floating pixels cover columns 3 and 4 of row 0. Column 3 overlaps the image
                // and column 4 lies past it, so both belong to the drawn area there, but in row 1
                // the area ends at column 3.
                if (x < 4 || (x < 5 && y == 0)) {
                    // Floating pixels are merged in normal mode at full opacity, whatever the
                    // image's own mode is. Past the image they are merged onto a clear pixel. That
                    // mode then applies once, to the merged pixel.
                    uint32_t merged = x < 4 ? 0x80FF0000 : kClear;
                    if (y == 0 && x >= 3)
                        merged = Blend(merged, 0xC000FF00, kBlendNormal, 255);
                    want = Blend(old, merged, mode, 255);
                }
                EXPECT_EQ(target->GetPixel(x, y), want) << x << "," << y;
            }
    }
}

// Floating pixels past the main pixels show through a mask as they do
// without one.
TEST_F(ImageRender, FloatingPixelsOutsideTheImageShowThroughAMask) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 1}, 0xFFFF0000);
    image->SetFloatingPixels(CPixelBuffer({3, 0, 4, 1}, 0xFF00FF00));
    TRkPtr<CDbImage> mask = CDbImage::Create({0, 0, 4, 1}, 0xFFFFFFFF);
    image->SetMask(mask, CDbElement::kMaskActive, false);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 5, 1}, 0xFF000000);
    CRenderParams params = ParamsFor(target, {0, 0, 5, 1});
    image->Render(params);
    // Column 2 lies between the image and its floating pixel, so it keeps the black of the target
    // although the mask covers it. Column 4 is outside both the mask and the pixels.
    const uint32_t want[5] = {0xFFFF0000, 0xFFFF0000, 0xFF000000, 0xFF00FF00, 0xFF000000};
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(target->GetPixel(x, 0), want[x]) << x;
}

TEST_F(ImageRender, RecordFieldsSteerTheComposite) {
    const IRect rect = {0, 0, 3, 3};
    // In the case with an override of 0, "changes nothing" refers to the target: the image becomes
    // invisible, it is not drawn as if no override had been given.
    constexpr struct {
        uint8_t forceNormal;
        int overrideOpacity;  // -1: not set
        IRect paramsRect;
        bool plainMode;
        const char* why;
    } kCases[] = {
        {0, -1, {0, 0, 3, 3}, false, "multiply as the element says"},
        {1, -1, {0, 0, 3, 3}, false, "force-normal draws in mode 0"},
        {0, 0, {0, 0, 3, 3}, false, "an override of 0 changes nothing"},
        {0, 128, {0, 0, 3, 3}, false, "an override multiplies the opacity"},
        {0, -1, {5, 5, 9, 9}, false, "a rectangle missing the target draws nothing"},
        {0, -1, {0, 0, 3, 3}, true, "plain mode draws the crossed box"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbImage> image = CDbImage::Create(rect, 0xFF808080);
        image->SetBlendMode(kBlendMultiply);
        image->SetOpacity(200);
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 4}, 0xFF40C0FF);
        TRkPtr<IRenderOptions> options;
        if (c.plainMode) {
            // Render options reporting mode 1, the plain mode, in which the image is drawn as a
            // crossed box instead of its pixels.
            struct CPlain final : public CRkObject, public virtual IRenderOptions {
                double GetPickTolerance() const override { return 0; }
                int32_t GetMode() const override { return 1; }
            };
            options = RkAdopt(new CPlain());
        }
        // The override travels as a flag and a value, since a value of 0 is a legal override and
        // cannot also mean "not set". With 128, the element's opacity of 200 becomes 200 * 128 /
        // 255 = 100.
        CRenderParams params(c.paramsRect, target, nullptr, options, nullptr, c.forceNormal, nullptr,
                             c.overrideOpacity >= 0 ? 1 : 0, uint8_t(c.overrideOpacity < 0 ? 0 : c.overrideOpacity));
        image->Render(params);
        uint32_t want = 0xFF40C0FF;
        if (c.plainMode)
            want = 0xFF000000;  // (1, 1) lies on both diagonals
        else if (c.paramsRect.left == 0 && c.overrideOpacity != 0)
            want = Blend(0xFF40C0FF, 0xFF808080, c.forceNormal ? kBlendNormal : kBlendMultiply,
                         c.overrideOpacity < 0 ? 200 : 200 * 128 / 255);
        EXPECT_EQ(target->GetPixel(1, 1), want);
        // The target is one pixel larger than the image on the right and at the bottom, so (3, 3)
        // must keep its colour in each case.
        EXPECT_EQ(target->GetPixel(3, 3), 0xFF40C0FFu);
    }
}

// A mask element that is no bitmap and yields neither coverage nor a
// rendering.
class CEmptyMask final : public CDbElement {
public:
    // Both overrides return null, which leaves the renderer with neither of the two mask sources
    // it can ask an element for.
    static TRkPtr<CEmptyMask> Create() { return RkAdopt(new (std::nothrow) CEmptyMask()); }
    TRkPtr<CDbMask> RenderCoverageMask(const FRect*, uint32_t, int32_t, const FRect*) override { return nullptr; }
    TRkPtr<CDbImage> GetMaskedImageCached(CProgressIndicator*, int32_t, bool) override { return nullptr; }
};

// Without any mask image everything lies outside the mask: hidden, also with
// bit 5, which only bitmap masks have; the image draws itself once, without
// coming back through its masked rendering.
TEST_F(ImageRender, MaskWithoutAnyImageHidesTheImage) {
    // The combined flags need the cast because the bitwise or promotes them to int, and a braced
    // list in a range-for needs a single type.
    for (uint8_t flags : {CDbElement::kMaskActive, uint8_t(CDbElement::kMaskActive | CDbElement::kMaskOutsideCovered)}) {
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, 0xFFFF0000);
        image->SetMask(CEmptyMask::Create(), flags, false);
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 2, 2}, 0xFF000000);
        CRenderParams params = ParamsFor(target, {0, 0, 2, 2});
        image->Render(params);
        EXPECT_EQ(target->GetPixel(0, 0), 0xFF000000u);
        // An empty cache shows that Render did not produce and keep a masked image on its way to
        // drawing nothing.
        EXPECT_EQ(image->GetMaskedImageCache(), nullptr);
    }
}

// 20,000 pixels wide, wider than a block: every pixel is composited once,
// plain with floating pixels and through a bitmap mask.
TEST_F(ImageRender, WideRectanglesTouchEveryPixelOnce) {
    const int32_t width = 20000;
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked);
        // The source is translucent on purpose: compositing a pixel twice would shift its colour
        // further and skipping it would leave plain blue, so both mistakes at a block boundary
        // show up.
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, width, 3}, 0x80FF0000);
        // Covers the right half of row 1, from column 10000 on, so that row changes from plain to
        // merged source pixels partway along.
        image->SetFloatingPixels(CPixelBuffer({width / 2, 1, width, 2}, 0x8000FF00));
        if (masked) {
            TRkPtr<CDbImage> mask = CDbImage::Create({0, 0, width, 3}, 0xFFFFFFFF);
            // With the alpha-only flag, row 2 has a mask value of 128 and the other rows 255,
            // which makes a mask row applied to the wrong image row visible.
            mask->FillRect({0, 2, width, 3}, 0x80FFFFFF, 1);
            image->SetMask(mask, CDbElement::kMaskActive | CDbElement::kMaskAlphaOnly, false);
        }
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, width, 3}, 0xFF0000FF);
        CRenderParams params = ParamsFor(target, {0, 0, width, 3});
        image->Render(params);
        const uint32_t floated = Blend(0x80FF0000, 0x8000FF00, kBlendNormal, 255);
        for (int32_t y = 0; y < 3; ++y) {
            // Reads a whole row at once, which spares 60,000 single-pixel calls in each of the two
            // passes.
            const std::vector<uint32_t> row = PixelsOf(*target, {0, y, width, y + 1});
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t source = (y == 1 && x >= width / 2) ? floated : 0x80FF0000;
                const uint32_t want = Blend(0xFF0000FF, source, kBlendNormal, 255,
                                            masked ? (y == 2 ? 128 : 255) : -1);
                ASSERT_EQ(row[size_t(x)], want) << x << "," << y;
            }
        }
    }
}

// Mode 16 refuses written source pixels before the first pixel is drawn.
TEST_F(ImageRender, ModeSixteenRefusesBeforeDrawing) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 20000, 2}, 0xFFFF0000);
    // The floating pixels sit at the far end of the last row. The two checks below look at the
    // first and the last pixel, so an exception thrown after part of the area had been drawn would
    // leave a trace.
    image->SetFloatingPixels(CPixelBuffer({19990, 1, 20000, 2}, 0xFF00FF00));
    image->SetBlendMode(kBlendReplaceOutsideMask);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 20000, 2}, 0xFF0000FF);
    CRenderParams params = ParamsFor(target, {0, 0, 20000, 2});
    EXPECT_THROW(image->Render(params), EInternalError);
    EXPECT_EQ(target->GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(target->GetPixel(19999, 1), 0xFF0000FFu);
}

// The masked rendering of a bitmap with a bitmap mask is what Render draws
// into a transparent image of its bounds.
TEST_F(ImageRender, MaskedImageIsTheImageDrawnThroughItsMask) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 1}, 0xFFFF8040);
    // The mask covers the left pixel alone. Without the outside-covered flag the right pixel gets
    // a mask value of 0.
    TRkPtr<CDbImage> mask = CDbImage::Create({0, 0, 1, 1}, 0xFFFFFFFF);
    image->SetMask(mask, CDbElement::kMaskActive, false);
    TRkPtr<CDbImage> masked = image->GetMaskedImage(nullptr, 0, false);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(masked->GetPixel(0, 0), Blend(kClear, 0xFFFF8040, kBlendNormal, 255, 255));
    EXPECT_EQ(masked->GetPixel(1, 0), Blend(kClear, 0xFFFF8040, kBlendNormal, 255, 0));
    EXPECT_TRUE(image->IsCoverageMasked(0));
    // Its coverage comes from that rendering: the mask is in it already.
    const FRect area = {0, 0, 2, 1};
    // The image is opaque in both columns, so its own alpha would give 255 twice. The 0 on the
    // right can come just from the masked rendering.
    TRkPtr<CDbMask> coverage = image->GetMaskedCoverage(&area, CDbElement::kMaskAlphaOnly, 0, nullptr);
    ASSERT_NE(coverage, nullptr);
    uint8_t values[2] = {};
    coverage->GetValues({0, 0, 2, 1}, values, 2);
    EXPECT_EQ(values[0], 255);
    EXPECT_EQ(values[1], 0);
}

}  // namespace
