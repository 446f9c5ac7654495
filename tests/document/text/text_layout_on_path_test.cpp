#include "document/text/text.h"

#include <gtest/gtest.h>
#include <freetype/ftbbox.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "document/group.h"
#include "document/path/path.h"
#include "document/text/text_path_layout_support.h"
#include "document/text/text_path_model_cases.h"
#include "geometry/contour.h"
#include "support/freetype_oracle.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char16_t* kFixedFace = u"Nimbus Mono PS";
const FRect kBox = {0, 0, 200, 100};

std::vector<FPoint> PointsOf(const path_model::PathCase& c) {
    std::vector<FPoint> points;
    for (int32_t i = 0; i < c.pointCount; ++i)
        points.push_back({c.points[i].x, c.points[i].y});
    return points;
}

// The quads reported, in order, against the model's: index, line, the
// anchor (the matrix's image of the origin) and the four corners.
void ExpectQuads(const CLayoutRecorder& recorder, const path_model::Glyph* glyphs, int32_t count) {
    ASSERT_EQ(recorder.quads.size(), size_t(count));
    for (int32_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        const auto& want = glyphs[k];
        const auto& got = recorder.quads[size_t(k)];
        EXPECT_EQ(got.index, want.index);
        EXPECT_EQ(got.line, want.line);
        const FPoint anchor = Apply(got.matrix, 0, 0);
        EXPECT_NEAR(anchor.x, want.anchor.x, 2e-4);
        EXPECT_NEAR(anchor.y, want.anchor.y, 2e-4);
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_NEAR(got.quad.p[corner].x, want.quad[corner].x, 2e-4) << corner;
            EXPECT_NEAR(got.quad.p[corner].y, want.quad[corner].y, 2e-4) << corner;
        }
    }
}

void RunModelCase(const path_model::PathCase& c) {
    SCOPED_TRACE(c.name);
    TRkPtr<CDbText> text =
        MakeLaidText(c.text, kBox, kFixedFace, c.style.size, c.orientation, PolylinePath(PointsOf(c), c.closed),
                     c.pathOffset);
    CTextStyle& style = text->StyleRecordAt(0);
    style.SetJustification(c.style.justification);
    style.SetLeading(c.style.leading);
    style.SetLeadingMode(c.style.leadingMode);
    style.SetSpacingBefore(c.spacingBefore);
    CLayoutRecorder recorder;
    text->LayOut(false, false, nullptr, &recorder, nullptr);
    ExpectQuads(recorder, c.glyphs, c.glyphCount);
}

TEST(TextOnPathLayout, OpenPathsMatchTheModel) {
    for (const auto& c : path_model::kOpenPath)
        RunModelCase(c);
}

TEST(TextOnPathLayout, ClosedCircleMatchesTheModel) {
    std::vector<FPoint> gon;
    for (int k = 0; k < 720; ++k)
        gon.push_back({float(100.0 * std::cos(2 * kPi * k / 720)), float(100.0 * std::sin(2 * kPi * k / 720))});
    for (const auto& c : path_model::kOnCircle) {
        SCOPED_TRACE(c.name);
        TRkPtr<CDbText> text = MakeLaidText(c.text, kBox, kFixedFace, 12.0, c.orientation, PolylinePath(gon, true),
                                            c.pathOffset);
        CLayoutRecorder recorder;
        text->LayOut(false, false, nullptr, &recorder, nullptr);
        ExpectQuads(recorder, c.glyphs, c.glyphCount);
    }
}

TEST(TextOnPathLayout, ColumnsMatchTheModel) {
    for (const auto& c : path_model::kColumnsOnPath)
        RunModelCase(c);
}

// A circle of radius r about the origin from four cubics, clockwise on the
// screen from (r, 0).
TRkPtr<CDbPath> CirclePath(double r) {
    const double k = r * 0.5522847498307936;
    TRkPtr<CDbPath> path = CDbPath::Create();
    const auto p = [](double x, double y) { return FPoint{float(x), float(y)}; };
    path->CContourList::MoveTo(p(r, 0));
    path->CurveTo(p(r, k), p(k, r), p(0, r));
    path->CurveTo(p(-k, r), p(-r, k), p(-r, 0));
    path->CurveTo(p(-r, -k), p(-k, -r), p(0, -r));
    path->CurveTo(p(k, -r), p(r, -k), p(r, 0));
    path->ClosePath();
    return path;
}

// The flattened polygon the layout walks, closed.
std::vector<FPoint> Flattened(const CDbPath& path) {
    const TRkPtr<IDbPointArrayAccessor> array = path.GetContour(0)->GetPointArray();
    std::vector<FPoint> points;
    for (int32_t i = 0; i < array->GetCount(); ++i)
        points.push_back(*array->GetPoint(i));
    if (Distance(points.front(), points.back()) > 0)
        points.push_back(points.front());
    return points;
}

// The point at distance along the polyline and the direction of the segment
// holding it, walked here in double.
struct OnPolyline {
    double x, y, dx, dy;
};
OnPolyline WalkTo(const std::vector<FPoint>& points, double distance) {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const double dx = double(points[i + 1].x) - points[i].x, dy = double(points[i + 1].y) - points[i].y;
        const double length = std::hypot(dx, dy);
        if (length == 0.0)
            continue;
        if (distance <= length || i + 2 == points.size())
            return {points[i].x + dx * distance / length, points[i].y + dy * distance / length, dx / length,
                    dy / length};
        distance -= length;
    }
    return {0, 0, 1, 0};
}

// The pen steps of DejaVu Sans at the size, from FreeType: each advance,
// and the pair kerning to the next character, which the face's kerning
// table gives in units of its cell height (ascent + descent) at 1000.
std::vector<double> PenSteps(const std::u16string& text, double size, std::vector<double>& advances) {
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), 1000);
    const FT_Size_Metrics& metrics = face.face->size->metrics;
    const double height = double(((metrics.ascender + 63) >> 6) + ((-metrics.descender + 63) >> 6));
    std::vector<double> steps;
    for (size_t i = 0; i < text.size(); ++i) {
        face.Load(text[i]);
        advances.push_back(double(face.Advance()) / 1000.0 * size);
        double kern = 0.0;
        if (i + 1 < text.size()) {
            FT_Vector k = {0, 0};
            FT_Get_Kerning(face.face, FT_Get_Char_Index(face.face, text[i]), FT_Get_Char_Index(face.face, text[i + 1]),
                           FT_KERNING_UNFITTED, &k);
            kern = double((k.x + 32) >> 6) / height * size;
        }
        steps.push_back(advances.back() + kern);
    }
    return steps;
}

TEST(TextOnPathLayout, GlyphsOnACircleSitOnItTangentially) {
    const double radius = 100.0;
    const std::u16string letters = u"ABCDEFGHIJKLMNOP";
    TRkPtr<CDbPath> circle = CirclePath(radius);
    const std::vector<FPoint> polygon = Flattened(*circle);
    // The farthest a chord strays from the circle, and half the turn
    // between neighbouring chords.
    double longest = 0.0;
    for (size_t i = 0; i + 1 < polygon.size(); ++i)
        longest = std::max(longest, Distance(polygon[i], polygon[i + 1]));
    const double sagitta = longest * longest / (8.0 * radius);
    const double halfTurn = std::asin(std::min(1.0, longest / (2.0 * radius)));

    TRkPtr<CDbText> text = MakeLaidText(letters, kBox, u"DejaVu Sans", 12.0, 0, circle);
    CLayoutRecorder recorder;
    text->LayOut(false, false, nullptr, &recorder, nullptr);
    ASSERT_EQ(recorder.quads.size(), letters.size());
    std::vector<double> advances;
    const std::vector<double> steps = PenSteps(letters, 12.0, advances);
    double pen = 0.0;
    for (size_t k = 0; k < letters.size(); ++k) {
        SCOPED_TRACE(k);
        const CMatrix3x3& m = recorder.quads[k].matrix;
        const FPoint anchor = Apply(m, 0, 0);
        const FPoint along = Apply(m, 1, 0);
        const double ux = double(along.x) - anchor.x, uy = double(along.y) - anchor.y;
        EXPECT_NEAR(std::hypot(ux, uy), 1.0, 1e-5) << "turned, not scaled";
        // The anchor is the middle of the advance, on the polygon at the
        // pen's distance, and the baseline runs along that chord.
        const OnPolyline want = WalkTo(polygon, pen + advances[k] * 0.5);
        EXPECT_NEAR(anchor.x, want.x, 1e-3);
        EXPECT_NEAR(anchor.y, want.y, 1e-3);
        EXPECT_NEAR(ux * want.dy - uy * want.dx, 0.0, 1e-5) << "parallel to the chord";
        EXPECT_GT(ux * want.dx + uy * want.dy, 0.0) << "reading along the path";
        // And so on the circle, tangent to it.
        const double r = std::hypot(double(anchor.x), double(anchor.y));
        // Four cubics stray up to 0.027 % outside the circle.
        EXPECT_LE(r, radius * 1.0003);
        EXPECT_GE(r, radius - sagitta - 1e-3);
        const double radial = (ux * anchor.x + uy * anchor.y) / r;
        EXPECT_LE(std::fabs(radial), std::sin(halfTurn) + 1e-5);
        pen += steps[k];
    }
}

TEST(TextOnPathLayout, SeededCirclesAnywhereOnTheCanvas) {
    // Circles of radius 5 to 3000 centred up to 30,000 out, a start offset
    // anywhere: every anchor where an independent walk of the polygon puts
    // it, every baseline along its chord. Points are stored as floats, so
    // positions carry their rounding (about 0.002 at 30,000).
    std::mt19937 random(6112);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        const double radius = 5.0 * std::pow(600.0, unit(random));
        const double cx = (unit(random) * 2 - 1) * 30000, cy = (unit(random) * 2 - 1) * 30000;
        const double size = std::min(60.0, radius / 3.0);
        TRkPtr<CDbPath> circle = CirclePath(radius);
        circle->Offset(cx, cy, CDbPath::kOffsetKeepFractions);
        const std::vector<FPoint> polygon = Flattened(*circle);
        double length = 0.0, longest = 0.0;
        for (size_t i = 0; i + 1 < polygon.size(); ++i) {
            length += Distance(polygon[i], polygon[i + 1]);
            longest = std::max(longest, Distance(polygon[i], polygon[i + 1]));
        }
        const double sagitta = longest * longest / (8.0 * radius);
        std::u16string letters;
        const size_t count = std::min<size_t>(12, size_t(length / size / 1.1));
        for (size_t i = 0; i < std::max<size_t>(count, 1); ++i)
            letters += char16_t(u'A' + random() % 26);
        const double offset = (unit(random) * 2 - 1) * length;
        TRkPtr<CDbText> text = MakeLaidText(letters, kBox, u"DejaVu Sans", size, 0, circle, offset);
        CLayoutRecorder recorder;
        text->LayOut(false, false, nullptr, &recorder, nullptr);
        ASSERT_EQ(recorder.quads.size(), letters.size());
        std::vector<double> advances;
        const std::vector<double> steps = PenSteps(letters, size, advances);
        const double tolerance = 1e-3 + 4e-7 * (std::fabs(cx) + std::fabs(cy) + radius);
        double pen = offset;
        for (size_t k = 0; k < letters.size(); ++k) {
            SCOPED_TRACE(k);
            const CMatrix3x3& m = recorder.quads[k].matrix;
            const FPoint anchor = Apply(m, 0, 0);
            double along = std::fmod(pen + advances[k] * 0.5, length);
            if (along < 0)
                along += length;
            const OnPolyline want = WalkTo(polygon, along);
            EXPECT_NEAR(anchor.x, want.x, tolerance);
            EXPECT_NEAR(anchor.y, want.y, tolerance);
            FPoint u;
            m.TransformVector({1, 0}, u);
            EXPECT_NEAR(u.x * want.dy - u.y * want.dx, 0.0, 1e-5);
            const double r = std::hypot(anchor.x - cx, anchor.y - cy);
            EXPECT_LE(r, radius * 1.0003 + tolerance);
            EXPECT_GE(r, radius - sagitta - tolerance);
            pen += steps[k];
        }
    }
}

TEST(TextOnPathLayout, ColumnOutlinesStandAcrossThePath) {
    // Orientation 1 along a level path: each cell runs along the path, the
    // glyph's own up turned to face the path's start; DejaVu's 'l' bar of
    // the cell's glyph lies from its baseline back by its height, and
    // across from the column's centring.
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), 1000);
    ASSERT_TRUE(face.Load(u'l'));
    FT_BBox ink;
    FT_Outline_Get_BBox(&face.face->glyph->outline, &ink);
    const double size = 10.0;
    const double scale = size / 1000.0 / 64.0;
    const double advance = double(face.Advance()) / 1000.0 * size;
    TRkPtr<CDbText> text = MakeLaidText(u"ll", kBox, u"DejaVu Sans", size, 1, PolylinePath({{0, 0}, {100, 0}}, false));
    text->SetAutoKern(false);
    TRkPtr<CDbGroup> group = text->LayOut(true, false, nullptr, nullptr, nullptr);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetChildCount(), 2);
    const double x0 = (size - advance) * 0.5;
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const double baseline = 8.0 + 10.0 * k;
        FRect r = kEmptyFRect;
        group->GetChildAt(k)->GetBounds(CDbElement::kOwnBounds, r);
        EXPECT_NEAR(r.left, baseline - ink.yMax * scale, 0.02);
        EXPECT_NEAR(r.right, baseline - ink.yMin * scale, 0.02);
        EXPECT_NEAR(r.top, -(x0 + ink.xMax * scale), 0.02);
        EXPECT_NEAR(r.bottom, -(x0 + ink.xMin * scale), 0.02);
    }
}

TEST(TextOnPathLayout, OutlinesRunBackwardsRightToLeft) {
    // Orientation 2 on a level path: the line "ob" starts at its width and
    // runs back; each outline's ink is centred on its anchor half its ink
    // width before the pen, so each ink box ends at the pen, and the
    // baseline lies on the path.
    const std::u16string letters = u"ob";
    std::vector<double> advances;
    const std::vector<double> steps = PenSteps(letters, 20.0, advances);
    TRkPtr<CDbText> text =
        MakeLaidText(letters, kBox, u"DejaVu Sans", 20.0, 2, PolylinePath({{0, 0}, {150, 0}}, false));
    TRkPtr<CDbGroup> group = text->LayOut(true, false, nullptr, nullptr, nullptr);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetChildCount(), 2);
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), 1000);
    double pen = steps[0] + advances[1];
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(face.Load(letters[size_t(k)]));
        FT_BBox ink;
        FT_Outline_Get_BBox(&face.face->glyph->outline, &ink);
        const double scale = 20.0 / 1000.0 / 64.0;
        FRect r = kEmptyFRect;
        group->GetChildAt(k)->GetBounds(CDbElement::kOwnBounds, r);
        EXPECT_NEAR(r.right, pen, 0.02);
        EXPECT_NEAR(r.right - r.left, (ink.xMax - ink.xMin) * scale, 0.02);
        EXPECT_NEAR(r.top, -ink.yMax * scale, 0.02);
        EXPECT_NEAR(r.bottom, -ink.yMin * scale, 0.02);
        pen -= steps[0];
    }
}

TEST(TextOnPathLayout, OutlinesOnACircleStandOnIt) {
    // DejaVu's 'l' is a bar standing on the baseline: every point of it
    // lies between the circle and its height outside it.
    const double radius = 100.0;
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), 1000);
    ASSERT_TRUE(face.Load(u'l'));
    FT_BBox ink;
    FT_Outline_Get_BBox(&face.face->glyph->outline, &ink);
    ASSERT_EQ(ink.yMin, 0);
    const double height = ink.yMax / 64.0 / 1000.0 * 12.0;
    TRkPtr<CDbText> text = MakeLaidText(u"llllllll", kBox, u"DejaVu Sans", 12.0, 0, CirclePath(radius));
    TRkPtr<CDbGroup> group = text->LayOut(true, false, nullptr, nullptr, nullptr);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetChildCount(), 8);
    for (int32_t k = 0; k < group->GetChildCount(); ++k) {
        SCOPED_TRACE(k);
        auto* glyph = dynamic_cast<CDbPath*>(group->GetChildAt(k).Get());
        ASSERT_NE(glyph, nullptr);
        double low = 1e9, high = 0.0;
        for (const TRkPtr<CContour>& contour : glyph->GetContours()) {
            const TRkPtr<IDbPointArrayAccessor> points = contour->GetPointArray();
            for (int32_t i = 0; i < points->GetCount(); ++i) {
                const FPoint& p = *points->GetPoint(i);
                const double r = std::hypot(double(p.x), double(p.y));
                low = std::min(low, r);
                high = std::max(high, r);
            }
        }
        EXPECT_NEAR(low, radius, 0.05);
        EXPECT_NEAR(high, radius + height, 0.05);
    }
}

TEST(TextOnPathLayout, EveryLineOfAClosedPathLiesOnIt) {
    TRkPtr<CDbText> text = MakeLaidText(u"AB\rCD\rEF", kBox, kFixedFace, 12.0, 0, CirclePath(100.0));
    CLayoutRecorder recorder;
    text->LayOut(false, false, nullptr, &recorder, nullptr);
    ASSERT_EQ(recorder.quads.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const FPoint anchor = Apply(recorder.quads[k].matrix, 0, 0);
        EXPECT_NEAR(std::hypot(double(anchor.x), double(anchor.y)), 100.0, 0.05);
        // Each line starts over at the path's start.
        EXPECT_NEAR(Distance(anchor, Apply(recorder.quads[k % 2].matrix, 0, 0)), 0.0, 1e-4);
    }
    EXPECT_EQ(recorder.quads[2].line, 1);
    EXPECT_EQ(recorder.quads[4].line, 2);
}

TEST(TextOnPathLayout, ClosedPathsWrapWhereverTheTextStarts) {
    // A square of 400 (its closing side included); the glyph's anchor is
    // 3.6 past the offset.
    const std::vector<FPoint> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    constexpr struct {
        double offset;
        float x, y;
        const char* why;
    } kCases[] = {{-5000.0, 96.4f, 100.0f, "13 laps back: 200 along, past the far corner"},
                  {4e11, 3.6f, 0.0f, "a billion laps on"},
                  {350.0, 0.0f, 46.4f, "on the closing side"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbText> text = MakeLaidText(u"a", kBox, kFixedFace, 12.0, 0, PolylinePath(square, true), c.offset);
        CLayoutRecorder recorder;
        text->LayOut(false, false, nullptr, &recorder, nullptr);
        ASSERT_EQ(recorder.quads.size(), 1u);
        const FPoint anchor = Apply(recorder.quads[0].matrix, 0, 0);
        EXPECT_NEAR(anchor.x, c.x, 1e-3);
        EXPECT_NEAR(anchor.y, c.y, 1e-3);
    }
}

TEST(TextOnPathLayout, DegeneratePathsLayOutNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::vector<FPoint> points;
        const char* why;
    } kCases[] = {
        {{{5, 5}}, "one point"},
        {{{5, 5}, {5, 5}}, "no length"},
        {{{0, 0}, {inf, 0}}, "an infinite point"},
        {{{0, 0}, {nan, 3}, {4, 4}}, "a point that is not a number"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbText> text = MakeLaidText(u"ab", kBox, kFixedFace, 12.0, 0, PolylinePath(c.points, false));
        CLayoutRecorder recorder;
        text->LayOut(false, false, nullptr, &recorder, nullptr);
        EXPECT_TRUE(recorder.quads.empty());
        EXPECT_TRUE(recorder.lines.empty());
        EXPECT_FALSE(text->LayOut(true, false, nullptr, nullptr, nullptr)) << "no group";
        FRect box;
        text->GetBoxRect(box);
        EXPECT_EQ(box.bottom, kBox.bottom);
    }
    // An offset that is no number starts at the path's start.
    TRkPtr<CDbText> text =
        MakeLaidText(u"a", kBox, kFixedFace, 12.0, 0, PolylinePath({{0, 0}, {100, 0}}, true), std::nan(""));
    CLayoutRecorder recorder;
    text->LayOut(false, false, nullptr, &recorder, nullptr);
    ASSERT_EQ(recorder.quads.size(), 1u);
    EXPECT_NEAR(Apply(recorder.quads[0].matrix, 0, 0).x, 3.6, 1e-4);
}

TEST(TextOnPathLayout, SpacesAreReportedWhenAskedOrUnderlined) {
    const auto reported = [](bool ask, bool underline) {
        TRkPtr<CDbText> text = MakeLaidText(u"ab cd", kBox, kFixedFace, 12.0, 0, PolylinePath({{0, 0}, {100, 0}}, false));
        if (underline)
            text->StyleRecordAt(0).SetUnderline(true);
        CLayoutRecorder recorder;
        recorder.spaces = ask;
        text->LayOut(false, false, nullptr, &recorder, nullptr);
        std::vector<uint32_t> indexes;
        for (const auto& q : recorder.quads)
            indexes.push_back(q.index);
        return indexes;
    };
    EXPECT_EQ(reported(false, false), (std::vector<uint32_t>{0, 1, 3, 4}));
    EXPECT_EQ(reported(true, false), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(reported(false, true), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST(TextOnPathLayout, StopsWhenTheCollectorSaysSo) {
    TRkPtr<CDbText> text = MakeLaidText(u"abc", kBox, kFixedFace, 12.0, 0, PolylinePath({{0, 0}, {100, 0}}, false));
    CLayoutRecorder recorder;
    recorder.stopAfter = 1;
    text->LayOut(false, false, nullptr, &recorder, nullptr);
    EXPECT_EQ(recorder.quads.size(), 1u);
    EXPECT_TRUE(recorder.lines.empty());
}

TEST(TextOnPathLayout, GlyphsPastAnOpenPathsEndAreDropped) {
    // A combining acute takes no advance, so "a\u0301" set flush to the end
    // puts the accent's pen on the end and its ink centre beyond it.
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), 1000);
    ASSERT_TRUE(face.Load(0x0301));
    ASSERT_EQ(face.Advance(), 0);
    const auto childrenOn = [](float length) {
        TRkPtr<CDbText> text =
            MakeLaidText(u"a\u0301", kBox, u"DejaVu Sans", 12.0, 0, PolylinePath({{0, 0}, {length, 0}}, false));
        text->StyleRecordAt(0).SetJustification(2);
        TRkPtr<CDbGroup> group = text->LayOut(true, false, nullptr, nullptr, nullptr);
        return group ? group->GetChildCount() : -1;
    };
    EXPECT_EQ(childrenOn(100.0f), 1) << "the accent is dropped";
    // On a closed path there is no end to pass.
    TRkPtr<CDbText> closed = MakeLaidText(u"a\u0301", kBox, u"DejaVu Sans", 12.0, 0,
                                          PolylinePath({{0, 0}, {100, 0}, {100, 100}}, true));
    closed->StyleRecordAt(0).SetJustification(2);
    TRkPtr<CDbGroup> group = closed->LayOut(true, false, nullptr, nullptr, nullptr);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetChildCount(), 2);
}

TEST(TextOnPathLayout, UnderlinesFollowTheGlyphs) {
    // A vertical path going down: glyph x runs down the path, the bar lies
    // o = 2 beside the baseline on the glyphs' lower side, 1 thick.
    TRkPtr<CDbText> text =
        MakeLaidText(u"ab", kBox, u"DejaVu Sans", 12.0, 0, PolylinePath({{50, 0}, {50, 100}}, false));
    text->StyleRecordAt(0).SetUnderline(true);
    TRkPtr<CDbGroup> group = text->LayOut(true, false, nullptr, nullptr, nullptr);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetChildCount(), 4) << "glyph, bar, glyph, bar";
    for (int32_t k = 1; k < 4; k += 2) {
        SCOPED_TRACE(k);
        FRect bar = kEmptyFRect;
        group->GetChildAt(k)->GetBounds(CDbElement::kOwnBounds, bar);
        // The glyphs' down is the document's left.
        EXPECT_NEAR(bar.right, 50.0 - 2.0, 1e-3);
        EXPECT_NEAR(bar.left, 50.0 - 3.0, 1e-3);
    }
}

TEST(TextOnPathLayout, PlacementModes) {
    // A level segment and one climbing 30 degrees (y up).
    const FPoint level[] = {{0, 0}, {100, 0}};
    const FPoint climb[] = {{0, 0}, {86.60254f, -50.0f}};
    constexpr struct {
        bool climbing;
        int32_t mode;
        bool vertical;
        double ux, uy;  // where the glyph's x axis goes
        double vx, vy;  // and its y axis
    } kCases[] = {
        {true, 0, false, 0.8660254, -0.5, 0.5, 0.8660254},
        {true, 0, true, -0.5, -0.8660254, 0.8660254, -0.5},
        {true, 1, false, 1, 0, 0, 1},
        // Skews keep the other axis; the x axis shrinks to 0.999999.
        {true, 2, false, 0.999999, -0.999999 * 0.5773503, 0, 1},
        {true, 3, false, 0.999999, 0, 0.5773503, 1},
        {true, 7, false, 0.8660254, -0.5, 0.5, 0.8660254},
        // Level: the slightest skew, never a mirror image.
        {false, 2, false, 0.999999, -0.999999 * 0.02, 0, 1},
        {false, 3, false, 0.999999, 0, 0.02, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mode << (c.climbing ? " climbing" : " level") << c.vertical);
        CMatrix3x3 m;
        double walked = 0.0;
        uint32_t index = 0;
        const FPoint* points = c.climbing ? climb : level;
        FPoint start = points[0];
        CDbText::PlaceOnPath(points, 2, m, 50.0, c.mode, walked, index, start, false, 100.0, c.vertical);
        FPoint u, v;
        m.TransformVector({1, 0}, u);
        m.TransformVector({0, 1}, v);
        EXPECT_NEAR(u.x, c.ux, 1e-6);
        EXPECT_NEAR(u.y, c.uy, 1e-6);
        EXPECT_NEAR(v.x, c.vx, 1e-6);
        EXPECT_NEAR(v.y, c.vy, 1e-6);
        const FPoint anchor = Apply(m, 0, 0);
        EXPECT_NEAR(anchor.x, c.climbing ? 43.30127 : 50.0, 1e-4);
        EXPECT_NEAR(anchor.y, c.climbing ? -25.0 : 0.0, 1e-4);
    }
}

TEST(TextOnPathLayout, WalksPastAnOpenEndAndRoundAClosedLoop) {
    const FPoint line[] = {{0, 0}, {100, 0}};
    CMatrix3x3 m;
    double walked = 0.0;
    uint32_t index = 0;
    FPoint start = line[0];
    // Two glyphs past the end on one walk both follow the last segment.
    for (double d : {105.0, 112.0}) {
        CDbText::PlaceOnPath(line, 2, m, d, 0, walked, index, start, false, 100.0, false);
        EXPECT_NEAR(Apply(m, 0, 0).x, d, 1e-4);
        EXPECT_NEAR(Apply(m, 1, 0).x - Apply(m, 0, 0).x, 1.0, 1e-6);
    }
    // The 720-gon of radius 100: -20000 is 20000 - 31 laps back from the
    // start, 201.17 along, at 115.26 degrees round.
    std::vector<FPoint> gon;
    for (int k = 0; k <= 720; ++k)
        gon.push_back({float(100 * std::cos(2 * kPi * (k % 720) / 720)), float(100 * std::sin(2 * kPi * (k % 720) / 720))});
    double length = 0.0;
    for (size_t i = 0; i + 1 < gon.size(); ++i)
        length += Distance(gon[i], gon[i + 1]);
    walked = 0.0, index = 0, start = gon[0];
    CDbText::PlaceOnPath(gon.data(), uint32_t(gon.size()), m, -20000.0, 0, walked, index, start, true, length, false);
    const FPoint anchor = Apply(m, 0, 0);
    EXPECT_NEAR(anchor.x, 48.77371, 2e-3);
    EXPECT_NEAR(anchor.y, 87.29802, 2e-3);
}

}  // namespace
