/*
 * Runs a contour through its editing calls and compares the points, seeds, pen samples and error
 * codes they leave with values worked out by hand. Many cases start from CornerContour, whose
 * point i has its anchor at (i, 10 i), so a list of anchor x values shows which points survived
 * and in what order. CodeOf turns a refused call into its error code, with 0 for a call that
 * returned normally. Stored flattened points serve as markers: a test gives them to some points,
 * makes an edit and looks at which points lost them.
 */
#include "geometry/contour.h"

#include <gtest/gtest.h>

#include <climits>

#include "contour_test_support.h"

namespace {

// Gives a point two flattened records so that an edit's effect can be read from GetRealPtCount: 2
// means the point kept them, 0 means the edit dropped them.
void StoreRealPts(CContour& contour, int32_t index) {
    CRealPt records[2];
    contour.GetPoint(index)->SetRealPts(2, records);
}

}  // namespace

TEST(ContourInsertion, ClampsTheIndexAndKeepsTheGivenOrder) {
    // Out-of-range indexes are clamped to 0 and to the point count, so -5 acts as 0 and INT32_MAX
    // as 3, one past the last of the three points. The wanted lists also pin the order: 7 stays
    // before 8 although both go in at one index.
    const struct {
        int32_t index;
        std::initializer_list<float> want;
    } kCases[] = {
        {-5, {7, 8, 0, 1, 2}},
        {0, {7, 8, 0, 1, 2}},
        {2, {0, 1, 7, 8, 2}},
        {INT32_MAX, {0, 1, 2, 7, 8}},
    };
    const CBezPt inserted[2] = {Corner(7, 0), Corner(8, 0)};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        TRkPtr<CContour> contour = CornerContour(3, false);
        contour->InsertBezPts(c.index, 2, inserted, nullptr, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(AnchorsX(*contour), std::vector<float>(c.want));
    }
    TRkPtr<CContour> contour = CornerContour(3, false);
    EXPECT_EQ(CodeOf([&] { contour->InsertBezPts(0, -1, inserted, nullptr, nullptr, nullptr, 0, nullptr); }),
              EBadParam::kCode);
    EXPECT_EQ(contour->GetPointCount(), 3);
}

// (N * 16 + S) * 16 + index + k with S = 1000, worked by hand.
TEST(ContourInsertion, DerivesSeedsFromTheSource) {
    // N is the point count after the insertion. The MoveTo has N = 1 and index 0, so (16 + 1000) *
    // 16 = 16256; the LineTo has N = 2 and index 1, so (32 + 1000) * 16 + 1 = 16513. The 5 passed
    // as seed plays no part while a source is given.
    const uint32_t source = 1000;
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    contour->MoveTo({0, 0}, nullptr, nullptr, nullptr, 5, &source);
    EXPECT_EQ(contour->GetPoint(0)->GetSeed(), 16256);
    contour->LineTo({10, 0}, nullptr, nullptr, nullptr, 5, &source);
    EXPECT_EQ(contour->GetPoint(1)->GetSeed(), 16513);
    // Two at once at index 1 of 2 points: N = 4, k = 1 for the first given.
    const CBezPt two[2] = {Corner(1, 1), Corner(2, 2)};
    contour->InsertBezPts(1, 2, two, nullptr, nullptr, nullptr, 0, &source);
    // (64 + 1000) * 16 = 17024 and the index adds 1, so the first given point gets 17026 and the
    // second 17025. k counts down through the run, and both points use the index the run went in
    // at, not their own final one.
    EXPECT_EQ(contour->GetPoint(1)->GetSeed(), uint16_t((4 * 16 + 1000) * 16 + 1 + 1));
    EXPECT_EQ(contour->GetPoint(2)->GetSeed(), uint16_t((4 * 16 + 1000) * 16 + 1 + 0));
    // Without a source the given seed is used; the sum wraps in 16 bits.
    contour->MoveTo({0, 0}, nullptr, nullptr, nullptr, 5, nullptr);
    EXPECT_EQ(contour->GetPoint(4)->GetSeed(), 5);
    // The source is near the top of 32 bits, so adding 6 * 16 wraps to 80, and 80 * 16 + 5 gives
    // 1285. The unsigned suffixes keep the expected expression in the same wrapping arithmetic.
    const uint32_t large = 0xFFFFFFF0u;
    contour->MoveTo({0, 0}, nullptr, nullptr, nullptr, 0, &large);
    EXPECT_EQ(contour->GetPoint(5)->GetSeed(), uint16_t((6u * 16u + large) * 16u + 5u));
}

TEST(ContourReports, CoverTheNeighboursOfEveryEdit) {
    struct Case {
        const char* why;
        bool closed;
        void (*edit)(CContour&, IContourDirtyRectCalculator*, FRect*);
        std::vector<std::pair<int32_t, int32_t>> want;
    };
    const CBezPt moved = Corner(50, 50);
    // Static storage lets the lambdas below name the point without capturing it; a lambda with a
    // capture does not convert to the plain function pointer in Case.
    static CBezPt s_moved;
    s_moved = moved;
    // A wanted pair is a start index and a count, not a start and an end: {1, 3} is points 1, 2
    // and 3. On a closed contour the count may run past the last index, so {3, 4} on five points
    // means 3, 4, 0 and 1. An end point of an open contour has one neighbour, hence {0, 2} at the
    // front and {3, 2} at the back.
    const Case kCases[] = {
        {"replacing point 2 of 5 reports points 1..3, twice", false,
         [](CContour& c, IContourDirtyRectCalculator* calc, FRect* r) { c.SetBezPts(2, 1, &s_moved, calc, r); },
         {{1, 3}, {1, 3}}},
        {"inserting at 0 of an open contour reports it and the next", false,
         [](CContour& c, IContourDirtyRectCalculator* calc, FRect* r) {
             c.InsertBezPts(0, 1, &s_moved, nullptr, calc, r, 0, nullptr);
         },
         {{0, 2}}},
        {"deleting 4 and 0 of a closed 5 reports 3..1 wrapped", true,
         [](CContour& c, IContourDirtyRectCalculator* calc, FRect* r) { c.DeletePoints(4, 2, false, calc, r); },
         {{3, 4}}},
        {"new samples on the last point", false,
         [](CContour& c, IContourDirtyRectCalculator* calc, FRect* r) {
             const CBazInfo sample = Pressure(1);
             c.SetPointBazInfos(4, 1, &sample, nullptr, calc, r);
         },
         {{3, 2}}},
        {"an empty run reports nothing", false,
         [](CContour& c, IContourDirtyRectCalculator* calc, FRect* r) {
             c.InsertBezPts(INT32_MAX, 0, &s_moved, nullptr, calc, r, 0, nullptr);
             c.SetBezPts(5, 0, &s_moved, calc, r);
         },
         {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CContour> contour = CornerContour(5, c.closed);
        RecordingCalculator calculator;
        FRect rect = kEmptyFRect;
        c.edit(*contour, &calculator, &rect);
        // This check is fatal because the loop below indexes the recorded reports by the wanted
        // count.
        ASSERT_EQ(calculator.reports.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(calculator.reports[i].start, c.want[i].first);
            EXPECT_EQ(calculator.reports[i].count, c.want[i].second);
        }
    }

    // The wrapped part reaches the rectangle: deleting points 3 and 0 of a
    // closed 4-point contour covers points 2, 3, 0 and 1.
    TRkPtr<CContour> contour = CornerContour(4, true);
    // Points 3 and 0 are the ones being deleted, and they alone supply left 0, right 3 and bottom
    // 30; the survivors 1 and 2 would give 1 to 2 across and 20 at the bottom. So the rectangle
    // has to take the points in before they go. It is filled without a calculator too.
    FRect rect = kEmptyFRect;
    contour->DeletePoints(3, 2, false, nullptr, &rect);
    EXPECT_EQ(rect.left, 0.0f);
    EXPECT_EQ(rect.right, 3.0f);
    EXPECT_EQ(rect.bottom, 30.0f);
}

TEST(ContourReplacement, RefusesRunsPastTheEnd) {
    TRkPtr<CContour> contour = CornerContour(3, false);
    const CBezPt point = Corner(9, 9);
    RecordingCalculator calculator;
    // 1 + INT32_MAX does not fit in 32 bits, so a range check that simply added index and count
    // could overflow and let this run through.
    EXPECT_EQ(CodeOf([&] { contour->SetBezPts(1, INT32_MAX, &point, &calculator, nullptr); }),
              EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { contour->SetBezPts(-1, 1, &point, &calculator, nullptr); }), EBadParam::kCode);
    // Index 3 is one past the end, which is accepted for a run of none (index 8 of 8 in the test
    // of empty edits) but not for a run of one.
    EXPECT_EQ(CodeOf([&] { contour->SetBezPts(3, 1, &point, &calculator, nullptr); }), EBadParam::kCode);
    EXPECT_TRUE(calculator.reports.empty());
    EXPECT_EQ(AnchorsX(*contour), (std::vector<float>{0, 1, 2}));

    // Replacing a point drops its own flattened points and the previous one's.
    StoreRealPts(*contour, 0);
    StoreRealPts(*contour, 1);
    StoreRealPts(*contour, 2);
    // A point's flattened points describe the segment that leaves it, so a new point 1 spoils
    // segments 0-1 and 1-2, stored on points 0 and 1. Point 2 starts neither and keeps its two.
    contour->SetBezPts(1, 1, &point, nullptr, nullptr);
    EXPECT_EQ(contour->GetPoint(0)->GetRealPtCount(), 0);
    EXPECT_EQ(contour->GetPoint(1)->GetRealPtCount(), 0);
    EXPECT_EQ(contour->GetPoint(2)->GetRealPtCount(), 2);
}

// An edit of no points still drops the stored flattened points of the point
// before it, as every edit at an index does: the segment into the index is
// the one the edit is about.
TEST(ContourReplacement, AnEditOfNoPointsDropsThePreviousPointsStoredPoints) {
    // An op of 0 inserts and 1 replaces; cleared is the one point that should lose its records,
    // the point before the index once that is clamped. INT32_MAX clamps to 8 and gives point 7,
    // and index 0 of a closed contour wraps back to 7.
    const struct { bool closed; int op; int32_t index; int32_t cleared; const char* why; } kCases[] = {
        {false, 0, 7, 6, "insertion of none at 7 clears point 6"},
        {false, 0, INT32_MAX, 7, "insertion of none past the end clears the last point"},
        {true, 0, 0, 7, "closed: insertion of none at 0 clears the last point"},
        {false, 1, 3, 2, "replacement of none at 3 clears point 2"},
        {false, 1, 8, 7, "replacement of none at the end clears the last point"},
        {true, 1, 0, 7, "closed: replacement of none at 0 clears the last point"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CContour> contour = CornerContour(8, c.closed);
        for (int32_t i = 0; i < 8; ++i)
            StoreRealPts(*contour, i);
        if (c.op == 0)
            contour->InsertBezPts(c.index, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        else
            contour->SetBezPts(c.index, 0, nullptr, nullptr, nullptr);
        ASSERT_EQ(contour->GetPointCount(), 8);
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(contour->GetPoint(i)->GetRealPtCount(), i == c.cleared ? 0 : 2) << i;
    }
    // The edit that builds a contour appends without clearing.
    TRkPtr<CContour> built = CornerContour(2, false);
    // Point 1 is the last point, where the new line starts. InsertBezPts at the end would clear
    // its records; LineTo leaves them in place.
    StoreRealPts(*built, 1);
    built->LineTo({5, 5});
    EXPECT_EQ(built->GetPoint(1)->GetRealPtCount(), 2);
    // Nothing to clear on an empty contour, and no error.
    TRkPtr<CContour> empty = CContour::CreateSized(0);
    empty->InsertBezPts(0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    empty->SetBezPts(0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(empty->GetPointCount(), 0);
}

TEST(ContourDeletion, RemovesRunsAndStopsAtTheEnd) {
    // The results follow from removing points one at a time and checking the index against what is
    // left, so a failing run keeps the removals made before the error. With four open points,
    // start 3 and count 2, point 3 goes, then index 3 no longer exists: {0, 1, 2} remains with
    // EBadParam. Closed, index 3 wraps to 0 and the old point 0 goes too, leaving {1, 2}. Start 6
    // on four closed points is 6 - 4 = 2. A code of 0 means no error.
    const struct {
        int32_t points;
        bool closed;
        int32_t start, count;
        uint32_t code;
        std::initializer_list<float> left;
        const char* why;
    } kCases[] = {
        {4, false, 3, 2, EBadParam::kCode, {0, 1, 2}, "the last goes, then the run passes the end"},
        {4, true, 3, 2, 0, {1, 2}, "closed: the last and the first"},
        {4, true, 1, 2, 0, {0, 3}, "inside"},
        {4, true, 6, 1, 0, {0, 1, 3}, "a closed start wraps"},
        {4, false, 6, 1, EBadParam::kCode, {0, 1, 2, 3}, "an open start past the end"},
        {3, true, 0, 4, EBadParam::kCode, {}, "a closed contour runs out of points"},
        {0, false, 0, 1, EBadParam::kCode, {}, "an empty contour"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CContour> contour = CornerContour(c.points, c.closed);
        EXPECT_EQ(CodeOf([&] { contour->DeletePoints(c.start, c.count, false, nullptr, nullptr); }), c.code);
        EXPECT_EQ(AnchorsX(*contour), std::vector<float>(c.left));
    }
}

// Points a (0, 0), b (10, 0), c (40, 0): deleting b leaves a's segment with
// b at a quarter of the way (lengths 10 and 30).
TEST(ContourDeletion, MergesThePenDataOfTheDeletedSegments) {
    ScopedLivePref pref(kPrefBezInterpMaxErr, 8);
    TRkPtr<CContour> contour = ContourOf({Corner(0, 0), Corner(10, 0), Corner(40, 0)}, false);
    contour->GetPoint(0)->SetSingleBazInfo(Pressure(0));
    contour->GetPoint(1)->SetSingleBazInfo(Pressure(100));
    contour->GetPoint(2)->SetSingleBazInfo(Pressure(200));
    StoreRealPts(*contour, 0);
    contour->DeletePoints(1, 1, true, nullptr, nullptr);
    ASSERT_EQ(contour->GetPointCount(), 2);
    CBazInfo samples[kMaxSegmentSamples];
    // The merged segment is 10 + 30 = 40 long and gets four samples, at 0, 10, 20 and 30; the
    // value at 40 belongs to c. Sample 1 sits on the old b and keeps its 100. Sample 2 lies 10
    // into the 30 from b to c: 100 + 100 / 3 = 133.
    ASSERT_EQ(contour->GetPointBazInfos(0, samples, nullptr), 4);
    EXPECT_EQ(samples[1].pressure, 100);
    EXPECT_EQ(samples[2].pressure, 133);
    EXPECT_EQ(contour->GetPoint(0)->GetRealPtCount(), 0);

    // At index 0 of an open contour there is no previous point to merge into.
    TRkPtr<CContour> open = ContourOf({Corner(0, 0), Corner(10, 0), Corner(40, 0)}, false);
    open->GetPoint(1)->SetSingleBazInfo(Pressure(100));
    open->DeletePoints(0, 1, true, nullptr, nullptr);
    EXPECT_EQ(open->GetPoint(0)->GetFirstBazInfo().pressure, 100);
}

TEST(ContourPointData, SamplesAndStoredPointsFromAContour) {
    TRkPtr<CContour> contour = CornerContour(3, false);
    StoreRealPts(*contour, 0);
    const CBazInfo two[2] = {Pressure(1), Pressure(2)};
    contour->SetPointBazInfosValue(1, 2, two, 77, nullptr, nullptr);
    EXPECT_EQ(contour->GetPoint(1)->GetBazInfoCount(), 2);
    EXPECT_EQ(contour->GetPoint(1)->GetSeed(), 77);
    // Point 1 ends the segment that starts at point 0, so new samples on it make the records of
    // point 0 stale as well.
    EXPECT_EQ(contour->GetPoint(0)->GetRealPtCount(), 0);
    // Out of range: the previous point has already dropped its points.
    StoreRealPts(*contour, 2);
    EXPECT_EQ(CodeOf([&] { contour->SetPointBazInfos(3, 1, two, nullptr, nullptr, nullptr); }),
              EArrayIndexOutOfBounds::kCode);
    EXPECT_EQ(contour->GetPoint(2)->GetRealPtCount(), 0);

    TRkPtr<CContour> source = CornerContour(4, false);
    source->GetPoint(3)->SetSingleBazInfo(Pressure(9));
    // The source contour is flattened into the records of point 1. Four corners of an open contour
    // give one record each, and record 3 carries the anchor, pressure and seed of the source's
    // point 3.
    contour->SetPointRealPts(1, source.Get());
    ASSERT_EQ(contour->GetPoint(1)->GetRealPtCount(), 4);
    const CRealPt last = contour->GetPoint(1)->GetRealPt(3);
    EXPECT_EQ(last.x, 3.0f);
    EXPECT_EQ(last.pressure, 9);
    EXPECT_EQ(last.seed, 3);
    contour->SetPointRealPts(1, nullptr);
    EXPECT_EQ(contour->GetPoint(1)->GetRealPtCount(), 0);
    // An index one past the end is EBadParam here, while SetPointBazInfos above answers it with
    // EArrayIndexOutOfBounds.
    EXPECT_EQ(CodeOf([&] { contour->SetPointRealPts(3, source.Get()); }), EBadParam::kCode);

    contour->SetPoint(2, Corner(5, 5), 1, two, 12, source.Get());
    EXPECT_EQ(contour->GetPoint(2)->GetSeed(), 12);
    EXPECT_EQ(contour->GetPoint(2)->GetRealPtCount(), 4);
    // Three is not a count a point can store. The array holds two samples, so the count has to be
    // refused before they are read.
    EXPECT_EQ(CodeOf([&] { contour->SetPoint(2, Corner(5, 5), 3, two, 12, nullptr); }), EBadParam::kCode);
}

TEST(ContourMoves, KeepStoredPointsOnlyForWholeMoves) {
    TRkPtr<CContour> contour = CornerContour(3, true);
    EXPECT_FALSE(contour->MovePoints(0, 3, CBezPt::kMoveAll, false, 0, 0));
    for (int32_t i = 0; i < 3; ++i)
        StoreRealPts(*contour, i);
    // Moving all the points shifts the segments without bending them, so the records stay usable
    // and are shifted along: x goes from 0 to 5 in the first record, as the last anchor goes from
    // 2 to 7.
    EXPECT_TRUE(contour->MovePoints(0, 3, CBezPt::kMoveAll, false, 5, 0));
    EXPECT_EQ(contour->GetPoint(2)->GetBezPt().anchor.x, 7.0f);
    EXPECT_EQ(contour->GetPoint(0)->GetRealPtCount(), 2);
    EXPECT_EQ(contour->GetPoint(0)->GetRealPt(0).x, 5.0f);

    // One point: its two segments lose their stored points.
    EXPECT_TRUE(contour->MovePoints(1, 1, CBezPt::kMoveAll, false, 1, 0));
    EXPECT_EQ(contour->GetPoint(0)->GetRealPtCount(), 0);
    EXPECT_EQ(contour->GetPoint(1)->GetRealPtCount(), 0);
    EXPECT_EQ(contour->GetPoint(2)->GetRealPtCount(), 2);

    // Selected only: nothing selected, nothing moved.
    EXPECT_FALSE(contour->MovePoints(0, 3, CBezPt::kMoveAll, true, 1, 0));
    EXPECT_EQ(CodeOf([&] { CornerContour(0, false)->MovePoints(0, 1, 7, false, 1, 0); }),
              EArrayIndexOutOfBounds::kCode);
}

TEST(ContourSelection, InRectangleAndCounted) {
    TRkPtr<CContour> contour = CornerContour(4, false);  // anchors (i, 10 i)
    EXPECT_EQ(contour->SelectInRect({1, 10, 2, 20}, false), 2);  // points on the edges
    EXPECT_EQ(contour->CountSelected(), 2);
    EXPECT_EQ(contour->SelectInRect({3, 0, 0, 40}, false), 0);   // inverted
    // The result counts the points inside the rectangle, not those left selected. Point 2, still
    // selected from the first call, joins point 0 to make the total 2 again; the inverted
    // rectangle must not have cleared it.
    EXPECT_EQ(contour->SelectInRect({0, 0, 1, 10}, true), 2);    // toggles 0 on, 1 off
    EXPECT_EQ(contour->CountSelected(), 2);
    EXPECT_TRUE(contour->GetPoint(0)->GetBezPt().IsSelected());
    EXPECT_FALSE(contour->GetPoint(1)->GetBezPt().IsSelected());
    contour->SetSelected(0, 4, false);
    EXPECT_EQ(contour->CountSelected(), 0);
    contour->SetSelected(-3, 2, true);  // -1 becomes 0
    EXPECT_EQ(contour->CountSelected(), 2);
}

TEST(ContourClosing, MergesARepeatedEndOnlyWhenAsked) {
    const CBezPt curvedStart = Curved({-5, 5}, {0, 0}, {5, 0});
    struct Case {
        std::vector<CBezPt> points;
        bool merge;
        int32_t left;
        const char* why;
    };
    // All four contours end on the anchor of their first point, so the outcome rests on the merge
    // flag and the predecessor handles. The last point can go when its handle is not lost: the
    // first point has the same one, or has its own on its anchor and can take it over. In the
    // third case (-1, -1) and (-5, 5) differ and both are in use, so three points remain.
    const Case kCases[] = {
        {{Corner(0, 0), Corner(10, 0), Corner(0, 0)}, true, 2, "same anchor and predecessor: the last goes"},
        {{Corner(0, 0), Corner(10, 0), Corner(0, 0)}, false, 3, "merge clear never removes"},
        {{curvedStart, Corner(10, 0), Curved({-1, -1}, {0, 0}, {0, 0})}, true, 3,
         "the first has its own predecessor handle: both stay"},
        {{Corner(0, 0), Corner(10, 0), Curved({3, 3}, {0, 0}, {0, 0})}, true, 2,
         "the first takes the last's predecessor handle"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CContour> contour = CContour::CreateSized(0);
        contour->InsertBezPts(0, int32_t(c.points.size()), c.points.data(), nullptr, nullptr, nullptr, 0, nullptr);
        contour->SetClosed(true, c.merge);
        EXPECT_TRUE(contour->IsClosed());
        EXPECT_EQ(contour->GetPointCount(), c.left);
    }
    // The table looks at counts alone; this repeats its last case to see the handle (3, 3) arrive
    // on the first point.
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    const std::vector<CBezPt> handed = {Corner(0, 0), Corner(10, 0), Curved({3, 3}, {0, 0}, {0, 0})};
    contour->InsertBezPts(0, 3, handed.data(), nullptr, nullptr, nullptr, 0, nullptr);
    contour->SetClosed(true, true);
    EXPECT_EQ(contour->GetPoint(0)->GetBezPt().predecessor.x, 3.0f);
}

TEST(ContourBuilding, LinesCurvesAndClosing) {
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    contour->LineTo({1, 1}, nullptr, nullptr, nullptr, 0, nullptr);  // empty: just the corner
    ASSERT_EQ(contour->GetPointCount(), 1);
    contour->LineTo({1, 1}, nullptr, nullptr, nullptr, 0, nullptr);  // already there
    EXPECT_EQ(contour->GetPointCount(), 1);

    // Controls on the chord's line, even beyond its ends: a corner.
    contour->CurveTo({-5, 1}, {30, 1}, {11, 1}, nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(contour->GetPointCount(), 2);
    EXPECT_TRUE(contour->GetPoint(1)->IsPlainCorner());
    // Control 1 on the start: still a curve.
    contour->CurveTo({11, 1}, {20, 10}, {21, 1}, nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(contour->GetPointCount(), 3);
    EXPECT_EQ(contour->GetPoint(2)->GetBezPt().predecessor.y, 10.0f);
    // Control 1 is stored on the point the curve leaves, so point 2 gains a successor while the
    // new point 3 takes control 2.
    contour->CurveTo({30, -10}, {40, -10}, {41, 1}, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(contour->GetPoint(2)->GetBezPt().successor.y, -10.0f);
    // A line retracts the last point's outgoing handle.
    contour->LineTo({50, 50}, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(contour->GetPoint(3)->GetBezPt().successor.x, 41.0f);

    // Back to the start and close: the repeated end merges away.
    contour->LineTo({1, 1}, nullptr, nullptr, nullptr, 0, nullptr);
    contour->ClosePath(nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(contour->IsClosed());
    EXPECT_EQ(contour->GetPointCount(), 5);
    contour->ClosePath(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(contour->GetPointCount(), 5);

    // A one-point contour with handles off its anchor closes with 2 points.
    TRkPtr<CContour> single = ContourOf({Curved({0, 5}, {0, 0}, {5, 0})}, false);
    single->ClosePath();
    EXPECT_TRUE(single->IsClosed());
    EXPECT_EQ(single->GetPointCount(), 2);
}

TEST(ContourBuilding, SamplesGoToBothEndsOrNowhere) {
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    // A run for a new segment is split: all samples but the last go to the start point, the last
    // to the new point. With pressures 1, 2 and 3, point 0 ends up with two samples and point 1
    // with pressure 3. MoveTo makes no segment and keeps just the 1.
    CBazInfoSamples run;
    run.count = 3;
    run.samples[0] = Pressure(1);
    run.samples[1] = Pressure(2);
    run.samples[2] = Pressure(3);
    contour->MoveTo({0, 0}, &run, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(contour->GetPoint(0)->GetFirstBazInfo().pressure, 1);
    contour->LineTo({10, 0}, &run, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(contour->GetPoint(0)->GetBazInfoCount(), 2);
    EXPECT_EQ(contour->GetPoint(1)->GetFirstBazInfo().pressure, 3);

    // Counts that cannot be stored change nothing: 4 samples (3 for the start)
    // and 66 (past the run).
    contour->GetPoint(1)->StoreBezPt(Curved({10, 0}, {10, 0}, {15, 5}));
    for (const uint32_t count : {4u, 66u}) {
        run.count = count;
        EXPECT_EQ(CodeOf([&] { contour->LineTo({20, 0}, &run, nullptr, nullptr, 0, nullptr); }), EBadParam::kCode);
        EXPECT_EQ(CodeOf([&] { contour->CurveTo({1, 9}, {2, 9}, {20, 0}, &run, nullptr, nullptr, 0, nullptr); }),
                  EBadParam::kCode);
        EXPECT_EQ(contour->GetPointCount(), 2);
        EXPECT_EQ(contour->GetPoint(1)->GetBezPt().successor.x, 15.0f);
        EXPECT_EQ(contour->GetPoint(1)->GetBazInfoCount(), 1);
    }
}

// MoveTo keeps only the first sample of a run and an empty contour's first
// LineTo or CurveTo only the last, so a run whose start part could not be
// stored (4 samples: 3 for the start) is still taken there.
TEST(ContourBuilding, RunsKeptOnlyInPartNeedNoStorableStart) {
    CBazInfoSamples run;
    run.count = 4;
    for (int32_t i = 0; i < 4; ++i)
        run.samples[i] = Pressure(i + 1);
    // The existing field is the point count beforehand; op 0 is MoveTo, 1 LineTo and 2 CurveTo.
    // LineTo and CurveTo on a contour with points are absent because there the start would need
    // three samples and the call is refused.
    const struct { int32_t existing; int op; int32_t wantPressure; const char* why; } kCases[] = {
        {0, 0, 1, "MoveTo on an empty contour takes the first"},
        {2, 0, 1, "MoveTo on a contour with points takes the first"},
        {0, 1, 4, "LineTo on an empty contour takes the last"},
        {0, 2, 4, "CurveTo on an empty contour takes the last"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CContour> contour = c.existing ? CornerContour(c.existing, false) : CContour::CreateSized(0);
        const int32_t lastSamples = c.existing ? contour->GetPoint(c.existing - 1)->GetBazInfoCount() : 0;
        const FPoint at = {-33.708f, 35.698f};
        if (c.op == 0)
            contour->MoveTo(at, &run, nullptr, nullptr, 0, nullptr);
        else if (c.op == 1)
            contour->LineTo(at, &run, nullptr, nullptr, 0, nullptr);
        else
            contour->CurveTo({1, 9}, {2, 9}, at, &run, nullptr, nullptr, 0, nullptr);
        ASSERT_EQ(contour->GetPointCount(), c.existing + 1);
        const CBazInfoList& added = *contour->GetPoint(c.existing);
        EXPECT_EQ(added.GetBezPt().anchor.x, at.x);
        EXPECT_EQ(added.GetBezPt().anchor.y, at.y);
        // CurveTo is left out because its second control, (2, 9), is not on the anchor.
        if (c.op != 2) {
            EXPECT_EQ(added.GetBezPt().predecessor.x, at.x) << "a corner point";
            EXPECT_EQ(added.GetBezPt().successor.y, at.y) << "a corner point";
        }
        EXPECT_EQ(added.GetBazInfoCount(), 1);
        EXPECT_EQ(added.GetFirstBazInfo().pressure, c.wantPressure);
        if (c.existing > 0) {
            EXPECT_EQ(contour->GetPoint(c.existing - 1)->GetBazInfoCount(), lastSamples);
        }
    }
    // Past the run's 65 samples nothing is read, wherever.
    run.count = 66;
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    EXPECT_EQ(CodeOf([&] { contour->MoveTo({0, 0}, &run, nullptr, nullptr, 0, nullptr); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { contour->LineTo({0, 0}, &run, nullptr, nullptr, 0, nullptr); }), EBadParam::kCode);
    EXPECT_EQ(contour->GetPointCount(), 0);
}

TEST(ContourBuilding, SinkStartsNoNewContour) {
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    // Through this interface a second MoveTo appends (50, 50) as a fourth point of the same
    // contour. Its anchor differs from (0, 0), so closing merges nothing and the count stays 4.
    IBezAdder& sink = *contour;
    sink.MoveTo({0, 0});
    sink.LineTo({10, 0});
    sink.CurveTo({10, 5}, {5, 10}, {0, 10});
    sink.MoveTo({50, 50});
    sink.ClosePath();
    EXPECT_EQ(sink.GetPointCount(), 4);
    EXPECT_TRUE(contour->IsClosed());
}
