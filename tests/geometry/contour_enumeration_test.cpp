/*
 * Checks the walks over a contour's points and segments, both the Bezier ones and those over
 * flattened points, and the point arrays filled from them. Small corner contours are walked into
 * text and compared with sequences worked by hand, a circle supplies a measure independent of the
 * walks, and seeded random contours compare two ways of reading the same points. The walks share
 * one protocol: HasMore tells whether Next may be called, Next past the end throws, and its
 * optional flag marks the element that starts at the contour's first point.
 */
#include "geometry/contour_enumeration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "contour_test_support.h"

namespace {

enum Walk { kBezPoints, kBezSegments, kRealPoints, kRealSegments };

// A walk as text: each element "i" or "i-j" (points named by the x of their
// anchor), with "*" after the one whose first flag is set.
std::string Describe(const CContour& contour, Walk kind, int32_t start, uint32_t flags, int limit) {
    std::string text;
    const auto add = [&](std::string element, bool first) {
        if (!text.empty())
            text += ' ';
        text += element + (first ? "*" : "");
    };
    const auto name = [](float x) { return std::to_string(int(x)); };
    bool first = false;
    if (kind == kBezPoints) {
        TRkPtr<IBezPointEnumeration> walk = contour.GetBezPointEnumeration(start, flags);
        for (int k = 0; k < limit && walk->HasMore(); ++k) {
            CBezPt point;
            walk->Next(&first, point);
            add(name(point.anchor.x), first);
        }
    } else if (kind == kBezSegments) {
        TRkPtr<IBezSegEnumeration> walk = contour.GetBezSegEnumeration(start, flags);
        for (int k = 0; k < limit && walk->HasMore(); ++k) {
            CBezPt a;
            CBezPt b;
            walk->Next(&first, a, b);
            add(name(a.anchor.x) + "-" + name(b.anchor.x), first);
        }
    } else if (kind == kRealPoints) {
        TRkPtr<IDbPointEnumeration> walk = contour.GetDbPointEnumeration();
        for (int k = 0; k < limit && walk->HasMore(); ++k) {
            CRealPt point;
            walk->Next(&first, point);
            add(name(point.x), first);
        }
    } else {
        TRkPtr<IDbSegEnumeration> walk = contour.GetDbSegEnumeration();
        for (int k = 0; k < limit && walk->HasMore(); ++k) {
            CRealPt a;
            CRealPt b;
            walk->Next(&first, a, b);
            add(name(a.x) + "-" + name(b.x), first);
        }
    }
    return text;
}

}  // namespace

// Every sequence worked by hand from the walk rules.
TEST(ContourWalks, GiveTheIndexAndFirstFlagSequences) {
    constexpr uint32_t kCyclic = CContour::kWalkCyclic;
    constexpr uint32_t kBack = CContour::kWalkBackward;
    // The star belongs to point 0 of the contour, not to the start of the walk: from 2 a plain
    // walk gives "2 3" with no star. On an open contour the cyclic flag changes nothing. Backward
    // segments come in reverse order but keep their own direction, 2-3 and then 1-2. Going back
    // from 1 on a closed contour passes 0-1 and ends with the closing segment 3-0. Flattened
    // points of a closed contour repeat the first anchor at the end, unstarred, unless there is a
    // single point.
    const struct {
        int32_t points;
        bool closed;
        Walk kind;
        int32_t start;
        uint32_t flags;
        const char* want;
    } kCases[] = {
        {0, false, kBezPoints, 0, 0, ""},
        {1, false, kBezPoints, 0, 0, "0*"},
        {1, true, kBezPoints, 0, kCyclic, "0*"},
        {2, false, kBezPoints, 0, 0, "0* 1"},
        {4, true, kBezPoints, 0, 0, "0* 1 2 3"},
        {4, true, kBezPoints, 2, 0, "2 3"},
        {4, false, kBezPoints, 2, kBack, "2 1 0*"},
        {4, true, kBezPoints, 2, kCyclic, "2 3 0* 1 2 3"},
        {4, true, kBezPoints, 1, kCyclic | kBack, "1 0* 3 2 1 0*"},
        {4, false, kBezPoints, 2, kCyclic, "2 3"},
        {1, true, kBezSegments, 0, 0, ""},
        {2, false, kBezSegments, 0, 0, "0-1*"},
        {2, true, kBezSegments, 0, 0, "0-1* 1-0"},
        {4, false, kBezSegments, 0, 0, "0-1* 1-2 2-3"},
        {4, true, kBezSegments, 0, 0, "0-1* 1-2 2-3 3-0"},
        {4, true, kBezSegments, 1, 0, "1-2 2-3 3-0"},
        {4, true, kBezSegments, 3, 0, "3-0"},
        {4, true, kBezSegments, 2, kCyclic, "2-3 3-0 0-1* 1-2 2-3 3-0"},
        {4, false, kBezSegments, 2, kBack, "2-3 1-2 0-1*"},
        {4, true, kBezSegments, 1, kBack, "1-2 0-1* 3-0"},
        // Backward from the closing segment: each segment once.
        {3, true, kBezSegments, 2, kBack, "2-0 1-2 0-1*"},
        {4, true, kBezSegments, 3, kBack, "3-0 2-3 1-2 0-1*"},
        {0, true, kRealPoints, 0, 0, ""},
        {1, false, kRealPoints, 0, 0, "0*"},
        {1, true, kRealPoints, 0, 0, "0*"},
        {2, false, kRealPoints, 0, 0, "0* 1"},
        {2, true, kRealPoints, 0, 0, "0* 1 0"},
        {4, false, kRealPoints, 0, 0, "0* 1 2 3"},
        {4, true, kRealPoints, 0, 0, "0* 1 2 3 0"},
        {1, true, kRealSegments, 0, 0, ""},
        {2, false, kRealSegments, 0, 0, "0-1*"},
        {2, true, kRealSegments, 0, 0, "0-1* 1-0"},
        {4, false, kRealSegments, 0, 0, "0-1* 1-2 2-3"},
        {4, true, kRealSegments, 0, 0, "0-1* 1-2 2-3 3-0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.points << (c.closed ? " closed" : " open") << " kind "
                                        << c.kind << " from " << c.start << " flags " << c.flags);
        TRkPtr<CContour> contour = CornerContour(c.points, c.closed);
        // Six elements show a cyclic walk of four points going past its start. The longest of the
        // other walks has five, so one that failed to stop would show an extra element.
        EXPECT_EQ(Describe(*contour, c.kind, c.start, c.flags, 6), c.want);
    }
}

TEST(ContourWalks, RefuseBadStartsAndEndCleanly) {
    // A start has to name something the walk can give: three open points have points 0 to 2 but
    // segments 0 and 1, so 2 is refused for segments. An empty contour accepts 0 and gives an
    // empty walk.
    TRkPtr<CContour> three = CornerContour(3, false);
    EXPECT_EQ(CodeOf([&] { three->GetBezPointEnumeration(3, 0); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { three->GetBezPointEnumeration(-1, 0); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { three->GetBezSegEnumeration(2, 0); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { CornerContour(0, false)->GetBezPointEnumeration(0, 0); }), 0u);

    TRkPtr<IBezPointEnumeration> points = three->GetBezPointEnumeration(2, 0);
    CBezPt point;
    points->Next(nullptr, point);
    EXPECT_EQ(CodeOf([&] { points->Next(nullptr, point); }), ENoSuchElement::kCode);
    // One point makes no segment even when closed, so the very first Next throws.
    TRkPtr<IDbSegEnumeration> pairs = CornerContour(1, true)->GetDbSegEnumeration();
    CRealPt a;
    CRealPt b;
    EXPECT_EQ(CodeOf([&] { pairs->Next(nullptr, a, b); }), ENoSuchElement::kCode);
}

TEST(ContourWalks, SeeTheSnapshotOfThePoints) {
    TRkPtr<CContour> contour = CornerContour(3, false);
    TRkPtr<IBezPointEnumeration> walk = contour->GetBezPointEnumeration(0, 0);
    // The walk is made before the deletion and read after it, so it must still give all three
    // points.
    contour->DeletePoints(0, 3, false, nullptr, nullptr);
    int32_t seen = 0;
    while (walk->HasMore()) {
        CBezPt point;
        walk->Next(nullptr, point);
        EXPECT_EQ(point.anchor.x, float(seen));
        ++seen;
    }
    EXPECT_EQ(seen, 3);
}

// The true circle is the measure: every flattened point lies within 0.25 of
// radius 100, and the closed walk ends on its first anchor.
TEST(ContourWalks, FlattenedClosedCircleEndsOnItsFirstAnchor) {
    // With handles of about 0.5523 of the radius a cubic closely follows a quarter circle, so four
    // such curves make the circle.
    const float k = float(0.55229187012 * 100);
    TRkPtr<CContour> circle = ContourOf({Curved({100, -k}, {100, 0}, {100, k}), Curved({k, 100}, {0, 100}, {-k, 100}),
                                         Curved({-100, k}, {-100, 0}, {-100, -k}),
                                         Curved({-k, -100}, {0, -100}, {k, -100})},
                                        true);
    TRkPtr<IDbPointArrayAccessor> polygon = circle->GetPointArray();
    // The anchors and the repeated first one would make five points by themselves; more than eight
    // shows that the curves were divided, so the distance check has something to measure.
    ASSERT_GT(polygon->GetCount(), 8);
    for (int32_t i = 0; i < polygon->GetCount(); ++i) {
        const FPoint& p = *polygon->GetPoint(i);
        EXPECT_NEAR(std::hypot(double(p.x), double(p.y)), 100.0, 0.25) << i;
    }
    const FPoint& last = *polygon->GetPoint(polygon->GetCount() - 1);
    EXPECT_EQ(last.x, 100.0f);
    EXPECT_EQ(last.y, 0.0f);
    int32_t anchors = 0;
    TRkPtr<IDbPointEnumeration> walk = circle->GetDbPointEnumeration();
    while (walk->HasMore()) {
        CRealPt point;
        walk->Next(nullptr, point);
        // The masked flag is added as it is, so the sum is a count of segment starts as long as
        // kSegmentStart is the bit of value 1.
        anchors += point.flags & CRealPt::kSegmentStart;
    }
    EXPECT_EQ(anchors, 5);  // four anchors and the first one repeated
}

TEST(ContourListWalks, PassOverContoursWithNothingToGive) {
    // The contours without a segment stand at the front and in the middle, so the list has to skip
    // ahead both at its start and between contours. The segments number 0 + 2 + 0 + 2, and the
    // star comes back with each contour that has any.
    const ContourArray contours = {CornerContour(1, false), CornerContour(3, false), CornerContour(0, false),
                                   CornerContour(2, true)};
    TRkPtr<CContourListEnum> list = CContourListEnum::Create(contours);
    IBezSegEnumeration& segments = *list;
    std::string text;
    while (segments.HasMore()) {
        bool first = false;
        CBezPt a;
        CBezPt b;
        segments.Next(&first, a, b);
        text += std::to_string(int(a.anchor.x)) + "-" + std::to_string(int(b.anchor.x)) + (first ? "* " : " ");
    }
    EXPECT_EQ(text, "0-1* 1-2 0-1* 1-0 ");
    CBezPt a;
    CBezPt b;
    EXPECT_EQ(CodeOf([&] { segments.Next(nullptr, a, b); }), ENoSuchElement::kCode);

    // The point walks of the same list: the one-point contour counts there.
    TRkPtr<CContourListEnum> pointList = CContourListEnum::Create(contours);
    IDbPointEnumeration& points = *pointList;
    int32_t count = 0;
    int32_t firsts = 0;
    while (points.HasMore()) {
        bool first = false;
        CRealPt point;
        points.Next(&first, point);
        ++count;
        firsts += first ? 1 : 0;
    }
    // One point, three, none, then two with the first repeated because that contour is closed:
    // seven. The empty contour has no first point, which leaves three flags.
    EXPECT_EQ(count, 1 + 3 + 3);
    EXPECT_EQ(firsts, 3);
}

TEST(ContourPointArrays, AppendAndCloseWhatTheWalkGives) {
    TRkPtr<CContourPtArray> array = CContourPtArray::Create(nullptr);
    array->AppendFrom(*CornerContour(0, false)->GetDbPointEnumeration(), true);
    EXPECT_EQ(array->GetCount(), 0);
    // Closing appends the first point again: (0, 0), (1, 10), (0, 0). On the empty walk above
    // there was no first point to repeat, so nothing was added.
    array->AppendFrom(*CornerContour(2, false)->GetDbPointEnumeration(), true);
    ASSERT_EQ(array->GetCount(), 3);
    EXPECT_EQ(array->GetPoint(2)->x, 0.0f);
    EXPECT_EQ(array->GetPoint(1)->y, 10.0f);
    EXPECT_EQ(CornerContour(4, true)->GetPointArray()->GetCount(), 5);
}

namespace {

// A seeded contour of curved and corner points anywhere on a 128,000-pixel
// canvas (or within a few pixels), some with sample runs of 1 to 64, some
// with stored flattened points.
TRkPtr<CContour> RandomContour(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double scale = unit(random) < 0.5 ? 128000.0 : 6.0;
    const auto coordinate = [&] { return float((unit(random) - 0.5) * scale); };
    const int32_t count = int32_t(random() % 9);
    std::vector<CBezPt> points;
    for (int32_t i = 0; i < count; ++i) {
        // Braced initialisers are evaluated left to right, so x is drawn before y whatever the
        // compiler.
        const FPoint anchor = {coordinate(), coordinate()};
        const FPoint before = {coordinate(), coordinate()};
        const FPoint after = {coordinate(), coordinate()};
        points.push_back(unit(random) < 0.3 ? Corner(anchor.x, anchor.y) : Curved(before, anchor, after));
    }
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    if (count > 0)
        contour->InsertBezPts(0, count, points.data(), nullptr, nullptr, nullptr, uint16_t(random()), nullptr);
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CBazInfoList> point = contour->GetPoint(i);
        if (unit(random) < 0.4) {
            // The length is a power of two from 1 to 64; a count such as 3 would be refused.
            std::vector<CBazInfo> run(size_t(1) << (random() % 7));
            for (CBazInfo& sample : run)
                sample = Pressure(uint8_t(random()));
            point->SetBazInfos(int32_t(run.size()), run.data());
        }
        if (unit(random) < 0.2) {
            // These records lie at random places rather than on the curve, so a reading that used
            // them and one that flattened the curve afresh would disagree.
            std::vector<CRealPt> stored(1 + random() % 5);
            for (CRealPt& record : stored)
                record.Set({coordinate(), coordinate()}, 32, 0, uint16_t(random()), 255);
            point->SetRealPts(int32_t(stored.size()), stored.data());
        }
    }
    // With merge clear, closing removes no point, so the contour keeps the count drawn above.
    contour->SetClosed(unit(random) < 0.6, false);
    return contour;
}

std::vector<FPoint> PointsOf(const IDbPointArrayAccessor& polygon) {
    std::vector<FPoint> points;
    for (int32_t i = 0; i < polygon.GetCount(); ++i)
        points.push_back(*polygon.GetPoint(i));
    return points;
}

}  // namespace

// A contour's point array takes its walk's segments whole; the points must
// be those the walk gives one Next at a time, bit for bit: seeded contours
// of every kind, fine and coarse flattening, whole walks, walks partly
// walked already, and closed with the first point again.
TEST(ContourPointArrays, TakeTheSamePointsAsTheWalkGivesOneByOne) {
    // One generator with a fixed seed runs through all trials, so a failure repeats, but a trial
    // depends on the draws before it and cannot be rerun alone by its number.
    std::mt19937 random(6607);
    for (int trial = 0; trial < 600; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        // Trials 4, 9, 14 and so on flatten coarsely. All three readings of a trial have to fall
        // under the same setting, or they could differ for that reason alone.
        const bool coarse = trial % 5 == 4;
        if (coarse)
            UBazInfo::RaiseCoarseFlattening();
        TRkPtr<CContour> contour = RandomContour(random);
        std::vector<FPoint> want;
        TRkPtr<IDbPointEnumeration> walk = contour->GetDbPointEnumeration();
        while (walk->HasMore()) {
            CRealPt point;
            walk->Next(nullptr, point);
            want.push_back(point.GetPoint());
        }
        const std::vector<FPoint> whole = PointsOf(*contour->GetPointArray());
        // Some points walked before the rest is taken, closed again.
        const size_t walked = want.empty() ? 0 : size_t(random()) % (want.size() + 1);
        TRkPtr<IDbPointEnumeration> partWalk = contour->GetDbPointEnumeration();
        for (size_t i = 0; i < walked; ++i) {
            CRealPt point;
            partWalk->Next(nullptr, point);
        }
        TRkPtr<CContourPtArray> rest = CContourPtArray::Create(nullptr);
        rest->AppendFrom(*partWalk, true);
        // Lowered before the first ASSERT, because a failed ASSERT returns from the test at once
        // and would leave coarse flattening raised for later tests.
        if (coarse)
            UBazInfo::LowerCoarseFlattening();
        ASSERT_EQ(whole.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            // A byte comparison tells 0.0 from -0.0, which == treats as equal.
            ASSERT_EQ(std::memcmp(&whole[i], &want[i], sizeof(FPoint)), 0) << "point " << i;
        }
        // The repeated point is the first of the rest, not of the contour: with five points and
        // two walked, points 2, 3 and 4 are followed by 2 again, four in all.
        std::vector<FPoint> wantRest(want.begin() + std::ptrdiff_t(walked), want.end());
        if (!wantRest.empty())
            wantRest.push_back(wantRest.front());
        const std::vector<FPoint> gotRest = PointsOf(*rest);
        ASSERT_EQ(gotRest.size(), wantRest.size());
        for (size_t i = 0; i < wantRest.size(); ++i) {
            ASSERT_EQ(std::memcmp(&gotRest[i], &wantRest[i], sizeof(FPoint)), 0) << "rest point " << i;
        }
    }
}
