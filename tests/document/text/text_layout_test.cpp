/*
 * Checks how text is cut into lines and columns, where characters and baselines land, how the box
 * is refitted and how styles resolve. Expected line breaks and positions come from CDejaVuModel,
 * which applies the breaking rules on its own with FreeType widths, or from numbers worked out by
 * hand. Direct measuring needs the resolved array from Styles first, and a caller steps through
 * the text by the consumed count of each line. Full layouts run with a CRecordingMeasure, which
 * collects what LayOut reports.
 */
#include "document/text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/group.h"
#include "document/path/path.h"
#include "document/text/text_support.h"
#include "framework/core/errors.h"
#include "support/freetype_oracle.h"

namespace {

// Records what a measuring layout reports.
class CRecordingMeasure final : public CTextMeasureInfo {
public:
    // The index is the position in the text. Spaces and carriage returns get no box in these
    // tests, so it runs ahead of the position in the vector.
    struct Box {
        uint32_t index;
        int32_t line;
        FRect rect;
    };
    void AddCharBox(uint32_t index, int32_t line, bool, const FRect& rect) override {
        boxes.push_back({index, line, rect});
    }
    void AddLineCell(uint32_t, int32_t, bool, const FRect&) override {}
    void AddQuad(uint32_t, int32_t, bool, const FQuad&, const CMatrix3x3&, const FRect&) override {}
    // Keeps the advance as laid out, with any stretching of the line included, which is what the
    // test of the largest scale reads.
    void AddMetrics(uint32_t, int32_t, double advance, double) override { advances.push_back(advance); }
    // A negative stopAfter means no limit. With 1, the answer turns false as soon as the first box
    // is recorded, since 1 < 1 does not hold.
    bool Continue(uint32_t, int32_t) override { return stopAfter < 0 || int32_t(boxes.size()) < stopAfter; }
    // The alignment test relies on this answer: it expects no box for a space and steps over it.
    bool MeasuresSpaces() override { return false; }
    bool IncludesTrailing() override { return false; }
    // The baseline is worked out from the line's rectangle, 0.8 of its height below the top: a
    // line from 12 to 24 gives 21.6.
    void EndLine(uint32_t end, int32_t, const FRect& rect) override {
        lineEnds.push_back(end);
        baselines.push_back(rect.top + 0.8 * (rect.bottom - rect.top));
    }
    // Only counts. The vectors are not emptied, so a collector used for a second layout still
    // holds the entries of the first.
    void Reset() override { ++resets; }

    std::vector<Box> boxes;
    std::vector<double> advances;
    std::vector<uint32_t> lineEnds;
    std::vector<double> baselines;
    int resets = 0;
    int stopAfter = -1;
};

// The array has one entry more than the text has characters, so even an empty text gets a valid
// pointer. The values are a snapshot: after changing a style record, call this again before
// measuring.
std::vector<CTextStyleValues> Styles(const CDbText& text) {
    std::vector<CTextStyleValues> styles = CDbText::StyleValuesArray(text.GetCharCount() + 1);
    text.ResolveStyles(styles.data(), text.GetCharCount());
    return styles;
}

// The Part's rules evaluated on their own, for Latin text without digits
// or brackets: widths from FreeType at an em of 1000 and its kern table.
class CDejaVuModel {
public:
    explicit CDejaVuModel(double size) : m_size(size), m_face(freetype_oracle::DejaVuSans(), 1000) {
        const FT_Size_Metrics& m = m_face.face->size->metrics;
        // Kerning is in units of the cell height at that em.
        m_height = double(((m.ascender + 63) >> 6) + ((-m.descender + 63) >> 6));
    }
    bool Ok() const { return m_face.ok; }
    // The advance is rounded to whole pixels at the em of 1000 before scaling: 40000 in 1/64 pixel
    // is 625 pixels, or 7.5 at size 12.
    double Advance(char16_t c) {
        m_face.Load(c);
        return double((m_face.face->glyph->advance.x + 32) >> 6) / 1000.0 * m_size;
    }
    // Rounds to whole pixels like Advance but divides by the cell height, not by 1000. The shift
    // also rounds negative values to the nearest: -100 becomes -68 >> 6 = -2. A pair without
    // kerning adds 0.
    double Kern(char16_t a, char16_t b) {
        FT_Vector k = {0, 0};
        FT_Get_Kerning(m_face.face, FT_Get_Char_Index(m_face.face, a), FT_Get_Char_Index(m_face.face, b),
                       FT_KERNING_UNFITTED, &k);
        return double((k.x + 32) >> 6) / m_height * m_size;
    }
    // A line that would break before one of these characters gives up the character in front as
    // well, so that the mark does not open the next line.
    static bool NoStart(char16_t c) {
        return std::u16string_view(u"!),-.:;>?]}").find(c) != std::u16string_view::npos;
    }
    // Lines as [start, visible, consumed, width].
    struct Line {
        // The visible characters make up the width, and the consumed ones also include the space
        // at which the line ended. The next line starts at start + consumed: "abc def" broken
        // after "abc" has 3 visible and 4 consumed.
        uint32_t start, visible, consumed;
        double width;
    };
    // Fills each line with as many characters as fit and then picks the break. Every branch below
    // consumes at least one character, which is what lets the outer loop end.
    std::vector<Line> Break(const std::u16string& t, double width) {
        std::vector<Line> lines;
        uint32_t s = 0;
        const uint32_t n = uint32_t(t.size());
        while (s < n) {
            // Width through each character; a line ends at its last space
            // that fits, else before the first character that does not fit
            // unless that one may not open a line.
            std::vector<double> through;
            double x = 0.0;
            uint32_t i = s;
            for (; i < n; ++i) {
                // The first character of a line gets no kerning against the last one of the line
                // before.
                if (i > s)
                    x += Kern(t[i - 1], t[i]);
                x += Advance(t[i]);
                if (x > width)
                    break;
                // Reached only by characters that fit, so the vector holds exactly i - s widths
                // when the loop ends, whichever way it ends.
                through.push_back(x);
            }
            // Width of the line up to but not including k. The entry for character k - 1 is at k -
            // s - 1, and for k == s that index would wrap around, hence the separate 0.
            const auto widthBefore = [&](uint32_t k) { return k == s ? 0.0 : through[k - s - 1]; };
            Line line{s, 0, 0, 0.0};
            if (i == n) {
                // The rest of the text fits. One closing space is consumed but neither shown nor
                // measured: "ab " has 2 visible and 3 consumed.
                line.visible = line.consumed = n - s;
                line.width = through.back();
                if (t[n - 1] == u' ')
                    line.visible -= 1, line.width = widthBefore(n - 1);
            } else if (i == s) {
                // Even the first character is too wide. It is taken all the same, since a line
                // that consumes nothing would leave s where it is and the loop would not end.
                line.visible = line.consumed = 1;
            } else if (t[i] == u' ') {
                // The character that overflows is itself a space, so the words before it stay
                // whole and the space is swallowed by the break.
                line.visible = i - s, line.consumed = i - s + 1, line.width = widthBefore(i);
            } else {
                // Zero can stand for "no space found" because the search starts at s + 1. A space
                // that opens the line is therefore no place to break.
                uint32_t space = 0;
                for (uint32_t k = s + 1; k < i; ++k)
                    if (t[k] == u' ')
                        space = k;
                if (space != 0) {
                    line.visible = space - s, line.consumed = space - s + 1, line.width = widthBefore(space);
                } else {
                    // No space to break at, so the word is split. If "abcd." overflows at the full
                    // stop, k moves from 4 to 3 and the next line starts with "d.". Stopping at s
                    // + 1 keeps one character on the line.
                    uint32_t k = i;
                    while (k > s + 1 && NoStart(t[k]))
                        --k;
                    line.visible = line.consumed = k - s, line.width = widthBefore(k);
                }
            }
            lines.push_back(line);
            s += line.consumed;
        }
        return lines;
    }

private:
    double m_size;
    freetype_oracle::Face m_face;
    double m_height = 1.0;
};

// Has commas, a semicolon and a full stop for the rule on line starts, and one long word that must
// be split in narrow boxes. It has no digits or brackets, which the model does not cover.
const std::u16string kParagraph =
    u"Larkspire lays out paragraphs, breaking lines at spaces; unbreakablewordsaresplit where they overflow.";

TEST(TextLineMeasure, DejaVuParagraphBreaksWhereTheRulesSay) {
    CDejaVuModel model(12.0);
    ASSERT_TRUE(model.Ok());
    for (const float width : {50.0f, 100.0f, 300.0f}) {
        SCOPED_TRACE(width);
        TRkPtr<CDbText> text = MakeText(kParagraph, width);
        const std::vector<CTextStyleValues> styles = Styles(*text);
        const auto want = model.Break(kParagraph, width);
        uint32_t s = 0;
        size_t line = 0;
        for (; s < text->GetCharCount(); ++line) {
            // The measured lines steer this loop, so it could run past the model's list if the
            // text broke into more lines.
            ASSERT_LT(line, want.size());
            const CTextLineMeasure got = text->MeasureLine(s, width, styles.data());
            EXPECT_EQ(got.visible, want[line].visible) << "line " << line;
            EXPECT_EQ(got.consumed, want[line].consumed) << "line " << line;
            EXPECT_NEAR(got.extent, want[line].width, 1e-9) << "line " << line;
            EXPECT_EQ(got.largestSize, 12.0);
            EXPECT_EQ(got.largestLeading, 12.0);
            s += got.consumed;
        }
        EXPECT_EQ(line, want.size());
        // More than six lines at width 50 and more than one at 100 and 300: without wrapping, the
        // comparison above would show nothing about breaks.
        EXPECT_GT(want.size(), width < 100 ? 6u : 1u) << "the widths wrap";
    }
}

TEST(TextLayoutAlignment, LinesStartAtTheComputedOffsets) {
    CDejaVuModel model(12.0);
    ASSERT_TRUE(model.Ok());
    constexpr float kWidth = 100.0f;
    const auto lines = model.Break(kParagraph, kWidth);
    for (const int32_t justification : {0, 1, 2, 3}) {
        SCOPED_TRACE(justification);
        TRkPtr<CDbText> text = MakeText(kParagraph, kWidth, u"DejaVu Sans", 12.0, justification);
        CRecordingMeasure measure;
        EXPECT_FALSE(text->LayOut(false, false, nullptr, &measure, nullptr));
        EXPECT_EQ(measure.resets, 1);
        ASSERT_EQ(measure.lineEnds.size(), lines.size());
        size_t box = 0;
        for (size_t l = 0; l < lines.size(); ++l) {
            const auto& line = lines[l];
            const uint32_t visible = line.visible;
            double x = 0.0, gap = 0.0, end = 0.0;
            // The slack is the box width less the line width. With a line of 88 in a box of 100,
            // case 1 starts at 6, case 2 at 12, and case 3 with 13 visible characters adds 12 / 12
            // = 1 after each. The last line is spread like the others.
            switch (justification) {
            case 1: x = (kWidth - line.width) * 0.5; break;
            case 2: x = kWidth - line.width; break;
            case 3: gap = visible > 1 ? (kWidth - line.width) / (visible - 1) : 0.0; break;
            default: break;
            }
            for (uint32_t i = line.start; i < line.start + visible; ++i) {
                const double advance = model.Advance(kParagraph[i]);
                if (kParagraph[i] != u' ') {
                    ASSERT_LT(box, measure.boxes.size());
                    EXPECT_EQ(measure.boxes[box].index, i);
                    EXPECT_EQ(measure.boxes[box].line, int32_t(l));
                    EXPECT_NEAR(measure.boxes[box].rect.left, x, 2e-3) << "char " << i;
                    EXPECT_NEAR(measure.boxes[box].rect.right, x + advance, 2e-3) << "char " << i;
                    ++box;
                }
                // Taken before the gap and the kerning are added, as neither belongs to the right
                // edge of the last character.
                end = x + advance;
                x += advance + gap + (i + 1 < kParagraph.size() ? model.Kern(kParagraph[i], kParagraph[i + 1]) : 0);
            }
            if (justification == 2 || (justification == 3 && visible > 1)) {
                EXPECT_NEAR(end, kWidth, 2e-3) << "line " << l << " ends at the right edge";
            }
            // A 12-point line has a pitch of 12, so the baselines are 9.6, 21.6, 33.6 and so on,
            // whatever the justification.
            EXPECT_NEAR(measure.baselines[l], 9.6 + 12.0 * double(l), 1e-4);
        }
        EXPECT_EQ(box, measure.boxes.size());
    }
}

TEST(TextLineMeasure, WorkedCases) {
    TRkPtr<CDbText> text = MakeText(u"abc def", 0.0f);
    const std::vector<CTextStyleValues> styles = Styles(*text);
    CDejaVuModel model(12.0);
    const double abc = model.Advance('a') + model.Kern('a', 'b') + model.Advance('b') + model.Kern('b', 'c') +
                       model.Advance('c');
    const double through = abc + model.Kern('c', ' ') + model.Advance(' ') + model.Kern(' ', 'd') + model.Advance('d');

    // Index 7 is just past the last character. The answer is a stand-alone line of one character
    // with 2 for every size, so a caller stepping by consumed still moves on.
    CTextLineMeasure past = text->MeasureLine(7, 100, styles.data());
    EXPECT_EQ(past.visible, 1u);
    EXPECT_EQ(past.consumed, 1u);
    EXPECT_EQ(past.extent, 2.0);
    EXPECT_EQ(past.largestSize, 2.0);
    EXPECT_EQ(past.largestLeading, 2.0);

    const CTextLineMeasure alone = text->MeasureLine(0, 1.0, styles.data());
    EXPECT_EQ(alone.visible, 1u);
    EXPECT_EQ(alone.consumed, 1u);
    EXPECT_NEAR(alone.extent, model.Advance('a'), 1e-9) << "a glyph wider than the line keeps its width";

    // The width falls 0.01 short of the end of 'd'. The line goes back to the space, which is
    // consumed but left out of the extent.
    const CTextLineMeasure word = text->MeasureLine(0, through - 0.01, styles.data());
    EXPECT_EQ(word.visible, 3u);
    EXPECT_EQ(word.consumed, 4u);
    EXPECT_NEAR(word.extent, abc, 1e-9);

    // A null style array is reported as an exception, not as an empty line.
    EXPECT_THROW(text->MeasureLine(0, 100, nullptr), EOutOfMem);
}

TEST(TextLineMeasure, TrailingSpaceAndCarriageReturn) {
    TRkPtr<CDbText> spaced = MakeText(u"ab ", 500.0f);
    CDejaVuModel model(12.0);
    std::vector<CTextStyleValues> styles = Styles(*spaced);
    const CTextLineMeasure end = spaced->MeasureLine(0, 500, styles.data());
    EXPECT_EQ(end.visible, 2u);
    EXPECT_EQ(end.consumed, 3u);
    EXPECT_NEAR(end.extent, model.Advance('a') + model.Kern('a', 'b') + model.Advance('b'), 1e-9);

    // A 30-point carriage return ends a 12-point line.
    TRkPtr<CDbText> text = MakeText(u"ab\rc", 500.0f);
    CTextStyle big;
    big.SetPointSize(30.0);
    text->StyleRecordAt(2) = big;
    CTextStyle back;
    back.SetPointSize(12.0);
    // Without this record 'c' would carry on with the 30 points of the carriage return.
    text->StyleRecordAt(3) = back;
    styles = Styles(*text);
    const CTextLineMeasure line = text->MeasureLine(0, 500, styles.data());
    EXPECT_EQ(line.visible, 2u);
    EXPECT_EQ(line.consumed, 3u);
    // The carriage return is not visible, yet its size and leading count towards those of the line
    // it ends.
    EXPECT_EQ(line.largestSize, 30.0);
    EXPECT_EQ(line.largestLeading, 30.0);
}

TEST(TextLineMeasure, LeadingModes) {
    constexpr struct {
        int32_t mode;
        double want;
    } kCases[] = {{1, 20.0}, {2, 32.0}, {0, 240.0}, {7, 240.0}};
    // With a leading of 20 at 12 points, mode 1 takes it as the pitch itself, mode 2 adds it to
    // the size (12 + 20 = 32), and 0 and the unlisted 7 multiply (12 * 20 = 240).
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        TRkPtr<CDbText> text = MakeText(u"ab", 500.0f);
        text->StyleRecordAt(0).SetLeading(20.0);
        text->StyleRecordAt(0).SetLeadingMode(c.mode);
        const std::vector<CTextStyleValues> styles = Styles(*text);
        EXPECT_EQ(text->MeasureLine(0, 500, styles.data()).largestLeading, c.want);
        // A column counts the pitch times the horizontal scale.
        text->StyleRecordAt(0).SetHorizontalScale(0.5);
        // The first array still holds the old scale, so the styles are resolved again.
        const std::vector<CTextStyleValues> scaled = Styles(*text);
        EXPECT_EQ(text->MeasureColumn(0, 500, scaled.data()).largestLeading, c.want * 0.5);
    }
}

TEST(TextColumnMeasure, EmCellsAndTails) {
    // 10-point characters: the first counts 8, the others 10, each length
    // the 2-unit tail of its last character.
    TRkPtr<CDbText> text = MakeText(u"abcd", 100.0f, u"DejaVu Sans", 10.0);
    const std::vector<CTextStyleValues> styles = Styles(*text);
    const CTextLineMeasure all = text->MeasureColumn(0, 100, styles.data());
    EXPECT_EQ(all.consumed, 4u);
    EXPECT_NEAR(all.extent, 8 + 10 + 10 + 10 + 2, 1e-9);
    // 8 + 10 + 10 + 2 = 30 fits exactly, the fourth does not.
    const CTextLineMeasure cut = text->MeasureColumn(0, 30, styles.data());
    EXPECT_EQ(cut.visible, 3u);
    EXPECT_NEAR(cut.extent, 30.0, 1e-9);
    // The first character needs 8 + 2 = 10 and does not fit in 5, but a column takes at least one
    // character.
    const CTextLineMeasure one = text->MeasureColumn(0, 5, styles.data());
    EXPECT_EQ(one.consumed, 1u);
    EXPECT_NEAR(one.extent, 10.0, 1e-9);
}

TEST(TextLayoutBox, BaselinesAndBottom) {
    TRkPtr<CDbText> text = MakeText(u"ab\rcd", 500.0f);
    CRecordingMeasure measure;
    text->LayOut(false, false, nullptr, &measure, nullptr);
    ASSERT_EQ(measure.baselines.size(), 2u);
    EXPECT_NEAR(measure.baselines[0], 9.6, 1e-4);
    EXPECT_NEAR(measure.baselines[1], 21.6, 1e-4);
    FRect box;
    text->GetBoxRect(box);
    // The layout refits the box to its content: two lines of 12 points end at 24.
    EXPECT_NEAR(box.bottom, 24.0, 1e-4);

    TRkPtr<CDbText> ended = MakeText(u"ab\rcd\r", 500.0f);
    // The collector still holds the baselines of the first text, so only the box is checked from
    // here on.
    ended->LayOut(false, false, nullptr, &measure, nullptr);
    ended->GetBoxRect(box);
    EXPECT_NEAR(box.bottom, 36.0, 1e-4) << "a closing carriage return adds a pitch";

    TRkPtr<CDbText> tiny = MakeText(u"a", 500.0f, u"DejaVu Sans", 1.0);
    tiny->LayOut(false, false, nullptr, &measure, nullptr);
    tiny->GetBoxRect(box);
    EXPECT_NEAR(box.bottom, 2.0, 1e-6) << "never above top + 2";
}

TEST(TextLayoutBox, StopsWhenTheCollectorSaysSo) {
    TRkPtr<CDbText> text = MakeText(u"abc", 500.0f);
    CRecordingMeasure measure;
    measure.stopAfter = 1;
    text->LayOut(false, false, nullptr, &measure, nullptr);
    EXPECT_EQ(measure.boxes.size(), 1u);
    FRect box;
    // The layout stops after the first box, and the bottom stays at 100, whereas a finished line
    // of 12 points would have brought it to 12.
    text->GetBoxRect(box);
    EXPECT_EQ(box.bottom, 100.0f) << "the box is not refitted";
}

TEST(TextLayoutAlignment, EdgeCases) {
    CDejaVuModel model(12.0);
    // Right to left, justification 0: the last character ends at the left edge.
    TRkPtr<CDbText> rtl = MakeText(u"ab", 100.0f);
    rtl->SetOrientation(2);
    CRecordingMeasure measure;
    rtl->LayOut(false, false, nullptr, &measure, nullptr);
    ASSERT_EQ(measure.boxes.size(), 2u);
    // Boxes are reported in text order, so entry 1 is 'b', which stands leftmost, and 'a' ends
    // where the whole line ends.
    EXPECT_NEAR(measure.boxes[1].rect.left, 0.0, 2e-3);
    EXPECT_NEAR(measure.boxes[0].rect.right, model.Advance('a') + model.Advance('b') + model.Kern('a', 'b'), 2e-3);

    // Justification 3 with one visible character adds no gap.
    TRkPtr<CDbText> single = MakeText(u"a", 100.0f, u"DejaVu Sans", 12.0, 3);
    CRecordingMeasure one;
    single->LayOut(false, false, nullptr, &one, nullptr);
    ASSERT_EQ(one.boxes.size(), 1u);
    EXPECT_NEAR(one.boxes[0].rect.left, 0.0, 1e-6);

    // Justification 4 scales the line to the box: (100 - 0) / w, clamped.
    TRkPtr<CDbText> stretched = MakeText(u"ab", 100.0f, u"DejaVu Sans", 12.0, 4);
    CRecordingMeasure scaled;
    stretched->LayOut(false, false, nullptr, &scaled, nullptr);
    ASSERT_EQ(scaled.boxes.size(), 2u);
    EXPECT_NEAR(scaled.boxes[1].rect.right, 100.0, 2e-3);
    // Filling a box a million units wide would take a scale far beyond 1000 for one 12-point
    // letter, so the limit decides the advance.
    TRkPtr<CDbText> huge = MakeText(u"a", 1e6f, u"DejaVu Sans", 12.0, 4);
    CRecordingMeasure clamped;
    huge->LayOut(false, false, nullptr, &clamped, nullptr);
    ASSERT_EQ(clamped.advances.size(), 1u);
    EXPECT_NEAR(clamped.advances[0], model.Advance('a') * 1000.0, 1e-3) << "the scale stops at 1000";
}

TEST(TextLayoutSupport, Clamps) {
    constexpr struct {
        double indent, available, want;
    } kCases[] = {{5, 6, 0}, {5, 100, 5}, {2000, 10000, 999}, {-3, 100, 0}};
    // An indent that leaves only 1 unit of the line (5 of 6) is dropped altogether. Otherwise it
    // is kept between 0 and 999.
    for (const auto& c : kCases)
        EXPECT_EQ(CDbText::ClampIndent(c.indent, c.available), c.want) << c.indent << " " << c.available;
    EXPECT_EQ(CDbText::ClampSpacing(-1), 0.0);
    EXPECT_EQ(CDbText::ClampSpacing(5000), 999.0);
}

TEST(TextLayoutSupport, EndsSoftLine) {
    TRkPtr<CDbText> text = MakeText(u"ab\rcd", 100.0f);
    // The arguments are a character index, the start of its line and the line's character count.
    // The index must be start + count - 1, so 0 passes for a line of 1 and fails for a line of 2.
    EXPECT_TRUE(text->EndsSoftLine(0, 0, 1));
    EXPECT_FALSE(text->EndsSoftLine(2, 0, 3)) << "a carriage return";
    EXPECT_FALSE(text->EndsSoftLine(4, 3, 2)) << "the text's last character";
    EXPECT_FALSE(text->EndsSoftLine(0, 0, 2)) << "not the line's last";
}

TEST(TextLayoutSupport, RenderModeWithoutLooks) {
    CDbPathAttributes none;
    CRecordingMeasure measure;
    // A collector selects measuring, and choosing that mode also resets it, which accounts for the
    // single reset that LayOut causes elsewhere.
    EXPECT_EQ(CDbText::GetRenderMode(none, false, &measure), CDbText::kRenderMeasure);
    EXPECT_EQ(measure.resets, 1);
    EXPECT_EQ(CDbText::GetRenderMode(none, true, nullptr), CDbText::kRenderOutlines);
    EXPECT_EQ(CDbText::GetRenderMode(none, false, nullptr), CDbText::kRenderNothing);
}

// Bold set at index 1 carries on to index 2, while kerning falls back to 0 at the next character
// unless its own record sets it.
TEST(TextLayoutSupport, ResolveStylesResetsKerning) {
    TRkPtr<CDbText> text = MakeText(u"abc", 100.0f);
    CTextStyle kern;
    kern.SetKerning(0.5);
    kern.SetBold(true);
    text->StyleRecordAt(1) = kern;
    const std::vector<CTextStyleValues> styles = Styles(*text);
    EXPECT_EQ(styles[0].kerning, 0.0);
    EXPECT_EQ(styles[1].kerning, 0.5);
    EXPECT_TRUE(styles[1].bold);
    EXPECT_EQ(styles[2].kerning, 0.0) << "kerning belongs to one character";
    EXPECT_TRUE(styles[2].bold);
    EXPECT_EQ(styles[0].pointSize, 12.0);
}

TEST(TextLayoutBox, ParagraphSpacingAndIndent) {
    // Paragraphs "a", "b", "c": space before applies to the second and third,
    // space after comes from the character before each carriage return.
    TRkPtr<CDbText> text = MakeText(u"a\rb\rc", 100.0f);
    text->StyleRecordAt(0).SetSpacingBefore(5.0);
    CTextStyle after;
    after.SetSpacingAfter(3.0);
    text->StyleRecordAt(2) = after;  // 'b' and what follows
    text->StyleRecordAt(0).SetParagraphIndent(99.0);  // leaves 1: ignored
    CRecordingMeasure measure;
    text->LayOut(false, false, nullptr, &measure, nullptr);
    ASSERT_EQ(measure.baselines.size(), 3u);
    EXPECT_NEAR(measure.baselines[0], 9.6, 1e-4);
    EXPECT_NEAR(measure.baselines[1], 9.6 + 5 + 12, 1e-4);
    // The third baseline adds the 5 before "c", the 3 after "b" and a pitch of 12 to the second:
    // 26.6 + 20 = 46.6. The first paragraph gets no space before it, as its baseline is still 9.6.
    EXPECT_NEAR(measure.baselines[2], 9.6 + 5 + 12 + 5 + 3 + 12, 1e-4);
    ASSERT_EQ(measure.boxes.size(), 3u);
    EXPECT_NEAR(measure.boxes[0].rect.left, 0.0, 1e-6);

    TRkPtr<CDbText> indented = MakeText(u"a", 100.0f);
    indented->StyleRecordAt(0).SetParagraphIndent(10.0);
    CRecordingMeasure shifted;
    indented->LayOut(false, false, nullptr, &shifted, nullptr);
    ASSERT_EQ(shifted.boxes.size(), 1u);
    // An indent of 10 leaves 90 of the 100, so this one applies, unlike the 99 above.
    EXPECT_NEAR(shifted.boxes[0].rect.left, 10.0, 1e-6);
}

}  // namespace

namespace {

TEST(TextColumnMeasure, NeverEndsInsideASurrogatePair) {
    // 10-point cells: 'a' 8, the high unit to 18, the low unit to 28; with
    // the tail the low one overflows 25, and the pair goes down together.
    TRkPtr<CDbText> text = MakeText(u"a\U0001F600", 100.0f, u"DejaVu Sans", 10.0);
    const std::vector<CTextStyleValues> styles = Styles(*text);
    // The high unit ends at 18 and fits with its tail, 20 of 25, so cutting by length alone would
    // leave two units. The low unit would need 30, and the count goes back to 1.
    const CTextLineMeasure cut = text->MeasureColumn(0, 25, styles.data());
    EXPECT_EQ(cut.visible, 1u);
    EXPECT_EQ(cut.consumed, 1u);
}

}  // namespace
