/*
 * Pins the results of the UGeom helpers for points, float and integer rectangles, quads and
 * segments, mostly by running tables of literal cases and tracing the current row so that a
 * failure names it. The two rectangle kinds follow different rules: float rectangles include their
 * right and bottom edges, integer rectangles exclude them. Many helpers write through their first
 * argument, so inputs are copied before a call when the original is still needed. Tests share
 * nothing but constants and the two edge-by-edge checkers, yet several carry one rectangle through
 * successive calls, so the order of those steps matters.
 */
#include "framework/geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Both values are constexpr because they appear inside constexpr case tables.
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();

// Uses non-fatal checks per edge, so one wrong rectangle reports every edge that is off rather
// than the first alone.
void ExpectIRect(const IRect& got, const IRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

// Compares with exact float equality and no tolerance. Expected values must therefore be the very
// floats the helper produces, and a NaN edge can never match, not even another NaN.
void ExpectFRect(const FRect& got, const FRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

// The one-step rows rule out an epsilon: 2.0000002f is the next float above 2.0f and must already
// count as different. Equality follows IEEE rules, so -0 equals +0, while a point holding NaN
// differs from its own copy.
TEST(PointsDiffer, ExactComparisonWithNaNAlwaysDiffering) {
    constexpr struct { FPoint a, b; bool want; const char* why; } kCases[] = {
        {{1.0f, 2.0f}, {1.0f, 2.0f}, false, "same point"},
        {{-0.0f, 0.0f}, {0.0f, -0.0f}, false, "signed zeros are equal numbers"},
        {{1.0f, 2.0f}, {1.0f, 2.0000002f}, true, "one float step in y"},
        {{1.0f, 2.0f}, {1.0000001f, 2.0f}, true, "one float step in x"},
        {{kNaNF, 0.0f}, {kNaNF, 0.0f}, true, "NaN x differs from itself"},
        {{0.0f, kNaNF}, {0.0f, kNaNF}, true, "NaN y differs from itself"},
        {{kInfF, 0.0f}, {kInfF, 0.0f}, false, "equal infinities"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UGeom::PointsDiffer(c.a, c.b), c.want);
    }
}

TEST(RectSnapping, FloorsTheCornerAndRoundsTheSize) {
    constexpr struct { FRect in; IRect want; const char* why; } kCases[] = {
        {{0.4f, 0.4f, 10.6f, 10.6f}, {0, 0, 10, 10}, "width 10.2 rounds to 10"},
        {{0.6f, 0.6f, 10.9f, 10.9f}, {0, 0, 10, 10}, "width 10.3 from a floored edge"},
        {{-0.4f, -2.5f, 9.6f, 0.0f}, {-1, -3, 9, 0}, "negative edges floor downwards"},
        {{1.0f, 1.0f, 1.4f, 1.6f}, {1, 1, 1, 2}, "sizes 0.4 and 0.6"},
        {{2.0f, 2.0f, 2.5f, 2.5f}, {2, 2, 3, 3}, "half a pixel rounds up"},
        {kEmptyFRect, kEmptyIRect, "the empty value maps onto the integer one"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        IRect out;
        UGeom::FloatRectToIntRect(out, c.in);
        ExpectIRect(out, c.want);
        // The in-place float form must land on the same edges as the integer form, so both are
        // checked against one expected row.
        FRect snapped = c.in;
        UGeom::SnapRectToPixels(snapped);
        ExpectFRect(snapped, {float(c.want.left), float(c.want.top), float(c.want.right),
                              float(c.want.bottom)});
    }
}

// The far edge has to be summed before it is converted. For the infinite row, saturating first
// would give INT32_MIN + INT32_MAX = -1, while the sum -inf + inf is NaN and yields 0. In the NaN
// row, an unknown left edge also makes the width NaN, so right becomes 0 although the input there
// was 5.
TEST(RectSnapping, HugeAndNaNCoordinatesSaturate) {
    // A plain cast of these is undefined; the integer form saturates and
    // NaN becomes 0.
    constexpr struct { FRect in; IRect want; } kCases[] = {
        {{-3e9f, 0.0f, 3e9f, 1e38f}, {INT32_MIN, 0, INT32_MAX, INT32_MAX}},
        {{-kInfF, -kInfF, kInfF, kInfF}, {INT32_MIN, INT32_MIN, 0, 0}},  // -inf + inf is NaN
        {{kNaNF, 1.0f, 5.0f, kNaNF}, {0, 1, 0, 0}},
        {{2e9f, 2e9f, 2.2e9f, 2.1e9f}, {2000000000, 2000000000, INT32_MAX, 2100000000}}};
    for (const auto& c : kCases) {
        IRect out;
        UGeom::FloatRectToIntRect(out, c.in);
        ExpectIRect(out, c.want);
    }
}

// The first three calls build on one rectangle. Rounding out moves 0.5 down to 0, -0.5 to -1 and
// 9.1 up to 10, but leaves 9.0 alone. The insets then take separate x and y amounts from both
// sides, and negative amounts grow the rectangle.
TEST(RectEdges, RoundOutInsetNormalizeAndFromPoints) {
    FRect r = {0.5f, -0.5f, 9.1f, 9.0f};
    UGeom::RoundRectOut(r);
    ExpectFRect(r, {0.0f, -1.0f, 10.0f, 9.0f});
    UGeom::InsetRect(r, 1.0, 2.0);
    ExpectFRect(r, {1.0f, 1.0f, 9.0f, 7.0f});
    UGeom::InsetRect(r, -1.0, -1.0);
    ExpectFRect(r, {0.0f, 0.0f, 10.0f, 8.0f});
    // Both axes are reversed here, so left swaps with right and top with bottom.
    FRect flipped = {5.0f, 7.0f, 1.0f, 2.0f};
    UGeom::NormalizeRect(flipped);
    ExpectFRect(flipped, {1.0f, 2.0f, 5.0f, 7.0f});
    FRect fromPoints;
    // The two points are opposite corners in no particular order: (4, -1) and (-2, 3) give left -2
    // and right 4.
    UGeom::RectFromPoints(fromPoints, 4.0, -1.0, -2.0, 3.0);
    ExpectFRect(fromPoints, {-2.0f, -1.0f, 4.0f, 3.0f});
}

// All four edges count as inside, unlike the integer rectangles. A NaN coordinate is never inside.
TEST(RectContainment, EdgesCountInvertedContainsNothing) {
    const FRect r = {0.0f, 0.0f, 10.0f, 10.0f};
    constexpr struct { FPoint p; bool want; } kPoints[] = {
        {{0.0f, 0.0f}, true}, {{10.0f, 10.0f}, true}, {{10.0f, 5.0f}, true},
        {{10.01f, 5.0f}, false}, {{5.0f, -0.01f}, false}, {{kNaNF, 5.0f}, false}};
    for (const auto& c : kPoints) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(UGeom::RectContainsPoint(r, c.p), c.want);
    }
    EXPECT_FALSE(UGeom::RectContainsPoint(kEmptyFRect, {0.0f, 0.0f}));
    // Inverted on x alone (5 to 4), which is enough to contain nothing even though 4.5 lies
    // between the two values.
    EXPECT_FALSE(UGeom::RectContainsPoint({5.0f, 0.0f, 4.0f, 10.0f}, {4.5f, 5.0f}));
    EXPECT_TRUE(UGeom::RectContainsPoint({3.0f, 3.0f, 3.0f, 3.0f}, {3.0f, 3.0f})) << "a point counts";

    EXPECT_TRUE(UGeom::RectContainsRect(r, r));
    EXPECT_TRUE(UGeom::RectContainsRect(r, {2.0f, 2.0f, 10.0f, 3.0f}));
    EXPECT_FALSE(UGeom::RectContainsRect(r, {2.0f, 2.0f, 10.5f, 3.0f}));
    EXPECT_TRUE(UGeom::RectContainsRect(r, kEmptyFRect))
        << "the empty value lies inside every rectangle that is not inverted";
    EXPECT_TRUE(UGeom::RectContainsRect(r, {6.0f, 6.0f, 4.0f, 4.0f}))
        << "the other rectangle is not tested for inversion";
    EXPECT_FALSE(UGeom::RectContainsRect(kEmptyFRect, {0.0f, 0.0f, 0.0f, 0.0f}));
}

// Intersection takes the larger of the near edges and the smaller of the far ones: max(0, 20) = 20
// and min(10, 30) = 10. The inverted result is kept as it is, so callers detect a miss with
// RectIsInverted instead of comparing with the empty value.
TEST(RectIntersection, DisjointComesOutInvertedTouchingIntersects) {
    FRect r = {0.0f, 0.0f, 10.0f, 10.0f};
    UGeom::IntersectRect(r, {20.0f, 20.0f, 30.0f, 30.0f});
    ExpectFRect(r, {20.0f, 20.0f, 10.0f, 10.0f});
    EXPECT_TRUE(UGeom::RectIsInverted(r));

    // Since edges are inclusive, a shared edge or a single shared corner is an intersection of
    // zero width or height.
    constexpr struct { FRect b; bool want; const char* why; } kCases[] = {
        {{20.0f, 20.0f, 30.0f, 30.0f}, false, "disjoint"},
        {{10.0f, 0.0f, 20.0f, 10.0f}, true, "shared edge"},
        {{10.0f, 10.0f, 20.0f, 20.0f}, true, "shared corner"},
        {{5.0f, 5.0f, 6.0f, 6.0f}, true, "inside"},
        {{10.001f, 0.0f, 20.0f, 10.0f}, false, "a hair apart"},
        {kEmptyFRect, false, "the empty rectangle"}};
    const FRect a = {0.0f, 0.0f, 10.0f, 10.0f};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UGeom::RectsIntersect(a, c.b), c.want);
        // Swapping the operands must not change the answer.
        EXPECT_EQ(UGeom::RectsIntersect(c.b, a), c.want);
    }
    FRect withEmpty = a;
    UGeom::IntersectRect(withEmpty, kEmptyFRect);
    ExpectFRect(withEmpty, kEmptyFRect);
    FRect overlap = a;
    UGeom::IntersectRect(overlap, {5.0f, -5.0f, 15.0f, 5.0f});
    ExpectFRect(overlap, {5.0f, 0.0f, 10.0f, 5.0f});
}

// The empty value is the neutral element of union, on either side, so an accumulation can start
// from it without pulling in a stray origin.
TEST(RectUnion, EmptyIsNothing) {
    const FRect r = {1.0f, 2.0f, 3.0f, 4.0f};
    FRect a = kEmptyFRect;
    UGeom::UnionRect(a, r);
    ExpectFRect(a, r);
    FRect b = r;
    UGeom::UnionRect(b, kEmptyFRect);
    ExpectFRect(b, r);
    // Near edges take the minimum and far edges the maximum: left min(1, -1) = -1, bottom max(4,
    // 9) = 9, while top 2 and right 3 survive from the old rectangle.
    UGeom::UnionRect(b, {-1.0f, 3.0f, 2.0f, 9.0f});
    ExpectFRect(b, {-1.0f, 2.0f, 3.0f, 9.0f});
    EXPECT_TRUE(UGeom::RectsEqual(b, {-1.0f, 2.0f, 3.0f, 9.0f}));
    EXPECT_FALSE(UGeom::RectsEqual(b, {-1.0f, 2.0f, 3.0f, 9.5f}));
    const FRect withNaN = {kNaNF, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(UGeom::RectsEqual(withNaN, withNaN));
}

// Growing from the empty value gives a zero-size rectangle at the first point, after which each
// point can only push edges outwards.
TEST(RectGrowth, IncludePointStartsFromThePoint) {
    FRect r = kEmptyFRect;
    UGeom::RectIncludePointExact(r, {5.0f, -3.0f});
    ExpectFRect(r, {5.0f, -3.0f, 5.0f, -3.0f});
    UGeom::RectIncludePointExact(r, {1.0f, 4.0f});
    ExpectFRect(r, {1.0f, -3.0f, 5.0f, 4.0f});
    FRect widened = kEmptyFRect;
    UGeom::RectIncludePoint(widened, {10.0f, 10.0f}, 2.0);
    ExpectFRect(widened, {8.0f, 8.0f, 12.0f, 12.0f});
    // The point spans -0.5 to 0.5 and 10.5 to 11.5 once widened. Its left side alone passes the
    // current 8 to 12 box, so the other three edges stay.
    UGeom::RectIncludePoint(widened, {0.0f, 11.0f}, 0.5);
    ExpectFRect(widened, {-0.5f, 8.0f, 12.0f, 12.0f});
    // Candidates are floats: 0.1 + 1e-9 is 0.1f again.
    FRect fine = {0.1f, 0.1f, 0.1f, 0.1f};
    UGeom::RectIncludePoint(fine, {0.1f, 0.1f}, 1e-9);
    ExpectFRect(fine, {0.1f, 0.1f, 0.1f, 0.1f});
}

// Halves round away from zero, so -2.5 becomes -3; rounding half to even would give 2 and -2.
TEST(PointMeasures, RoundLengthAndAlongAVector) {
    FPoint p = {2.5f, -2.5f};
    UGeom::RoundPoint(p);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, -3.0f);
    EXPECT_EQ(UGeom::VectorLength(3.0, 4.0), 5.0);
    EXPECT_EQ(UGeom::PointDistance({1.0f, 1.0f}, {4.0f, 5.0f}), 5.0);

    // The vector supplies direction and the distance is applied from the base (10, 20). For (3, 4)
    // the length is 5, so distance 10 doubles it to (6, 8) and ends at (16, 28). A vector as short
    // as 1e-30 still has a direction, whereas an exactly zero one returns the base point instead
    // of dividing by zero.
    constexpr struct { double dx, dy, distance; FPoint want; } kCases[] = {
        {3.0, 4.0, 10.0, {16.0f, 28.0f}},
        {-4.0, 3.0, 5.0, {6.0f, 23.0f}},
        {0.0, -7.0, 2.0, {10.0f, 18.0f}},
        {1e-30, 0.0, 3.0, {13.0f, 20.0f}},
        {0.0, 0.0, 5.0, {10.0f, 20.0f}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        FPoint out;
        UGeom::PointAlongVector(c.dx, c.dy, c.distance, 10.0, 20.0, out);
        // Dividing by the length may round, so these checks allow a few float steps instead of
        // demanding exact equality.
        EXPECT_FLOAT_EQ(out.x, c.want.x);
        EXPECT_FLOAT_EQ(out.y, c.want.y);
    }
}

// The four rectangle helpers the bitmap code builds on, worked by hand
// (right and bottom exclusive).
TEST(IntRects, ClipCopyUnionAndContainment) {
    IRect clipped = {0, 0, 10, 10};
    UGeom::ClipIntRect(clipped, {20, -5, 30, 5});
    ExpectIRect(clipped, {20, 0, 10, 5});  // no emptiness rewrite
    // Starts with unrelated contents to show that the destination is overwritten and takes no part
    // in the result.
    IRect copy = {1, 1, 1, 1};
    const IRect source = {0, 0, 10, 10};
    UGeom::IntersectIntRectCopy(copy, source, {5, 5, 15, 15});
    ExpectIRect(copy, {5, 5, 10, 10});
    ExpectIRect(source, {0, 0, 10, 10});

    // Emptiness must be tested before taking minima and maxima. Without that, the other {9, 9, 9,
    // 12} would stretch the target to {0, 0, 9, 12}, and the inverted target {5, 5, 1, 9} would
    // leave bottom at 9 instead of 2.
    const struct { IRect target, other, want; const char* why; } kUnions[] = {
        {{0, 0, 4, 4}, {2, -1, 6, 3}, {0, -1, 6, 4}, "both given"},
        {{0, 0, 4, 4}, {9, 9, 9, 12}, {0, 0, 4, 4}, "an empty other leaves the target"},
        {kEmptyIRect, {2, 2, 3, 3}, {2, 2, 3, 3}, "an empty target takes the other"},
        {{5, 5, 1, 9}, {0, 0, 2, 2}, {0, 0, 2, 2}, "an inverted target is empty"},
    };
    for (const auto& c : kUnions) {
        SCOPED_TRACE(c.why);
        IRect united = c.target;
        UGeom::UnionIntRect(united, c.other);
        ExpectIRect(united, c.want);
    }

    // An empty inner rectangle covers no pixels, so its position is irrelevant, even at 50 outside
    // a 4 by 4 outer.
    const struct { IRect outer, inner; bool want; const char* why; } kContains[] = {
        {{0, 0, 4, 4}, {0, 0, 4, 4}, true, "equal"},
        {{0, 0, 4, 4}, {1, 1, 3, 3}, true, "strictly inside"},
        {{0, 0, 4, 4}, {0, 0, 5, 4}, false, "one column past the right edge"},
        {{0, 0, 4, 4}, {-1, 0, 2, 4}, false, "one column before the left edge"},
        {{0, 0, 4, 4}, {1, 1, 1, 1}, true, "an empty inner lies inside"},
        {{0, 0, 4, 4}, {50, 50, 50, 60}, true, "an empty inner lies inside wherever it sits"},
        {kEmptyIRect, {0, 0, 1, 1}, false, "nothing lies inside an empty outer"},
    };
    for (const auto& c : kContains) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UGeom::IntRectContainsIntRect(c.outer, c.inner), c.want);
    }
}

// Zero width is enough to be empty, and an inverted rectangle has area 0, not the negative product
// -4 * 4. Width and height need 64-bit arithmetic as well as the product, since INT32_MAX -
// INT32_MIN already exceeds int32.
TEST(IntRects, EmptinessAreaAndIntersection) {
    EXPECT_TRUE(UGeom::IntRectIsEmpty(kEmptyIRect));
    EXPECT_TRUE(UGeom::IntRectIsEmpty({0, 0, 0, 5}));
    EXPECT_FALSE(UGeom::IntRectIsEmpty({0, 0, 1, 1}));
    EXPECT_EQ(UGeom::IntRectArea({0, 0, 3, 4}), 12);
    EXPECT_EQ(UGeom::IntRectArea({5, 5, 1, 9}), 0);
    EXPECT_EQ(UGeom::IntRectArea({0, 0, INT32_MAX, INT32_MAX}),
              int64_t(INT32_MAX) * int64_t(INT32_MAX)) << "no int32 overflow";
    EXPECT_EQ(UGeom::IntRectArea({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}), INT64_MAX)
        << "(2^32 - 1)^2 does not fit int64: saturates";

    IRect r = {0, 0, 10, 10};
    UGeom::IntersectIntRect(r, {5, -5, 20, 5});
    EXPECT_TRUE(UGeom::IntRectsEqual(r, {5, 0, 10, 5}));
    // Two non-empty but disjoint inputs leave an inverted rectangle, just as for floats.
    IRect disjoint = {0, 0, 10, 10};
    UGeom::IntersectIntRect(disjoint, {20, 20, 30, 30});
    ExpectIRect(disjoint, {20, 20, 10, 10});
    // An empty operand is treated differently: plain maxima and minima would give {3, 3, 3, 8},
    // but the result is the canonical empty value.
    IRect withEmpty = {0, 0, 10, 10};
    UGeom::IntersectIntRect(withEmpty, {3, 3, 3, 8});
    ExpectIRect(withEmpty, kEmptyIRect);

    const IRect a = {0, 0, 10, 10};
    EXPECT_FALSE(UGeom::IntRectsIntersect(a, {10, 0, 20, 10})) << "exclusive edges only touch";
    // The two share exactly one pixel, at (9, 9), because column and row 10 are outside the first.
    EXPECT_TRUE(UGeom::IntRectsIntersect(a, {9, 9, 20, 20}));
    EXPECT_FALSE(UGeom::IntRectsIntersect(a, kEmptyIRect));
    EXPECT_FALSE(UGeom::IntRectsEqual(a, {0, 0, 10, 11}));
}

// Moving keeps the size, here 10 by 5, and shifts both far edges with the corner. When saturation
// strikes, the size shrinks: the second rectangle ends up 10 wide instead of 100.
TEST(IntRects, MoveCornersAndFloatForm) {
    IRect r = {1, 2, 11, 7};
    UGeom::MoveIntRectTo(r, {-5, 100});
    ExpectIRect(r, {-5, 100, 5, 105});
    IRect far = {0, 0, 100, 100};
    UGeom::MoveIntRectTo(far, {INT32_MAX - 10, INT32_MIN});
    // The far edge saturates instead of wrapping.
    ExpectIRect(far, {INT32_MAX - 10, INT32_MIN, INT32_MAX, INT32_MIN + 100});
    IRect corners;
    UGeom::IntRectFromCorners(corners, 7, -1, 3, 4);
    ExpectIRect(corners, {3, -1, 7, 4});
    FRect f;
    // 16777216 is 2^24, up to which every integer has an exact float. Bottom 0 lies above top 4
    // and is passed through without being normalized.
    UGeom::IntRectToFloat(f, {-3, 4, 16777216, 0});
    ExpectFRect(f, {-3.0f, 4.0f, 16777216.0f, 0.0f});
}

// Corners run top left, top right, bottom right, bottom left, with y growing downwards; this order
// gives a positive signed area.
constexpr FQuad kSquare = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
// Swapping the last two corners makes the second and fourth edges cross at (5, 5).
constexpr FQuad kBowTie = {{{0, 0}, {10, 0}, {0, 10}, {10, 10}}};
// The third corner is pulled inside the triangle of the other three, giving one inward dent
// without any crossing.
constexpr FQuad kDart = {{{0, 0}, {10, 0}, {3, 3}, {0, 10}}};

TEST(Quads, BoundsAreaAndShape) {
    FRect bounds;
    UGeom::QuadBounds({{{3, 4}, {3, 4}, {3, 4}, {3, 4}}}, bounds);
    ExpectFRect(bounds, {3.0f, 4.0f, 3.0f, 4.0f});
    UGeom::QuadBounds(kDart, bounds);
    ExpectFRect(bounds, {0.0f, 0.0f, 10.0f, 10.0f});

    EXPECT_EQ(UGeom::QuadSignedArea(kSquare), 100.0);
    const FQuad reversed = {{kSquare.p[3], kSquare.p[2], kSquare.p[1], kSquare.p[0]}};
    EXPECT_EQ(UGeom::QuadSignedArea(reversed), -100.0);
    // The dart: triangles (0,0)-(10,0)-(3,3) and (0,0)-(3,3)-(0,10), 15 each.
    EXPECT_EQ(UGeom::QuadSignedArea(kDart), 30.0);

    FQuad zeroed = kSquare;
    UGeom::ZeroQuad(zeroed);
    EXPECT_TRUE(UGeom::QuadIsSinglePoint(zeroed));
    EXPECT_EQ(zeroed.p[2].x, 0.0f);
    // The comparison is exact, so a difference of 0.0001 in a single coordinate is enough.
    EXPECT_FALSE(UGeom::QuadIsSinglePoint({{{1, 1}, {1, 1}, {1, 1}, {1, 1.0001f}}}));
}

// Turn directions explain the rows. The square turns the same way at every corner in either
// winding, the bow tie turns both ways, and the dart turns back once, at (3, 3). Corners with no
// turn at all, on a line or collapsed to a point, do not spoil convexity.
TEST(Quads, Convexity) {
    constexpr struct { FQuad q; bool want; const char* why; } kCases[] = {
        {kSquare, true, "square"},
        {{{kSquare.p[3], kSquare.p[2], kSquare.p[1], kSquare.p[0]}}, true, "either winding"},
        {{{{0, 0}, {10, 2}, {8, 9}, {-1, 7}}}, true, "irregular convex"},
        {kBowTie, false, "self-crossing"},
        {kDart, false, "concave"},
        {{{{2, 2}, {2, 2}, {2, 2}, {2, 2}}}, true, "collapsed to a point"},
        {{{{0, 0}, {5, 0}, {10, 0}, {10, 10}}}, true, "three corners on a line"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UGeom::QuadIsConvex(c.q), c.want);
    }
}

// The tolerance bounds how far corners may stray from a true rectangle: a skew of 0.01 passes at
// 0.02 and fails at 0.001. Corner order counts too, so the same square listed from another corner
// fails even though its outline is upright.
TEST(Quads, UprightRectangleWithinTolerance) {
    EXPECT_TRUE(UGeom::QuadIsUprightRect(kSquare, 0.0));
    EXPECT_TRUE(UGeom::QuadIsUprightRect({{{0, 0}, {10, 0.01f}, {10, 10}, {0.01f, 10}}}, 0.02));
    EXPECT_FALSE(UGeom::QuadIsUprightRect({{{0, 0}, {10, 0.01f}, {10, 10}, {0.01f, 10}}}, 0.001));
    EXPECT_FALSE(UGeom::QuadIsUprightRect({{{10, 0}, {0, 0}, {0, 10}, {10, 10}}}, 0.0)) << "mirrored";
    EXPECT_FALSE(UGeom::QuadIsUprightRect({{{0, 10}, {10, 10}, {10, 0}, {0, 0}}}, 0.0)) << "flipped";
}

// Zero means on the segment, not merely collinear. Points on the line but outside it get -1 before
// the start and 1 past the end, which tells them apart where a bare cross product would be 0.
TEST(Segments, OrientationOfThirdPoint) {
    constexpr FPoint a = {0, 0};
    constexpr FPoint b = {10, 0};
    constexpr struct { FPoint p; int want; const char* why; } kCases[] = {
        {{5, 5}, 1, "one side"},
        {{5, -5}, -1, "other side"},
        {{-1, 0}, -1, "collinear behind the start"},
        {{11, 0}, 1, "collinear beyond the end"},
        {{5, 0}, 0, "on the segment"},
        {{10, 0}, 0, "at the end"},
        {{0, 0}, 0, "at the start"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UGeom::Orientation(a, b, c.p), c.want);
    }
}

// Orientation's collinear rule fits these rows: seen from (0, 0) to (10, 0), the ends 11 and 15
// both give 1, so the segments are apart, while 5 gives 0 and shows an overlap.
TEST(Segments, IntersectionCountsTouchingAndOverlap) {
    constexpr struct { FPoint a0, a1, b0, b1; bool want; const char* why; } kCases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true, "crossing"},
        {{0, 0}, {10, 0}, {10, 0}, {10, 5}, true, "touching at an end"},
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, true, "collinear overlap"},
        {{0, 0}, {10, 0}, {11, 0}, {15, 0}, false, "collinear apart"},
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false, "parallel"},
        {{0, 0}, {10, 0}, {5, 1}, {5, 8}, false, "would cross when extended"},
        {{0, 0}, {10, 0}, {5, -1}, {5, 1}, true, "T crossing"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UGeom::SegmentsIntersect(c.a0, c.a1, c.b0, c.b1), c.want);
        EXPECT_EQ(UGeom::SegmentsIntersect(c.b0, c.b1, c.a0, c.a1), c.want);
    }
}

// Bounding boxes alone cannot decide the last two rows. The segment from (22, -1) to (-1, 22) has
// a box covering the whole rectangle, yet it follows x + y = 21 and passes beyond the corner (10,
// 10), where the sum is 20.
TEST(Segments, TouchesRect) {
    const FRect r = {0.0f, 0.0f, 10.0f, 10.0f};
    constexpr struct { FPoint p0, p1; bool want; const char* why; } kCases[] = {
        {{2, 2}, {8, 8}, true, "inside"},
        {{-5, 5}, {15, 5}, true, "through"},
        {{-5, 5}, {5, 5}, true, "one end inside"},
        {{-5, -5}, {-1, 20}, false, "outside"},
        {{-5, 10}, {15, 10}, true, "along the bottom edge"},
        {{2, -1}, {-1, 2}, true, "clipping a corner"},
        {{1, -1}, {-1, 1}, true, "through the corner"},
        {{0, -1}, {-1, 0}, false, "missing the corner"},
        {{22, -1}, {-1, 22}, false, "missing the far corner"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UGeom::SegmentTouchesRect(c.p0, c.p1, r), c.want);
    }
}

TEST(Segments, DistanceMatchesDenseSampling) {
    FPoint nearest;
    // A zero-length segment has no direction to project on, so the distance is measured to its
    // single point.
    EXPECT_EQ(UGeom::DistanceToSegment({3, 4}, {3, 4}, {6, 8}, &nearest), 5.0);
    EXPECT_EQ(nearest.x, 3.0f);
    EXPECT_EQ(nearest.y, 4.0f);
    EXPECT_EQ(UGeom::DistanceToSegment({0, 0}, {10, 0}, {4, 3}, &nearest), 3.0);
    EXPECT_EQ(nearest.x, 4.0f);
    EXPECT_EQ(nearest.y, 0.0f);
    // The projection falls past the end, so it is clamped to (10, 0), giving a 3-4-5 triangle. The
    // nearest point is optional and may be null.
    EXPECT_EQ(UGeom::DistanceToSegment({0, 0}, {10, 0}, {13, 4}, nullptr), 5.0);

    // A fixed seed makes every run use the same points. Unsigned arithmetic wraps by definition,
    // and the high bits are mapped to -25 to 24.75 in quarter steps, which floats hold exactly.
    uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 16) % 200 - 100) / 4.0f;
    };
    for (int i = 0; i < 300; ++i) {
        const FPoint a = {next(), next()}, b = {next(), next()}, p = {next(), next()};
        // The brute-force minimum over the segment: exact to the sample step.
        double best = 1e300;
        constexpr int kSteps = 4000;
        // Inclusive bound, so that both endpoints are sampled; they are the nearest points
        // whenever the projection is clamped.
        for (int s = 0; s <= kSteps; ++s) {
            const double t = double(s) / kSteps;
            best = std::min(best, std::hypot(a.x + t * (b.x - a.x) - p.x, a.y + t * (b.y - a.y) - p.y));
        }
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const double got = UGeom::DistanceToSegment(a, b, p, &nearest);
        SCOPED_TRACE(i);
        // The true minimum cannot exceed any sample, so this side allows for rounding alone.
        ASSERT_LE(got, best + 1e-9);
        // Some sample lies within one step of the true nearest point, and distance changes no
        // faster than the position moves, so the sampled minimum is too large by at most length /
        // kSteps.
        ASSERT_GE(got, best - length / kSteps - 1e-6);
        // The reported point is stored as floats, hence the looser tolerance when its distance is
        // measured again.
        ASSERT_NEAR(UGeom::PointDistance(nearest, p), got, 1e-4);
    }
}

// Tolerance is a percentage of the squared length of p0 to p1, compared with the absolute cross
// product. In the first row 10 * 0.04 = 0.4 is below 100 * 1% = 1, so the points are collinear,
// but y = 0.04 is outside the segment's flat bounding box. Coinciding points are rejected outright
// despite a zero cross product, which means an endpoint does not count as on the segment.
TEST(Segments, NearlyCollinearAndOnSegment) {
    constexpr struct { FPoint p0, p1, p2; double tolerance; bool collinear, onSegment; const char* why; }
        kCases[] = {
            {{0, 0}, {10, 0}, {5, 0.04f}, 1.0, true, false, "near, but outside the flat box"},
            {{0, 0}, {10, 10}, {5, 5.05f}, 1.0, true, true, "cross 0.5 < 200 * 1%"},
            {{0, 0}, {10, 0}, {5, 2}, 1.0, false, false, "cross 20 is not below 1"},
            {{0, 0}, {10, 0}, {15, 0}, 1.0, true, false, "collinear past the end"},
            {{0, 0}, {10, 0}, {10, 0}, 1.0, false, false, "p2 equals p1"},
            {{0, 0}, {0, 0}, {5, 5}, 1.0, false, false, "p1 equals p0"},
            {{0, 0}, {10, 10}, {0, 0}, 1.0, false, false, "p2 equals p0"},
            {{10, 10}, {0, 0}, {4, 4}, 0.1, true, true, "reversed segment"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UGeom::IsNearlyCollinear(c.p0, c.p1, c.p2, c.tolerance), c.collinear);
        EXPECT_EQ(UGeom::IsPointOnSegment(c.p0, c.p1, c.p2, c.tolerance), c.onSegment);
    }
    // |cross| = 10 * 1 = 10 against |d1|^2 * tol% = 100 * 10% = 10: strict.
    EXPECT_FALSE(UGeom::IsNearlyCollinear({0, 0}, {10, 0}, {5, 1}, 10.0));
    // The limit is now 10.01, just above the cross product of 10.
    EXPECT_TRUE(UGeom::IsNearlyCollinear({0, 0}, {10, 0}, {5, 1}, 10.01));
}

}  // namespace
