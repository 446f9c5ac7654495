/*
 * Checks how the attribute setters and getters of CDbText treat a caret, a range, whole paragraphs
 * and the whole text. Append builds the text run by run: the first run's style goes into the
 * default style, and a later run leaves a record of its changes at its first character. A change
 * stays in force until a later record overrides it. Setters are judged by the records, default
 * style and typing style they leave behind, getters by the value they report and by a return of
 * false when the range is mixed.
 */
#include "document/text/text.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/text/text_support.h"

namespace {

// None of these is 0, which leaves 0 free to mark a run without a colour in the uniformity cases.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

// Reads the weight in force at each character, not the records, so a test sees how far a change
// reaches wherever its record sits.
std::vector<bool> BoldPerChar(const CDbText& text) {
    std::vector<bool> bold;
    for (uint32_t i = 0; i < text.GetCharCount(); ++i)
        bold.push_back(text.ResolvedStyleAt(i).bold);
    return bold;
}

TEST(TextRangeSetters, RangeKeepsTheTextAfterIt) {
    // a plain, bcd bold, efg bold-off (the change at 4).
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"a");
    Append(*text, u"bcd", BoldChange(true));
    Append(*text, u"efg", BoldChange(false));
    // The end is exclusive, so the range is c, d and e. The record at 1 already makes c and d
    // bold; the call has to make e bold and still leave f and g plain, which moves the bold-off
    // record from 4 to 5.
    text->SetSelection(2, 5);
    text->SetAttribute<UTextAttr::Bold>(true, CDbText::kScopeSelection);
    EXPECT_EQ(BoldPerChar(*text), (std::vector<bool>{false, true, true, true, true, false, false}));
    EXPECT_FALSE(text->StyleRecordAt(4).IsBoldSet()) << "inside the range the change is gone";
    EXPECT_TRUE(text->StyleRecordAt(5).IsBoldSet()) << "the old weight is set again after it";
    // Where the text after already has the new value nothing is added.
    text->SetSelection(5, 6);
    text->SetAttribute<UTextAttr::Bold>(false, CDbText::kScopeSelection);
    EXPECT_TRUE(text->StyleRecordAt(6).HasNoAttributes());
}

TEST(TextRangeSetters, RangeFromTheStartToTheEndIsTheWholeText) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"ab");
    Append(*text, u"cd", ColorChange(kRed));
    // A pending typing style is planted here to show that a change to the whole text drops it,
    // even though italic has nothing to do with the colour.
    text->GetTypingStyle().SetItalic(true);
    text->SelectAll();
    text->SetFillColor(kBlue, CDbText::kScopeSelection);
    // The range 0 to 4 covers the whole text, so the colour goes into the default style. The red
    // record at 2 has to go as well, or c and d would stay red over the new default.
    EXPECT_EQ(text->GetDefaultStyle().fillColor, kBlue);
    EXPECT_FALSE(text->StyleRecordAt(2).IsFillColorSet());
    EXPECT_TRUE(text->GetTypingStyle().HasNoAttributes());
}

TEST(TextRangeSetters, CaretChangesOnlyTheTypingStyle) {
    TRkPtr<CRecordingText> text = CRecordingText::Create();
    Append(*text, u"ab");
    Append(*text, u"cd", ColorChange(kRed));
    text->SetSelection(3, 3);
    // The layout must count as valid first, or the check below that the colour change invalidates
    // it would prove nothing.
    text->PretendLaidOut();
    // A copy, because a reference would change along with the record and the comparison below
    // would pass whatever the setter did.
    const CTextStyle before = text->StyleRecordAt(2);
    text->SetFillColor(kBlue, CDbText::kScopeSelection);
    EXPECT_FALSE(text->IsLayoutValid());
    EXPECT_TRUE(text->GetTypingStyle().IsFillColorSet());
    EXPECT_EQ(text->GetTypingStyle().fillColor, kBlue);
    EXPECT_TRUE(text->StyleRecordAt(2).IsEqual(before, true));
    EXPECT_TRUE(text->StyleRecordAt(3).HasNoAttributes());
    EXPECT_EQ(text->GetDefaultStyle().fillColor, kBlack);
    uint32_t color = 0;
    EXPECT_TRUE(text->GetFillColor(color, CDbText::kScopeSelection));
    EXPECT_EQ(color, kBlue) << "the caret reads what typing would use";
}

TEST(TextRangeGetters, CaretReadsTypingStyleOrTheCharacterBefore) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"a");
    Append(*text, u"bc", BoldChange(true));
    bool bold = false;
    // With an empty typing style the caret takes the character before it: b at caret 2, a at caret
    // 1. At 0 there is none before, and the plain start of the text answers.
    text->SetSelection(2, 2);
    EXPECT_TRUE(text->GetBold(bold, CDbText::kScopeSelection));
    EXPECT_TRUE(bold);
    text->SetSelection(1, 1);
    EXPECT_TRUE(text->GetBold(bold, CDbText::kScopeSelection));
    EXPECT_FALSE(bold) << "before the caret is the plain a";
    text->SetSelection(0, 0);
    EXPECT_TRUE(text->GetBold(bold, CDbText::kScopeSelection));
    EXPECT_FALSE(bold);
    text->SetSelection(2, 2);
    // An attribute set in the typing style wins over the character before: b is still bold, yet
    // the caret now reads plain.
    text->GetTypingStyle().SetBold(false);
    EXPECT_TRUE(text->GetBold(bold, CDbText::kScopeSelection));
    EXPECT_FALSE(bold);
}

TEST(TextRangeGetters, UniformityComparesWithTheValueInForce) {
    // A mixed range still reports a value, the one at its first character. In the second case the
    // text is black at 0, red from 2 and blue from 6, so the getter returns false with black. The
    // third case shows that values are compared, not the mere presence of a record.
    const struct {
        std::vector<uint32_t> runColors;  // 0: the run sets no colour
        uint32_t want;
        bool uniform;
        const char* why;
    } kCases[] = {
        {{0, 0, 0}, kBlack, true, "no colour records: the default, uniform"},
        {{0, kRed, kRed, kBlue}, kBlack, false, "two reds and a blue"},
        {{0, kBlack}, kBlack, true, "a record repeating the default"},
        {{0, kRed}, kBlack, false, "black start, red after it"},
        {{kRed, kRed}, kRed, true, "the first run sets the default"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbText> text = CDbText::New();
        for (const uint32_t color : c.runColors)
            Append(*text, u"xy", color ? ColorChange(color) : CTextStyle());
        uint32_t color = 0;
        EXPECT_EQ(text->GetFillColor(color, CDbText::kScopeWholeText), c.uniform);
        EXPECT_EQ(color, c.want);
        // The mask loses the fill colour bit just when the colour is mixed; the bits of the other
        // attributes stay, since no run changes them.
        EXPECT_EQ(text->GetValidAttributeMask(),
                  c.uniform ? CDbPathAttributes::kAll : CDbPathAttributes::kAll & ~CDbPathAttributes::kFillColor);
    }
}

TEST(TextRangeGetters, RangeStartsFromTheValueInForce) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"ab");
    Append(*text, u"cd", ColorChange(kRed));
    Append(*text, u"ef", ColorChange(kRed));
    uint32_t color = 0;
    // The record that makes d red sits at 2, before the range, so the starting value has to be
    // carried in from there. The record at 4 repeats red and does not make the range mixed.
    text->SetSelection(3, 6);
    EXPECT_TRUE(text->GetFillColor(color, CDbText::kScopeSelection));
    EXPECT_EQ(color, kRed);
    text->SetSelection(1, 3);
    EXPECT_FALSE(text->GetFillColor(color, CDbText::kScopeSelection));
    EXPECT_EQ(color, kBlack);
    // A record on the first character of the range gives the starting value and is no change
    // inside it, so c alone is uniform red.
    text->SetSelection(2, 3);
    EXPECT_TRUE(text->GetFillColor(color, CDbText::kScopeSelection)) << "one character";
    EXPECT_EQ(color, kRed);
}

TEST(TextParagraphs, SelectionWidensToWholeParagraphs) {
    // Paragraphs "ab\r", "cd\r", "ef".
    const struct {
        uint32_t start, end, wantStart, wantEnd;
    } kCases[] = {
        {0, 0, 0, 2}, {1, 1, 0, 2}, {2, 2, 0, 2}, {3, 3, 3, 5}, {4, 7, 3, 8},
        {1, 4, 0, 5}, {6, 6, 6, 8}, {8, 8, 6, 8}, {0, 8, 0, 8},
    };
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"ab\rcd\ref");
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        text->SetSelection(c.start, c.end);
        // 99 lies beyond the 8 characters, so an output that is never written fails the
        // comparison.
        uint32_t start = 99, end = 99;
        text->GetSelectedParagraphs(start, end);
        EXPECT_EQ(start, c.wantStart);
        EXPECT_EQ(end, c.wantEnd);
    }
}

TEST(TextParagraphs, JustificationIsReadAtTheParagraphStart) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"ab\r");
    CTextStyle centre;
    centre.SetJustification(1);
    Append(*text, u"c", centre);
    CTextStyle end;
    end.SetJustification(2);
    Append(*text, u"d\ref", end);
    text->SetSelection(4, 4);  // inside "cd\r"
    int32_t justification = -1;
    // The caret widens to the paragraph 3 to 5. There c sets 1 and d sets 2, so the result is
    // mixed and the value is that of c.
    EXPECT_FALSE(text->GetJustification(justification, CDbText::kScopeSelection));
    EXPECT_EQ(justification, 1);
    text->SetSelection(1, 1);
    EXPECT_TRUE(text->GetJustification(justification, CDbText::kScopeSelection));
    EXPECT_EQ(justification, 0);
}

TEST(TextElementSettings, AntiAliasLevelsAreHeldTo255) {
    const struct {
        // Only the upper end is limited: 300 becomes 255, while -5 passes unchanged.
        int32_t level, want;
    } kCases[] = {{300, 255}, {255, 255}, {-5, -5}, {0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.level);
        TRkPtr<CDbText> text = CDbText::New();
        Append(*text, u"ab");
        CTextStyle change;
        change.SetAntiAliasLevel1(7);
        Append(*text, u"c", change);
        text->GetTypingStyle().SetBold(true);
        // The level applies to the whole element: it goes into the default style, the 7 in the
        // record at 2 is cleared, and the typing style is emptied, unrelated bold included.
        text->SetAntiAliasLevel1(c.level);
        EXPECT_EQ(text->GetAntiAliasLevel1(), c.want);
        EXPECT_EQ(text->GetDefaultStyle().antiAliasLevel1, c.want);
        EXPECT_FALSE(text->StyleRecordAt(2).IsAntiAliasLevel1Set());
        EXPECT_TRUE(text->GetTypingStyle().HasNoAttributes());
        text->SetAntiAliasLevel2(c.level);
        EXPECT_EQ(text->GetAntiAliasLevel2(), c.want);
        EXPECT_EQ(text->GetDefaultStyle().antiAliasLevel2, c.want);
    }
}

TEST(TextElementSettings, ModeOversamplingAndAutoKern) {
    TRkPtr<CRecordingText> text = CRecordingText::Create();
    text->SetAntiAliasMode(2);
    text->SetOversampling(4);
    EXPECT_EQ(text->GetAntiAliasMode(), 2);
    EXPECT_EQ(text->GetDefaultStyle().antiAliasMode, 2);
    EXPECT_EQ(text->GetOversampling(), 4);
    EXPECT_EQ(text->GetDefaultStyle().oversampling, 4);
    text->PretendLaidOut();
    // Auto kerning is on from the start, so this call changes nothing and must keep the layout;
    // the false below is the first real change.
    text->SetAutoKern(true);
    EXPECT_TRUE(text->IsLayoutValid()) << "unchanged bit";
    text->SetAutoKern(false);
    EXPECT_FALSE(text->IsLayoutValid());
    EXPECT_FALSE(text->GetAutoKern());
    EXPECT_FALSE(text->GetDefaultStyle().autoKern);
}

TEST(TextRangeGetters, RangeKerningAtACaretReadsTheCharactersKerning) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"a");
    CTextStyle kern;
    kern.SetKerning(3.0);
    kern.SetRangeKerning(9.0);
    Append(*text, u"bc", kern);
    // A caret reads the plain kerning in the record of the character after it. The record at 1
    // holds 3, so caret 1 gives 3; it is not carried on to c, so caret 2 gives 0, as does caret 3
    // at the end.
    const struct {
        uint32_t caret;
        double want;
    } kCases[] = {{0, 0.0}, {1, 3.0}, {2, 0.0}, {3, 0.0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caret);
        text->SetSelection(c.caret, c.caret);
        double value = -1;
        EXPECT_TRUE(text->GetRangeKerning(value, CDbText::kScopeSelection));
        EXPECT_EQ(value, c.want);
    }
    text->SetSelection(1, 3);
    double value = -1;
    EXPECT_TRUE(text->GetRangeKerning(value, CDbText::kScopeSelection));
    EXPECT_EQ(value, 9.0) << "a range reads the range kerning";
}

TEST(TextRangeGetters, LeadingReadsModeThenLeading) {
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"a");
    CTextStyle change;
    change.SetLeadingMode(1);
    change.SetLeading(2.5);
    Append(*text, u"b", change);
    double leading = 0;
    int32_t mode = 0;
    text->SetSelection(1, 2);
    EXPECT_TRUE(text->GetLeading(leading, mode, CDbText::kScopeSelection));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(leading, 2.5);
    // The range starts at a, so both outputs fall back to a's mode 0 and leading 1.0, and the
    // return is false because b differs.
    EXPECT_FALSE(text->GetLeading(leading, mode, CDbText::kScopeWholeText));
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(leading, 1.0);
}

// Three runs, each changing other attributes, read back run by run.
TEST(TextRoundTrip, ThreeRunsGiveBackTheirAttributes) {
    TRkPtr<CRkString> courier = CRkString::FromText(u"Courier");
    CTextStyle first;
    first.SetPointSize(20.0);
    first.SetFontName(courier);
    CTextStyle second;
    second.SetBold(true);
    second.SetFillColor(kRed);
    CTextStyle third;
    third.SetItalic(true);
    third.SetBaselineShift(-2.0);
    third.SetFillColor(kBlue);
    TRkPtr<CDbText> text = CDbText::New();
    Append(*text, u"one ", first);
    Append(*text, u"two ", second);
    Append(*text, u"three", third);
    EXPECT_EQ(CodesOf(*text), u"one two three");

    // The records: changes at 4 and 8 exactly, nothing elsewhere.
    for (uint32_t i = 1; i < text->GetCharCount(); ++i) {
        SCOPED_TRACE(i);
        const CTextStyle& record = text->StyleRecordAt(i);
        if (i == 4)
            EXPECT_TRUE(record.IsEqual(second, true));
        else if (i == 8)
            EXPECT_TRUE(record.IsEqual(third, true));
        else
            EXPECT_TRUE(record.HasNoAttributes());
    }
    // What a run does not set it inherits: the third run sets no weight but reads bold from the
    // record at 4, and the size and font of the first run hold to the end.
    const struct {
        uint32_t start, end;
        double size;
        bool bold, italic;
        uint32_t color;
        double shift;
    } kRuns[] = {{0, 4, 20.0, false, false, kBlack, 0.0},
                 {4, 8, 20.0, true, false, kRed, 0.0},
                 {8, 13, 20.0, true, true, kBlue, -2.0}};
    for (const auto& run : kRuns) {
        SCOPED_TRACE(run.start);
        text->SetSelection(run.start, run.end);
        double size = 0, shift = 1;
        bool bold = false, italic = false;
        uint32_t color = 0;
        TRkPtr<CRkString> font;
        EXPECT_TRUE(text->GetPointSize(size, CDbText::kScopeSelection));
        EXPECT_TRUE(text->GetFontName(font, CDbText::kScopeSelection));
        EXPECT_TRUE(text->GetBold(bold, CDbText::kScopeSelection));
        EXPECT_TRUE(text->GetItalic(italic, CDbText::kScopeSelection));
        EXPECT_TRUE(text->GetFillColor(color, CDbText::kScopeSelection));
        EXPECT_TRUE(text->GetBaselineShift(shift, CDbText::kScopeSelection));
        EXPECT_EQ(size, run.size);
        // Compares pointers: the getter has to hand back the very string object that was set, not
        // an equal copy.
        EXPECT_EQ(font.Get(), courier.Get());
        EXPECT_EQ(bold, run.bold);
        EXPECT_EQ(italic, run.italic);
        EXPECT_EQ(color, run.color);
        EXPECT_EQ(shift, run.shift);
    }
    double size = 0;
    // Starts as true, so the false expected below must have been written by the getter, from
    // character 0 of a mixed range.
    bool bold = true;
    EXPECT_TRUE(text->GetPointSize(size, CDbText::kScopeWholeText));
    EXPECT_EQ(size, 20.0);
    EXPECT_FALSE(text->GetBold(bold, CDbText::kScopeWholeText));
    EXPECT_FALSE(bold);
}

}  // namespace
