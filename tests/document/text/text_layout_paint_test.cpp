/*
 * Checks three sides of text layout: the group of paths that LayOut returns when asked for
 * outlines, the painting it does through a fill look, and the placing of glyphs along a path. In
 * the outline tests glyph paths come first in the group and underline bars after them, so child
 * counts and indices depend on that order. Expected glyph positions come from FreeType on the same
 * font, so the layout is held against a separate measure. Styles and attributes are set on the
 * text before LayOut runs.
 */
#include "document/text/text.h"

#include <gtest/gtest.h>
#include <freetype/ftbbox.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/bitmap/image.h"
#include "document/group.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/path/path_look_fakes.h"
#include "document/text/text_support.h"
#include "document/text/text_underliner.h"
#include "document/text/glyph_outline.h"
#include "support/freetype_oracle.h"

namespace {

// Base for the stamps of the glyph paths: each checked path carries this value plus the index of
// its character in the text.
constexpr uint32_t kStamp = 5000;

// Only record 0 gets a font and size. Later characters take over the values of the records before
// them, so these hold for the entire text until a test sets something in a later record.
TRkPtr<CDbText> MakeText(const std::u16string& units, float width, double size = 12.0) {
    const FRect box = {0, 0, width, 100};
    TRkPtr<CDbText> text = CDbText::Create(&box, nullptr, nullptr, &kStamp, nullptr, nullptr, 0, 0.0);
    CTextStyle& style = text->StyleRecordAt(0);
    style.SetFontName(CRkString::FromText(u"DejaVu Sans"));
    style.SetPointSize(size);
    Append(*text, units);
    return text;
}

FRect BoundsOf(CDbElement& element) {
    FRect r = kEmptyFRect;
    element.GetBounds(CDbElement::kOwnBounds, r);
    return r;
}

// Advance and exact outline box of a glyph at the size, from FreeType.
struct OracleGlyph {
    // All three are in document units at the requested size. yMax still counts upwards from the
    // baseline, as fonts do, so a caller subtracts it from the baseline to get a top edge.
    double advance;
    double xMin, yMax;
};
// The glyph is loaded at an em of 1000 pixels and scaled down. Outline coordinates are 1/64 pixel,
// hence the extra division by 64: at size 24 an xMin of 6400 is 100 pixels and becomes 2.4.
OracleGlyph Oracle(char16_t code, double size) {
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), 1000);
    face.Load(code);
    FT_BBox box;
    FT_Outline_Get_BBox(&face.face->glyph->outline, &box);
    const double scale = size / 1000.0 / 64.0;
    return {double(face.Advance()) / 1000.0 * size, box.xMin * scale, box.yMax * scale};
}

TEST(TextLayoutOutlines, GlyphsSitOnTheirBaselines) {
    TRkPtr<CDbText> text = MakeText(u"Hi x", 500.0f, 24.0);
    TRkPtr<CDbGroup> group = text->LayOut(true, false, nullptr, nullptr, nullptr);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetChildCount(), 3) << "the space makes no glyph";
    const OracleGlyph h = Oracle(u'H', 24.0);
    // The baseline lies 0.8 of the size below the top of the box, which is at 0: 19.2 for 24
    // points.
    const double baseline = 0.8 * 24.0;
    TRkPtr<CDbElement> first = group->GetChildAt(0);
    const FRect r = BoundsOf(*first);
    EXPECT_NEAR(r.left, h.xMin, 0.05);
    EXPECT_NEAR(r.top, baseline - h.yMax, 0.05);
    auto* path = dynamic_cast<CDbPath*>(first.Get());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetStamp(), kStamp + 0);
    auto* last = dynamic_cast<CDbPath*>(group->GetChildAt(2).Get());
    ASSERT_NE(last, nullptr);
    // The 'x' is the third glyph but the fourth character. Stamps count the skipped space too, so
    // it carries 5003 and not 5002.
    EXPECT_EQ(last->GetStamp(), kStamp + 3);
}

TEST(TextLayoutOutlines, UnderlineBars) {
    constexpr struct {
        double size;
        float top, bottom;
    } kCases[] = {{12.0, 12, 13}, {100.0, 94, 101}};
    // At 12 points the baseline is 9.6, the offset round(1.728) = 2 and the thickness round(0.864)
    // = 1, so the bar runs from 11.6, rounded to 12, down to 13. At 100 points it is 80 + 14 = 94,
    // and 94 + 7 = 101.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        TRkPtr<CDbText> text = MakeText(u"ab", 1000.0f, c.size);
        text->StyleRecordAt(0).SetUnderline(true);
        TRkPtr<CDbGroup> group = text->LayOut(true, false, nullptr, nullptr, nullptr);
        ASSERT_EQ(group->GetChildCount(), 3);
        const FRect bar = BoundsOf(*group->GetChildAt(2));
        // Baseline 0.8 size; offset round(0.144 size), thickness round(0.072 size).
        EXPECT_EQ(bar.top, c.top);
        EXPECT_EQ(bar.bottom, c.bottom);
        EXPECT_EQ(bar.left, 0.0f);
        const double width = Oracle('a', c.size).advance + Oracle('b', c.size).advance;
        // The expected width is the sum of the advances without the kerning between the two
        // letters, so a difference of up to one unit is accepted.
        EXPECT_NEAR(bar.right, std::round(width), 1.0);
    }
}

TEST(TextLayoutOutlines, BarsSplitByColourAndPlainCharacters) {
    TRkPtr<CDbText> colours = MakeText(u"ab", 1000.0f);
    colours->StyleRecordAt(0).SetUnderline(true);
    CTextStyle red;
    red.SetFillColor(0xFFFF0000);
    // The record sets only a colour, so 'b' stays underlined through record 0. The colour change
    // alone splits the bar: two glyphs and two bars.
    colours->StyleRecordAt(1) = red;
    EXPECT_EQ(colours->LayOut(true, false, nullptr, nullptr, nullptr)->GetChildCount(), 4) << "two bars";

    TRkPtr<CDbText> gap = MakeText(u"aXb", 1000.0f);
    gap->StyleRecordAt(0).SetUnderline(true);
    CTextStyle plain;
    plain.SetUnderline(false);
    gap->StyleRecordAt(1) = plain;
    CTextStyle again;
    again.SetUnderline(true);
    // The plain record would hold for 'b' as well, so underlining has to be switched on again here
    // for a second bar to appear.
    gap->StyleRecordAt(2) = again;
    EXPECT_EQ(gap->LayOut(true, false, nullptr, nullptr, nullptr)->GetChildCount(), 5) << "three glyphs, two bars";
}

TEST(TextLayoutPixels, FlushesOncePerColourRun) {
    constexpr struct {
        uint32_t second;
        size_t flushes;
    } kCases[] = {{0xFF000000, 1}, {0xFFFF0000, 2}};
    // The colour changes at index 2 of "abcd", giving the runs "ab" and "cd". In the first case
    // the record is there but repeats the same colour, and one flush is expected: the value
    // counts, not the record.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flushes);
        TRkPtr<CDbText> text = MakeText(u"abcd", 200.0f);
        TRkPtr<CFakePathLook> fill = CFakePathLook::Create();
        fill->answersIsFill = true;
        CDbPathAttributes attributes;
        attributes.fillLook = fill;
        text->SetPathAttributes(attributes, CDbPathAttributes::kFillLook, 0);
        text->SetFillColor(0xFF000000, CDbText::kScopeWholeText);
        CTextStyle change;
        change.SetFillColor(c.second);
        text->StyleRecordAt(2) = change;
        EXPECT_FALSE(text->LayOut(false, false, nullptr, nullptr, nullptr));
        ASSERT_EQ(fill->fillImageCalls.size(), c.flushes);
        EXPECT_EQ(fill->fillImageCalls.front().colour, 0xFF000000u);
        EXPECT_EQ(fill->fillImageCalls.back().colour, c.second);
        EXPECT_TRUE(text->GetMaskedImageCache()) << "the image is the element's rendering";
    }
}

TEST(TextLayoutSupport, DefaultPathAttributesShareTwoSolidLooks) {
    CDbPathAttributes soft, hard, again;
    // Set beforehand so that the test can see the call clear it.
    soft.brushLook = CFakePathLook::Create();
    CDbText::SetDefaultPathAttributes(soft, true);
    CDbText::SetDefaultPathAttributes(hard, false);
    CDbText::SetDefaultPathAttributes(again, true);
    EXPECT_EQ(soft.brushLook.Get(), nullptr);
    EXPECT_EQ(soft.brushColor, 0xFF000000u);
    EXPECT_EQ(soft.strokePlacement, 1u);
    EXPECT_EQ(soft.fillOverStroke, 0);
    ASSERT_TRUE(soft.fillLook);
    EXPECT_EQ(soft.fillLook.Get(), again.fillLook.Get()) << "one look for the process";
    EXPECT_NE(soft.fillLook.Get(), hard.fillLook.Get());
    const auto edgeOf = [](const CDbPathAttributes& a) {
        CDbStdFillParms parms;
        dynamic_cast<const IDbStdFillParms&>(*a.fillLook).GetFillParms(parms);
        return parms.edgeType;
    };
    EXPECT_EQ(edgeOf(soft), 1);
    EXPECT_EQ(edgeOf(hard), 0);
    // This compares pointers, so it passes only if equal texts yield the same string object.
    EXPECT_EQ(soft.fillLook->GetCategory().Get(), CRkString::FromText(u"fc_Solid").Get());
}

TEST(TextOnPath, StartOffset) {
    double available = 100.0;
    // The second argument is both input and output. With 1 as the last argument the start is 50,
    // half of the 100 available, and nothing remains. With 0 the offset of 30 is used as given and
    // leaves 70, and negative values end at 0 on both sides.
    EXPECT_EQ(CDbText::GetPathStartOffset(80.0, available, 1), 50.0);
    EXPECT_EQ(available, 0.0);
    available = 100.0;
    EXPECT_EQ(CDbText::GetPathStartOffset(30.0, available, 0), 30.0);
    EXPECT_EQ(available, 70.0);
    available = -5.0;
    EXPECT_EQ(CDbText::GetPathStartOffset(-3.0, available, 0), 0.0);
    EXPECT_EQ(available, 0.0);
}

TEST(TextOnPath, PlacesAlongSegments) {
    // An L: 100 right, then 100 down (y down in the document).
    const FPoint open[] = {{0, 0}, {100, 0}, {100, 100}};
    CMatrix3x3 m;
    // These three hold the state of the walk. They are not set back between the calls on the L,
    // although the last asks for 150 after 250, so a distance behind the previous one must work
    // too. They start afresh only for another path.
    double walked = 0.0;
    uint32_t index = 0;
    FPoint start = open[0];
    // The first leg uses up 100 of the 150, which leaves 50 down the second: (100, 50).
    CDbText::PlaceOnPath(open, 3, m, 150.0, 1, walked, index, start, false, 200.0, false);
    FPoint origin;
    m.TransformPoint({0, 0}, origin);
    EXPECT_NEAR(origin.x, 100.0, 1e-4);
    EXPECT_NEAR(origin.y, 50.0, 1e-4);
    // Past the end of an open path: on along the last segment.
    CDbText::PlaceOnPath(open, 3, m, 250.0, 1, walked, index, start, false, 200.0, false);
    m.TransformPoint({0, 0}, origin);
    EXPECT_NEAR(origin.x, 100.0, 1e-4);
    EXPECT_NEAR(origin.y, 150.0, 1e-4);
    // Mode 0 turns the glyph with the path: x runs down the second leg.
    CDbText::PlaceOnPath(open, 3, m, 150.0, 0, walked, index, start, false, 200.0, false);
    FPoint unit;
    // A vector is not moved by the translation, so this looks at the rotation alone.
    m.TransformVector({1, 0}, unit);
    EXPECT_NEAR(unit.x, 0.0, 1e-6);
    EXPECT_NEAR(unit.y, 1.0, 1e-6);

    // A closed square of length 400: -L/2 lands at L/2, the opposite corner.
    const FPoint square[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    walked = 0.0, index = 0, start = square[0];
    CDbText::PlaceOnPath(square, 5, m, -200.0, 1, walked, index, start, true, 400.0, false);
    m.TransformPoint({0, 0}, origin);
    EXPECT_NEAR(origin.x, 100.0, 1e-3);
    EXPECT_NEAR(origin.y, 100.0, 1e-3);
}

TEST(TextOnPath, DegenerateClosedPathsEnd) {
    // Every segment of length 0, or a distance of a million laps: the walk
    // must end.
    const FPoint point[] = {{5, 5}, {5, 5}, {5, 5}};
    CMatrix3x3 m;
    double walked = 0.0;
    uint32_t index = 0;
    FPoint start = point[0];
    // With a total length of 0, no lap brings the distance down. Nothing is asserted here:
    // returning at all is the test.
    CDbText::PlaceOnPath(point, 3, m, 10.0, 0, walked, index, start, true, 0.0, false);
    const FPoint square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    walked = 0.0, index = 0, start = square[0];
    CDbText::PlaceOnPath(square, 5, m, 4e6 + 0.5, 1, walked, index, start, true, 4.0, false);
    FPoint origin;
    m.TransformPoint({0, 0}, origin);
    EXPECT_NEAR(origin.x, 0.5, 1e-3);
    EXPECT_NEAR(origin.y, 0.0, 1e-3);
}

}  // namespace
