/*
 * Pins where a line of UTF-16 text may end, judged from the characters on both sides of a
 * position. Most cases go through BreakBefore, which works out the space flag from the text and
 * passes it on. The other tests call the lower-level rules directly, with positions at and past
 * the end and with a small table.
 */
#include "text/text_break.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Whether a line may end just before position index of the text.
bool BreakBefore(const std::u16string& text, uint32_t index) {
    // The text is indexed here, so the position has to lie within it. Positions past the end are
    // tested by calling CanBreakBefore itself.
    return UTextBreak::CanBreakBefore(text.data(), index, uint32_t(text.size()),
                                      UTextBreak::IsBreakingSpace(text[index]));
}

TEST(TextBreakRules, WorkedCases) {
    // Each index names the character that would open the next line: in "a--1", index 1 is the
    // first hyphen and index 2 the second, and they get opposite answers.
    constexpr struct {
        const char16_t* text;
        uint32_t index;
        bool may;
        const char* why;
    } kCases[] = {
        {u"a\u3001", 1, false, "ideographic comma never starts a line"},
        {u"a\u30C3", 1, false, "small tsu never starts a line"},
        {u"a)", 1, false, "closing parenthesis never starts a line"},
        {u"(a", 1, false, "opening parenthesis never ends a line"},
        {u"$5", 1, false, "dollar stays with its digit"},
        {u"\u7B2C5", 1, false, "the ordinal prefix stays with its digit"},
        {u"a-1", 1, true, "a hyphen before a digit may start a line"},
        {u"a--1", 1, true, "the first of two hyphens before a digit may start a line"},
        {u"a--1", 2, false, "the second hyphen may not"},
        {u"a-b", 1, false, "a hyphen before a letter may not start a line"},
        {u"ab", 1, true, "between two letters"},
        {u"12", 1, false, "inside a number"},
        {u"1 ", 1, true, "a space after a digit"},
        {u"a.5", 1, true, "a full stop opening a decimal after a letter"},
        {u"$.5", 1, false, "a prefix keeps a decimal"},
        {u"\u4E00\u4E01", 1, true, "between ideographs"},
        {u"x\u201D", 1, false, "closing quote"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(BreakBefore(c.text, c.index), c.may);
    }
}

TEST(TextBreakRules, MayStartLineAtTheEnds) {
    const std::u16string hyphen = u"-";
    // The hyphen is judged by what follows it, and here nothing does.
    EXPECT_FALSE(UTextBreak::MayStartLine(hyphen.data(), 0, 1)) << "a lone hyphen closes nothing";
    const std::u16string letters = u"ab";
    EXPECT_TRUE(UTextBreak::MayStartLine(letters.data(), 5, 2)) << "past the end is harmless";
    EXPECT_TRUE(UTextBreak::CanBreakBefore(letters.data(), 9, 2, false));
}

TEST(TextBreakRules, ClassesAndTableSearch) {
    EXPECT_TRUE(UTextBreak::IsBreakingSpace(u' '));
    EXPECT_TRUE(UTextBreak::IsBreakingSpace(u'\t'));
    EXPECT_TRUE(UTextBreak::IsBreakingSpace(u'\u3000'));
    // U+00A0 is the no-break space, which exists to hold its neighbours on one line.
    EXPECT_FALSE(UTextBreak::IsBreakingSpace(u'\u00A0'));
    // The table must ascend. The three lookups hit the last entry, fall into the gap between 3 and
    // 5, and run past the end.
    constexpr char16_t kTable[] = {3, 5, 9};
    EXPECT_TRUE(UTextBreak::InSortedTable(kTable, 3, 9));
    EXPECT_FALSE(UTextBreak::InSortedTable(kTable, 3, 4));
    EXPECT_FALSE(UTextBreak::InSortedTable(kTable, 3, 10));
}

}  // namespace
