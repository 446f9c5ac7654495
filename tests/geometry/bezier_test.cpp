#include "geometry/bezier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "framework/geometry/matrix.h"

namespace {

// The curve straight from the Bernstein form, in doubles: the reference the
// power-basis and de Casteljau code of the library is checked against.
FPoint BernsteinPoint(const CBezCubic& c, double t) {
    const double s = 1.0 - t;
    const double w0 = s * s * s;
    const double w1 = 3.0 * s * s * t;
    const double w2 = 3.0 * s * t * t;
    const double w3 = t * t * t;
    return {float(w0 * c.p0.x + w1 * c.c1.x + w2 * c.c2.x + w3 * c.p1.x),
            float(w0 * c.p0.y + w1 * c.c1.y + w2 * c.c2.y + w3 * c.p1.y)};
}

double BernsteinX(const CBezCubic& c, double t) {
    const double s = 1.0 - t;
    return s * s * s * c.p0.x + 3.0 * s * s * t * c.c1.x + 3.0 * s * t * t * c.c2.x +
           t * t * t * c.p1.x;
}

double BernsteinY(const CBezCubic& c, double t) {
    const double s = 1.0 - t;
    return s * s * s * c.p0.y + 3.0 * s * s * t * c.c1.y + 3.0 * s * t * t * c.c2.y +
           t * t * t * c.p1.y;
}

double Distance(const FPoint& a, const FPoint& b) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

// Smallest distance from p to the polyline start, points[0..count).
double DistanceToPolyline(const FPoint& start, const FPoint* points, int count, const FPoint& p) {
    double best = Distance(start, p);
    FPoint from = start;
    for (int i = 0; i < count; ++i) {
        const double dx = double(points[i].x) - from.x;
        const double dy = double(points[i].y) - from.y;
        const double lengthSquared = dx * dx + dy * dy;
        double s = 0.0;
        if (lengthSquared > 0.0)
            s = std::clamp(((double(p.x) - from.x) * dx + (double(p.y) - from.y) * dy) /
                               lengthSquared,
                           0.0, 1.0);
        best = std::min(best, std::hypot(from.x + s * dx - p.x, from.y + s * dy - p.y));
        from = points[i];
    }
    return best;
}

bool SameBits(const CBezCubic& a, const CBezCubic& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

CBezCubic RandomCubic(std::mt19937& random, float low, float high) {
    std::uniform_real_distribution<float> coordinate(low, high);
    CBezCubic c;
    for (FPoint* p : {&c.p0, &c.c1, &c.c2, &c.p1})
        *p = {coordinate(random), coordinate(random)};
    return c;
}

constexpr CBezCubic kArch = {{0, 0}, {0, 8}, {8, 8}, {8, 0}};

}  // namespace

TEST(BezierRange, MatchesHandValues) {
    // Worked by hand: (0, 10, 10, 0) is x = -30 t^2 + 30 t, peaking at t = 0.5
    // with 7.5; (0, -5, 5, 0) is x = -30 u^3 + 7.5 u with u = t - 1/2, whose
    // extremes at u = -+1/(2 sqrt 3) are -+5/(2 sqrt 3).
    const double extreme = 5.0 / (2.0 * std::sqrt(3.0));
    constexpr struct {
        double p0, c1, c2, p1;
        const char* why;
    } kCases[] = {
        {0, 10, 10, 0, "a control hump rises above both ends"},
        {0, 1, 2, 3, "controls inside the ends' range: no root is solved"},
        {3, 2, 1, 0, "falling ends keep their order"},
        {5, 5, 5, 5, "a constant coordinate"},
        {0, -5, 5, 0, "an S-shape dips below and rises above"},
    };
    const double wantLow[] = {0.0, 0.0, 0.0, 5.0, -extreme};
    const double wantHigh[] = {7.5, 3.0, 3.0, 5.0, extreme};
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(c.why);
        float low = -1.0f;
        float high = -1.0f;
        UBezier::GetRange(c.p0, c.c1, c.c2, c.p1, low, high);
        EXPECT_FLOAT_EQ(low, float(wantLow[i]));
        EXPECT_FLOAT_EQ(high, float(wantHigh[i]));
    }
}

TEST(BezierRange, InsideControlsGiveTheEndsExactly) {
    float low = 0.0f;
    float high = 0.0f;
    UBezier::GetRange(0.0, 1.0, 2.0, 3.0, low, high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 3.0f);
}

TEST(BezierBounds, EqualTheExtremesOfDenseSampling) {
    std::mt19937 random(12);
    constexpr int kSamples = 100000;
    for (int trial = 0; trial < 200; ++trial) {
        const CBezCubic cubic = RandomCubic(random, -100.0f, 100.0f);
        SCOPED_TRACE(trial);
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        for (int i = 0; i <= kSamples; ++i) {
            const double t = double(i) / kSamples;
            const double x = BernsteinX(cubic, t);
            const double y = BernsteinY(cubic, t);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        FRect bounds;
        UBezier::GetBounds(cubic, bounds);
        EXPECT_NEAR(bounds.left, minX, 1e-4);
        EXPECT_NEAR(bounds.right, maxX, 1e-4);
        EXPECT_NEAR(bounds.top, minY, 1e-4);
        EXPECT_NEAR(bounds.bottom, maxY, 1e-4);
    }
}

TEST(BezierTransform, NullMatrixLeavesTheCubicBitForBit) {
    // -0.0 and a NaN payload would change under any arithmetic.
    CBezCubic cubic = {{-0.0f, 1.5f}, {std::nanf("7"), 2.25f}, {3.0f, -0.0f}, {1e-40f, 7.0f}};
    const CBezCubic before = cubic;
    UBezier::Transform(cubic, nullptr);
    EXPECT_TRUE(SameBits(cubic, before));
}

TEST(BezierTransform, MapsEachPointThroughTheMatrix) {
    // x' = 2x + 10, y' = -y + 5, worked by hand for each point.
    const CMatrix3x3 matrix(2, 0, 0, 0, -1, 0, 10, 5, 1);
    CBezCubic cubic = {{1, 2}, {3, 4}, {-5, 6}, {0.5f, -8}};
    UBezier::Transform(cubic, &matrix);
    const CBezCubic want = {{12, 3}, {16, 1}, {0, -1}, {11, 13}};
    EXPECT_TRUE(SameBits(cubic, want));
}

TEST(BezierSinglePoint, NeedsAllFourPointsEqual) {
    constexpr struct {
        CBezCubic cubic;
        bool want;
        const char* why;
    } kCases[] = {
        {{{2, 3}, {2, 3}, {2, 3}, {2, 3}}, true, "four equal points"},
        {{{2, 3}, {2, 3}, {2, 3}, {2, 3.0001f}}, false, "the end differs in y"},
        {{{2, 3}, {2.5f, 3}, {2, 3}, {2, 3}}, false, "a control differs"},
        {{{0, 0}, {0, 0}, {5, 5}, {5, 5}}, false, "a line form"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UBezier::IsSinglePoint(c.cubic), c.want);
    }
}

TEST(BezierSplitHalf, MatchesHandValues) {
    constexpr struct {
        CBezCubic cubic, left, right;
        const char* why;
    } kCases[] = {
        {{{0, 0}, {0, 0}, {10, 4}, {10, 4}},
         {{0, 0}, {0, 0}, {5, 2}, {5, 2}},
         {{5, 2}, {5, 2}, {10, 4}, {10, 4}},
         "a line form halves into line forms meeting at the midpoint"},
        // l1 = (0, 4), h = (4, 8), r2 = (8, 4), l2 = (2, 6), r1 = (6, 6),
        // m = (4, 6) = B(0.5) = 3/8 (0, 8) + 3/8 (8, 8) + 1/8 (8, 0).
        {kArch,
         {{0, 0}, {0, 4}, {2, 6}, {4, 6}},
         {{4, 6}, {6, 6}, {8, 4}, {8, 0}},
         "a curve by de Casteljau"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CBezCubic left;
        CBezCubic right;
        UBezier::SplitHalf(c.cubic, left, right);
        EXPECT_TRUE(SameBits(left, c.left));
        EXPECT_TRUE(SameBits(right, c.right));
    }
}

TEST(BezierSplitHalf, HalvesTraceTheCurveAndMayOverlayTheInput) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 50; ++trial) {
        SCOPED_TRACE(trial);
        const CBezCubic cubic = RandomCubic(random, -50.0f, 50.0f);
        CBezCubic left;
        CBezCubic right;
        UBezier::SplitHalf(cubic, left, right);
        for (double s = 0.0; s <= 1.0; s += 0.125) {
            EXPECT_LT(Distance(BernsteinPoint(left, s), BernsteinPoint(cubic, s * 0.5)), 1e-4);
            EXPECT_LT(Distance(BernsteinPoint(right, s), BernsteinPoint(cubic, 0.5 + s * 0.5)),
                      1e-4);
        }
        for (const bool overlayLeft : {true, false}) {
            SCOPED_TRACE(overlayLeft ? "left overlays the input" : "right overlays the input");
            CBezCubic shared = cubic;
            CBezCubic other;
            if (overlayLeft)
                UBezier::SplitHalf(shared, shared, other);
            else
                UBezier::SplitHalf(shared, other, shared);
            EXPECT_TRUE(SameBits(shared, overlayLeft ? left : right));
            EXPECT_TRUE(SameBits(other, overlayLeft ? right : left));
        }
    }
}

TEST(BezierSubdivide, WritesTheLargestPowerOfTwoPiecesInOrder) {
    constexpr struct {
        int32_t limit;
        int32_t want;
    } kCases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {5, 4}, {8, 8}, {15, 8}, {16, 16}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.limit);
        // Exactly limit entries: a write past them is a sanitizer finding.
        std::vector<CBezCubic> pieces(size_t(std::max(c.limit, 1)));
        const int32_t count = UBezier::Subdivide(kArch, c.limit, pieces.data());
        ASSERT_EQ(count, c.want);
        if (count == 0)
            continue;
        EXPECT_EQ(pieces[0].p0.x, kArch.p0.x);
        EXPECT_EQ(pieces[0].p0.y, kArch.p0.y);
        EXPECT_EQ(pieces[count - 1].p1.x, kArch.p1.x);
        EXPECT_EQ(pieces[count - 1].p1.y, kArch.p1.y);
        for (int32_t i = 0; i < count; ++i) {
            if (i + 1 < count) {
                EXPECT_EQ(pieces[i].p1.x, pieces[i + 1].p0.x);
                EXPECT_EQ(pieces[i].p1.y, pieces[i + 1].p0.y);
            }
            // Equal parameter lengths: piece i's middle is B((i + 1/2) / count).
            const FPoint middle = BernsteinPoint(pieces[i], 0.5);
            EXPECT_LT(Distance(middle, BernsteinPoint(kArch, (i + 0.5) / count)), 1e-5);
        }
    }
}

TEST(BezierSubdivide, OnePieceIsACopy) {
    CBezCubic piece;
    ASSERT_EQ(UBezier::Subdivide(kArch, 1, &piece), 1);
    EXPECT_TRUE(SameBits(piece, kArch));
}

TEST(BezierFlatten, StraightAndFlatCubicsGiveOnePoint) {
    constexpr struct {
        CBezCubic cubic;
        const char* why;
    } kCases[] = {
        {{{0, 0}, {0, 0}, {10, 4}, {10, 4}}, "line form"},
        // |cross| = 10 * 0.04 = 0.4 <= 0.046875 * 10 for both controls.
        {{{0, 0}, {3, 0.04f}, {7, -0.04f}, {10, 0}}, "controls 0.04 off the chord"},
        {{{2, 2}, {2, 2}, {2, 2}, {2, 2}}, "a single point"},
        // Both crosses are 0: the test measures distance from the chord's
        // line, so the overshoot past the ends goes unseen.
        {{{0, 0}, {-5, 0}, {15, 0}, {10, 0}}, "collinear controls beyond the ends"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        FPoint points[UBezier::kFlattenBufferPoints];
        ASSERT_EQ(UBezier::Flatten(c.cubic, points), 1);
        EXPECT_EQ(points[0].x, c.cubic.p1.x);
        EXPECT_EQ(points[0].y, c.cubic.p1.y);
    }
}

TEST(BezierFlatten, ClosedChordWithControlsOnTheLineSplitsOnce) {
    // The whole piece has no chord and is split; by hand its halves are
    // (0,0) (5,0) (7.5,0) (7.5,0) and (7.5,0) (7.5,0) (5,0) (0,0), both flat.
    const CBezCubic cubic = {{0, 0}, {10, 0}, {10, 0}, {0, 0}};
    FPoint points[UBezier::kFlattenBufferPoints];
    ASSERT_EQ(UBezier::Flatten(cubic, points), 2);
    EXPECT_EQ(points[0].x, 7.5f);
    EXPECT_EQ(points[0].y, 0.0f);
    EXPECT_EQ(points[1].x, 0.0f);
    EXPECT_EQ(points[1].y, 0.0f);
}

TEST(BezierFlatten, StopsAtSixHalvings) {
    // Pieces of a curve a million units across are still hundreds of units
    // off their chords after five halvings, so every branch reaches depth 6.
    const CBezCubic huge = {{0, 0}, {1e6f, 1e6f}, {-1e6f, 1e6f}, {0, 0}};
    FPoint points[UBezier::kFlattenBufferPoints];
    ASSERT_EQ(UBezier::Flatten(huge, points), UBezier::kFlattenMaxPoints);
    EXPECT_EQ(points[63].x, 0.0f);
    EXPECT_EQ(points[63].y, 0.0f);
}

TEST(BezierFlatten, PointsAreCurvePointsAtDyadicParameters) {
    // Every accepted piece ends at a parameter k/64, so the points must be
    // B(k/64) for strictly increasing k, the last one k = 64.
    std::mt19937 random(5);
    for (int trial = 0; trial < 100; ++trial) {
        // Tight S-curves and loops among them.
        const CBezCubic cubic = RandomCubic(random, 0.0f, 30.0f);
        SCOPED_TRACE(trial);
        FPoint points[UBezier::kFlattenBufferPoints];
        const int32_t count = UBezier::Flatten(cubic, points);
        ASSERT_GE(count, 1);
        ASSERT_LE(count, UBezier::kFlattenMaxPoints);
        EXPECT_EQ(points[count - 1].x, cubic.p1.x);
        EXPECT_EQ(points[count - 1].y, cubic.p1.y);
        int k = 0;
        for (int32_t i = 0; i < count; ++i) {
            do {
                ++k;
            } while (k <= 64 && Distance(points[i], BernsteinPoint(cubic, k / 64.0)) > 1e-4);
            ASSERT_LE(k, 64) << "point " << i << " is no later curve point";
        }
    }
}

TEST(BezierFlatten, FlatPiecesFollowTheCurve) {
    // With controls between the ends, each accepted piece has its controls
    // within 0.046875 L / |chord| <= 0.0525 of the chord (L overestimates the
    // chord by up to 12%), so the curve stays within 3/4 of that.
    const CBezCubic cubics[] = {
        {{0, 0}, {0, 30}, {30, 30}, {30, 0}},
        {{0, 0}, {40, 10}, {-10, 20}, {30, 30}},
        {{100, 0}, {100, 55.22847f}, {55.22847f, 100}, {0, 100}},
    };
    for (const CBezCubic& cubic : cubics) {
        FPoint points[UBezier::kFlattenBufferPoints];
        const int32_t count = UBezier::Flatten(cubic, points);
        ASSERT_LT(count, UBezier::kFlattenMaxPoints);
        for (int i = 0; i <= 2000; ++i) {
            const FPoint p = BernsteinPoint(cubic, i / 2000.0);
            EXPECT_LT(DistanceToPolyline(cubic.p0, points, count, p), 0.04);
        }
    }
}

TEST(BezierLength, MatchesTheArcLength) {
    // Reference: Simpson's rule on |B'(t)| with 20000 intervals, in doubles.
    auto arcLength = [](const CBezCubic& c) {
        auto speed = [&c](double t) {
            const double s = 1.0 - t;
            const double dx = 3.0 * (s * s * (double(c.c1.x) - c.p0.x) +
                                     2.0 * s * t * (double(c.c2.x) - c.c1.x) +
                                     t * t * (double(c.p1.x) - c.c2.x));
            const double dy = 3.0 * (s * s * (double(c.c1.y) - c.p0.y) +
                                     2.0 * s * t * (double(c.c2.y) - c.c1.y) +
                                     t * t * (double(c.p1.y) - c.c2.y));
            return std::hypot(dx, dy);
        };
        constexpr int kIntervals = 20000;
        const double h = 1.0 / kIntervals;
        double sum = speed(0.0) + speed(1.0);
        for (int i = 1; i < kIntervals; ++i)
            sum += speed(i * h) * (i % 2 == 1 ? 4.0 : 2.0);
        return sum * h / 3.0;
    };
    // A quarter circle of radius 100 drawn with the usual 0.5523 handles.
    const CBezCubic quarter = {{100, 0}, {100, 55.22847f}, {55.22847f, 100}, {0, 100}};
    const CBezCubic line = {{0, 0}, {0, 0}, {3, 4}, {3, 4}};
    const CBezCubic point = {{2, 2}, {2, 2}, {2, 2}, {2, 2}};
    EXPECT_NEAR(UBezier::GetLength(quarter), arcLength(quarter), 0.05);
    EXPECT_DOUBLE_EQ(UBezier::GetLength(line), 5.0);
    EXPECT_EQ(UBezier::GetLength(point), 0.0);
    std::mt19937 random(6);
    for (int trial = 0; trial < 50; ++trial) {
        const CBezCubic cubic = RandomCubic(random, 0.0f, 100.0f);
        // Chords fall short of the arc: by at most a few hundredths per
        // flat piece, more only where the depth cap cut the halving short.
        const double length = UBezier::GetLength(cubic);
        const double want = arcLength(cubic);
        EXPECT_LE(length, want + 1e-6);
        EXPECT_GT(length, want * 0.99);
    }
}

TEST(BezierNearestParam, SinglePointAnswersZeroOrMinusTheLimit) {
    const CBezCubic point = {{2, 2}, {2, 2}, {2, 2}, {2, 2}};
    EXPECT_EQ(UBezier::FindNearestParam(point, {5, 6}, 5.0), 0.0);  // exactly 5 away
    EXPECT_EQ(UBezier::FindNearestParam(point, {5, 6}, 4.5), -4.5);
}

TEST(BezierNearestParam, FindsTheParameterOfACurvePoint) {
    constexpr struct {
        CBezCubic cubic;
        FPoint point;
        double limit;
        double want;
        const char* why;
    } kCases[] = {
        // B(0.25) = 27/64 (0, 10) + 9/64 (10, 10) + 1/64 (10, 0).
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {1.5625f, 5.625f}, 1.0, 0.25, "on the curve"},
        // The parameter comes from y: t = 3/10, line point (3, 3), 2 away.
        {{{0, 0}, {0, 0}, {10, 10}, {10, 10}}, {5, 3}, 10.0, 0.3, "beside a straight cubic"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_NEAR(UBezier::FindNearestParam(c.cubic, c.point, c.limit), c.want, 1e-6);
    }
}

TEST(BezierNearestParam, FarPointsGiveNegativeResults) {
    const CBezCubic arch = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // Inside the control box, 2.5 above the curve's top (5, 7.5).
    EXPECT_DOUBLE_EQ(UBezier::FindNearestParam(arch, {5, 10}, 1.0), -1.0);
    // Outside the control box.
    EXPECT_DOUBLE_EQ(UBezier::FindNearestParam(arch, {5, 12}, 3.0), -3.0);
    // The straight case measures beyond the limit and hands it back negated:
    // t = 0.1 from y, line point (1, 1), 8 away.
    const CBezCubic diagonal = {{0, 0}, {0, 0}, {10, 10}, {10, 10}};
    EXPECT_DOUBLE_EQ(UBezier::FindNearestParam(diagonal, {9, 1}, 1.0), -8.0);
}
