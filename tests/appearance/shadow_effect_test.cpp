#include "appearance/shadow_effect.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "appearance/shadow_model.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "document/look/effect_vector.h"
#include "framework/code_of.h"
#include "framework/containers/dict.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/resources.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"
#include "raster/mask.h"

namespace {

struct Params {
    int32_t blur = 4, distance = 7, angle = 315, type = 0;
    uint32_t colour = 0xA5000000;
    bool visible = true;
};

TRkPtr<CRkDict> MakeDict(const Params& p) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetGUID(EffectKeyObject(kKeyEffectZelID), CDbShadowEffect::kClassId);
    dict->SetBool(EffectKeyObject(kKeyEffectIsVisible), p.visible);
    dict->SetLong(EffectKeyObject(kKeyShadowType), p.type);
    dict->SetColor(EffectKeyObject(kKeyShadowColor), p.colour);
    dict->SetLong(EffectKeyObject(kKeyShadowBlur), p.blur);
    dict->SetLong(EffectKeyObject(kKeyShadowDistance), p.distance);
    dict->SetLong(EffectKeyObject(kKeyShadowAngle), p.angle);
    return dict;
}

TRkPtr<CDbShadowEffect> MakeShadow(const Params& p) { return CDbShadowEffect::Create(MakeDict(p).Get()); }

IRect AffectedRect(const CDbShadowEffect& shadow, const IRect& in) {
    IRect out{};
    shadow.GetAffectedRect(nullptr, in, out);
    return out;
}

void ExpectRect(const IRect& got, const IRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

class ShadowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

// Every pixel of the effect's result against the model of its steps.
void ExpectMatchesModel(const CDbShadowEffect& shadow, const CDbImage& source) {
    UShadowModel::Input in;
    in.bounds = source.GetPixelBounds();
    const int32_t w = in.bounds.right - in.bounds.left, h = in.bounds.bottom - in.bounds.top;
    in.pixels.resize(size_t(w) * h);
    source.CopyPixelsOut(in.bounds, in.pixels.data(), uint32_t(w) * 4);
    in.colour = shadow.GetColor();
    in.blur = shadow.GetBlur();
    in.dx = shadow.GetOffsetX();
    in.dy = shadow.GetOffsetY();
    in.knockOut = shadow.GetType() == 1;
    const UShadowModel::Output want = UShadowModel::Evaluate(in);
    TRkPtr<CDbImage> got = shadow.Apply(nullptr, source, nullptr);
    ASSERT_TRUE(got);
    ExpectRect(got->GetPixelBounds(), want.bounds);
    for (int32_t y = want.bounds.top; y < want.bounds.bottom; ++y)
        for (int32_t x = want.bounds.left; x < want.bounds.right; ++x)
            ASSERT_EQ(got->GetPixel(x, y), want.At(x, y)) << x << "," << y;
}

TEST_F(ShadowTest, DefaultsAndTheDictionaryRoundTrip) {
    TRkPtr<CDbShadowEffect> shadow = CDbShadowEffect::Create(nullptr);
    EXPECT_TRUE(shadow->IsVisible());
    EXPECT_EQ(shadow->GetColor(), 0xA5000000u);
    EXPECT_EQ(shadow->GetBlur(), 4);
    EXPECT_EQ(shadow->GetDistance(), 7);
    EXPECT_EQ(shadow->GetAngle(), 315);
    EXPECT_EQ(shadow->GetType(), 0);
    EXPECT_EQ(shadow->GetOffsetX(), 4);
    EXPECT_EQ(shadow->GetOffsetY(), 4);
    EXPECT_EQ(shadow->GetReadOnlyFlag(), 0);
    EXPECT_TRUE(shadow->HasEditableParams());
    EXPECT_TRUE(shadow->IsHostIndependent());

    TRkPtr<CRkDict> params = shadow->GetParams();
    EXPECT_EQ(params->GetCount(), 7);
    EXPECT_EQ(CRkString::FromGUID(params->GetGUID(EffectKey(kKeyEffectZelID)))->View(),
              std::u16string_view(u"{a7944db8-6ce2-11d1-8c76000502701850}"));
    EXPECT_TRUE(params->GetBool(EffectKey(kKeyEffectIsVisible)));
    EXPECT_EQ(params->GetColor(EffectKey(kKeyShadowColor)), 0xA5000000u);
    EXPECT_EQ(params->GetLong(EffectKey(kKeyShadowAngle)), 315);
    TRkPtr<CDbShadowEffect> back = CDbShadowEffect::Create(params.Get());
    EXPECT_TRUE(back->IsEqual(shadow.Get()));
    EXPECT_TRUE(shadow->GetStoredParams()->GetCount() == 7);
}

TEST_F(ShadowTest, SetParamsResetsThenTakesOnlyThePresentKeys) {
    TRkPtr<CDbShadowEffect> shadow = MakeShadow({9, 20, 90, 1, 0xFF123456, false});
    EXPECT_FALSE(shadow->IsVisible());
    TRkPtr<CRkDict> some = CRkDict::Create();
    some->SetLong(EffectKeyObject(kKeyShadowBlur), 2);
    shadow->SetParams(some.Get());
    EXPECT_EQ(shadow->GetBlur(), 2);
    EXPECT_EQ(shadow->GetDistance(), 7);
    EXPECT_EQ(shadow->GetAngle(), 315);
    EXPECT_EQ(shadow->GetType(), 0);
    EXPECT_EQ(shadow->GetColor(), 0xA5000000u);
    EXPECT_TRUE(shadow->IsVisible());
    EXPECT_EQ(shadow->GetOffsetX(), 4);
    // A dictionary without "EffectIsVisible" keeps the default, visible.
    shadow->SetParams(nullptr);
    EXPECT_TRUE(shadow->IsVisible());
}

// dx = trunc(sin(angle + 90) d), dy = trunc(cos(angle + 90) d), worked in
// double precision apart: the products a hair below a whole number lose a
// pixel (60 at 10: 4.999... gives 4; 30 at 10: -4.999... gives -4).
TEST_F(ShadowTest, OffsetsAreTruncatedProducts) {
    constexpr struct { int32_t angle, distance, dx, dy; } kCases[] = {
        {0, 10, 10, 0},   {30, 10, 8, -4},  {60, 10, 4, -8},  {90, 10, 0, -10}, {180, 10, -10, 0},
        {270, 10, 0, 10}, {315, 10, 7, 7},  {90, 7, 0, -7},   {315, 7, 4, 4},   {315, 5, 3, 3},
        {-45, 10, 7, 7}, {315, -7, -4, -4}, {0, 0, 0, 0},
        // Stored values past any canvas: the angle reduced modulo 360
        // (2147483647 mod 360 = 127), the distance held to 32000.
        {INT_MAX, 10, -6, -7}, {127, 10, -6, -7}, {315, INT_MAX, 22627, 22627},
        {315, INT_MIN, -22627, -22627}, {INT_MIN, 10, -6, 7}, {-128, 10, -6, 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.angle << " at " << c.distance);
        TRkPtr<CDbShadowEffect> shadow = MakeShadow({4, c.distance, c.angle});
        EXPECT_EQ(shadow->GetOffsetX(), c.dx);
        EXPECT_EQ(shadow->GetOffsetY(), c.dy);
        EXPECT_EQ(shadow->GetDistance(), c.distance) << "the stored value is kept";
    }
}

TEST_F(ShadowTest, AffectedRectUnitesTheSourceWithTheMovedGrownShadow) {
    constexpr struct { int32_t blur, distance, angle; IRect in, want; const char* why; } kCases[] = {
        {4, 7, 315, {0, 0, 10, 10}, {0, 0, 18, 18}, "defaults: dx = dy = 4, blur 4"},
        {0, 10, 0, {0, 0, 10, 10}, {0, 0, 20, 10}, "to the right"},
        {0, 7, 90, {5, 5, 8, 8}, {5, -2, 8, 8}, "above"},
        {2, 10, 180, {0, 0, 4, 4}, {-12, -2, 4, 6}, "to the left, grown"},
        {-2, 7, 315, {0, 0, 6, 6}, {0, 0, 10, 10}, "a negative blur counts as 0"},
        {INT_MAX, 0, 0, {0, 0, 1, 1}, {-1024, -1024, 1025, 1025}, "blur held to 1024"},
        {1024, INT_MAX, 315, {INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX},
         {INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX}, "saturates at the 32-bit edge"},
        {0, 7, 315, {0, 0, 0, 0}, {0, 0, 4, 4}, "an empty rectangle unites"},
        {0, 7, 315, {10, 10, 0, 0}, {10, 10, 0, 0}, "an inverted one stays"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        ExpectRect(AffectedRect(*MakeShadow({c.blur, c.distance, c.angle}), c.in), c.want);
    }
}

// The list hands one rectangle to each effect as input and output: the
// shadow reads it whole before writing, so two shadows in one list give what
// the two computed apart give.
TEST_F(ShadowTest, OneRectangleAsInputAndOutputInAList) {
    TRkPtr<CDbShadowEffect> first = MakeShadow({3, 10, 0});
    TRkPtr<CDbShadowEffect> second = MakeShadow({2, 7, 90});
    TRkPtr<CDbEffectVector> list = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    list->Append(first);
    list->Append(second);
    const IRect apart = AffectedRect(*second, AffectedRect(*first, {0, 0, 10, 10}));
    ExpectRect(apart, {-2, -12, 25, 13});
    ExpectRect(list->GetAffectedRect(nullptr, {0, 0, 10, 10}), apart);
    IRect same{0, 0, 10, 10};
    first->GetAffectedRect(nullptr, same, same);
    ExpectRect(same, {0, -3, 23, 13});
}

TEST_F(ShadowTest, MatchesOnlyADropShadowOfTheSameType) {
    TRkPtr<CDbShadowEffect> shadow = MakeShadow({4, 7, 315, 1});
    TRkPtr<CRkDict> same = MakeDict({0, 0, 0, 1});
    TRkPtr<CRkDict> otherType = MakeDict({4, 7, 315, 0});
    TRkPtr<CRkDict> otherKind = MakeDict({4, 7, 315, 1});
    otherKind->SetGUID(EffectKeyObject(kKeyEffectZelID), RkGuid{0x7fe61102, 0x6ce2, 0x11d1, {0x8c, 0x76, 0, 5, 2, 0x70, 0x18, 0x50}});
    TRkPtr<CRkDict> noType = CRkDict::Create();
    noType->SetGUID(EffectKeyObject(kKeyEffectZelID), CDbShadowEffect::kClassId);
    TRkPtr<CRkDict> noId = CRkDict::Create();
    noId->SetLong(EffectKeyObject(kKeyShadowType), 1);
    EXPECT_TRUE(shadow->MatchesParams(same.Get()));
    EXPECT_FALSE(shadow->MatchesParams(otherType.Get()));
    EXPECT_FALSE(shadow->MatchesParams(otherKind.Get()));
    EXPECT_FALSE(shadow->MatchesParams(noType.Get()));
    EXPECT_FALSE(shadow->MatchesParams(noId.Get()));
    EXPECT_FALSE(shadow->MatchesParams(nullptr));
}

TEST_F(ShadowTest, InterpolationIsTheStraightLine) {
    TRkPtr<CDbShadowEffect> shadow = MakeShadow({4, 7, 315, 1, 0xA5000000, true});
    EXPECT_EQ(shadow->Interpolate(nullptr, 0.5).Get(), static_cast<IDbEffectLook*>(shadow.Get()));
    TRkPtr<CRkDict> other = MakeDict({10, 20, 45, 0, 0x00FFFFFF, false});
    struct Case { double t; uint32_t colour; int32_t blur, distance, angle; const char* why; };
    // At 0.5, w = 128; alpha: (165 * 256 + 127 - 128 * 165 + 0 - 82) >> 8 = 82,
    // colour channels: (127 + 128 * 255 + 127) >> 8 = 128. The angle goes
    // through 180 (no wrap at 360).
    const Case kCases[] = {
        {0.0, 0xA5000000, 4, 7, 315, "this effect"},
        {1.0, 0x00FFFFFF, 10, 20, 45, "the other exactly"},
        {0.5, 0x52808080, 7, 13, 180, "half way"},
        {0.25, 0x7C404040, 5, 10, 247, "w = 64: 165 - 41.4 = 123.6 rounds to 124; 64.25 to 64"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbShadowEffect> mid = RkCast<CDbShadowEffect>(shadow->Interpolate(other.Get(), c.t));
        ASSERT_TRUE(mid);
        EXPECT_NE(mid.Get(), shadow.Get());
        EXPECT_EQ(mid->GetColor(), c.colour);
        EXPECT_EQ(mid->GetBlur(), c.blur);
        EXPECT_EQ(mid->GetDistance(), c.distance);
        EXPECT_EQ(mid->GetAngle(), c.angle);
        EXPECT_EQ(mid->GetType(), 1) << "type stays";
        EXPECT_TRUE(mid->IsVisible()) << "visibility stays";
    }
    // Keys missing from the other read as the dictionary's defaults: 0, and
    // transparent white for the colour.
    TRkPtr<CRkDict> empty = CRkDict::Create();
    TRkPtr<CDbShadowEffect> toNothing = RkCast<CDbShadowEffect>(shadow->Interpolate(empty.Get(), 1.0));
    EXPECT_EQ(toNothing->GetColor(), 0x00FFFFFFu);
    EXPECT_EQ(toNothing->GetDistance(), 0);
    EXPECT_EQ(toNothing->GetBlur(), 0);
    EXPECT_EQ(toNothing->GetAngle(), 0);
}

TEST_F(ShadowTest, CopiesAndTransforms) {
    TRkPtr<CDbShadowEffect> shadow = MakeShadow({3, 7, 315, 0, 0xFF102030});
    shadow->SetName(CRkString::FromText(u"mine"));
    CMatrix3x3 move;
    move.SetTranslation(5, 6);
    EXPECT_EQ(shadow->CloneTransformed(nullptr, 0).Get(), static_cast<IDbLook*>(shadow.Get()));
    EXPECT_EQ(shadow->CloneTransformed(nullptr, 1).Get(), static_cast<IDbLook*>(shadow.Get()));
    EXPECT_EQ(shadow->CloneTransformed(&move, 1).Get(), static_cast<IDbLook*>(shadow.Get()));
    TRkPtr<IDbLook> copy = UDbLook::Clone(shadow.Get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), static_cast<IDbLook*>(shadow.Get()));
    EXPECT_TRUE(copy->IsEqual(shadow.Get()));
    EXPECT_EQ(copy->GetUserName().Get(), shadow->GetUserName().Get());

    constexpr struct { int32_t blur, distance, angle, wantBlur, wantDistance, wantAngle; } kCases[] = {
        {3, 7, 315, 6, 14, 315}, {4, 7, 90, 8, 14, 90}, {5, 3, 180, 10, 6, 180}, {1, 2, 0, 2, 4, 0},
        // The sign of a length is kept: the shadow stays on its side.
        {-2, -5, 45, -4, -10, 45},
    };
    CMatrix3x3 scale;
    scale.SetScale(2, 2);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.angle);
        TRkPtr<CDbShadowEffect> source = MakeShadow({c.blur, c.distance, c.angle});
        TRkPtr<CDbShadowEffect> scaled = RkCast<CDbShadowEffect>(source->CloneTransformed(&scale, 1));
        ASSERT_TRUE(scaled);
        EXPECT_NE(scaled.Get(), source.Get());
        EXPECT_EQ(scaled->GetBlur(), c.wantBlur);
        EXPECT_EQ(scaled->GetDistance(), c.wantDistance);
        EXPECT_EQ(scaled->GetAngle(), c.wantAngle);
    }
    // Through the identity (flags 9) a negative distance stays negative.
    CMatrix3x3 identity;
    TRkPtr<CDbShadowEffect> back = MakeShadow({-2, -7, 315});
    TRkPtr<IDbLook> same = back->CloneTransformed(&identity, 9);
    EXPECT_NE(same.Get(), static_cast<IDbLook*>(back.Get()));
    EXPECT_TRUE(same->IsEqual(back.Get()));
    EXPECT_EQ(RkCast<CDbShadowEffect>(same)->GetOffsetX(), -4);
    // A 90 degree copy stays 90, so it equals its unscaled twin.
    TRkPtr<CDbShadowEffect> up = MakeShadow({0, 0, 90});
    EXPECT_TRUE(up->CloneTransformed(&scale, 1)->IsEqual(up.Get()));
}

TEST_F(ShadowTest, EqualityComparesNamesAndEveryStoredValue) {
    TRkPtr<CDbShadowEffect> shadow = CDbShadowEffect::Create(nullptr);
    EXPECT_TRUE(shadow->IsEqual(shadow.Get()));
    EXPECT_TRUE(shadow->IsEqual(CDbShadowEffect::Create(nullptr).Get()));
    EXPECT_FALSE(shadow->IsEqual(nullptr));
    EXPECT_FALSE(shadow->IsEqual(CDbEffectVector::Create(nullptr, nullptr, nullptr, 0).Get()));
    const Params kDiffer[] = {{5}, {4, 8}, {4, 7, 316}, {4, 7, 315, 2}, {4, 7, 315, 0, 0xA5000001},
                              {4, 7, 315, 0, 0xA5000000, false}};
    for (const Params& p : kDiffer)
        EXPECT_FALSE(shadow->IsEqual(MakeShadow(p).Get()));
    TRkPtr<CDbShadowEffect> renamed = CDbShadowEffect::Create(nullptr);
    renamed->SetName(CRkString::FromText(u"other"));
    EXPECT_FALSE(shadow->IsEqual(renamed.Get()));
}

TEST_F(ShadowTest, ColourReplacementAndTheWebSafeAnswer) {
    constexpr struct { uint32_t colour, old; bool withNew, want; uint32_t after; } kCases[] = {
        {0xA5102030, 0xFF102030, true, true, 0xA5AABBCC},    // alpha of the old colour ignored
        {0xA5102030, 0xFF102031, true, false, 0xA5102030},
        {0xA5102030, 0x00102030, false, true, 0xA5102030},   // no replacement: only the answer
    };
    for (const auto& c : kCases) {
        TRkPtr<CDbShadowEffect> shadow = MakeShadow({4, 7, 315, 0, c.colour});
        const uint32_t replacement = 0x11AABBCC;
        EXPECT_EQ(shadow->ReplaceColor(c.old, c.withNew ? &replacement : nullptr), c.want);
        EXPECT_EQ(shadow->GetColor(), c.after);
    }
    // False whenever the flag is false; else whether R, G or B is off the
    // multiples of 51. Nothing moves.
    constexpr struct { uint32_t colour; bool withFlag; } kSnaps[] = {
        {0xA5000000, false}, {0x00336699, false}, {0xFF336698, true}, {0xFF010000, true}};
    for (const auto& c : kSnaps) {
        TRkPtr<CDbShadowEffect> shadow = MakeShadow({4, 7, 315, 0, c.colour});
        EXPECT_FALSE(shadow->SnapColorsToWebSafe(false));
        EXPECT_EQ(shadow->SnapColorsToWebSafe(true), c.withFlag);
        EXPECT_EQ(shadow->GetColor(), c.colour);
    }
}

TEST_F(ShadowTest, NamesComeFromTheCurrentStringTable) {
    CRkResourceModule module;
    module.AddString(10150, u"Drop Shadow");
    module.AddString(10587, u"Other Shadow");
    module.AddString(10588, u"Shadow Effect");
    CRkResourceModuleScope scope(module);
    constexpr struct { int32_t type; std::u16string_view want; } kCases[] = {
        {0, u"Drop Shadow"}, {1, u"Drop Shadow"}, {2, u"Other Shadow"}, {-1, u"Other Shadow"}};
    for (const auto& c : kCases) {
        TRkPtr<CDbShadowEffect> shadow = MakeShadow({4, 7, 315, c.type});
        EXPECT_EQ(shadow->GetDisplayName()->View(), c.want);
        EXPECT_EQ(shadow->GetCategory()->View(), std::u16string_view(u"Drop Shadow"));
        EXPECT_EQ(shadow->GetInternalName()->View(), std::u16string_view(u"Shadow Effect"));
        EXPECT_EQ(shadow->GetUserName().Get(), shadow->GetInternalName().Get());
    }
}

// The default colour filled through coverage onto transparent white.
uint32_t DefaultShadowOverNothing(uint8_t coverage) {
    UBlendModel::PixelCase c;
    c.constantSource = true;
    c.hasMask = true;
    c.source = CDbShadowEffect::kDefaultColor;
    c.destination = 0x00FFFFFF;
    c.mask = coverage;
    return UBlendModel::Evaluate(c);
}

TRkPtr<CDbImage> OpaqueSquare(int32_t side, uint32_t colour = 0xFF2060A0) {
    return CDbImage::Create({0, 0, side, side}, colour);
}

TEST_F(ShadowTest, DefaultsOnTheOpaqueSquare) {
    TRkPtr<CDbShadowEffect> shadow = CDbShadowEffect::Create(nullptr);
    TRkPtr<CDbImage> square = OpaqueSquare(10);
    TRkPtr<CDbImage> result = shadow->Apply(nullptr, *square, nullptr);
    ExpectRect(result->GetPixelBounds(), {0, 0, 18, 18});
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(result->GetPixel(x, y), 0xFF2060A0u);
    // Beyond the square the shadow is black below 165: at (12, 12) the tent
    // covers 19 of 25 along each axis (255 * 19 / 25 = 193, 193 * 19 / 25 =
    // 146); the far corner is the last tap only (255 / 25 = 10, 10 / 25 = 0).
    EXPECT_EQ(result->GetPixel(12, 12), DefaultShadowOverNothing(146));
    EXPECT_EQ(result->GetPixel(12, 12) & 0x00FFFFFFu, 0u);
    // Coverage 0 still takes the colour onto the transparent pixel (alpha
    // stays 0). At (17, 2) the taps give 10 across and 10 * 6 / 25 = 2 down:
    // alpha 165 * 2 / 255 rounds to 1.
    EXPECT_EQ(result->GetPixel(17, 17), 0x00000000u);
    EXPECT_EQ(result->GetPixel(0, 17), 0x00000000u);
    EXPECT_EQ(result->GetPixel(17, 2), 0x01000000u);
    ExpectMatchesModel(*shadow, *square);
    EXPECT_EQ(square->GetPixelBounds().right, 10) << "the source is not changed";
}

// A 10 x 10 square's shadow at distance 5 and 315 degrees (dx = dy =
// trunc(3.54) = 3), black at 50 % (alpha 50 * 255 / 100 = 127, as the host
// effect interface makes it), softness 0 and 4: every pixel of the result
// and of the result over white.
TEST_F(ShadowTest, TheSquaresShadowPixelByPixel) {
    for (int32_t blur : {0, 4}) {
        SCOPED_TRACE(blur);
        TRkPtr<CDbShadowEffect> shadow = MakeShadow({blur, 5, 315, 0, 0x7F000000});
        ASSERT_EQ(shadow->GetOffsetX(), 3);
        TRkPtr<CDbImage> square = OpaqueSquare(10);
        ExpectMatchesModel(*shadow, *square);
        TRkPtr<CDbImage> result = shadow->Apply(nullptr, *square, nullptr);
        const IRect area = result->GetPixelBounds();
        ExpectRect(area, blur == 0 ? IRect{0, 0, 13, 13} : IRect{-1, -1, 17, 17});
        if (blur == 0) {
            // By hand: the unblurred shadow is the colour itself; over white,
            // 255 - 255 * 127 / 255 = 128 grey.
            EXPECT_EQ(result->GetPixel(12, 12), 0x7F000000u);
            EXPECT_EQ(result->GetPixel(12, 2), 0x00FFFFFFu);
            EXPECT_EQ(result->GetPixel(9, 9), 0xFF2060A0u);
        }
        TRkPtr<CDbImage> white = CDbImage::Create(area, 0xFFFFFFFF);
        UImageUtils::BlendImageNoMask(*result, *white, area, 255, 0);
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x) {
                UBlendModel::PixelCase c;
                c.source = result->GetPixel(x, y);
                c.destination = 0xFFFFFFFF;
                ASSERT_EQ(white->GetPixel(x, y), UBlendModel::Evaluate(c)) << x << "," << y;
            }
        if (blur == 0) {
            EXPECT_EQ(white->GetPixel(12, 12), 0xFF808080u);
        }
    }
}

TEST_F(ShadowTest, EveryTypeAndShapeAgainstTheModel) {
    // A soft-edged, partly transparent source off the origin.
    TRkPtr<CDbImage> blob = CDbImage::Create({-3, 2, 5, 9}, 0x00FFFFFF);
    std::vector<uint32_t> pixels(8 * 7);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (uint32_t((i * 37) % 256) << 24) | uint32_t(i * 0x030507);
    blob->WritePixels({-3, 2, 5, 9}, pixels.data(), 8 * 4);
    constexpr Params kCases[] = {
        {4, 7, 315, 0}, {4, 7, 315, 1}, {4, 7, 315, 2}, {1, 3, 200, 0, 0xFF3366CC},
        {6, 0, 0, 1, 0x40FF0000}, {0, 12, 45, 0}, {2, 9, 135, 1, 0xFFFFFFFF},
    };
    for (const Params& p : kCases) {
        SCOPED_TRACE(testing::Message() << "blur " << p.blur << " type " << p.type << " angle " << p.angle);
        ExpectMatchesModel(*MakeShadow(p), *blob);
    }
}

TEST_F(ShadowTest, AKnockOutShadowHoldsNothingOfTheElement) {
    TRkPtr<CDbShadowEffect> shadow = MakeShadow({4, 7, 315, 1});
    TRkPtr<CDbImage> result = shadow->Apply(nullptr, *OpaqueSquare(10), nullptr);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(result->GetPixel(x, y), 0x00FFFFFFu) << x << "," << y;
    EXPECT_NE(result->GetPixel(12, 12) >> 24, 0u);
    ExpectMatchesModel(*shadow, *OpaqueSquare(10));
    // Type 2 draws as type 0.
    TRkPtr<CDbImage> plain = MakeShadow({4, 7, 315, 0})->Apply(nullptr, *OpaqueSquare(10), nullptr);
    TRkPtr<CDbImage> other = MakeShadow({4, 7, 315, 2})->Apply(nullptr, *OpaqueSquare(10), nullptr);
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 18; ++x)
            ASSERT_EQ(other->GetPixel(x, y), plain->GetPixel(x, y));
}

// A negative blur leaves the silhouette sharp and the rectangle unshrunk:
// the 6 x 6 square's shadow reaches (10, 10) and is all there.
TEST_F(ShadowTest, ANegativeBlurActsAsNone) {
    TRkPtr<CDbShadowEffect> shadow = MakeShadow({-2, 7, 315});
    TRkPtr<CDbImage> result = shadow->Apply(nullptr, *OpaqueSquare(6), nullptr);
    ExpectRect(result->GetPixelBounds(), {0, 0, 10, 10});
    EXPECT_EQ(result->GetPixel(9, 9), 0xA5000000u);
    EXPECT_EQ(result->GetPixel(8, 2), 0x00FFFFFFu);
    EXPECT_EQ(shadow->GetBlur(), -2) << "never written back";
}

// Stored values past any canvas: the results stay within the 32-bit range
// and the 1024 blur cap, and the far shadow is built lazily (solid tiles).
TEST_F(ShadowTest, HugeStoredValuesStayBounded) {
    TRkPtr<CDbShadowEffect> shadow = MakeShadow({INT_MAX, INT_MAX, INT_MAX});
    const IRect area = AffectedRect(*shadow, {0, 0, 1, 1});
    // Angle 127: dx = trunc(sin 217 * 32000) = -19258, dy = trunc(cos 217 * 32000) = -25556.
    ExpectRect(area, {-19258 - 1024, -25556 - 1024, 1, 1});
    TRkPtr<CDbShadowEffect> small = MakeShadow({INT_MAX, 0, INT_MAX});
    TRkPtr<CDbImage> result = small->Apply(nullptr, *OpaqueSquare(1), nullptr);
    // The 1 x 1 silhouette is blurred by 1 only: the blur is held to the
    // mask's size, so the shadow is 3 x 3 inside a 2049 x 2049 result.
    ExpectRect(result->GetPixelBounds(), {-1024, -1024, 1025, 1025});
    // Its corner: 255 / 4 = 63 across, 63 / 4 = 15 down.
    EXPECT_EQ(result->GetPixel(-1, -1), DefaultShadowOverNothing(15));
    EXPECT_EQ(result->GetPixel(0, 0), 0xFF2060A0u);
    EXPECT_EQ(result->GetPixel(-2, -2), 0x00FFFFFFu);
}

// The blur's radius is held to the mask's size: a line 1 pixel high is
// blurred by 1 down. Column 3 by hand: across, taps 2 + 3 + 4 + 5 + 4 + 3 +
// 2 + 1 = 24 of 25 give 244; down, 244 / 4 = 61 above and below (every row
// the plain tent, the last included); alpha 165 * 61 / 255 = 39.5 rounds
// to 39. A single pixel blurred by (1, 1) is 31, 63, 31 down its middle.
TEST_F(ShadowTest, ALineOnePixelHighIsBlurredByOneDown) {
    TRkPtr<CDbImage> line = CDbImage::Create({0, 0, 12, 1}, 0xFF3366CC);
    TRkPtr<CDbImage> result = MakeShadow({4, 0, 315})->Apply(nullptr, *line, nullptr);
    ExpectRect(result->GetPixelBounds(), {-4, -4, 16, 5});
    EXPECT_EQ(result->GetPixel(3, -1) >> 24, 39u);
    EXPECT_EQ(result->GetPixel(3, 0), 0xFF3366CCu);
    EXPECT_EQ(result->GetPixel(3, 1) >> 24, 39u);
    EXPECT_EQ(result->GetPixel(3, -2) >> 24, 0u);

    TRkPtr<CDbMask> dot = CDbMask::Create({0, 0, 1, 1}, 255)->CreateBlurred(1, 1);
    uint8_t column[3] = {};
    dot->GetValues({0, -1, 1, 2}, column, 1);
    EXPECT_EQ(column[0], 31);
    EXPECT_EQ(column[1], 63);
    EXPECT_EQ(column[2], 31);
}

// The distance held to 32000 still asks for a result of 22637 x 22637 for
// a 6 x 6 source (22627 + 6 + 4 blur); its transparent area stays solid
// tiles, so building and trimming it touches only the painted tiles.
TEST_F(ShadowTest, AFarShadowThroughTheListStaysBounded) {
    TRkPtr<CDbEffectVector> list = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    list->Append(MakeShadow({4, INT_MAX, 315}));
    TRkPtr<CDbImage> result = list->ApplyEffects(nullptr, *OpaqueSquare(6), nullptr);
    ExpectRect(result->GetPixelBounds(), {0, 0, 22637, 22637});
    EXPECT_EQ(result->GetPixel(3, 3), 0xFF2060A0u);
    // The shadow's centre: taps 2 + 3 + 4 + 5 + 4 + 3 = 21 of 25 give 214
    // across and 179 down; alpha 165 * 179 / 255 = 115.8 rounds to 116.
    EXPECT_EQ(result->GetPixel(22630, 22630), 0x74000000u);
    EXPECT_EQ(result->GetPixel(11000, 11000), 0x00FFFFFFu);
}

TEST_F(ShadowTest, ASourceWithoutPixelsFails) {
    TRkPtr<CDbImage> empty = CDbImage::Create({0, 0, 2, 2}, 0x00FFFFFF);
    empty->TrimTransparentMargins();
    ASSERT_TRUE(UGeom::IntRectIsEmpty(empty->GetPixelBounds()));
    EXPECT_EQ(CodeOf([&] { CDbShadowEffect::Create(nullptr)->Apply(nullptr, *empty, nullptr); }), 0x80040001u);
}

}  // namespace
