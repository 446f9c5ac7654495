#include "geometry/path_crossings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/path_records.h"

using namespace UPathEngine;

namespace {

constexpr EngineCubic Line(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}, {x1, y1}, {x1, y1}}; }

TEST(CubicCrossing, CrossingLinesAreCutAtTheirMeetingPoint) {
    // x = 4 + 2t... worked by hand: (0,0)-(8,8) meets (0,8)-(8,0) at (4,4);
    // (0,1)-(10,1) meets (3,-5)-(3,5) at (3,1).
    constexpr struct {
        EngineCubic a, b;
        float x, y;
    } kCases[] = {
        {Line(0, 0, 8, 8), Line(0, 8, 8, 0), 4, 4},
        {Line(0, 1, 10, 1), Line(3, -5, 3, 5), 3, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        EngineCubic aLeft, aRight, bLeft, bRight;
        ASSERT_TRUE(IntersectCubics(c.a, c.b, aLeft, aRight, bLeft, bRight));
        EXPECT_NEAR(aLeft.p3.x, c.x, 1e-4);
        EXPECT_NEAR(aLeft.p3.y, c.y, 1e-4);
        EXPECT_NEAR(bLeft.p3.x, c.x, 1e-4);
        EXPECT_NEAR(bLeft.p3.y, c.y, 1e-4);
        EXPECT_TRUE(IsSamePoint(aLeft.p0, c.a.p0));
        EXPECT_TRUE(IsSamePoint(aRight.p3, c.a.p3));
        EXPECT_TRUE(IsSamePoint(aLeft.p3, aRight.p0));
    }
}

TEST(CubicCrossing, CurveCrossingALineMatchesTheFormula) {
    // The arch (0,0) (0,-8) (10,-8) (10,0) has y(t) = -24 t (1 - t) and
    // x(t) = 30 t^2 - 20 t^3; it meets y = -3 at t = (1 - sqrt(0.5)) / 2.
    const EngineCubic arch = {{0, 0}, {0, -8}, {10, -8}, {10, 0}};
    const EngineCubic line = Line(-1, -3, 4, -3);
    const double t = (1.0 - std::sqrt(0.5)) / 2.0;
    const double x = 30 * t * t - 20 * t * t * t;
    EngineCubic aLeft, aRight, bLeft, bRight;
    ASSERT_TRUE(IntersectCubics(arch, line, aLeft, aRight, bLeft, bRight));
    EXPECT_NEAR(aLeft.p3.x, x, 1e-3);
    EXPECT_NEAR(aLeft.p3.y, -3, 1e-3);
    EXPECT_NEAR(bLeft.p3.x, x, 1e-3);
}

TEST(CubicCrossing, NoCrossingCases) {
    constexpr struct {
        EngineCubic a, b;
        const char* why;
    } kCases[] = {
        {Line(0, 0, 10, 0), Line(0, 1, 10, 1), "parallel lines"},
        {Line(0, 0, 10, 0), Line(20, -5, 20, 5), "boxes apart"},
        {Line(0, 0, 10, 10), Line(10, 10, 0, 0), "the same line reversed"},
        {Line(0, 0, 10, 0), Line(10, 0, 10, 10), "a shared corner"},
        {{{0, 0}, {3, 3}, {7, 3}, {10, 0}}, {{0, 0}, {3.01f, 3}, {7, 3.01f}, {10, 0}}, "controls within 0.05"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EngineCubic aLeft, aRight, bLeft, bRight;
        EXPECT_FALSE(IntersectCubics(c.a, c.b, aLeft, aRight, bLeft, bRight));
    }
}

TEST(CubicCrossing, EndOnTheOtherCurveCutsOnlyTheOther) {
    // b starts on the middle of a: a is cut there, b's left half is its start.
    EngineCubic aLeft, aRight, bLeft, bRight;
    ASSERT_TRUE(IntersectCubics(Line(0, 0, 10, 0), Line(5, 0, 5, 10), aLeft, aRight, bLeft, bRight));
    EXPECT_NEAR(aLeft.p3.x, 5, 0.003);
    EXPECT_EQ(aLeft.p3.y, 0);
    EXPECT_TRUE(IsSamePoint(bLeft.p0, bLeft.p3));
}

TEST(CanonicalLineForm, BothLineFormsCompareAlike) {
    EngineCubic engineForm = Line(1, 2, 5, 6);
    CanonicalLine(engineForm);
    EXPECT_TRUE(IsSamePoint(engineForm.c1, {1, 2}));
    EXPECT_TRUE(IsSamePoint(engineForm.c2, {5, 6}));
    EngineCubic startForm = {{1, 2}, {1, 2}, {1, 2}, {5, 6}};
    CanonicalLine(startForm);
    EXPECT_TRUE(IsSamePoint(startForm.c2, {5, 6}));
    EngineCubic curve = {{0, 0}, {2, 2}, {2, 2}, {5, 0}};
    CanonicalLine(curve);
    EXPECT_TRUE(IsSamePoint(curve.c1, {2, 2}));
}

TEST(CoincidentCubics, MatchEitherDirection) {
    constexpr EngineCubic arch = {{0, 0}, {0, -8}, {10, -8}, {10, 0}};
    constexpr struct {
        EngineCubic other;
        bool want;
        const char* why;
    } kCases[] = {
        {arch, true, "itself"},
        {{{10, 0}, {10, -8}, {0, -8}, {0, 0}}, true, "reversed"},
        {{{0, 0}, {0.02f, -8}, {10, -8.02f}, {10, 0}}, true, "controls 0.04 apart"},
        {{{0, 0}, {0, -9}, {10, -9}, {10, 0}}, false, "a higher arch"},
        {{{0, 0}, {0, -8}, {10, -8}, {10, 1}}, false, "another end"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SameCubic(arch, c.other), c.want);
    }
    // Controls far apart but the same straight line: the sample points decide.
    EXPECT_TRUE(SameCubic({{0, 0}, {0, 0}, {10, 0}, {10, 0}}, {{0, 0}, {5, 0}, {5, 0}, {10, 0}}));
}

TEST(PointOnCurve, NarrowsToThePiece) {
    // A straight cubic with its controls on its ends halves along the chord,
    // so the range tracks x / 10. The leftmost piece whose box reaches
    // x - 0.0025 wins: about 0.24975.
    constexpr EngineCubic straight = {{0, 0}, {0, 0}, {10, 0}, {10, 0}};
    EngineCubicRange piece = {straight, 0.0, 1.0};
    ASSERT_TRUE(PointOnCubic(piece, {2.5f, 0}, 0));
    EXPECT_GT(piece.low, 0.2497);
    EXPECT_LT(piece.high, 0.2501);
    EXPECT_LT(piece.high - piece.low, 1e-5);
    EngineCubicRange again = {Line(0, 0, 10, 0), 0.0, 1.0};
    EXPECT_FALSE(PointOnCubic(again, {2.5f, 0.01f}, 0));
    // Near an end is not on the curve at depth 0, unless the end rule is off.
    EngineCubicRange nearEnd = {Line(0, 0, 10, 0), 0.0, 1.0};
    EXPECT_FALSE(PointOnCubic(nearEnd, {0.01f, 0}, 0));
    EXPECT_TRUE(PointOnCubic(nearEnd, {0.01f, 0}, 0, false));
}

TEST(SharedEnd, TouchingOnlyAtTheEnd) {
    EXPECT_TRUE(SharedEndTest(Line(0, 0, 10, 0), Line(10, 0, 10, 10)));
    // b's far end lies on a's corner side: folded back along a, it touches more.
    EXPECT_FALSE(SharedEndTest({{0, 0}, {0, 0}, {10, 0}, {10, 0}}, {{10, 0}, {10, 0}, {5, 0}, {5, 0}}));
    EXPECT_FALSE(SharedEndTest(Line(0, 0, 10, 0), Line(20, 0, 30, 0)));
}

TEST(NewtonSearch, ConvergesOrGivesUp) {
    double s = 0.5, t = 0.5;
    ASSERT_TRUE(NewtonIntersect({{0, 0}, {0, 0}, {8, 8}, {8, 8}}, {{0, 8}, {0, 8}, {8, 0}, {8, 0}}, s, t));
    EXPECT_NEAR(s, 0.5, 1e-6);
    EXPECT_NEAR(t, 0.5, 1e-6);
    s = 0.5;
    t = 0.5;
    EXPECT_FALSE(NewtonIntersect({{0, 0}, {0, 0}, {10, 0}, {10, 0}}, {{0, 1}, {0, 1}, {10, 1}, {10, 1}}, s, t));
}

}  // namespace
