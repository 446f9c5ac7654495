/*
 * Checks what a look inherits from CDbBaseLook through a minimal subclass, and with it the
 * web-safe colour predicate and the table of interned effect keys. The look cases create an
 * object, rename or query it, and read the result back. Strings are often compared by address,
 * which works because FromText returns the same object for equal text. The colour and key cases
 * run over tables and need no look.
 */
#include "document/look/base_look.h"

#include <gtest/gtest.h>

#include <new>

#include "document/look/effect_keys.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/color.h"

namespace {

// The base look's defaults, with the two operations every class supplies.
class CPlainLook final : public CDbBaseLook {
public:
    // The nothrow form yields null when memory runs out, so RkAdopt may be handed null here
    // instead of an exception passing through.
    static TRkPtr<CPlainLook> Create(uint8_t flag) { return RkAdopt(new (std::nothrow) CPlainLook(flag)); }
    // Equality is identity: two looks created with the same names and flag still differ.
    bool IsEqual(const IDbLook* other) const override { return other == this; }
    // Ignores matrix and flags and returns another pointer to this same object; the const_cast is
    // needed because the result type is non-const.
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3*, uint32_t) const override {
        return TRkPtr<IDbLook>(const_cast<CPlainLook*>(this));
    }

private:
    // The three texts differ, so a rename that reached only one of the names would leave the
    // getters disagreeing.
    explicit CPlainLook(uint8_t flag)
        : CDbBaseLook(CRkString::FromText(u"fc_Solid"), CRkString::FromText(u"fn_Normal"),
                      CRkString::FromText(u"Mine"), flag) {}
};

TEST(BaseLook, RenamingAlwaysSetsBothNamesToOneString) {
    TRkPtr<CPlainLook> look = CPlainLook::Create(1);
    EXPECT_FALSE(look->IsNameLocked());
    EXPECT_EQ(look->GetInternalName()->View(), std::u16string_view(u"fn_Normal"));
    EXPECT_TRUE(look->SetName(CRkString::FromText(u"Renamed")));
    EXPECT_EQ(look->GetUserName().Get(), look->GetInternalName().Get());
    EXPECT_EQ(look->GetUserName().Get(), CRkString::FromText(u"Renamed").Get());
    EXPECT_EQ(look->GetCategory().Get(), CRkString::FromText(u"fc_Solid").Get()) << "the category stays";
    // Null is accepted as a name: the call still reports success and clears both names, while the
    // category is not touched.
    EXPECT_TRUE(look->SetName(nullptr));
    EXPECT_FALSE(look->GetUserName());
    EXPECT_FALSE(look->GetInternalName());
    EXPECT_EQ(look->GetReadOnlyFlag(), 1) << "kept, consulted by nothing";
}

TEST(BaseLook, DefaultsShowNoNameAndUseNoColour) {
    TRkPtr<CPlainLook> look = CPlainLook::Create(0);
    EXPECT_FALSE(look->GetDisplayName());
    const uint32_t replacement = 0xFF00FF00;
    // The replacement is passed by pointer, so null is a case of its own; with no colour to
    // change, both forms answer false.
    EXPECT_FALSE(look->ReplaceColor(0xFF000000, &replacement));
    EXPECT_FALSE(look->ReplaceColor(0xFF000000, nullptr));
    EXPECT_FALSE(look->SnapColorsToWebSafe(false));
    EXPECT_FALSE(look->SnapColorsToWebSafe(true));
    // A null on one side only is unequal, two nulls are equal.
    EXPECT_FALSE(UDbLook::AreEqual(look.Get(), nullptr));
    EXPECT_TRUE(UDbLook::AreEqual(nullptr, nullptr));
}

TEST(BaseLook, WebSafeIsEveryChannelAMultipleOf51) {
    // 0x33, 0x66 and 0x99 are 51, 102 and 153, all multiples of 51; 0x98 is 152, or 2 * 51 + 50,
    // and fails. Alpha plays no part: 0x80 is 128, no multiple of 51, yet that colour passes.
    constexpr struct { uint32_t colour; bool nonWebSafe; } kCases[] = {
        {0xFF336699, false}, {0x00336699, false}, {0x80336699, false},
        {0xFF336698, true},  {0xFF000000, false}, {0xFFFFFFFF, false}, {0xFF330100, true}};
    for (const auto& c : kCases)
        EXPECT_EQ(UColor::IsNonWebSafe(c.colour), c.nonWebSafe) << std::hex << c.colour;
}

TEST(EffectKeys, GroupsInOrderAndOneShadowColour) {
    constexpr struct { EEffectKey key; std::u16string_view text; } kCases[] = {
        {kKeyEffectIsVisible, u"EffectIsVisible"}, {kKeyEffectZelID, u"EffectZelID"},
        {kKeyBevelType, u"BevelType"},             {kKeyLightAngle, u"LightAngle"},
        {kKeyBevelShadowColor, u"ShadowColor"},    {kKeyGlowWidth, u"GlowWidth"},
        {kKeyShadowType, u"ShadowType"},           {kKeyShadowColor, u"ShadowColor"},
        {kKeyShadowAngle, u"ShadowAngle"}};
    for (const auto& c : kCases) {
        ASSERT_NE(EffectKey(c.key), nullptr);
        EXPECT_EQ(EffectKey(c.key)->View(), c.text);
        EXPECT_EQ(EffectKey(c.key), CRkString::FromText(c.text.data()).Get()) << "interned";
    }
    // Two enum values lead to one string object, so the string alone cannot tell the bevel's
    // shadow colour from the shadow's.
    EXPECT_EQ(EffectKey(kKeyBevelShadowColor), EffectKey(kKeyShadowColor));
    EXPECT_EQ(kEffectKeyCount, 27);
    // Exact comparison holds only while the constant is this very product; the next line allows
    // for rounding after multiplying back.
    EXPECT_EQ(UDbEffectKeys::kDegreesToRadians, 3.141592653589793 * 0.005555555555555556);
    EXPECT_NEAR(UDbEffectKeys::kDegreesToRadians * 180.0, 3.141592653589793, 1e-15);
}

}  // namespace
