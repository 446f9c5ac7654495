/*
 * Checks a prebuilt distance index against the engine's direct distance query, which serves as the
 * reference. Seeded random outlines, straight or curved, are built as engine paths, indexed once
 * and probed at many points; both answers must be the same float, with no tolerance. Separate
 * cases cover input without segments and a pointer that is no path. Each path outlives its queries
 * and is then disposed by the test that made it.
 */
#include "geometry/path_distance_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/path_distance.h"
#include "geometry/path_engine.h"
#include "framework/core/errors.h"

namespace {

// A star-shaped polygon (or, with curves, a loop of cubics) of n points
// around (cx, cy), radii in [low, high].
EnginePath* RandomShape(std::mt19937& random, float cx, float cy, float low, float high, int n, bool curves) {
    std::uniform_real_distribution<float> radius(low, high);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    EnginePath* path = UPathEngine::NewPath();
    std::vector<FPoint> points;
    for (int i = 0; i < n; ++i) {
        // The jitter moves a point by at most 0.15 of a step, so neighbours stay at least 0.7 of a
        // step apart and the angles keep their order.
        const double angle = (i + 0.5 * jitter(random)) * 6.283185307179586 / n;
        const float r = radius(random);
        points.push_back({cx + r * float(std::cos(angle)), cy + r * float(std::sin(angle))});
    }
    UPathEngine::MoveTo(path, points[0].x, points[0].y);
    // Running to i = n wraps to point 0, so the last segment back to the start is drawn
    // explicitly, as a curve when curves is set.
    for (int i = 1; i <= n; ++i) {
        const FPoint& to = points[size_t(i % n)];
        if (curves) {
            const FPoint& from = points[size_t(i - 1)];
            // Both controls are pushed off the chord to the same side, by 0.3 and 0.2 of its
            // length: from (0, 0) to (10, 0) they are (0, -3) and (10, -2).
            UPathEngine::CurveTo(path, from.x + (to.y - from.y) * 0.3f, from.y - (to.x - from.x) * 0.3f,
                                 to.x + (to.y - from.y) * 0.2f, to.y - (to.x - from.x) * 0.2f, to.x, to.y);
        } else {
            UPathEngine::LineTo(path, to.x, to.y);
        }
    }
    UPathEngine::ClosePath(path);
    return path;
}

// The index answers exactly what the path engine's own walk over every
// segment answers, with and without a neighbour's bound, at every scale.
TEST(PathDistanceIndex, EqualsTheFullWalkOnRandomShapes) {
    // One generator feeds all shapes and probes, so changing a row or the probe count changes all
    // the random input after it.
    std::mt19937 random(70);
    constexpr struct {
        float centre, low, high;
        int points;
        bool curves;
    } kShapes[] = {{100, 20, 90, 5, false},      {100, 20, 90, 300, false}, {32000, 100, 31000, 60, false},
                   {100, 10, 90, 12, true},       {40000, 500, 20000, 40, true}, {0.5f, 0.01f, 0.4f, 7, false}};
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(testing::Message() << shape.points << " points around " << shape.centre
                                        << (shape.curves ? " curves" : " lines"));
        EnginePath* path = RandomShape(random, shape.centre, shape.centre, shape.low, shape.high, shape.points,
                                       shape.curves);
        const CPathDistanceIndex index(path);
        std::uniform_real_distribution<float> coordinate(shape.centre - shape.high * 1.3f,
                                                         shape.centre + shape.high * 1.3f);
        for (int i = 0; i < 300; ++i) {
            // A whole x keeps x - 1 exact in float even near 72000, so the left neighbour really
            // is one unit away.
            const float x = std::round(coordinate(random));
            const float y = coordinate(random);
            FPoint hint = {0, 0};
            const float want = UPathEngine::DistanceToPoint(path, x, y, hint);
            EXPECT_EQ(index.Distance(x, y), want) << x << ", " << y;
            // A neighbour one pixel left: its distance plus 1 bounds this one.
            FPoint other = {0, 0};
            const float left = UPathEngine::DistanceToPoint(path, x - 1.0f, y, other);
            EXPECT_EQ(index.Distance(x, y, left + 1.0f), want) << x << ", " << y;
            EXPECT_EQ(index.Distance(x, y, 0.0f), want) << "a bound too small costs only time";
        }
        UPathEngine::DisposePath(path);
    }
}

TEST(PathDistanceIndex, PointsAndEmptyPaths) {
    const CPathDistanceIndex none;
    EXPECT_EQ(none.Distance(3, 4), 1e20f);
    EXPECT_TRUE(none.IsEmpty());

    EnginePath* empty = UPathEngine::NewPath();
    EXPECT_EQ(CPathDistanceIndex(empty).Distance(3, 4), 1e20f);
    // A contour that never got a segment still counts as its start point.
    UPathEngine::MoveTo(empty, 3, 0);
    const CPathDistanceIndex point(empty);
    // From (0, 4) to the lone start (3, 0) is a 3-4-5 triangle.
    EXPECT_EQ(point.Distance(0, 4), 5.0f);
    EXPECT_EQ(point.Distance(3, 0), 0.0f);
    UPathEngine::DisposePath(empty);

    // The address of the local pointer variable stands for a handle the engine never issued; the
    // constructor must throw.
    EXPECT_THROW(CPathDistanceIndex(reinterpret_cast<EnginePath*>(&empty)), EZelErr);
}

}  // namespace
