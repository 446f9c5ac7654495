// Hotspots, slices and the shape builders against the case tables of an
// independent model.
#include <gtest/gtest.h>

#include <cmath>

#include "document/bounds_support.h"
#include "document/cel.h"
#include "document/hotspot.h"
#include "document/hotspot_model_cases.h"
#include "document/hotspot_support.h"
#include "document/layer.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/path/shape_builders.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "document/slice.h"
#include "framework/containers/vector.h"
#include "framework/containers/unique_name.h"
#include "framework/core/interned_string.h"

namespace {

using namespace hotspot_model;

// A state with corners starts from a throwaway 1 by 1 rectangle, since SetPolygon sets both the
// polygon shape and the area. A polygon state without corners is made from x, y, w and h, and
// SetShape takes its corners from that rectangle.
TRkPtr<CDbURL> HotspotOf(const State& state) {
    if (state.shape == CDbURL::kPolygon && state.polygonCount > 0) {
        TRkPtr<CContour> polygon = CContour::CreateSized(0);
        for (int32_t i = 0; i < state.polygonCount; ++i) {
            if (i == 0)
                polygon->MoveTo(state.polygon[0]);
            else
                polygon->LineTo(state.polygon[i]);
        }
        polygon->SetClosed(true, true);
        TRkPtr<CDbURL> hotspot = CDbURL::CreateFromRect({0, 0, 1, 1});
        hotspot->SetPolygon(polygon.Get());
        return hotspot;
    }
    TRkPtr<CDbURL> hotspot =
        CDbURL::CreateFromRect({state.x, state.y, state.x + state.w, state.y + state.h});
    // For an ellipse SetShape makes a circle with r = int((w + h) / 4 + 0.5). Sides of 20 by 20
    // give r = 10 and stay as they are, but 21 by 21 give r = 11 and a side of 22, so a row's
    // ellipse needs equal, even sides to survive this step.
    if (state.shape != CDbURL::kRectangle)
        hotspot->SetShape(state.shape);
    return hotspot;
}

// The tolerance loosens the area alone; corners are held to 1e-4 whatever the caller passes. A
// failed ASSERT leaves this helper only, so the calling loop goes on to its next row.
void ExpectState(CDbURL& hotspot, const State& want, double tolerance) {
    EXPECT_EQ(hotspot.GetShape(), want.shape);
    const FRect area = BoundsOf(hotspot, CDbElement::kOwnBounds);
    EXPECT_NEAR(area.left, want.x, tolerance);
    EXPECT_NEAR(area.top, want.y, tolerance);
    EXPECT_NEAR(double(area.right) - area.left, want.w, tolerance);
    EXPECT_NEAR(double(area.bottom) - area.top, want.h, tolerance);
    if (want.polygonCount == 0)
        return;
    ASSERT_TRUE(hotspot.GetPolygon());
    const std::vector<FPoint> anchors = AnchorsOf(*hotspot.GetPolygon());
    ASSERT_EQ(anchors.size(), size_t(want.polygonCount));
    for (size_t i = 0; i < anchors.size(); ++i) {
        EXPECT_NEAR(anchors[i].x, want.polygon[i].x, 1e-4);
        EXPECT_NEAR(anchors[i].y, want.polygon[i].y, 1e-4);
    }
}

TEST(HotspotModel, Creation) {
    for (const CreateCase& c : kCreate) {
        SCOPED_TRACE(testing::Message() << c.rect.left << " " << c.rect.top << " " << c.rect.right << " "
                                        << c.rect.bottom);
        // A row with a slice and a hotspot size of 0 by 0 carries a slice result only, so the
        // hotspot is passed over. Without a slice, 0 by 0 is a real expectation and is checked.
        if (c.hw != 0 || c.hh != 0 || !c.hasSlice) {
            TRkPtr<CDbURL> hotspot = CDbURL::CreateFromRect(c.rect);
            ExpectFRect(BoundsOf(*hotspot, 0), {c.hx, c.hy, c.hx + c.hw, c.hy + c.hh});
        }
        if (c.hasSlice) {
            TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect(c.rect);
            const FPoint size = slice->GetSize();
            EXPECT_EQ(BoundsOf(*slice, 0).left, c.sx);
            EXPECT_EQ(BoundsOf(*slice, 0).top, c.sy);
            EXPECT_EQ(size.x, c.sw);
            EXPECT_EQ(size.y, c.sh);
        }
    }
}

TEST(HotspotModel, ShapesAndSizes) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbURL> hotspot = HotspotOf(c.before);
        switch (c.op) {
        case 0: hotspot->SetShape(int32_t(c.a)); break;
        case 1: hotspot->SetSize({c.a, c.b}); break;
        case 2: hotspot->SetPolygon(nullptr); break;
        default:
            // The detour matters: asking for the polygon shape while a polygon is held changes
            // nothing, whereas leaving that shape drops the contour. The second call then builds
            // fresh corners from the area.
            hotspot->SetShape(CDbURL::kRectangle);
            hotspot->SetShape(CDbURL::kPolygon);
        }
        // How finely curves are flattened is the geometry's: bounds only.
        ExpectState(*hotspot, c.after, c.flattened ? 0.05 : 1e-4);
    }
}

TEST(HotspotModel, Moves) {
    for (const OffsetCase& c : kOffsets) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbURL> hotspot = HotspotOf(c.before);
        hotspot->Offset(c.dx, c.dy, 0);
        ExpectState(*hotspot, c.after, 1e-4);
    }
}

TEST(HotspotModel, HitsOnTheBoundsGrownByTheTolerance) {
    int32_t compared = 0;
    size_t randomRow = 0;
    for (const HitCase& c : kHits) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbURL> hotspot;
        if (c.shape == 3) {
            // Shape 3 is the table's mark for a circle out of kRandomCircles. Two such rows share
            // a circle: counts 0 and 1 read entry 0, counts 2 and 3 entry 1. The count moves on
            // ahead of the skip further down, so skipped rows cannot shift later ones to the wrong
            // circle.
            hotspot = CDbURL::CreateFromRect(kRandomCircles[randomRow++ / 2]);
            hotspot->SetShape(CDbURL::kEllipse);
        } else if (c.shape == 2) {
            hotspot = CDbURL::CreateFromRect({0, 0, 1, 1});
            hotspot->SetPolygon(Polygon({{0, 0}, {40, 0}, {0, 40}}).Get());
        } else {
            hotspot = CDbURL::CreateFromRect({0, 0, 40, 40});
            hotspot->SetShape(c.shape);
        }
        // With a record, circles and polygons ask the overlay path, whose
        // test of the outline comes with the path's painting: those rows
        // wait for it.
        if (c.recording && hotspot->GetShape() != CDbURL::kRectangle)
            continue;
        hotspot->SetVisible(!c.hidden);
        // A negative tolerance stands for no options at all, which leaves the hotspot its default
        // of 5; 0 is a real tolerance and is passed on.
        TRkPtr<CToleranceOptions> options = c.tolerance >= 0 ? CToleranceOptions::Create(c.tolerance) : nullptr;
        if (!c.recording) {
            EXPECT_EQ(hotspot->HitTest(c.area, nullptr, nullptr, options.Get(), 0, 0), c.hit);
        } else {
            TRkPtr<CDbCel> cel = CDbCel::Create(nullptr);
            TRkPtr<CPickInfo> record = CPickInfo::Create(cel, nullptr, 0, nullptr)->PushLevel(hotspot);
            TRkPtr<IVector> result = CVector::CreateEmpty();
            EXPECT_EQ(hotspot->HitTest(c.area, result.Get(), record.Get(), options.Get(), 0, 0), c.hit);
            EXPECT_EQ(result->GetCount(), c.hit ? 1 : 0);
        }
        ++compared;
    }
    // Skipped rows are not counted, so the test fails if the skip above ever swallows so much of
    // the table that 100 rows or fewer are compared.
    EXPECT_GT(compared, 100);
}

TEST(HotspotModel, LinkCurves) {
    for (const LinkCase& c : kLinks) {
        TRkPtr<CDbURL> from = CDbURL::CreateFromRect(c.from);
        TRkPtr<CDbURL> to = CDbURL::CreateFromRect(c.to);
        // Only the target's shape is set because the curve ends at the target's link anchor, which
        // depends on the shape, while it starts at the source's centre.
        to->SetShape(c.toShape);
        FPoint start, c1, c2, end;
        CDbURL::GetLinkCurve(*from, to.Get(), start, c1, c2, end);
        for (const auto& [got, want] : {std::pair{start, c.start}, {c1, c.c1}, {c2, c.c2}, {end, c.end}}) {
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
        }
    }
}

TEST(HotspotModel, FileNames) {
    for (const NameCase& c : kNames) {
        TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect({0, 0, 1, 1});
        if (c.fileName != nullptr)
            slice->SetText1(CRkString::FromText(c.fileName));
        const TRkPtr<CRkString> text = c.text != nullptr ? CRkString::FromText(c.text) : nullptr;
        EXPECT_EQ(slice->FileNameEquals(text.Get()), c.equal) << (c.fileName ? "named" : "unnamed");
    }
}

TEST(HotspotModel, CornerRadii) {
    for (const RadiusCase& c : kRadii) {
        SCOPED_TRACE(c.roundness);
        EXPECT_DOUBLE_EQ(UShapeBuilder::CornerRadius(c.rect, c.roundness == kInf ? 1e300 : c.roundness), c.rho);
        if (std::isinf(c.roundness))
            continue;
        // A radius held to 0 puts the eighth point on the first, and closing
        // with merged ends drops it.
        const int32_t points = c.rho == 0 && c.points == 8 ? 7 : c.points;
        EXPECT_EQ(BuildRectPath(c.rect, c.roundness, nullptr, nullptr)->GetContour(0)->GetPointCount(), points);
    }
}

void ExpectPoints(const CContour& contour, const PointsCase& c, double tolerance) {
    ASSERT_EQ(contour.GetPointCount(), c.count);
    std::vector<CBezPt> points(size_t(c.count));
    contour.GetBezPts(0, c.count, points.data());
    for (int32_t i = 0; i < c.count; ++i) {
        SCOPED_TRACE(i);
        const BezCase& want = c.points[i];
        for (const auto& [got, expected] : {std::pair{points[size_t(i)].predecessor, want.predecessor},
                                            {points[size_t(i)].anchor, want.anchor},
                                            {points[size_t(i)].successor, want.successor}}) {
            EXPECT_NEAR(got.x, expected.x, tolerance);
            EXPECT_NEAR(got.y, expected.y, tolerance);
        }
        EXPECT_EQ(points[size_t(i)].flags & CBezPt::kSmooth, want.flags);
    }
}

TEST(HotspotModel, RectangleAndEllipsePoints) {
    // Near 30,000 neighbouring floats lie 2^-9, about 0.00195, apart, so the tolerance of 0.004
    // allows a difference of two steps.
    for (const PointsCase& c : kRectPoints) {
        SCOPED_TRACE(testing::Message() << c.rect.left << " " << c.rect.top << " roundness " << c.roundness);
        // Float results of doubles: equal up to the last bits at 30,000.
        ExpectPoints(*BuildRectPath(c.rect, c.roundness, nullptr, nullptr)->GetContour(0), c, 0.004);
    }
    ExpectPoints(*BuildEllipsePath(kEllipsePoints.rect, nullptr)->GetContour(0), kEllipsePoints, 1e-4);
}

FRect AreaOf(CDbElement& element) { return BoundsOf(element, CDbElement::kOwnBounds); }

// IntersectWithRect answers the hotspot itself when the rectangle covers it, null when no usable
// area is shared, a new hotspot, or a vector of hotspots when a polygon falls apart. The casts
// below depend on which of these a cut gives.
TEST(HotspotModel, CutsOfTheModelsRows) {
    TRkPtr<CDbURL> square = CDbURL::CreateFromRect({0, 0, 40, 40});
    EXPECT_EQ(square->IntersectWithRect({0, 0, 40, 40}).Get(), static_cast<IRkObject*>(square.Get()));
    TRkPtr<CDbURL> cut = RkCast<CDbURL>(square->IntersectWithRect({10.5f, -5, 30.2f, 20.7f}));
    ASSERT_TRUE(cut);
    ExpectFRect(AreaOf(*cut), {10, 0, 31, 21});
    // The model answers a hotspot 0 wide here; a cut sharing no area
    // answers nothing.
    EXPECT_EQ(square->IntersectWithRect({40, 0, 60, 40}), nullptr);

    TRkPtr<CDbURL> circle = CDbURL::CreateFromRect({0, 0, 40, 40});
    circle->SetShape(CDbURL::kEllipse);
    // The circle does reach into this strip, but by no more than 0.5, and so thin a piece counts
    // as nothing.
    EXPECT_EQ(circle->IntersectWithRect({39.5f, 0, 60, 40}), nullptr);
    // This rectangle overlaps the circle's bounds only: its nearest corner, (36, 36), is hypot(16,
    // 16) = 22.6 from the centre and the radius is 20.
    EXPECT_EQ(circle->IntersectWithRect({36, 36, 60, 60}), nullptr);
    EXPECT_EQ(circle->IntersectWithRect({40, 0, 60, 40}), nullptr);

    TRkPtr<CDbURL> u = CDbURL::CreateFromRect({0, 0, 1, 1});
    u->SetPolygon(Polygon({{0, 0}, {10, 0}, {10, 30}, {20, 30}, {20, 0}, {30, 0}, {30, 40}, {0, 40}}).Get());
    // A polygon keeps its fractions when cut, so the left edge stays 5.5. The notch from x 10 to
    // 20 and down to y 30 remains, which leaves eight corners and 857.5 - 300 = 557.5 of area.
    TRkPtr<CDbURL> one = RkCast<CDbURL>(u->IntersectWithRect({5.5f, -5, 35, 35}));
    ASSERT_TRUE(one);
    ExpectFRect(AreaOf(*one), {5.5f, 0, 30, 35});
    EXPECT_EQ(AnchorsOf(*one->GetPolygon()).size(), 8u);
    EXPECT_NEAR(PolygonArea(AnchorsOf(*one->GetPolygon())), 24.5 * 35 - 10 * 30, 1e-3);
    EXPECT_EQ(u->IntersectWithRect({12, 5, 18, 25}), nullptr);
    // The cut ends at y 20.5, above the base at 30, so the legs come apart: 10 x 20.5 = 205 on the
    // left and 9.5 x 20.5 = 194.75 on the right.
    TRkPtr<IVector> pieces = RkCast<IVector>(u->IntersectWithRect({-5, -5, 29.5f, 20.5f}));
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->GetCount(), 2);
    double total = 0;
    for (int32_t i = 0; i < 2; ++i)
        total += PolygonArea(AnchorsOf(*RkCast<CDbURL>(pieces->GetAt(i))->GetPolygon()));
    EXPECT_NEAR(total, 205 + 194.75, 1e-3);
    // Here the right leg keeps a strip 0.5 wide, from 20 to 20.5, which is dropped. The answer is
    // still a vector, so a caller cannot take a vector to mean two pieces or more.
    TRkPtr<IVector> kept = RkCast<IVector>(u->IntersectWithRect({-5, -5, 20.5f, 20.5f}));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->GetCount(), 1);
    ExpectFRect(AreaOf(*RkCast<CDbURL>(kept->GetAt(0))), {0, 0, 10, 20.5f});

    TRkPtr<CDbURL> triangle = CDbURL::CreateFromRect({0, 0, 1, 1});
    triangle->SetPolygon(Polygon({{0, 0}, {40, 0}, {0, 40}}).Get());
    TRkPtr<CDbURL> corner = RkCast<CDbURL>(triangle->IntersectWithRect({0, 0, 20, 20}));
    ASSERT_TRUE(corner);
    EXPECT_NEAR(PolygonArea(AnchorsOf(*corner->GetPolygon())), 400, 1e-3);

    // A slice is cut into a plain hotspot, rounded outwards.
    TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect({0.5f, 0.5f, 40.5f, 40.5f});
    TRkPtr<CDbURL> sliceCut = RkCast<CDbURL>(slice->IntersectWithRect({10.25f, 10.25f, 60, 60}));
    ASSERT_TRUE(sliceCut);
    EXPECT_EQ(sliceCut->GetTypeCode(), 6945u);
    ExpectFRect(AreaOf(*sliceCut), {10, 10, 41, 41});
}

TEST(HotspotModel, ClonesOfTheModelsRows) {
    const CMatrix3x3 rotation = Rotation(45);
    TRkPtr<CDbSliceURL> round = CDbSliceURL::CreateFromRect({0, 0, 10, 10});
    round->SetShape(CDbURL::kEllipse);
    // The corners of the 10 by 10 bounds turn to a box from (-7.07, 0) to (7.07, 14.14), and the
    // new circle fills that box. Turning the circle alone would have kept its width at 10.
    TRkPtr<CDbURL> turned = RkCast<CDbURL>(round->CloneTransformed(&rotation, 0));
    EXPECT_EQ(turned->GetShape(), CDbURL::kEllipse);
    ExpectFRect(AreaOf(*turned), {-7, 0, 7, 14});

    CMatrix3x3 scale;
    scale.SetScale(2, 2);
    TRkPtr<CDbURL> scaled = RkCast<CDbURL>(CDbURL::CreateFromRect({0, 0, 10, 10})->CloneTransformed(&scale, 0));
    EXPECT_EQ(scaled->GetShape(), CDbURL::kPolygon);
    ExpectFRect(AreaOf(*scaled), {0, 0, 20, 20});
    // The same scaling makes a polygon of a plain rectangular hotspot, while a slice stays a
    // rectangle.
    TRkPtr<CDbURL> scaledSlice =
        RkCast<CDbURL>(CDbSliceURL::CreateFromRect({0, 0, 10, 10})->CloneTransformed(&scale, 0));
    EXPECT_EQ(scaledSlice->GetShape(), CDbURL::kRectangle);
    ExpectFRect(AreaOf(*scaledSlice), {0, 0, 20, 20});

    // 2.5 rounds away from zero to 3 and -0.4 to 0, so the clones move by whole steps and keep
    // their size.
    const CMatrix3x3 move = Translation(2.5, -0.4);
    ExpectFRect(AreaOf(*CDbURL::CreateFromRect({0, 0, 10, 10})->CloneTransformed(&move, 0)), {3, 0, 13, 10});
    ExpectFRect(AreaOf(*CDbSliceURL::CreateFromRect({0, 0, 10, 10})->CloneTransformed(&move, 0)), {3, 0, 13, 10});
    TRkPtr<CDbURL> triangle = CDbURL::CreateFromRect({0, 0, 1, 1});
    triangle->SetPolygon(Polygon({{0, 0}, {40, 0}, {0, 40}}).Get());
    const CMatrix3x3 half = Translation(0.5, 0.5);
    TRkPtr<CDbURL> moved = RkCast<CDbURL>(triangle->CloneTransformed(&half, 0));
    const std::vector<FPoint> anchors = AnchorsOf(*moved->GetPolygon());
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_EQ(anchors[0].x, 1);
    EXPECT_EQ(anchors[2].y, 41);
}

TEST(HotspotModel, ResolutionsOfTheModelsRows) {
    // Edges are scaled, then rounded to the nearest whole number. A 1 as second member makes the
    // first count 2.54 times as much: 20 x 2.54 = 50.8 gives 51, and 28.35 x 2.54 = 72.009 is as
    // good as 72. The 10.5 row gives 21, not 20, so a slice holds its fractions until it is
    // scaled.
    const struct { FRect slice; DbResolution from, to; FRect want; } kCases[] = {
        {{10, 20, 40, 50}, {72, 0}, {144, 0}, {20, 40, 80, 100}},
        {{10.5f, 20.5f, 15.5f, 30.5f}, {72, 0}, {144, 0}, {21, 41, 31, 61}},
        {{10, 20, 40, 50}, {72, 0}, {72, 1}, {25, 51, 102, 127}},
        {{10, 20, 40, 50}, {28.35f, 1}, {72, 0}, {10, 20, 40, 50}},
        {{10, 20, 40, 50}, {144, 0}, {72, 0}, {5, 10, 20, 25}}};
    for (const auto& c : kCases) {
        TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect(c.slice);
        slice->SetText1(CRkString::FromText(u"a.gif"));
        slice->SetUniqueName(NewUniqueName());
        TRkPtr<CDbSliceURL> result = RkCast<CDbSliceURL>(slice->CloneForResolution(c.from, c.to));
        ASSERT_TRUE(result);
        EXPECT_NE(result.Get(), slice.Get());
        ExpectFRect(AreaOf(*result), c.want);
        // Compared by address: the clone is a new slice but shares the very text and name objects
        // of its source.
        EXPECT_EQ(result->GetText1().Get(), slice->GetText1().Get());
        EXPECT_EQ(result->GetUniqueName().Get(), slice->GetUniqueName().Get());
    }
    TRkPtr<CDbSliceURL> triangle = CDbSliceURL::CreateFromRect({0, 0, 1, 1});
    triangle->SetPolygon(Polygon({{0, 0}, {40, 0}, {0, 40}}).Get());
    TRkPtr<CDbURL> doubled = RkCast<CDbURL>(triangle->CloneForResolution({72, 0}, {144, 0}));
    EXPECT_EQ(doubled->GetShape(), CDbURL::kPolygon);
    ExpectFRect(AreaOf(*doubled), {0, 0, 80, 80});
}

TEST(HotspotModel, AnchorsOfTheModelsRows) {
    // The anchor lies 5 right of and 10 below the top left corner, a fixed step: (3 + 5, 4 + 10).
    const FPoint rect = CDbURL::CreateFromRect({3, 4, 43, 24})->GetLinkAnchor();
    EXPECT_EQ(rect.x, 8);
    EXPECT_EQ(rect.y, 14);
    TRkPtr<CDbURL> polygon = CDbURL::CreateFromRect({0, 0, 1, 1});
    polygon->SetPolygon(Polygon({{10, 5}, {30, 0}, {10, 25}, {5, 20}, {5, 10}}).Get());
    // Two corners share the smallest x, 5; (5, 20) comes before (5, 10) in the contour and wins.
    // The centre is that of the bounds (5, 0) to (30, 25), not an average of the corners.
    EXPECT_EQ(polygon->GetLinkAnchor().x, 5);
    EXPECT_EQ(polygon->GetLinkAnchor().y, 20);
    EXPECT_EQ(polygon->GetCenter().x, 17.5f);
    EXPECT_EQ(polygon->GetCenter().y, 12.5f);
    TRkPtr<CDbURL> circle = CDbURL::CreateFromRect({0, 0, 40, 40});
    circle->SetShape(CDbURL::kEllipse);
    circle->SetShape(CDbURL::kPolygon);
    EXPECT_EQ(circle->GetLinkAnchor().x, 0);
    EXPECT_EQ(circle->GetLinkAnchor().y, 20);
    TRkPtr<CDbURL> unknown = CDbURL::CreateFromRect({3, 4, 43, 24});
    unknown->SetShape(5);
    EXPECT_EQ(unknown->GetLinkAnchor().x, 8);
}

}  // namespace
