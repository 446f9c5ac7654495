#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/path_engine.h"
#include "geometry/path_graph.h"
#include "geometry/path_graph_support.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

using Polygon = std::vector<PointXY>;

// The winding number of a polygon outline around q by exact ray casting
// towards decreasing x, in the engine's sign convention (the square (0,0)
// (0,10) (10,10) (10,0) winds +1). Edges are crossed where they pass the
// ray's height with the half-open rule, so a vertex on the ray counts once.
int ExactWinding(const std::vector<Polygon>& polygons, double qx, double qy) {
    int winding = 0;
    for (const Polygon& polygon : polygons) {
        for (size_t i = 0; i < polygon.size(); ++i) {
            const PointXY a = polygon[i];
            const PointXY b = polygon[(i + 1) % polygon.size()];
            const bool up = a.y <= qy && b.y > qy;
            const bool down = b.y <= qy && a.y > qy;
            if (!up && !down)
                continue;
            const double x = a.x + (qy - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
            if (x < qx)
                winding += up ? 1 : -1;
        }
    }
    return winding;
}

// Distance from q to the nearest polygon edge.
double EdgeDistance(const std::vector<Polygon>& polygons, double qx, double qy) {
    double best = 1e30;
    for (const Polygon& polygon : polygons) {
        for (size_t i = 0; i < polygon.size(); ++i) {
            const PointXY a = polygon[i];
            const PointXY b = polygon[(i + 1) % polygon.size()];
            const double dx = double(b.x) - a.x;
            const double dy = double(b.y) - a.y;
            const double length2 = dx * dx + dy * dy;
            double t = length2 > 0 ? ((qx - a.x) * dx + (qy - a.y) * dy) / length2 : 0;
            t = std::fmax(0, std::fmin(1, t));
            best = std::fmin(best, std::hypot(a.x + t * dx - qx, a.y + t * dy - qy));
        }
    }
    return best;
}

void AddPolygonPoints(EnginePath* path, const Polygon& polygon) {
    MoveTo(path, polygon[0].x, polygon[0].y);
    for (size_t i = 1; i < polygon.size(); ++i)
        LineTo(path, polygon[i].x, polygon[i].y);
    ClosePath(path);
}

// The star polygon {n/k} of radius 100 about the origin.
Polygon Star(int n, int k) {
    Polygon star;
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * M_PI * double(i) * k / n;
        star.push_back({float(100 * std::cos(angle)), float(100 * std::sin(angle))});
    }
    return star;
}

// `count` bars of the given width and length 200, turned evenly about the
// origin so that all of them cross there.
std::vector<Polygon> Bars(int count, double width) {
    std::vector<Polygon> bars;
    for (int i = 0; i < count; ++i) {
        const double angle = M_PI * i / count;
        const double ux = std::cos(angle) * 100, uy = std::sin(angle) * 100;
        const double vx = -std::sin(angle) * width / 2, vy = std::cos(angle) * width / 2;
        bars.push_back({{float(-ux - vx), float(-uy - vy)},
                        {float(ux - vx), float(uy - vy)},
                        {float(ux + vx), float(uy + vy)},
                        {float(-ux + vx), float(-uy + vy)}});
    }
    return bars;
}

using DenseCrossings = PathEngineTest;

// Builds the polygons into one path (the first listed last), splits its
// graph with the self flag and hands back the split path; null after a
// failure, which is recorded. The graph stays current.
void SplitPolygons(const std::vector<Polygon>& polygons, EnginePath*& split) {
    split = nullptr;
    EnginePath* path = NewPath();
    for (const Polygon& polygon : polygons)
        AddPolygonPoints(path, polygon);
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 1); }), 0u);
    ExpectGraphConsistent(*graph);
    ASSERT_EQ(CodeOf([&] { split = PathFromGraph(*graph); }), 0u);
}

// Splits and classifies the polygons with the self flag, then checks the
// split path's winding against exact ray casting on the input at points
// seeded over its bounds, away from every edge.
void ExpectSplitsWithTrueWinding(const std::vector<Polygon>& polygons, int samples) {
    SCOPED_TRACE("split and classify");
    EnginePath* split = nullptr;
    SplitPolygons(polygons, split);
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(CodeOf([&] { ClassifyEdges(*GetRebuildState().graph, kWalkNonZero, split); }), 0u);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-101, 101);
    int checked = 0;
    for (int i = 0; i < samples * 20 && checked < samples; ++i) {
        const double x = float(coordinate(random)), y = float(coordinate(random));
        if (EdgeDistance(polygons, x, y) < 0.05)
            continue;
        ++checked;
        ASSERT_EQ(PathWinding(split, float(x), float(y)), ExactWinding(polygons, x, y)) << x << ", " << y;
    }
    EXPECT_EQ(checked, samples);
    FreeGraph();
}

// Each edge of {n/k} with k = (n - 1) / 2 crosses nearly every other, and
// the crossings crowd within 0.4 of the centre, closer than the snap distance.
TEST_F(DenseCrossings, StarPolygonsSplitWithTrueWinding) {
    constexpr struct {
        int n, k;
    } kStars[] = {{121, 60}, {161, 80}, {201, 100}, {241, 120}, {301, 150}, {401, 200}};
    for (const auto& star : kStars) {
        SCOPED_TRACE(testing::Message() << "{" << star.n << "/" << star.k << "}");
        ExpectSplitsWithTrueWinding({Star(star.n, star.k)}, 200);
        DisposeAll();
    }
}

// The largest star: about 125,000 crossings, crowding within 0.31 of the
// centre, where those along one edge lie 0.002 apart, closer than the snap
// distance, and splitting merges them.
TEST_F(DenseCrossings, Star501Over250SplitsWithTrueWinding) { ExpectSplitsWithTrueWinding({Star(501, 250)}, 200); }

TEST_F(DenseCrossings, BarsThroughOnePointSplitWithTrueWinding) {
    for (int count : {32, 48, 64}) {
        SCOPED_TRACE(count);
        ExpectSplitsWithTrueWinding(Bars(count, 0.2), 200);
        DisposeAll();
    }
}

// A line cut into pieces 0.02 long, and a second line leaving its start at
// a slope of 0.02: each piece's far end lies within the crossing search's
// reach of the second line, which is cut there and goes on from that point.
// Judged each time against the piece it goes on with, the second line would
// follow the first one piece after another (to x = 8.4, 0.17 from where it
// belongs) and carry the points just below it into the triangle.
TEST_F(DenseCrossings, NearlyParallelLineDoesNotFollowAFinelyCutOne) {
    const Polygon triangle = {{0, 0}, {10, 0.2f}, {0, 1}};
    Polygon comb;
    for (int i = 0; i <= 500; ++i)
        comb.push_back({float(0.02 * i), 0});
    comb.push_back({10, -1});
    comb.push_back({0, -1});
    // The triangle listed last, so that the comb's pieces meet it first.
    const std::vector<Polygon> input = {triangle, comb};
    EnginePath* split = nullptr;
    SplitPolygons(input, split);
    ASSERT_NE(split, nullptr);
    // Below the sloped line, 0.045 to 0.07 from either line: outside both
    // (winding 0 by ray casting on the input); inside the triangle above it.
    for (const PointXY point : {PointXY{4.5f, 0.045f}, PointXY{5, 0.05f}, PointXY{7, 0.07f}, PointXY{7, 0.21f},
                                PointXY{5, -0.5f}}) {
        SCOPED_TRACE(testing::Message() << point.x << ", " << point.y);
        ASSERT_GE(EdgeDistance(input, point.x, point.y), 0.04);
        EXPECT_EQ(PathWinding(split, point.x, point.y), ExactWinding(input, point.x, point.y));
    }
    FreeGraph();
}

}  // namespace
