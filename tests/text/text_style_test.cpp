/*
 * Checks that each attribute flag of a text style has its own bit in three flag bytes, and that
 * merging a change into a style carries over just the attributes whose flags are set. Values and
 * flags are separate state: a setter such as SetBold writes both, while a test that assigns a
 * field directly gets a value without its flag. The merge tests rely on that difference to show
 * that a flag, not a value, decides what is copied.
 */
#include "text/text_style.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Byte and bit of every flag, worked from the attribute table by hand.
constexpr struct {
    // The bit counts from the least significant one, so its mask is 1 << bit.
    int flag, byte, bit;
} kFlagPlaces[] = {
    {CTextStyle::kFlagPointSize, 0, 0},       {CTextStyle::kFlagHorizontalScale, 0, 1},
    {CTextStyle::kFlagKerning, 0, 2},         {CTextStyle::kFlagRangeKerning, 0, 3},
    {CTextStyle::kFlagBaselineShift, 0, 4},   {CTextStyle::kFlagLeading, 0, 5},
    {CTextStyle::kFlagFillColor, 0, 6},       {CTextStyle::kFlagFontName, 0, 7},
    {CTextStyle::kFlagLeadingMode, 1, 0},     {CTextStyle::kFlagJustification, 1, 1},
    {CTextStyle::kFlagBold, 1, 2},            {CTextStyle::kFlagItalic, 1, 3},
    {CTextStyle::kFlagUnderline, 1, 4},       {CTextStyle::kFlagAutoKern, 1, 5},
    {CTextStyle::kFlagAntiAliased, 1, 6},     {CTextStyle::kFlagAntiAliasMode, 1, 7},
    {CTextStyle::kFlagParagraphIndent, 2, 0}, {CTextStyle::kFlagSpacingBefore, 2, 1},
    {CTextStyle::kFlagSpacingAfter, 2, 2},    {CTextStyle::kFlagAntiAliasLevel1, 2, 3},
    {CTextStyle::kFlagAntiAliasLevel2, 2, 4}, {CTextStyle::kFlagOversampling, 2, 5},
};

TEST(TextStyleFlags, EachFlagOwnsItsBit) {
    for (const auto& place : kFlagPlaces) {
        SCOPED_TRACE(place.flag);
        CTextStyle style;
        style.SetFlag(place.flag);
        // All three bytes are read, so a flag that also touched a neighbour would fail. Italic,
        // for example, must give 0, 8, 0.
        for (int byte = 0; byte < 3; ++byte)
            EXPECT_EQ(style.GetFlagByte(byte), byte == place.byte ? (1u << place.bit) : 0u);
        EXPECT_FALSE(style.HasNoAttributes());
    }
}

TEST(TextStyleFlags, DefaultStyleWithoutKerning) {
    CTextStyle style;
    style.SetDefaultStyle(false);
    EXPECT_EQ(style.GetFlagByte(0), 0xFBu);  // all but bit 2
    EXPECT_EQ(style.GetFlagByte(1), 0xFFu);
    // The last byte has six flags, bits 0 to 5: 1 + 2 + 4 + 8 + 16 + 32 = 0x3F.
    EXPECT_EQ(style.GetFlagByte(2), 0x3Fu);
    EXPECT_EQ(style.pointSize, 12.0);
    EXPECT_EQ(style.horizontalScale, 1.0);
    EXPECT_EQ(style.leading, 1.0);
    EXPECT_EQ(style.fillColor, 0xFF000000u);
    EXPECT_EQ(style.fontName->View(), u"Arial");
    // Equal text is not enough here: font names compare by object, so the default style has to
    // hold the one shared default name.
    EXPECT_EQ(style.fontName.Get(), CTextStyleValues::GetDefaultFontName().Get());
    EXPECT_TRUE(style.autoKern);
    EXPECT_TRUE(style.antiAliased);
    EXPECT_FALSE(style.bold);
    EXPECT_EQ(style.antiAliasLevel1, 192);
    EXPECT_EQ(style.antiAliasLevel2, 64);
    EXPECT_EQ(style.oversampling, 8);
    CTextStyle withKerning;
    withKerning.SetDefaultStyle(true);
    EXPECT_EQ(withKerning.GetFlagByte(0), 0xFFu);
}

TEST(TextStyleFlags, ClearKeepsValuesAndSpareBits) {
    CTextStyle style;
    style.SetPointSize(30.0);
    style.SetAllAttributeFlags(true);
    EXPECT_FALSE(style.HasNoAttributes());
    EXPECT_EQ(style.GetFlagByte(2), 0x3Fu);  // bits 6 and 7 untouched
    // Clearing drops the flags but leaves the values, so the size of 30 stays behind as a value
    // without its flag.
    style.ClearAttributeFlags();
    EXPECT_TRUE(style.HasNoAttributes());
    EXPECT_EQ(style.pointSize, 30.0);
}

TEST(TextStyleFlags, FreshRecordHasNoFontAndNoFlags) {
    CTextStyle style;
    EXPECT_TRUE(style.HasNoAttributes());
    EXPECT_EQ(style.fontName.Get(), nullptr);
    // Values are defined, so two fresh records compare equal.
    EXPECT_TRUE(style.IsEqual(CTextStyle(), true));
}

TEST(TextStyleMerge, BoldOnlyChangesBold) {
    CTextStyle base;
    base.SetDefaultStyle(false);
    CTextStyle change;
    change.SetBold(true);
    CTextStyle merged = base;
    merged.ApplySetAttributes(change);
    EXPECT_TRUE(merged.bold);
    CTextStyle expected = base;
    // Assigned directly, because SetDefaultStyle has already set the bold flag and just the value
    // differs.
    expected.bold = true;
    EXPECT_TRUE(merged.IsEqual(expected, true));  // flag already set
    // IsUnchangedBy asks whether applying the change would alter anything: it would for base,
    // where bold is false, and no longer does for merged.
    EXPECT_FALSE(base.IsUnchangedBy(change));
    EXPECT_TRUE(merged.IsUnchangedBy(change));
    // Applying the same change a second time must make no difference.
    CTextStyle again = merged;
    again.ApplySetAttributes(change);
    EXPECT_TRUE(again.IsEqual(merged, true));
}

TEST(TextStyleMerge, UnchangedByNeedsTheFlag) {
    CTextStyle record;
    record.bold = true;  // value 1, flag clear
    CTextStyle change;
    change.SetBold(true);
    // Applying the change would still set the bold flag, so a matching value alone does not count
    // as unchanged.
    EXPECT_FALSE(record.IsUnchangedBy(change));
    // A change without flags touches nothing and therefore fits every record.
    EXPECT_TRUE(record.IsUnchangedBy(CTextStyle()));
}

TEST(TextStyleMerge, NanEqualsNothing) {
    CTextStyle record;
    record.SetPointSize(std::nan(""));
    CTextStyle change;
    change.SetPointSize(std::nan(""));
    // NaN compares unequal to itself, so the attribute counts as changed although both records
    // were given the same value.
    EXPECT_FALSE(record.IsUnchangedBy(change));
    EXPECT_FALSE(record.IsEqual(record, false));
    // A NaN the change does not touch does not count.
    CTextStyle boldChange;
    // Bold agrees in value and flag on both sides. The NaN point size lies outside the change's
    // flags and must not be looked at.
    boldChange.SetBold(false);
    record.SetBold(false);
    EXPECT_TRUE(record.IsUnchangedBy(boldChange));
}

TEST(TextStyleMerge, AntiAliasThresholdsKeepTheirOwnFlags) {
    CTextStyle change;
    change.SetAntiAliasLevel2(10);
    EXPECT_TRUE(change.IsAntiAliasLevel2Set());
    EXPECT_FALSE(change.IsAntiAliasLevel1Set());
    // The 99 must not reach the target, whose level 1 keeps the default 192, while the flagged
    // level 2 goes from 64 to 10.
    change.antiAliasLevel1 = 99;  // value without flag
    CTextStyle target;
    target.SetDefaultStyle(false);
    target.ApplySetAttributes(change);
    EXPECT_EQ(target.antiAliasLevel2, 10);
    EXPECT_EQ(target.antiAliasLevel1, 192);
}

TEST(TextStyleMerge, SelfApplyAndApplyTo) {
    CTextStyle style;
    style.SetItalic(true);
    style.SetFillColor(0xFFFF0000);
    CTextStyle copy = style;
    // Source and target are the same record here, so the merge must cope with reading what it
    // writes.
    style.ApplySetAttributes(style);
    EXPECT_TRUE(style.IsEqual(copy, true));
    CTextStyle target;
    // The same merge in the other direction: style is the source and the argument receives the
    // attributes.
    style.ApplySetAttributesTo(target);
    EXPECT_TRUE(target.IsItalicSet());
    EXPECT_EQ(target.fillColor, 0xFFFF0000u);
    EXPECT_FALSE(target.IsBoldSet());
}

TEST(TextStyleMerge, CopySetValuesOnlyTheSetOnes) {
    CTextStyle change;
    change.SetPointSize(20.0);
    change.horizontalScale = 3.0;  // not set
    CTextStyleValues values;
    // The defaults give horizontalScale a known 1.0, which the unflagged 3.0 must not replace.
    values.SetDefaults();
    change.CopySetValuesTo(values);
    EXPECT_EQ(values.pointSize, 20.0);
    EXPECT_EQ(values.horizontalScale, 1.0);
}

TEST(TextStyleMerge, FontNamesCompareByIdentity) {
    CTextStyle a, b;
    // One name comes from a literal and the other from a separate string, so they can be one
    // object only if FromText looks up equal text.
    a.SetFontName(CRkString::FromText(u"Courier"));
    b.SetFontName(CRkString::FromText(std::u16string(u"Courier")));
    EXPECT_TRUE(a.IsEqual(b, true));  // interned: one object
    b.SetFontName(CRkString::FromText(u"Times"));
    EXPECT_FALSE(a.IsEqual(b, true));
}

}  // namespace
