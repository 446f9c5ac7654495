/*
 * Checks CContourSimp in the order its work is done: building and classifying the ring of nodules,
 * fitting a cubic to a run of them, and writing the simplified contour. The ring tests mostly go
 * through Ring, which sets the tolerance from the contour's bounds and then builds the nodules,
 * and they read back counts and flags. The fit tests call one step at a time, often on nodules
 * appended by hand, so they must supply whatever earlier steps would have stored. The output tests
 * call the static Simplify and look only at the contour it returns.
 */
#include "geometry/contour_simp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "contour_simp_support.h"

namespace {

// Passed to Simplify after a start of 0, so that the range takes in the whole contour whatever its
// length.
constexpr int32_t kAll = 0x7fffffff;

// The simplifier's ring for a whole contour, as Simplify builds it.
struct Ring {
    // Left public so that a test can run single fitting steps on the built ring.
    CContourSimp simp;

    // The point count does not limit the nodules: a segment with several samples gives more than
    // one, so three points can end as four nodules.
    Ring(const CContour& contour, double tolerance, double cornerAngle)
        : simp(0, contour.GetPointCount(), cornerAngle, false) {
        FRect bounds;
        contour.GetControlBounds(bounds);
        simp.SetTolerance(bounds, tolerance);
        // An open contour of 4 points has 3 segments, so the count is 4. A closed one has 4
        // segments and the count is 5, which brings the walk back to the first point; that return
        // adds no nodule, as the closed square shows.
        simp.BuildNodules(contour, 0, contour.GetSegmentCount() + 1);
    }
    uint16_t Flags(int32_t i) const { return simp.GetNodule(i).flags; }
};

// Points from the origin turning by the given angles (degrees), each side of
// the given length.
std::vector<XY> Turning(const std::vector<double>& lengths, const std::vector<double>& headings) {
    std::vector<XY> points = {{0, 0}};
    for (size_t i = 0; i < lengths.size(); ++i) {
        // Headings are measured from the x axis, not from the side before, so the turn at a point
        // is the difference of two neighbours: headings -10 and 0 turn by 10 degrees. There must
        // be at least as many headings as lengths, and the result has one point more than there
        // are sides.
        const double a = headings[i] * M_PI / 180.0;
        points.push_back({points.back().x + lengths[i] * std::cos(a), points.back().y + lengths[i] * std::sin(a)});
    }
    return points;
}

TEST(SimpRing, ClosedSquareGivesFourCornerNodules) {
    // Each join turns by 90 degrees, past the corner angle of 70.
    const Ring ring(*Polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true), 1.0, 70.0);
    ASSERT_EQ(ring.simp.GetNoduleCount(), 4);
    EXPECT_TRUE(ring.simp.IsClosed());
    // The whole flag word is compared, so a stray smooth or axis bit would fail too. The key bit
    // is there because the contour has no key points, which makes each join count as one.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(ring.Flags(i), CContourSimp::kCorner | CContourSimp::kKey) << i;
}

TEST(SimpRing, FirstNoduleOfAClosedRingIsClassifiedFromTheClosingSide) {
    // Built alone, the first nodule would be a corner (it has no side yet).
    const Ring ring(*Polyline(CirclePoints(36, 100.0), true), 1.0, 70.0);
    ASSERT_EQ(ring.simp.GetNoduleCount(), 36);
    EXPECT_TRUE((ring.Flags(0) & CContourSimp::kSmooth) != 0);
    EXPECT_EQ(ring.simp.GetNodule(0).chord, ring.simp.GetNodule(1).chord);
}

TEST(SimpRing, UnevenJoinIsPromotedBetweenSmoothNeighbours) {
    // P (point 2) turns by 10 degrees between sides of 50 and 10.
    constexpr struct {
        int32_t points;
        uint16_t wantAtP;
        const char* why;
    } kCases[] = {
        {4, CContourSimp::kUneven, "the next neighbour is an open end, a corner"},
        {5, CContourSimp::kSmooth, "both neighbours smooth"},
    };
    // Points 1, 2 and 3 all turn by 10 degrees, but only point 2 has sides of unequal length.
    // Point 1 has 50 and 50, point 3 has 10 and 10.
    const std::vector<XY> all = Turning({50, 50, 10, 10}, {-10, 0, 10, 20});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // Cutting the list to four points leaves P and its sides as they were and only turns point
        // 3 into an open end, so the neighbour alone decides the result.
        const Ring ring(*Polyline({all.begin(), all.begin() + c.points}, false), 1.0, 70.0);
        // The mask drops the key bit, which these joins also carry.
        EXPECT_EQ(ring.Flags(1) & CContourSimp::kJoinKinds, CContourSimp::kSmooth);
        EXPECT_EQ(ring.Flags(2) & CContourSimp::kJoinKinds, c.wantAtP);
    }
}

TEST(SimpRing, NearlyAxialTangentSnapsToTheAxis) {
    // The way from previous to next is (-0.02, -20) in the first case, a thousandth off the
    // vertical; the second case is the same with the axes swapped.
    constexpr struct {
        XY previous, next;
        uint16_t axis;
    } kCases[] = {
        {{0.01, 10}, {-0.01, -10}, CContourSimp::kVertical},
        {{10, 0.01}, {-10, -0.01}, CContourSimp::kHorizontal},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.axis);
        CContourSimp simp(0, 3, 70.0, false);
        simp.SetTolerance({-20, -20, 20, 20}, 1.0);
        simp.AppendNodule({float(c.previous.x), float(c.previous.y)}, kDefaultBazInfo, CContourSimp::kCorner, 0);
        simp.AppendNodule({0, 0}, kDefaultBazInfo, 0, 0);
        simp.AppendNodule({float(c.next.x), float(c.next.y)}, kDefaultBazInfo, CContourSimp::kCorner, 0);
        // The nodules were appended without being classified, so the join is classified here from
        // the positions on either side. It was appended with flags 0, so no key bit is expected in
        // the result.
        simp.ClassifyJoin(1, simp.GetNodule(0).Position(), simp.GetNodule(2).Position(), 1, 1, false);
        EXPECT_EQ(simp.GetNodule(1).flags, CContourSimp::kSmooth | c.axis);
        const FPoint out = simp.GetOutChord(1);
        const FPoint in = simp.GetInChord(1);
        // Snapping must clear the small component to exactly 0, not merely shrink it, while the
        // component along the axis keeps its full -10.
        if (c.axis == CContourSimp::kVertical) {
            EXPECT_EQ(out.x, 0.0f);
            EXPECT_EQ(in.x, 0.0f);
            EXPECT_EQ(out.y, -10.0f);
        } else {
            EXPECT_EQ(out.y, 0.0f);
            EXPECT_EQ(in.y, 0.0f);
            EXPECT_EQ(out.x, -10.0f);
        }
    }
}

TEST(SimpRing, ZeroLengthSegmentsAreSkippedButTheFirst) {
    const Ring ring(*Polyline({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {20, 5}}, false), 1.0, 70.0);
    // The repeat of the start stays as a nodule of its own, while the second (10, 0) is dropped,
    // so five points give four nodules.
    const std::vector<XY> want = {{0, 0}, {0, 0}, {10, 0}, {20, 5}};
    ASSERT_EQ(ring.simp.GetNoduleCount(), int32_t(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(ring.simp.GetNodule(int32_t(i)).x, float(want[i].x)) << i;
        EXPECT_EQ(ring.simp.GetNodule(int32_t(i)).y, float(want[i].y)) << i;
    }
    EXPECT_FALSE(ring.simp.IsClosed());
}

TEST(SimpRing, OpenContourEndingOnItsStartGivesAClosedRing) {
    // The last point falls on the first and is merged with it, so four points give three nodules.
    // The ring counts as closed although the contour's own flag says open.
    const Ring ring(*Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 0}}, false), 1.0, 70.0);
    EXPECT_EQ(ring.simp.GetNoduleCount(), 3);
    EXPECT_TRUE(ring.simp.IsClosed());
}

TEST(SimpRing, KeyFlagsFollowKeyPointsOrEveryPieceBoundary) {
    constexpr uint16_t kKey = CContourSimp::kKey;
    struct Case {
        bool keyFirst;
        bool keyMiddle;
        std::vector<bool> want;  // per nodule
        const char* why;
    };
    // The nodules are (0, 0), the piece boundary (5, 0), (10, 0) and (20, 5). A key first point
    // marks nodules 0 and 1, the starts of the two pieces of its segment; the middle point is
    // nodule 2.
    const Case kCases[] = {
        {false, false, {true, true, true, false}, "no key points: every join (the open end has none)"},
        {true, false, {true, true, false, false}, "key first point: the joins of its pieces"},
        {false, true, {false, false, true, false}, "key middle point: its own join"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // The first point has two samples: its segment is two pieces.
        TRkPtr<CContour> contour = Polyline({{0, 0}, {10, 0}, {20, 5}}, false);
        const CBazInfo two[2] = {Pressure(10), Pressure(20)};
        // The samples and key flags must be in place before Ring is made, since the nodules are
        // built in its constructor.
        contour->GetPoint(0)->SetBazInfos(2, two);
        if (c.keyFirst)
            contour->GetPoint(0)->SetKeyPoint();
        if (c.keyMiddle)
            contour->GetPoint(1)->SetKeyPoint();
        const Ring ring(*contour, 1.0, 70.0);
        ASSERT_EQ(ring.simp.GetNoduleCount(), 4);
        // Confirms that nodule 1 is the boundary between the two pieces; without it the expected
        // flags would be matched against the wrong nodules.
        EXPECT_EQ(ring.simp.GetNodule(1).x, 5.0f);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ((ring.Flags(i) & kKey) != 0, c.want[size_t(i)]) << i;
    }
}

TEST(SimpRing, MidIndexHalvesForwardAroundTheRing) {
    CContourSimp simp(0, 10, 70.0, false);
    for (int32_t i = 0; i < 10; ++i)
        simp.AppendNodule({float(i), 0}, kDefaultBazInfo, CContourSimp::kSmooth, 0);
    // Nodules appended by hand do not close the ring, and the steps below go past its end.
    simp.SetClosed(true);
    // From 8 forward to 2 is 4 steps, and half of them leads over the end to 0. From 2 to 8 is 6
    // steps, giving 5. Equal indexes mean a full turn of 10, not an empty run, so the middle is 5
    // away.
    EXPECT_EQ(simp.MidIndex(8, 2), 0);
    EXPECT_EQ(simp.MidIndex(2, 8), 5);
    EXPECT_EQ(simp.MidIndex(0, 0), 5);
    EXPECT_EQ(simp.NextIndex(9), 0);
    EXPECT_EQ(simp.PrevIndex(0), 9);
}

TEST(SimpFit, TwoCornersGiveALineWithControlsOnTheEnd) {
    // The join turns by 45 degrees, which is a corner at an angle of 0 but smooth at 70, as the
    // next test uses it.
    const Ring ring(*Polyline({{0, 0}, {10, 0}, {20, 10}}, false), 1.0, 0.0);
    ASSERT_EQ(ring.Flags(1) & CContourSimp::kJoinKinds, CContourSimp::kCorner);
    // The ring is const, so the fit works on a copy of its simplifier.
    CContourSimp simp = ring.simp;
    CBezCubic cubic;
    CBazInfoSamples samples;
    int32_t worst = -1;
    // The run has no nodule between its ends, so the fit has nothing to measure and both controls
    // land on the end point.
    ASSERT_TRUE(simp.FitRunCubic(0, 1, cubic, samples, worst));
    EXPECT_TRUE(UGeom::PointsEqual(cubic.c1, {10, 0}));
    EXPECT_TRUE(UGeom::PointsEqual(cubic.c2, {10, 0}));
    EXPECT_TRUE(UGeom::PointsEqual(cubic.p1, {10, 0}));
}

TEST(SimpFit, CornerThenSmoothGivesHandlesOf039Chord) {
    // The smooth nodule's tangent is (2, 1)/sqrt 5; the start tangent is it
    // mirrored in the chord, (2, -1)/sqrt 5: a symmetric arc.
    Ring ring(*Polyline({{0, 0}, {10, 0}, {20, 10}}, false), 1.0, 70.0);
    ASSERT_EQ(ring.Flags(1) & CContourSimp::kJoinKinds, CContourSimp::kSmooth);
    CBezCubic cubic;
    CBazInfoSamples samples;
    int32_t worst = -1;
    ASSERT_TRUE(ring.simp.FitRunCubic(0, 1, cubic, samples, worst));
    // The chord is 10 long, so each handle is 3.9. Along (2, -1)/sqrt 5 that reaches about (3.49,
    // -1.74) from the start, and backwards along (2, 1)/sqrt 5 it reaches (6.51, -1.74) from the
    // end.
    const double a = 3.9 * 2 / std::sqrt(5.0), b = 3.9 / std::sqrt(5.0);
    EXPECT_NEAR(cubic.c1.x, a, 1e-5);
    EXPECT_NEAR(cubic.c1.y, -b, 1e-5);
    EXPECT_NEAR(cubic.c2.x, 10 - a, 1e-5);
    EXPECT_NEAR(cubic.c2.y, -b, 1e-5);
}

TEST(SimpFit, ShortCornerRunsHaveClosedForms) {
    struct Case {
        std::vector<XY> points;
        CBezCubic want;
        const char* why;
    };
    // In the first case the interior is at most 0.2 off the chord, under half of the tolerance of
    // 1. In the second the middle is 1 off, so the controls lie 2/3 of the way from each end to
    // (5, 2), which is (3.33, 1.33) and (6.67, 1.33). The cubic's height at t = 1/2 is then 3/4 of
    // 4/3, exactly 1, so it passes through the middle nodule.
    const Case kCases[] = {
        {{{0, 0}, {3, 0.2}, {6, -0.2}, {10, 0}}, {{0, 0}, {0, 0}, {10, 0}, {10, 0}},
         "interior within half the tolerance: the straight cubic"},
        {{{0, 0}, {5, 1}, {10, 0}}, {{0, 0}, {10.0f / 3, 4.0f / 3}, {20.0f / 3, 4.0f / 3}, {10, 0}},
         "middle 1 off: controls 2/3 of the way to the point 2 off"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        Ring ring(*Polyline(c.points, false), 1.0, 0.0);
        CBezCubic cubic;
        CBazInfoSamples samples;
        int32_t worst = -1;
        ASSERT_TRUE(ring.simp.FitRunCubic(0, int32_t(c.points.size()) - 1, cubic, samples, worst));
        for (const auto& [got, want] : {std::pair{cubic.c1, c.want.c1}, std::pair{cubic.c2, c.want.c2},
                                        std::pair{cubic.p0, c.want.p0}, std::pair{cubic.p1, c.want.p1}}) {
            EXPECT_NEAR(got.x, want.x, 1e-5);
            EXPECT_NEAR(got.y, want.y, 1e-5);
        }
    }
}

TEST(SimpFit, NegativeLeastSquaresHandlesFallBackToAThirdOfTheChord) {
    // Tangents point up, the nodules lie below: both lengths come out negative.
    CContourSimp simp(0, 4, 70.0, false);
    simp.SetTolerance({0, -10, 10, 10}, 1.0);
    simp.AppendNodule({0, 0}, kDefaultBazInfo, CContourSimp::kCorner, 0);
    simp.AppendNodule({3.333f, -2}, kDefaultBazInfo, CContourSimp::kSmooth, 0);
    simp.AppendNodule({6.667f, -2}, kDefaultBazInfo, CContourSimp::kSmooth, 0);
    simp.AppendNodule({10, 0}, kDefaultBazInfo, CContourSimp::kCorner, 0);
    // No parametrizing step runs here, so the parameters that the least squares needs are stored
    // by hand, in proportion to x.
    simp.GetNodule(1).t = 1.0f / 3;
    simp.GetNodule(2).t = 2.0f / 3;
    // Both tangents lead away from their own end, so a positive length moves either control
    // upwards.
    simp.SetTangents({0, 1}, {0, 1});
    CBezCubic cubic;
    // The arguments are the first nodule, the last one and the number in the run with both ends
    // counted. The chord is 10 long, so the fallback puts the controls 10/3 above the ends.
    simp.FitHandles(0, 3, 4, cubic);
    EXPECT_NEAR(cubic.c1.x, 0.0, 1e-6);
    EXPECT_NEAR(cubic.c1.y, 10.0 / 3, 1e-5);
    EXPECT_NEAR(cubic.c2.x, 10.0, 1e-6);
    EXPECT_NEAR(cubic.c2.y, 10.0 / 3, 1e-5);
}

TEST(SimpFit, SampleMappingFailsBeyondItsReach) {
    // A straight diagonal; the curve is searched along the axes, so a
    // nodule d off it is found sqrt 2 d away, against a reach of 3.
    constexpr struct {
        // An offset of 2 is found about 2.83 away, within the reach of 3; an offset of 3.5 is
        // found about 4.95 away, beyond it.
        double offset;
        bool want;
    } kCases[] = {{2.0, true}, {3.5, false}};
    const CBezCubic line = {{0, 0}, {100.0f / 3, 100.0f / 3}, {200.0f / 3, 200.0f / 3}, {100, 100}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.offset);
        CContourSimp simp(0, 3, 70.0, false);
        simp.SetTolerance({0, 0, 100, 100}, 1.0);
        simp.AppendNodule({0, 0}, kDefaultBazInfo, CContourSimp::kCorner, 0);
        // Moving by d along x and by -d along y is square to the diagonal, and dividing by sqrt 2
        // makes the total distance equal to the offset.
        const float d = float(c.offset / std::sqrt(2.0));
        simp.AppendNodule({50 + d, 50 - d}, kDefaultBazInfo, CContourSimp::kSmooth, 0);
        simp.AppendNodule({100, 100}, kDefaultBazInfo, CContourSimp::kCorner, 0);
        CBazInfoSamples samples;
        EXPECT_EQ(simp.MapSamples(0, 2, 3, line, samples), c.want);
    }
}

TEST(SimpFit, RunOfCoincidentNodulesHasZeroParameters) {
    CContourSimp simp(0, 3, 70.0, false);
    for (int32_t i = 0; i < 3; ++i)
        simp.AppendNodule({4, 4}, kDefaultBazInfo, CContourSimp::kSmooth, 0);
    // The run has no length to divide by, so the parameters must be a plain 0 and not the NaN that
    // 0/0 would give.
    EXPECT_EQ(simp.ChordParametrize(0, 2), 0.0);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(simp.GetNodule(i).t, 0.0f) << i;
}

TEST(SimpFit, StraightnessUsesATenthOfTheToleranceOrTheFloor) {
    // At a tolerance of 1 the limit is 0.1, between 0.09 and 0.11. At 0.01 a tenth would be 0.001,
    // yet 0.004 still passes and 0.006 does not, so there the floor decides.
    constexpr struct {
        double offset, tolerance;
        bool want;
    } kCases[] = {{0.09, 1.0, true}, {0.11, 1.0, false}, {0.004, 0.01, true}, {0.006, 0.01, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.offset);
        // The controls lie on opposite sides of the chord, so their offsets would cancel if they
        // were averaged.
        const CBezCubic cubic = {{0, 0}, {5, float(c.offset)}, {5, float(-c.offset)}, {10, 0}};
        EXPECT_EQ(CContourSimp::IsCubicStraight(cubic, c.tolerance), c.want);
    }
}

TEST(SimpOutput, TwoPointSourceComesBackAsASeparateEqualClone) {
    const TRkPtr<CContour> source = Polyline({{0, 0}, {10, 5}}, false);
    // There is nothing to remove from two points, yet the caller must get a contour of its own, so
    // that editing the result leaves the source alone.
    const TRkPtr<CContour> result = CContourSimp::Simplify(*source, 0, kAll, 1, 1.0, 70.0, false);
    EXPECT_NE(result.Get(), source.Get());
    EXPECT_TRUE(SameContour(*result, *source));
}

TEST(SimpOutput, NearlyStraightFitIsWrittenAsALine) {
    const TRkPtr<CContour> source = Polyline({{0, 0}, {10, 0.01}, {20, 0}, {30, 0.01}, {40, 0}}, false);
    const TRkPtr<CContour> result = CContourSimp::Simplify(*source, 0, kAll, 1, 1.0, 70.0, false);
    ASSERT_EQ(result->GetPointCount(), 2);
    const CBezPt& start = result->GetPoint(0)->GetBezPt();
    const CBezPt& end = result->GetPoint(1)->GetBezPt();
    // A line is stored as handles lying on their own anchors, so both handles facing the segment
    // are checked.
    EXPECT_TRUE(UGeom::PointsEqual(start.successor, start.anchor));
    EXPECT_TRUE(UGeom::PointsEqual(end.predecessor, end.anchor));
    EXPECT_EQ(end.anchor.x, 40.0f);
}

TEST(SimpOutput, CornerlessRingSplitsHalfwayAroundFirst) {
    const std::vector<XY> points = CirclePoints(360, 100.0);
    const TRkPtr<CContour> result =
        CContourSimp::Simplify(*Polyline(points, true), 0, kAll, 1, 1.0, 70.0, false);
    bool halfway = false;
    // Seeds here start at 1, so 181 marks source point 180, half of 360 past the first. Further
    // splits may put other points before it, so the result is searched instead of read at a fixed
    // index.
    for (int32_t i = 0; i < result->GetPointCount(); ++i)
        halfway = halfway || result->GetPoint(i)->GetSeed() == 181;
    EXPECT_TRUE(halfway);
    EXPECT_EQ(result->GetPoint(0)->GetSeed(), 1);
}

TEST(SimpOutput, KeptOriginalsCoverEverySourcePointOnce) {
    constexpr struct {
        bool closed;
        const char* why;
    } kCases[] = {{true, "closed: the dropped end keeps the closing run"}, {false, "open"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const std::vector<XY> points = CirclePoints(360, 100.0);
        const TRkPtr<CContour> result =
            CContourSimp::Simplify(*Polyline(points, c.closed), 0, kAll, 1, 1.0, 70.0, true);
        // A multiset keeps repeats. Its size shows that 360 originals were kept, and the set below
        // shows that they are all different; together they rule out a point that is lost or kept
        // twice.
        std::multiset<uint16_t> seeds;
        for (int32_t i = 0; i < result->GetPointCount(); ++i) {
            const TRkPtr<CBazInfoList> point = result->GetPoint(i);
            for (int32_t j = 0; j < point->GetRealPtCount(); ++j)
                seeds.insert(point->GetRealPt(j).seed);
        }
        EXPECT_EQ(seeds.size(), 360u);
        EXPECT_EQ(std::set<uint16_t>(seeds.begin(), seeds.end()).size(), 360u);
    }
}

TEST(SimpOutput, PointsStandingForNoSourcePointTakeSeedsFromTheStamp) {
    // One long curved segment, fitted tightly: splits fall on flattened
    // nodules, which stand for no source point.
    TRkPtr<CContour> source = CContour::CreateSized(0);
    const CBezPt points[3] = {Curved({0, 0}, {0, 0}, {300, 300}), Curved({-300, 300}, {10, 0}, {10, 0}),
                              Corner(20, -40)};
    // One insert per point gives each its own seed, 7, 8 and 9, so a seed outside that range must
    // have been made by Simplify.
    for (int32_t i = 0; i < 3; ++i)
        source->InsertBezPts(i, 1, &points[i], nullptr, nullptr, nullptr, uint16_t(7 + i), nullptr);
    const TRkPtr<CContour> result = CContourSimp::Simplify(*source, 0, kAll, 99, 0.001, 70.0, false);
    // With only the two end points left there would be no split to look at.
    ASSERT_GT(result->GetPointCount(), 2);
    EXPECT_EQ(result->GetPoint(0)->GetSeed(), 7);
    EXPECT_EQ(result->GetPoint(result->GetPointCount() - 1)->GetSeed(), 9);
    int32_t fresh = 0;
    for (int32_t i = 0; i < result->GetPointCount(); ++i) {
        const uint16_t seed = result->GetPoint(i)->GetSeed();
        EXPECT_NE(seed, 0) << i;
        fresh += seed < 7 || seed > 9 ? 1 : 0;
    }
    EXPECT_GT(fresh, 0);
}

}  // namespace
