/*
 * Checks three ways of deriving one hotspot from another: cloning through a matrix, copying with
 * options, and cutting with a rectangle. Each test builds a small hotspot, derives a second one
 * and compares shape, area and polygon points, and several also check that the source is left
 * unchanged. The area is read through the element's own bounds, so rectangles, ellipses and
 * polygons are measured in the same way. The result of a cut varies in type (the hotspot itself, a
 * new one, a vector of pieces or null), which decides the casts in those tests.
 */
#include "document/hotspot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "document/bounds_support.h"
#include "document/hotspot_support.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/slice.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/math_utils.h"

namespace {

FRect AreaOf(CDbElement& element) { return BoundsOf(element, CDbElement::kOwnBounds); }

// The shape is a plain number set after the rectangle, so a test can also pass one that stands for
// no known kind, as the cut test does with 9.
TRkPtr<CDbURL> Hotspot(const FRect& rect, int32_t shape = CDbURL::kRectangle) {
    TRkPtr<CDbURL> hotspot = CDbURL::CreateFromRect(rect);
    hotspot->SetShape(shape);
    return hotspot;
}

// Uses EXPECT because GoogleTest's ASSERT macros only work in functions returning void. A failed
// cast is therefore reported here, but the test goes on with the null pointer.
TRkPtr<CDbURL> CloneOf(const CDbURL& hotspot, const CMatrix3x3* matrix, uint32_t flags = 0) {
    TRkPtr<CDbURL> clone = RkCast<CDbURL>(hotspot.CloneTransformed(matrix, flags));
    EXPECT_TRUE(clone);
    return clone;
}

// For areas that went through a rotation or a flattened curve, where exact float equality can't be
// expected.
void ExpectNearRect(const FRect& got, const FRect& want, double tolerance) {
    EXPECT_NEAR(got.left, want.left, tolerance);
    EXPECT_NEAR(got.top, want.top, tolerance);
    EXPECT_NEAR(got.right, want.right, tolerance);
    EXPECT_NEAR(got.bottom, want.bottom, tolerance);
}

// The offset is rounded, not the resulting edges: (2.4, 3.6) becomes (2, 4). Halves go away from
// zero, so -0.5 becomes -1 and left is 10 - 1 = 9; rounding the edge 9.5 itself would have given
// 10.
TEST(HotspotClone, TranslationsAreRoundedToWholePixels) {
    const CMatrix3x3 move = Translation(2.4, 3.6);
    TRkPtr<CDbURL> clone = CloneOf(*Hotspot({10, 20, 30, 40}), &move);
    ExpectFRect(AreaOf(*clone), {12, 24, 32, 44});
    const CMatrix3x3 half = Translation(-0.5, 0.5);
    ExpectFRect(AreaOf(*CloneOf(*Hotspot({10, 20, 30, 40}), &half)), {9, 21, 29, 41});
}

// A square of side 10 turned by 45 degrees spans 10 x sqrt(2) = 14.14 both ways and can't be
// stored as an upright rectangle. A hotspot keeps the exact outline as four points; a slice takes
// the box around it.
TEST(HotspotClone, ARotatedRectangleBecomesAPolygonAndASliceStaysARectangle) {
    const CMatrix3x3 rotation = Rotation(45);
    const FRect square = {0, 0, 10, 10};
    const FRect rotated = TransformedCornerBounds(square, rotation);

    TRkPtr<CDbURL> hotspot = CloneOf(*Hotspot(square), &rotation);
    EXPECT_EQ(hotspot->GetShape(), CDbURL::kPolygon);
    ASSERT_TRUE(hotspot->GetPolygon());
    EXPECT_EQ(AnchorsOf(*hotspot->GetPolygon()).size(), 4u);
    ExpectNearRect(AreaOf(*hotspot), rotated, 1e-4);

    TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect(square);
    TRkPtr<CDbURL> sliceClone = CloneOf(*slice, &rotation, CDbSliceURL::kCloneKeepNames);
    EXPECT_EQ(sliceClone->GetShape(), CDbURL::kRectangle);
    EXPECT_EQ(sliceClone->GetPolygon(), nullptr);
    // The slice's box is rounded to whole pixels edge by edge, so a corner at 7.07 lands on 7 and
    // one at 14.14 on 14. The hotspot above keeps its fractions.
    ExpectFRect(AreaOf(*sliceClone), {float(UMath::RoundHalfAway(rotated.left)), float(UMath::RoundHalfAway(rotated.top)),
                                      float(UMath::RoundHalfAway(rotated.right)),
                                      float(UMath::RoundHalfAway(rotated.bottom))});
}

TEST(HotspotClone, APolygonIsTransformedPointByPoint) {
    TRkPtr<CDbURL> triangle = Hotspot({0, 0, 1, 1});
    // Setting a polygon replaces the 1 x 1 starting rectangle: the source's area is then {0, 0,
    // 10, 20}, as the last check shows.
    triangle->SetPolygon(Polygon({{0, 0}, {10, 0}, {0, 20}}).Get());
    CMatrix3x3 scale;
    scale.SetScale(2, 3);
    // Each point is scaled on its own: (10, 0) goes to (20, 0) and (0, 20) to (0, 60), with no
    // rounding to do.
    TRkPtr<CDbURL> clone = CloneOf(*triangle, &scale);
    const std::vector<FPoint> anchors = AnchorsOf(*clone->GetPolygon());
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_EQ(anchors[1].x, 20);
    EXPECT_EQ(anchors[2].y, 60);
    ExpectFRect(AreaOf(*clone), {0, 0, 20, 60});
    // The source is untouched.
    ExpectFRect(AreaOf(*triangle), {0, 0, 10, 20});
}

// The first flag of CopyFromOptions brings everything over rather than just the first text; the
// second chooses whether behaviours are shared or cloned.
TEST(HotspotCopy, TextsColourAndBehaviours) {
    TRkPtr<CDbURL> source = Hotspot({0, 0, 10, 10});
    source->SetFirstText(CRkString::FromText(u"http://example.test/"));
    source->SetSecondText(CRkString::FromText(u"_blank"));
    source->SetThirdText(CRkString::FromText(u"alt"));
    source->SetColor(0xFF123456);
    TRkPtr<IVector> behaviours = CVector::CreateEmpty();
    TRkPtr<CPlainBehavior> plain = CPlainBehavior::Create(3);
    behaviours->Append(TRkPtr<IRkObject>(plain));
    // A string among the behaviours shows how the two modes differ: cloning skips what isn't a
    // behaviour and leaves one entry, while sharing takes over both entries as they are.
    behaviours->Append(TRkPtr<IRkObject>(CRkString::FromText(u"not a behaviour")));
    source->SetBehaviors(behaviours);

    // Geometry and owned behaviour copies.
    TRkPtr<CDbURL> copy = Hotspot({50, 50, 60, 60});
    copy->CopyFromOptions(*source, true, false);
    ExpectFRect(AreaOf(*copy), {0, 0, 10, 10});
    EXPECT_EQ(copy->GetColor(), 0xFF123456u);
    // The texts are compared by address: the copy refers to the same string objects, unlike its
    // behaviours.
    EXPECT_EQ(copy->GetFirstText().Get(), source->GetFirstText().Get());
    EXPECT_EQ(copy->GetSecondText().Get(), source->GetSecondText().Get());
    EXPECT_EQ(copy->GetThirdText().Get(), source->GetThirdText().Get());
    ASSERT_TRUE(copy->GetBehaviors());
    ASSERT_EQ(copy->GetBehaviors()->GetCount(), 1);
    EXPECT_NE(copy->GetBehaviors()->GetAt(0).Get(), static_cast<IRkObject*>(plain.Get()));
    EXPECT_EQ(plain->clones, 1);

    // Shared behaviours: a new vector of the same entries.
    TRkPtr<CDbURL> shared = Hotspot({0, 0, 1, 1});
    // The vector is new but its entries aren't, so adding to one hotspot's list leaves the other
    // alone, while a change to a shared behaviour is seen by both.
    shared->CopyFromOptions(*source, true, true);
    ASSERT_TRUE(shared->GetBehaviors());
    EXPECT_NE(shared->GetBehaviors().Get(), behaviours.Get());
    EXPECT_EQ(shared->GetBehaviors()->GetCount(), 2);
    EXPECT_EQ(shared->GetBehaviors()->GetAt(0).Get(), static_cast<IRkObject*>(plain.Get()));

    // Without geometry only the first text comes.
    TRkPtr<CDbURL> textOnly = Hotspot({50, 50, 60, 60});
    textOnly->CopyFromOptions(*source, false, false);
    ExpectFRect(AreaOf(*textOnly), {50, 50, 60, 60});
    EXPECT_EQ(textOnly->GetFirstText().Get(), source->GetFirstText().Get());
    EXPECT_EQ(textOnly->GetSecondText(), nullptr);
    // This test never sets a colour on textOnly, so this is the one a hotspot starts with, and the
    // source's 0xFF123456 has not come through.
    EXPECT_EQ(textOnly->GetColor(), 0xFF00FFFFu);
    EXPECT_EQ(textOnly->GetBehaviors(), nullptr);
}

TEST(HotspotCut, ContainedDisjointAndRectangles) {
    TRkPtr<CDbURL> hotspot = Hotspot({0, 0, 10, 10});
    // Touching edges still count as contained: right and bottom are 10 in both. The result is the
    // hotspot itself, not a copy, so a caller that changes it changes the original.
    EXPECT_EQ(hotspot->IntersectWithRect({-1, -1, 10, 10}).Get(), static_cast<IRkObject*>(hotspot.Get()));
    EXPECT_EQ(hotspot->IntersectWithRect({20, 20, 30, 30}), nullptr);
    // The overlap (5.5, 2, 10, 10) rounded outwards.
    TRkPtr<CDbURL> cut = RkCast<CDbURL>(hotspot->IntersectWithRect({5.5f, 2, 20, 20}));
    ASSERT_TRUE(cut);
    EXPECT_NE(cut.Get(), hotspot.Get());
    EXPECT_EQ(cut->GetShape(), CDbURL::kRectangle);
    ExpectFRect(AreaOf(*cut), {5, 2, 10, 10});
    // The overlay path has to be rebuilt along with the area, or the outline would still show the
    // uncut rectangle.
    ExpectFRect(BoundsOf(*cut->GetOverlayPath(), CDbElement::kOwnBounds), {5, 2, 10, 10});
    // An unknown shape can't be cut, so a partial overlap gives null, the same answer as for no
    // overlap.
    TRkPtr<CDbURL> unknown = Hotspot({0, 0, 10, 10}, 9);
    EXPECT_EQ(unknown->IntersectWithRect({5, 5, 20, 20}), nullptr);
}

// The circle has radius 10 around (10, 10), and the cutting rectangle starts at x = 10. The curve
// is flattened to straight pieces first, so what remains is a polygon and no longer an ellipse.
TEST(HotspotCut, ACircleCutThroughItsCentreGivesAHalfDisc) {
    TRkPtr<CDbURL> circle = Hotspot({0, 0, 20, 20}, CDbURL::kEllipse);
    TRkPtr<CDbURL> half = RkCast<CDbURL>(circle->IntersectWithRect({10, -5, 30, 25}));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->GetShape(), CDbURL::kPolygon);
    ASSERT_TRUE(half->GetPolygon());
    const std::vector<FPoint> points = AnchorsOf(*half->GetPolygon());
    for (const FPoint& p : points)
        EXPECT_GE(p.x, 10.0f - 1e-3f);
    ExpectNearRect(AreaOf(*half), {10, 0, 20, 20}, 0.05);
    // Half of the coarsely flattened circle: between half the inscribed
    // octagon (sqrt(2) r^2) and half the disc.
    EXPECT_GE(PolygonArea(points), std::sqrt(2.0) * 100.0 - 0.01);
    // In numbers, the area must lie between 141.4 and 157.1; a polygon inscribed in the circle
    // can't exceed the true half disc.
    EXPECT_LE(PolygonArea(points), M_PI * 100.0 / 2.0);
    // The source keeps its shape.
    EXPECT_EQ(circle->GetShape(), CDbURL::kEllipse);
}

TEST(HotspotCut, SeveralPiecesGiveAVectorAndSliversAreDropped) {
    // An arch: two legs 10 wide joined at the bottom (y 30..40).
    TRkPtr<CDbURL> arch = Hotspot({0, 0, 1, 1});
    arch->SetPolygon(Polygon({{0, 0}, {10, 0}, {10, 30}, {20, 30}, {20, 0}, {30, 0}, {30, 40}, {0, 40}}).Get());
    // The cut ends above the bar that joins the legs, so they come apart into two squares of 10 x
    // 10, 200 in total. More than one piece comes back as a vector, hence the cast.
    TRkPtr<IVector> pieces = RkCast<IVector>(arch->IntersectWithRect({-5, -5, 35, 10}));
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->GetCount(), 2);
    double total = 0.0;
    for (int32_t i = 0; i < 2; ++i) {
        TRkPtr<CDbURL> piece = RkCast<CDbURL>(pieces->GetAt(i));
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->GetShape(), CDbURL::kPolygon);
        const FRect area = AreaOf(*piece);
        EXPECT_NEAR(area.bottom - area.top, 10.0, 1e-3);
        EXPECT_NEAR(area.right - area.left, 10.0, 1e-3);
        total += PolygonArea(AnchorsOf(*piece->GetPolygon()));
    }
    EXPECT_NEAR(total, 200.0, 1e-2);
    // Legs cut 0.5 high are below one pixel: none is kept.
    TRkPtr<IVector> slivers = RkCast<IVector>(arch->IntersectWithRect({-5, -5, 35, 0.5f}));
    // Each strip is 10 wide and 0.5 high, an area of 5, so it is the height and not the area that
    // rules it out. The result is still a vector, only an empty one.
    ASSERT_TRUE(slivers);
    EXPECT_EQ(slivers->GetCount(), 0);
    // A single sliver gives null.
    TRkPtr<CDbURL> circle = Hotspot({0, 0, 20, 20}, CDbURL::kEllipse);
    // The cap cut from the circle is only 0.3 high. With one piece there is no vector to leave
    // empty, so callers must expect null here as well.
    EXPECT_EQ(circle->IntersectWithRect({0, -5, 30, 0.3f}), nullptr);
}

}  // namespace
