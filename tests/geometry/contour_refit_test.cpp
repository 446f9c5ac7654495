/*
 * Checks curve fitting on polylines of known shape: circles, a square, noisy strokes, a teardrop
 * and degenerate runs. A source is fitted through RefitContours, FitBeziers or Simplify, and the
 * result is judged by its point count, its length or its distance from the source points. Tests
 * that call the first two hold a ScopedFitPrefs while they do so; Simplify gets its tolerance and
 * corner angle as arguments. Polyline numbers seeds from 1, so a fitted anchor can be traced to
 * the source point it came from. The schedule tests use single Simplify rounds as the reference
 * for what FitBeziers chooses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "contour_simp_support.h"
#include "framework/code_of.h"
#include "geometry/contour_simp.h"

namespace {

// The largest int32_t, passed as the extent of a fit so that it reaches the contour's last point
// whatever the point count.
constexpr int32_t kAll = 0x7fffffff;

// Every anchor and handle is a number.
bool AllFinite(const CContour& contour) {
    for (int32_t i = 0; i < contour.GetPointCount(); ++i) {
        const CBezPt& p = contour.GetPoint(i)->GetBezPt();
        for (const FPoint& q : {p.predecessor, p.anchor, p.successor})
            if (!std::isfinite(q.x) || !std::isfinite(q.y))
                return false;
    }
    return true;
}

TEST(ContourRefit, CircleOf360PointsBecomesFewCubics) {
    const ScopedFitPrefs prefs(FitPrefs{});
    const std::vector<XY> points = CirclePoints(360, 100.0);
    TRkPtr<CContour> circle = Polyline(points, true);
    // Kept to show that the refit rewrites the contour object in place instead of putting another
    // one into the list.
    const CContour* identity = circle.Get();
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(nullptr);
    list->AppendContour(circle);
    list->RefitContours(false);

    const TRkPtr<CContour> fitted = list->GetContour(0);
    EXPECT_EQ(fitted.Get(), identity);
    EXPECT_TRUE(fitted->IsClosed());
    EXPECT_GE(fitted->GetSegmentCount(), 4);
    EXPECT_LE(fitted->GetSegmentCount(), 8);
    // The limit is the default tolerance of FitPrefs, and the 0.02 below is its default length
    // fraction.
    EXPECT_LE(DistanceOracle(*fitted).Farthest(points), 1.0);
    const double source = PolylineLength(points, true);
    EXPECT_NEAR(DenseLength(*fitted) / source, 1.0, 0.02);
    // Closed: no point repeats the first, and it starts on the source's
    // first point.
    const FPoint first = fitted->GetPoint(0)->GetBezPt().anchor;
    EXPECT_EQ(first.x, 100.0f);
    EXPECT_EQ(first.y, 0.0f);
    // Starts at 1 because point 0 is the first point itself.
    for (int32_t i = 1; i < fitted->GetPointCount(); ++i)
        EXPECT_FALSE(UGeom::PointsEqual(fitted->GetPoint(i)->GetBezPt().anchor, first)) << i;
    EXPECT_TRUE(AllFinite(*fitted));
}

TEST(ContourRefit, SquareKeepsItsFourCorners) {
    const ScopedFitPrefs prefs(FitPrefs{});
    // Each corner turns by 90 degrees, more than the corner angle of 70, so no curve may run
    // through one. The four sides between them must come back as plain lines, with both handles on
    // their anchors.
    const std::vector<XY> corners = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(nullptr);
    list->AppendContour(Polyline(corners, true));
    list->RefitContours(false);
    const TRkPtr<CContour> fitted = list->GetContour(0);
    ASSERT_EQ(fitted->GetPointCount(), 4);
    EXPECT_TRUE(fitted->IsClosed());
    for (int32_t i = 0; i < 4; ++i) {
        const CBezPt& p = fitted->GetPoint(i)->GetBezPt();
        EXPECT_EQ(p.anchor.x, float(corners[size_t(i)].x));
        EXPECT_EQ(p.anchor.y, float(corners[size_t(i)].y));
        EXPECT_TRUE(UGeom::PointsEqual(p.predecessor, p.anchor));
        EXPECT_TRUE(UGeom::PointsEqual(p.successor, p.anchor));
    }
}

// A stroke of 500 points along a wavy line with seeded noise and pressure.
std::vector<XY> NoisyStroke(std::mt19937& random, std::vector<uint8_t>& pressures) {
    // The standard fixes the output of mt19937 but not that of normal_distribution, so another
    // library may give other points. The test therefore checks bounds and relations, not exact
    // positions.
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<XY> points;
    for (int32_t i = 0; i < 500; ++i) {
        const double x = i * 1.5;
        // A braced list is evaluated left to right, so the noise for x is drawn before the noise
        // for y.
        points.push_back({x + noise(random), 60.0 * std::sin(x / 90.0) + noise(random)});
        // Stays between 28 and 228, inside uint8_t.
        pressures.push_back(uint8_t(128 + 100 * std::sin(i / 40.0)));
    }
    return points;
}

TEST(ContourRefit, NoisyPenStrokeKeepsSeedsAndValidSampleCounts) {
    const ScopedFitPrefs prefs(FitPrefs{});
    std::mt19937 random(54);
    std::vector<uint8_t> pressures;
    const std::vector<XY> points = NoisyStroke(random, pressures);
    const TRkPtr<CContour> stroke = Polyline(points, false, pressures);
    const TRkPtr<CContour> fitted = stroke->FitBeziers(777, 0, kAll, false);
    ASSERT_GE(fitted->GetPointCount(), 2);
    // Fewer than half of the 500 source points may remain.
    EXPECT_LT(fitted->GetPointCount(), 250);
    // Zero or a power of two up to 64; any other sample count on a fitted point fails the test.
    const std::set<int32_t> validCounts = {0, 1, 2, 4, 8, 16, 32, 64};
    for (int32_t i = 0; i < fitted->GetPointCount(); ++i) {
        const TRkPtr<CBazInfoList> point = fitted->GetPoint(i);
        EXPECT_EQ(validCounts.count(point->GetBazInfoCount()), 1u) << i;
        // Every output anchor is a source point: it carries that point's seed.
        const FPoint anchor = point->GetBezPt().anchor;
        int32_t source = -1;
        // Compares after narrowing to float, the way Polyline stored the points; the double values
        // would seldom match. The loop stops at the first hit, and -1 means that the anchor is no
        // source point.
        for (size_t k = 0; k < points.size() && source < 0; ++k)
            if (float(points[k].x) == anchor.x && float(points[k].y) == anchor.y)
                source = int32_t(k);
        ASSERT_GE(source, 0) << i;
        EXPECT_EQ(point->GetSeed(), uint16_t(source + 1)) << i;
    }
    // The ends stay exactly where they were.
    EXPECT_EQ(fitted->GetPoint(0)->GetSeed(), 1);
    EXPECT_EQ(fitted->GetPoint(fitted->GetPointCount() - 1)->GetSeed(), 500);
    // A limit of 1.11: the tolerance of 1.0, a tenth of it for fits written as lines, and 0.01 of
    // slack.
    EXPECT_LE(DistanceOracle(*fitted).Farthest(points), 1.0 * 1.1 + 0.01);
}

TEST(ContourRefit, KeyPointsSurviveWithTheirFlag) {
    const ScopedFitPrefs prefs(FitPrefs{});
    const std::vector<XY> points = CirclePoints(120, 50.0);
    // The first 100 of 120 points, 3 degrees apart, make an open arc of 297 degrees without any
    // corner. Only the flags can force cuts at the chosen points.
    TRkPtr<CContour> open = Polyline({points.begin(), points.begin() + 100}, false);
    // 40 and 41 are neighbours, so one run between cuts is a single source step long.
    const std::vector<int32_t> keys = {17, 40, 41, 77};
    for (int32_t k : keys)
        open->GetPoint(k)->SetKeyPoint();
    for (int32_t pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const TRkPtr<CContour> fitted = open->FitBeziers(1, 0, kAll, false);
        for (int32_t k : keys) {
            bool found = false;
            for (int32_t i = 0; i < fitted->GetPointCount(); ++i) {
                const TRkPtr<CBazInfoList> point = fitted->GetPoint(i);
                // The index of a key point changes with every fit, but its seed stays k + 1, also
                // in the second pass, whose source is already a fitted contour.
                if (point->GetSeed() == uint16_t(k + 1)) {
                    found = true;
                    EXPECT_TRUE(point->IsKeyPoint()) << k;
                    EXPECT_EQ(point->GetBezPt().anchor.x, float(points[size_t(k)].x));
                }
            }
            EXPECT_TRUE(found) << k;
        }
        // The second pass refits the refit: the cuts must still be there.
        open = fitted;
    }
}

// Sums of random sines, scaled over a canvas of the given side.
std::vector<XY> RandomStroke(std::mt19937& random, double side, int32_t count) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Both frequencies lie between 1 and 4, so each axis swings through one to four sine periods.
    // The separate declarators are evaluated in order, which keeps the sequence of draws fixed.
    const double ax = unit(random) * 3 + 1, ay = unit(random) * 3 + 1;
    const double px = unit(random) * 6, py = unit(random) * 6;
    const double cx = unit(random) * side * 0.5, cy = unit(random) * side * 0.5;
    std::vector<XY> points;
    for (int32_t i = 0; i < count; ++i) {
        const double t = double(i) / count;
        points.push_back({cx + side * 0.25 * (std::sin(ax * t * 6.28 + px) + t),
                          cy + side * 0.25 * std::sin(ay * t * 6.28 + py)});
    }
    return points;
}

// The adder turns a curve into a line when both controls lie within 0.1
// percent of the chord's length off it, so a fitted curve may come out up to
// 0.00075 chord lengths (the cubic's largest bulge from such controls) from
// where the fit put it. The chord of the longest line bounds that.
double LongestLine(const CContour& contour) {
    double longest = 0.0;
    for (int32_t i = 0; i < contour.GetSegmentCount(); ++i) {
        CBezCubic c;
        contour.GetSegmentInfo(i, &c, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (UGeom::PointsEqual(c.c1, c.p0) && UGeom::PointsEqual(c.c2, c.p1))
            longest = std::max(longest, UGeom::PointDistance(c.p0, c.p1));
    }
    return longest;
}

// Within the tolerance, plus a tenth of it for fits written as lines.
TEST(ContourRefit, RandomStrokesStayWithinToleranceAtEveryScale) {
    // One generator serves all 18 trials, so adding a scale or a trial changes the strokes of
    // those after it.
    std::mt19937 random(2054);
    for (double side : {100.0, 2000.0, 64000.0}) {
        for (int32_t trial = 0; trial < 6; ++trial) {
            SCOPED_TRACE(side);
            SCOPED_TRACE(trial);
            const std::vector<XY> points = RandomStroke(random, side, 600);
            const TRkPtr<CContour> stroke = Polyline(points, false);
            const TRkPtr<CContour> fitted = CContourSimp::Simplify(*stroke, 0, kAll, 1, 1.0, 70.0, false);
            EXPECT_TRUE(AllFinite(*fitted));
            EXPECT_LE(DistanceOracle(*fitted).Farthest(points), 1.0 * 1.1 + 0.02 + 0.00075 * LongestLine(*fitted));
            EXPECT_LT(fitted->GetPointCount(), stroke->GetPointCount());
        }
    }
}

TEST(ContourRefitFindings, TeardropWithOneCornerStaysOneCubic) {
    // Sampled from the cubic (0,0) (100,100) (-100,100) (0,0).
    std::vector<XY> points;
    // Stops at t = 0.975, because t = 1 would repeat (0, 0) and the closed flag already leads back
    // there. The y formula reduces to 300st, which is zero only at the corner; i = 20 gives the
    // top of the loop, (0, 75).
    for (int32_t i = 0; i < 40; ++i) {
        const double t = i / 40.0, s = 1.0 - t;
        points.push_back({3 * s * s * t * 100 + 3 * s * t * t * -100, 3 * s * s * t * 100 + 3 * s * t * t * 100});
    }
    const TRkPtr<CContour> source = Polyline(points, true);
    // The final true asks the fit to keep the replaced source points, which the last check counts.
    const TRkPtr<CContour> fitted = CContourSimp::Simplify(*source, 0, kAll, 9, 1.0, 70.0, true);
    // Both points sit at the corner, so segment 0 leaves it and returns to it with an empty chord.
    // The controls alone carry the shape.
    ASSERT_EQ(fitted->GetPointCount(), 2);
    EXPECT_TRUE(fitted->IsClosed());
    CBezCubic cubic;
    fitted->GetSegmentInfo(0, &cubic, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(cubic.p0.x, 0.0f);
    EXPECT_EQ(cubic.p1.y, 0.0f);
    // The independent model's controls.
    EXPECT_NEAR(cubic.c1.x, 100.19, 0.05);
    EXPECT_NEAR(cubic.c1.y, 99.93, 0.05);
    EXPECT_NEAR(cubic.c2.x, -100.19, 0.05);
    EXPECT_NEAR(cubic.c2.y, 99.93, 0.05);
    EXPECT_LE(DistanceOracle(*fitted).Farthest(points), 0.08);
    // Every replaced source point is kept on the one segment's start.
    EXPECT_EQ(fitted->GetPoint(0)->GetRealPtCount(), 40);
}

// The teardrop again, between a line in and a line out that meet it at
// corners: the run from the loop's start corner to its end corner has an
// empty chord too.
TEST(ContourRefitFindings, LoopBetweenCornersAtOnePositionStays) {
    std::vector<XY> points = {{-50, 50}};
    for (int32_t i = 0; i < 40; ++i) {
        const double t = i / 40.0, s = 1.0 - t;
        points.push_back({3 * s * s * t * 100 + 3 * s * t * t * -100, 3 * s * s * t * 100 + 3 * s * t * t * 100});
    }
    // This contour is open, so the return to the corner needs a point of its own. The loop runs
    // from index 1 to index 41, both at (0, 0).
    points.push_back({0, 0});
    points.push_back({-50, -50});
    const TRkPtr<CContour> fitted = CContourSimp::Simplify(*Polyline(points, false), 0, kAll, 9, 1.0, 70.0, false);
    // Had the loop collapsed to its empty chord, its top at (0, 75) would lie about 53 from the
    // incoming line, far beyond this limit.
    EXPECT_LE(DistanceOracle(*fitted).Farthest(points), 1.0 * 1.1 + 0.01);
    EXPECT_LE(fitted->GetPointCount(), 6);
}

TEST(ContourRefitFindings, SmoothReversalShorterThanToleranceGivesNumbers) {
    // Goes out by 0.4, turns straight back over its start and runs on. Each step is shorter than
    // the tolerance of 0.5, so the turn is treated as smooth even though the direction flips by
    // 180 degrees.
    const std::vector<XY> points = {{0, 0}, {0.4, 0}, {0, 0}, {-0.4, 0}, {-0.8, 0}, {-1.2, 0}, {-1.6, 0}};
    const TRkPtr<CContour> source = Polyline(points, false);
    const TRkPtr<CContour> fitted = CContourSimp::Simplify(*source, 0, kAll, 3, 0.5, 70.0, false);
    EXPECT_TRUE(AllFinite(*fitted));
    EXPECT_LE(DistanceOracle(*fitted).Farthest(points), 0.5 * 1.1 + 0.01);
}

TEST(ContourRefitFindings, OpenContourFromAnInnerStartStopsAtItsLastPoint) {
    const std::vector<XY> points = {{0, 0}, {10, 0}, {20, 8}, {30, 0}, {40, 9}, {50, 0}};
    const TRkPtr<CContour> source = Polyline(points, false);
    // Starts at index 2, so the seeds must run from 3 to 6. The extent is far larger than the
    // contour, and an open one must end at index 5 instead of wrapping round to point 0.
    const TRkPtr<CContour> fitted = CContourSimp::Simplify(*source, 2, kAll, 3, 0.5, 70.0, false);
    ASSERT_GE(fitted->GetPointCount(), 2);
    EXPECT_EQ(fitted->GetPoint(0)->GetSeed(), 3);
    EXPECT_EQ(fitted->GetPoint(fitted->GetPointCount() - 1)->GetSeed(), 6);
    EXPECT_FALSE(fitted->IsClosed());
}

TEST(ContourRefitFindings, ZeroLengthSourceComesBackAsItself) {
    const ScopedFitPrefs prefs(FitPrefs{});
    const TRkPtr<CContour> dot = Polyline({{5, 5}, {5, 5}, {5, 5}, {5, 5}}, false);
    const TRkPtr<CContour> fitted = dot->FitBeziers(1, 0, kAll, false);
    // The result is a new contour with equal geometry, not a second reference to the source.
    EXPECT_NE(fitted.Get(), dot.Get());
    EXPECT_TRUE(SameContour(*fitted, *dot));
}

TEST(ContourRefitFindings, LongCollinearStrokeIsHalvedIntoLines) {
    std::vector<XY> points;
    // Multiples of 0.25 and 0.125 up to these sizes are exact in float, which lets the last check
    // compare y * 2 with x for equality.
    for (int32_t i = 0; i < 200000; ++i)
        points.push_back({i * 0.25, i * 0.125});
    const TRkPtr<CContour> line = Polyline(points, false);
    const TRkPtr<CContour> fitted = CContourSimp::Simplify(*line, 0, kAll, 1, 1.0, 70.0, false);
    // 199,999 nodule steps halved until no run exceeds 1000: 256 runs.
    EXPECT_EQ(fitted->GetSegmentCount(), 256);
    for (int32_t i = 0; i < fitted->GetPointCount(); ++i) {
        const CBezPt& p = fitted->GetPoint(i)->GetBezPt();
        EXPECT_TRUE(UGeom::PointsEqual(p.successor, p.anchor)) << i;
        EXPECT_EQ(p.anchor.y * 2, p.anchor.x) << i;
    }
}

TEST(ContourRefitFindings, NonFinitePreferencesTakeTheirDefaults) {
    FitPrefs values;
    values.tightest = std::numeric_limits<double>::quiet_NaN();
    values.lengthFraction = std::numeric_limits<double>::infinity();
    const ScopedFitPrefs prefs(values);
    const TRkPtr<CContour> circle = Polyline(CirclePoints(72, 100.0), true);
    TRkPtr<CContour> fitted;
    // The code is 0 when the call throws nothing. The result is assigned inside the lambda so that
    // it can be inspected afterwards.
    EXPECT_EQ(CodeOf([&] { fitted = circle->FitBeziers(1, 0, kAll, false); }), 0u);
    ASSERT_TRUE(fitted);
    EXPECT_LT(fitted->GetPointCount(), 72);
}

TEST(ContourRefitSchedule, DefaultsAcceptTheFirstRoundThatKeepsTheLength) {
    const ScopedFitPrefs prefs(FitPrefs{});
    const TRkPtr<CContour> circle = Polyline(CirclePoints(360, 100.0), true);
    const TRkPtr<CContour> round1 = CContourSimp::Simplify(*circle, 0, kAll, 5, 1.0, 70.0, false);
    // A precondition: within the default 2 percent the first round has to be accepted. If it
    // failed, the comparison below would be against the wrong round.
    ASSERT_NEAR(round1->GetLength() / circle->GetLength(), 1.0, 0.02);
    EXPECT_TRUE(SameContour(*circle->FitBeziers(5, 0, kAll, false), *round1));
}

TEST(ContourRefitSchedule, LengthLossRunsTheSecondRoundAndKeepsIt) {
    // A zigzag of sides 0.54: below tolerance 1.0 its sharp joins are smooth
    // and the teeth are fitted away with nearly half the length; at 0.5 they
    // are corners and stay.
    std::vector<XY> points;
    // A side is the hypotenuse of 0.3 and 0.45, about 0.54, and each tooth turns by about 113
    // degrees. The 199 sides add up to about 107.6, while the zigzag is only 59.7 wide, so
    // flattening it loses about 44 percent of the length.
    for (int32_t i = 0; i < 200; ++i)
        points.push_back({i * 0.3, (i % 2) * 0.45});
    const ScopedFitPrefs prefs(FitPrefs{});
    const TRkPtr<CContour> zigzag = Polyline(points, false);
    const TRkPtr<CContour> round1 = CContourSimp::Simplify(*zigzag, 0, kAll, 5, 1.0, 70.0, false);
    // The second round's tolerance is the first plus the step: 1.0 - 0.5 = 0.5.
    const TRkPtr<CContour> round2 = CContourSimp::Simplify(*zigzag, 0, kAll, 5, 0.5, 70.0, false);
    ASSERT_GT(std::fabs(1.0 - round1->GetLength() / zigzag->GetLength()), 0.02);
    // If both rounds gave the same contour, the final check could not tell which one was kept.
    ASSERT_FALSE(SameContour(*round1, *round2));
    EXPECT_TRUE(SameContour(*zigzag->FitBeziers(5, 0, kAll, false), *round2));
}

TEST(ContourRefitSchedule, InconsistentPreferencesSelectTheFallback) {
    const TRkPtr<CContour> circle = Polyline(CirclePoints(360, 100.0), true);
    // The fallback works at tolerance 2.0, not at the 1.0 in the preferences. The assertion that
    // the two results differ rules out a match with the ordinary first round.
    const TRkPtr<CContour> at2 = CContourSimp::Simplify(*circle, 0, kAll, 5, 2.0, 70.0, false);
    const TRkPtr<CContour> at1 = CContourSimp::Simplify(*circle, 0, kAll, 5, 1.0, 70.0, false);
    ASSERT_NEAR(at2->GetLength() / circle->GetLength(), 1.0, 0.05);
    ASSERT_FALSE(SameContour(*at1, *at2));
    FitPrefs positiveStep;
    // A positive step would loosen the tolerance from round to round. The other two cases allow a
    // length change of the whole length and set the tightest tolerance, 1.5, above the first one,
    // 1.0.
    positiveStep.step = 0.1;
    FitPrefs wholeFraction;
    wholeFraction.lengthFraction = 1.0;
    FitPrefs tightAboveFirst;
    tightAboveFirst.tightest = 1.5;
    for (const FitPrefs& values : {positiveStep, wholeFraction, tightAboveFirst}) {
        // Lives for one pass of the loop, so each set of values is withdrawn before the next is
        // published.
        const ScopedFitPrefs prefs(values);
        EXPECT_TRUE(SameContour(*circle->FitBeziers(5, 0, kAll, false), *at2));
    }
}

TEST(ContourRefitSchedule, RefitIsSeenByListsSharingTheContour) {
    const ScopedFitPrefs prefs(FitPrefs{});
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(nullptr);
    list->AppendContour(Polyline(CirclePoints(90, 40.0), false));
    // Taken before the refit, while the contour still has 90 points. A refit that swapped in a new
    // object would leave this copy with the old one.
    const TRkPtr<CContourList> shared = list->SharedCopy();
    list->RefitContours(false);
    EXPECT_EQ(shared->GetContour(0).Get(), list->GetContour(0).Get());
    EXPECT_FALSE(shared->GetContour(0)->IsClosed());
    EXPECT_LT(shared->GetContour(0)->GetPointCount(), 90);
}

}  // namespace
