/*
 * Checks the colour fill effect from its dictionary of parameters through to painted pixels. Tests
 * describe a fill with FillParams, FillDict writes that under the effect's own keys, and the
 * effect built from it is either applied to a small image or asked about its parameters, matching,
 * equality, copies and names. Painted pixels are compared with NormalTint, which goes through the
 * one-pixel blend model, and with constants worked by hand, so an error in the model alone would
 * still show. The fixture builds the compositing tables before the first test runs.
 */
#include "appearance/color_fill.h"

#include <gtest/gtest.h>

#include <climits>
#include <string_view>
#include <vector>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/containers/dict.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/resources.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"

namespace {

// Pixel rectangles are half-open: right and bottom lie one past the last pixel. The square leaves
// a margin of 4 pixels on each side of the canvas, so a fill that painted beyond the square would
// be seen.
constexpr IRect kCanvas = {0, 0, 48, 48};
constexpr IRect kSquare = {4, 4, 44, 44};

// The tests fill this by position, as in {colour, opacity, blendMode, visible}, so the order of
// the fields matters. The defaults are the values the effect takes when it is created without a
// dictionary. Opacity and blend mode are full longs here so that tests can pass values out of
// range.
struct FillParams {
    uint32_t colour = 0xFFFF0000;
    int32_t opacity = 100;
    int32_t blendMode = 0;
    bool visible = true;
};

// The dictionary's setters take a counted pointer to a non-const object, while the effect's key
// accessors hand out const strings, hence the cast.
TRkPtr<IRkObject> Key(const CRkString* key) { return TRkPtr<IRkObject>(const_cast<CRkString*>(key)); }

// Writes five entries, the count that Parameters expects back from GetParams. Values go in
// unclamped, so holding or wrapping them is left to the effect under test.
TRkPtr<CRkDict> FillDict(const FillParams& p) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetGUID(EffectKeyObject(kKeyEffectZelID), CDbColorFill::kClassId);
    dict->SetBool(EffectKeyObject(kKeyEffectIsVisible), p.visible);
    dict->SetColor(Key(CDbColorFill::ColorKey()), p.colour);
    dict->SetLong(Key(CDbColorFill::OpacityKey()), p.opacity);
    dict->SetLong(Key(CDbColorFill::BlendModeKey()), p.blendMode);
    return dict;
}

TRkPtr<CDbColorFill> Fill(const FillParams& p) { return CDbColorFill::Create(FillDict(p).Get()); }

// The 40 x 40 square: an opaque core, a ring of alpha 128, a transparent
// hole, transparent around it.
TRkPtr<CDbImage> Square(uint32_t core = 0xFF3366CC) {
    // Later rectangles replace earlier ones, so the hole has to come after the core. The margin
    // and the hole are both fully transparent but differ in RGB, white against 0x123456, so a fill
    // that rewrote the hidden RGB of transparent pixels would fail.
    TRkPtr<CDbImage> image = CDbImage::Create(kCanvas, 0x00FFFFFF);
    image->FillRect(kSquare, 0x80FF8000, 1);
    image->FillRect({6, 6, 42, 42}, core, 1);
    image->FillRect({20, 24, 26, 30}, 0x00123456, 1);
    return image;
}

class ColorFill : public ::testing::Test {
protected:
    // GoogleTest finds this static function by its exact name and runs it once, ahead of the
    // suite's first test. Under another name it would not be called and the tables would stay
    // unbuilt.
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

// In the normal mode: a painted pixel d becomes the RGB of the colour's RGB
// at opacity byte o composited over d, keeping the alpha of d; a
// transparent pixel stays as it is. The one-pixel model's mode 6 is that
// composite.
uint32_t NormalTint(uint32_t d, uint32_t colour, uint32_t o) {
    if ((d >> 24) == 0)
        return d;
    UBlendModel::PixelCase c;
    c.mode = 6;
    c.constantSource = true;
    // The opacity byte takes the place of the colour's own alpha. For colour 0x01FF00FF at o = 255
    // the source is 0xFFFF00FF. o must lie in 0 to 255, or its upper bits are shifted out.
    c.source = (o << 24) | (colour & 0xFFFFFF);
    c.destination = d;
    return UBlendModel::Evaluate(c);
}

TEST_F(ColorFill, NormalModeAgainstTheFormula) {
    constexpr struct { FillParams p; uint32_t o; const char* why; } kCases[] = {
        {{}, 255, "defaults: opaque red"},
        {{0xFF20A0E0, 50}, 127, "half: 50 x 255 / 100 = 127"},
        {{0xFF20A0E0, 33}, 84, "33 x 255 / 100 = 84"},
        {{0xFF20A0E0, 150}, 255, "150 held to 100"},
        {{0xFF20A0E0, 101}, 255, "101 held to 100, not wrapped to 1"},
        {{0xFF20A0E0, -1}, 0, "-1 held to 0, not wrapped to 254"},
        {{0xFF20A0E0, INT_MIN}, 0, "the least long"},
        {{0x01FF00FF, 100}, 255, "the colour's own alpha is not drawn"},
        {{0xFF20A0E0, 0}, 0, "opacity 0 changes nothing"},
    };
    // One source serves all the cases, so a fill that wrote into it would upset the cases after
    // it.
    const TRkPtr<CDbImage> source = Square();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbColorFill> fill = Fill(c.p);
        // The byte is checked apart from the pixels, which tells a wrong clamp or rounding from a
        // wrong blend.
        EXPECT_EQ(fill->GetOpacityByte(), c.o);
        const TRkPtr<CDbImage> got = fill->Apply(nullptr, *source, nullptr);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->GetPixelBounds().right, kCanvas.right);
        for (int32_t y = kCanvas.top; y < kCanvas.bottom; ++y)
            for (int32_t x = kCanvas.left; x < kCanvas.right; ++x)
                ASSERT_EQ(got->GetPixel(x, y), NormalTint(source->GetPixel(x, y), c.p.colour, c.o)) << x << "," << y;
    }
}

// The expected pixels are literals here, independent of the blend model that NormalTint relies on.
TEST_F(ColorFill, HandValues) {
    const TRkPtr<CDbImage> white = CDbImage::Create(kCanvas, 0x00FFFFFF);
    white->FillRect(kSquare, 0xFFFFFFFF, 1);
    white->FillRect({10, 10, 12, 12}, 0x40FFFFFF, 1);
    // Defaults: opaque white turns opaque red, alpha 0x40 stays 0x40, the
    // transparent margin stays transparent white.
    const TRkPtr<CDbImage> red = CDbColorFill::Create(nullptr)->Apply(nullptr, *white, nullptr);
    EXPECT_EQ(red->GetPixel(20, 20), 0xFFFF0000u);
    EXPECT_EQ(red->GetPixel(10, 10), 0x40FF0000u);
    EXPECT_EQ(red->GetPixel(1, 1), 0x00FFFFFFu);
    // The colour's alpha 1 is replaced by the opacity.
    EXPECT_EQ(Fill({0x01FF0000})->Apply(nullptr, *white, nullptr)->GetPixel(20, 20), 0xFFFF0000u);
    // Multiply (2) at full opacity: per channel round(a x b / 255) on grey
    // 0x80 by 0xFF8040: 128, 64, 32.
    const TRkPtr<CDbImage> grey = CDbImage::Create(kCanvas, 0xFF808080);
    EXPECT_EQ(Fill({0xFFFF8040, 100, 2})->Apply(nullptr, *grey, nullptr)->GetPixel(5, 5), 0xFF804020u);
    // Modes past the table act as the plain composite.
    const TRkPtr<CDbImage> past = Fill({0xFF20A0E0, 60, 200})->Apply(nullptr, *grey, nullptr);
    // Opacity 60 gives the byte 60 x 255 / 100 = 153, so the grey below still shows through and
    // takes part in the comparison.
    const TRkPtr<CDbImage> normal = Fill({0xFF20A0E0, 60, 0})->Apply(nullptr, *grey, nullptr);
    EXPECT_EQ(past->GetPixel(5, 5), normal->GetPixel(5, 5));
    // The source is never changed.
    EXPECT_EQ(white->GetPixel(20, 20), 0xFFFFFFFFu);
}

TEST_F(ColorFill, Parameters) {
    const TRkPtr<CDbColorFill> defaults = CDbColorFill::Create(nullptr);
    EXPECT_TRUE(defaults->GetParamValues() == CDbColorFill::SParams{});
    EXPECT_EQ(defaults->GetParamValues().color, 0xFFFF0000u);
    EXPECT_EQ(defaults->GetParamValues().opacity, 100);
    EXPECT_TRUE(defaults->IsVisible());
    EXPECT_EQ(defaults->GetReadOnlyFlag(), 0);
    // All four values differ from the defaults, so an entry that was dropped and read back as its
    // default would be noticed.
    const TRkPtr<CRkDict> params = Fill({0xFF102030, 150, 3, false})->GetParams();
    EXPECT_EQ(params->GetCount(), 5);
    EXPECT_EQ(CRkString::FromGUID(params->GetGUID(EffectKey(kKeyEffectZelID)))->View(),
              std::u16string_view(u"{dd54adc0-a279-11d3-b92a000502f3fdbe}"));
    EXPECT_FALSE(params->GetBool(EffectKey(kKeyEffectIsVisible)));
    EXPECT_EQ(params->GetColor(CDbColorFill::ColorKey()), 0xFF102030u);
    EXPECT_EQ(params->GetLong(CDbColorFill::OpacityKey()), 150) << "stored as read, held only at use";
    EXPECT_EQ(params->GetLong(CDbColorFill::BlendModeKey()), 3);
    EXPECT_EQ(CDbColorFill::ColorKey()->View(), std::u16string_view(u"Color"));
    EXPECT_EQ(CDbColorFill::OpacityKey()->View(), std::u16string_view(u"Opacity"));
    EXPECT_EQ(CDbColorFill::BlendModeKey()->View(), std::u16string_view(u"Blendmode"));

    // The blend mode is the stored long's low byte.
    EXPECT_EQ(Fill({0xFFFF0000, 100, 256})->GetParamValues().blendMode, 0);
    // 300 is 256 + 44, so the low byte is 44; below, -1 has all bits set and leaves 255.
    EXPECT_EQ(Fill({0xFFFF0000, 100, 300})->GetParamValues().blendMode, 44);
    EXPECT_EQ(Fill({0xFFFF0000, 100, -1})->GetParamValues().blendMode, 255);
}

TEST_F(ColorFill, MatchesTheIdAndTheBlendModeOnly) {
    const TRkPtr<CDbColorFill> fill = Fill({0xFF00FF00, 40, 5});
    EXPECT_TRUE(fill->MatchesParams(FillDict({0xFF000000, 0, 5}).Get())) << "colour and opacity take no part";
    EXPECT_FALSE(fill->MatchesParams(FillDict({0xFF00FF00, 40, 6}).Get()));
    EXPECT_FALSE(fill->MatchesParams(nullptr));
    TRkPtr<CRkDict> noMode = FillDict({});
    noMode->RemoveKey(CDbColorFill::BlendModeKey());
    EXPECT_FALSE(fill->MatchesParams(noMode.Get()));
    // The remaining entries equal those of the fill, so the missing id alone must cause the
    // mismatch. The next case does the same with a different id.
    TRkPtr<CRkDict> noId = FillDict({0xFF00FF00, 40, 5});
    noId->RemoveKey(EffectKey(kKeyEffectZelID));
    EXPECT_FALSE(fill->MatchesParams(noId.Get()));
    TRkPtr<CRkDict> otherId = FillDict({0xFF00FF00, 40, 5});
    otherId->SetGUID(EffectKeyObject(kKeyEffectZelID), RkGuid{0x5600f702, 0x774c, 0x11d3, {0xba, 0xad, 0, 0, 0x86, 0x1f, 0x4d, 1}});
    EXPECT_FALSE(fill->MatchesParams(otherId.Get()));
    // Set from "Blendmode" 256 the effect holds 0, and the dictionary it was
    // set from does not match it; its own does.
    const TRkPtr<CRkDict> wide = FillDict({0xFFFF0000, 100, 256});
    const TRkPtr<CDbColorFill> wrapped = CDbColorFill::Create(wide.Get());
    // The comparison uses the whole stored long: 256 against the held 0. GetParams writes the held
    // 0, so the effect does match its own dictionary.
    EXPECT_FALSE(wrapped->MatchesParams(wide.Get()));
    EXPECT_TRUE(wrapped->MatchesParams(wrapped->GetParams().Get()));
}

TEST_F(ColorFill, InterpolationEqualityAndCopies) {
    const TRkPtr<CDbColorFill> fill = Fill({0x01FF0000, 20, 7, false});
    // Alpha 1 to 255 with weight RoundHalfAway(127.5) = 128:
    // (256 + 127 + 128 x 254 + 127 - 0) >> 8 = 128.
    const TRkPtr<CDbColorFill> half = RkCast<CDbColorFill>(fill->Interpolate(FillDict({0xFFFF0000, 80, 1}).Get(), 0.5));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->GetParamValues().color, 0x80FF0000u);
    EXPECT_EQ(half->GetParamValues().opacity, 50);
    EXPECT_EQ(half->GetParamValues().blendMode, 7) << "the blend mode stays";
    EXPECT_FALSE(half->IsVisible()) << "visibility stays";
    TRkPtr<CRkDict> noOpacity = FillDict({});
    noOpacity->RemoveKey(CDbColorFill::OpacityKey());
    // A missing opacity counts as 0, not as the default 100: with weight 1.0 the result is wholly
    // the target's value.
    EXPECT_EQ(RkCast<CDbColorFill>(fill->Interpolate(noOpacity.Get(), 1.0))->GetParamValues().opacity, 0);
    // Without a target the effect itself comes back, not a copy. The cast gives both sides the
    // same interface type for comparing addresses.
    EXPECT_EQ(fill->Interpolate(nullptr, 0.3).Get(), static_cast<IDbEffectLook*>(fill.Get()));

    // The colour's alpha takes part in equality though it is never drawn.
    EXPECT_FALSE(Fill({0x01FF0000})->IsEqual(Fill({0xFFFF0000}).Get()));
    EXPECT_TRUE(Fill({0x01FF0000})->IsEqual(Fill({0x01FF0000}).Get()));
    EXPECT_FALSE(Fill({})->IsEqual(Fill({0xFFFF0000, 99}).Get()));
    EXPECT_FALSE(Fill({})->IsEqual(Fill({0xFFFF0000, 100, 1}).Get()));

    CMatrix3x3 twice;
    twice.SetScale(2.0, 2.0);
    EXPECT_EQ(fill->CloneTransformed(nullptr, 1).Get(), static_cast<IDbLook*>(fill.Get()));
    // With 8 as the second argument even a real matrix returns the same object; with 1 it yields a
    // separate but equal one.
    EXPECT_EQ(fill->CloneTransformed(&twice, 8).Get(), static_cast<IDbLook*>(fill.Get()));
    const TRkPtr<IDbLook> scaled = fill->CloneTransformed(&twice, 1);
    EXPECT_NE(scaled.Get(), static_cast<IDbLook*>(fill.Get()));
    EXPECT_TRUE(fill->IsEqual(scaled.Get())) << "a matrix changes nothing";
    EXPECT_TRUE(fill->IsEqual(UDbLook::Clone(fill.Get()).Get()));
}

TEST_F(ColorFill, ColoursAndNames) {
    const TRkPtr<CDbColorFill> fill = Fill({0x80123456});
    // Neither call changes the stored colour, since the replacement below still finds 0x123456.
    // The third check uses 0x336699, whose channels are multiples of 0x33 and so are web-safe
    // already.
    EXPECT_FALSE(fill->SnapColorsToWebSafe(false));
    EXPECT_TRUE(fill->SnapColorsToWebSafe(true));
    EXPECT_FALSE(Fill({0xFF336699})->SnapColorsToWebSafe(true));
    const uint32_t blue = 0xFF0000FF;
    EXPECT_FALSE(fill->ReplaceColor(0xFF123450, &blue));
    // The search compares RGB only: alpha 0x00 finds a colour stored with 0x80. The replacement
    // gives its RGB and the stored alpha stays, hence 0x800000FF.
    EXPECT_TRUE(fill->ReplaceColor(0x00123456, &blue));
    EXPECT_EQ(fill->GetParamValues().color, 0x800000FFu);

    CRkResourceModule module;
    module.AddString(10946, u"Adjust Color");
    module.AddString(11185, u"Color Fill");
    // The scope must be open while the names are fetched. It is declared after the module, so it
    // ends before the module is destroyed.
    CRkResourceModuleScope scope(module);
    const TRkPtr<CDbColorFill> named = CDbColorFill::Create(nullptr);
    EXPECT_EQ(named->GetCategory()->View(), std::u16string_view(u"Adjust Color"));
    EXPECT_EQ(named->GetInternalName()->View(), std::u16string_view(u"Color Fill"));
    // The addresses are compared: the user name is the very same string object as the internal
    // name.
    EXPECT_EQ(named->GetUserName().Get(), named->GetInternalName().Get());
    EXPECT_EQ(named->GetDisplayName()->View(), std::u16string_view(u"Adjust Color"));
    IRect out{};
    named->GetAffectedRect(nullptr, kSquare, out);
    EXPECT_EQ(out.right, kSquare.right);
    EXPECT_EQ(out.top, kSquare.top);
}

}  // namespace
