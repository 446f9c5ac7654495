/*
 * Runs LSEffectInterface inside the test process on in-memory host bitmaps and compares what it
 * writes back with the same effect or filter called directly. Cases pairs interface calls with
 * their direct counterparts, and one test runs both sides of each pair on one picture in several
 * row layouts. The other tests cover effects applied in sequence, feathering, detaching, refused
 * bitmaps, failed write-backs and the dictionaries built from the host's arguments. An operation
 * needs a bitmap from SetBitmap or an image from SetImage first, and its result becomes the input
 * of the next one.
 */
#include "host/effect_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "appearance/bevel_effect.h"
#include "appearance/filters/blur_filters.h"
#include "appearance/filters/brightness_filter.h"
#include "appearance/filters/detail_filters.h"
#include "appearance/filters/pixel_filter.h"
#include "appearance/inner_glow.h"
#include "appearance/shadow_effect.h"
#include "document/bitmap/image.h"
#include "host/effect_fixtures.h"

namespace {

using namespace effect_fixtures;

// Takes doubles but stores each one cut to a 32-bit integer: 2.5 would become 2. A real parameter
// such as a radius has to be added afterwards with SetDoubleByName.
TRkPtr<CRkDict> Dict(std::initializer_list<std::pair<const char16_t*, double>> longs) {
    TRkPtr<CRkDict> d = CRkDict::Create();
    for (const auto& [key, value] : longs)
        d->SetLongByName(key, int32_t(value));
    return d;
}

// One operation reached in two ways. The interface side changes the attached bitmap and reports
// success; the direct side returns a new picture made from the source it is given.
struct SCase {
    const char* name;
    std::function<bool(LSEffectInterface&)> throughInterface;
    std::function<TRkPtr<CDbImage>(const CDbImage&)> direct;
};

// Holds the same values as the Bevel call in BevelCase. The softness is stored under a single key,
// which the caller picks by kind: AngleSoftness for the two bevels, MaskSoftness for the two
// embosses.
TRkPtr<CRkDict> BevelDict(int32_t kind, const char16_t* softnessKey) {
    TRkPtr<CRkDict> d = Dict({{u"BevelType", kind}, {u"BevelWidth", 6}, {u"BevelContrast", 80},
                              {softnessKey, 3}, {u"LightAngle", 120}, {u"SlopeType", 1}, {u"ButtonState", 0}});
    // The effect is applied directly here, so the visibility flag that the interface puts into its
    // own dictionaries has to be set by hand.
    d->SetBoolByName(u"EffectIsVisible", true);
    d->SetBoolByName(u"ShowObject", true);
    d->SetColorByName(u"OuterBevelColor", 0xFF2040A0);
    return d;
}

// The host's bevel call for its type, and the family kind the same picture
// is drawn with directly: the host's type is the family's kind.
SCase BevelCase(const char* name, int32_t hostType, int32_t kind, const char16_t* softnessKey) {
    // The lambdas capture by value because they outlive this call, and its parameters, inside the
    // returned case.
    return {name,
            [=](LSEffectInterface& e) { return e.Bevel(hostType, 0xFF2040A0, 6, 80, 3, 120, 1, 0); },
            [=](const CDbImage& s) {
                const TRkPtr<CRkDict> d = BevelDict(kind, softnessKey);
                TRkPtr<IDbEffectLook> effect;
                // Inner and outer bevel have a class each, while both embosses share one that is
                // told the kind as a second argument.
                switch (kind) {
                case CDbBevelEffect::kInnerBevel: effect = CDbInnerBevelEffect::Create(d.Get()); break;
                case CDbBevelEffect::kOuterBevel: effect = CDbOuterBevelEffect::Create(d.Get()); break;
                default: effect = CDbEmbossEffect::Create(d.Get(), kind); break;
                }
                return effect->Apply(nullptr, s, nullptr);
            }};
}

// The order of the cases carries no meaning, but each states its arguments twice, once for the
// interface and once for the direct call. A changed number has to change on both sides.
std::vector<SCase> Cases() {
    return {
        {"simple blur", [](LSEffectInterface& e) { return e.SimpleBlur(5); },
         [](const CDbImage& s) { return RunDirect(&UBlurFilters::SimpleBlur, s, Dict({{u"simple_blur_amount", 5}})); }},
        {"gaussian blur", [](LSEffectInterface& e) { return e.GaussianBlur(2.5); },
         [](const CDbImage& s) {
             // The radius is a real, so Dict cannot carry it.
             TRkPtr<CRkDict> d = CRkDict::Create();
             d->SetDoubleByName(u"gaussian_blur_radius", 2.5);
             return RunDirect(&CGaussianBlurFilter::Run, s, d);
         }},
        {"sharpen", [](LSEffectInterface& e) { return e.Sharpen(6); },
         [](const CDbImage& s) { return RunDirect(&CSharpenFilter::Run, s, Dict({{u"sharpen_amount", 6}})); }},
        {"unsharp mask", [](LSEffectInterface& e) { return e.UnsharpMask(80, 3.0, 2); },
         [](const CDbImage& s) {
             TRkPtr<CRkDict> d = Dict({{u"unsharp_mask_amount", 80}, {u"unsharp_mask_threshold", 2}});
             d->SetDoubleByName(u"unsharp_mask_radius", 3.0);
             return RunDirect(&CUnsharpMaskFilter::Run, s, d);
         }},
        {"contrast", [](LSEffectInterface& e) { return e.Contrast(40); },
         [](const CDbImage& s) {
             // Contrast and brightness are one filter with two parameters. Each operation sets its
             // own and holds the other at zero; the brightness is a real and the contrast a long.
             TRkPtr<CRkDict> d = Dict({{u"contrast_amount", 40}});
             d->SetDoubleByName(u"brightness_amount", 0.0);
             return RunDirect(&CBrightnessFilter::Run, s, d);
         }},
        {"brightness", [](LSEffectInterface& e) { return e.Brightness(-30); },
         [](const CDbImage& s) {
             TRkPtr<CRkDict> d = Dict({{u"contrast_amount", 0}});
             d->SetDoubleByName(u"brightness_amount", -30.0);
             return RunDirect(&CBrightnessFilter::Run, s, d);
         }},
        {"drop shadow", [](LSEffectInterface& e) { return e.DropShadow(1, 0x102030, 7, 60, 4, 315, 0); },
         [](const CDbImage& s) {
             // The call's arguments in order: 1 for the outer shadow, colour, distance 7, opacity
             // 60, blur 4, angle 315, and 0 for ShadowType 0.
             TRkPtr<CRkDict> d = Dict({{u"ShadowType", 0}, {u"ShadowBlur", 4}, {u"ShadowDistance", 7},
                                       {u"ShadowAngle", 315}});
             d->SetColorByName(u"ShadowColor", 0x99102030);  // 60 % of 255 is 153
             d->SetBoolByName(u"EffectIsVisible", true);
             return CDbShadowEffect::Create(d.Get())->Apply(nullptr, s, nullptr);
         }},
        {"inner shadow", [](LSEffectInterface& e) { return e.DropShadow(0, 0xA01020, 3, 100, 2, 45, 1); },
         [](const CDbImage& s) {
             // ShadowType 1 comes from the call's last argument; the leading 0 is what selects the
             // inner shadow's class.
             TRkPtr<CRkDict> d = Dict({{u"ShadowType", 1}, {u"ShadowBlur", 2}, {u"ShadowDistance", 3},
                                       {u"ShadowAngle", 45}});
             d->SetColorByName(u"ShadowColor", 0xFFA01020);
             d->SetBoolByName(u"EffectIsVisible", true);
             return CDbInnerShadow::Create(d.Get())->Apply(nullptr, s, nullptr);
         }},
        {"glow", [](LSEffectInterface& e) { return e.Glow(0, 0xFF00C040, 5, 70, 4, 1); },
         [](const CDbImage& s) {
             TRkPtr<CRkDict> d = Dict({{u"BevelType", 4}, {u"BevelContrast", 70}, {u"MaskSoftness", 4},
                                       {u"GlowStartDistance", 1}, {u"GlowWidth", 5}});
             // A glow has no opacity argument: the colour's own alpha byte is passed on, where a
             // shadow's is computed from a percentage.
             d->SetColorByName(u"OuterBevelColor", 0xFF00C040);
             d->SetBoolByName(u"EffectIsVisible", true);
             return CDbGlowEffect::Create(d.Get())->Apply(nullptr, s, nullptr);
         }},
        {"inner glow", [](LSEffectInterface& e) { return e.Glow(1, 0xFFFFE000, 5, 70, 4, 1); },
         [](const CDbImage& s) {
             // The same entries as for the outer glow. Only the class that draws them differs, so
             // the leading 1 of the call must not show up in the dictionary.
             TRkPtr<CRkDict> d = Dict({{u"BevelType", 4}, {u"BevelContrast", 70}, {u"MaskSoftness", 4},
                                       {u"GlowStartDistance", 1}, {u"GlowWidth", 5}});
             d->SetColorByName(u"OuterBevelColor", 0xFFFFE000);
             d->SetBoolByName(u"EffectIsVisible", true);
             return CDbInnerGlow::Create(d.Get())->Apply(nullptr, s, nullptr);
         }},
        BevelCase("inner bevel", 0, CDbBevelEffect::kInnerBevel, u"AngleSoftness"),
        BevelCase("outer bevel", 1, CDbBevelEffect::kOuterBevel, u"AngleSoftness"),
        BevelCase("raised emboss", 2, CDbBevelEffect::kRaisedEmboss, u"MaskSoftness"),
        BevelCase("inset emboss", 3, CDbBevelEffect::kInsetEmboss, u"MaskSoftness"),
    };
}

}  // namespace

TEST(EffectInterface, EachOperationOnAHostBitmapEqualsTheLibraryDirectly) {
    const std::vector<uint32_t> pattern = TestPattern(80);
    for (const SCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Padded rows and bottom-up rows must give the same pixels.
        for (const auto& [pad, bottomUp] : {std::pair{0, false}, std::pair{3, false}, std::pair{1, true}}) {
            // With three spare pixels a row takes 67 pixels, or 268 bytes, for 64 pixels of
            // picture, so code that took the width for the stride would shear the image.
            CFakeBitmap bitmap(kSide, kSide, pad, bottomUp);
            Fill(bitmap, pattern);
            // A new interface for each layout, so the effect always starts from the plain pattern.
            LSEffectInterface effects;
            ASSERT_TRUE(effects.SetBitmap(&bitmap));
            ASSERT_TRUE(c.throughInterface(effects));
            const TRkPtr<CDbImage> expected = c.direct(*ImageOf(pattern));
            ASSERT_TRUE(expected);
            const std::vector<uint32_t> want = Expected(*expected, pattern);
            EXPECT_NE(want, pattern);  // the case did something
            EXPECT_EQ(bitmap.Pixels(), want);
            if (pad != 0) {  // padding is the host's, never written
                // Index 64 is the first spare pixel of the first row in memory, in either row
                // direction. It must still hold the value the fake filled its memory with.
                EXPECT_EQ(bitmap.memory[kSide], 0xDEADBEEFu);
            }
        }
    }
}

TEST(EffectInterface, EffectsAccumulateAndShadowsAreClippedToTheBitmap) {
    const std::vector<uint32_t> pattern = TestPattern(7);
    CFakeBitmap bitmap(kSide, kSide);
    Fill(bitmap, pattern);
    LSEffectInterface effects;
    ASSERT_TRUE(effects.SetBitmap(&bitmap));
    ASSERT_TRUE(effects.SimpleBlur(3));
    // A shadow thrown far past the right edge grows the image; the host
    // gets the part inside its bitmap only.
    ASSERT_TRUE(effects.DropShadow(1, 0, 40, 100, 0, 0, 0));
    // The interface's own image keeps the overhang, so a later effect would still see it; only the
    // write-back cuts it off. The block ends at column 51, and a shift of 40 carries its shadow to
    // about column 91.
    EXPECT_GT(effects.GetImage()->GetPixelBounds().right, kSide);

    // The direct route repeats both steps in the same order, the shadow being cast from the
    // blurred picture.
    TRkPtr<CDbImage> direct = RunDirect(&UBlurFilters::SimpleBlur, *ImageOf(pattern), Dict({{u"simple_blur_amount", 3}}));
    TRkPtr<CRkDict> d = Dict({{u"ShadowType", 0}, {u"ShadowBlur", 0}, {u"ShadowDistance", 40}, {u"ShadowAngle", 0}});
    // Colour 0 at 100 % opacity becomes opaque black.
    d->SetColorByName(u"ShadowColor", 0xFF000000);
    d->SetBoolByName(u"EffectIsVisible", true);
    direct = CDbShadowEffect::Create(d.Get())->Apply(nullptr, *direct, nullptr);
    EXPECT_EQ(bitmap.Pixels(), Expected(*direct, pattern));
}

TEST(EffectInterface, FeatherFadesTheBorderAndKeepsTheCentre) {
    CFakeBitmap bitmap(kSide, kSide);
    // Without padding, each element of the memory is a pixel, so this makes the whole picture one
    // opaque colour and any change in it comes from the feathering.
    for (uint32_t& p : bitmap.memory)
        p = 0xFF336699;
    LSEffectInterface effects;
    ASSERT_TRUE(effects.SetBitmap(&bitmap));
    ASSERT_TRUE(effects.Feather(6));
    // Beyond the radius from every edge the tent sees only opaque pixels.
    for (uint32_t y = 7; y < kSide - 7; ++y)
        for (uint32_t x = 7; x < kSide - 7; ++x)
            ASSERT_EQ(bitmap.At(x, y), 0xFF336699u) << x << "," << y;
    // At the edge half the tent lies outside: the pixel turns partly
    // transparent, more so in the corner, and fades toward the edge.
    EXPECT_LT(bitmap.At(0, 32) >> 24, 0xFFu);
    // In the corner the tent hangs over two edges, beside the middle of a side over only one, so
    // the corner must be the more transparent.
    EXPECT_LT(bitmap.At(0, 0) >> 24, bitmap.At(0, 32) >> 24);
    // Three pixels in is still within the radius of 6, but less of the tent lies outside there.
    EXPECT_LT(bitmap.At(0, 32) >> 24, bitmap.At(3, 32) >> 24);
}

TEST(EffectInterface, WithoutABitmapNothingRunsAndNothingIsTouched) {
    LSEffectInterface effects;
    // The state before any SetBitmap call; the calls further down cover the state after detaching.
    EXPECT_FALSE(effects.SimpleBlur(3));
    CFakeBitmap bitmap(kSide, kSide);
    Fill(bitmap, TestPattern(1));
    ASSERT_TRUE(effects.SetBitmap(&bitmap));
    // A null bitmap is a valid request to detach and reports success, unlike a refused bitmap. The
    // held image goes with it.
    EXPECT_TRUE(effects.SetBitmap(nullptr));
    EXPECT_FALSE(effects.GetImage());
    const std::vector<uint32_t> before = bitmap.memory;
    // Read after detaching, so the locks SetBitmap itself took are not counted. An unchanged count
    // at the end shows that the refused operations did not lock the bitmap even for reading.
    const int32_t locks = bitmap.locks;
    EXPECT_FALSE(effects.SimpleBlur(3));
    EXPECT_FALSE(effects.Feather(2));
    EXPECT_FALSE(effects.GaussianBlur(2));
    EXPECT_FALSE(effects.Sharpen(2));
    EXPECT_FALSE(effects.UnsharpMask(50, 2, 0));
    EXPECT_FALSE(effects.Contrast(10));
    EXPECT_FALSE(effects.Brightness(10));
    EXPECT_FALSE(effects.DropShadow(1, 0, 3, 50, 2, 0, 0));
    EXPECT_FALSE(effects.Glow(0, 0, 3, 50, 2, 0));
    EXPECT_FALSE(effects.Bevel(0, 0, 3, 50, 2, 0, 0, 0));
    EXPECT_EQ(bitmap.memory, before);
    EXPECT_EQ(bitmap.locks, locks);
}

TEST(EffectInterface, BadHostBitmapsAreRefusedUntouched) {
    for (const SBadBitmap& c : BadBitmaps()) {
        SCOPED_TRACE(c.name);
        CFakeBitmap bitmap(kSide, kSide);
        Fill(bitmap, TestPattern(3));
        c.spoil(bitmap);
        const std::vector<uint32_t> before = bitmap.memory;
        // A new interface per case, so nothing left by one refused bitmap can influence the next.
        LSEffectInterface effects;
        // The case with too many pixels claims 64000 by 8000 over memory for 64 by 64, so the
        // refusal has to come from the reported size, before any pixel is read.
        EXPECT_FALSE(effects.SetBitmap(&bitmap));
        // Several cases lock successfully and only then turn out wrong, such as a null scan start
        // or a short row. The lock must be given back on those paths too.
        EXPECT_FALSE(bitmap.locked);
        EXPECT_EQ(bitmap.lastStatus, c.status);
        EXPECT_FALSE(effects.GetImage());
        EXPECT_FALSE(effects.SimpleBlur(3));
        EXPECT_EQ(bitmap.memory, before);
    }
}

TEST(EffectInterface, AFailedWriteBackLeavesBitmapAndImageAsTheyWere) {
    const std::vector<uint32_t> pattern = TestPattern(5);
    CFakeBitmap bitmap(kSide, kSide);
    Fill(bitmap, pattern);
    LSEffectInterface effects;
    ASSERT_TRUE(effects.SetBitmap(&bitmap));
    // Keeps a reference to the image, to check later both that it is still the one held and that
    // its pixels are unchanged.
    const TRkPtr<CDbImage> image = effects.GetImage();
    // Only locks for writing fail from here on. The effect itself can be computed; it is the
    // write-back that is refused.
    bitmap.writeStatus = 9;
    EXPECT_FALSE(effects.SimpleBlur(4));
    EXPECT_FALSE(effects.Feather(4));
    EXPECT_FALSE(effects.Bevel(1, 0xFF000000, 4, 50, 2, 90, 0, 0));
    EXPECT_EQ(bitmap.lastStatus, 9);
    EXPECT_FALSE(bitmap.locked);
    EXPECT_EQ(bitmap.Pixels(), pattern);
    // Compares the object, not its content: a result that could not be written must not replace
    // the held image.
    EXPECT_EQ(effects.GetImage().Get(), image.Get());
    std::vector<uint32_t> held(size_t(kSide) * kSide);
    image->ReadPixels({0, 0, kSide, kSide}, held.data(), kSide * 4, 0);
    EXPECT_EQ(held, pattern);  // Feather works in place: it must have been undone
    // Once the host can be written again, the same call succeeds.
    bitmap.writeStatus = 0;
    EXPECT_TRUE(effects.SimpleBlur(4));
    // Equal to one blur of the original pattern. Had the failed SimpleBlur(4) been kept, the
    // picture would now be blurred twice.
    EXPECT_EQ(bitmap.Pixels(),
              Expected(*RunDirect(&UBlurFilters::SimpleBlur, *ImageOf(pattern), Dict({{u"simple_blur_amount", 4}})),
                       pattern));
}

TEST(EffectInterface, SetImageDetachesTheHostBitmap) {
    CFakeBitmap bitmap(kSide, kSide);
    Fill(bitmap, TestPattern(9));
    LSEffectInterface effects;
    ASSERT_TRUE(effects.SetBitmap(&bitmap));
    const std::vector<uint32_t> before = bitmap.memory;
    const TRkPtr<CDbImage> own = ImageOf(TestPattern(10));
    // Takes the place of the image read from the host and ends the link to the bitmap.
    effects.SetImage(own);
    EXPECT_EQ(effects.GetImage().Get(), own.Get());
    // Succeeds without a host bitmap: an image to work on is enough.
    ASSERT_TRUE(effects.Brightness(20));
    EXPECT_EQ(bitmap.memory, before);  // the host may have freed it meanwhile
    // Had the filter changed the image in place, both sides would read the same object and be
    // equal, so this also shows that the caller's image is left alone. Pixel (20, 20) lies inside
    // the opaque block.
    EXPECT_NE(effects.GetImage()->GetPixel(20, 20), own->GetPixel(20, 20));
}

TEST(EffectInterface, DictionariesCarryTheHostsArguments) {
    // Opacity percent to the alpha byte, integer division, held to 0 .. 100.
    const struct {
        // 50 gives 50 * 255 / 100 = 127 (0x7F) and 1 gives 2 (0x02), the fraction dropped. The
        // limit has to be applied before the multiplication: 2000000000 * 255 does not fit in 32
        // bits.
        int32_t percent;
        uint32_t colour;
    } kShadow[] = {{50, 0x7F123456}, {100, 0xFF123456}, {0, 0x00123456}, {1, 0x02123456},
                   {250, 0xFF123456}, {-20, 0x00123456}, {2000000000, 0xFF123456}};
    for (const auto& c : kShadow) {
        SCOPED_TRACE(c.percent);
        // The colour comes in with alpha 0xAB, which must not survive: the byte comes from the
        // percentage alone. The last argument, 5, must be stored as ShadowType 1.
        const TRkPtr<CRkDict> d = LSEffectInterface::DropShadowParams(0xAB123456, 4, c.percent, 2, 90, 5);
        EXPECT_EQ(d->GetColorByName(u"ShadowColor"), c.colour);
        EXPECT_EQ(d->GetLongByName(u"ShadowType"), 1);
        EXPECT_TRUE(d->GetBoolByName(u"EffectIsVisible"));
    }

    const TRkPtr<CRkDict> glow = LSEffectInterface::GlowParams(0x12345678, 5, 60, 3, 2);
    EXPECT_EQ(glow->GetLongByName(u"BevelType"), 4);
    EXPECT_EQ(glow->GetColorByName(u"OuterBevelColor"), 0x12345678u);  // unchanged, alpha and all

    // Host bevel types are the family's kinds; softness by the type.
    const struct {
        int32_t hostType;
        int32_t kind;
        const char16_t* softnessKey;
        // The key that must be missing for this type. Type 9 belongs to no kind: its number is
        // passed on unchanged and its softness goes under AngleSoftness, as it does for type 4.
        const char16_t* otherKey;
    } kBevel[] = {{0, CDbBevelEffect::kInnerBevel, u"AngleSoftness", u"MaskSoftness"},
                  {1, CDbBevelEffect::kOuterBevel, u"AngleSoftness", u"MaskSoftness"},
                  {2, CDbBevelEffect::kRaisedEmboss, u"MaskSoftness", u"AngleSoftness"},
                  {3, CDbBevelEffect::kInsetEmboss, u"MaskSoftness", u"AngleSoftness"},
                  {4, CDbBevelEffect::kGlow, u"AngleSoftness", u"MaskSoftness"},
                  {9, 9, u"AngleSoftness", u"MaskSoftness"}};
    // Fixes the two emboss numbers as literals, because the table above would still agree with
    // itself if the constants were swapped.
    EXPECT_EQ(CDbBevelEffect::kInsetEmboss, 3);
    EXPECT_EQ(CDbBevelEffect::kRaisedEmboss, 2);
    for (const auto& c : kBevel) {
        SCOPED_TRACE(c.hostType);
        const TRkPtr<CRkDict> d = LSEffectInterface::BevelParams(c.hostType, 0xFF00FF00, 6, 70, 4, 45, 1, 2);
        EXPECT_EQ(d->GetLongByName(u"BevelType"), c.kind);
        EXPECT_EQ(d->GetLongByName(c.softnessKey), 4);
        // The other softness key must be absent, not just zero.
        EXPECT_EQ(d->GetValueByName(c.otherKey).Get(), nullptr);
        EXPECT_TRUE(d->GetBoolByName(u"ShowObject"));
        EXPECT_EQ(d->GetLongByName(u"ButtonState"), 2);
    }
}
