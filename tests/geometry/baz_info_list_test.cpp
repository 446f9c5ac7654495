/*
 * Checks a contour point that carries Bezier geometry, pressure samples, a seed and optional
 * stored real points. The tests set samples and records through the list's setters, then read them
 * back directly or through a moved, reversed or merged point. Two rules recur: a refused call
 * leaves the earlier state in place, and stored records survive a translation or a reversal but
 * not a scale or a merge.
 */
#include "geometry/baz_info_list.h"

#include <gtest/gtest.h>

#include "contour_test_support.h"
#include "framework/geometry/matrix.h"

TEST(BazInfoListSamples, AcceptsOnlyStorableCounts) {
    TRkPtr<CBazInfoList> point = MakePoint(Corner(0, 0));
    CBazInfo run[kMaxRunSamples];
    for (CBazInfo& sample : run)
        sample = Pressure(9);
    constexpr struct {
        int32_t count;
        uint32_t code;
    } kCases[] = {{3, EBadParam::kCode},  {-1, EBadParam::kCode}, {65, EBadParam::kCode},
                  {128, EBadParam::kCode}, {0, 0},                 {1, 0},
                  {2, 0},                  {16, 0},                {64, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.count);
        // Goes back to two samples before each case, so a refusal has to leave 2 and not whatever
        // the previous case stored.
        point->SetBazInfos(2, run);
        EXPECT_EQ(CodeOf([&] { point->SetBazInfos(c.count, run); }), c.code);
        // A refused count keeps the samples as they were.
        EXPECT_EQ(point->GetBazInfoCount(), c.code == 0 ? c.count : 2);
    }
}

TEST(BazInfoListSamples, StoresOneDefaultSampleAsNone) {
    TRkPtr<CBazInfoList> point = MakePoint(Corner(0, 0));
    point->SetSingleBazInfo(kDefaultBazInfo);
    EXPECT_EQ(point->GetBazInfoCount(), 0);
    CBazInfo out[kMaxSegmentSamples];
    // Preset to a different pressure, so the check below proves that GetBazInfos wrote the default
    // sample itself although the stored count is 0.
    out[0] = Pressure(1);
    EXPECT_EQ(point->GetBazInfos(out), 1);
    ExpectSample(out[0], kDefaultBazInfo);
    // Any other single sample is kept.
    point->SetSingleBazInfo(Pressure(254));
    EXPECT_EQ(point->GetBazInfoCount(), 1);
    ExpectSample(point->GetFirstBazInfo(), Pressure(254));
}

TEST(BazInfoListRealPts, ComputesOrCopiesTheFirstRecord) {
    TRkPtr<CBazInfoList> point = MakePoint(Corner(3, 4), {Pressure(50), Pressure(60)}, 77);
    // With no records stored, index 0 is built on demand from the anchor, the first sample (50,
    // not 60) and the seed. No other index exists in this state, so 1 and -1 are refused.
    CRealPt anchor = point->GetRealPt(0);
    EXPECT_EQ(anchor.x, 3.0f);
    EXPECT_EQ(anchor.y, 4.0f);
    EXPECT_EQ(anchor.pressure, 50);
    EXPECT_EQ(anchor.seed, 77);
    EXPECT_EQ(anchor.flags, CRealPt::kSegmentStart);
    EXPECT_EQ(CodeOf([&] { point->GetRealPt(1); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { point->GetRealPt(-1); }), EBadParam::kCode);

    // Stored records: flag set exactly on index 0, whatever was stored.
    CRealPt stored[2];
    stored[0].x = 10;
    stored[1].x = 11;
    stored[1].flags = CRealPt::kSegmentStart;
    point->SetRealPts(2, stored);
    EXPECT_EQ(point->GetRealPt(0).x, 10.0f);
    EXPECT_EQ(point->GetRealPt(0).flags, CRealPt::kSegmentStart);
    EXPECT_EQ(point->GetRealPt(1).flags, 0);
    EXPECT_EQ(CodeOf([&] { point->GetRealPt(2); }), EBadParam::kCode);

    // Counts past 16 bits are refused before the array is read.
    EXPECT_EQ(CodeOf([&] { point->SetRealPts(65536, nullptr); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { point->SetRealPts(-1, nullptr); }), EBadParam::kCode);
    // Both refusals leave the two records stored above in place.
    EXPECT_EQ(point->GetRealPtCount(), 2);
}

TEST(BazInfoListQueries, PlainCornerAndUniformSamples) {
    CRealPt stored[1];
    // Plain means three things at once: a corner, at most one sample and no stored records. Each
    // row that expects false breaks just one of them.
    constexpr struct {
        bool curved;
        int32_t samples;
        bool realPts;
        bool plain;
    } kCases[] = {
        {false, 0, false, true}, {false, 1, false, true}, {false, 2, false, false},
        {true, 0, false, false}, {false, 0, true, false},
    };
    for (const auto& c : kCases) {
        TRkPtr<CBazInfoList> point =
            MakePoint(c.curved ? Curved({0, 0}, {1, 1}, {1, 1}) : Corner(1, 1));
        const CBazInfo run[2] = {Pressure(1), Pressure(2)};
        point->SetBazInfos(c.samples, run);
        if (c.realPts)
            point->SetRealPts(1, stored);
        EXPECT_EQ(point->IsPlainCorner(), c.plain);
    }

    CBazInfo common;
    TRkPtr<CBazInfoList> point = MakePoint(Corner(0, 0));
    // With no samples stored the point still counts as uniform, and the common sample is the
    // default.
    EXPECT_TRUE(point->GetUniformBazInfo(common));
    ExpectSample(common, kDefaultBazInfo);
    // The temporary vector dies at the end of this statement, so the list has to hold its own copy
    // of the samples for the next check to work.
    point->SetBazInfos(2, std::vector<CBazInfo>{Pressure(5), Pressure(5)}.data());
    EXPECT_TRUE(point->GetUniformBazInfo(common));
    ExpectSample(common, Pressure(5));
    point->SetBazInfos(2, std::vector<CBazInfo>{Pressure(5), Pressure(6)}.data());
    EXPECT_FALSE(point->GetUniformBazInfo(common));
    point->SetBazInfos(1, std::vector<CBazInfo>{Pressure(5)}.data());
    // A single sample is uniform by itself, so the stored record alone turns the answer to false.
    point->SetRealPts(1, stored);
    EXPECT_FALSE(point->GetUniformBazInfo(common));
}

TEST(BazInfoListCopies, TransformKeepsRecordsOnlyForTranslations) {
    TRkPtr<CBazInfoList> point = MakePoint(Curved({0, 0}, {1, 2}, {3, 4}), {Pressure(1), Pressure(2)}, 9);
    point->SetKeyPoint();
    CRealPt stored[2];
    stored[0].x = 1;
    stored[0].y = 2;
    stored[1].x = 5;
    stored[1].y = 6;
    point->SetRealPts(2, stored);

    CMatrix3x3 translation;
    translation.SetTranslation(10, 20);
    TRkPtr<CBazInfoList> moved = point->CloneTransformed(&translation);
    // Moved by (10, 20): anchor x is 1 + 10 = 11, successor y is 4 + 20 = 24, and the second
    // record goes from (5, 6) to (15, 26).
    EXPECT_EQ(moved->GetBezPt().anchor.x, 11.0f);
    EXPECT_EQ(moved->GetBezPt().successor.y, 24.0f);
    ASSERT_EQ(moved->GetRealPtCount(), 2);
    EXPECT_EQ(moved->GetRealPt(1).x, 15.0f);
    EXPECT_EQ(moved->GetRealPt(1).y, 26.0f);
    EXPECT_EQ(moved->GetSeed(), 9);
    EXPECT_TRUE(moved->IsKeyPoint());
    EXPECT_EQ(moved->GetBazInfoCount(), 2);

    CMatrix3x3 scale;
    scale.SetScale(2, 2);
    // Scaling still maps the Bezier points, anchor y 2 becoming 4, but the copy comes back without
    // records.
    TRkPtr<CBazInfoList> scaled = point->CloneTransformed(&scale);
    EXPECT_EQ(scaled->GetBezPt().predecessor.x, 0.0f);
    EXPECT_EQ(scaled->GetBezPt().anchor.y, 4.0f);
    EXPECT_EQ(scaled->GetRealPtCount(), 0);
    // The original is untouched.
    EXPECT_EQ(point->GetRealPtCount(), 2);
    EXPECT_EQ(point->GetBezPt().anchor.x, 1.0f);

    // Reversing swaps predecessor and successor and turns both runs around, so the last sample (2)
    // and the last record (x = 5) come first.
    TRkPtr<CBazInfoList> reversed = point->ReversedClone();
    EXPECT_EQ(reversed->GetBezPt().predecessor.x, 3.0f);
    EXPECT_EQ(reversed->GetBezPt().successor.x, 0.0f);
    EXPECT_EQ(reversed->GetFirstBazInfo().pressure, 2);
    EXPECT_EQ(reversed->GetRealPt(0).x, 5.0f);
}

TEST(BazInfoListMerge, FoldsTheDeletedSegmentIntoThePrevious) {
    // Without samples everywhere the merged run is the default throughout,
    // which is stored as none.
    TRkPtr<CBazInfoList> a = MakePoint(Corner(0, 0));
    TRkPtr<CBazInfoList> b = MakePoint(Corner(10, 0));
    TRkPtr<CBazInfoList> c = MakePoint(Corner(20, 0));
    a->MergeFollowingSegment(*b, *c, 0.5);
    EXPECT_EQ(a->GetBazInfoCount(), 0);

    // Pressure 0 at a, 100 at b (a quarter of the way), 200 at c: the run
    // bends at b, so five samples hold it within 8: 0, 100, 133, 166 (200
    // stays c's own).
    ScopedLivePref pref(kPrefBezInterpMaxErr, 8);
    a->SetSingleBazInfo(Pressure(0));
    b->SetSingleBazInfo(Pressure(100));
    c->SetSingleBazInfo(Pressure(200));
    CRealPt stored[1];
    // Stored only so that the count of 0 after the merge shows that merging drops a's records.
    a->SetRealPts(1, stored);
    // With b at 1/4, t = 1/2 lies a third of the way from 100 to 200 and t = 3/4 two thirds, so
    // 133.3 and 166.7 truncate to 133 and 166. Leaving out the end sample turns five samples into
    // four, a count the list can store.
    a->MergeFollowingSegment(*b, *c, 0.25);
    CBazInfo out[kMaxSegmentSamples];
    ASSERT_EQ(a->GetBazInfos(out), 4);
    EXPECT_EQ(out[0].pressure, 0);
    EXPECT_EQ(out[1].pressure, 100);
    EXPECT_EQ(out[2].pressure, 133);
    EXPECT_EQ(out[3].pressure, 166);
    EXPECT_EQ(a->GetRealPtCount(), 0);
    EXPECT_EQ(c->GetFirstBazInfo().pressure, 200);
}
