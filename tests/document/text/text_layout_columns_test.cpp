/*
 * Checks text set in vertical columns, where each glyph has its own cell down the column and
 * columns step sideways by the leading. A recorder passed into the layout collects glyph boxes,
 * cells, lines, sizes and advances, which are compared with a table of model cases or with sums
 * worked out by hand. Orientation 1 starts at the right edge of the box and orientation 3 at the
 * left. Layout also refits the box's width to the columns, so box edges are read after laying out.
 * The last tests replace the recorder with outline groups and a fill look that keeps its coverage
 * mask.
 */
#include "document/text/text.h"

#include <gtest/gtest.h>
#include <freetype/ftbbox.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/group.h"
#include "document/path/path.h"
#include "document/path/path_look_fakes.h"
#include "raster/mask.h"
#include "document/text/text_path_layout_support.h"
#include "document/text/text_path_model_cases.h"
#include "support/freetype_oracle.h"

namespace {

// A fixed-pitch face: every advance is 600 of 1000 units, no kerning pairs.
constexpr const char16_t* kFixedFace = u"Nimbus Mono PS";

// Writes to style record 0 alone. The baseline shift is not part of the model style, so
// MatchesTheModel sets it afterwards on the record of the glyph concerned.
void ApplyStyle(CDbText& text, const path_model::Style& style) {
    CTextStyle& record = text.StyleRecordAt(0);
    record.SetPointSize(style.size);
    record.SetJustification(style.justification);
    record.SetLeading(style.leading);
    record.SetLeadingMode(style.leadingMode);
    record.SetHorizontalScale(style.hScale);
}

// Guards the arithmetic of the other tests, which count on glyphs 0.6 em wide, that is 6 units at
// 10 points. If another font is substituted, the failure shows up here first.
TEST(TextColumnsInBox, FixedFaceIsFixedPitch) {
    const TRkPtr<CRkString> face = CRkString::FromText(kFixedFace);
    for (char16_t code : std::u16string(u"aWi ")) {
        SCOPED_TRACE(int(code));
        EXPECT_NEAR(CDbText::GetNormalizedWidth(face.Get(), 0, code), 0.6, 1e-9);
    }
}

TEST(TextColumnsInBox, MatchesTheModel) {
    for (const auto& c : path_model::kColumnsInBox) {
        SCOPED_TRACE(c.name);
        const FRect box = {c.box.left, c.box.top, c.box.right, c.box.bottom};
        TRkPtr<CDbText> text = MakeLaidText(c.text, box, kFixedFace, c.style.size, c.orientation);
        ApplyStyle(*text, c.style);
        // A negative index means that the case has no shifted glyph; the check also keeps it from
        // being turned into a huge unsigned index.
        if (c.shiftedIndex >= 0)
            text->StyleRecordAt(uint32_t(c.shiftedIndex)).SetBaselineShift(c.shift);
        CLayoutRecorder recorder;
        text->LayOut(false, false, nullptr, &recorder, nullptr);
        // Must stop the case on a mismatch, because the loop below indexes the recorded boxes by
        // the model's glyph count.
        ASSERT_EQ(recorder.boxes.size(), size_t(c.glyphCount));
        for (int32_t k = 0; k < c.glyphCount; ++k) {
            const auto& want = c.glyphs[k];
            const auto& got = recorder.boxes[size_t(k)];
            SCOPED_TRACE(k);
            EXPECT_EQ(got.index, want.index);
            EXPECT_EQ(got.line, want.column);
            EXPECT_NEAR(got.rect.left, want.box.left, 1e-4);
            EXPECT_NEAR(got.rect.top, want.box.top, 1e-4);
            EXPECT_NEAR(got.rect.right, want.box.right, 1e-4);
        }
        // Bounded by both counts, so a layout that records fewer lines than the model has columns
        // is not read past its end.
        for (int32_t k = 0; k < c.columnCount && size_t(k) < recorder.lines.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(recorder.lines[size_t(k)].rect.left, c.columns[k].left, 1e-4);
            EXPECT_NEAR(recorder.lines[size_t(k)].rect.right, c.columns[k].right, 1e-4);
        }
        FRect after;
        text->GetBoxRect(after);
        EXPECT_NEAR(after.left, c.boxAfter.left, 1e-4);
        EXPECT_NEAR(after.right, c.boxAfter.right, 1e-4);
        EXPECT_EQ(after.top, box.top);
        EXPECT_EQ(after.bottom, box.bottom) << "columns never refit the box's height";
    }
}

TEST(TextColumnsInBox, TwoColumnsStepByTheLeading) {
    // 10-point cells, pitch 12: "abcde" fills 8 + 4 x 10 + 2 = 50, "fg" makes
    // the second column. Orientation 1 from the right edge, 3 from the left.
    constexpr struct {
        int32_t orientation;
        float firstLeft, secondLeft, boxLeft, boxRight;
    } kCases[] = {{1, 90, 78, 78, 100}, {3, 0, 12, 0, 22}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.orientation);
        // The first column holds five glyphs because 8 + 4 x 10 + 2 = 50 exactly fills the height;
        // a sixth would need 60. The remaining two glyphs start again at the top of the second
        // column.
        TRkPtr<CDbText> text = MakeLaidText(u"abcdefg", FRect{0, 0, 100, 50}, kFixedFace, 10.0, c.orientation);
        text->StyleRecordAt(0).SetLeading(1.2);
        CLayoutRecorder recorder;
        text->LayOut(false, false, nullptr, &recorder, nullptr);
        ASSERT_EQ(recorder.lines.size(), 2u);
        // The end index is exclusive: units 0 to 4 are in the first column.
        EXPECT_EQ(recorder.lines[0].end, 5u);
        EXPECT_FLOAT_EQ(recorder.lines[0].rect.left, c.firstLeft);
        EXPECT_FLOAT_EQ(recorder.lines[1].rect.left, c.secondLeft);
        EXPECT_FLOAT_EQ(recorder.lines[1].rect.right - recorder.lines[1].rect.left, 10.0f);
        // The first baseline 0.8 em below the top, then one em per cell.
        ASSERT_EQ(recorder.cells.size(), 7u);
        EXPECT_FLOAT_EQ(recorder.cells[0].rect.top, 0.0f);
        EXPECT_FLOAT_EQ(recorder.cells[0].rect.bottom, 10.0f);
        EXPECT_FLOAT_EQ(recorder.cells[4].rect.bottom, 50.0f);
        EXPECT_FLOAT_EQ(recorder.cells[5].rect.top, 0.0f);
        // Glyphs 6 wide, centred across the 10-wide column.
        EXPECT_FLOAT_EQ(recorder.boxes[5].rect.left, c.secondLeft + 2.0f);
        // The refit keeps the edge where the first column stands and pulls in the other one. Two
        // columns take 12 + 10 = 22, so orientation 1 gives 78..100 and orientation 3 gives 0..22.
        FRect box;
        text->GetBoxRect(box);
        EXPECT_FLOAT_EQ(box.left, c.boxLeft);
        EXPECT_FLOAT_EQ(box.right, c.boxRight);
    }
}

TEST(TextColumnsInBox, JustificationAlongTheColumn) {
    // "abc" at 10 points is 8 + 10 + 10 + 2 = 30 long in a 100-high box.
    constexpr struct {
        int32_t justification;
        double baselines[3];
        double size;
    } kCases[] = {
        {0, {8, 18, 28}, 10},
        {1, {43, 53, 63}, 10},                // top (100 - 30) / 2
        {2, {78, 88, 98}, 10},                // top 100 - 30
        {3, {8, 53, 98}, 10},                 // gap (100 - 30) / 2
        {4, {80.0 / 3, 60, 280.0 / 3}, 100.0 / 3},  // sizes scaled by 100 / 30
        {7, {8, 18, 28}, 10},
    };
    // With 70 units spare, justification 1 moves all baselines down by 35 (8 becomes 43) and 2 by
    // 70 (8 becomes 78). Justification 3 puts 35 into each of the two gaps: 8, 18 + 35 = 53, 28 +
    // 70 = 98. Justification 4 multiplies everything by 100 / 30, so 8 becomes 26.67. Value 7
    // leaves this single column as 0 does.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.justification);
        TRkPtr<CDbText> text = MakeLaidText(u"abc", FRect{0, 0, 50, 100}, kFixedFace, 10.0, 1);
        text->StyleRecordAt(0).SetJustification(c.justification);
        CLayoutRecorder recorder;
        text->LayOut(false, false, nullptr, &recorder, nullptr);
        ASSERT_EQ(recorder.cells.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            // A cell runs from 0.8 em above its baseline to 0.2 em below.
            EXPECT_NEAR(recorder.cells[k].rect.bottom - 0.2 * c.size, c.baselines[k], 1e-4);
            EXPECT_NEAR(recorder.sizes[k], c.size, 1e-9);
            // A stretched column keeps its glyphs' width across.
            EXPECT_NEAR(recorder.advances[k], 6.0, 1e-9);
        }
    }
}

TEST(TextColumnsInBox, ParagraphsAndTheRefit) {
    // Orientation 3: a closing carriage return widens the box by one more
    // pitch (12), space before a paragraph moves its column across.
    TRkPtr<CDbText> ended = MakeLaidText(u"ab\r", FRect{0, 0, 100, 50}, kFixedFace, 10.0, 3);
    ended->StyleRecordAt(0).SetLeading(1.2);
    CLayoutRecorder recorder;
    ended->LayOut(false, false, nullptr, &recorder, nullptr);
    FRect box;
    ended->GetBoxRect(box);
    // One column of 10 plus a further pitch of 12 for the empty paragraph after the carriage
    // return.
    EXPECT_FLOAT_EQ(box.right, 22.0f);

    TRkPtr<CDbText> spaced = MakeLaidText(u"ab\rcd", FRect{0, 0, 100, 50}, kFixedFace, 10.0, 1);
    // The spacing does not move the first column, which still starts at 100 - 10 = 90; it takes
    // effect between the paragraphs.
    spaced->StyleRecordAt(0).SetSpacingBefore(5.0);
    CLayoutRecorder two;
    spaced->LayOut(false, false, nullptr, &two, nullptr);
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_FLOAT_EQ(two.lines[0].rect.left, 90.0f);
    // 100 - 10, then 5 before the paragraph and the pitch of 10.
    EXPECT_FLOAT_EQ(two.lines[1].rect.left, 75.0f);
    EXPECT_NEAR(two.boxes[2].rect.top, 0.0, 1e-6) << "each column starts at the box top";

    // A sliver of text still leaves the box 2 wide.
    TRkPtr<CDbText> tiny = MakeLaidText(u"a", FRect{0, 0, 100, 50}, kFixedFace, 1.0, 3);
    CLayoutRecorder one;
    tiny->LayOut(false, false, nullptr, &one, nullptr);
    tiny->GetBoxRect(box);
    EXPECT_FLOAT_EQ(box.right, 2.0f);
}

TEST(TextColumnsInBox, StopsWhenTheCollectorSaysSo) {
    TRkPtr<CDbText> text = MakeLaidText(u"abc", FRect{0, 0, 100, 50}, kFixedFace, 10.0, 1);
    CLayoutRecorder recorder;
    // Stops after one glyph of three. A finished layout would have refitted the box to its single
    // column, with the left edge at 90, so a left edge of 0 shows that the refit was skipped.
    recorder.stopAfter = 1;
    text->LayOut(false, false, nullptr, &recorder, nullptr);
    EXPECT_EQ(recorder.boxes.size(), 1u);
    FRect box;
    text->GetBoxRect(box);
    EXPECT_EQ(box.left, 0.0f) << "the box is not refitted";
}

// Outline bounds of a glyph at the size, from FreeType.
struct InkBox {
    double advance, xMin, yMax;
};
// Measures at 1000 pixels to the em and scales down to the wanted size. Outline coordinates are in
// 1/64 pixel while the advance is in whole units of the em, which is why only the outline values
// are also divided by 64.
InkBox DejaVuInk(char16_t code, double size) {
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), 1000);
    face.Load(code);
    FT_BBox box;
    FT_Outline_Get_BBox(&face.face->glyph->outline, &box);
    const double scale = size / 1000.0 / 64.0;
    return {double(face.Advance()) / 1000.0 * size, box.xMin * scale, box.yMax * scale};
}

TEST(TextColumnsInBox, OutlinesSitCentredOnTheirBaselines) {
    TRkPtr<CDbText> text = MakeLaidText(u"Ag", FRect{0, 0, 100, 100}, u"DejaVu Sans", 20.0, 1);
    text->SetAutoKern(false);  // no pair kerning between the cells
    // With the first argument true, the layout returns a group holding one child per glyph, in
    // text order, so child k can be matched with code k.
    TRkPtr<CDbGroup> group = text->LayOut(true, false, nullptr, nullptr, nullptr);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetChildCount(), 2);
    // The first baseline is 0.8 x 20 = 16 below the top and the next one em further, at 36.
    const double baselines[] = {16.0, 36.0};
    const char16_t codes[] = {u'A', u'g'};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const InkBox ink = DejaVuInk(codes[k], 20.0);
        FRect r = kEmptyFRect;
        group->GetChildAt(k)->GetBounds(CDbElement::kOwnBounds, r);
        // The column is 80..100; the advance is centred in it.
        EXPECT_NEAR(r.left, 80.0 + (20.0 - ink.advance) * 0.5 + ink.xMin, 0.05);
        EXPECT_NEAR(r.top, baselines[k] - ink.yMax, 0.05);
    }
}

TEST(TextColumnsInBox, BarsRunBesideTheColumn) {
    // 10-point cells: a bar 1 thick (0.72 rounds to 1) from the cell's top
    // to its bottom, left of the column in orientation 1, right of it in 3.
    constexpr struct {
        int32_t orientation;
        float left, right;
    } kCases[] = {{1, 89, 90}, {3, 10, 11}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.orientation);
        TRkPtr<CDbText> text = MakeLaidText(u"ab", FRect{0, 0, 100, 50}, kFixedFace, 10.0, c.orientation);
        text->StyleRecordAt(0).SetUnderline(true);
        CLayoutRecorder recorder;
        text->LayOut(false, false, nullptr, &recorder, nullptr);
        ASSERT_EQ(recorder.boxes.size(), 4u) << "a glyph, then its bar";
        // Bars are at the odd positions, each right after its glyph. The first spans 0..10 and the
        // second 10..20, so together they form one unbroken rule down the column.
        for (size_t k = 1; k < 4; k += 2) {
            SCOPED_TRACE(k);
            const FRect& bar = recorder.boxes[k].rect;
            EXPECT_FALSE(recorder.boxes[k].last);
            EXPECT_FLOAT_EQ(bar.left, c.left);
            EXPECT_FLOAT_EQ(bar.right, c.right);
            EXPECT_FLOAT_EQ(bar.top, k == 1 ? 0.0f : 10.0f);
            EXPECT_FLOAT_EQ(bar.bottom, k == 1 ? 10.0f : 20.0f);
        }
    }
}

TEST(TextColumnsInBox, PixelsFallInTheirColumn) {
    // "ab\rcd" at 20 points in orientation 1: columns 80..100 and 60..80,
    // glyph cells 0..20 and 20..40 down them.
    TRkPtr<CDbText> text = MakeLaidText(u"ab\rcd", FRect{0, 0, 100, 60}, kFixedFace, 20.0, 1);
    TRkPtr<CFakePathLook> fill = CFakePathLook::Create();
    fill->answersIsFill = true;
    CDbPathAttributes attributes;
    attributes.fillLook = fill;
    text->SetPathAttributes(attributes, CDbPathAttributes::kFillLook, 0);
    // Without a recorder and without asking for outlines, the layout paints through the fill look
    // and returns no group. The fake look keeps the coverage mask it is handed, which is what the
    // test examines.
    EXPECT_FALSE(text->LayOut(false, false, nullptr, nullptr, nullptr));
    // All glyphs arrive in one fill call, so a single mask covers both columns.
    ASSERT_EQ(fill->fillImageCalls.size(), 1u);
    const IRect ink = fill->fillImageCalls[0].coverage->GetBoundsAbove(0);
    EXPECT_GE(ink.left, 60);
    EXPECT_LE(ink.right, 100);
    EXPECT_GE(ink.top, 0);
    EXPECT_LE(ink.bottom, 40);
    // Both columns have ink.
    EXPECT_LT(ink.left, 80);
    // The columns meet at x = 80. Ink that starts left of it and ends right of it must reach into
    // both, since the earlier checks keep it within 60..100.
    EXPECT_GT(ink.right, 80);
}

}  // namespace
