/*
 * Writes text elements into generated files, reads the files back and checks the resulting text
 * objects. Most tests fill a FixtureText and pass it to ReadOneText, which wraps it in a document,
 * turns that into a file, reads it and hands back the one text for the test to question. Many of
 * the checks turn on the order of items in a block, because the run list is where the text is made
 * from the values read so far. Effect lists also need the engine's effect creators, which are set
 * for the whole program while a CEngineEffects lives. The last tests work below that level: they
 * cut or alter the bytes of the stream and pack them into a file themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "appearance/effect_registry.h"
#include "document/bitmap/image.h"
#include "document/look/effect_vector.h"
#include "document/path/path.h"
#include "document/render/render_params.h"
#include "document/text/text.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "geometry/contour.h"
#include "reader/document_read_support.h"

namespace {

// Puts the texts into one document, in order, and reads its file. The result is returned
// unchecked, with its error code and document, so the tests of malformed blocks can use it as well
// as those that expect success.
CReadFile ReadTexts(std::vector<FixtureText> texts) {
    std::vector<FixtureElement> elements;
    for (FixtureText& text : texts)
        elements.push_back(FixtureElement::Text(std::move(text)));
    return CReadFile(FileOf(DocumentOf(std::move(elements))));
}

// Looks at the first element of the first cel of layer 0 and gives null when nothing was read. The
// count uses EXPECT rather than ASSERT because ASSERT returns from the function without a value
// and so cannot stand in one that returns a pointer.
TRkPtr<CDbText> OnlyText(const CReadFile& read) {
    if (!read.document)
        return nullptr;
    const TRkPtr<CDbLayer> layer = LayerAt(*read.document, 0);
    EXPECT_EQ(ElementCount(*layer->GetCel(0)), 1);
    return RkCast<CDbText>(ElementOf(*layer, 0, 0));
}

// A failed read is recorded here but does not stop the caller, who gets null. That is why the
// tests follow each call with ASSERT_TRUE before they use the text.
TRkPtr<CDbText> ReadOneText(const FixtureText& text) {
    CReadFile read = ReadTexts({text});
    EXPECT_EQ(read.code, 0u);
    return OnlyText(read);
}

// The items are pairs of a tag and its value as text, such as "PTSf" and "24". A font or colour is
// not among them; callers set those on the returned run.
FixtureRun TextRun(std::u16string text, std::vector<std::pair<std::string, std::string>> items = {}) {
    FixtureRun run;
    run.text = std::move(text);
    run.items = std::move(items);
    return run;
}

// The string is sized for all characters first and then cut to the number CopyCodes reports. A
// copy that falls short therefore gives a shorter string and a failed comparison, not trailing
// zeros that might pass for stored units.
std::u16string CodesOf(const CDbText& text) {
    std::u16string codes(text.GetCharCount(), u'\0');
    uint32_t copied = 0;
    text.CopyCodes(codes.data(), 0, text.GetCharCount(), &copied);
    codes.resize(copied);
    return codes;
}

// Compares without a tolerance, so a box that was stored in doubles must come back as those values
// rounded to float and nothing else.
void ExpectBox(const CDbText& text, float left, float top, float right, float bottom) {
    FRect box;
    text.GetBoxRect(box);
    EXPECT_EQ(box.left, left);
    EXPECT_EQ(box.top, top);
    EXPECT_EQ(box.right, right);
    EXPECT_EQ(box.bottom, bottom);
}

// The fixture is left as constructed, so these are the values a text has when the test stores none
// of its own. Later tests rely on them: a value that must not reach the text is recognised by the
// default still standing.
TEST(TextBlock, EmptyBlockGivesTheDefaultText) {
    const TRkPtr<CDbText> text = ReadOneText(FixtureText{});
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(text->GetOpacity(), 255);
    EXPECT_EQ(text->GetBlendMode(), 0);
    ExpectBox(*text, 0, 0, 250, 250);
    EXPECT_EQ(text->GetCharCount(), 0u);
    EXPECT_EQ(text->GetOrientation(), 0);
    // This 1 belongs to a block that stores no mode. A block that stores a refused mode ends with
    // 0 instead, as ValuesTheTextRefusesKeepItsOwn shows, so the two defaults must not be merged.
    EXPECT_EQ(text->GetVarXformMode(), 1);
    EXPECT_EQ(text->GetAntiAliasLevel1(), 192);
    EXPECT_EQ(text->GetAntiAliasLevel2(), 64);
    EXPECT_EQ(text->GetOversampling(), 8);
    EXPECT_EQ(text->GetAntiAliasMode(), 0);
    EXPECT_TRUE(text->GetAutoKern());
    // An empty text has no line wrapped inside its box.
    EXPECT_TRUE(text->GetAutoSize());
    EXPECT_FALSE(text->HasAttachedPath());
    EXPECT_EQ(text->GetPathPlacementMode(), 0);
    EXPECT_EQ(text->GetPathOffset(), 0.0);
    EXPECT_EQ(text->GetCreationStamp(), 0u);
    EXPECT_EQ(text->GetWordAttribute(), 1u);
    EXPECT_EQ(text->GetSecondWordAttribute(), 0u);
    EXPECT_FALSE(text->GetFlagAttribute());
    EXPECT_FALSE(text->GetName());
    EXPECT_TRUE(text->GetDictionary());
    EXPECT_FALSE(text->GetEffects());
    // The look record's handles come with it: (0, 0) three times, explicit.
    FPoint origin{1, 1}, first{1, 1}, second{1, 1};
    // The true result says the handles are explicit. The points begin at (1, 1), so the zeros
    // checked below must have been written by this call.
    EXPECT_TRUE(text->GetFillHandles(origin, first, second));
    for (const FPoint& point : {origin, first, second}) {
        EXPECT_EQ(point.x, 0.0f);
        EXPECT_EQ(point.y, 0.0f);
    }
}

// The default style without any style item: the library's text defaults,
// coloured as the look record's fill (opaque white without "PATv").
TEST(TextBlock, DefaultStyleStartsFromTheTextDefaults) {
    const TRkPtr<CDbText> text = ReadOneText(FixtureText{});
    ASSERT_TRUE(text);
    const CTextStyle& style = text->GetDefaultStyle();
    EXPECT_EQ(style.pointSize, 12.0);
    EXPECT_EQ(style.horizontalScale, 1.0);
    EXPECT_EQ(style.kerning, 0.0);
    EXPECT_EQ(style.rangeKerning, 0.0);
    EXPECT_EQ(style.baselineShift, 0.0);
    EXPECT_EQ(style.leading, 1.0);
    EXPECT_EQ(style.paragraphIndent, 0.0);
    EXPECT_EQ(style.spacingBefore, 0.0);
    EXPECT_EQ(style.spacingAfter, 0.0);
    EXPECT_EQ(style.leadingMode, 0);
    EXPECT_EQ(style.justification, 0);
    EXPECT_FALSE(style.bold);
    EXPECT_FALSE(style.italic);
    EXPECT_FALSE(style.underline);
    EXPECT_EQ(style.fontName, Text(u"Arial"));
    EXPECT_EQ(style.fillColor, 0xFFFFFFFFu);
    // The kerning value and its mark are separate: the value reads 0 above although the attribute
    // is not marked as set, while the point size is both present and marked.
    EXPECT_FALSE(style.IsKerningSet()) << "a text's default style carries no kerning";
    EXPECT_TRUE(style.IsPointSizeSet());
}

// Each value differs from the default checked in the test before, so an item that is skipped is
// noticed. The fill colour is the exception in its source: it comes from the attribute record, not
// from a style item.
TEST(TextBlock, DefaultStyleItemsReachTheDefaultStyle) {
    FixtureText fixture;
    fixture.styleItems = {{"PTSf", "24.5"}, {"HSCf", "1.5"},  {"KRNf", "0.25"}, {"RKNf", "0.125"},
                          {"BLSf", "-3"},   {"LEDf", "1.2"},  {"PINf", "10"},   {"PSBf", "4"},
                          {"PSAf", "6"},    {"LDMi", "2"},    {"JSTi", "1"},    {"BOLb", "1"},
                          {"ITLb", "1"},    {"UNDb", "1"}};
    fixture.font = u"Times";
    fixture.attributes = FixtureAttributes{};
    fixture.attributes->fillColor = 0xFF336699u;
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    const CTextStyle& style = text->GetDefaultStyle();
    EXPECT_EQ(style.pointSize, 24.5);
    EXPECT_EQ(style.horizontalScale, 1.5);
    EXPECT_EQ(style.rangeKerning, 0.125);
    EXPECT_EQ(style.baselineShift, -3.0);
    // The float nearest to 1.2 is a different number from the double, so this comparison holds
    // only if the value stays a double all the way from the text "1.2".
    EXPECT_EQ(style.leading, 1.2);
    EXPECT_EQ(style.paragraphIndent, 10.0);
    EXPECT_EQ(style.spacingBefore, 4.0);
    EXPECT_EQ(style.spacingAfter, 6.0);
    EXPECT_EQ(style.leadingMode, 2);
    EXPECT_EQ(style.justification, 1);
    EXPECT_TRUE(style.bold);
    EXPECT_TRUE(style.italic);
    EXPECT_TRUE(style.underline);
    EXPECT_EQ(style.fontName, Text(u"Times"));
    EXPECT_EQ(style.fillColor, 0xFF336699u) << "the record's fill colour";
    // The block does store "KRNf" with 0.25, yet the default style must still come out without a
    // kerning mark.
    EXPECT_FALSE(style.IsKerningSet());
    uint32_t colour = 0;
    EXPECT_TRUE(text->GetFillColor(colour, CDbText::kScopeWholeText));
    EXPECT_EQ(colour, 0xFF336699u);
}

TEST(TextBlock, ElementValuesReachTheText) {
    FixtureText fixture;
    // The corners are stored the wrong way round on purpose. The text orders them, the smaller
    // coordinate becoming left or top, so 100, 50, 10, 5 is expected back as 10, 5, 100, 50.
    fixture.box = std::array<double, 4>{100, 50, 10, 5};
    fixture.orientation = 1;
    fixture.varXformMode = 0;
    fixture.visible = false;
    fixture.blendMode = 0x105;
    fixture.opacity = 500;
    fixture.stamp = 0xBEEF;
    // These two numbers have exact float forms, so they can be compared for equality after the
    // text has narrowed them.
    fixture.referenceX = 3.5;
    fixture.referenceY = -2.25;
    fixture.placement = 2;
    fixture.secondWord = 7;
    fixture.flag = true;
    fixture.autoKern = false;
    fixture.autoSize = false;
    fixture.antiAliasMode = 2;
    fixture.antiAliasLevel1 = 0x12C;
    fixture.antiAliasLevel2 = 10;
    fixture.oversampling = 4;
    fixture.name = u"caption";
    fixture.dictionary = {{u"key", u"value"}};
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    ExpectBox(*text, 10, 5, 100, 50);
    EXPECT_EQ(text->GetOrientation(), 1);
    EXPECT_TRUE(text->IsVertical());
    EXPECT_EQ(text->GetVarXformMode(), 0);
    EXPECT_FALSE(text->IsVisible());
    EXPECT_EQ(text->GetBlendMode(), 5) << "the low 8 bits";
    EXPECT_EQ(text->GetOpacity(), 128) << "round(0.5 x 255) half away";
    EXPECT_EQ(text->GetCreationStamp(), 0xBEEFu);
    EXPECT_EQ(text->GetReferencePoint().x, 3.5f);
    EXPECT_EQ(text->GetReferencePoint().y, -2.25f);
    EXPECT_EQ(text->GetWordAttribute(), 2u);
    EXPECT_EQ(text->GetSecondWordAttribute(), 7u);
    EXPECT_TRUE(text->GetFlagAttribute());
    EXPECT_FALSE(text->GetAutoKern());
    EXPECT_FALSE(text->GetAutoSize());
    EXPECT_EQ(text->GetAntiAliasMode(), 2);
    EXPECT_EQ(text->GetAntiAliasLevel1(), 255) << "300 held to 255";
    EXPECT_EQ(text->GetAntiAliasLevel2(), 10);
    EXPECT_EQ(text->GetOversampling(), 4);
    EXPECT_EQ(text->GetName(), Text(u"caption"));
    ASSERT_TRUE(text->GetDictionary());
    EXPECT_EQ(text->GetDictionary()->GetString(Text(u"key").Get()), Text(u"value"));
}

// round(thousandths x 0.255) half away from zero, thousandths held to
// 0..1000.
TEST(TextBlock, OpacityFromThousandths) {
    // The small values show the rounding: 2 gives 0.51 and so 1, and 250 gives 63.75 and so 64.
    // 2000 is first held to 1000 and gives 255, and -1000 is held to 0. Without that limit both
    // would leave the range of a byte.
    constexpr struct {
        int32_t stored;
        uint8_t want;
    } kCases[] = {{1000, 255}, {0, 0}, {2, 1}, {250, 64}, {2000, 255}, {-1000, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        FixtureText fixture;
        fixture.opacity = c.stored;
        const TRkPtr<CDbText> text = ReadOneText(fixture);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->GetOpacity(), c.want);
    }
}

// Values the text refuses leave its own: orientation 0..3, mode 0 or 1.
TEST(TextBlock, ValuesTheTextRefusesKeepItsOwn) {
    // Both values are the first ones past their range, so a limit that is off by one would let
    // them through.
    FixtureText fixture;
    fixture.orientation = 4;
    fixture.varXformMode = 2;
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetOrientation(), 0);
    // Not the 1 that a block without the item gives: the refused 2 leaves the mode the text was
    // created with.
    EXPECT_EQ(text->GetVarXformMode(), 0) << "a new text's own mode";
}

// The handles of the look record every text is made with, (0, 0) three
// times.
void ExpectRecordHandles(CDbText& text) {
    // The start value of (1, 1) makes a point that was not written fail the check. The result of
    // GetFillHandles is not looked at, since the callers care about the points alone.
    FPoint points[3] = {{1, 1}, {1, 1}, {1, 1}};
    text.GetFillHandles(points[0], points[1], points[2]);
    for (const FPoint& point : points) {
        EXPECT_EQ(point.x, 0.0f);
        EXPECT_EQ(point.y, 0.0f);
    }
}

// Handles count only when "PCFb" is set and stands before the run list. The three blocks take the
// cases in turn: flag and handles in time, handles without the flag, and the flag too late. In the
// last two the text must keep the handles of its look record.
TEST(TextBlock, FillHandlesOnlyWhenFlaggedBeforeTheRuns) {
    {
        FixtureText fixture;
        // Three points as pairs of x and y: origin (1, 2), first (30, 2) and second (1, 40). The
        // numbers are chosen so that swapped points or swapped coordinates give a different
        // result.
        fixture.handles = std::array<double, 6>{1, 2, 30, 2, 1, 40};
        fixture.runs = std::vector<FixtureRun>{TextRun(u"x")};
        const TRkPtr<CDbText> text = ReadOneText(fixture);
        ASSERT_TRUE(text);
        FPoint origin, first, second;
        EXPECT_TRUE(text->GetFillHandles(origin, first, second));
        EXPECT_EQ(origin.x, 1.0f);
        EXPECT_EQ(origin.y, 2.0f);
        EXPECT_EQ(first.x, 30.0f);
        EXPECT_EQ(first.y, 2.0f);
        EXPECT_EQ(second.x, 1.0f);
        EXPECT_EQ(second.y, 40.0f);
    }
    {
        // The handles without "PCFb".
        FixtureText fixture;
        fixture.styleItems = {{"PSXf", "1"}, {"PSYf", "2"}, {"PEXf", "3"}, {"PEYf", "4"}, {"PFXf", "5"}, {"PFYf", "6"}};
        const TRkPtr<CDbText> text = ReadOneText(fixture);
        ASSERT_TRUE(text);
        ExpectRecordHandles(*text);
    }
    {
        // "PCFb" after the run list comes too late.
        FixtureText fixture;
        fixture.runs = std::vector<FixtureRun>{TextRun(u"x")};
        // extraItems writes its items after the run list. The 9 would turn up as a coordinate if
        // the late flag were still obeyed.
        fixture.extraItems = [](CObjectStreamWriter& out) { out.Bool("PCFb", true).Float("PSXf", 9); };
        const TRkPtr<CDbText> text = ReadOneText(fixture);
        ASSERT_TRUE(text);
        ExpectRecordHandles(*text);
    }
}

// Runs.

TEST(TextRuns, EachRunTakesOnlyWhatItMarks) {
    FixtureText fixture;
    // A stored value settles auto-size, which would otherwise follow from the laid-out lines, so
    // the outcome of this test does not depend on layout.
    fixture.autoSize = false;
    fixture.runs = std::vector<FixtureRun>{TextRun(u"Ab", {{"PTSf", "24"}}), TextRun(u"cd")};
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    EXPECT_EQ(CodesOf(*text), u"Abcd");
    // The first run's change is the empty text's default style; the second
    // run changes nothing, so every character has size 24.
    EXPECT_EQ(text->GetDefaultStyle().pointSize, 24.0);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(text->ResolvedStyleAt(i).pointSize, 24.0) << i;
    // Index 2 is the "c", the first character of the second run. A record stored there with the
    // same size of 24 would look right in the resolved styles above, which is why the record
    // itself is checked.
    EXPECT_TRUE(text->StyleRecordAt(2).HasNoAttributes()) << "the second run stores no change";
}

// The style expected at one character once all changes before it are applied. The font is kept as
// a plain literal so that the table can be written as constants; the test makes the string object
// when it compares.
struct CharStyle {
    double size;
    bool bold, italic;
    uint32_t colour;
    const char16_t* font;
};

TEST(TextRuns, ThreeRunsOfSeveralStyles) {
    FixtureText fixture;
    fixture.autoSize = false;
    fixture.styleItems = {{"PTSf", "10"}};
    fixture.font = u"Base";
    fixture.attributes = FixtureAttributes{};
    fixture.attributes->fillColor = 0xFF000000u;
    FixtureRun second = TextRun(u"cd", {{"PTSf", "24"}, {"BOLb", "1"}});
    second.colour = 0xFFFF0000u;
    FixtureRun third = TextRun(u"ef", {{"ITLb", "1"}});
    third.font = u"Other";
    fixture.runs = std::vector<FixtureRun>{TextRun(u"ab"), second, third};
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    // This has to be an ASSERT: the loop below asks for the styles of characters 0 to 5, which a
    // shorter text would not have.
    ASSERT_EQ(CodesOf(*text), u"abcdef");
    // Worked from the runs: each change holds until the next one.
    const CharStyle kWant[6] = {{10, false, false, 0xFF000000, u"Base"}, {10, false, false, 0xFF000000, u"Base"},
                                {24, true, false, 0xFFFF0000, u"Base"},  {24, true, false, 0xFFFF0000, u"Base"},
                                {24, true, true, 0xFFFF0000, u"Other"},  {24, true, true, 0xFFFF0000, u"Other"}};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const CTextStyleValues got = text->ResolvedStyleAt(i);
        EXPECT_EQ(got.pointSize, kWant[i].size);
        EXPECT_EQ(got.bold, kWant[i].bold);
        EXPECT_EQ(got.italic, kWant[i].italic);
        EXPECT_EQ(got.fillColor, kWant[i].colour);
        EXPECT_EQ(got.fontName, Text(kWant[i].font));
    }
    // Only the marked attributes are stored: the third run marks italic and
    // the font, not its size.
    const CTextStyle& change = text->StyleRecordAt(4);
    EXPECT_TRUE(change.IsItalicSet());
    EXPECT_TRUE(change.IsFontNameSet());
    EXPECT_FALSE(change.IsPointSizeSet());
    EXPECT_FALSE(change.IsBoldSet());
}

// Every run style item marks its attribute with its value.
TEST(TextRuns, EveryRunItemMarksItsAttribute) {
    // One style item with the mark it must set. flag is a position among the style's attributes,
    // tested with IsFlagSet, and check looks at the value the item should have left.
    struct Item {
        const char* tag;
        const char* value;
        int flag;
        std::function<bool(const CTextStyleValues&)> check;
    };
    // Every value here differs from the text default, for example 30 against 12 for the point size
    // and 0.5 against 1 for the horizontal scale, so an item that sets its mark but not its value
    // is caught. The colour is written as hexadecimal digits without a prefix.
    const Item kItems[] = {
        {"PTSf", "30", CTextStyle::kFlagPointSize, [](const auto& v) { return v.pointSize == 30.0; }},
        {"HSCf", "0.5", CTextStyle::kFlagHorizontalScale, [](const auto& v) { return v.horizontalScale == 0.5; }},
        {"KRNf", "0.75", CTextStyle::kFlagKerning, [](const auto& v) { return v.kerning == 0.75; }},
        {"RKNf", "-0.5", CTextStyle::kFlagRangeKerning, [](const auto& v) { return v.rangeKerning == -0.5; }},
        {"BLSf", "2", CTextStyle::kFlagBaselineShift, [](const auto& v) { return v.baselineShift == 2.0; }},
        {"LEDf", "1.5", CTextStyle::kFlagLeading, [](const auto& v) { return v.leading == 1.5; }},
        {"FCLi", "ff00ff00", CTextStyle::kFlagFillColor, [](const auto& v) { return v.fillColor == 0xFF00FF00u; }},
        {"LDMi", "1", CTextStyle::kFlagLeadingMode, [](const auto& v) { return v.leadingMode == 1; }},
        {"JSTi", "2", CTextStyle::kFlagJustification, [](const auto& v) { return v.justification == 2; }},
        {"BOLb", "1", CTextStyle::kFlagBold, [](const auto& v) { return v.bold; }},
        {"ITLb", "1", CTextStyle::kFlagItalic, [](const auto& v) { return v.italic; }},
        {"UNDb", "1", CTextStyle::kFlagUnderline, [](const auto& v) { return v.underline; }},
        {"PINf", "12", CTextStyle::kFlagParagraphIndent, [](const auto& v) { return v.paragraphIndent == 12.0; }},
        {"PSBf", "3", CTextStyle::kFlagSpacingBefore, [](const auto& v) { return v.spacingBefore == 3.0; }},
        {"PSAf", "5", CTextStyle::kFlagSpacingAfter, [](const auto& v) { return v.spacingAfter == 5.0; }},
    };
    for (const Item& item : kItems) {
        SCOPED_TRACE(item.tag);
        FixtureText fixture;
        fixture.autoSize = false;
        // A plain first run, so the marked run stores its own record.
        fixture.runs = std::vector<FixtureRun>{TextRun(u"a"), TextRun(u"b", {{item.tag, item.value}})};
        const TRkPtr<CDbText> text = ReadOneText(fixture);
        ASSERT_TRUE(text);
        const CTextStyle& change = text->StyleRecordAt(1);
        // Walks through all attributes, not just the expected one, so an item that also marks a
        // neighbour fails as well as one that marks nothing.
        for (int flag = 0; flag < CTextStyle::kAttributeCount; ++flag)
            EXPECT_EQ(change.IsFlagSet(flag), flag == item.flag) << "flag " << flag;
        EXPECT_TRUE(item.check(change));
    }
    // The font, the one string item.
    FixtureText fixture;
    // The font is a field of its own in the fixture run and not a pair of tag and text, so it
    // cannot go through the table.
    fixture.autoSize = false;
    FixtureRun named = TextRun(u"b");
    named.font = u"Serif";
    fixture.runs = std::vector<FixtureRun>{TextRun(u"a"), named};
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->StyleRecordAt(1).IsFontNameSet());
    EXPECT_EQ(text->StyleRecordAt(1).fontName, Text(u"Serif"));
}

TEST(TextRuns, UnknownItemsAndEmptyRunsAreSkipped) {
    FixtureText fixture;
    fixture.autoSize = false;
    // The second run has a mark but no characters, and the third has an item the reader does not
    // know. Bold must not pass from the empty run to "cd", and the unknown item must not disturb
    // the characters after it.
    fixture.runs = std::vector<FixtureRun>{TextRun(u"ab"), TextRun(u"", {{"BOLb", "1"}}), TextRun(u"cd", {{"QQQi", "5"}})};
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    EXPECT_EQ(CodesOf(*text), u"abcd");
    // The empty run appends nothing; its marks are cleared with it.
    EXPECT_FALSE(text->ResolvedStyleAt(2).bold);
}

// Units are kept as stored, lone surrogates too; a run stops at a 0.
TEST(TextRuns, CharactersAreKeptAsStored) {
    // Lengths are given beside the strings because one of them has a 0 inside, which would end it
    // early if the length were counted. The first literal is in two pieces because a hexadecimal
    // escape takes in all the hex digits that follow, and "a" is one. The pair in the second case
    // counts as two units.
    constexpr struct {
        const char16_t* stored;
        size_t length;
        const char16_t* want;
        size_t wantLength;
    } kCases[] = {{u"\xD800" u"a\xDC00", 3, u"\xD800" u"a\xDC00", 3},
                  {u"\xD83D\xDE00!", 3, u"\xD83D\xDE00!", 3},
                  {u"ab\0cd", 5, u"ab", 2},
                  {u"\r\r", 2, u"\r\r", 2}};
    for (const auto& c : kCases) {
        FixtureText fixture;
        fixture.autoSize = false;
        fixture.runs = std::vector<FixtureRun>{TextRun(std::u16string(c.stored, c.length))};
        const TRkPtr<CDbText> text = ReadOneText(fixture);
        ASSERT_TRUE(text);
        EXPECT_EQ(CodesOf(*text), std::u16string(c.want, c.wantLength));
    }
}

// Order within the block.

TEST(TextOrder, ValuesAfterTheRunListDoNotReachTheText) {
    // The text is made when the run list is read, from the values known by then. Each late item
    // below carries a value other than the default, such as 500 for the opacity and 40 for the
    // size, so the checks fail if any of them is applied to the finished text.
    FixtureText fixture;
    fixture.runs = std::vector<FixtureRun>{TextRun(u"x")};
    fixture.extraItems = [](CObjectStreamWriter& out) {
        out.Int("OPAi", 500).Bool("VISb", false).Int("BLDi", 3).Int("ORIi", 2).Bool("ATKb", false);
        out.Text("PTSf", "40");
    };
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetOpacity(), 255);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(text->GetBlendMode(), 0);
    EXPECT_EQ(text->GetOrientation(), 0);
    EXPECT_TRUE(text->GetAutoKern());
    EXPECT_EQ(text->ResolvedStyleAt(0).pointSize, 12.0);
}

// A drop shadow as stored.
const std::vector<std::pair<std::u16string, std::u16string>> kShadowEffect = {
    {u"EffectZelID", u"{a7944db8-6ce2-11d1-8c76000502701850}"}, {u"EffectIsVisible", u"true"},
    {u"ShadowDistance", u"5"}};

// Effect lists are read through the engine's effect creators.
struct CEngineEffects {
    // Fills a list with the engine's creators and makes it the one in use for the whole program.
    // The object must be created before the read and live until it is over, since the effects are
    // made during the read.
    CEngineEffects() {
        TRkPtr<IVector> creators = CVector::CreateEmpty();
        UDbEffects::RegisterEngineCreators(*creators);
        UDbEffects::SetEngineCreators(creators);
    }
    // Sets the creators to null rather than back to an earlier list, so two such objects must not
    // overlap: the first to go would take the creators from the other.
    ~CEngineEffects() { UDbEffects::SetEngineCreators(nullptr); }
};

TEST(TextOrder, NameDictionaryImageAndEffectsAfterTheRunListDo) {
    // Unused by name, but its lifetime matters: it has to cover the call to ReadOneText below.
    const CEngineEffects engine;
    FixtureText fixture;
    fixture.runs = std::vector<FixtureRun>{TextRun(u"x")};
    // The first four numbers are left, top, width and height, so the image covers x from 2 to 4
    // and y from 3 to 4, the right and bottom edges not included. Its two pixels lie side by side
    // in one row.
    fixture.image = FixtureImage{2, 3, 2, 1, {0xFF112233u, 0x80445566u}, 128};
    fixture.name = u"late";
    fixture.dictionary = {{u"k", u"v"}};
    fixture.extraItems = [](CObjectStreamWriter& out) {
        FixtureEffectList list;
        list.effects = {FixtureEffect{"EPDv", kShadowEffect}};
        CVectorFixtureWriter::EffectList(out, list);
    };
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetName(), Text(u"late"));
    EXPECT_EQ(text->GetDictionary()->GetString(Text(u"k").Get()), Text(u"v"));
    // A list after the runs is kept, as on paths.
    ASSERT_TRUE(text->GetEffects());
    EXPECT_EQ(text->GetEffects()->GetCount(), 1);
    const TRkPtr<CDbImage> cached = text->GetMaskedImageCache();
    ASSERT_TRUE(cached);
    const IRect bounds = cached->GetPixelBounds();
    EXPECT_EQ(bounds.left, 2);
    EXPECT_EQ(bounds.top, 3);
    EXPECT_EQ(bounds.right, 4);
    EXPECT_EQ(bounds.bottom, 4);
    EXPECT_EQ(cached->GetPixel(2, 3), 0xFF112233u);
    // The second pixel is half transparent and must come back with its colour channels as stored,
    // neither blended nor scaled by the alpha.
    EXPECT_EQ(cached->GetPixel(3, 3), 0x80445566u);
}

// Here the list goes through the fixture's own field, which puts it ahead of the run list.
// Together with the test above this shows that the position of the list does not matter.
TEST(TextOrder, EffectListBeforeTheRunsIsTheTexts) {
    const CEngineEffects engine;
    FixtureText fixture;
    FixtureEffectList list;
    list.effects = {FixtureEffect{"EPDv", kShadowEffect}};
    fixture.effects = list;
    fixture.runs = std::vector<FixtureRun>{TextRun(u"x")};
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->GetEffects());
    EXPECT_EQ(text->GetEffects()->GetCount(), 1);
}

// A second run list makes a new text with the values read up to it; the
// first text and its runs are gone.
TEST(TextOrder, SecondRunListReplacesTheFirstText) {
    FixtureText fixture;
    fixture.autoSize = false;
    fixture.runs = std::vector<FixtureRun>{TextRun(u"one")};
    fixture.extraItems = [](CObjectStreamWriter& out) {
        out.Int("OPAi", 500);
        CVectorFixtureWriter::RunList(out, {TextRun(u"two")});
    };
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    EXPECT_EQ(CodesOf(*text), u"two");
    // The 500 stands after the first run list, too late for the text "one", but before the second,
    // so the text made there takes it: half of 255 is 127.5, rounded to 128.
    EXPECT_EQ(text->GetOpacity(), 128);
}

// Auto-size.

TEST(TextAutoSize, StoredValueHolds) {
    // The lines of this text all end at a carriage return, for which the next test expects true
    // when nothing is stored. The stored false must therefore win over the layout, not just agree
    // with it.
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        FixtureText fixture;
        fixture.autoSize = stored;
        fixture.runs = std::vector<FixtureRun>{TextRun(u"one\rtwo\r")};
        const TRkPtr<CDbText> text = ReadOneText(fixture);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->GetAutoSize(), stored);
    }
}

// Without "ATEb" auto-size follows the laid-out lines.
TEST(TextAutoSize, WithoutTheStoredValueTheLinesDecide) {
    constexpr struct {
        const char16_t* units;
        double width;
        bool want;
        const char* why;
    } kCases[] = {{u"one\rtwo\r", 250, true, "every line ends at a carriage return"},
                  {u"aaa bbb ccc ddd eee fff", 30, false, "words wrap in a box narrower than a word pair"},
                  {u"short", 250, true, "one line that fits"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        FixtureText fixture;
        // The width alone varies and the height of 200 stays the same, so the result depends on
        // where lines break across the box.
        fixture.box = std::array<double, 4>{0, 0, c.width, 200};
        fixture.font = u"DejaVu Sans";
        fixture.runs = std::vector<FixtureRun>{TextRun(c.units)};
        const TRkPtr<CDbText> text = ReadOneText(fixture);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->GetAutoSize(), c.want);
    }
}

// "MTXv" maps the text's quad, x' = x m00 + y m10 + m20 and
// y' = x m01 + y m11 + m21 (no perspective here), wherever it stands.
TEST(TextTransform, StoredMatrixMapsTheQuad) {
    const double kAngle = 0.5235987755982988;  // 30 degrees
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    // The entries run row by row, m00 m01 m02 first. One matrix moves by (15, -8). The other turns
    // by the angle and moves by (40, 10): a corner at (100, 0) goes to x = 100 x 0.866 + 40 =
    // 126.6 and y = 100 x 0.5 + 10 = 60.
    const std::array<double, 9> kMatrices[] = {{1, 0, 0, 0, 1, 0, 15, -8, 1}, {c, s, 0, -s, c, 0, 40, 10, 1}};
    for (bool afterRuns : {false, true})
        for (const auto& m : kMatrices) {
            SCOPED_TRACE(m[1]);
            FixtureText plain;
            plain.box = std::array<double, 4>{0, 0, 120, 60};
            plain.autoSize = false;
            plain.font = u"DejaVu Sans";
            plain.runs = std::vector<FixtureRun>{TextRun(u"Quad")};
            // A copy of the plain fixture, so the two texts differ in the matrix alone and any
            // difference between their quads is due to it.
            FixtureText moved = plain;
            if (afterRuns)
                moved.extraItems = [m](CObjectStreamWriter& out) { CVectorFixtureWriter::Matrix(out, m); };
            else
                moved.matrix = m;
            const TRkPtr<CDbText> before = ReadOneText(plain);
            const TRkPtr<CDbText> after = ReadOneText(moved);
            ASSERT_TRUE(before && after);
            FQuad quad, got;
            before->GetQuad(quad);
            after->GetQuad(got);
            // The quad of a laid-out text: not a point.
            const auto [low, high] = std::minmax({quad.p[0].x, quad.p[1].x, quad.p[2].x, quad.p[3].x});
            // If the layout gave a quad shrunk to a single point, the comparison below would say
            // little about the rotation, so a real width is demanded first.
            ASSERT_GT(high - low, 10.0f);
            const FPoint* in = quad.p;
            const FPoint* out = got.p;
            for (int i = 0; i < 4; ++i) {
                const double x = in[i].x, y = in[i].y;
                // The quads hold floats while the expected values are worked out in doubles, hence
                // the small tolerance.
                EXPECT_NEAR(out[i].x, x * m[0] + y * m[3] + m[6], 1e-3) << i;
                EXPECT_NEAR(out[i].y, x * m[1] + y * m[4] + m[7], 1e-3) << i;
            }
        }
}

// Text on a path.

FixturePath SquarePath(double side) {
    // One closed contour with corners at (0, 0) and (side, side). Its size lets a test recognise
    // the path later by its corner coordinates.
    FixturePath path;
    path.bezier = {FixtureRectContour(0, 0, side, side)};
    return path;
}

TEST(TextOnPath, AttachedPathAndItsValues) {
    FixtureText fixture;
    // The path is followed by its placement mode and its offset, and the checks below expect both
    // to come back unchanged.
    fixture.textPath = FixtureTextPath{SquarePath(40), 2, 12.5};
    fixture.runs = std::vector<FixtureRun>{TextRun(u"around")};
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->HasAttachedPath());
    EXPECT_EQ(text->GetPathPlacementMode(), 2);
    EXPECT_EQ(text->GetPathOffset(), 12.5);
    const TRkPtr<CDbPath> path = text->GetAttachedPath();
    ASSERT_EQ(path->GetContourCount(), 1);
    const TRkPtr<CContour> contour = path->GetContour(0);
    ASSERT_EQ(contour->GetPointCount(), 4);
    EXPECT_TRUE(contour->IsClosed());
    // Point 2 is the corner opposite the origin, so both of its coordinates equal the side of 40.
    EXPECT_EQ(contour->GetPoint(2)->GetBezPt().anchor.x, 40.0f);
    EXPECT_EQ(contour->GetPoint(2)->GetBezPt().anchor.y, 40.0f);
    // Text on a path never counts as hard-broken only.
    EXPECT_FALSE(text->GetAutoSize());
}

// A primitive in the attached path is skipped; its contours make the path.
TEST(TextOnPath, PrimitiveInTheAttachedPathIsSkipped) {
    FixturePath path = SquarePath(20);
    path.primitive = FixturePrimitive{};
    // The primitive measures 5 and the contour 20, so the anchor at 20 below proves which of the
    // two became the path.
    path.primitive->rect = FixtureRect{0.0, 0.0, 0.0, 5.0, 5.0};
    FixtureText fixture;
    // Mode and offset are left out, and the text must then report 0 for both.
    fixture.textPath = FixtureTextPath{path, std::nullopt, std::nullopt};
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    const TRkPtr<CDbPath> attached = text->GetAttachedPath();
    ASSERT_TRUE(attached);
    ASSERT_EQ(attached->GetContourCount(), 1);
    EXPECT_EQ(attached->GetContour(0)->GetPoint(1)->GetBezPt().anchor.x, 20.0f);
    EXPECT_EQ(text->GetPathPlacementMode(), 0);
    EXPECT_EQ(text->GetPathOffset(), 0.0);
}

// GCC 12 warns falsely that the optional path inside may be uninitialised
// when the fixture's text path is assigned.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST(TextOnPath, WithoutAPathTheTextStaysInItsBox) {
    FixtureText fixture;
    // The mode is stored without any path. It must still reach the text, while no path is
    // attached.
    fixture.textPath = FixtureTextPath{std::nullopt, 3, 1.0};
    const TRkPtr<CDbText> text = ReadOneText(fixture);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->HasAttachedPath());
    EXPECT_EQ(text->GetPathPlacementMode(), 3);
}
#pragma GCC diagnostic pop

// Rendering: a read text draws the pixels of the same text built through
// the text's own operations, and those pixels are its glyphs' colour.
TEST(TextRendering, ReadTextDrawsLikeTheSameTextBuiltInCode) {
    FixtureText fixture;
    fixture.box = std::array<double, 4>{4, 4, 150, 60};
    fixture.autoSize = false;
    fixture.attributes = FixtureAttributes{};
    fixture.attributes->fill = FixtureFill{};
    fixture.attributes->fillColor = 0xFF0000FFu;
    fixture.font = u"DejaVu Sans";
    fixture.styleItems = {{"PTSf", "20"}};
    FixtureRun red = TextRun(u"Red", {{"BOLb", "1"}});
    red.colour = 0xFFFF0000u;
    fixture.runs = std::vector<FixtureRun>{TextRun(u"Ab "), red};
    // Does not go through ReadOneText, so the read result stays in a variable until the test ends.
    // A bad code stops the test here.
    CReadFile read = ReadTexts({fixture});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbText> fromFile = OnlyText(read);
    ASSERT_TRUE(fromFile);

    CTextStyleValues style;
    style.SetDefaults();
    style.pointSize = 20;
    style.fontName = Text(u"DejaVu Sans");
    style.fillColor = 0xFF0000FFu;
    // The look record is taken from the text that was read, so both texts share the same fill and
    // a difference in pixels must come from the style, the runs or the layout.
    CDbPathAttributes record;
    fromFile->GetPathAttributes(record);
    const FRect box = {4, 4, 150, 60};
    const uint32_t stamp = 0;
    const FPoint origin = {0, 0};
    TRkPtr<CDbText> built = CDbText::Create(&box, &style, &record, &stamp, &origin, nullptr, 0, 0.0);
    // These two calls give the built text the values that a block without such items ends up with,
    // 1 for the mode and 0 for the second word.
    built->SetVarXformMode(1);
    built->SetSecondWordAttribute(0);
    const std::u16string first = u"Ab ", second = u"Red";
    // An empty change marks nothing, so these three characters keep the default style. The second
    // run marks bold and colour alone and takes its size and font from the default.
    built->AppendRun(first.c_str(), 3, CTextStyle());
    CTextStyle change;
    change.SetBold(true);
    change.SetFillColor(0xFFFF0000u);
    built->AppendRun(second.c_str(), 3, change);

    const IRect area = {0, 0, 160, 70};
    // Each text is drawn into a fresh white image of the same area, so nothing from the first
    // drawing can influence the second.
    const auto render = [&area](CDbText& text) {
        TRkPtr<CDbImage> target = CDbImage::Create(area, 0xFFFFFFFF);
        CRenderParams params(area, target, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
        text.Render(params);
        return target;
    };
    const TRkPtr<CDbImage> a = render(*fromFile), b = render(*built);
    int32_t differing = 0, blue = 0, redPixels = 0;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x) {
            const uint32_t pixel = a->GetPixel(x, y);
            differing += pixel != b->GetPixel(x, y) ? 1 : 0;
            // Only pixels in the pure colour count. Edge pixels blended with the white ground are
            // left out, so a count above 20 means solid parts of the glyphs were drawn.
            blue += pixel == 0xFF0000FFu ? 1 : 0;
            redPixels += pixel == 0xFFFF0000u ? 1 : 0;
            // Nothing is drawn left of or above the box.
            if (x < 4 || y < 4) {
                ASSERT_EQ(pixel, 0xFFFFFFFFu) << x << ", " << y;
            }
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(blue, 20) << "the first run's glyphs in the default colour";
    EXPECT_GT(redPixels, 20) << "the second run's glyphs in its own colour";
}

// Finite boxes far past the canvas are kept as stored; bounds, hit tests
// and drawing of such a text stay sound.
TEST(TextBlock, FarBoxesAreKeptAndStaySound) {
    // The first box has edges beyond the range of a 32-bit integer. The second has its corners
    // reversed, and its width of 6e38 is more than a float can hold, although each edge on its own
    // is finite. The third has no area at all.
    const std::array<double, 4> kBoxes[] = {{-1e30, 0, 250, 3e9}, {3e38, 3e38, -3e38, -3e38}, {0, 0, 0, 0}};
    for (const auto& stored : kBoxes) {
        SCOPED_TRACE(stored[0]);
        FixtureText fixture;
        fixture.box = stored;
        fixture.attributes = FixtureAttributes{};
        fixture.attributes->fill = FixtureFill{};
        fixture.font = u"DejaVu Sans";
        fixture.runs = std::vector<FixtureRun>{TextRun(u"far away")};
        const TRkPtr<CDbText> text = ReadOneText(fixture);
        ASSERT_TRUE(text);
        ExpectBox(*text, float(std::min(stored[0], stored[2])), float(std::min(stored[1], stored[3])),
                  float(std::max(stored[0], stored[2])), float(std::max(stored[1], stored[3])));
        FRect bounds;
        // The bounds are not compared with anything: what counts is that this call and the drawing
        // below come back for such boxes.
        text->GetBounds(CDbElement::kOwnBounds, bounds);
        const IRect area = {0, 0, 16, 16};
        TRkPtr<CDbImage> target = CDbImage::Create(area, 0xFFFFFFFF);
        CRenderParams params(area, target, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
        text->Render(params);
    }
}

// Malformed and cut blocks.

FixtureText FullText() {
    // Fills as many kinds of nested block as possible, among them attributes, attached path, runs,
    // image and dictionary, so that cuts and changed bytes strike all of their readers. It has no
    // effects, so the tests that use it need no CEngineEffects.
    FixtureText fixture;
    fixture.box = std::array<double, 4>{0, 0, 120, 40};
    fixture.opacity = 800;
    fixture.attributes = FixtureAttributes{};
    fixture.attributes->fill = FixtureFill{};
    fixture.styleItems = {{"PTSf", "14"}};
    fixture.font = u"DejaVu Sans";
    fixture.textPath = FixtureTextPath{SquarePath(10), 1, 2.0};
    fixture.runs = std::vector<FixtureRun>{TextRun(u"Hello", {{"BOLb", "1"}}), TextRun(u" world", {{"PTSf", "20"}})};
    fixture.image = FixtureImage{0, 0, 2, 2, {1, 2, 3, 4}, 128};
    fixture.name = u"full";
    fixture.dictionary = {{u"a", u"b"}};
    fixture.autoSize = false;
    return fixture;
}

TEST(TextBlock, MalformedBlocksFailCleanly) {
    // Gives an otherwise plain text whose extra items are written straight to the stream. This way
    // a case can hold blocks that the fixture's own fields would not produce.
    const auto withItems = [](std::function<void(CObjectStreamWriter&)> items) {
        FixtureText fixture;
        fixture.extraItems = std::move(items);
        return fixture;
    };
    // Each case has one thing wrong. 1e39 scans as a double but exceeds the largest float, about
    // 3.4e38. The long run announces 0xFFFF units and supplies one. Other cases leave out
    // something the block requires, such as the remaining entries of the matrix or the stamp of
    // the attached path.
    const std::pair<const char*, FixtureText> kCases[] = {
        {"not a number", withItems([](auto& out) { out.Text("LFTf", "left"); })},
        {"nan coordinate", withItems([](auto& out) { out.Text("TOPf", "nan"); })},
        {"infinite coordinate", withItems([](auto& out) { out.Text("BOTf", "inf"); })},
        {"past the float range", withItems([](auto& out) { out.Text("RITf", "1e39"); })},
        {"nan point size", withItems([](auto& out) { out.Text("PTSf", "nan"); })},
        {"nan path offset",
         withItems([](auto& out) { out.Begin("TAPv").Text("CHOf", "nan").End(); })},
        {"run size not a number",
         withItems([](auto& out) { out.Begin("TFSv").Text("PTSf", "x").End(); })},
        {"run longer than the data",
         withItems([](auto& out) { out.Begin("TFSv").Tag("TRNs").U16(0xFFFF).U16('a').End().End(); })},
        {"matrix missing an entry",
         withItems([](auto& out) { out.Begin("MTXv").Float("M00f", 1).End(); })},
        {"attached path without its stamp",
         withItems([](auto& out) { out.Begin("TAPv").Begin("PTHv").Begin("PATv").Int("BCLi", 0).Int("FCLi", 0).End().End().End(); })},
        {"image without tiles", withItems([](auto& out) { out.Begin("IMGv").Float("XLCf", 0).End(); })},
        {"effect list without names", withItems([](auto& out) { out.Begin("EFLv").Begin("EPDv").End().End(); })},
    };
    for (const auto& [why, fixture] : kCases) {
        SCOPED_TRACE(why);
        CReadFile read = ReadTexts({fixture});
        EXPECT_EQ(read.code, kDatabaseErrorCode);
        // A failed read must not hand out the part of the document it had built so far.
        EXPECT_FALSE(read.document);
    }
}

// The file of a stream with the tiles its writer made.
std::vector<uint8_t> FileWithTiles(const std::vector<uint8_t>& stream, const std::vector<FixtureBytes>& tiles) {
    // The carrier is a single white pixel; the document travels in chunks added in the order
    // header record, tiles, stream. The stream is compressed here, after the tests have damaged
    // it, so it still unpacks and the damage reaches the block reader instead of stopping at
    // decompression.
    CPngFixtureWriter png = CPngFixtureWriter::Rgba(1, 1, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    png.chunksBefore.push_back({"vkBF", CPngFixtureWriter::HeaderRecord()});
    for (const FixtureBytes& tile : tiles)
        png.chunksBefore.push_back({"vkBT", tile});
    png.chunksBefore.push_back({"vkBS", CPngFixtureWriter::Deflate(stream)});
    return png.Write();
}

// Every cut of the stream from inside the text block on fails with
// EDatabaseError: the blocks around it are never closed.
TEST(TextBlock, EveryCutFailsCleanly) {
    CLayeredDocumentWriter writer;
    // Stream has to come before any call to Tiles, because the tiles are those the writer made
    // while it wrote this document.
    const std::vector<uint8_t> stream = writer.Stream(DocumentOf({FixtureElement::Text(FullText())}));
    const std::string text(stream.begin(), stream.end());
    const size_t start = text.find("TXTv{");
    ASSERT_NE(start, std::string::npos);
    // The undamaged stream is packed and read first. This shows that the file built by hand is
    // valid, so the failures below are due to the cuts.
    CReadFile whole(FileWithTiles(stream, writer.Tiles()));
    ASSERT_EQ(whole.code, 0u);
    ASSERT_TRUE(OnlyText(whole));
    EXPECT_EQ(CodesOf(*OnlyText(whole)), u"Hello world");
    // The shortest prefix ends right after the four letters of the tag, before its brace. The
    // longest lacks just the last byte of the stream.
    for (size_t cut = start + 4; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> prefix(stream.begin(), stream.begin() + std::ptrdiff_t(cut));
        CReadFile read(FileWithTiles(prefix, writer.Tiles()));
        ASSERT_EQ(read.code, kDatabaseErrorCode);
    }
}

// Seeded byte flips inside the text block either read or fail with the
// reader's errors; nothing else escapes.
TEST(TextBlock, MutatedBlocksReadOrFailCleanly) {
    CLayeredDocumentWriter writer;
    const std::vector<uint8_t> stream = writer.Stream(DocumentOf({FixtureElement::Text(FullText())}));
    const std::string text(stream.begin(), stream.end());
    const size_t start = text.find("TXTv{");
    ASSERT_NE(start, std::string::npos);
    // The seed is fixed and the standard defines the sequence of this generator, so a failing
    // round can be repeated with the same bytes.
    std::mt19937 random(71);
    int read = 0, failed = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> mutated = stream;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // The position may lie anywhere from the tag to the end of the stream, so what follows
            // the text block is hit too. A new byte can equal the old one, which is one reason why
            // some rounds may still read.
            const size_t at = start + random() % (stream.size() - start);
            mutated[at] = uint8_t(random());
        }
        CReadFile result(FileWithTiles(mutated, writer.Tiles()));
        ASSERT_TRUE(result.code == 0 || result.code == kDatabaseErrorCode) << std::hex << result.code;
        // The two results must agree: a document exactly when the code is 0.
        ASSERT_EQ(result.code == 0, result.document != nullptr);
        (result.code == 0 ? read : failed) += 1;
    }
    // Shows that the changes really do damage. The number of successful reads is not demanded, as
    // it depends on where the bytes fall.
    EXPECT_GT(failed, 0);
}

}  // namespace
