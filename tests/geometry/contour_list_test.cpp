/*
 * Exercises a contour list as a container, as a drawing sink and as a source of bounds, polygons
 * and point edits. The helpers pin the stamp clock, build square contours and count
 * dirty-rectangle reports. The tests fill a list by appending contours or by drawing into it, then
 * read it back through counts, stamps, seeds and object identity. Identity matters because some
 * copies share their contour objects with the source while others make new ones.
 */
#include "geometry/contour_list.h"

#include <gtest/gtest.h>

#include "contour_test_support.h"
#include "framework/geometry/matrix.h"

namespace {

uint32_t PinnedClock() { return 4242; }

// The clock belongs to CContourList as a whole, not to one list. Restoring it in the destructor
// also covers a test that an ASSERT leaves early.
class PinnedStampClock {
public:
    PinnedStampClock() : m_previous(CContourList::SetStampClock(&PinnedClock)) {}
    ~PinnedStampClock() { CContourList::SetStampClock(m_previous); }

private:
    CContourList::StampClock m_previous;
};

// Point 0 is (left, top) and point 1 lies to its right. The reversal and polygon checks depend on
// this order.
TRkPtr<CContour> Square(float left, float top, float side) {
    return ContourOf({Corner(left, top), Corner(left + side, top), Corner(left + side, top + side),
                      Corner(left, top + side)},
                     true);
}

// A list that counts the reports its sink's edits make.
class HearingList final : public CContourList {
public:
    static TRkPtr<HearingList> Create() { return TRkPtr<HearingList>::Adopt(new HearingList()); }
    void CalcDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect) override {
        // Counts first and then forwards, so the base class still computes the rectangle.
        ++reports;
        CContourList::CalcDirtyRect(contour, start, count, rect);
    }
    int reports = 0;

private:
    HearingList() : CContourList(0) {}
};

}  // namespace

TEST(ContourListStamps, ComeFromTheClockOrTheCaller) {
    PinnedStampClock pinned;
    EXPECT_EQ(CContourList::CreateWithStamp(nullptr)->GetStamp(), 4242u);
    EXPECT_EQ(CContourList::CreateWithStamp(nullptr)->GetStamp(), 4242u);
    const uint32_t stamp = 5;
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(&stamp);
    EXPECT_EQ(list->GetStamp(), 5u);
    // The list carries stamp 5, but the empty list made from it takes a new stamp from the clock.
    EXPECT_EQ(list->CreateEmpty()->GetStamp(), 4242u);

    const uint32_t other = 6;
    TRkPtr<CContourList> source = CContourList::CreateWithStamp(&other);
    source->AppendContour(Square(0, 0, 10));
    // The two stamps differ, 5 and 6, so each assignment shows whether it takes the source's
    // stamp: the transformed one keeps 5, the reversed one takes 6.
    list->AssignTransformed(*source, nullptr, 0);
    EXPECT_EQ(list->GetStamp(), 5u);
    list->AssignReversed(*source);
    EXPECT_EQ(list->GetStamp(), 6u);
    // Set back to 5, since the reversal already left 6 and the next check could not tell whether
    // sharing changed it.
    list->SetStamp(5);
    list->AssignShared(*source, false);
    EXPECT_EQ(list->GetStamp(), 6u);
    EXPECT_EQ(list->GetContour(0).Get(), source->GetContour(0).Get());

    // With true the clone gets the stamp but none of the contours.
    TRkPtr<CContourList> emptyClone = source->CloneShared(true);
    EXPECT_EQ(emptyClone->GetContourCount(), 0);
    EXPECT_EQ(emptyClone->GetStamp(), 6u);
    TRkPtr<CContourList> shared = source->SharedCopy();
    EXPECT_EQ(shared->GetContour(0).Get(), source->GetContour(0).Get());
    TRkPtr<CContourList> reversed = source->ReversedCopy();
    EXPECT_NE(reversed->GetContour(0).Get(), source->GetContour(0).Get());
    // Point 1 of the source is (10, 0), so a y of 10 at that index shows the changed order.
    EXPECT_EQ(reversed->GetContour(0)->GetPoint(1)->GetBezPt().anchor.y, 10.0f);
    // Assigning a list to itself keeps its contours.
    shared->AssignShared(*shared, false);
    EXPECT_EQ(shared->GetContourCount(), 1);
}

TEST(ContourListSink, EveryMoveStartsAContour) {
    const uint32_t stamp = 1000;
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(&stamp);
    IBezAdder& sink = *list;
    // Without a MoveTo there is no contour to extend, so these three calls must leave the list
    // empty.
    sink.LineTo({1, 1});
    sink.CurveTo({1, 1}, {2, 2}, {3, 3});
    sink.ClosePath();
    EXPECT_EQ(list->GetContourCount(), 0);
    sink.MoveTo({0, 0});
    sink.MoveTo({5, 5});
    ASSERT_EQ(list->GetContourCount(), 2);
    EXPECT_EQ(list->GetContour(0)->GetPointCount(), 1);
    sink.LineTo({10, 5});
    sink.CurveTo({10, 10}, {5, 15}, {0, 10});
    sink.ClosePath();
    // Closing lines back to (5, 5), which then repeats the first point and
    // merges away.
    EXPECT_EQ(list->GetContour(1)->GetPointCount(), 3);
    EXPECT_TRUE(list->GetContour(1)->IsClosed());
    // Counts over the whole list: one point from the lone MoveTo and three from the closed
    // contour.
    EXPECT_EQ(sink.GetPointCount(), 4);
    // Seeds from the stamp: (1 * 16 + 1000) * 16 and (2 * 16 + 1000) * 16 + 1.
    EXPECT_EQ(list->GetContour(1)->GetPoint(0)->GetSeed(), 16256);
    EXPECT_EQ(list->GetContour(1)->GetPoint(1)->GetSeed(), 16513);

    TRkPtr<HearingList> hearing = HearingList::Create();
    hearing->MoveTo({0, 0});
    hearing->LineTo({1, 0});
    // Two sink calls, two reports.
    EXPECT_EQ(hearing->reports, 2);
}

TEST(ContourListGeometry, BoundsWalksAndPolygon) {
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(nullptr);
    FRect bounds;
    list->GetBounds(nullptr, bounds);
    EXPECT_EQ(bounds.left, 32000.0f);
    EXPECT_EQ(list->GetPointArray()->GetCount(), 0);

    list->AppendContour(Square(10, 10, 10));
    EXPECT_NE(dynamic_cast<CContourEnumeration*>(list->GetBezSegEnumeration().Get()), nullptr);
    // Four corners plus the first one repeated to close the ring.
    EXPECT_EQ(list->GetPointArray()->GetCount(), 5);
    list->AppendContour(Square(40, 40, 5));
    EXPECT_NE(dynamic_cast<CContourListEnum*>(list->GetBezSegEnumeration().Get()), nullptr);
    EXPECT_NE(dynamic_cast<CContourListEnum*>(list->GetDbSegEnumeration().Get()), nullptr);
    CMatrix3x3 shift;
    shift.SetTranslation(1, 2);
    // The squares together span (10, 10) to (45, 45); the shift by (1, 2) gives (11, 12) to (46,
    // 47).
    list->GetBounds(&shift, bounds);
    EXPECT_EQ(bounds.left, 11.0f);
    EXPECT_EQ(bounds.top, 12.0f);
    EXPECT_EQ(bounds.right, 46.0f);
    EXPECT_EQ(bounds.bottom, 47.0f);

    // With two contours, each contributes eight points: the origin, its four corners, its first
    // corner twice, and the origin again. That makes 16, where a single contour gave 5 and no
    // origin.
    const float want[][2] = {{0, 0},   {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {10, 10}, {0, 0},
                             {0, 0},   {40, 40}, {45, 40}, {45, 45}, {40, 45}, {40, 40}, {40, 40}, {0, 0}};
    TRkPtr<IDbPointArrayAccessor> polygon = list->GetPointArray();
    ASSERT_EQ(polygon->GetCount(), 16);
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(polygon->GetPoint(i)->x, want[i][0]) << i;
        EXPECT_EQ(polygon->GetPoint(i)->y, want[i][1]) << i;
    }
}

TEST(ContourListPoints, SelectionMovesAndPenData) {
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(nullptr);
    list->AppendContour(Square(0, 0, 10));
    // A null argument still adds a contour, one without points, so the count becomes 3 while the
    // points stay at 8.
    list->AppendContour(nullptr);
    list->AppendContour(Square(20, 0, 10));
    EXPECT_EQ(list->GetContourCount(), 3);
    EXPECT_EQ(list->GetTotalPointCount(), 8);
    list->SelectAll(true);
    EXPECT_EQ(list->CountSelected(), 8);
    EXPECT_FALSE(list->MovePointsAll(0, 0, false));
    EXPECT_TRUE(list->MovePointsAll(1, 0, true));
    EXPECT_EQ(list->GetContour(2)->GetPoint(0)->GetBezPt().anchor.x, 21.0f);

    // Starts at pressure 1 so that the check proves the call wrote the default sample into it.
    CBazInfo sample = Pressure(1);
    EXPECT_TRUE(list->GetUniformBazInfo(sample));
    ExpectSample(sample, kDefaultBazInfo);
    list->SetBazInfoAll(Pressure(9));
    EXPECT_TRUE(list->GetUniformBazInfo(sample));
    EXPECT_EQ(sample.pressure, 9);
    list->GetContour(2)->GetPoint(3)->SetSingleBazInfo(Pressure(8));
    EXPECT_FALSE(list->GetUniformBazInfo(sample));
    // Takes the one differing sample away with its contour, so the rest is uniform again, the
    // empty contour included. Index 2 is now past the end, which the next removal relies on.
    list->RemoveContour(2);
    EXPECT_TRUE(list->GetUniformBazInfo(sample));
    EXPECT_EQ(CodeOf([&] { list->RemoveContour(2); }), EArrayIndexOutOfBounds::kCode);
    EXPECT_EQ(CodeOf([&] { list->GetContour(-1); }), EArrayIndexOutOfBounds::kCode);
}
