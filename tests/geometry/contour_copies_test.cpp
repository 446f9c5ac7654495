/*
 * Checks operations on whole contours: copying ranges, reversing, measuring bounds and length, and
 * turning curves into corners. Small contours are built by the support helpers, put through one
 * operation, and read back as anchors, handles, pen samples and flags. Copies and reversals yield
 * new contours, while CopyFrom and ConvertCurvesToPoints change the contour they are called on, so
 * a test that needs the old state takes a clone or holds a point first. Bounds are checked both by
 * hand and against dense sampling of random curves.
 */
#include "geometry/contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "contour_test_support.h"
#include "framework/geometry/matrix.h"

namespace {

// Reads just the first sample of each point, so two contours whose longer runs differ further in
// can still give equal lists.
std::vector<uint8_t> FirstPressures(const CContour& contour) {
    std::vector<uint8_t> pressures;
    for (int32_t i = 0; i < contour.GetPointCount(); ++i)
        pressures.push_back(contour.GetPoint(i)->GetFirstBazInfo().pressure);
    return pressures;
}

}  // namespace

// On a closed contour of 5, start 3 with count 3 reads indices 3, 4 and 5 mod 5 = 0, and start -1
// reads 4. A count of 10 is cut to 5 when closed, and to the two points left before the end when
// open.
TEST(ContourCopies, RangesWrapAndCloseOnlyWhenWhole) {
    const struct {
        bool closed;
        int32_t start, count;
        std::initializer_list<float> want;
        bool copyClosed;
    } kCases[] = {
        {true, 3, 3, {3, 4, 0}, false},
        {true, 3, 10, {3, 4, 0, 1, 2}, true},
        {false, 3, 10, {3, 4}, false},
        {false, 0, 5, {0, 1, 2, 3, 4}, false},
        {true, -1, 1, {4}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.count);
        TRkPtr<CContour> copy = CornerContour(5, c.closed)->CopyRange(nullptr, c.start, c.count);
        EXPECT_EQ(AnchorsX(*copy), std::vector<float>(c.want));
        EXPECT_EQ(copy->IsClosed(), c.copyClosed);
    }
    // An open contour does not wrap, so start 5 of 5 points is an error rather than point 0.
    EXPECT_EQ(CodeOf([] { CornerContour(5, false)->CopyRange(nullptr, 5, 1); }), EBadParam::kCode);
    TRkPtr<CContour> empty = CornerContour(0, true)->CopyRange(nullptr, 0, 3);
    EXPECT_EQ(empty->GetPointCount(), 0);
    EXPECT_TRUE(empty->IsClosed());  // every one of no points, kept as it stands

    // The copy owns new points: editing it leaves the source alone.
    TRkPtr<CContour> source = CornerContour(2, false);
    CMatrix3x3 scale;
    scale.SetScale(2, 3);
    TRkPtr<CContour> scaled = source->CloneTransformed(&scale);
    // Point 1 has y = 10 in the source, and the y scale of 3 makes it 30.
    EXPECT_EQ(scaled->GetPoint(1)->GetBezPt().anchor.y, 30.0f);
    scaled->GetPoint(0)->SetSeed(99);
    EXPECT_EQ(source->GetPoint(0)->GetSeed(), 0);
}

TEST(ContourCopies, CopyFromKeepsTheClosedFlagAndServesItself) {
    TRkPtr<CContour> target = CornerContour(1, true);
    // The one-point target takes over the three points but not the open state of the source, which
    // is a temporary held only until this statement ends.
    target->CopyFrom(CornerContour(3, false).Get());
    EXPECT_EQ(AnchorsX(*target), (std::vector<float>{0, 1, 2}));
    EXPECT_TRUE(target->IsClosed());
    // Holding the old point keeps its address in use, so the inequality below proves that a new
    // point was made and cannot be upset by reused memory.
    TRkPtr<CBazInfoList> before = target->GetPoint(0);
    // Copying a contour onto itself must not empty it before its points have been read.
    target->CopyFrom(target.Get());
    EXPECT_EQ(AnchorsX(*target), (std::vector<float>{0, 1, 2}));
    EXPECT_NE(target->GetPoint(0).Get(), before.Get());
    EXPECT_EQ(CodeOf([&] { target->CopyFrom(nullptr); }), EInternalError::kCode);
}

// s1, s2, s3 on points 0, 1, 2: reversed, each segment keeps its own run.
// Open: the segments 1->2 (s2..s3) and 0->1 (s1..s2) become 2->1 (s3..s2)
// and 1->0 (s2..s1), so the new points carry s3, s2, s1.
TEST(ContourReversal, EachSegmentKeepsItsPenData) {
    // Closed and open contours reverse to the same order, last point first: a closed one does not
    // keep point 0 in front.
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed);
        TRkPtr<CContour> contour = ContourOf({Curved({0, 1}, {0, 0}, {2, 2}), Corner(10, 0), Corner(20, 0)}, closed);
        contour->GetPoint(0)->SetSingleBazInfo(Pressure(1));
        contour->GetPoint(1)->SetSingleBazInfo(Pressure(2));
        contour->GetPoint(2)->SetSingleBazInfo(Pressure(3));
        TRkPtr<CContour> reversed = contour->Reversed();
        EXPECT_EQ(reversed->IsClosed(), closed);
        EXPECT_EQ(AnchorsX(*reversed), (std::vector<float>{20, 10, 0}));
        EXPECT_EQ(FirstPressures(*reversed), (std::vector<uint8_t>{3, 2, 1}));
        // Running the curve backwards swaps the handles: the old successor (2, 2) is now the
        // predecessor, and the old predecessor (0, 1) the successor.
        EXPECT_EQ(reversed->GetPoint(2)->GetBezPt().predecessor.x, 2.0f);
        EXPECT_EQ(reversed->GetPoint(2)->GetBezPt().successor.y, 1.0f);
    }

    // Four samples a0..a3 on point 0 of 0 -> 1 (b's first is b0): reversed,
    // point 1 starts the segment with b0, a3, a2, a1 and point 0 ends it
    // with a0. Reversing again gives the original runs back.
    TRkPtr<CContour> contour = ContourOf({Corner(0, 0), Corner(10, 0)}, false);
    const CBazInfo four[4] = {Pressure(10), Pressure(11), Pressure(12), Pressure(13)};
    contour->GetPoint(0)->SetBazInfos(4, four);
    contour->GetPoint(1)->SetSingleBazInfo(Pressure(20));
    TRkPtr<CContour> reversed = contour->Reversed();
    CBazInfo out[kMaxSegmentSamples];
    // Index 0 is now the old point 1. The slot holding a3's neighbour a2 is not compared here, but
    // the double reversal below checks the full run.
    ASSERT_EQ(reversed->GetPointBazInfos(0, out, nullptr), 4);
    EXPECT_EQ(out[0].pressure, 20);
    EXPECT_EQ(out[1].pressure, 13);
    EXPECT_EQ(out[3].pressure, 11);
    EXPECT_EQ(reversed->GetPointBazInfos(1, out, nullptr), 1);
    EXPECT_EQ(out[0].pressure, 10);
    TRkPtr<CContour> twice = reversed->Reversed();
    ASSERT_EQ(twice->GetPointBazInfos(0, out, nullptr), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i].pressure, 10 + i);
}

TEST(ContourBounds, AreTheCurvesOwnBox) {
    FRect bounds;
    // With no points the box comes back inverted, its left at 32000 and its bottom at -32000, so
    // callers must not use it as a real area.
    CornerContour(0, false)->GetBounds(nullptr, bounds);
    EXPECT_EQ(bounds.left, 32000.0f);
    EXPECT_EQ(bounds.bottom, -32000.0f);

    // Handles at y = 40 pull the curve to y = 30 only: 3/4 of the way.
    TRkPtr<CContour> bulge = ContourOf({Curved({0, 0}, {0, 0}, {0, 40}), Curved({10, 40}, {10, 0}, {10, 0})}, false);
    bulge->GetBounds(nullptr, bounds);
    EXPECT_FLOAT_EQ(bounds.bottom, 30.0f);
    FRect control;
    // The control box takes in the handles themselves, so it reaches 40 where the curve stops at
    // 30. It encloses the curve but may be larger.
    bulge->GetControlBounds(control);
    EXPECT_EQ(control.bottom, 40.0f);

    // A lone point has no segment, yet it still counts: its box has no width and sits at the
    // shifted position (5, -5).
    CMatrix3x3 shift;
    shift.SetTranslation(5, -5);
    CornerContour(1, false)->GetBounds(&shift, bounds);
    EXPECT_EQ(bounds.left, 5.0f);
    EXPECT_EQ(bounds.right, 5.0f);
    EXPECT_EQ(bounds.top, -5.0f);
}

// Random closed cubic contours against dense sampling of B(t) in double.
TEST(ContourBounds, MatchDenseSamplingOfRandomCurves) {
    // The fixed seed makes a failure repeatable on one toolchain. The distribution's results and
    // the order in which call arguments are evaluated may differ on another, so no expected value
    // may depend on particular curves.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<CBezPt> points;
        for (int i = 0; i < 4; ++i)
            points.push_back(Curved({coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)},
                                    {coordinate(random), coordinate(random)}));
        TRkPtr<CContour> contour = CContour::CreateSized(0);
        contour->InsertBezPts(0, 4, points.data(), nullptr, nullptr, nullptr, 0, nullptr);
        // Closing adds the segment from point 3 back to point 0, which the sampling below reaches
        // through (i + 1) % 4.
        contour->SetClosed(true, false);
        FRect bounds;
        contour->GetBounds(nullptr, bounds);
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
        for (int i = 0; i < 4; ++i) {
            const CBezPt& a = points[size_t(i)];
            const CBezPt& b = points[size_t((i + 1) % 4)];
            for (int step = 0; step <= 20000; ++step) {
                const double t = step / 20000.0;
                const double u = 1 - t;
                const double x = u * u * u * a.anchor.x + 3 * u * u * t * a.successor.x +
                                 3 * u * t * t * b.predecessor.x + t * t * t * b.anchor.x;
                const double y = u * u * u * a.anchor.y + 3 * u * u * t * a.successor.y +
                                 3 * u * t * t * b.predecessor.y + t * t * t * b.anchor.y;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        // Sampling can miss an extreme only slightly: the second derivative is at most 6 * 400 =
        // 2400 and the nearest sample at most 0.000025 away in t, giving an error below 0.000001.
        // The rest of the tolerance is for float rounding.
        EXPECT_NEAR(bounds.left, left, 1e-4);
        EXPECT_NEAR(bounds.top, top, 1e-4);
        EXPECT_NEAR(bounds.right, right, 1e-4);
        EXPECT_NEAR(bounds.bottom, bottom, 1e-4);
    }
}

TEST(ContourQueries, LengthUniformSamplesAndPlainPoints) {
    // A closed 3-4-5 triangle.
    TRkPtr<CContour> triangle = ContourOf({Corner(0, 0), Corner(3, 0), Corner(3, 4)}, true);
    // The closing edge counts: 3 + 4 + 5 = 12, where the open path would give 7.
    EXPECT_DOUBLE_EQ(triangle->GetLength(), 12.0);
    EXPECT_DOUBLE_EQ(CornerContour(1, true)->GetLength(), 0.0);

    // A starting value unlike the default shows that the query really writes its result.
    CBazInfo sample = Pressure(1);
    EXPECT_TRUE(triangle->GetUniformBazInfo(sample));
    ExpectSample(sample, kDefaultBazInfo);
    EXPECT_TRUE(triangle->AreAllPointsPlain());
    triangle->SetBazInfoAll(Pressure(7));
    EXPECT_TRUE(triangle->GetUniformBazInfo(sample));
    EXPECT_EQ(sample.pressure, 7);
    triangle->GetPoint(2)->SetSingleBazInfo(Pressure(8));
    EXPECT_FALSE(triangle->GetUniformBazInfo(sample));
    // Making all pressures 7 again removes the difference left by the 8, so the next false answer
    // comes from the stored real point.
    triangle->SetBazInfoAll(Pressure(7));
    CRealPt stored[1];
    triangle->GetPoint(1)->SetRealPts(1, stored);
    EXPECT_FALSE(triangle->GetUniformBazInfo(sample));
    EXPECT_FALSE(triangle->AreAllPointsPlain());
    // An empty contour counts as uniform but leaves the sample untouched at 99, so a caller has to
    // set it beforehand or check the point count.
    sample = Pressure(99);
    EXPECT_TRUE(CornerContour(0, false)->GetUniformBazInfo(sample));
    EXPECT_EQ(sample.pressure, 99);
}

TEST(ContourConversion, CurvesBecomeCornersAtTheFlattenedPoints) {
    TRkPtr<CContour> plain = CornerContour(3, true);
    // Holding the first point lets the address check below show that a contour without curves
    // keeps its own points.
    TRkPtr<CBazInfoList> first = plain->GetPoint(0);
    plain->ConvertCurvesToPoints(true, nullptr, nullptr);
    EXPECT_EQ(plain->GetPointCount(), 3);
    EXPECT_EQ(plain->GetPoint(0).Get(), first.Get());

    // A closed two-point curve: the flattened polygon ends on the first
    // anchor again, and anchor index 1 maps to the corner made from it.
    TRkPtr<CContour> lens = ContourOf({Curved({0, -20}, {0, 0}, {0, 20}), Curved({40, 20}, {40, 0}, {40, -20})}, true);
    lens->GetPoint(0)->SetSeed(300);
    // Both indices go in as positions in the old contour and come out as positions in the new one.
    // They need not be in ascending order.
    int32_t indexA = 1;
    int32_t indexB = 0;
    lens->ConvertCurvesToPoints(true, &indexA, &indexB);
    const int32_t n = lens->GetPointCount();
    ASSERT_GT(n, 4);
    EXPECT_TRUE(lens->IsClosed());
    EXPECT_TRUE(lens->AreAllPointsPlain());
    // The contour stays closed as well, so its closing edge runs between two equal anchors and has
    // no length.
    EXPECT_EQ(lens->GetPoint(n - 1)->GetBezPt().anchor.x, 0.0f);
    EXPECT_EQ(lens->GetPoint(n - 1)->GetBezPt().anchor.y, 0.0f);
    EXPECT_EQ(indexB, 0);
    ASSERT_GT(indexA, 0);
    EXPECT_EQ(lens->GetPoint(indexA)->GetBezPt().anchor.x, 40.0f);
    EXPECT_EQ(lens->GetPoint(indexA)->GetBezPt().anchor.y, 0.0f);
    // Corners made from the inside of a curve are not key points, which lets anchors be told apart
    // after flattening.
    int32_t keys = 0;
    for (int32_t i = 0; i < n; ++i)
        keys += lens->GetPoint(i)->IsKeyPoint() ? 1 : 0;
    EXPECT_EQ(keys, 3);  // both anchors and the repeated first
    EXPECT_EQ(lens->GetPoint(0)->GetSeed(), 300);
    EXPECT_EQ(lens->GetPoint(1)->GetSeed(), 301);

    // The coarse counter gives fewer points.
    TRkPtr<CContour> fine = ContourOf({Curved({0, -20}, {0, 0}, {0, 20}), Curved({40, 20}, {40, 0}, {40, -20})}, true);
    // Conversion works in place, so the clone has to be taken while the curves still exist.
    TRkPtr<CContour> coarse = fine->Clone();
    fine->ConvertCurvesToPoints(false, nullptr, nullptr);
    {
        // The guard's scope covers just this conversion; the fine one above has to run outside it,
        // or both would be flattened alike.
        CCoarseFlatteningGuard guard;
        coarse->ConvertCurvesToPoints(false, nullptr, nullptr);
    }
    EXPECT_LT(coarse->GetPointCount(), fine->GetPointCount());
}
