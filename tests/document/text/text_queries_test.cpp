#include "document/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/path/path.h"
#include "document/text/text_run_iterator.h"
#include "document/text/text_support.h"

namespace {

struct RunSeen {
    uint32_t start, length;
    bool bold;
    uint8_t flags0, flags1, flags2;
};

std::vector<RunSeen> RunsOf(const TRkPtr<CDbText>& text) {
    std::vector<RunSeen> runs;
    CTextRunIterator iterator(text);
    CTextStyle style;
    uint32_t start = 0, length = 0;
    while (iterator.Next(style, &start, &length)) {
        runs.push_back({start, length, style.IsBoldSet() && style.bold, style.GetFlagByte(0), style.GetFlagByte(1),
                        style.GetFlagByte(2)});
        if (runs.size() > 100)
            break;
    }
    return runs;
}

void ExpectSpans(const std::vector<RunSeen>& runs, const std::vector<std::pair<uint32_t, uint32_t>>& spans) {
    ASSERT_EQ(runs.size(), spans.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].start, spans[i].first) << i;
        EXPECT_EQ(runs[i].length, spans[i].second) << i;
    }
}

TEST(TextRuns, PlainTextIsTheFirstCharacterThenTheRest) {
    TRkPtr<CDbText> text = MakeText(u"abcde", 100.0f);
    const std::vector<RunSeen> runs = RunsOf(text);
    ExpectSpans(runs, {{0, 1}, {1, 4}});
    for (const RunSeen& run : runs) {
        EXPECT_EQ(run.flags0, 0u);
        EXPECT_EQ(run.flags1, 0u);
        EXPECT_EQ(run.flags2, 0u);
    }
}

TEST(TextRuns, ThreeRunsInOrderWithTheirChanges) {
    // "abc" plain, "de" bold: the bold change stands on character 3.
    TRkPtr<CDbText> text = MakeText(u"abc", 100.0f);
    Append(*text, u"de", BoldChange(true));
    const std::vector<RunSeen> runs = RunsOf(text);
    ExpectSpans(runs, {{0, 1}, {1, 2}, {3, 2}});
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[1].bold);
    EXPECT_TRUE(runs[2].bold);
    // Bold is flag 10: byte 1, bit 2, and nothing else.
    EXPECT_EQ(runs[2].flags0, 0u);
    EXPECT_EQ(runs[2].flags1, 0x04u);
    EXPECT_EQ(runs[2].flags2, 0u);
}

TEST(TextRuns, RunBoundariesByRecord) {
    // Each case: the text, the records to store (index, change), the runs
    // expected as (start, length).
    struct Record {
        uint32_t index;
        CTextStyle change;
    };
    CTextStyle kern;
    kern.SetKerning(0.25);
    CTextStyle kernAgain;
    kernAgain.SetKerning(0.25);
    CTextStyle red = ColorChange(0xFFFF0000);
    CTextStyle boldRed = BoldChange(true);
    boldRed.SetFillColor(0xFFFF0000);
    const struct {
        const char* why;
        std::u16string units;
        std::vector<Record> records;
        std::vector<std::pair<uint32_t, uint32_t>> runs;
    } kCases[] = {
        {"a kerned character between plain ones stands alone", u"abcde", {{2, kern}}, {{0, 1}, {1, 1}, {2, 1}, {3, 2}}},
        {"two kerned neighbours are two runs", u"abcd", {{1, kern}, {2, kernAgain}}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"a repeated change joins the run", u"abcde", {{1, red}, {3, ColorChange(0xFFFF0000)}}, {{0, 1}, {1, 4}}},
        {"a subset of the start's changes joins", u"abcd", {{1, boldRed}, {2, red}}, {{0, 1}, {1, 3}}},
        {"a different value ends the run", u"abcd", {{1, red}, {2, ColorChange(0xFF0000FF)}},
         {{0, 1}, {1, 1}, {2, 2}}},
        {"a new attribute ends the run", u"abcd", {{1, red}, {3, BoldChange(true)}}, {{0, 1}, {1, 2}, {3, 1}}},
        {"a change on character 1 only", u"ab", {{1, BoldChange(true)}}, {{0, 1}, {1, 1}}},
        {"one character", u"a", {}, {{0, 1}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbText> text = MakeText(c.units, 100.0f);
        for (const Record& record : c.records)
            text->StyleRecordAt(record.index) = record.change;
        ExpectSpans(RunsOf(text), c.runs);
    }
}

TEST(TextRuns, TheStyleIsTheStartsRecord) {
    TRkPtr<CDbText> text = MakeText(u"abcd", 100.0f);
    CTextStyle kern;
    kern.SetKerning(-0.5);
    text->StyleRecordAt(2) = kern;
    CTextStyle style;
    EXPECT_EQ(text->GetRunAt(2, style), 1u);
    EXPECT_TRUE(style.IsKerningSet());
    EXPECT_EQ(style.kerning, -0.5);
    // The record of character 0 is the whole text's: the run carries none.
    EXPECT_EQ(text->GetRunAt(0, style), 1u);
    EXPECT_TRUE(style.HasNoAttributes());
    EXPECT_EQ(text->GetRunAt(4, style), 0u) << "past the end";
    EXPECT_TRUE(style.HasNoAttributes());
}

TEST(TextRuns, EmptyAndShrunkTexts) {
    TRkPtr<CDbText> empty = CDbText::New();
    CTextRunIterator onEmpty(empty);
    CTextStyle style;
    EXPECT_FALSE(onEmpty.Next(style, nullptr, nullptr));
    CTextRunIterator none(nullptr);
    EXPECT_FALSE(none.Next(style, nullptr, nullptr));

    // The text loses characters while a walk is under way: the walk ends
    // instead of standing still on a missing run.
    TRkPtr<CDbText> text = MakeText(u"abcdef", 100.0f);
    CTextRunIterator iterator(text);
    uint32_t start = 9, length = 9;
    ASSERT_TRUE(iterator.Next(style, &start, &length));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(length, 1u);
    text->SetString(nullptr, false);
    EXPECT_FALSE(iterator.Next(style, &start, &length));
    EXPECT_FALSE(iterator.Next(style, &start, &length));
}

TEST(TextSubstring, CutAtTheEnd) {
    TRkPtr<CDbText> text = MakeText(u"abcde", 100.0f);
    const struct {
        uint32_t start, count;
        const char16_t* want;
    } kCases[] = {{3, 10, u"de"}, {0, 5, u"abcde"}, {1, 2, u"bc"}, {5, 1, u""}, {9, 3, u""}, {2, 0, u""},
                  {4, 0xFFFFFFFFu, u"e"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.count);
        const TRkPtr<CRkString> part = text->GetSubstring(c.start, c.count);
        ASSERT_TRUE(part);
        EXPECT_EQ(std::u16string(part->View()), std::u16string(c.want));
    }
}

TEST(TextLineBreaks, HardAndSoft) {
    // At 12 points every letter of DejaVu Sans is at least 3 units wide, so
    // "aaaa bbbb" needs more than 24 units and wraps in a box 20 wide; in a
    // box 1000 wide only carriage returns end lines.
    const struct {
        const char* why;
        std::u16string units;
        float width;
        bool soft;
    } kCases[] = {
        {"carriage returns only", u"aaaa\rbbbb\rcc", 1000.0f, false},
        {"one line", u"aaaa bbbb", 1000.0f, false},
        {"wraps inside the box", u"aaaa bbbb", 20.0f, true},
        {"wraps after a hard break", u"a\raaaa bbbb", 20.0f, true},
        {"a single character never wraps", u"W", 1.0f, false},
        {"a closing carriage return", u"aaaa\r", 1000.0f, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbText> text = MakeText(c.units, c.width);
        EXPECT_EQ(text->HasSoftLineBreaks(), c.soft);
        EXPECT_EQ(text->HasOnlyHardLineBreaks(), !c.soft);
    }
    // A vertical text breaks at the box height: 10-point cells in a box 100
    // high hold about nine characters.
    TRkPtr<CDbText> column = MakeText(u"abcdefghijklmnop", 1000.0f, u"DejaVu Sans", 10.0);
    column->SetOrientation(1);
    EXPECT_TRUE(column->HasSoftLineBreaks());
    TRkPtr<CDbText> shortColumn = MakeText(u"abc\rdef", 1.0f, u"DejaVu Sans", 10.0);
    shortColumn->SetOrientation(3);
    EXPECT_FALSE(shortColumn->HasSoftLineBreaks()) << "the width does not matter to a column";
}

TEST(TextLineBreaks, OnAPathAndFromAValidLayout) {
    TRkPtr<CDbPath> path = CDbPath::Create(nullptr, nullptr, nullptr);
    const FRect box = {0, 0, 1000, 100};
    TRkPtr<CDbText> onPath = CDbText::Create(&box, nullptr, nullptr, nullptr, nullptr, path, 0, 0.0);
    Append(*onPath, u"ab");
    EXPECT_FALSE(onPath->HasOnlyHardLineBreaks());

    // With the layout valid the answer is the soft-wrapped bit of that
    // layout, not a new measure: a text that wraps in its 100-wide box but
    // claims a valid layout without the bit answers true.
    TRkPtr<CRecordingText> text = CRecordingText::Create();
    text->StyleRecordAt(0).SetFontName(CRkString::FromText(u"DejaVu Sans"));
    Append(*text, u"aaaa bbbb cccc dddd eeee ffff gggg");
    text->PretendLaidOut();
    EXPECT_TRUE(text->HasOnlyHardLineBreaks());
    text->InvalidateLayout(true);
    EXPECT_FALSE(text->HasOnlyHardLineBreaks());
}

TEST(TextFirstLine, LargestSizeAndPitch) {
    double leading = -1.0;
    TRkPtr<CDbText> empty = CDbText::New();
    EXPECT_EQ(empty->MeasureFirstLine(&leading), 0.0);
    EXPECT_EQ(leading, 0.0);
    EXPECT_EQ(empty->MeasureFirstLine(nullptr), 0.0);
    const CTextLineMeasure preset = empty->MeasureLineAt(0, 100.0);
    EXPECT_EQ(preset.visible, 1u);
    EXPECT_EQ(preset.consumed, 1u);
    EXPECT_EQ(preset.extent, 2.0);
    EXPECT_EQ(preset.largestSize, 2.0);
    EXPECT_EQ(preset.largestLeading, 2.0);

    // First line "ab" at 12 and 20 points (pitch 33 set on b), second line
    // at 30 points: only the first line counts.
    TRkPtr<CDbText> text = MakeText(u"ab\rc", 1000.0f);
    CTextStyle big;
    big.SetPointSize(20.0);
    big.SetLeading(33.0);
    big.SetLeadingMode(1);
    text->StyleRecordAt(1) = big;
    CTextStyle huge;
    huge.SetPointSize(30.0);
    text->StyleRecordAt(3) = huge;
    EXPECT_EQ(text->MeasureFirstLine(&leading), 20.0);
    EXPECT_EQ(leading, 33.0);

    // The first line of a wrapping text ends at the box width.
    TRkPtr<CDbText> wrapped = MakeText(u"aa bb", 20.0f);
    CTextStyle large;
    large.SetPointSize(40.0);
    wrapped->StyleRecordAt(3) = large;
    EXPECT_EQ(wrapped->MeasureFirstLine(&leading), 12.0);
    EXPECT_EQ(leading, 12.0) << "leading 1.0 in mode 0 is one size";
    const CTextLineMeasure line = wrapped->MeasureLineAt(0, 20.0);
    EXPECT_EQ(line.visible, 2u);
    EXPECT_EQ(line.consumed, 3u);
}

}  // namespace
