/*
 * Checks the bevel family of effects: defaults per kind, the trip through a parameter dictionary,
 * the creators, affected rectangles, cloning, interpolation and colour replacement. Effects are
 * held through the general effect interface and read through AsBevel, which gives access to the
 * parameter struct. Dict builds sparse dictionaries that pick a kind or override a value. Each
 * test makes its own effects, so the tests do not depend on their order.
 */
#include "appearance/bevel_effect.h"

#include <gtest/gtest.h>

#include "appearance/bevel_creators.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/containers/dict.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/resources.h"

namespace {

// An effect of another class makes the reference cast throw std::bad_cast, which fails the test.
// The reference does not keep the effect alive, so results taken from temporaries are used in the
// same expression or copied.
const CDbBevelEffect& AsBevel(const TRkPtr<IDbEffectLook>& e) { return dynamic_cast<const CDbBevelEffect&>(*e); }

// Keys that are not listed stay absent, which lets the tests tell a missing key from one holding a
// default.
TRkPtr<CRkDict> Dict(std::initializer_list<std::pair<EEffectKey, int32_t>> longs) {
    TRkPtr<CRkDict> d = CRkDict::Create();
    for (const auto& [key, value] : longs)
        d->SetLong(EffectKeyObject(key), value);
    return d;
}

// Compares string objects and not text, so it passes only if loading the same id yields the same
// object again.
bool SameName(const TRkPtr<CRkString>& a, uint32_t id) {
    return a.Get() == URkResource::LoadString(nullptr, id).Get();
}

TEST(BevelParams, KindDefaultsAndTheDictionaryRoundTrip) {
    struct SKind {
        TRkPtr<IDbEffectLook> effect;
        int32_t type, width, contrast, angleSoftness, maskSoftness, glowWidth;
        double threshold;
        uint32_t face;
        bool show;
        uint32_t nameId;
    };
    // The two emboss rows share their numbers and differ in kind, face colour and name. The second
    // argument of their Create call is the kind expected back as type.
    const SKind kinds[] = {
        {CDbInnerBevelEffect::Create(nullptr), 0, 10, 75, 3, 0, 0, 0.0, 0x00FFFFFF, false, 10589},
        {CDbOuterBevelEffect::Create(nullptr), 1, 10, 75, 3, 0, 0, 0.0, 0x00FFFFFF, false, 10590},
        {CDbGlowEffect::Create(nullptr), 4, 10, 65, 25, 12, 5, 1.0, 0x00FFFFFF, false, 10592},
        {CDbEmbossEffect::Create(nullptr, 2), 2, 2, 75, 3, 2, 0, 0.0, 0x00000000, true, 10151},
        {CDbEmbossEffect::Create(nullptr, 3), 3, 2, 75, 3, 2, 0, 0.0, 0x1E000000, true, 10152},
    };
    for (const SKind& k : kinds) {
        // Adds the kind number to any failure message from this pass of the loop.
        SCOPED_TRACE(k.type);
        const CDbBevelEffect::SParams& p = AsBevel(k.effect).GetParamValues();
        EXPECT_EQ(p.type, k.type);
        EXPECT_EQ(p.width, k.width);
        EXPECT_EQ(p.contrast, k.contrast);
        EXPECT_EQ(p.angleSoftness, k.angleSoftness);
        EXPECT_EQ(p.maskSoftness, k.maskSoftness);
        EXPECT_EQ(p.glowWidth, k.glowWidth);
        EXPECT_EQ(p.edgeThreshold, k.threshold);
        EXPECT_EQ(p.embossFaceColor, k.face);
        EXPECT_EQ(p.showObject != 0, k.show);
        EXPECT_EQ(p.lightAngle, 135);
        EXPECT_TRUE(SameName(k.effect->GetUserName(), k.nameId));
        TRkPtr<CRkDict> params = k.effect->GetParams();
        // The class id checked next is one of these 22 entries.
        EXPECT_EQ(params->GetCount(), 22);
        EXPECT_TRUE(UGuid::IsEqual(params->GetGUID(EffectKey(kKeyEffectZelID)), CDbBevelEffect::kClassId));
        // Every kind is read back through the inner bevel's Create, so the type and the other
        // values have to come from the dictionary and not from the class.
        TRkPtr<IDbEffectLook> back = CDbInnerBevelEffect::Create(params.Get());
        EXPECT_EQ(AsBevel(back).GetParamValues(), p);
    }
    // SetParams resets first, then takes only the keys present.
    TRkPtr<IDbEffectLook> glow = CDbGlowEffect::Create(nullptr);
    // The expected value is a default-constructed struct with only the width changed, so equality
    // shows that the glow's own defaults, such as contrast 65, are gone unless the struct shares
    // them.
    glow->SetParams(Dict({{kKeyBevelWidth, 4}}).Get());
    CDbBevelEffect::SParams want;
    want.width = 4;
    EXPECT_EQ(AsBevel(glow).GetParamValues(), want);
}

TEST(BevelParams, Creators) {
    // An unknown kind falls back to the inner bevel's defaults.
    TRkPtr<IDbEffectLook> e = CDbBevelEffectCreator::Create()->CreateEffect(Dict({{kKeyBevelType, 7}, {kKeyBevelWidth, 3}}));
    // The width of 3 in the dictionary is dropped along with the unknown kind: 10 and 3 are the
    // inner bevel's values from the kind table.
    EXPECT_EQ(AsBevel(e).GetParamValues().type, 0);
    EXPECT_EQ(AsBevel(e).GetParamValues().width, 10);
    EXPECT_EQ(AsBevel(e).GetParamValues().angleSoftness, 3);
    // No kind: an inner bevel from the dictionary.
    e = CDbBevelEffectCreator::Create()->CreateEffect(Dict({{kKeyBevelWidth, 3}}));
    EXPECT_EQ(AsBevel(e).GetParamValues().width, 3);
    // Creating from a dictionary starts from other values than creating from null: the softness is
    // 25 here, against 3 in the kind table.
    EXPECT_EQ(AsBevel(e).GetParamValues().angleSoftness, 25);
    constexpr struct { int32_t type; uint32_t nameId; } kKinds[] = {
        {0, 10589}, {1, 10590}, {2, 10151}, {3, 10152}, {4, 10592}};
    for (const auto& k : kKinds) {
        e = CDbBevelEffectCreator::Create()->CreateEffect(Dict({{kKeyBevelType, k.type}}));
        EXPECT_EQ(AsBevel(e).GetParamValues().type, k.type);
        EXPECT_TRUE(SameName(e->GetInternalName(), k.nameId)) << k.type;
    }
    // The kind creator keeps its identity but draws the stored kind.
    e = CDbInnerBevelEffectCreator::Create()->CreateEffect(Dict({{kKeyBevelType, 1}}));
    EXPECT_NE(dynamic_cast<const CDbInnerBevelEffect*>(e.Get()), nullptr);
    EXPECT_EQ(AsBevel(e).GetParamValues().type, 1);
    EXPECT_TRUE(SameName(e->GetDisplayName(), 10149));
    // With a null dictionary each creator supplies its own kind; inset emboss is 3 and raised
    // emboss is 2.
    EXPECT_EQ(AsBevel(CDbInsetEmbossEffectCreator::Create()->CreateEffect(nullptr)).GetParamValues().type, 3);
    EXPECT_EQ(AsBevel(CDbRaisedEmbossEffectCreator::Create()->CreateEffect(nullptr)).GetParamValues().type, 2);
    EXPECT_EQ(AsBevel(CDbGlowEffectCreator::Create()->CreateEffect(nullptr)).GetParamValues().type, 4);
    EXPECT_EQ(AsBevel(CDbOuterBevelEffectCreator::Create()->CreateEffect(nullptr)).GetParamValues().type, 1);
    // The glow reports the class id of the common base, so the stored type is what tells the kinds
    // apart.
    EXPECT_TRUE(UGuid::IsEqual(CDbGlowEffectCreator::Create()->GetClassId(), CDbBevelEffect::kClassId));
    // Display names by kind.
    EXPECT_TRUE(SameName(CDbGlowEffect::Create(nullptr)->GetDisplayName(), 10150));
    // Type 9 belongs to no kind, so the display name is string 10587.
    TRkPtr<IDbEffectLook> odd = CDbInnerBevelEffect::Create(Dict({{kKeyBevelType, 9}}).Get());
    EXPECT_TRUE(SameName(odd->GetDisplayName(), 10587));
}

TEST(BevelParams, MatchesAndAffectedRect) {
    TRkPtr<IDbEffectLook> inner = CDbInnerBevelEffect::Create(nullptr);
    TRkPtr<CRkDict> params = inner->GetParams();
    EXPECT_TRUE(inner->MatchesParams(params.Get()));
    // Dropping a single key is enough to break the match.
    params->RemoveKey(EffectKey(kKeyButtonState));
    EXPECT_FALSE(inner->MatchesParams(params.Get()));
    EXPECT_FALSE(inner->MatchesParams(nullptr));
    IRect out;
    inner->GetAffectedRect(nullptr, {1, 2, 3, 4}, out);
    EXPECT_EQ(out.left, 1);
    EXPECT_EQ(out.bottom, 4);
    TRkPtr<IDbEffectLook> glow = CDbGlowEffect::Create(Dict({{kKeyBevelType, 4}, {kKeyGlowWidth, 5},
                                                             {kKeyGlowStartDistance, 2}, {kKeyMaskSoftness, 12}}).Get());
    IRect r{0, 0, 10, 10};
    // The same rectangle is input and output, so the call has to work in place. Each side moves
    // out by 19, the sum of glow width 5, start distance 2 and mask softness 12: 0 becomes -19 and
    // 10 becomes 29.
    glow->GetAffectedRect(nullptr, r, r);
    EXPECT_EQ(r.left, -19);
    EXPECT_EQ(r.top, -19);
    EXPECT_EQ(r.right, 29);
    EXPECT_EQ(r.bottom, 29);
}

TEST(BevelParams, CloneInterpolateAndColours) {
    TRkPtr<IDbEffectLook> inner = CDbInnerBevelEffect::Create(nullptr);
    CMatrix3x3 scale;
    scale.SetScale(2.0, 2.0);
    TRkPtr<IDbLook> scaled = inner->CloneTransformed(&scale, UDbLook::kCloneCopy);
    const CDbBevelEffect::SParams sp = dynamic_cast<const CDbBevelEffect&>(*scaled).GetParamValues();
    // Lengths follow the scale of 2, so width 10 becomes 20 and softness 3 becomes 6, while the
    // light angle stays as it was.
    EXPECT_EQ(sp.width, 20);
    EXPECT_EQ(sp.angleSoftness, 6);
    EXPECT_EQ(sp.lightAngle, 135);
    CMatrix3x3 move;
    move.SetTranslation(5.0, 3.0);
    // A pure translation returns the very same object even though a copy is asked for, whereas
    // UDbLook::Clone below must return a new, equal one.
    EXPECT_EQ(inner->CloneTransformed(&move, UDbLook::kCloneCopy).Get(), static_cast<IDbLook*>(inner.Get()));
    TRkPtr<IDbLook> copy = UDbLook::Clone(inner.Get());
    EXPECT_NE(copy.Get(), static_cast<IDbLook*>(inner.Get()));
    EXPECT_TRUE(copy->IsEqual(inner.Get()));

    TRkPtr<IDbEffectLook> outer = CDbOuterBevelEffect::Create(nullptr);
    TRkPtr<CRkDict> other = outer->GetParams();
    other->SetColor(EffectKeyObject(kKeyHiliteColor), 0x80123456);
    other->SetLong(EffectKeyObject(kKeyBevelWidth), 21);
    EXPECT_EQ(AsBevel(inner->Interpolate(other.Get(), 0.0)).GetParamValues(), AsBevel(inner).GetParamValues());
    const CDbBevelEffect::SParams at1 = AsBevel(inner->Interpolate(other.Get(), 1.0)).GetParamValues();
    EXPECT_EQ(at1.hiliteColor, 0x80123456u);
    EXPECT_EQ(at1.outerBevelColor, 0xFFDF0000u);
    // The kind is not interpolated: the other side is an outer bevel of type 1, yet the result
    // stays 0 even at the far end.
    EXPECT_EQ(at1.type, 0);
    // Halfway between 10 and 21 is 15.5, and the fraction is dropped. The odd distance makes the
    // rounding visible.
    EXPECT_EQ(AsBevel(inner->Interpolate(other.Get(), 0.5)).GetParamValues().width, 15);

    EXPECT_FALSE(inner->ReplaceColor(0xFFDF0000, nullptr));
    const uint32_t blue = 0x000000FF;
    // Both colours are passed with zero alpha, yet the replaced colour ends with alpha FF:
    // 0x000000FF is stored as 0xFF0000FF.
    EXPECT_TRUE(outer->ReplaceColor(0x00DF0000, &blue));
    EXPECT_EQ(AsBevel(outer).GetParamValues().outerBevelColor, 0xFF0000FFu);
    EXPECT_FALSE(outer->SnapColorsToWebSafe(true));
    EXPECT_TRUE(CDbGlowEffect::Create(nullptr)->SnapColorsToWebSafe(false));
}

}  // namespace
