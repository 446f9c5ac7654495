/*
 * Renders small elements into bitmaps and checks each stage of the pass: the cached renderings and
 * their frame key, masks as bitmap or coverage, effects, opacity and blend mode, and the final
 * composite. Fakes such as CSolidElement record their drawings, composites and invalidations, so a
 * test can tell a reused rendering from a new one. Blended pixels are compared with
 * UBlendModel::Evaluate or with values worked out by hand. Further tests cover the resampling
 * preferences, scaling between resolutions and the sharing rules of CRenderParams.
 */
#include "document/element.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "document/look/base_look.h"
#include "document/look/effect_look.h"
#include "document/look/effect_vector.h"
#include "document/database.h"
#include "document/button_container.h"
#include "document/element_fakes.h"
#include "document/render_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/dict.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "raster/mask.h"
#include "raster/mask_values.h"
#include "document/render/render_params.h"
#include "raster/resample_flags.h"

namespace {

// White with alpha 0, the full value expected where a rendering has no content; its colour bits
// have to match as well.
constexpr uint32_t kTransparent = 0x00FFFFFF;

// A container whose children are plain solid elements, or instances.
class CTestInstance final : public CSolidElement, public IDbButtonContainer {
public:
    static TRkPtr<CTestInstance> Create(int32_t frames) {
        return RkAdopt(new (std::nothrow) CTestInstance(frames));
    }
    // The frame count is the one answer that matters here: ValidateRenderKey treats a container
    // differently for 1 and for 2 frames. The other overrides are empty because the interface
    // demands them.
    int32_t GetMasterFrameCount() const override { return m_frames; }
    void GetHotspots(IVector&) override {}
    void GetFrameBounds(FRect&, int32_t) override {}
    void DrawHotspots(CRenderParams&) override {}

private:
    explicit CTestInstance(int32_t frames) : CSolidElement({0, 0, 1, 1}, 0xFF000000), m_frames(frames) {}
    int32_t m_frames;
};

class RenderTest : public ::testing::Test {
protected:
    // Runs once before the first test of each suite built on this class, BitmapMaskComposite and
    // RenderPipeline. The plain TEST groups do not get these tables.
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

// The coverage of each mask pixel kind, by hand: luminance
// (109 R + 366 G + 37 B) >> 9 times alpha as a rounded byte product.
// Mid-grey: (512 * 128) >> 9 = 128; 128 * 255 rounds to 128.
TEST(MaskValues, PixelsBecomeCoverageByLuminanceOrAlpha) {
    // The weights add up to 512, so a grey keeps its value through the shift by 9. For
    // half-transparent white the product is 255 x 128 + 128 = 32768, and (32768 + 128) >> 8 = 128.
    constexpr struct { uint32_t pixel; uint8_t luma, alpha; } kCases[] = {
        {0xFF808080, 128, 255}, {0xFFFFFFFF, 255, 255}, {0xFF000000, 0, 255},
        {0x00FFFFFF, 0, 0},     {0x00808080, 0, 0},     {0x80FFFFFF, 128, 128},
        {0xFFFF0000, 54, 255},  // 109 * 255 >> 9 = 54
        {0x40808080, 32, 64},   // 128 * 64 + 128 = 8320; (8320 + 32) >> 8 = 32
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pixel);
        // No case expects 7, so a conversion that writes nothing fails the first comparison.
        uint8_t value = 7;
        UImageUtils::PixelsToMaskValues(false, &value, 1, &c.pixel);
        EXPECT_EQ(value, c.luma);
        // The first argument chooses the rule: true takes alpha alone, so opaque black becomes
        // 255, where the luminance rule gives 0.
        UImageUtils::PixelsToMaskValues(true, &value, 1, &c.pixel);
        EXPECT_EQ(value, c.alpha);
    }
}

// The destination of a 10 x 10 solid element composited into a 20 x 20
// target through a bitmap mask, pixel by pixel, against the blend model
// with the coverage each mask pixel gives.
class BitmapMaskComposite : public RenderTest {
protected:
    // Both colours are opaque and differ in red, green and blue, so a wrong weight shows in each
    // channel.
    static constexpr uint32_t kSource = 0xFFC04020;
    static constexpr uint32_t kBackground = 0xFF2060A0;
    // Mask pixels down the columns 5..14 of the element: mid-grey,
    // white, black, transparent, then a half-transparent white.
    static constexpr uint32_t kMaskColumns[5] = {0xFF808080, 0xFFFFFFFF, 0xFF000000, 0x00808080, 0x80FFFFFF};

    TRkPtr<CDbImage> MakeMask() {
        // The mask covers x 5..14 of rows 5..14, one column kind per two
        // columns.
        TRkPtr<CDbImage> mask = CDbImage::Create({5, 5, 15, 15}, kTransparent);
        std::vector<uint32_t> pixels(100);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                pixels[y * 10 + x] = kMaskColumns[x / 2];
        // 40 is the length of a row in bytes: 10 pixels of 4 bytes.
        mask->WritePixels({5, 5, 15, 15}, pixels.data(), 40);
        return mask;
    }
    // The expected coverage is written out and not taken from UImageUtils, so an error in the
    // conversion cannot hide on both sides of the comparison.
    static uint8_t Coverage(uint32_t maskPixel, bool alphaOnly) {
        // By hand from the table above.
        switch (maskPixel) {
        case 0xFF808080: return alphaOnly ? 255 : 128;
        case 0xFFFFFFFF: return 255;
        case 0xFF000000: return alphaOnly ? 255 : 0;
        case 0x00808080: return 0;
        case 0x80FFFFFF: return 128;
        default: return 0;
        }
    }
    // Renders the masked element once and compares all 400 target pixels, those around the element
    // too, which must keep the background. A clipValue of -1 means no clip mask; 0 is a real value
    // that would hide everything.
    void Check(uint8_t maskFlags, uint8_t opacity, int clipValue = -1) {
        TRkPtr<CSolidElement> element = CSolidElement::Create({5, 5, 15, 15}, kSource);
        element->SetOpacity(opacity);
        element->SetMask(MakeMask(), maskFlags, false);
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 20, 20}, kBackground);
        CRenderParams params = MakeParams(target, {0, 0, 20, 20});
        if (clipValue >= 0)
            params.clipMask = CDbMask::Create({0, 0, 20, 20}, uint8_t(clipValue));
        element->Render(params);
        // Bit 0 of the flags selects coverage from alpha alone.
        const bool alphaOnly = maskFlags & 0x01;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const bool inElement = x >= 5 && x < 15 && y >= 5 && y < 15;
                uint32_t want = kBackground;
                if (inElement) {
                    UBlendModel::PixelCase c;
                    c.mode = 0;
                    c.hasMask = true;
                    c.source = kSource;
                    c.destination = kBackground;
                    c.mask = Coverage(kMaskColumns[(x - 5) / 2], alphaOnly);
                    // The clip joins the mask before the opacity is applied. Mid-grey under a clip
                    // of 128 gives 128 x 128 / 255, about 64.
                    if (clipValue >= 0)
                        c.mask = uint8_t(UBlendModel::Mul8(c.mask, uint32_t(clipValue)));
                    c.opacity = opacity;
                    want = UBlendModel::Evaluate(c);
                }
                ASSERT_EQ(target->GetPixel(x, y), want) << "at " << x << "," << y;
            }
        }
        // One pass draws the element once, whichever mask, clip or opacity is in play.
        EXPECT_EQ(element->drawKeys.size(), 1u);
    }
};

// 0x04 is the bit that makes a mask active; without it the mask is ignored, as
// MaskedParamsCarryTheMasksCoverage shows.
TEST_F(BitmapMaskComposite, LuminanceTimesAlphaWeightsEachPixel) { Check(0x04, 255); }
// 0x05 is the active bit plus bit 0, so the black columns show the element in full and the
// transparent ones still hide it.
TEST_F(BitmapMaskComposite, AlphaOnlyWithBitZero) { Check(0x05, 255); }
TEST_F(BitmapMaskComposite, OpacityAppliesOnTopOfTheCoverage) { Check(0x04, 200); }
TEST_F(BitmapMaskComposite, TheClipMaskMultipliesTheCoverage) { Check(0x04, 255, 128); }

// With bit 5 the outside of the mask bitmap counts as covered: an element
// reaching beyond the mask shows there in full.
TEST_F(BitmapMaskComposite, OutsideCoveredShowsTheElementBeyondTheMask) {
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 20, 20}, kSource);
    // 0x24 is the active bit 0x04 together with bit 5, 0x20.
    element->SetMask(MakeMask(), 0x24, false);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 20, 20}, kBackground);
    CRenderParams params = MakeParams(target, {0, 0, 20, 20});
    element->Render(params);
    EXPECT_EQ(target->GetPixel(0, 0), kSource);
    EXPECT_EQ(target->GetPixel(19, 19), kSource);
    // Inside, the mask's own values: black hides the element.
    EXPECT_EQ(target->GetPixel(9, 9), kBackground);
    EXPECT_EQ(target->GetPixel(7, 9), kSource);

    // Without bit 5 the same element shows only where the mask covers.
    TRkPtr<CSolidElement> plain = CSolidElement::Create({0, 0, 20, 20}, kSource);
    plain->SetMask(MakeMask(), 0x04, false);
    TRkPtr<CDbImage> second = CDbImage::Create({0, 0, 20, 20}, kBackground);
    CRenderParams again = MakeParams(second, {0, 0, 20, 20});
    plain->Render(again);
    EXPECT_EQ(second->GetPixel(0, 0), kBackground);
    EXPECT_EQ(second->GetPixel(7, 9), kSource);
}

// An area wider than one scratch block: every pixel blended exactly once.
// A half-opacity blend applied twice would show as a different value.
TEST_F(BitmapMaskComposite, AWideAreaIsBlendedOncePerPixel) {
    constexpr int32_t kWidth = 20000;
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, kWidth, 3}, 0xFFFFFFFF);
    element->SetOpacity(128);
    TRkPtr<CDbImage> mask = CDbImage::Create({0, 0, kWidth, 3}, 0xFFFFFFFF);
    element->SetMask(mask, 0x04, false);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, kWidth, 3}, 0xFF000000);
    CRenderParams params = MakeParams(target, {0, 0, kWidth, 3});
    element->Render(params);
    UBlendModel::PixelCase c;
    c.hasMask = true;
    c.source = 0xFFFFFFFF;
    c.destination = 0xFF000000;
    c.mask = 255;
    c.opacity = 128;
    const uint32_t want = UBlendModel::Evaluate(c);
    // Guards the test itself: if one blend left the background as it was, a missed pixel could not
    // be told from a blended one.
    ASSERT_NE(want, 0xFF000000u);
    // The samples sit at both ends and on either side of x = 16384, in all three rows. One blend
    // of white over black at half opacity gives a middle grey, and a second would lift it to about
    // three quarters.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x : {0, 1, 16383, 16384, 16385, kWidth - 1})
            EXPECT_EQ(target->GetPixel(x, y), want) << x << "," << y;
    // The middle row is then copied out in one go and checked without gaps, so a fault at an
    // unexpected column is found too.
    std::vector<uint32_t> row(kWidth);
    target->CopyPixelsOut({0, 1, kWidth, 2}, row.data(), kWidth * 4);
    for (int32_t x = 0; x < kWidth; ++x)
        ASSERT_EQ(row[x], want) << x;
}

class RenderPipeline : public RenderTest {};

TEST_F(RenderPipeline, OpacityOverrideAndForceNormalReachTheComposite) {
    struct Case {
        uint8_t opacity, overrideSet, overrideValue, forceNormal, blend;
        uint8_t wantOpacity, wantBlend;
        const char* why;
    };
    const Case kCases[] = {
        {200, 1, 128, 0, 2, 100, 2, "200 x 128 / 255 = 100.39"},
        {128, 1, 128, 0, 0, 64, 0, "128 x 128 / 255 = 64.25"},
        {128, 1, 255, 0, 0, 128, 0, "full override"},
        {128, 0, 10, 0, 0, 128, 0, "override not set"},
        {255, 0, 0, 1, 2, 255, 0, "force normal turns mode 2 into 0"},
        {90, 1, 0, 1, 5, 0, 0, "override 0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 2, 2}, 0xFF00FF00);
        element->SetOpacity(c.opacity);
        element->SetBlendMode(c.blend);
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 2, 2}, 0xFF000000);
        // The sixth argument forces the normal mode, and the last two are the override's flag and
        // value. The value counts only while the flag is set, as the row with value 10 shows.
        CRenderParams params(IRect{0, 0, 2, 2}, target, nullptr, nullptr, nullptr, c.forceNormal, nullptr,
                             c.overrideSet, c.overrideValue);
        element->Render(params);
        // Even an override of 0 leads to one composite, recorded with opacity 0; the pass is not
        // cut short.
        ASSERT_EQ(element->composites.size(), 1u);
        EXPECT_EQ(element->composites[0].first, c.wantOpacity);
        EXPECT_EQ(element->composites[0].second, c.wantBlend);
        EXPECT_EQ(element->GetCompositeOpacity(&params), c.wantOpacity);
    }
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 2, 2}, 0);
    element->SetOpacity(77);
    // Without parameters there is no override to apply, so the element's own opacity is the
    // answer.
    EXPECT_EQ(element->GetCompositeOpacity(nullptr), 77);
}

// Any other mask element lends its coverage: 128 over the whole target.
TEST_F(RenderPipeline, ACoverageMaskWeightsTheComposite) {
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 4, 4}, 0xFFC04020);
    element->SetMask(CConstCoverage::Create(128, {0, 0, 4, 4}), 0x24, false);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 4}, 0xFF2060A0);
    CRenderParams params = MakeParams(target, {0, 0, 4, 4});
    element->Render(params);
    UBlendModel::PixelCase c;
    c.hasMask = true;
    c.source = 0xFFC04020;
    c.destination = 0xFF2060A0;
    c.mask = 128;
    EXPECT_EQ(target->GetPixel(2, 2), UBlendModel::Evaluate(c));
}

TEST_F(RenderPipeline, AHiddenElementChangesNothing) {
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 2, 2}, 0xFF00FF00);
    element->SetVisible(false);
    element->KeepImage() = 0;
    // Key 3 against frame 4 would be stale in a pass that goes ahead, and a keep flag of 0 asks
    // for a cache to be dropped. A hidden element must return before either takes effect.
    element->RenderKeyField() = 3;
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 2, 2}, 0xFF000000);
    CRenderParams params = MakeParams(target, {0, 0, 2, 2});
    params.SetFrameIndex(4);
    element->Render(params);
    EXPECT_TRUE(element->drawKeys.empty());
    EXPECT_TRUE(element->invalidations.empty());
    EXPECT_EQ(element->GetRenderKey(), 3);
    EXPECT_EQ(target->GetPixel(1, 1), 0xFF000000u);
}

// A rendering is reused when its key equals the frame or is 0xFFFF, which stands for any frame.
// That second rule fails for a container holding an instance of more than one frame, since its
// picture can change from frame to frame.
TEST_F(RenderPipeline, ValidateRenderKeyDropsOtherFramesRenderings) {
    struct Case {
        // The stored key has 16 bits while frames have 32, so the frame must be narrowed before
        // comparing; otherwise -1 would not match 0xFFFF.
        uint16_t stored;
        int32_t frame;
        int32_t instanceFrames;  // -1: no container
        bool wantStale;
        const char* why;
    };
    const Case kCases[] = {
        {3, 4, -1, true, "made for frame 3"},
        {4, 4, -1, false, "made for this frame"},
        {0xFFFF, 4, -1, false, "any frame"},
        {0xFFFF, -1, -1, false, "key -1 is 0xFFFF as 16 bits"},
        {0xFFFF, 4, 1, false, "container with a one-frame instance"},
        {0xFFFF, 4, 2, true, "container with a two-frame instance"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CFakeElement> element =
            c.instanceFrames >= 0 ? CFakeElement::CreateContainer() : CFakeElement::Create();
        if (c.instanceFrames >= 0) {
            // The instance sits two levels down, in a group inside the container, so a search of
            // the direct children alone would miss it.
            TRkPtr<CFakeElement> group = CFakeElement::CreateContainer();
            group->InsertChildAt(CTestInstance::Create(c.instanceFrames), CDbElement::kAppendIndex);
            element->InsertChildAt(group, CDbElement::kAppendIndex);
        }
        // Both caches are planted by hand, so whatever is missing afterwards was dropped by
        // ValidateRenderKey and not by a rendering.
        element->ImageCache() = CDbImage::Create({0, 0, 1, 1}, 0);
        element->MaskedImageCache() = CDbImage::Create({0, 0, 1, 1}, 0);
        element->RenderKeyField() = c.stored;
        element->ValidateRenderKey(c.frame, 2);
        // Dropping the unmasked rendering drops the masked one too.
        EXPECT_EQ(!element->ImageCache(), c.wantStale);
        EXPECT_EQ(!element->MaskedImageCache(), c.wantStale);
    }
}

TEST_F(RenderPipeline, ASharedLayerKeepsRenderingsForEveryFrame) {
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 4, 4}, 0xFF00FF00);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 4}, 0xFF000000);
    CRenderParams params = MakeParams(target, {0, 0, 4, 4});
    params.sharedLayer = 1;
    element->Render(params);
    // On a shared layer the key becomes 0xFFFF instead of the frame 0 being drawn, which lets the
    // next frame take the same rendering.
    EXPECT_EQ(element->GetRenderKey(), 0xFFFF);
    CDbImage* first = element->GetMaskedImageCache().Get();
    ASSERT_NE(first, nullptr);
    params.SetFrameIndex(1);
    element->Render(params);
    // The same pointer shows that the image was kept, not rebuilt with equal pixels.
    EXPECT_EQ(element->GetMaskedImageCache().Get(), first);
    EXPECT_EQ(element->drawKeys.size(), 1u);

    // Not on a shared layer, the next frame draws again.
    TRkPtr<CSolidElement> unshared = CSolidElement::Create({0, 0, 4, 4}, 0xFF00FF00);
    CRenderParams plain = MakeParams(target, {0, 0, 4, 4});
    unshared->Render(plain);
    EXPECT_EQ(unshared->GetRenderKey(), 0);
    plain.SetFrameIndex(1);
    unshared->Render(plain);
    EXPECT_EQ(unshared->drawKeys, (std::vector<int32_t>{0, 1}));

    // An element varying with the frame keeps its key.
    TRkPtr<CSolidElement> varying = CSolidElement::Create({0, 0, 4, 4}, 0xFF00FF00);
    // The parameters still carry the shared layer flag and frame 1. The element gets key 1 and not
    // 0xFFFF, because a rendering of varying content is right for its own frame only.
    varying->variesWithFrame = true;
    varying->Render(params);
    EXPECT_EQ(varying->GetRenderKey(), 1);
}

TEST_F(RenderPipeline, KeepFlagsDropCachesAfterThePass) {
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 4, 4}, 0xFF00FF00);
    // Two of the keep flags are cleared and the one for the unmasked image is left alone, so
    // ImageCache has to survive the pass.
    element->KeepMaskedImage() = 0;
    element->KeepOwnImage() = 0;
    element->OwnImageCache() = CDbImage::Create({0, 0, 4, 4}, 0);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 4}, 0xFF000000);
    CRenderParams params = MakeParams(target, {0, 0, 4, 4});
    element->Render(params);
    // Exactly one invalidation, with the value 1, is recorded: it takes the masked image and
    // spares the unmasked one.
    EXPECT_EQ(element->invalidations, std::vector<uint32_t>{1});
    EXPECT_FALSE(element->GetMaskedImageCache());
    EXPECT_TRUE(element->ImageCache());
    EXPECT_FALSE(element->OwnImageCache());
    // The caches may go only after compositing; the target already holds the element's colour.
    EXPECT_EQ(target->GetPixel(3, 3), 0xFF00FF00u);
}

// Plain mode takes another path through Render. An element with a mask has the mask rendered in
// its place, and one without gets a box with diagonals along its bounds.
TEST_F(RenderPipeline, PlainModeDrawsTheMaskOrACrossedBox) {
    TRkPtr<IRenderOptions> plain = CPlainOptions::Create(1);
    {
        TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 4, 3}, 0xFF00FF00);
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 3}, 0xFFFFFFFF);
        CRenderParams params(IRect{0, 0, 4, 3}, target, nullptr, plain, nullptr, 0, nullptr, 0, 0);
        element->Render(params);
        // No composite is recorded, so the normal path was not entered at all.
        EXPECT_TRUE(element->composites.empty());
        EXPECT_EQ(target->GetPixel(0, 0), 0xFF000000u);
        EXPECT_EQ(target->GetPixel(3, 0), 0xFF000000u);
        EXPECT_EQ(target->GetPixel(0, 2), 0xFF000000u);
    }
    {
        TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 4, 3}, 0xFF00FF00);
        TRkPtr<CSolidElement> mask = CSolidElement::Create({0, 0, 2, 2}, 0xFFFFFFFF);
        element->SetMask(mask, 0x04, false);
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 3}, 0xFFFFFFFF);
        CRenderParams params(IRect{0, 0, 4, 3}, target, nullptr, plain, nullptr, 0, nullptr, 0, 0);
        params.SetFrameIndex(6);
        element->Render(params);
        EXPECT_EQ(mask->renderFrames, std::vector<int32_t>{6});
        // This pixel lies outside the 2 x 2 mask but on the corner of the element's own box, so it
        // would be black had that box been drawn.
        EXPECT_EQ(target->GetPixel(3, 2), 0xFFFFFFFFu) << "the element itself is not drawn";
    }
    {
        // An element without bounds draws no box at all.
        TRkPtr<CBareElement> empty = CBareElement::Create();
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 3}, 0xFFFFFFFF);
        CRenderParams params(IRect{0, 0, 4, 3}, target, nullptr, plain, nullptr, 0, nullptr, 0, 0);
        empty->Render(params);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(target->GetPixel(x, y), 0xFFFFFFFFu);
    }
}

TEST_F(RenderPipeline, TheMaskedRenderingFollowsTheClip) {
    TRkPtr<CSolidElement> element = CSolidElement::Create({2, 2, 6, 6}, 0xFF00FF00);
    const FRect same = {2, 2, 6, 6};
    TRkPtr<CDbImage> copy = element->RenderMaskedImage(nullptr, 0, &same, false);
    ASSERT_TRUE(copy);
    // The caller gets an image object of its own, even when the clip equals the bounds and the
    // cached rendering would fit as it is.
    EXPECT_NE(copy.Get(), element->ImageCache().Get());
    EXPECT_TRUE(UGeom::IntRectsEqual(copy->GetPixelBounds(), {2, 2, 6, 6}));

    const FRect larger = {0, 0, 8, 8};
    TRkPtr<CDbImage> framed = element->RenderMaskedImage(nullptr, 0, &larger, false);
    // The image takes the size of the clip, 8 x 8, and the border around the 4 x 4 element is
    // filled with transparent pixels.
    EXPECT_TRUE(UGeom::IntRectsEqual(framed->GetPixelBounds(), {0, 0, 8, 8}));
    EXPECT_EQ(framed->GetPixel(0, 0), kTransparent);
    EXPECT_EQ(framed->GetPixel(7, 7), kTransparent);
    EXPECT_EQ(framed->GetPixel(3, 3), 0xFF00FF00u);
}

TEST_F(RenderPipeline, MaskedParamsCarryTheMasksCoverage) {
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 4, 4}, 0xFF00FF00);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 4}, 0);
    TRkPtr<CDbMask> clip = CDbMask::Create({0, 0, 4, 4}, 200);
    CRenderParams params(IRect{0, 0, 4, 4}, target, clip, nullptr, nullptr, 1, nullptr, 1, 9);
    params.SetFrameIndex(5);
    params.sharedLayer = 1;

    // Flags of 0 leave the mask attached but inactive. The parameters then come back with the same
    // clip object, not a recomputed one.
    element->SetMask(CConstCoverage::Create(128, {0, 0, 2, 4}), 0x00, false);
    CRenderParams same = element->MakeMaskedParams(params);
    EXPECT_EQ(same.clipMask.Get(), clip.Get());
    EXPECT_EQ(same.target.Get(), target.Get());
    EXPECT_EQ(same.frameIndex, 5);
    EXPECT_EQ(same.sharedLayer, 1);
    EXPECT_EQ(same.opacityOverride, 9);
    EXPECT_TRUE(UGeom::IntRectsEqual(same.rect, params.rect));

    // Active: the clip times the mask's coverage over the target rectangle:
    // t = 200 x 128 + 128 = 25728, (25728 + 100) >> 8 = 100.
    element->SetMask(element->GetMask(), 0x04, false);
    CRenderParams masked = element->MakeMaskedParams(params);
    ASSERT_TRUE(masked.clipMask);
    uint8_t values[4];
    // All four columns must read 100, also x 2 and 3 beyond the bounds given to the mask element.
    // The fill value 0 would show up wherever the new clip did not reach.
    masked.clipMask->GetValuesFilled({0, 3, 4, 4}, values, 4, 0);
    for (uint8_t value : values)
        EXPECT_EQ(value, 100);
    // Without a clip of its own the coverage becomes the clip.
    params.clipMask = nullptr;
    CRenderParams coverageOnly = element->MakeMaskedParams(params);
    coverageOnly.clipMask->GetValuesFilled({0, 3, 4, 4}, values, 4, 0);
    EXPECT_EQ(values[3], 128);
}

TEST_F(RenderPipeline, AMaskWithoutCoverageHidesTheElementEverywhere) {
    // A bare element as mask answers no coverage for an empty area.
    class CNoCoverage final : public CDbElement {
    public:
        // Null means that nothing is covered. Each path below must read it as zero coverage;
        // taking it for a missing mask would show the element in full.
        TRkPtr<CDbMask> RenderCoverageMask(const FRect*, uint32_t, int32_t, const FRect*) override {
            return nullptr;
        }
    };
    TRkPtr<CDbElement> mask = RkAdopt(new (std::nothrow) CNoCoverage());
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 4, 4}, 0xFF00FF00);
    element->SetMask(mask, 0x04, false);

    // The coverage way draws nothing.
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 4}, 0xFF000000);
    CRenderParams params = MakeParams(target, {0, 0, 4, 4});
    element->Render(params);
    EXPECT_EQ(target->GetPixel(1, 1), 0xFF000000u);

    // ApplyMask answers a transparent bitmap instead of throwing.
    TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 4, 4}, 0xFF00FF00);
    TRkPtr<CDbImage> masked;
    // CodeOf answers 0 when the call throws nothing.
    EXPECT_EQ(CodeOf([&] { masked = element->ApplyMask(source, 0, nullptr, nullptr); }), 0u);
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->GetPixel(1, 1), kTransparent);

    // The coverage of the masked element is all zeros.
    const FRect area = {0, 0, 4, 4};
    TRkPtr<CDbMask> coverage = element->GetMaskedCoverage(&area, 0x04, 0, nullptr);
    ASSERT_TRUE(coverage);
    uint8_t value = 9;
    // The fill value 9 differs from the expected 0, so a coverage that does not reach this pixel
    // fails the test instead of passing by chance.
    coverage->GetValuesFilled({1, 1, 2, 2}, &value, 1, 9);
    EXPECT_EQ(value, 0);

    // Masked params clip everything away.
    CRenderParams clipped = element->MakeMaskedParams(params);
    // The incoming parameters had no clip, and a null clip restricts nothing. The result therefore
    // needs a real mask of zeros to hide the element.
    ASSERT_TRUE(clipped.clipMask);
    clipped.clipMask->GetValuesFilled({1, 1, 2, 2}, &value, 1, 9);
    EXPECT_EQ(value, 0);
}

// A class whose own coverage already includes its mask is not masked again.
TEST_F(RenderPipeline, CoverageThatCarriesTheMaskIsMaskedOnce) {
    for (bool carries : {false, true}) {
        SCOPED_TRACE(carries);
        TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 2, 2}, 0xFF00FF00);
        // The flag only states that the mask is included; the fake's coverage stays at 255. A
        // product applied in spite of the flag would bring it down to 128.
        element->coverageIsMasked = carries;
        element->SetMask(CConstCoverage::Create(128, {0, 0, 2, 2}), 0x04, false);
        // Own coverage 255 (base); through a mask of 128 once gives 128,
        // and carrying the mask already means no product at all.
        const FRect area = {0, 0, 2, 2};
        TRkPtr<CDbMask> coverage = element->GetMaskedCoverage(&area, 0x04, 0, nullptr);
        uint8_t value = 0;
        coverage->GetValuesFilled({0, 0, 1, 1}, &value, 1, 0);
        EXPECT_EQ(value, carries ? 255 : 128);
    }
}

// A clip-only mask is drawn under and over the element, for the frame being
// drawn.
TEST_F(RenderPipeline, AClipOnlyMaskDrawsWithTheFrameBeingRendered) {
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 4, 4}, 0xFF00FF00);
    TRkPtr<CSolidElement> mask = CSolidElement::Create({2, 0, 6, 4}, 0xFFFFFFFF);
    // 0x15 combines the active bit 0x04, the alpha bit 0x01 and 0x10, which the other tests here
    // leave unset.
    element->SetMask(mask, 0x15, false);
    TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 4, 4}, 0xFF00FF00);
    TRkPtr<CDbImage> masked = element->ApplyMask(source, 7, nullptr, nullptr);
    ASSERT_TRUE(masked);
    // The mask drawn under (normal blend) and within its own area.
    EXPECT_EQ(mask->renderFrames, std::vector<int32_t>{7});
    EXPECT_EQ(mask->drawKeys, std::vector<int32_t>{7});
    // The result spans the union of the source (0, 0, 4, 4) and the mask (2, 0, 6, 4), so it is
    // wider than the element. Column 5 belongs to the mask alone, column 3 to both.
    EXPECT_TRUE(UGeom::IntRectsEqual(masked->GetPixelBounds(), {0, 0, 6, 4}));
    EXPECT_EQ(masked->GetPixel(5, 1), 0xFFFFFFFFu);
    // The base coverage covers the whole area: the source lies over the
    // mask drawn beneath it.
    EXPECT_EQ(masked->GetPixel(3, 1), 0xFF00FF00u);
}

// Kind 2 is worked out from the rendering's visible pixels. With none to find it falls back to the
// geometric bounds, so a fully transparent element still has a place.
TEST_F(RenderPipeline, PixelBoundsAreTheVisiblePixelsOrKindOne) {
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 6, 6}, 0xFF00FF00);
    FRect rect = kEmptyFRect;
    element->GetBounds(2, rect);
    EXPECT_EQ(rect.right, 6.0f);
    // A transparent rendering has no visible pixel: kind 1 instead.
    TRkPtr<CSolidElement> clear = CSolidElement::Create({1, 2, 3, 4}, 0x00000000);
    rect = kEmptyFRect;
    clear->GetBounds(2, rect);
    EXPECT_EQ(rect.left, 1.0f);
    EXPECT_EQ(rect.bottom, 4.0f);
}

TEST(ResampleFlags, WithoutPreferencesTheExportDefault) {
    // -1 and 4 lie outside the four uses and must answer like the rest. The test relies on no
    // preferences being live, so a test that installs some has to remove them.
    for (int32_t use = -1; use <= 4; ++use)
        EXPECT_EQ(UImageUtils::GetResampleFlags(use), 0x480u) << use;
}

TEST(ResampleFlags, EachUseReadsItsModeClampedToOneToFour) {
    TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
    UPrefs::SetLivePrefs(prefs);
    // The mode is clamped before the lookup: -5 and 0 count as 1, and 99 counts as 4. A missing
    // key reads as 0 and so ends at mode 1 as well.
    constexpr struct { int32_t mode; uint32_t want; } kModes[] = {
        {-5, 0x480}, {0, 0x480}, {1, 0x480}, {2, 0x140}, {3, 0x280}, {4, 0x120}, {99, 0x120}};
    // The position in this array is the number of the use, so the order must stay in step with the
    // argument of GetResampleFlags.
    constexpr PrefKeyId kKeys[] = {kPrefExportTransformMode, kPrefEditTransformMode, kPrefImageSizeTransformMode,
                                   kPrefAliasTransformMode};
    for (int32_t use = 0; use < 4; ++use) {
        for (const auto& m : kModes) {
            SCOPED_TRACE(testing::Message() << use << " " << m.mode);
            prefs->RemoveAll();
            prefs->SetLong(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kKeys[use]))), m.mode);
            EXPECT_EQ(UImageUtils::GetResampleFlags(use), m.want);
            // The other uses still read their missing keys as 0.
            EXPECT_EQ(UImageUtils::GetResampleFlags((use + 1) % 4), 0x480u);
        }
    }
    // The live preferences are global. Clearing them keeps later tests from reading this test's
    // settings.
    UPrefs::SetLivePrefs(nullptr);
}

TEST_F(RenderPipeline, ResolutionsAreEqualOnlyInTheSameUnits) {
    EXPECT_TRUE(CDbElement::ResolutionsEqual({72, 0}, {72, 0}));
    EXPECT_FALSE(CDbElement::ResolutionsEqual({72, 0}, {72, 1}));
    // 28.35 per cm is 28.35 x 2.54 = 72.009 per inch, the same density, yet it counts as
    // different: units are compared, not converted.
    EXPECT_FALSE(CDbElement::ResolutionsEqual({28.35f, 1}, {72.009f, 0}));
    EXPECT_FALSE(CDbElement::ResolutionsEqual({72, 0}, {144, 0}));
}

TEST_F(RenderPipeline, CloneForResolutionScalesAboutTheOrigin) {
    TRkPtr<CFakeElement> element = CFakeElement::Create({10, 20, 30, 25});
    // Equal resolutions need no scaling, so the element itself comes back and no clone is made. A
    // caller must not assume that the result is a separate object.
    EXPECT_EQ(element->CloneForResolution({72, 0}, {72, 0}).Get(), static_cast<CDbElement*>(element.Get()));
    struct Case {
        DbResolution from, to;
        FRect want;
        const char* why;
    };
    // The factor is target over source density, once both are in the same unit. In the last row 50
    // x 2.54 = 127 per inch, and 254 / 127 = 2.
    const Case kCases[] = {
        {{72, 0}, {144, 0}, {20, 40, 60, 50}, "twice the density"},
        {{144, 0}, {72, 0}, {5, 10, 15, 12.5f}, "half"},
        {{50, 1}, {254, 0}, {20, 40, 60, 50}, "50 per cm is 127 per inch"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbElement> clone = element->CloneForResolution(c.from, c.to);
        auto& fake = static_cast<CFakeElement&>(*clone);
        EXPECT_NE(clone.Get(), static_cast<CDbElement*>(element.Get()));
        EXPECT_EQ(fake.clonedWithFlags, 0x481u);
        // A small tolerance is allowed because the conversion by 2.54 need not come out exact in
        // floating point.
        EXPECT_NEAR(fake.OwnRect().left, c.want.left, 1e-4);
        EXPECT_NEAR(fake.OwnRect().top, c.want.top, 1e-4);
        EXPECT_NEAR(fake.OwnRect().right, c.want.right, 1e-4);
        EXPECT_NEAR(fake.OwnRect().bottom, c.want.bottom, 1e-4);
    }
    // Resolutions that are no positive number scale nothing.
    for (float bad : {0.0f, -72.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        // Zero or NaN on either side would give a factor that is infinite or no number and spoil
        // the coordinates. The units differ in each pair, so the shortcut for equal resolutions
        // does not explain the unchanged element.
        EXPECT_EQ(element->CloneForResolution({bad, 0}, {72, 1}).Get(), static_cast<CDbElement*>(element.Get()));
        EXPECT_EQ(element->CloneForResolution({72, 1}, {bad, 0}).Get(), static_cast<CDbElement*>(element.Get()));
    }
}

TEST_F(RenderPipeline, SetCachedImageInstallsBothRenderings) {
    // The element's own colour is 0, so a pixel of 0xFF123456 can only come from the installed
    // image and not from a drawing.
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 2, 2}, 0);
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, 0xFF123456);
    element->SetCachedImage(image, 7);
    EXPECT_EQ(element->GetMaskedImageCache().Get(), image.Get());
    ASSERT_TRUE(element->ImageCache());
    // The given object becomes the masked rendering, while the unmasked one is a separate image
    // with the same pixels. The two caches do not share one object.
    EXPECT_NE(element->ImageCache().Get(), image.Get());
    EXPECT_EQ(element->ImageCache()->GetPixel(1, 1), 0xFF123456u);
    EXPECT_EQ(element->GetRenderKey(), 7);
    element->SetCachedImage(nullptr, 8);
    EXPECT_FALSE(element->GetMaskedImageCache());
    EXPECT_FALSE(element->ImageCache());
}

// An effect that paints its source's bounds in one colour.
class CPaintEffect final : public CDbBaseLook, public IDbEffectLook {
public:
    static TRkPtr<CPaintEffect> Create(uint32_t colour) { return RkAdopt(new (std::nothrow) CPaintEffect(colour)); }
    // Mutable because Apply is const, yet the count of its calls is what the test needs.
    mutable int32_t applied = 0;
    bool IsEqual(const IDbLook* other) const override { return other == this; }
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3*, uint32_t) const override {
        // Answers itself instead of a copy, so applications through a clone are still counted on
        // the object the test holds.
        return TRkPtr<IDbLook>(const_cast<CPaintEffect*>(this));
    }
    TRkPtr<CRkDict> GetParams() const override { return CRkDict::Create(); }
    void SetParams(const CRkDict*) override {}
    bool IsVisible() const override { return true; }
    bool MatchesParams(const CRkDict*) const override { return false; }
    TRkPtr<IDbEffectLook> Interpolate(const CRkDict*, double) const override { return nullptr; }
    TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase>, const CDbImage& source, CProgressIndicator*) const override {
        ++applied;
        // The source's pixels are ignored, so applying the effect twice looks the same as once.
        // Only the counter can tell the difference.
        return CDbImage::Create(source.GetPixelBounds(), m_colour);
    }
    void GetAffectedRect(TRkPtr<CDbDatabase>, const IRect& in, IRect& out) const override { out = in; }

private:
    explicit CPaintEffect(uint32_t colour) : CDbBaseLook(nullptr, nullptr, nullptr, 0), m_colour(colour) {}
    uint32_t m_colour;
};

TEST_F(RenderPipeline, EffectsApplyOnceAlsoWhenNothingIsCached) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 3, 3}, 0xFF00FF00);
        TRkPtr<CPaintEffect> paint = CPaintEffect::Create(0xFF0000FF);
        TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
        effects->Append(paint);
        element->SetEffects(effects, false);
        // With both flags off nothing stays cached after the pass. A step that asked for the
        // rendering again, instead of handing it on, would run the effects a second time.
        element->KeepImage() = keep;
        element->KeepMaskedImage() = keep;
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 3, 3}, 0xFF000000);
        CRenderParams params = MakeParams(target, {0, 0, 3, 3});
        element->Render(params);
        EXPECT_EQ(target->GetPixel(1, 1), 0xFF0000FFu);
        EXPECT_EQ(paint->applied, 1);
    }
}

TEST(RenderParams, CopiesShareObjectsAndClipRectNeedsTheFlag) {
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 2, 2}, 0);
    TRkPtr<CSolidElement> resume = CSolidElement::Create({0, 0, 1, 1}, 0);
    CRenderParams params(IRect{1, 2, 3, 4}, target, nullptr, nullptr, nullptr, 0, resume, 0, 0);
    EXPECT_TRUE(params.IsResumePending());
    EXPECT_EQ(params.frameIndex, 0);
    // One reference is the test's own and one belongs to the parameters. A copy adds a third and
    // gives it back at the end of its scope.
    EXPECT_EQ(target->GetRefCount(), 2u);
    {
        CRenderParams copy(params);
        EXPECT_EQ(target->GetRefCount(), 3u);
        EXPECT_EQ(copy.GetLastRenderedElement().Get(), static_cast<CDbElement*>(resume.Get()));
    }
    EXPECT_EQ(target->GetRefCount(), 2u);
    // The rectangle (1, 2, 3, 4) is already stored, but it is answered as empty until useOwnImage
    // is set.
    EXPECT_TRUE(UGeom::IntRectsEqual(params.GetClipRectIfSet(), {0, 0, 0, 0}));
    params.useOwnImage = 1;
    EXPECT_TRUE(UGeom::IntRectsEqual(params.GetClipRectIfSet(), {1, 2, 3, 4}));
    // No progress object was passed, so there is nobody to ask, and the call has to return without
    // throwing.
    params.CheckCancel();
    params.SetOpacityOverride(9);
    // Setting a value also raises the flag, without which the composite would ignore it.
    EXPECT_EQ(params.opacityOverrideSet, 1);
    EXPECT_FALSE(URenderOptions::IsPlainMode(nullptr));
    EXPECT_TRUE(URenderOptions::IsPlainMode(CPlainOptions::Create(1).Get()));
    // Only the value 1 means plain mode. Neither missing options nor the value 2 may turn it on.
    EXPECT_FALSE(URenderOptions::IsPlainMode(CPlainOptions::Create(2).Get()));
}

}  // namespace
