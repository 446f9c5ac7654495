/*
 * Checks how CContour answers questions about its points: index arithmetic, access and its errors,
 * segment data and the area an edit touches. BuiltContour writes the stored points and the closed
 * flag directly, so these tests do not depend on the editing operations. Failures are compared as
 * codes through CodeOf, where 0 stands for a call that raised nothing.
 */
#include "geometry/contour.h"

#include <gtest/gtest.h>

#include <climits>

#include "contour_test_support.h"

namespace {

// Builds contours from given points before the editing operations are used.
class BuiltContour : public CContour {
public:
    // The contour holds references to the given points, not copies, so one point can belong to two
    // contours, as in the segment test below.
    static TRkPtr<BuiltContour> Make(std::initializer_list<TRkPtr<CBazInfoList>> points, bool closed) {
        TRkPtr<BuiltContour> contour = TRkPtr<BuiltContour>::Adopt(new BuiltContour());
        for (const TRkPtr<CBazInfoList>& point : points)
            contour->m_points.push_back(point);
        contour->m_closed = closed;
        return contour;
    }
    // Point i lies at (i, 10 * i) with seed i, so a coordinate or a seed tells which point was
    // returned.
    static TRkPtr<BuiltContour> Corners(int32_t count, bool closed) {
        TRkPtr<BuiltContour> contour = Make({}, closed);
        for (int32_t i = 0; i < count; ++i)
            contour->m_points.push_back(MakePoint(Corner(float(i), float(10 * i)), {}, uint16_t(i)));
        return contour;
    }
    // Adds a slot with no point in it, to reach the error that GetPoint raises for an index in
    // range whose entry is null.
    void AppendNull() { m_points.emplace_back(); }
};

}  // namespace

TEST(ContourIndexes, OffsetIndexWrapsClampsOrGivesUp) {
    // Wrapping works only on a closed contour: an open one asked to wrap gives -1, as does a
    // closed one with neither option. An index already in range needs no option. Negative indexes
    // wrap upwards, so -7 over five points is 3. An empty contour gives 0 when it may wrap or
    // clamp, so a 0 does not prove that a point exists.
    constexpr struct {
        int32_t points;
        bool closed;
        int32_t index, delta;
        bool wrap, clamp;
        int32_t want;
    } kCases[] = {
        {5, true, 4, 1, true, false, 0},
        {5, true, 0, -1, true, false, 4},
        {5, true, -7, 0, true, false, 3},
        {5, false, 4, 1, true, false, -1},
        {5, false, 4, 1, false, true, 4},
        {5, false, -2, 0, false, true, 0},
        {5, true, 4, 1, false, false, -1},
        {0, true, 3, 0, true, false, 0},
        {0, false, 3, 0, false, true, 0},
        {5, true, 2, 0, false, false, 2},
        // Far indexes in one remainder: python's (-2**31) % 3 == 1,
        // (2**31 - 1 + 1) % 5 == 3.
        {1, true, INT32_MIN, 0, true, false, 0},
        {3, true, INT32_MIN, 0, true, false, 1},
        {5, true, INT32_MAX, 1, true, false, 3},
        {5, false, INT32_MAX, 1, false, true, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.points << (c.closed ? " closed " : " open ") << c.index
                                        << " + " << c.delta);
        TRkPtr<BuiltContour> contour = BuiltContour::Corners(c.points, c.closed);
        EXPECT_EQ(contour->OffsetIndex(c.index, c.delta, c.wrap, c.clamp), c.want);
    }
}

TEST(ContourStorage, CountsAndPointAccess) {
    TRkPtr<CContour> made = CContour::Create(10, 3);
    EXPECT_EQ(made->GetPointCount(), 3);
    EXPECT_FALSE(made->IsClosed());
    EXPECT_EQ(made->GetPoint(2)->GetBezPt().anchor.x, 0.0f);
    EXPECT_EQ(CodeOf([] { CContour::Create(0, -1); }), EBadParam::kCode);

    // An open contour has one segment fewer than points and a closed one has as many. A single
    // point has none even when closed, while two closed points have two, there and back.
    constexpr struct {
        int32_t points;
        bool closed;
        int32_t segments;
    } kSegments[] = {{0, true, 0}, {1, true, 0}, {2, false, 1}, {2, true, 2}, {5, false, 4}, {5, true, 5}};
    for (const auto& c : kSegments)
        EXPECT_EQ(BuiltContour::Corners(c.points, c.closed)->GetSegmentCount(), c.segments);

    TRkPtr<BuiltContour> contour = BuiltContour::Corners(2, false);
    EXPECT_EQ(CodeOf([&] { contour->GetPoint(2); }), EArrayIndexOutOfBounds::kCode);
    EXPECT_EQ(CodeOf([&] { contour->GetPoint(-1); }), EArrayIndexOutOfBounds::kCode);
    // Index 2 was out of range a moment ago; now it is in range but empty, and the code must
    // change with it.
    contour->AppendNull();
    EXPECT_EQ(CodeOf([&] { contour->GetPoint(2); }), EInternalError::kCode);

    CBezPt out[2];
    contour->GetBezPts(0, 2, out);
    EXPECT_EQ(out[1].anchor.y, 10.0f);
    // A start inside the contour with too long a count and a start outside it raise different
    // codes. In both calls start plus count also exceeds 32 bits, so a check that adds them as
    // int32_t could let them through.
    EXPECT_EQ(CodeOf([&] { contour->GetBezPts(1, INT32_MAX, out); }), EInternalError::kCode);
    EXPECT_EQ(CodeOf([&] { contour->GetBezPts(INT32_MAX, 2, out); }), EArrayIndexOutOfBounds::kCode);
}

TEST(ContourStorage, ClearRealPtsIgnoresIndexesOutside) {
    TRkPtr<BuiltContour> contour = BuiltContour::Corners(2, false);
    CRealPt stored[2];
    contour->GetPoint(0)->SetRealPts(2, stored);
    // Unlike GetPoint, which raises for these same indexes, clearing does nothing, and point 0
    // must keep both its entries.
    contour->ClearRealPts(-1);
    contour->ClearRealPts(2);
    EXPECT_EQ(contour->GetPoint(0)->GetRealPtCount(), 2);
    contour->ClearRealPts(0);
    EXPECT_EQ(contour->GetPoint(0)->GetRealPtCount(), 0);
}

TEST(ContourSegmentInfo, ReportsTheSegmentToTheNextPoint) {
    TRkPtr<CBazInfoList> a = MakePoint(Curved({0, 0}, {1, 1}, {2, 3}), {Pressure(1), Pressure(2)}, 11);
    TRkPtr<CBazInfoList> b = MakePoint(Curved({7, 8}, {9, 9}, {9, 9}), {Pressure(3)}, 22);
    b->SetKeyPoint();
    TRkPtr<BuiltContour> contour = BuiltContour::Make({a, b}, true);

    CBezCubic cubic;
    CBazInfoSamples samples;
    // 9 is neither answer a key output can give, so an output that was not written shows up.
    uint8_t startKey = 9;
    uint8_t endKey = 9;
    uint16_t startSeed = 0;
    uint16_t endSeed = 0;
    contour->GetSegmentInfo(0, &cubic, &samples, &startKey, &endKey, &startSeed, &endSeed);
    // The controls are the handles facing the segment: c1 is the successor of a, (2, 3), and c2 is
    // the predecessor of b, (7, 8).
    EXPECT_EQ(cubic.c1.x, 2.0f);
    EXPECT_EQ(cubic.c2.y, 8.0f);
    EXPECT_EQ(cubic.p1.x, 9.0f);
    // The segment's samples are the two of its start point followed by the first of the next
    // point, so the last one has pressure 3.
    ASSERT_EQ(samples.count, 3u);
    EXPECT_EQ(samples.samples[2].pressure, 3);
    EXPECT_EQ(startKey, 0);
    EXPECT_EQ(endKey, 1);
    EXPECT_EQ(startSeed, 11);
    EXPECT_EQ(endSeed, 22);

    // The closing segment wraps to point 0; null outputs are skipped.
    contour->GetSegmentInfo(1, &cubic, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(cubic.p0.x, 9.0f);
    EXPECT_EQ(cubic.p1.x, 1.0f);

    // The same two points without the closing segment: index 1 now has no next point.
    TRkPtr<BuiltContour> open = BuiltContour::Make({a, b}, false);
    EXPECT_EQ(CodeOf([&] { open->GetSegmentInfo(1, &cubic, nullptr, nullptr, nullptr, nullptr, nullptr); }),
              EArrayIndexOutOfBounds::kCode);
}

TEST(ContourDirtyRect, GrowsByEveryPositionOfTheRun) {
    TRkPtr<BuiltContour> contour = BuiltContour::Make(
        {MakePoint(Curved({-5, 0}, {0, 0}, {1, 1})), MakePoint(Corner(10, 10)), MakePoint(Curved({30, 2}, {20, 20}, {20, 40}))},
        true);
    // The three points cover (-5, 0) to (1, 1), the single spot (10, 10), and (20, 2) to (30, 40).
    // Each wanted rectangle is the union of those in the run, so the run from 2 with count 2 joins
    // the third and the first.
    constexpr struct {
        int32_t start, count;
        FRect want;
        const char* why;
    } kCases[] = {
        {0, 1, {-5, 0, 1, 1}, "the handles of the point count"},
        {1, 2, {10, 2, 30, 40}, "points 1 and 2"},
        {2, 2, {-5, 0, 30, 40}, "a closed run wraps to point 0"},
        {0, 9, {-5, 0, 30, 40}, "a long run reports each point once"},
        {1, 0, kEmptyFRect, "an empty run reports nothing"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // Each case starts from an empty rectangle because the call grows what it is given and
        // does not replace it.
        FRect rect = kEmptyFRect;
        contour->CalcDirtyRect(*contour, c.start, c.count, &rect);
        EXPECT_EQ(rect.left, c.want.left);
        EXPECT_EQ(rect.top, c.want.top);
        EXPECT_EQ(rect.right, c.want.right);
        EXPECT_EQ(rect.bottom, c.want.bottom);
    }
    FRect rect = kEmptyFRect;
    // The start is checked only when there is something to report: index 3 fails with a rectangle,
    // but passes with a null one, and index 7 passes with a count of 0.
    EXPECT_EQ(CodeOf([&] { contour->CalcDirtyRect(*contour, 3, 1, &rect); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { contour->CalcDirtyRect(*contour, 3, 1, nullptr); }), 0u);
    EXPECT_EQ(CodeOf([&] { contour->CalcDirtyRect(*contour, 7, 0, &rect); }), 0u);
    // The shared ignorer hears nothing.
    CContourDirtyRectIgnorer::Shared().CalcDirtyRect(*contour, 0, 3, &rect);
    EXPECT_EQ(rect.left, kEmptyFRect.left);
}
