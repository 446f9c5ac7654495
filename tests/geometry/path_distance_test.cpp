#include "geometry/path_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/path_engine.h"
#include "geometry/path_test_support.h"

namespace {

// The cubic from its Bernstein form in doubles: the independent reference.
void BernsteinPoint(const EngineCubic& c, double t, double& x, double& y) {
    const double s = 1.0 - t;
    const double w0 = s * s * s;
    const double w1 = 3.0 * s * s * t;
    const double w2 = 3.0 * s * t * t;
    const double w3 = t * t * t;
    x = w0 * c.p0.x + w1 * c.c1.x + w2 * c.c2.x + w3 * c.p3.x;
    y = w0 * c.p0.y + w1 * c.c1.y + w2 * c.c2.y + w3 * c.p3.y;
}

double DistanceAt(const EngineCubic& c, double t, const FPoint& q) {
    double x = 0.0;
    double y = 0.0;
    BernsteinPoint(c, t, x, y);
    return std::hypot(x - q.x, y - q.y);
}

// Brute force: the smallest of 4001 samples, then a golden-section search in
// the two sample steps around it.
double BruteForceDistance(const EngineCubic& c, const FPoint& q) {
    constexpr int kSamples = 4000;
    int bestIndex = 0;
    double best = DistanceAt(c, 0.0, q);
    for (int i = 1; i <= kSamples; ++i) {
        const double d = DistanceAt(c, double(i) / kSamples, q);
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    double low = std::max(0.0, double(bestIndex - 1) / kSamples);
    double high = std::min(1.0, double(bestIndex + 1) / kSamples);
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int step = 0; step < 60; ++step) {
        const double a = high - ratio * (high - low);
        const double b = low + ratio * (high - low);
        if (DistanceAt(c, a, q) < DistanceAt(c, b, q))
            high = b;
        else
            low = a;
    }
    return std::min(best, DistanceAt(c, (low + high) / 2.0, q));
}

// The segments of a path as the engine stores them, lines as line-form
// cubics, gathered through the enumeration.
struct SegmentList {
    std::vector<EngineCubic> cubics;
    std::vector<FPoint> starts;  // contour starts, points of the path too
    FPoint current;
};

SegmentList CollectSegments(EnginePath* path) {
    SegmentList list;
    UPathEngine::EnumerateCallbacks callbacks;
    callbacks.moveTo = [](float x, float y, void* data) {
        auto& l = *static_cast<SegmentList*>(data);
        l.current = {x, y};
        l.starts.push_back(l.current);
    };
    callbacks.lineTo = [](float x, float y, void* data) {
        auto& l = *static_cast<SegmentList*>(data);
        l.cubics.push_back({l.current, l.current, {x, y}, {x, y}});
        l.current = {x, y};
    };
    callbacks.curveTo = [](float c1x, float c1y, float c2x, float c2y, float x, float y,
                           void* data) {
        auto& l = *static_cast<SegmentList*>(data);
        l.cubics.push_back({l.current, {c1x, c1y}, {c2x, c2y}, {x, y}});
        l.current = {x, y};
    };
    UPathEngine::Enumerate(path, callbacks, &list);
    return list;
}

double BruteForcePathDistance(const SegmentList& list, const FPoint& q) {
    double best = 1e300;
    for (const FPoint& start : list.starts)
        best = std::min(best, std::hypot(double(start.x) - q.x, double(start.y) - q.y));
    for (const EngineCubic& cubic : list.cubics)
        best = std::min(best, BruteForceDistance(cubic, q));
    return best;
}

// A circle of radius r around the origin from four cubics with the usual
// 0.5523 r handles.
void AddCircle(EnginePath* path, float r) {
    const float k = 0.5522847f * r;
    UPathEngine::MoveTo(path, r, 0);
    UPathEngine::CurveTo(path, r, k, k, r, 0, r);
    UPathEngine::CurveTo(path, -k, r, -r, k, -r, 0);
    UPathEngine::CurveTo(path, -r, -k, -k, -r, 0, -r);
    UPathEngine::CurveTo(path, k, -r, r, -k, r, 0);
    UPathEngine::ClosePath(path);
}

class PathDistance : public PathEngineTest {};

}  // namespace

TEST(QuarticRoots, MatchesFactoredPolynomials) {
    constexpr struct {
        double a, b, c, d, e;
        int count;
        float want[4];
        const char* why;
    } kCases[] = {
        {1, 0, -5, 0, 4, 4, {-2, -1, 1, 2}, "(t^2 - 1)(t^2 - 4)"},
        {2, 0, -10, 0, 8, 4, {-2, -1, 1, 2}, "the same scaled by 2"},
        {1, -10, 35, -50, 24, 4, {1, 2, 3, 4}, "(t - 1)(t - 2)(t - 3)(t - 4)"},
        {1, 0, 0, 0, -1, 2, {-1, 1}, "t^4 - 1: the resolvent root makes R = 0"},
        {1, 0, 0, 0, 1, 0, {}, "t^4 + 1 has no real root"},
        {0, 1, -6, 11, -6, 3, {1, 2, 3}, "no quartic term: the cubic, sorted"},
        {1, 2, -13, -14, 24, 4, {-4, -2, 1, 3}, "(t + 4)(t + 2)(t - 1)(t - 3)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        float roots[4] = {9, 9, 9, 9};
        const int16_t count = UPathEngine::SolveQuartic(c.a, c.b, c.c, c.d, c.e, roots);
        ASSERT_EQ(count, c.count);
        for (int i = 0; i < count; ++i)
            EXPECT_NEAR(roots[i], c.want[i], 1e-5) << "root " << i;
    }
}

TEST(QuarticRoots, ResolventRootThatKeepsRReal) {
    // t^2 (t^2 + t + 5): the resolvent y^3 - 5 y^2 has roots 0, 0 and 5; only
    // y = 5 gives R^2 = 1/4 - 5 + y >= 0. The real roots are the double 0.
    float roots[4] = {9, 9, 9, 9};
    const int16_t count = UPathEngine::SolveQuartic(1, 1, 5, 0, 0, roots);
    ASSERT_GE(count, 1);
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(roots[i], 0.0f, 1e-6);
}

TEST(QuarticRoots, FindsSeparatedRandomRoots) {
    std::mt19937 random(21);
    std::uniform_real_distribution<double> rootValue(-3.0, 3.0);
    std::uniform_real_distribution<double> scale(0.01, 100.0);
    for (int trial = 0; trial < 500; ++trial) {
        double r[4];
        for (double& v : r)
            v = rootValue(random);
        std::sort(r, r + 4);
        if (r[1] - r[0] < 0.1 || r[2] - r[1] < 0.1 || r[3] - r[2] < 0.1)
            continue;
        // Expand s (t - r0)(t - r1)(t - r2)(t - r3).
        double p[5] = {1, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            for (int j = i + 1; j > 0; --j)
                p[j] -= r[i] * p[j - 1];
        }
        const double s = scale(random);
        float roots[4];
        SCOPED_TRACE(trial);
        ASSERT_EQ(UPathEngine::SolveQuartic(s * p[0], s * p[1], s * p[2], s * p[3], s * p[4],
                                            roots),
                  4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(roots[i], r[i], 1e-3);
    }
}

TEST(QuinticBisection, ConvergesOnTheBracketedRoot) {
    // (t - 0.3)(t^2 + 1)(t^2 + 2) = t^5 - 0.3 t^4 + 3 t^3 - 0.9 t^2 + 2 t - 0.6,
    // rising through 0 at 0.3; its slope there is about 2.3, so |value| <=
    // 0.001 puts the answer within 0.0005.
    const double rising[6] = {1, -0.3, 3, -0.9, 2, -0.6};
    const double falling[6] = {-1, 0.3, -3, 0.9, -2, 0.6};
    EXPECT_NEAR(UPathEngine::BisectQuintic(rising, 0.0, 1.0, 1.0), 0.3, 5e-4);
    EXPECT_NEAR(UPathEngine::BisectQuintic(falling, 0.0, 1.0, -1.0), 0.3, 5e-4);
    // An interval already narrower than 1e-4 gives its midpoint.
    EXPECT_DOUBLE_EQ(UPathEngine::BisectQuintic(rising, 0.5, 0.50005, 1.0), 0.500025);
}

TEST(QuinticBisection, EndsOnBoundsThatAreNotFinite) {
    // The interval never narrows and the value never gets small: the step cap
    // alone ends the loop, leaving the infinite midpoint.
    const double k[6] = {1, 0, 0, 0, 0, -0.5};
    EXPECT_TRUE(std::isinf(UPathEngine::BisectQuintic(k, 0.0, INFINITY, 1.0)));
}

TEST(SegmentDistance, ProjectsOntoTheSegment) {
    constexpr struct {
        FPoint a, b, q, foot;
        double squared;
        const char* why;
    } kCases[] = {
        {{0, 0}, {10, 0}, {4, 3}, {4, 0}, 9, "inside: the perpendicular foot"},
        {{0, 0}, {10, 0}, {-3, 4}, {0, 0}, 25, "behind the start"},
        {{0, 0}, {10, 0}, {13, -4}, {10, 0}, 25, "beyond the end"},
        {{2, 2}, {2, 2}, {5, 6}, {2, 2}, 25, "a zero-length segment"},
        {{0, 0}, {4, 4}, {0, 4}, {2, 2}, 8, "a diagonal"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        FPoint foot = {-1, -1};
        EXPECT_DOUBLE_EQ(UPathEngine::SegmentDistance(c.a, c.b, c.q, foot), c.squared);
        EXPECT_EQ(foot.x, c.foot.x);
        EXPECT_EQ(foot.y, c.foot.y);
    }
}

TEST(CurveDistanceToCubic, SinglePointIsExact) {
    const EngineCubic point = {{2, 2}, {2, 2}, {2, 2}, {2, 2}};
    bool exact = false;
    FPoint nearest = {0, 0};
    EXPECT_DOUBLE_EQ(UPathEngine::CurveDistance(exact, point, {5, 6}, nearest, {0, 0}), 25.0);
    EXPECT_TRUE(exact);
    EXPECT_EQ(nearest.x, 2.0f);
    EXPECT_EQ(nearest.y, 2.0f);
}

TEST(CurveDistanceToCubic, FindsTheInnerNearestPoint) {
    // Above the arch's top B(0.5) = (4, 6) by symmetry: 4 away.
    const EngineCubic arch = {{0, 0}, {0, 8}, {8, 8}, {8, 0}};
    bool exact = true;
    FPoint nearest = {0, 0};
    const double squared = UPathEngine::CurveDistance(exact, arch, {4, 10}, nearest, {0, 0});
    EXPECT_FALSE(exact);
    EXPECT_NEAR(std::sqrt(squared), 4.0, 1e-6);
    EXPECT_NEAR(nearest.x, 4.0f, 1e-3);
    EXPECT_NEAR(nearest.y, 6.0f, 1e-6);
}

TEST(CurveDistanceToCubic, EndsTieToTheStartWithoutTheHint) {
    // Every inner point of this arch lies farther from q than the nearer end
    // (by dense sampling, at least 0.003 more squared), so the ends decide:
    // the end point only when strictly nearer, and the hint is not asked.
    const EngineCubic arch = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    constexpr struct {
        FPoint q, hint, want;
        double squared;
        const char* why;
    } kCases[] = {
        {{5, -5}, {10, 0}, {0, 0}, 50, "both ends 50 away: the start, though the hint is the end"},
        {{6, -5}, {0, 0}, {10, 0}, 41, "the end at 41 beats the start at 61"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        bool exact = true;
        FPoint nearest = {-1, -1};
        EXPECT_EQ(UPathEngine::CurveDistance(exact, arch, c.q, nearest, c.hint), c.squared);
        EXPECT_FALSE(exact);
        EXPECT_EQ(nearest.x, c.want.x);
        EXPECT_EQ(nearest.y, c.want.y);
    }
}

namespace {

// Random quadratics raised to cubics (controls 2/3 of the way from each end
// to the quadratic's control), with the x of control 1 and the y of control 2
// moved by wobble, measured from random points against brute force.
void CheckNearlyQuadraticCubics(uint32_t seed, double base, double wobble) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    std::uniform_real_distribution<double> offset(-20.0, 120.0);
    for (int trial = 0; trial < 150; ++trial) {
        const double x0 = base + coordinate(random), y0 = base + coordinate(random);
        const double qx = base + coordinate(random), qy = base + coordinate(random);
        const double x3 = base + coordinate(random), y3 = base + coordinate(random);
        const EngineCubic cubic = {
            {float(x0), float(y0)},
            {float(x0 + 2.0 / 3.0 * (qx - x0) + wobble), float(y0 + 2.0 / 3.0 * (qy - y0))},
            {float(x3 + 2.0 / 3.0 * (qx - x3)), float(y3 + 2.0 / 3.0 * (qy - y3) - wobble)},
            {float(x3), float(y3)}};
        const FPoint q = {float(base + offset(random)), float(base + offset(random))};
        SCOPED_TRACE(trial);
        bool exact = false;
        FPoint nearest;
        const double found = std::sqrt(UPathEngine::CurveDistance(exact, cubic, q, nearest, q));
        EXPECT_NEAR(found, BruteForceDistance(cubic, q), 1e-3);
    }
}

}  // namespace

TEST(CurveDistanceToCubic, DegreeElevatedQuadraticsMatchBruteForce) {
    // Rounded to floats, the cubic coefficient of an elevated quadratic is
    // rounding noise and the quintic's leading terms are meaningless; one
    // such case was 6.28 too far before those terms were dropped.
    for (const double base : {0.0, 1000.0}) {
        SCOPED_TRACE(base);
        CheckNearlyQuadraticCubics(31, base, 0.0);
    }
}

TEST(CurveDistanceToCubic, NearlyQuadraticCubicsMatchBruteForce) {
    // A cubic coefficient a millionth to a thousandth of the curve's size.
    for (const double wobble : {1e-4, 1e-3, 1e-2, 1e-1}) {
        SCOPED_TRACE(wobble);
        CheckNearlyQuadraticCubics(32, 0.0, wobble);
    }
}

TEST(DistanceToCurveAxes, MatchesHandValues) {
    constexpr EngineCubic kDiagonal = {{0, 0}, {0, 0}, {10, 10}, {10, 10}};
    constexpr EngineCubic kHorizontal = {{0, 0}, {0, 0}, {10, 0}, {10, 0}};
    constexpr EngineCubic kArch = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    constexpr struct {
        EngineCubic cubic;
        FPoint q;
        float limit;
        double distance;
        float t;  // -100 when the parameter must stay unwritten
        const char* why;
    } kCases[] = {
        {kDiagonal, {5, 3}, 10, 2.0, 0.3f, "t from y (|dx| = |dy|), line point (3, 3)"},
        {kDiagonal, {9, 1}, 1, 8.0, -100, "the straight case exceeds the limit, t unwritten"},
        {kDiagonal, {11, 11}, 10, 10.0, -100, "outside the control box"},
        {kHorizontal, {5, 0}, 10, 0.0, 0.5f, "on the line"},
        {kHorizontal, {5, 1}, 10, 10.0, -100, "y off a horizontal line is outside its box"},
        {kHorizontal, {5, -1}, 10, 10.0, -100, "below it as well"},
        {kArch, {-0.5f, 1}, 10, 10.0, -100, "outside the box though the curve is 0.54 away"},
        {kArch, {5, 10}, 5, 2.5, 0.5f, "x(t) = 5 at t = 0.5, the top (5, 7.5)"},
        {kArch, {5, 10}, 2, 2.0, -100, "the same point beyond a smaller limit"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        float t = -100.0f;
        EXPECT_NEAR(UPathEngine::DistanceToCurve(c.cubic, c.q, t, c.limit), c.distance, 1e-6);
        EXPECT_NEAR(t, c.t, 1e-6);
    }
}

TEST(DistanceToCurveAxes, ZeroLengthLine) {
    const EngineCubic dot = {{3, 4}, {3, 4}, {3, 4}, {3, 4}};
    float t = -100.0f;
    EXPECT_EQ(UPathEngine::DistanceToCurve(dot, {3, 4}, t, 1.0f), 0.0);
    EXPECT_EQ(t, 0.0f);
}

TEST(DistanceToCurveAxes, MeasuresOnlyWhereAnAxisMeetsThePoint) {
    // Brute force is a lower bound; a hit on a crossing gives its parameter.
    std::mt19937 random(41);
    std::uniform_real_distribution<float> coordinate(0.0f, 100.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const EngineCubic cubic = {{coordinate(random), coordinate(random)},
                                   {coordinate(random), coordinate(random)},
                                   {coordinate(random), coordinate(random)},
                                   {coordinate(random), coordinate(random)}};
        const FPoint q = {coordinate(random), coordinate(random)};
        SCOPED_TRACE(trial);
        float t = -100.0f;
        const double found = UPathEngine::DistanceToCurve(cubic, q, t, 30.0f);
        if (found >= 30.0) {
            EXPECT_EQ(t, -100.0f);
            continue;
        }
        EXPECT_GE(found, BruteForceDistance(cubic, q) - 1e-4);
        ASSERT_GE(t, 0.0f);
        ASSERT_LE(t, 1.0f);
        EXPECT_NEAR(DistanceAt(cubic, t, q), found, 1e-3);
    }
}

TEST_F(PathDistance, PointOnAVertexGivesZeroAndTheVertex) {
    EnginePath* path = UPathEngine::NewPath();
    AddPolygon(path, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    FPoint nearest = {-5, -5};
    EXPECT_EQ(UPathEngine::DistanceToPoint(path, 10, 10, nearest), 0.0f);
    EXPECT_EQ(nearest.x, 10.0f);
    EXPECT_EQ(nearest.y, 10.0f);
}

TEST_F(PathDistance, EqualEdgesGoToTheOneNearerTheHint) {
    // (10, 5) lies 5 from the bottom and the top edge of this rectangle.
    EnginePath* path = UPathEngine::NewPath();
    AddPolygon(path, {{0, 0}, {20, 0}, {20, 10}, {0, 10}});
    constexpr struct {
        FPoint hint, want;
    } kCases[] = {{{10, 1}, {10, 0}}, {{10, 9}, {10, 10}}, {{3, -2}, {10, 0}}, {{12, 30}, {10, 10}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.hint.y);
        FPoint point = c.hint;
        EXPECT_EQ(UPathEngine::DistanceToPoint(path, 10, 5, point), 5.0f);
        EXPECT_EQ(point.x, c.want.x);
        EXPECT_EQ(point.y, c.want.y);
    }
}

TEST_F(PathDistance, FullTieKeepsTheFirstFound) {
    // (10, 5) and the hint at the same place: the bottom edge (foot (10, 0),
    // enumerated first) and the top edge (foot (10, 10)) are both 5 from the
    // point and from the hint, so only a strictly nearer hint would switch.
    EnginePath* path = UPathEngine::NewPath();
    AddPolygon(path, {{0, 0}, {20, 0}, {20, 10}, {0, 10}});
    FPoint point = {10, 5};
    EXPECT_EQ(UPathEngine::DistanceToPoint(path, 10, 5, point), 5.0f);
    EXPECT_EQ(point.x, 10.0f);
    EXPECT_EQ(point.y, 0.0f);
}

TEST_F(PathDistance, CircleCentreGivesTheRadius) {
    EnginePath* path = UPathEngine::NewPath();
    AddCircle(path, 100.0f);
    FPoint nearest = {0, 0};
    EXPECT_NEAR(UPathEngine::DistanceToPoint(path, 0, 0, nearest), 100.0f, 0.01);
    EXPECT_NEAR(std::hypot(nearest.x, nearest.y), 100.0, 0.01);
    // Off the centre the nearest point is inside a curve: the handles keep
    // the radius within 0.03 of 100 everywhere.
    nearest = {0, 0};
    const float d = UPathEngine::DistanceToPoint(path, 30, 40, nearest);
    EXPECT_NEAR(d, 50.0f, 0.03);
    EXPECT_NEAR(std::hypot(nearest.x - 30.0, nearest.y - 40.0), d, 1e-4);
    const double radius = std::hypot(nearest.x, nearest.y);
    EXPECT_GE(radius, 100.0 - 1e-4);
    EXPECT_LE(radius, 100.03);
    // Near the radial point (60, 80); the radius's small wave shifts it.
    EXPECT_NEAR(nearest.x, 60.0f, 0.2);
    EXPECT_NEAR(nearest.y, 80.0f, 0.2);
}

TEST_F(PathDistance, EmptyPathLeavesTheHint) {
    EnginePath* path = UPathEngine::NewPath();
    FPoint hint = {7, 8};
    EXPECT_EQ(UPathEngine::DistanceToPoint(path, 1, 2, hint), 1e20f);
    EXPECT_EQ(hint.x, 7.0f);
    EXPECT_EQ(hint.y, 8.0f);
}

TEST_F(PathDistance, DisposedHandleIsRefused) {
    EnginePath* path = UPathEngine::NewPath();
    AddPolygon(path, {{0, 0}, {10, 0}, {10, 10}});
    UPathEngine::DisposePath(path);
    FPoint hint = {0, 0};
    EXPECT_EQ(EngineCodeOf([&] { UPathEngine::DistanceToPoint(path, 1, 2, hint); }),
              UPathEngine::kErrBadPath);
}

TEST_F(PathDistance, RandomPathsMatchBruteForce) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> coordinate(0.0f, 100.0f);
    std::uniform_real_distribution<float> query(-20.0f, 120.0f);
    std::uniform_int_distribution<int> contours(1, 3);
    std::uniform_int_distribution<int> segments(1, 4);
    for (int trial = 0; trial < 300; ++trial) {
        EnginePath* path = UPathEngine::NewPath();
        for (int c = contours(random); c > 0; --c) {
            UPathEngine::MoveTo(path, coordinate(random), coordinate(random));
            for (int s = segments(random); s > 0; --s) {
                UPathEngine::CurveTo(path, coordinate(random), coordinate(random),
                                     coordinate(random), coordinate(random), coordinate(random),
                                     coordinate(random));
            }
            if (random() % 2 == 0)
                UPathEngine::ClosePath(path);
        }
        const SegmentList stored = CollectSegments(path);
        for (int probe = 0; probe < 3; ++probe) {
            const FPoint q = {query(random), query(random)};
            SCOPED_TRACE(testing::Message() << "trial " << trial << " q " << q.x << "," << q.y);
            FPoint nearest = q;
            const float found = UPathEngine::DistanceToPoint(path, q.x, q.y, nearest);
            EXPECT_NEAR(found, BruteForcePathDistance(stored, q), 1e-3);
            EXPECT_NEAR(std::hypot(double(nearest.x) - q.x, double(nearest.y) - q.y), found,
                        1e-4);
            EXPECT_LT(BruteForcePathDistance(stored, nearest), 1e-3);
        }
        UPathEngine::DisposePath(path);
    }
}
