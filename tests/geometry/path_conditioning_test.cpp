/*
 * Checks what happens to a segment as it is appended to an engine path: controls brought to one
 * line form, tiny segments dropped, looping cubics split in two. Tests on the PathEngineTest
 * fixture build paths and read the stored segments, where the opening move counts as a segment, so
 * a move and one line give 2. The plain tests call the geometric helpers behind those rules
 * directly, with expected values worked by hand. The drop rules are switched by a call that takes
 * no path, and a path's tolerance applies to the segments appended after it is set, so the order
 * of calls matters in both cases.
 */
#include "geometry/path_conditioning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/path_engine.h"
#include "geometry/path_numeric.h"
#include "geometry/path_test_support.h"

using namespace UPathEngine;

namespace {

// Compares control points, not shapes: two forms of the same straight line, such as {a, a, b, b}
// and {a, b, b, b}, are not equal here.
bool Equal(const EngineCubic& a, const EngineCubic& b) {
    return IsSamePoint(a.p0, b.p0) && IsSamePoint(a.c1, b.c1) && IsSamePoint(a.c2, b.c2) &&
           IsSamePoint(a.p3, b.p3);
}

// The canonical line is {start, end, end, end}. Equal controls alone do not make a line: with both
// at (4,4), off the chord from (0,0) to (10,0), the cubic must come back unchanged.
TEST(ControlNormalisation, MatchesTheCanonicalForms) {
    constexpr struct {
        EngineCubic in;
        EngineCubic want;
        const char* why;
    } kCases[] = {
        {{{0, 0}, {5, 5}, {5, 5}, {5, 5}}, {{0, 0}, {5, 5}, {5, 5}, {5, 5}}, "line form stays"},
        {{{0, 0}, {0, 0}, {0, 0}, {5, 9}}, {{0, 0}, {5, 9}, {5, 9}, {5, 9}}, "both controls on the start"},
        {{{0, 0}, {0, 0}, {5, 9}, {5, 9}}, {{0, 0}, {5, 9}, {5, 9}, {5, 9}}, "controls on their own ends"},
        {{{0, 0}, {5, 9}, {0, 0}, {5, 9}}, {{0, 0}, {5, 9}, {5, 9}, {5, 9}}, "controls on the far ends"},
        {{{0, 0}, {3, 0.004f}, {7, -0.004f}, {10, 0}}, {{0, 0}, {10, 0}, {10, 0}, {10, 0}},
         "controls within 0.005 of the chord"},
        {{{0, 0}, {-5, 0}, {15, 0}, {10, 0}}, {{0, 0}, {10, 0}, {10, 0}, {10, 0}},
         "controls on the line beyond the ends"},
        {{{0, 0}, {3, 0.006f}, {7, 0}, {10, 0}}, {{0, 0}, {3, 0.006f}, {7, 0}, {10, 0}},
         "a control 0.006 off the chord keeps the curve"},
        {{{0, 0}, {4, 4}, {4, 4}, {10, 0}}, {{0, 0}, {4, 4}, {4, 4}, {10, 0}},
         "equal controls off the chord stay"},
        {{{2, 2}, {2, 2}, {2, 2}, {2, 2}}, {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, "a point stays a point"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // NormalizeControls rewrites its argument in place, so it gets a copy of the constant
        // case.
        EngineCubic cubic = c.in;
        NormalizeControls(cubic);
        EXPECT_TRUE(Equal(cubic, c.want));
    }
}

// cross = (py - ay) dx - (px - ax) dy against |d| * 0.005, by hand.
TEST(ChordLine, MeasuresPerpendicularDistance) {
    // In the last case the formula alone would give 0 <= 0 and accept the point, so a chord of
    // zero length has to be refused separately.
    constexpr struct {
        FPoint a, b, p;
        bool want;
        const char* why;
    } kCases[] = {
        {{0, 0}, {10, 0}, {5, 0.005f}, true, "0.05 <= 0.05 (0.005f rounds below)"},
        {{0, 0}, {10, 0}, {5, 0.0051f}, false, "0.051 > 0.05"},
        {{0, 0}, {0, 10}, {-0.004f, 50}, true, "beyond the end on the infinite line"},
        {{0, 0}, {3, 4}, {3.004f, 3.998f}, true, "|3*3.998 - 4*3.004| = 0.022 <= 0.025"},
        {{0, 0}, {3, 4}, {3.004f, 3.99f}, false, "|3*3.99 - 4*3.004| = 0.046 > 0.025"},
        {{1, 1}, {1, 1}, {1, 1}, false, "no line through one point"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(IsOnChordLine(c.a, c.b, c.p), c.want);
    }
}

using SegmentDropping = PathEngineTest;

TEST_F(SegmentDropping, TinyLineIsDroppedUnlessItClosesTheContour) {
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    LineTo(path, 5, 5);
    LineTo(path, 0.004f, 0.004f);
    // The move and two lines: the line to (0.004, 0.004) is kept because it starts far away at
    // (5,5). Nearness to the contour's start does not make a segment tiny; its own length does.
    ASSERT_EQ(path->headContour->segmentCount, 3);
    LineTo(path, 0.008f, 0.008f);  // 0.004 in x and y: a dot
    EXPECT_EQ(path->headContour->segmentCount, 3);
    // The dropped line left the current point at (0.004, 0.004), so this step is also 0.004 in x
    // and y. Dropping it would leave the contour without its closing segment.
    LineTo(path, 0, 0);  // as tiny, but it lands on the start
    EXPECT_EQ(path->headContour->segmentCount, 4);
    EXPECT_EQ(EnumerationText(path), "M0,0 L5,5 L0.004,0.004 L0,0 Z");
}

TEST_F(SegmentDropping, CurveBackToItsStartWithNearControlsIsDropped) {
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    LineTo(path, 10, 0);
    // Both controls lie 0.04 from (10,0) in x and y, and the end is the current point, so nothing
    // is stored. The next curve moves them 0.2 away and is kept.
    CurveTo(path, 10.04f, 0.04f, 9.96f, -0.04f, 10, 0);
    EXPECT_EQ(path->headContour->segmentCount, 2);
    CurveTo(path, 10.2f, 0.2f, 9.8f, 0.2f, 10, 0);  // a real loop back to its start
    // At least 3 rather than exactly 3, because a looping cubic may be stored as two segments.
    EXPECT_GE(path->headContour->segmentCount, 3);
}

// The line rule appends use is the cubic rule on {from, to, to, to}: both
// asked on seeded points at every magnitude, with `to` at the dot tolerance
// and a float step either side of it, on `from`, and at or off the start.
TEST_F(SegmentDropping, LineRuleAnswersAsTheCubicRule) {
    // The fixed seed repeats the same points on each run, so a failing round can be reproduced.
    std::mt19937 random(3911);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float scales[] = {0.0f, 0.001f, 1.0f, 100.0f, 5000.0f, 64000.0f};
    const float steps[] = {0.0f, 0.004f, 0.005f, 0.006f, 0.01f, 1.0f};
    int dropped = 0, kept = 0;
    for (int round = 0; round < 20000; ++round) {
        const float scale = scales[random() % 6];
        const FPoint from = {scale * unit(random), scale * unit(random)};
        // Shifts a coordinate by one of the steps, taken a float above, a float nearer zero,
        // scaled at random or as it is, and then in either direction. This puts points on both
        // sides of the tolerance, where two ways of writing the rule would first disagree.
        auto moved = [&](float v) {
            float step = steps[random() % 6];
            switch (random() % 4) {
            case 0: step = std::nextafter(step, 1.0f); break;
            case 1: step = std::nextafter(step, 0.0f); break;
            case 2: step *= unit(random); break;
            default: break;
            }
            return (random() % 2 != 0) ? v + step : v - step;
        };
        FPoint to = {moved(from.x), moved(from.y)};
        if (random() % 8 == 0)
            to = from;
        // Negates y and turns a zero x into negative zero, which compares equal to zero but has
        // other bits.
        if (random() % 16 == 0)
            to = {to.x == 0.0f ? -0.0f : to.x, -to.y};
        const int startChoice = int(random() % 3);
        // The start decides whether a tiny line closes the contour, so a third of the rounds put
        // it exactly on `to`, a third on `from` and the rest elsewhere.
        const FPoint start = startChoice == 0 ? to : startChoice == 1 ? from : FPoint{scale * unit(random), 1};
        const bool want = IsDroppedSegment({from, to, to, to}, start);
        // Hexadecimal floats print the exact values; decimal output could hide the one-float steps
        // that decide a round.
        SCOPED_TRACE(testing::Message() << std::hexfloat << from.x << "," << from.y << " -> " << to.x << ","
                                        << to.y << " start " << start.x << "," << start.y);
        ASSERT_EQ(IsDroppedLine(from, to, start), want);
        (want ? dropped : kept) += 1;
    }
    // Both answers are reached often.
    EXPECT_GT(dropped, 2000);
    EXPECT_GT(kept, 2000);
}

TEST_F(SegmentDropping, RulesOffKeepTheDot) {
    SetDegenerateSegmentRules(false);
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    LineTo(path, 0.001f, 0);
    // The move and the dot: a line only 0.001 long is stored once the rules are off.
    EXPECT_EQ(path->headContour->segmentCount, 2);
}

using LoopSplitting = PathEngineTest;

// The cubic (0,0) (100,100) (0,100) (100,0) has x' = 300 (2t-1)^2 and
// y' = 300 (1-2t): a cusp at t = 0.5, where B = (50, 75). De Casteljau by
// hand: left (0,0) (50,50) (50,75) (50,75), right (50,75) (50,75) (50,50) (100,0).
TEST_F(LoopSplitting, CuspCubicIsStoredAsTwoSegments) {
    EnginePath* path = NewPath();
    SetTolerance(path, 1.0f);
    MoveTo(path, 0, 0);
    // The move was stored with tolerance 1 and the curve will be stored with 3. The two values
    // differ so that the blend in the first piece can be told from either of them.
    SetTolerance(path, 3.0f);
    CurveTo(path, 100, 100, 0, 100, 100, 0);
    const EngineContour& contour = *path->headContour;
    ASSERT_EQ(contour.segmentCount, 3);
    // The first segment is the move, so the two pieces of the curve are the second and third.
    const EngineSegment& first = *contour.firstSegment->next;
    const EngineSegment& second = *first.next;
    EXPECT_EQ(contour.lastSegment, &second);
    EXPECT_NEAR(first.control1.x, 50, 1e-3);
    EXPECT_NEAR(first.control1.y, 50, 1e-3);
    EXPECT_NEAR(first.control2.x, 50, 1e-3);
    EXPECT_NEAR(first.control2.y, 75, 1e-3);
    EXPECT_NEAR(first.end.x, 50, 1e-3);
    EXPECT_NEAR(first.end.y, 75, 1e-3);
    EXPECT_NEAR(second.control1.x, 50, 1e-3);
    EXPECT_NEAR(second.control1.y, 75, 1e-3);
    EXPECT_NEAR(second.control2.x, 50, 1e-3);
    EXPECT_NEAR(second.control2.y, 50, 1e-3);
    // The outer end must be exactly the one given, while the cut points are only checked to within
    // 1e-3.
    EXPECT_EQ(second.end.x, 100);
    EXPECT_EQ(second.end.y, 0);
    // The first piece interpolates between the tolerances before and after:
    // 0.5 * 1 + 0.5 * 3.
    EXPECT_NEAR(first.tolerance, 2.0f, 1e-4);
    EXPECT_EQ(second.tolerance, 3.0f);
}

TEST_F(LoopSplitting, ZeroToleranceBeforeGivesTheFirstPieceZero) {
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    SetTolerance(path, 3.0f);
    CurveTo(path, 100, 100, 0, 100, 100, 0);
    const EngineSegment& first = *path->headContour->firstSegment->next;
    // Zero is not blended: 0.5 * 0 + 0.5 * 3 would give 1.5, but the first piece must keep 0.
    EXPECT_EQ(first.tolerance, 0.0f);
    EXPECT_EQ(first.next->tolerance, 3.0f);
}

TEST_F(LoopSplitting, SplitOnlyInsideTheWindow) {
    // The cases place the lower limit between 0.001 and 0.0021 and the upper one between 0.9979
    // and 0.999. Outside them the segment must stay whole.
    constexpr struct {
        float t;
        bool split;
    } kCases[] = {{0.001f, false}, {0.0021f, true}, {0.5f, true}, {0.9979f, true}, {0.999f, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        EnginePath* path = NewPath();
        // The rules are off only while the curve is stored and on again before the split under
        // test. The curve is the plain arc of the loop test below, so appending it leaves 2
        // segments.
        SetDegenerateSegmentRules(false);
        MoveTo(path, 0, 0);
        CurveTo(path, 0, 50, 50, 100, 100, 100);
        SetDegenerateSegmentRules(true);
        EngineContour& contour = *path->headContour;
        EngineSegment& segment = *contour.lastSegment;
        // A segment stores its controls and its end but not its start, so the start (0,0) comes
        // from the move before it.
        const EngineCubic cubic = {{0, 0}, segment.control1, segment.control2, segment.end};
        SplitSegmentAt(contour, cubic, segment, contour.firstSegment, c.t);
        EXPECT_EQ(contour.segmentCount, c.split ? 3 : 2);
        DisposePath(path);
    }
}

// Crossing handles means the lines p0-c1 and p3-c2: in the first case (0,0)-(100,100) and
// (100,0)-(0,100) meet at (50,50).
TEST(LoopTest, DecidesFromHandlesAndHull) {
    constexpr struct {
        EngineCubic cubic;
        bool want;
        const char* why;
    } kCases[] = {
        {{{0, 0}, {100, 100}, {0, 100}, {100, 0}}, true, "crossing handles"},
        {{{0, 0}, {0, 50}, {50, 100}, {100, 100}}, false, "a plain arc"},
        {{{0, 0}, {0.001f, 0.001f}, {0, 100}, {100, 0}}, false, "first control on the start"},
        {{{0, 0}, {50, -50}, {50, 50}, {100, 0}}, false, "an S curve"},
        {{{0, 0}, {100, 0}, {100, 100}, {90, 20}}, true, "end inside the hull near the handle"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(NeedsLoopSplit(c.cubic), c.want);
    }
}

// The reverse of the last case above: its end (0,0) lies outside the hull
// seen from its start, so only the mirrored hull test (step 4, from P3
// backwards) catches the loop; the handles do not cross.
TEST(LoopTest, MirroredHullTestCatchesTheReversedCurve) {
    const EngineCubic reversed = {{90, 20}, {100, 100}, {100, 0}, {0, 0}};
    EXPECT_FALSE(ControlsCross(reversed));
    EXPECT_FALSE(EndInsideHull(reversed.p0, reversed.c1, reversed.c2, reversed.p3));
    // Passing the points backwards restores the earlier case, whose end (90,20) passes step 2: 90
    // >= 75 + 20/4 = 80.
    EXPECT_TRUE(EndInsideHull(reversed.p3, reversed.c2, reversed.c1, reversed.p0));
    EXPECT_TRUE(NeedsLoopSplit(reversed));
}

// Hull of p0 (0,0), c1 (100,0), c2 (100,100); the four small triangles at c1,
// worked by hand: step 2 (100,0) (100,100) (75,0); step 3 (100,0) (0,0)
// (100,25); step 4 (100,0) (100,75) (50,0); step 5 (100,0) (100,50) (25,0).
TEST(LoopTest, EndInsideHullTriesEachTriangle) {
    // Lying inside the hull is not enough. At (60,20) step 5 accepts, since 60 >= 25 + 30 = 55,
    // but at (40,30) it would need x >= 70, and the other three triangles miss that point as well.
    constexpr struct {
        FPoint p3;
        bool want;
        const char* why;
    } kCases[] = {
        {{90, 20}, true, "step 2: x >= 75 + y/4"},
        {{50, 5}, true, "step 3 only: y <= x/4"},
        {{80, 30}, true, "step 4 only: x >= 50 + 2y/3"},
        {{60, 20}, true, "step 5 only: x >= 25 + 3y/2"},
        {{40, 30}, false, "inside the hull, in none of the four"},
        {{20, 40}, false, "outside the hull"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(EndInsideHull({0, 0}, {100, 0}, {100, 100}, c.p3), c.want);
    }
}

TEST(LoopTest, LeastSpeedParameter) {
    // The least speed is at the cusp, where both derivatives are zero. The exact 0.5 expected
    // below is the answer when no root is found.
    EXPECT_NEAR(FindLoopSplitParam({{0, 0}, {100, 100}, {0, 100}, {100, 0}}), 0.5f, 1e-4);
    // Uniform speed: S'(t) is identically 0 and has no root to keep.
    EXPECT_EQ(FindLoopSplitParam({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), 0.5f);
}

// v = |(cx-ax)(by-ay) - (bx-ax)(cy-ay)/2|: for a(0,0) b(4,1) c(1,3) that is
// |1 - 6| = 5, not the true area 5.5; the loop test's threshold is built on it.
TEST(TriangleMeasure, HalvesOnlyTheSecondProduct) {
    EXPECT_DOUBLE_EQ(TriangleArea({0, 0}, {4, 1}, {1, 3}, 0.0f), 5.0);
    // The last argument widens the measure through its square root: (sqrt(5) + 0.005)^2 = 5 +
    // 0.0223607 + 0.000025.
    EXPECT_NEAR(TriangleArea({0, 0}, {4, 1}, {1, 3}, 0.005f), 5.022385679774998, 1e-9);
}

TEST(PointInTriangle, AcceptsInsideEdgesAndCorners) {
    constexpr FPoint a = {0, 0}, b = {10, 0}, c = {0, 10};
    constexpr struct {
        FPoint p;
        bool want;
        const char* why;
    } kCases[] = {
        {{2, 2}, true, "inside"},       {{5, 0}, true, "on an edge"},  {{10, 0}, true, "a corner"},
        {{5, 5}, true, "on the slope"}, {{6, 6}, false, "beyond the slope"}, {{-1, 2}, false, "left of it"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(IsInTriangle(a, b, c, k.p), k.want);
        // The same triangle with its corners in the other order: the answer must not depend on the
        // winding.
        EXPECT_EQ(IsInTriangle(a, c, b, k.p), k.want);
    }
    // A triangle shrunk to one point still holds that point, unlike IsOnChordLine, which refuses a
    // chord of one point.
    EXPECT_TRUE(IsInTriangle({1, 1}, {1, 1}, {1, 1}, {1, 1}));
}

TEST(OrientationSign, IsExactWhereFloatsRoundToZero) {
    // 1 - (1 + 2^-23)(1 - 2^-24) = -2^-24 + 2^-47: a float product rounds to 1.
    const float ax = 1.0f + std::ldexp(1.0f, -23);
    // The nearest floats above and below 1, so their product differs from 1 by less than a float
    // can show.
    const float by = 1.0f - std::ldexp(1.0f, -24);
    // The sign is that of (second * third) - (first * fourth): the next call gives 0 - 1 and the
    // one after it 1 - 0. A NaN argument must give 0, the same answer as parallel directions.
    EXPECT_EQ(CrossSign(ax, 1.0f, 1.0f, by), -1);
    EXPECT_EQ(CrossSign(1.0f, 0.0f, 0.0f, 1.0f), -1);
    EXPECT_EQ(CrossSign(0.0f, 1.0f, 1.0f, 0.0f), 1);
    EXPECT_EQ(CrossSign(2.0f, 4.0f, 1.0f, 2.0f), 0);
    EXPECT_EQ(CrossSign(NAN, 1.0f, 1.0f, 1.0f), 0);
}

TEST(CubicSplit, CutsAtTheParameter) {
    EngineCubic left, right;
    // t = 0.25 on (0,0) (4,8) (8,8) (12,0), worked in doubles by hand:
    // a = (1,2) (5,8) (9,6); b = (2,3.5) (6,7.5); m = (3,4.5).
    SplitCubic(0.25f, {{0, 0}, {4, 8}, {8, 8}, {12, 0}}, left, right);
    EXPECT_TRUE(Equal(left, {{0, 0}, {1, 2}, {2, 3.5f}, {3, 4.5f}}));
    EXPECT_TRUE(Equal(right, {{3, 4.5f}, {6, 7.5f}, {9, 6}, {12, 0}}));
    // C1 = P0 and C2 = P3: cut as a line, halves in the same form.
    SplitCubic(0.5f, {{0, 0}, {0, 0}, {10, 4}, {10, 4}}, left, right);
    // The general cut would put the second control at (2.5, 1), so (5, 2) shows that the line rule
    // was taken.
    EXPECT_TRUE(Equal(left, {{0, 0}, {0, 0}, {5, 2}, {5, 2}}));
    EXPECT_TRUE(Equal(right, {{5, 2}, {5, 2}, {10, 4}, {10, 4}}));
}

}  // namespace
