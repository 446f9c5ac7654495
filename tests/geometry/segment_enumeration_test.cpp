/*
 * Checks how the stretch between two points is handed out as curve pieces, as single points and as
 * pairs of points. One CBezBazEnumeration object offers an interface for each of these, and a test
 * picks its walk by the interface it goes through. AllPoints and AllPairs drain a walk by asking
 * HasMore before each Next, and the tests compare what was collected with figures worked out by
 * hand. The last test asks CBazInfoList for its walks instead, where stored points replace
 * computed ones.
 */
#include "geometry/segment_enumeration.h"

#include <gtest/gtest.h>

#include <vector>

#include "contour_test_support.h"

namespace {

// first starts as true, so the check after Next proves that the walk wrote false into it for each
// point.
std::vector<CRealPt> AllPoints(IDbPointEnumeration& walk) {
    std::vector<CRealPt> points;
    while (walk.HasMore()) {
        bool first = true;
        CRealPt point;
        walk.Next(&first, point);
        EXPECT_FALSE(first);
        points.push_back(point);
    }
    return points;
}

// Passes null for the flag that AllPoints checks, so the pair walks run as for a caller that does
// not want it.
std::vector<std::pair<CRealPt, CRealPt>> AllPairs(IDbSegEnumeration& walk) {
    std::vector<std::pair<CRealPt, CRealPt>> pairs;
    while (walk.HasMore()) {
        CRealPt start;
        CRealPt end;
        walk.Next(nullptr, start, end);
        pairs.emplace_back(start, end);
    }
    return pairs;
}

// A straight segment from (0, 0) to (64, 0) whose start carries 4 samples.
struct FourSampleSegment {
    // Sample j belongs to x = 16 * j and has pressure 40 * j, since 4 samples split the 64 units
    // into steps of 16. The 160 of b carries the ramp on to x = 64, and the seeds 100 and 900 lie
    // far apart so that one taken from the wrong point would show.
    TRkPtr<CBazInfoList> a =
        MakePoint(Corner(0, 0), {Pressure(0), Pressure(40), Pressure(80), Pressure(120)}, 100);
    TRkPtr<CBazInfoList> b = MakePoint(Corner(64, 0), {Pressure(160)}, 900);
};

}  // namespace

TEST(BezBazEnumeration, CutsTheSegmentOnePiecePerSampleInterval) {
    FourSampleSegment segment;
    TRkPtr<CBezBazEnumeration> walk = CBezBazEnumeration::Create(*segment.a, segment.b.Get());
    IBezBazEnumeration& pieces = *walk;
    for (int32_t j = 0; j < 4; ++j) {
        ASSERT_TRUE(pieces.HasMore());
        CBezCubic piece;
        CBazInfo start;
        CBazInfo end;
        pieces.Next(piece, start, end);
        // For j = 2 the piece runs from x = 32 to 48 and the pressure from 80 to 120. For j = 3
        // the end pressure of 160 has to come from the next point, as the first holds no fifth
        // sample.
        EXPECT_EQ(piece.p0.x, 16.0f * j);
        EXPECT_EQ(piece.p1.x, 16.0f * (j + 1));
        EXPECT_EQ(start.pressure, 40 * j);
        EXPECT_EQ(end.pressure, 40 * (j + 1));
    }
    EXPECT_FALSE(pieces.HasMore());
    CBezCubic piece;
    CBazInfo start;
    CBazInfo end;
    // With HasMore false, one more Next has to report the end instead of handing out the last
    // piece again.
    EXPECT_EQ(CodeOf([&] { pieces.Next(piece, start, end); }), ENoSuchElement::kCode);
}

// Each straight piece flattens to its two ends; the point walk drops each
// piece's end, so the seed skips one number per piece.
TEST(BezBazEnumeration, PointWalkFlagsOnlyTheAnchor) {
    FourSampleSegment segment;
    TRkPtr<CBezBazEnumeration> walk = CBezBazEnumeration::Create(*segment.a, segment.b.Get());
    const std::vector<CRealPt> points = AllPoints(static_cast<IDbPointEnumeration&>(*walk));
    // Four points, not five: the last lies at x = 48, and the next point's anchor at 64 is left
    // out.
    ASSERT_EQ(points.size(), 4u);
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].x, 16.0f * i);
        EXPECT_EQ(points[i].pressure, 40 * i);
        EXPECT_EQ(points[i].seed, 100 + 2 * i);
        EXPECT_EQ(points[i].flags, i == 0 ? CRealPt::kSegmentStart : 0);
    }
    CRealPt point;
    EXPECT_EQ(CodeOf([&] { static_cast<IDbPointEnumeration&>(*walk).Next(nullptr, point); }),
              ENoSuchElement::kCode);
}

// The pairs chain from anchor to anchor, across every piece boundary, and
// end at the next point's anchor with its first sample.
TEST(BezBazEnumeration, SegmentWalkKeepsEveryPair) {
    FourSampleSegment segment;
    TRkPtr<CBezBazEnumeration> walk = CBezBazEnumeration::Create(*segment.a, segment.b.Get());
    const auto pairs = AllPairs(static_cast<IDbSegEnumeration&>(*walk));
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs.front().first.x, 0.0f);
    EXPECT_EQ(pairs.front().first.flags, CRealPt::kSegmentStart);
    for (size_t i = 1; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].first.x, pairs[i - 1].second.x);
        EXPECT_EQ(pairs[i].first.flags, 0);
    }
    EXPECT_EQ(pairs.back().second.x, 64.0f);
    EXPECT_EQ(pairs.back().second.pressure, 160);
    EXPECT_EQ(pairs.back().second.flags, 0);

    // A curve: still one chain from (0, 0) to (100, 0) with no gap.
    TRkPtr<CBazInfoList> a = MakePoint(Curved({0, 0}, {0, 0}, {0, 80}));
    TRkPtr<CBazInfoList> b = MakePoint(Curved({100, 80}, {100, 0}, {100, 0}));
    TRkPtr<CBezBazEnumeration> curve = CBezBazEnumeration::Create(*a, b.Get());
    const auto curvePairs = AllPairs(static_cast<IDbSegEnumeration&>(*curve));
    // Handles 80 units off the chord bend the segment, so flattening has to give more than 2
    // pairs. With fewer, the loop below would compare next to nothing.
    ASSERT_GT(curvePairs.size(), 2u);
    for (size_t i = 1; i < curvePairs.size(); ++i) {
        EXPECT_EQ(curvePairs[i].first.x, curvePairs[i - 1].second.x);
        EXPECT_EQ(curvePairs[i].first.y, curvePairs[i - 1].second.y);
    }
    EXPECT_EQ(curvePairs.back().second.x, 100.0f);
}

TEST(BezBazEnumeration, WithoutANextPointGivesTheAnchorOnce) {
    TRkPtr<CBazInfoList> a = MakePoint(Curved({1, 1}, {5, 6}, {9, 9}), {Pressure(3)}, 40);
    TRkPtr<CBezBazEnumeration> walk = CBezBazEnumeration::Create(*a, nullptr);
    const std::vector<CRealPt> points = AllPoints(static_cast<IDbPointEnumeration&>(*walk));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 5.0f);
    EXPECT_EQ(points[0].flags, CRealPt::kSegmentStart);
    EXPECT_EQ(points[0].pressure, 3);

    TRkPtr<CBezBazEnumeration> pairWalk = CBezBazEnumeration::Create(*a, nullptr);
    const auto pairs = AllPairs(static_cast<IDbSegEnumeration&>(*pairWalk));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first.x, pairs[0].second.x);
    EXPECT_EQ(pairs[0].first.y, pairs[0].second.y);
}

TEST(RealPtEnumeration, HandsOutTheStoredPoints) {
    TRkPtr<CBazInfoList> a = MakePoint(Corner(0, 0));
    CRealPt stored[3];
    for (int i = 0; i < 3; ++i) {
        stored[i].x = float(i);
        stored[i].seed = uint16_t(500 + i);
    }
    a->SetRealPts(3, stored);
    TRkPtr<CBazInfoList> b = MakePoint(Corner(7, 0), {Pressure(70)});

    TRkPtr<IDbPointEnumeration> points = a->GetDbPointEnumeration(b.Get());
    const std::vector<CRealPt> all = AllPoints(*points);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].flags, CRealPt::kSegmentStart);
    EXPECT_EQ(all[2].x, 2.0f);
    EXPECT_EQ(all[2].seed, 502);

    // Pairs end with (last stored, the next point's anchor), flagged as a
    // segment start.
    TRkPtr<IDbSegEnumeration> segments = a->GetDbSegEnumeration(b.Get());
    const auto pairs = AllPairs(*segments);
    // Three stored points give (0, 1), (1, 2) and then (2, 7), the 7 being b's anchor.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].second.x, 1.0f);
    EXPECT_EQ(pairs[2].first.x, 2.0f);
    EXPECT_EQ(pairs[2].second.x, 7.0f);
    EXPECT_EQ(pairs[2].second.pressure, 70);
    EXPECT_EQ(pairs[2].second.flags, CRealPt::kSegmentStart);

    // A next point with stored points of its own ends the walk at its first.
    CRealPt nextStored[2];
    nextStored[0].x = 40;
    nextStored[1].x = 41;
    b->SetRealPts(2, nextStored);
    // The temporary pointer keeps the walk alive until the whole statement ends, so AllPairs can
    // drain it through a plain reference.
    const auto pairsToStored = AllPairs(*a->GetDbSegEnumeration(b.Get()));
    ASSERT_EQ(pairsToStored.size(), 3u);
    EXPECT_EQ(pairsToStored[2].second.x, 40.0f);

    // Without a next point the stored points are not used.
    const std::vector<CRealPt> alone = AllPoints(*a->GetDbPointEnumeration(nullptr));
    // The anchor and the first stored point both lie at x = 0, so it is the count of 1 that shows
    // the stored points were passed over.
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].x, 0.0f);
}
