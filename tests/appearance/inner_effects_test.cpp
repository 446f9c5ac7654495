/*
 * Checks the inner shadow and inner glow effects against reference models that rebuild each result
 * from simple mask steps. Two helpers turn a parameter struct into a dictionary; a test creates
 * the effect from it, applies it to a 40 x 40 square and compares the image with the model pixel
 * by pixel. Further tests cover parameter limits, identity, interpolation, scaling, colours and
 * resource names. The fixture prepares the compositing tables and installs live preferences before
 * each test body, because the glow takes its tolerance from there.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string_view>
#include <vector>

#include "appearance/bevel_effect.h"
#include "appearance/inner_glow.h"
#include "appearance/mask_model.h"
#include "appearance/shadow_effect.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/code_of.h"
#include "framework/containers/dict.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/resources.h"
#include "raster/compositing_tables.h"

namespace {

using UMaskModel::Plane;

// Four transparent pixels surround the square on each side, so shadow or glow that spills over the
// edge lands inside the compared area.
constexpr IRect kCanvas = {0, 0, 48, 48};
constexpr IRect kSquare = {4, 4, 44, 44};  // 40 x 40
constexpr uint32_t kSquareColour = 0xFF3366CC;

// The 40 x 40 square on a transparent canvas; soft adds a two-pixel ring of
// alpha 128 inside its edge and a transparent hole in it.
TRkPtr<CDbImage> Square(bool soft) {
    // Mode 1 overwrites instead of blending, and the soft variant depends on that: filling with a
    // transparent colour is what cuts the hole. Order matters too. The half-transparent fill
    // covers the whole square, the opaque one then leaves just its two-pixel rim showing, and the
    // 6 x 6 hole comes last.
    TRkPtr<CDbImage> image = CDbImage::Create(kCanvas, 0x00FFFFFF);
    image->FillRect(kSquare, kSquareColour, 1);
    if (soft) {
        image->FillRect(kSquare, 0x80FF8000, 1);
        image->FillRect({6, 6, 42, 42}, kSquareColour, 1);
        image->FillRect({20, 24, 26, 30}, 0x00FFFFFF, 1);
    }
    return image;
}

// Returns the pixels row by row from the top left of the image's own bounds, which is the order
// the models index by. The stride handed to the copy is in bytes, hence the factor 4.
std::vector<uint32_t> PixelsOf(const CDbImage& image) {
    const IRect b = image.GetPixelBounds();
    std::vector<uint32_t> pixels(size_t(b.right - b.left) * size_t(b.bottom - b.top));
    image.CopyPixelsOut(b, pixels.data(), uint32_t(b.right - b.left) * 4);
    return pixels;
}

// The plane is created over the image's pixel bounds, so its values and the pixel list have the
// same length and order and one flat index serves both.
Plane AlphaOf(const CDbImage& image) {
    Plane p = UMaskModel::Filled(image.GetPixelBounds(), 0);
    const std::vector<uint32_t> pixels = PixelsOf(image);
    for (size_t i = 0; i < pixels.size(); ++i)
        p.values[i] = uint8_t(pixels[i] >> 24);
    return p;
}

// Compares edge by edge without stopping, so a failure shows each edge that differs.
void ExpectRect(const IRect& got, const IRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

// The expected list must be row by row over bounds: on the 48-wide canvas pixel (5, 2) is entry 2
// x 48 + 5 = 101. The loop stops at the first wrong pixel to keep the output short. That stop
// leaves this helper only, so the calling test goes on.
void ExpectPixels(const CDbImage& got, const IRect& bounds, const std::vector<uint32_t>& want) {
    ExpectRect(got.GetPixelBounds(), bounds);
    const int32_t w = bounds.right - bounds.left;
    for (int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (int32_t x = bounds.left; x < bounds.right; ++x)
            ASSERT_EQ(got.GetPixel(x, y), want[size_t(y - bounds.top) * size_t(w) + size_t(x - bounds.left)])
                << x << "," << y;
}

// Gives each test filled compositing tables and a known selection tolerance, and removes the live
// preferences afterwards so that a tolerance set here does not reach later tests.
class InnerEffects : public ::testing::Test {
protected:
    // The glow reads its tolerance from the live preferences; 1 is what the
    // embedded list ships.
    void SetUp() override {
        UCompositing::InitTables();
        SetTolerance(1);
    }
    void TearDown() override { UPrefs::SetLivePrefs(nullptr); }
    // Installs a fresh preferences object instead of editing the current one, so a test can call
    // it again midway to change the tolerance. The cast is needed because the interned key is
    // const while the pointer type is not.
    static void SetTolerance(int32_t tolerance) {
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetLong(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kPrefSelectionAdjustTolerance))), tolerance);
        UPrefs::SetLivePrefs(prefs);
    }
};

// ---- Inner shadow -------------------------------------------------------

struct ShadowParams {
    // The field order is part of the contract, since the tests fill this struct by position: {4,
    // 7, 315, 1} means blur, distance, angle, type. Type 1 is the knock-out.
    int32_t blur = 4, distance = 7, angle = 315, type = 0;
    uint32_t colour = 0xA5000000;
};

// Writes seven keys, the same number GetParams gives back. The id can be replaced to build a drop
// shadow dictionary with otherwise identical values.
TRkPtr<CRkDict> ShadowDict(const ShadowParams& p, const RkGuid& id = CDbInnerShadow::kClassId) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetGUID(EffectKeyObject(kKeyEffectZelID), id);
    dict->SetBool(EffectKeyObject(kKeyEffectIsVisible), true);
    dict->SetLong(EffectKeyObject(kKeyShadowType), p.type);
    dict->SetColor(EffectKeyObject(kKeyShadowColor), p.colour);
    dict->SetLong(EffectKeyObject(kKeyShadowBlur), p.blur);
    dict->SetLong(EffectKeyObject(kKeyShadowDistance), p.distance);
    dict->SetLong(EffectKeyObject(kKeyShadowAngle), p.angle);
    return dict;
}

// The inner shadow from its steps: A the alpha, M = A blurred and moved,
// N = 255 - M over A's bounds; knocking out the colour through A x N onto
// transparent white, else the source drawn and the colour laid over it
// through N in mode 6.
std::vector<uint32_t> InnerShadowModel(const CDbImage& source, const CDbInnerShadow& shadow) {
    // Offsets and blur come from the effect's own getters, so this model checks the masks and the
    // compositing. The direction an angle leads to is checked in InnerShadowEdgeCases.
    const Plane a = AlphaOf(source);
    // A negative blur counts as 0 here, which is what the -3 case relies on.
    const Plane m = UMaskModel::Moved(UMaskModel::Blur(a, std::max(shadow.GetBlur(), 0)), shadow.GetOffsetX(),
                                      shadow.GetOffsetY());
    // Starting from a plane of 255 over the source's bounds makes N full wherever the moved mask
    // does not reach. A shadow pushed right off the square therefore covers its whole inside.
    const Plane n = UMaskModel::Subtract(UMaskModel::Filled(a.bounds, 255), m);
    const std::vector<uint32_t> pixels = PixelsOf(source);
    std::vector<uint32_t> out(pixels.size());
    for (int32_t y = a.bounds.top; y < a.bounds.bottom; ++y)
        for (int32_t x = a.bounds.left; x < a.bounds.right; ++x) {
            const size_t i = size_t(y - a.bounds.top) * size_t(a.Width()) + size_t(x - a.bounds.left);
            // The knock-out has to weight N by the source alpha itself, because a normal fill adds
            // alpha and would otherwise paint the canvas around the square. The other branch needs
            // no such weight: mode 6 keeps the alpha already there.
            if (shadow.GetType() == 1)
                out[i] = UMaskModel::Fill(0x00FFFFFF, shadow.GetColor(), 0,
                                          uint8_t(UBlendModel::Mul8(a.At(x, y), n.At(x, y))));
            else
                out[i] = UMaskModel::Fill(UMaskModel::Draw(0x00FFFFFF, pixels[i]), shadow.GetColor(), 6, n.At(x, y));
        }
    return out;
}

TEST_F(InnerEffects, InnerShadowAgainstItsSteps) {
    // Omitted trailing fields keep the defaults of ShadowParams. In the case moved off the square,
    // a distance of 60 at 45 degrees is about 42 pixels on each axis, more than the 40-pixel side,
    // so the moved mask no longer overlaps the element.
    constexpr struct { ShadowParams p; bool soft; const char* why; } kCases[] = {
        {{}, false, "defaults"},
        {{}, true, "defaults on the soft square"},
        {{4, 7, 315, 1}, false, "knock-out"},
        {{3, 9, 200, 1, 0xFF00C000}, true, "knock-out on the soft square, opaque green"},
        {{2, 10, 0}, false, "to the right"},
        {{-3, 7, 135}, true, "a negative blur acts as none"},
        {{1, 60, 45, 0, 0x80FF0000}, false, "moved off the square: the whole inside is shadow"},
        {{0, 0, 0}, true, "no blur, no offset"},
    };
    for (const auto& c : kCases) {
        // Adds the case's description to a failure message, since the pixel coordinates alone
        // would not tell which row failed.
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbInnerShadow> shadow = CDbInnerShadow::Create(ShadowDict(c.p).Get());
        const TRkPtr<CDbImage> source = Square(c.soft);
        const TRkPtr<CDbImage> got = shadow->Apply(nullptr, *source, nullptr);
        ASSERT_TRUE(got);
        ExpectPixels(*got, kCanvas, InnerShadowModel(*source, *shadow));
    }
}

TEST_F(InnerEffects, InnerShadowEdgeCases) {
    // Opaque, no offset, no blur: N is 0 over the element, which comes back;
    // outside it every alpha stays 0.
    const TRkPtr<CDbImage> square = Square(false);
    const TRkPtr<CDbImage> same = CDbInnerShadow::Create(ShadowDict({0, 0, 0}).Get())->Apply(nullptr, *square, nullptr);
    for (int32_t y = kCanvas.top; y < kCanvas.bottom; ++y)
        for (int32_t x = kCanvas.left; x < kCanvas.right; ++x) {
            const uint32_t want = square->GetPixel(x, y);
            // Where the source is transparent just the alpha is compared, as the colour under
            // alpha 0 is not fixed; elsewhere the whole pixel must match.
            ASSERT_EQ(want >> 24 == 0 ? same->GetPixel(x, y) >> 24 : same->GetPixel(x, y), want >> 24 == 0 ? 0 : want)
                << x << "," << y;
        }

    // The defaults (offset 4, 4) darken the top and left inside edges only.
    const TRkPtr<CDbImage> shaded = CDbInnerShadow::Create(nullptr)->Apply(nullptr, *square, nullptr);
    // With offset (4, 4) the pixel (5, 20) takes its mask from (1, 16), outside the square, so it
    // gets shadow. The pixel (42, 20) takes it from (38, 16), far enough inside the right edge at
    // 44 that a blur of 4 still leaves the mask full.
    EXPECT_NE(shaded->GetPixel(5, 20), kSquareColour);
    EXPECT_NE(shaded->GetPixel(20, 5), kSquareColour);
    EXPECT_EQ(shaded->GetPixel(42, 20), kSquareColour);
    EXPECT_EQ(shaded->GetPixel(20, 42), kSquareColour);
    EXPECT_EQ(shaded->GetPixel(24, 24), kSquareColour);
    EXPECT_EQ(shaded->GetPixel(2, 2) >> 24, 0u) << "nothing outside the element";

    // The bounds are the source's whatever the offset and blur.
    for (const ShadowParams& p : {ShadowParams{2, INT_MAX, 315}, ShadowParams{INT_MAX, INT_MIN, 1, 1}}) {
        const TRkPtr<CDbInnerShadow> far = CDbInnerShadow::Create(ShadowDict(p).Get());
        ExpectRect(far->Apply(nullptr, *square, nullptr)->GetPixelBounds(), kCanvas);
        // Starts out empty, so the comparison passes only if the call fills it in.
        IRect out{};
        far->GetAffectedRect(nullptr, kSquare, out);
        ExpectRect(out, kSquare);
    }

    // Knocking out a fully transparent source leaves every alpha 0 (the
    // fill through weight 0 writes the colour's RGB, so only alpha is
    // compared).
    const TRkPtr<CDbImage> clear = CDbImage::Create(kCanvas, 0x00FFFFFF);
    const TRkPtr<CDbImage> knocked = CDbInnerShadow::Create(ShadowDict({4, 7, 315, 1}).Get())->Apply(nullptr, *clear, nullptr);
    for (uint32_t pixel : PixelsOf(*knocked))
        ASSERT_EQ(pixel >> 24, 0u);

    // Trimming a fully transparent image leaves it without pixels. Applying the effect to that
    // must fail with this code instead of returning an empty image.
    const TRkPtr<CDbImage> empty = CDbImage::Create({0, 0, 2, 2}, 0x00FFFFFF);
    empty->TrimTransparentMargins();
    EXPECT_EQ(CodeOf([&] { CDbInnerShadow::Create(nullptr)->Apply(nullptr, *empty, nullptr); }), 0x80040001u);
}

TEST_F(InnerEffects, InnerShadowIsItsOwnKind) {
    // Both effects get identical values and differ in their class id alone, so any mismatch below
    // comes from the kind of effect.
    const TRkPtr<CDbInnerShadow> inner = CDbInnerShadow::Create(ShadowDict({4, 7, 315, 1}).Get());
    const TRkPtr<CDbShadowEffect> drop = CDbShadowEffect::Create(ShadowDict({4, 7, 315, 1}, CDbShadowEffect::kClassId).Get());
    // Blur, distance and angle differ here and it still matches; the next two lines show that the
    // type and the id do count.
    EXPECT_TRUE(inner->MatchesParams(ShadowDict({0, 0, 0, 1}).Get()));
    EXPECT_FALSE(inner->MatchesParams(ShadowDict({4, 7, 315, 0}).Get()));
    EXPECT_FALSE(inner->MatchesParams(ShadowDict({4, 7, 315, 1}, CDbShadowEffect::kClassId).Get()));
    EXPECT_FALSE(drop->MatchesParams(ShadowDict({4, 7, 315, 1}).Get()));
    // Equality is asked from both sides, because each class has to reject the other by itself.
    EXPECT_FALSE(inner->IsEqual(drop.Get()));
    EXPECT_FALSE(drop->IsEqual(inner.Get()));
    EXPECT_TRUE(inner->IsEqual(CDbInnerShadow::Create(ShadowDict({4, 7, 315, 1}).Get()).Get()));
    EXPECT_EQ(inner->GetReadOnlyFlag(), 0);

    const TRkPtr<CRkDict> params = inner->GetParams();
    // The count catches a key that is added or dropped: id, visibility, type, colour, blur,
    // distance and angle.
    EXPECT_EQ(params->GetCount(), 7);
    // This text form has no dash between the last two groups, so the expected string must keep
    // exactly this spelling.
    EXPECT_EQ(CRkString::FromGUID(params->GetGUID(EffectKey(kKeyEffectZelID)))->View(),
              std::u16string_view(u"{5600f702-774c-11d3-baad0000861f4d01}"));

    // Copies, interpolations and scaled copies stay inner shadows.
    CMatrix3x3 twice;
    // A scale of 2 doubles the lengths: blur 4 becomes 8 and distance 7 becomes 14.
    twice.SetScale(2.0, 2.0);
    const TRkPtr<CDbInnerShadow> scaled =
        RkCast<CDbInnerShadow>(inner->CloneTransformed(&twice, UDbLook::kCloneCopy));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->GetBlur(), 8);
    EXPECT_EQ(scaled->GetDistance(), 14);
    EXPECT_TRUE(RkCast<CDbInnerShadow>(inner->Interpolate(ShadowDict({0, 0, 0, 1}).Get(), 0.5)));
    // With no matrix and flag 1 nothing has to change, and the same object comes back rather than
    // a copy.
    EXPECT_EQ(inner->CloneTransformed(nullptr, 1).Get(), static_cast<IDbLook*>(inner.Get()));
}

TEST_F(InnerEffects, InnerShadowNames) {
    // The module is declared before the scope, so it is destroyed after it and outlives the
    // lookups.
    CRkResourceModule module;
    module.AddString(10150, u"Shadow and Glow");
    module.AddString(10587, u"Other Shadow");
    module.AddString(10591, u"Inner Shadow");
    CRkResourceModuleScope scope(module);
    const TRkPtr<CDbInnerShadow> inner = CDbInnerShadow::Create(nullptr);
    // For type 0 the display name is the category text, not the internal name. Type 2 below shows
    // its own string instead.
    EXPECT_EQ(inner->GetCategory()->View(), std::u16string_view(u"Shadow and Glow"));
    EXPECT_EQ(inner->GetInternalName()->View(), std::u16string_view(u"Inner Shadow"));
    EXPECT_EQ(inner->GetDisplayName()->View(), std::u16string_view(u"Shadow and Glow"));
    EXPECT_EQ(CDbInnerShadow::Create(ShadowDict({4, 7, 315, 2}).Get())->GetDisplayName()->View(),
              std::u16string_view(u"Other Shadow"));
}

// ---- Inner glow ---------------------------------------------------------

struct GlowParams {
    // Filled by position like ShadowParams: softness, width, start, contrast, colour. A start of 0
    // selects the glow from the edge, any other value a band.
    int32_t softness = 4, width = 4, start = 0, contrast = 65;
    uint32_t colour = 0xFF000000;
};

// The colour and the contrast are stored under keys named for the bevel, so a bevel dictionary
// differs from this one by its id, which the parameter test makes use of.
TRkPtr<CRkDict> GlowDict(const GlowParams& p) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetGUID(EffectKeyObject(kKeyEffectZelID), CDbInnerGlow::kClassId);
    dict->SetBool(EffectKeyObject(kKeyEffectIsVisible), true);
    dict->SetColor(EffectKeyObject(kKeyOuterBevelColor), p.colour);
    dict->SetLong(EffectKeyObject(kKeyMaskSoftness), p.softness);
    dict->SetLong(EffectKeyObject(kKeyGlowWidth), p.width);
    dict->SetLong(EffectKeyObject(kKeyGlowStartDistance), p.start);
    dict->SetLong(EffectKeyObject(kKeyBevelContrast), p.contrast);
    return dict;
}

// The glow from its steps: A the alpha cut above the tolerance, R the source
// on transparent white, G the colour with alpha from the contrast.
std::vector<uint32_t> InnerGlowModel(const CDbImage& source, const GlowParams& p, uint8_t tol, uint32_t glowAlpha) {
    const Plane alpha = AlphaOf(source);
    // The cut plane decides where the shape lies; the uncut alpha is kept as well, because the
    // band is limited by it later.
    const Plane a = UMaskModel::ModifySelection(alpha, 0, 5, tol);
    // The colour's own alpha is dropped: 0x00FF0000 at contrast 100 becomes 0xFFFF0000. The alpha
    // is passed in as a worked number, so the effect's contrast arithmetic is not simply repeated
    // here.
    const uint32_t g = (glowAlpha << 24) | (p.colour & 0xFFFFFF);
    // Width 1 acts as 2, the same lower limit the effect applies when it reads a dictionary.
    const int32_t width = std::max(p.width, 2);
    Plane m;
    uint8_t mode;
    if (p.start != 0) {
        // Shrinks the shape to the middle line of the band, then takes a border of the full width
        // around it. Start 3 and width 6 shrink by 3 + 3 = 6, and the border reaches from 3 to 9
        // pixels in. Start -2 and width 5 shrink by -2 + 2 = 0, which centres the band on the edge
        // itself.
        m = UMaskModel::ModifySelection(a, p.start + width / 2, 1, tol);
        m = UMaskModel::ModifySelection(m, width, 4, tol);
        // The blur and a band near the edge can reach outside the shape. Limiting the mask by the
        // source alpha must come after the blur, since mode 0 would otherwise give transparent
        // pixels alpha.
        m = UMaskModel::Intersect(UMaskModel::Blur(m, p.softness), alpha);
        mode = 0;
    } else {
        // Here the glow is what remains outside a shrunken, blurred core, so it is strongest at
        // the rim and fades inwards. The inverted mask is also full outside the shape, which is
        // harmless because mode 6 does not raise alpha.
        m = UMaskModel::Blur(UMaskModel::ModifySelection(a, width, 1, tol), p.softness);
        m = UMaskModel::Subtract(UMaskModel::Filled(alpha.bounds, 255), m);
        mode = 6;
    }
    const std::vector<uint32_t> pixels = PixelsOf(source);
    std::vector<uint32_t> out(pixels.size());
    for (int32_t y = alpha.bounds.top; y < alpha.bounds.bottom; ++y)
        for (int32_t x = alpha.bounds.left; x < alpha.bounds.right; ++x) {
            const size_t i = size_t(y - alpha.bounds.top) * size_t(alpha.Width()) + size_t(x - alpha.bounds.left);
            out[i] = UMaskModel::Fill(UMaskModel::Draw(0x00FFFFFF, pixels[i]), g, mode, m.At(x, y));
        }
    return out;
}

TEST_F(InnerEffects, InnerGlowAgainstItsSteps) {
    // The alpha column is worked by hand from the contrast, rounding down: 50 gives 127 (127.5)
    // and 80 gives 204.
    constexpr struct { GlowParams p; bool soft; uint32_t alpha; const char* why; } kCases[] = {
        {{}, false, 165, "defaults: from the edge, contrast 65"},
        {{}, true, 165, "defaults on the soft square"},
        {{2, 6, 3, 100, 0x00FF0000}, false, 255, "a band 6 wide from 3 in; the colour's alpha unused"},
        {{3, 4, 2, 50, 0xFF20E040}, true, 127, "a band on the soft square"},
        {{0, 1, 0, 80, 0xFFFFFFFF}, true, 204, "width 1 read as 2, no softness"},
        {{1, 5, -2, 200, 0xFF0000FF}, false, 255, "a negative start, contrast held to 100"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbInnerGlow> glow = CDbInnerGlow::Create(GlowDict(c.p).Get());
        const TRkPtr<CDbImage> source = Square(c.soft);
        const TRkPtr<CDbImage> got = glow->Apply(nullptr, *source, nullptr);
        ASSERT_TRUE(got);
        // The tolerance 1 has to agree with what SetUp installed, because the effect reads it from
        // the preferences and the model is told it here.
        ExpectPixels(*got, kCanvas, InnerGlowModel(*source, c.p, 1, c.alpha));
    }
}

// Alpha = clamp(contrast, 0, 100) x 255 / 100 in integers: 100 gives 255
// (in doubles 100 x 2.55 truncates to 254), 65 gives 165, values past 100
// are held instead of wrapping.
TEST_F(InnerEffects, InnerGlowAlphaFromTheContrast) {
    // The two integer extremes show that the contrast is limited before it is multiplied; the
    // other order would overflow.
    constexpr struct { int32_t contrast; uint32_t alpha; } kCases[] = {
        {0, 0}, {65, 165}, {100, 255}, {101, 255}, {200, 255}, {-1, 0}, {50, 127}, {INT_MIN, 0}, {INT_MAX, 255}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.contrast);
        const TRkPtr<CDbInnerGlow> glow = CDbInnerGlow::Create(GlowDict({4, 4, 0, c.contrast, 0x80123456}).Get());
        // The 0x80 of the given colour must not survive: its top byte is replaced by the alpha
        // from the contrast.
        EXPECT_EQ(glow->GetGlowColor(), (c.alpha << 24) | 0x123456u);
        EXPECT_EQ(glow->GetParamValues().contrast, c.contrast) << "stored as read";
    }
}

TEST_F(InnerEffects, InnerGlowKeepsOrGivesAlpha) {
    // From the edge (mode 6) every pixel keeps the source's alpha.
    const TRkPtr<CDbImage> soft = Square(true);
    const TRkPtr<CDbImage> edge = CDbInnerGlow::Create(nullptr)->Apply(nullptr, *soft, nullptr);
    const std::vector<uint32_t> before = PixelsOf(*soft), after = PixelsOf(*edge);
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;

    // With a start distance the band is filled normally: on a uniform alpha
    // 128 square a band pixel gains alpha. Mask Mul8(255, 128) = 128, colour
    // weight Mul8(165, 128) = 83, alpha 83 + 128 - Mul8(83, 128) = 169.
    const TRkPtr<CDbImage> half = CDbImage::Create(kCanvas, 0x00FFFFFF);
    half->FillRect(kSquare, 0x80FFFFFF, 1);
    // Shrinks by 1 + 4 / 2 = 3 and takes a border of 4, so the band lies 1 to 5 pixels inside the
    // edge, well away from the centre tested below.
    const TRkPtr<CDbImage> band = CDbInnerGlow::Create(GlowDict({0, 4, 1}).Get())->Apply(nullptr, *half, nullptr);
    std::vector<uint32_t> alphas;
    for (uint32_t pixel : PixelsOf(*band))
        alphas.push_back(pixel >> 24);
    // Looks for the worked alpha anywhere in the image, so it does not depend on the exact column
    // of the band; the full comparison at the end fixes the positions.
    EXPECT_NE(std::find(alphas.begin(), alphas.end(), 169u), alphas.end());
    EXPECT_EQ(band->GetPixel(24, 24) >> 24, 128u) << "the core is left alone";
    ExpectPixels(*band, kCanvas, InnerGlowModel(*half, {0, 4, 1}, 1, 165));
}

// With the shipped tolerance 1 a pixel of alpha 1 lies outside the shape;
// alpha 2 lies inside, so the band is built from it.
TEST_F(InnerEffects, InnerGlowToleranceFromThePreferences) {
    for (uint32_t alpha : {1u, 2u}) {
        for (int32_t tolerance : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << ", tolerance " << tolerance);
            // Must come before the effect is created and applied, as the glow reads the live
            // preferences.
            SetTolerance(tolerance);
            const TRkPtr<CDbImage> faint = CDbImage::Create(kCanvas, 0x00FFFFFF);
            faint->FillRect(kSquare, (alpha << 24) | 0xFFFFFF, 1);
            const GlowParams p{0, 4, 2, 100, 0xFF000000};
            const TRkPtr<CDbImage> got = CDbInnerGlow::Create(GlowDict(p).Get())->Apply(nullptr, *faint, nullptr);
            const std::vector<uint32_t> want = InnerGlowModel(*faint, p, uint8_t(tolerance), 255);
            ExpectPixels(*got, kCanvas, want);
            // Strictly greater: alpha 1 at tolerance 1 is outside, while the other three
            // combinations are inside.
            const bool inside = alpha > uint32_t(tolerance);
            // The square starts at column 4, so column 8 is 4 pixels in, the middle of a band
            // running from 2 to 6. If the shape is empty after the cut, there is no band and the
            // pixel must stay as it was.
            EXPECT_EQ(got->GetPixel(8, 24) != faint->GetPixel(8, 24), inside);
        }
    }
}

TEST_F(InnerEffects, InnerGlowParameters) {
    const TRkPtr<CDbInnerGlow> defaults = CDbInnerGlow::Create(nullptr);
    EXPECT_TRUE(defaults->GetParamValues() == CDbInnerGlow::SParams{});
    EXPECT_TRUE(defaults->IsVisible());
    EXPECT_EQ(defaults->GetParamValues().color, 0xFF000000u);

    // GlowWidth below 2 from a dictionary becomes 2; absent it stays 4.
    constexpr struct { int32_t stored; int32_t want; } kWidths[] = {{1, 2}, {-5, 2}, {2, 2}, {9, 9}};
    for (const auto& c : kWidths) {
        TRkPtr<CRkDict> dict = CRkDict::Create();
        dict->SetLong(EffectKeyObject(kKeyGlowWidth), c.stored);
        const TRkPtr<CDbInnerGlow> glow = CDbInnerGlow::Create(dict.Get());
        // Read back through GetParams, which shows that the raised width is also what gets written
        // out again.
        EXPECT_EQ(glow->GetParams()->GetLong(EffectKey(kKeyGlowWidth)), c.want) << c.stored;
        EXPECT_TRUE(glow->IsVisible()) << "absent EffectIsVisible keeps the default";
    }
    // A missing key is not a stored 0: the width keeps its default 4 and is not raised from 0 to
    // 2.
    EXPECT_EQ(CDbInnerGlow::Create(CRkDict::Create().Get())->GetParams()->GetLong(EffectKey(kKeyGlowWidth)), 4);

    const TRkPtr<CRkDict> params = CDbInnerGlow::Create(GlowDict({7, 8, 9, 10, 0xFF102030}).Get())->GetParams();
    EXPECT_EQ(params->GetCount(), 7);
    EXPECT_EQ(CRkString::FromGUID(params->GetGUID(EffectKey(kKeyEffectZelID)))->View(),
              std::u16string_view(u"{2ba87123-8220-11d3-baad0000861f4d01}"));
    EXPECT_EQ(params->GetColor(EffectKey(kKeyOuterBevelColor)), 0xFF102030u);
    EXPECT_EQ(params->GetLong(EffectKey(kKeyMaskSoftness)), 7);
    EXPECT_EQ(params->GetLong(EffectKey(kKeyGlowStartDistance)), 9);
    EXPECT_EQ(params->GetLong(EffectKey(kKeyBevelContrast)), 10);
    // Writing the parameters out and creating a glow from them must give an equal effect.
    EXPECT_TRUE(CDbInnerGlow::Create(params.Get())->IsEqual(CDbInnerGlow::Create(GlowDict({7, 8, 9, 10, 0xFF102030}).Get()).Get()));
    EXPECT_FALSE(defaults->IsEqual(CDbInnerGlow::Create(GlowDict({4, 4, 0, 66}).Get()).Get()));

    // Only the id matters to MatchesParams.
    TRkPtr<CRkDict> bevel = GlowDict({});
    bevel->SetGUID(EffectKeyObject(kKeyEffectZelID), CDbBevelEffect::kClassId);
    EXPECT_FALSE(defaults->MatchesParams(bevel.Get()));
    // Softness, width, start and contrast all differ, yet the id makes it match. A null dictionary
    // or one without an id does not.
    EXPECT_TRUE(defaults->MatchesParams(GlowDict({1, 9, 3, 0}).Get()));
    EXPECT_FALSE(defaults->MatchesParams(nullptr));
    EXPECT_FALSE(defaults->MatchesParams(CRkDict::Create().Get()));
}

TEST_F(InnerEffects, InnerGlowInterpolationAndCopies) {
    const TRkPtr<CDbInnerGlow> glow = CDbInnerGlow::Create(nullptr);
    // Halfway to {8, 10, 3, 100, white}: trunc of the line, colour weight
    // RoundHalfAway(127.5) = 128: (127 + 128 x 255 + 127) >> 8 = 128.
    const TRkPtr<CDbInnerGlow> half =
        RkCast<CDbInnerGlow>(glow->Interpolate(GlowDict({8, 10, 3, 100, 0xFFFFFFFF}).Get(), 0.5));
    ASSERT_TRUE(half);
    // Start runs from 0 to 3 and gives 1.5, cut to 1; contrast runs from 65 to 100 and gives 82.5,
    // cut to 82.
    EXPECT_EQ(half->GetParamValues().maskSoftness, 6);
    EXPECT_EQ(half->GetParamValues().glowWidth, 7);
    EXPECT_EQ(half->GetParamValues().glowStartDistance, 1);
    EXPECT_EQ(half->GetParamValues().contrast, 82);
    EXPECT_EQ(half->GetParamValues().color, 0xFF808080u);
    // Missing keys read as 0 (a colour as 0x00FFFFFF); the width then comes
    // back as 2.
    const TRkPtr<CDbInnerGlow> toNothing = RkCast<CDbInnerGlow>(glow->Interpolate(CRkDict::Create().Get(), 1.0));
    EXPECT_EQ(toNothing->GetParamValues().glowWidth, 2);
    EXPECT_EQ(toNothing->GetParamValues().color, 0x00FFFFFFu);
    EXPECT_EQ(glow->Interpolate(nullptr, 0.5).Get(), static_cast<IDbEffectLook*>(glow.Get()));

    CMatrix3x3 twice;
    twice.SetScale(2.0, 2.0);
    const TRkPtr<CDbInnerGlow> scaled =
        RkCast<CDbInnerGlow>(CDbInnerGlow::Create(GlowDict({3, 5, -2}).Get())->CloneTransformed(&twice, 1));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->GetParamValues().maskSoftness, 6);
    EXPECT_EQ(scaled->GetParamValues().glowWidth, 10);
    // A negative start is scaled like the other lengths and is not limited to 0.
    EXPECT_EQ(scaled->GetParamValues().glowStartDistance, -4);
    EXPECT_EQ(glow->CloneTransformed(nullptr, 1).Get(), static_cast<IDbLook*>(glow.Get()));
    // Without a matrix the flag decides: 1 returns the glow itself, 9 a separate object that
    // compares equal.
    const TRkPtr<IDbLook> copy = glow->CloneTransformed(nullptr, 9);
    EXPECT_NE(copy.Get(), static_cast<IDbLook*>(glow.Get()));
    EXPECT_TRUE(glow->IsEqual(copy.Get()));
}

// The same refusal, with the same code, as for the inner shadow.
TEST_F(InnerEffects, InnerGlowOfASourceWithoutPixelsFails) {
    const TRkPtr<CDbImage> empty = CDbImage::Create({0, 0, 2, 2}, 0x00FFFFFF);
    empty->TrimTransparentMargins();
    EXPECT_EQ(CodeOf([&] { CDbInnerGlow::Create(nullptr)->Apply(nullptr, *empty, nullptr); }), 0x80040001u);
}

TEST_F(InnerEffects, InnerGlowColours) {
    const TRkPtr<CDbInnerGlow> glow = CDbInnerGlow::Create(GlowDict({4, 4, 0, 65, 0x80123456}).Get());
    // Neither call changes the colour, since the replacement further down still finds 0x123456.
    // With true the result tells whether the colour is off the web-safe steps; 0xFF336699 has
    // channels that are multiples of 0x33 and gives false.
    EXPECT_FALSE(glow->SnapColorsToWebSafe(false));
    EXPECT_TRUE(glow->SnapColorsToWebSafe(true));
    EXPECT_FALSE(CDbInnerGlow::Create(GlowDict({4, 4, 0, 65, 0xFF336699}).Get())->SnapColorsToWebSafe(true));
    // One step off in blue is no match, so the null replacement is not needed.
    EXPECT_FALSE(glow->ReplaceColor(0xFF123457, nullptr));
    const uint32_t green = 0x0000FF00;
    // The match ignores alpha, 0xFF here against the stored 0x80. The replacement then supplies
    // the RGB alone, and the glow keeps its own 0x80.
    EXPECT_TRUE(glow->ReplaceColor(0xFF123456, &green));
    EXPECT_EQ(glow->GetParamValues().color, 0x8000FF00u);
}

TEST_F(InnerEffects, InnerGlowNames) {
    CRkResourceModule module;
    module.AddString(10150, u"Shadow and Glow");
    module.AddString(10853, u"Inner Glow");
    CRkResourceModuleScope scope(module);
    const TRkPtr<CDbInnerGlow> glow = CDbInnerGlow::Create(nullptr);
    EXPECT_EQ(glow->GetCategory()->View(), std::u16string_view(u"Shadow and Glow"));
    EXPECT_EQ(glow->GetInternalName()->View(), std::u16string_view(u"Inner Glow"));
    // Compares pointers: the user name is the same string object as the internal name, not just
    // equal text.
    EXPECT_EQ(glow->GetUserName().Get(), glow->GetInternalName().Get());
    EXPECT_EQ(glow->GetDisplayName()->View(), std::u16string_view(u"Shadow and Glow"));
}

}  // namespace
