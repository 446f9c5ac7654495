#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "geometry/path_arena.h"
#include "geometry/path_engine.h"
#include "geometry/path_graph.h"
#include "geometry/path_graph_support.h"
#include "geometry/path_plain_split.h"
#include "geometry/path_ring_runs.h"
#include "geometry/path_star_polygon.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

// The crossing search's index on every pair of rings, however small, so
// that these tests check the index and not the plain loop it stands beside.
class GraphRobustness : public PathEngineTest {
protected:
    void SetUp() override {
        PathEngineTest::SetUp();
        SetPlainPairLimit(0);
    }
};

// A random path of closed polygons, built to hit the degenerate cases: points
// on a coarse grid reused between contours (shared vertices and edges,
// collinear overlaps), jittered by less than the snapping distance, fans of
// edges through one point, and the odd curve.
void AddRandomPolygons(EnginePath* path, std::mt19937& random, int round) {
    std::uniform_int_distribution<int> grid(0, 8);
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::uniform_int_distribution<int> coin(0, 9);
    std::vector<FPoint> pool;
    const int contours = 1 + round % 3;
    for (int c = 0; c < contours; ++c) {
        const int points = 3 + (round / 3 + c) % 5;
        const bool fan = round % 7 == 6;  // every other point on the centre
        for (int p = 0; p < points; ++p) {
            FPoint point;
            if (fan && p % 2 == 1) {
                point = {4, 4};
            } else if (!pool.empty() && coin(random) < 3) {
                point = pool[random() % pool.size()];
            } else {
                point = {float(grid(random)), float(grid(random))};
                pool.push_back(point);
            }
            if (coin(random) == 0)
                point = {point.x + jitter(random) * 0.004f, point.y + jitter(random) * 0.004f};
            if (p == 0)
                MoveTo(path, point.x, point.y);
            else if (coin(random) == 1)
                CurveTo(path, point.x + 2, point.y - 1, point.x - 1, point.y + 2, point.x, point.y);
            else
                LineTo(path, point.x, point.y);
        }
        ClosePath(path);
    }
}

// The whole split-classify cycle finishes on every input, without the
// broken-graph code, and leaves a consistent graph.
TEST_F(GraphRobustness, RandomPolygonsRunToCompletion) {
    std::mt19937 random(20240611);
    int graphs = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        EnginePath* path = NewPath();
        AddRandomPolygons(path, random, round);
        const uint32_t code = CodeOf([&] {
            EngineGraph* graph = BuildGraph(path);
            if (graph == nullptr)
                return;
            ++graphs;
            SplitAtIntersections(*graph, 1);
            ExpectGraphConsistent(*graph);
            EnginePath* split = PathFromGraph(*graph);
            ClassifyEdges(*graph, round % 5, split);
            FreeGraph();
            DisposePath(split);
        });
        EXPECT_EQ(code, 0u);
        if (code != 0)
            FreeGraph();
        DisposePath(path);
        if (round % 200 == 199)
            DisposeAll();  // as a caller recovering from errors would
    }
    EXPECT_GT(graphs, 2000);
}

// The rings as text, every coordinate exact, and each edge's vertex link as
// the ring and place of the edge it names.
std::string GraphText(const EngineGraph& graph) {
    std::map<const EngineEdge*, std::string> names;
    const std::vector<EngineRing*> rings = GraphRings(graph);
    for (size_t r = 0; r < rings.size(); ++r) {
        const std::vector<EngineEdge*> edges = RingEdges(*rings[r]);
        for (size_t i = 0; i < edges.size(); ++i)
            names[edges[i]] = std::to_string(r) + "." + std::to_string(i);
    }
    std::string text;
    char buffer[160];
    for (EngineRing* ring : rings) {
        text += "R";
        for (EngineEdge* edge : RingEdges(*ring)) {
            std::snprintf(buffer, sizeof buffer, " %a,%a %a,%a %a,%a %a,%a", edge->start.x, edge->start.y,
                          edge->control1.x, edge->control1.y, edge->control2.x, edge->control2.y, edge->end.x,
                          edge->end.y);
            text += buffer;
            const auto link = names.find(edge->vertexLink);
            text += " >" + (link != names.end() ? link->second : std::string("?"));
        }
        text += "\n";
    }
    return text;
}

// A split as the engine leaves it or as the plain loop does: the error code
// it raised (0 for none) and the graph as text.
struct SplitResult {
    uint32_t code;
    std::string text;
};

template <class Split>
SplitResult SplitOf(EnginePath* path, Split split) {
    SplitResult result{0, ""};
    result.code = CodeOf([&] {
        EngineGraph* graph = BuildGraph(path);
        if (graph == nullptr)
            return;
        split(*graph);
        result.text = GraphText(*graph);
    });
    FreeGraph();
    return result;
}

// The plain loop's split of the path's graph as text.
std::string PlainSplitText(EnginePath* path, uint8_t self) {
    const SplitResult plain = SplitOf(path, [&](EngineGraph& graph) { PlainSplitAtIntersections(graph, self); });
    EXPECT_EQ(plain.code, 0u);
    return plain.text;
}

// The engine's split and the plain loop's agree: the same error, or graphs
// equal edge for edge, coordinate for coordinate and link for link. True
// when a graph was compared.
bool ExpectSplitsAgree(EnginePath* path) {
    const SplitResult indexed = SplitOf(path, [](EngineGraph& graph) { SplitAtIntersections(graph, 1); });
    const SplitResult plain = SplitOf(path, [](EngineGraph& graph) { PlainSplitAtIntersections(graph, 1); });
    EXPECT_EQ(indexed.code, plain.code);
    EXPECT_EQ(indexed.text, plain.text);
    return plain.code == 0 && !plain.text.empty();
}

// Two rings for the index's reach: A (drawn last, so the first ring) comes
// from the left to its vertices near the origin, then detours below B so
// that the rings' bounds overlap; B comes from the right to `bEnd`.
struct ReachCase {
    const char* why;
    uint8_t self;
    std::vector<PointXY> a;
    PointXY bEnd;
    PointXY want;  // where B's edge from (5, 5) ends after the split
};

// Worked by hand from the snapping rule: an end within 0.015 of e's end (per
// axis, strictly) moves onto it, also when the box around e that the index
// searches is rounded in float.
TEST_F(GraphRobustness, IndexedSplitSnapsAtTheReachOfItsBoxes) {
    const float kLeft = -0x1.e83e42p-7f;   // -0.0148999998
    const float kRight = 0x1.a36e5cp-14f;  // 0.000100000165: 0.0149999999994 from kLeft
    const ReachCase kCases[] = {
        {"an end a hair under the snap distance, where kLeft + 0.015f rounds below kRight", 1,
         {{-5, 3}, {kLeft, 0}, {-5, -3}, {-5, -19}, {20, -19}, {20, -20}, {-6, -20}, {-6, 3}},
         {kRight, 0},
         {kLeft, 0}},
        {"an end snapped once moves its box; a later edge of A snaps it again from beyond the old box", 0,
         {{-5, 3}, {0, 0}, {-5, 1}, {-5, -1}, {-0.01f, 0}, {-5, -3}, {-5, -19}, {20, -19}, {20, -20}, {-6, -20},
          {-6, 3}},
         {0.014f, 0},
         {-0.01f, 0}}};
    for (const ReachCase& c : kCases) {
        SCOPED_TRACE(c.why);
        EnginePath* path = NewPath();
        AddPolygon(path, {{5, 5}, c.bEnd, {5, -5}});
        MoveTo(path, c.a[0].x, c.a[0].y);
        for (size_t i = 1; i < c.a.size(); ++i)
            LineTo(path, c.a[i].x, c.a[i].y);
        ClosePath(path);
        EngineGraph* graph = BuildGraph(path);
        ASSERT_NE(graph, nullptr);
        SplitAtIntersections(*graph, c.self);
        const EngineEdge* fromCorner = RingEdges(*graph->firstRing->next)[0];
        EXPECT_EQ(fromCorner->start.x, 5);
        EXPECT_EQ(fromCorner->end.x, c.want.x);
        EXPECT_EQ(fromCorner->end.y, c.want.y);
        EXPECT_EQ(fromCorner->next->start.x, c.want.x);
        const std::string indexed = GraphText(*graph);
        FreeGraph();
        EXPECT_EQ(indexed, PlainSplitText(path, c.self));
        DisposeAll();
    }
}

// A walk of ring B ends where the ring's first edge then is. Here B's first
// edge, a stub under A's vertex (8, 4), is snapped onto it and removed, so
// B's last edge becomes its first and the walk for A's edge into (8, 4) goes
// on over all of B from the stub's successor: it must still meet B's edge
// from (8, 3) to (7, 8), which crosses A's edge from (1, 6) at
// (257/33, 134/33) (worked by hand from the two lines).
TEST_F(GraphRobustness, IndexedSplitWalksOnWhenTheRingsFirstEdgeIsRemoved) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{8, 4}, {8, 3.9949f}, {8, 3}, {7, 8}});
    AddPolygon(path, {{6, 6}, {1, 6}, {8, 4}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    SplitAtIntersections(*graph, 1);
    for (EngineRing* ring : GraphRings(*graph)) {
        int atCrossing = 0;
        for (const EngineEdge* edge : RingEdges(*ring))
            atCrossing += std::fabs(edge->end.x - 257.0 / 33) < 1e-4 && std::fabs(edge->end.y - 134.0 / 33) < 1e-4;
        EXPECT_EQ(atCrossing, 1);
    }
    const std::string indexed = GraphText(*graph);
    FreeGraph();
    EXPECT_EQ(indexed, PlainSplitText(path, 1));
}

// One contour of a random input: its points, each reached by a line or (when
// `curve`) by a curve whose controls stand off it.
struct RandomVertex {
    float x;
    float y;
    bool curve;
};
using RandomContour = std::vector<RandomVertex>;

// The knobs of a family of random inputs.
struct RandomShape {
    int grid;         // coordinates on the whole numbers 0..grid
    int maxPoints;    // per contour, at least 3
    int maxContours;  // at least 1
    float offset;     // added to every coordinate: far from 0 floats are coarse
};

// Offsets around the snap distance (0.015) and the engine epsilon (0.005),
// on both sides of each, and a few far below them.
constexpr float kJitters[] = {0.0001f, -0.003f, 0.0049f, -0.0051f, 0.012f,    -0.0149999f,
                              0.0149999f, 0.015f, -0.015f,  0.0150001f, 0.016f, -0.03f};

// Polygons over shared points of a small grid, many crossing, with shared
// vertices and edges, collinear overlaps, fans through one point, ends
// jittered around the snap distance and the odd curve.
std::vector<RandomContour> RandomContours(std::mt19937& random, const RandomShape& shape) {
    std::uniform_int_distribution<int> grid(0, shape.grid);
    std::uniform_int_distribution<int> points(3, shape.maxPoints);
    std::uniform_int_distribution<int> contours(1, shape.maxContours);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<size_t> jitter(0, std::size(kJitters) - 1);
    const float centre = float(shape.grid / 2);
    const bool fan = percent(random) < 20;  // every third point on the centre
    std::vector<FPoint> pool;
    std::vector<RandomContour> result(size_t(contours(random)));
    for (RandomContour& contour : result) {
        const int count = points(random);
        for (int p = 0; p < count; ++p) {
            FPoint point;
            if (fan && p % 3 == 1) {
                point = {centre, centre};
            } else if (!pool.empty() && percent(random) < 30) {
                point = pool[random() % pool.size()];
            } else {
                point = {float(grid(random)), float(grid(random))};
                pool.push_back(point);
            }
            if (percent(random) < 15)
                point.x += kJitters[jitter(random)];
            if (percent(random) < 15)
                point.y += kJitters[jitter(random)];
            contour.push_back({point.x + shape.offset, point.y + shape.offset, percent(random) < 8});
        }
    }
    return result;
}

void AddContours(EnginePath* path, const std::vector<RandomContour>& contours) {
    for (const RandomContour& contour : contours) {
        for (size_t i = 0; i < contour.size(); ++i) {
            const RandomVertex& v = contour[i];
            if (i == 0)
                MoveTo(path, v.x, v.y);
            else if (v.curve)
                CurveTo(path, v.x + 2, v.y - 1, v.x - 1, v.y + 2, v.x, v.y);
            else
                LineTo(path, v.x, v.y);
        }
        ClosePath(path);
    }
}

// The input as text, to rebuild a failing case.
std::string ContoursText(const std::vector<RandomContour>& contours) {
    std::string text;
    char buffer[64];
    for (const RandomContour& contour : contours) {
        text += "{";
        for (const RandomVertex& v : contour) {
            std::snprintf(buffer, sizeof buffer, "{%.9g, %.9g, %d}, ", v.x, v.y, v.curve ? 1 : 0);
            text += buffer;
        }
        text += "}\n";
    }
    return text;
}

// Splits `rounds` small random polygons by the engine and by the plain loop
// alike, `setUp(round)` first; the number of graphs compared.
template <class SetUp>
int CompareSplitsOfRandomPolygons(uint32_t seed, int rounds, SetUp&& setUp) {
    std::mt19937 random(seed);
    int compared = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        setUp(round);
        EnginePath* path = NewPath();
        AddRandomPolygons(path, random, round);
        compared += ExpectSplitsAgree(path) ? 1 : 0;
        DisposeAll();
    }
    return compared;
}

// The index skips only calls that cannot act and keeps the order of the
// rest, so the graphs agree on every input: the small degenerate polygons of
// the robustness test, and larger ones that cut pieces far past the index's
// build, rebuild it, remove the first edge of a ring, and snap ends near the
// reach of a box, also where floats are coarse.
TEST_F(GraphRobustness, IndexedSplitMatchesThePlainPairLoop) {
    EXPECT_GT(CompareSplitsOfRandomPolygons(424242, 1500, [](int) {}), 1000);
}

// The engine's own pair loop for small rings hands over to the index once
// cuts grow the pairs past its limit, between two edges of A; with a limit
// of 40 pairs that happens inside most of these inputs, at every place.
TEST_F(GraphRobustness, PlainLoopHandingOverToTheIndexMatchesThePlainPairLoop) {
    EXPECT_GT(CompareSplitsOfRandomPolygons(4141, 600, [](int round) { SetPlainPairLimit(40 + round % 60); }), 400);
}

// Random contours of each shape, `rounds` of them, split by the engine and
// by the plain loop alike; at least `least` graphs compared per shape.
template <size_t N>
void ExpectShapesSplitAgree(std::mt19937& random, const RandomShape (&shapes)[N], int rounds, int least) {
    for (const RandomShape& shape : shapes) {
        int compared = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::vector<RandomContour> contours = RandomContours(random, shape);
            SCOPED_TRACE(ContoursText(contours));
            EnginePath* path = NewPath();
            AddContours(path, contours);
            compared += ExpectSplitsAgree(path) ? 1 : 0;
            DisposeAll();
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_GT(compared, least) << "offset " << shape.offset;
    }
}

TEST_F(GraphRobustness, IndexedSplitMatchesThePlainPairLoopOnDenseInputs) {
    constexpr RandomShape kShapes[] = {
        {8, 8, 4, 0},         // small polygons, many rings
        {12, 40, 2, 0},       // long rings crossing often: chains grow, the index is rebuilt
        {6, 24, 3, 0},        // a crowded grid: shared edges and vertices everywhere
        {10, 16, 3, 4096},    // coordinates where a float step is 1/2048
        {10, 16, 3, 60000}};  // and where it is 1/256, under the snap distance
    std::mt19937 random(17);
    ExpectShapesSplitAgree(random, kShapes, 300, 200);
}

// The engine's own pair loop passes over runs of ring B whose boxes lie out
// of reach; with the default limit it splits every ring pair of these inputs
// itself (rings of 16 edges and more use the runs), and must leave the graph
// the plain loop leaves: dense grids, long crossing rings, coarse floats, and
// pairs of 100-vertex polygons star-shaped about random centres (pieces cut
// far past the runs' build, which is then redone).
class PlainLoopRuns : public PathEngineTest {};

// Runs of one to three edges on every ring, over the small polygons whose
// ends snap and move boxes at every turn.
TEST_F(PlainLoopRuns, ShortRunsMatchThePlainPairLoop) {
    EXPECT_GT(CompareSplitsOfRandomPolygons(393939, 1500, [](int round) { SetPairLoopRuns(1, 1 + round % 3); }), 1000);
}

TEST_F(PlainLoopRuns, SplitMatchesThePlainPairLoop) {
    constexpr RandomShape kShapes[] = {
        {12, 40, 2, 0}, {6, 32, 3, 0}, {10, 32, 3, 4096}, {10, 32, 3, 60000}};
    std::mt19937 random(3939);
    ExpectShapesSplitAgree(random, kShapes, 25, 15);
    if (HasFailure())
        return;
    for (const double offset : {0.0, 60000.0}) {
        for (int round = 0; round < 120; ++round) {
            SCOPED_TRACE(round);
            EnginePath* path = NewPath();
            const int vertices = 16 + round % 3 * 42;
            AddStarPolygon(path, random, vertices, offset);
            AddStarPolygon(path, random, vertices, offset);
            EXPECT_TRUE(ExpectSplitsAgree(path));
            DisposeAll();
            if (HasFailure())
                return;
        }
    }
}

// Pairs of lines already joined at their shared end, most of them the first
// pieces of a cut asked again, are answered without the whole pair call when
// it would change nothing. The graphs, and any error, must be those of the
// whole call: random polygons over a grid (shared vertices, collinear
// overlaps, fans, ends jittered about the snap distance) at scales 0.01 to
// 100 and where floats are coarse, and stars as the union benchmark makes.
class JoinedLinesShortcut : public PathEngineTest {
protected:
    void TearDown() override {
        SetJoinedLinesShortcut(true);
        PathEngineTest::TearDown();
    }

    // True when a graph was compared.
    bool ExpectShortcutAgrees(EnginePath* path) {
        auto split = [](EngineGraph& graph) { SplitAtIntersections(graph, 1); };
        SetJoinedLinesShortcut(false);
        const SplitResult whole = SplitOf(path, split);
        SetJoinedLinesShortcut(true);
        const SplitResult fast = SplitOf(path, split);
        EXPECT_EQ(fast.code, whole.code);
        EXPECT_EQ(fast.text, whole.text);
        return whole.code == 0 && !whole.text.empty();
    }
};

TEST_F(JoinedLinesShortcut, SplitMatchesTheWholePairCall) {
    constexpr RandomShape kShapes[] = {
        {8, 8, 4, 0}, {12, 40, 2, 0}, {6, 24, 3, 0}, {10, 16, 3, 4096}, {10, 16, 3, 60000}};
    std::mt19937 random(5151);
    const int64_t before = JoinedLinesShortcuts();
    for (const RandomShape& shape : kShapes) {
        for (const float scale : {0.01f, 1.0f, 100.0f}) {
            if (shape.offset != 0 && scale != 1.0f)
                continue;
            int compared = 0;
            for (int round = 0; round < 100; ++round) {
                std::vector<RandomContour> contours = RandomContours(random, shape);
                for (RandomContour& contour : contours)
                    for (RandomVertex& v : contour)
                        v = {v.x * scale, v.y * scale, v.curve};
                SCOPED_TRACE(ContoursText(contours));
                EnginePath* path = NewPath();
                AddContours(path, contours);
                compared += ExpectShortcutAgrees(path) ? 1 : 0;
                DisposeAll();
                if (HasFailure())
                    return;
            }
            EXPECT_GT(compared, 60) << "offset " << shape.offset << " scale " << scale;
        }
    }
    for (const double offset : {0.0, 60000.0}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            EnginePath* path = NewPath();
            AddStarPolygon(path, random, 100, offset);
            AddStarPolygon(path, random, 100, offset);
            EXPECT_TRUE(ExpectShortcutAgrees(path));
            DisposeAll();
            if (HasFailure())
                return;
        }
    }
    // The inputs take the shortcut often, or the comparison says little.
    EXPECT_GT(JoinedLinesShortcuts() - before, 5000);
}

// The one ring of a star's graph (made as the union benchmark's operands
// are), built into runs of `length` edges; null when the graph cannot be had.
EngineRing* BuildStarRuns(std::mt19937& random, int vertices, float offset, int32_t length, CRingRuns& runs) {
    EnginePath* path = NewPath();
    AddStarPolygon(path, random, vertices, offset);
    EngineGraph* graph = BuildGraph(path);
    if (graph == nullptr)
        return nullptr;
    runs.Build(*graph->firstRing, length);
    return graph->firstRing;
}

// For a fresh build of a star's ring in runs of one to three edges, the edge
// a skip goes on from and the edges it passes are those of a walk that boxes
// the ring's edges itself, run by run from f.
TEST_F(PlainLoopRuns, SkipMatchesAWalkOfTheRing) {
    std::mt19937 random(3901);
    std::uniform_real_distribution<float> coordinate(-90.0f, 90.0f);
    std::uniform_real_distribution<float> extent(0.0f, 40.0f);
    int skipped = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const float shift = round % 4 == 3 ? 60000.0f : 0.0f;
        const int32_t length = 1 + round % 3;
        CRingRuns runs;
        EngineRing* star = BuildStarRuns(random, 40 + round * 3, shift, length, runs);
        ASSERT_NE(star, nullptr);
        EngineRing& ring = *star;
        std::vector<EngineEdge*> edges;
        for (EngineEdge* edge = ring.firstEdge; edges.empty() || edge != ring.firstEdge; edge = edge->next)
            edges.push_back(edge);
        for (int probe = 0; probe < 200; ++probe) {
            const float x = coordinate(random) + shift, y = coordinate(random) + shift;
            EngineBounds reach = {x, y, x + extent(random), y + extent(random)};
            if (probe % 50 == 49)
                reach.maxY = std::numeric_limits<float>::quiet_NaN();
            const size_t from = size_t(random() % edges.size()) / size_t(length) * size_t(length);
            ASSERT_TRUE(runs.StartsRun(*edges[from]));
            EngineEdge* expected = nullptr;
            int64_t expectedPassed = 0;
            for (size_t start = from; start < edges.size() && expected == nullptr; start += size_t(length)) {
                const size_t end = std::min(edges.size(), start + size_t(length));
                EngineBounds box = edges[start]->bounds;
                for (size_t i = start; i < end; ++i) {
                    box.minX = std::min(box.minX, edges[i]->bounds.minX);
                    box.minY = std::min(box.minY, edges[i]->bounds.minY);
                    box.maxX = std::max(box.maxX, edges[i]->bounds.maxX);
                    box.maxY = std::max(box.maxY, edges[i]->bounds.maxY);
                }
                if (BoundsOverlap(box, reach))
                    expected = edges[start];
                else
                    expectedPassed += int64_t(end - start);
            }
            int64_t passed = -1;
            EXPECT_EQ(runs.Skip(edges[from], reach, passed), expected);
            EXPECT_EQ(passed, expectedPassed);
            skipped += passed >= 16 * int64_t(length) ? 1 : 0;
        }
        FreeGraph();
        DisposeAll();
        if (HasFailure())
            return;
    }
    EXPECT_GT(skipped, 500);  // many skips pass sixteen runs or more
}

// Runs as the pair loop changes them: edges grown (some to a NaN side),
// pieces added after an edge in its run, edges removed (whole runs too).
// After every change a skip from every run start goes on from the edge and
// passes the edges that a walk of the ring finds, grouping it by run and
// boxing each group by every box its edges ever had; and agrees with the
// reference skip that tests one run at a time.
TEST_F(PlainLoopRuns, SkipFollowsTheRingAsItChanges) {
    std::mt19937 random(3902);
    std::uniform_real_distribution<float> coordinate(-90.0f, 90.0f);
    std::uniform_real_distribution<float> extent(0.0f, 30.0f);
    std::uniform_real_distribution<float> growth(0.0f, 6.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int64_t skips = 0, hits = 0, longSkips = 0, emptied = 0;
    for (int round = 0; round < 48; ++round) {
        SCOPED_TRACE(round);
        const float shift = round % 4 == 3 ? 60000.0f : 0.0f;
        const int32_t length = 1 + round % 5;
        CRingRuns runs;
        EngineRing* star = BuildStarRuns(random, 24 + round * 2, shift, length, runs);
        ASSERT_NE(star, nullptr);
        EngineRing& ring = *star;
        // Each run's box as the model grows it: every box its edges had.
        std::map<int32_t, EngineBounds> boxes;
        auto cover = [&](const EngineEdge& edge) {
            auto [at, fresh] = boxes.try_emplace(edge.chain, edge.bounds);
            EngineBounds& box = at->second;
            if (fresh)
                return;
            box.minX = std::fmin(box.minX, edge.bounds.minX);
            box.minY = std::fmin(box.minY, edge.bounds.minY);
            box.maxX = std::fmax(box.maxX, edge.bounds.maxX);
            box.maxY = std::fmax(box.maxY, edge.bounds.maxY);
        };
        auto edgesOf = [&] {
            std::vector<EngineEdge*> edges;
            for (EngineEdge* edge = ring.firstEdge; edges.empty() || edge != ring.firstEdge; edge = edge->next)
                edges.push_back(edge);
            return edges;
        };
        for (EngineEdge* edge : edgesOf())
            cover(*edge);
        std::deque<EngineEdge> added;
        for (int step = 0; step < 60; ++step) {
            std::vector<EngineEdge*> edges = edgesOf();
            EngineEdge* edge = edges[1 + random() % (edges.size() - 1)];  // never the first
            const int change = int(random() % 4);
            if (change == 0 && edges.size() > 8) {
                // Removed as the graph removes it: unlinked, then forgotten.
                edge->previous->next = edge->next;
                edge->next->previous = edge->previous;
                const bool last = edge->previous->chain != edge->chain && edge->next->chain != edge->chain;
                runs.Forget(*edge);
                emptied += last ? 1 : 0;
            } else if (change == 1) {
                EngineEdge& piece = added.emplace_back(*edge);
                piece.bounds = {edge->bounds.minX - growth(random), edge->bounds.minY, edge->bounds.maxX,
                                edge->bounds.maxY + growth(random)};
                piece.previous = edge;
                piece.next = edge->next;
                edge->next->previous = &piece;
                edge->next = &piece;
                runs.Added(piece);
                cover(piece);
            } else {
                edge->bounds.minX -= growth(random);
                edge->bounds.maxY += growth(random);
                if (step % 13 == 12)
                    (step % 2 == 0 ? edge->bounds.maxX : edge->bounds.minY) = nan;
                runs.Cover(*edge);
                cover(*edge);
            }
            edges = edgesOf();
            for (int probe = 0; probe < 24; ++probe) {
                const float x = coordinate(random) + shift, y = coordinate(random) + shift;
                EngineBounds reach = {x, y, x + extent(random), y + extent(random)};
                if (probe % 12 == 11)
                    (probe % 24 == 23 ? reach.minX : reach.maxY) = nan;
                if (probe % 3 == 1) {
                    // Touching an edge's box on one side only: a run holding
                    // it meets the reach there.
                    const EngineBounds& touched = edges[random() % edges.size()]->bounds;
                    const float across = extent(random), along = extent(random);
                    const float midX = touched.minX + along / 2, midY = touched.minY + along / 2;
                    switch (random() % 4) {
                        case 0: reach = {touched.maxX, midY - across, touched.maxX + along, midY}; break;
                        case 1: reach = {touched.minX - along, midY, touched.minX, midY + across}; break;
                        case 2: reach = {midX - across, touched.maxY, midX, touched.maxY + along}; break;
                        default: reach = {midX, touched.minY - along, midX + across, touched.minY}; break;
                    }
                }
                size_t from = random() % edges.size();
                while (from > 0 && edges[from - 1]->chain == edges[from]->chain)
                    --from;
                ASSERT_TRUE(runs.StartsRun(*edges[from]));
                EngineEdge* expected = nullptr;
                int64_t expectedPassed = 0;
                for (size_t start = from; start < edges.size() && expected == nullptr;) {
                    size_t end = start;
                    while (end < edges.size() && edges[end]->chain == edges[start]->chain)
                        ++end;
                    if (BoundsOverlap(boxes.at(edges[start]->chain), reach))
                        expected = edges[start];
                    else
                        expectedPassed += int64_t(end - start);
                    start = end;
                }
                int64_t passed = -1, passedRunByRun = -1;
                EXPECT_EQ(runs.Skip(edges[from], reach, passed), expected);
                EXPECT_EQ(passed, expectedPassed);
                EXPECT_EQ(runs.SkipRunByRun(edges[from], reach, passedRunByRun), expected);
                EXPECT_EQ(passedRunByRun, expectedPassed);
                ++skips;
                hits += expected != nullptr ? 1 : 0;
                longSkips += passed >= 8 * int64_t(length) ? 1 : 0;
            }
            if (HasFailure())
                break;
        }
        // The test's own pieces leave the ring before the graph goes.
        for (EngineEdge& piece : added) {
            for (EngineEdge* edge : edgesOf()) {
                if (edge == &piece) {
                    piece.previous->next = piece.next;
                    piece.next->previous = piece.previous;
                }
            }
        }
        FreeGraph();
        DisposeAll();
        if (HasFailure())
            return;
    }
    EXPECT_GT(hits, skips / 10);
    EXPECT_GT(skips - hits, skips / 2);
    EXPECT_GT(longSkips, skips / 3);  // past eight runs or more
    EXPECT_GT(emptied, 60);           // runs left with no edges
}

// A ring passed over as idle against itself is one the plain loop leaves as
// it was built; the split of every ring agrees with the plain loop's.
class IdleSelfSplit : public PathEngineTest {};

// Whether the path's first ring is idle against itself, after checking that
// the engine's split agrees with the plain loop's and that an idle ring is
// left by the plain loop exactly as built.
bool ExpectIdleRuleHolds(EnginePath* path) {
    bool idle = false;
    const SplitResult built = SplitOf(path, [&](EngineGraph& graph) { idle = IsIdleSelfSplit(*graph.firstRing); });
    EXPECT_EQ(built.code, 0u);
    if (idle) {
        EXPECT_EQ(PlainSplitText(path, 1), built.text);
    }
    ExpectSplitsAgree(path);
    return idle;
}

// The rule on a ring through the points moved by the offset.
bool ExpectIdleRuleHolds(const std::vector<PointXY>& points, float offset) {
    EnginePath* path = NewPath();
    AddPolygon(path, points, offset);
    const bool idle = ExpectIdleRuleHolds(path);
    DisposeAll();
    return idle;
}

// Two spikes of a 20 x 10 frame point at each other, their tips `gap` apart
// along x (or y when `across`): ends closer than the snap distance (0.015)
// snap, and tips within the line reach (0.01) of the other spike come near.
std::vector<PointXY> FacingSpikes(float offset, double gap, bool across) {
    const float left = 10 + offset;
    const float right = float(double(left) + gap);
    std::vector<PointXY> points = {{0, 0}, {20, 0}, {20, 4}, {right - offset, 5}, {20, 6}, {20, 10},
                                   {0, 10}, {0, 6}, {left - offset, 5}, {0, 4}};
    if (across)
        for (PointXY& p : points)
            std::swap(p.x, p.y);
    return points;
}

// A spike from the top of the frame down to `depth` above its bottom side.
std::vector<PointXY> SpikeOverSide(float offset, double depth) {
    const float tip = float(double(offset) + depth);
    return {{0, 0}, {20, 0}, {20, 10}, {11, 10}, {10, tip - offset}, {9, 10}, {0, 10}};
}

// The boundaries worked by hand: the tips' float gap against the snap
// distance, a tip's float distance from a side against the line reach, at
// coordinates whose float steps are 2^-20, 2^-11 and 2^-8.
TEST_F(IdleSelfSplit, TipsOnEitherSideOfTheSnapAndTheReach) {
    struct Case {
        const char* why;
        float offset;
        int shape;  // 0: facing spikes along x, 1: along y, 2: a spike over a side
        double gap;
        bool idle;
    };
    const Case kCases[] = {
        {"tips 0.0125 apart snap", 0, 0, 0.0125, false},
        {"tips 0.0175 apart", 0, 0, 0.0175, true},
        {"tips 0.009 apart snap and come near", 0, 1, 0.009, false},
        {"tips 0.0175 apart across", 0, 1, 0.0175, true},
        {"tips on one point", 0, 0, 0.0, false},
        {"tips 28/2048 apart near 4096", 4096, 0, 28.0 / 2048, false},
        {"tips 32/2048 apart near 4096", 4096, 1, 32.0 / 2048, true},
        {"tips 3/256 apart near 60,000", 60000, 0, 3.0 / 256, false},
        {"tips 4/256 apart near 60,000", 60000, 1, 4.0 / 256, true},
        {"a tip 0.0095 over a side", 0, 2, 0.0095, false},
        {"a tip 0.0105 over a side", 0, 2, 0.0105, true},
        {"a tip 19/2048 over a side near 4096", 4096, 2, 19.0 / 2048, false},
        {"a tip 22/2048 over a side near 4096", 4096, 2, 22.0 / 2048, true},
        {"a tip 2/256 over a side near 60,000", 60000, 2, 2.0 / 256, false},
        {"a tip 3/256 over a side near 60,000", 60000, 2, 3.0 / 256, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EnginePath* path = NewPath();
        AddPolygon(path, c.shape == 2 ? SpikeOverSide(c.offset, c.gap) : FacingSpikes(c.offset, c.gap, c.shape == 1),
                  c.offset);
        EXPECT_EQ(ExpectIdleRuleHolds(path), c.idle);
        DisposeAll();
    }
}

// Only rings of lines whose every edge may be asked against itself without
// effect are idle: a curve is asked against itself, and so is a line of
// 65,536 or more in x plus y.
TEST_F(IdleSelfSplit, CurvesAndVeryLongLinesAreNotIdle) {
    struct Case {
        const char* why;
        std::vector<PointXY> points;
        bool curve;  // a curve from the second point to (10, 10) before closing
        bool idle;
    };
    const Case kCases[] = {
        {"a side of 40,000 + 30,000", {{0, 0}, {40000, 30000}, {0, 30000}}, false, false},
        {"sides of 30,000 + 30,000 at most", {{0, 0}, {30000, 30000}, {0, 30000}}, false, true},
        {"one curve", {{0, 0}, {10, 0}}, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EnginePath* path = NewPath();
        MoveTo(path, c.points[0].x, c.points[0].y);
        for (size_t i = 1; i < c.points.size(); ++i)
            LineTo(path, c.points[i].x, c.points[i].y);
        if (c.curve)
            CurveTo(path, 12, 4, 8, 8, 10, 10);
        ClosePath(path);
        EXPECT_EQ(ExpectIdleRuleHolds(path), c.idle);
        DisposeAll();
    }
}

// Star rings with one vertex moved next to its second neighbour, the gap
// drawn from either side of the snap distance and the line reach: folds of
// neighbours, near pinches and spikes, at three scales of float step.
TEST_F(IdleSelfSplit, RandomRingsMatchThePlainPairLoop) {
    constexpr double kGaps[] = {0.0, 0.003, 0.0095, 0.0105, 0.012, 0.0145, 0.0155, 0.017, 0.03, 0.5};
    std::mt19937 random(5150);
    std::uniform_int_distribution<size_t> gapOf(0, std::size(kGaps) - 1);
    std::uniform_real_distribution<double> turn(0, 2 * M_PI);
    int idle = 0, busy = 0;
    for (const float offset : {0.0f, 4096.0f, 60000.0f}) {
        for (int round = 0; round < 200; ++round) {
            SCOPED_TRACE(round);
            std::vector<PointXY> points = StarRing(random, 6 + round % 30);
            if (round % 5 != 0) {
                const size_t j = size_t(round) % points.size(), k = (j + 2) % points.size();
                const double gap = kGaps[gapOf(random)], phi = turn(random);
                points[j] = {float(points[k].x + gap * std::cos(phi)), float(points[k].y + gap * std::sin(phi))};
            }
            (ExpectIdleRuleHolds(points, offset) ? idle : busy) += 1;
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(idle, 150);
    EXPECT_GT(busy, 150);
}

// A comb turned by `angle`: teeth of width `tooth` whose tips lie on one
// line (pieces of that line that are not ring neighbours, their cross
// products with each other 0 or rounding noise), notches `depth` deep
// between them, and a back `height` behind.
std::vector<PointXY> TurnedComb(int teeth, double tooth, double depth, double height, double angle) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < teeth; ++i) {
        const double x = 2 * i * tooth;
        points.insert(points.end(), {{x, 0}, {x + tooth, 0}, {x + tooth, depth}, {x + 2 * tooth, depth}});
    }
    const double end = 2 * teeth * tooth;
    points.insert(points.end(), {{end, 0}, {end, height}, {0, height}});
    std::vector<PointXY> turned;
    for (const auto& [x, y] : points)
        turned.push_back({float(x * std::cos(angle) - y * std::sin(angle)), float(x * std::sin(angle) + y * std::cos(angle))});
    return turned;
}

// Combs whose tips, on one line, are asked against each other (their boxes
// meet when the comb is turned), notches either side of the line reach
// (0.01) and the snap distance (0.015) deep, at three scales of float step.
TEST_F(IdleSelfSplit, CombsWithTipsOnOneLineMatchThePlainPairLoop) {
    constexpr double kDepths[] = {0.004, 0.0095, 0.0105, 0.014, 0.016, 0.05};
    constexpr double kAngles[] = {0.0, M_PI / 2, 0.3, 1.1, M_PI / 4, 2.5};
    std::mt19937 random(1511);
    std::uniform_real_distribution<double> tooth(0.01, 0.2);
    int idle = 0, busy = 0;
    for (const float offset : {0.0f, 4096.0f, 60000.0f}) {
        for (int round = 0; round < 72; ++round) {
            SCOPED_TRACE(round);
            const double depth = kDepths[round % std::size(kDepths)];
            const double angle = kAngles[round / std::size(kDepths) % std::size(kAngles)];
            const std::vector<PointXY> points = TurnedComb(3 + round % 9, tooth(random), depth, 1.0, angle);
            (ExpectIdleRuleHolds(points, offset) ? idle : busy) += 1;
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(idle, 20);
    EXPECT_GT(busy, 20);
}

// The sweep's float boxes hold the widened boxes: each side moved out by at
// least 0.0085 + |v| 2^-22, here in long double, at every magnitude of
// float, and by not much more.
TEST_F(IdleSelfSplit, SweepBoxesHoldTheWidenedSides) {
    std::mt19937 random(8500);
    std::uniform_int_distribution<int> exponent(-150, 127);
    std::uniform_real_distribution<double> mantissa(1, 2);
    std::vector<float> values = {0.0f, -0.0f, 0.0085f, -0.0085f, 0.0086f, 1.0f, 4096.0f, 60000.0f, -64000.0f,
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 20000; ++i) {
        const float v = float(std::ldexp(mantissa(random), exponent(random)));
        values.push_back(i % 2 == 0 ? v : -v);
    }
    auto widening = [](float v) { return 0.0085L + std::fabs((long double)v) * 0x1p-22L; };
    for (size_t i = 0; i + 3 < values.size(); ++i) {
        const EngineBounds b = {values[i], values[i + 1], values[i + 2], values[i + 3]};
        const EngineBounds w = IdleSweepBox(b);
        const float sides[4] = {b.minX, b.minY, b.maxX, b.maxY};
        const float moved[4] = {w.minX, w.minY, w.maxX, w.maxY};
        for (int k = 0; k < 4; ++k) {
            // An infinite side leaves the box not finite, which no ring passes.
            if (std::isinf(sides[k])) {
                ASSERT_FALSE(std::isfinite(moved[k])) << sides[k] << " side " << k;
                continue;
            }
            const long double v = sides[k], bound = k < 2 ? v - widening(sides[k]) : v + widening(sides[k]);
            const long double out = k < 2 ? v - moved[k] : moved[k] - v;
            ASSERT_TRUE(k < 2 ? moved[k] <= bound : moved[k] >= bound) << sides[k] << " side " << k;
            // Infinite only past the float range.
            if (std::isinf(moved[k]))
                ASSERT_GT(std::fabs(bound), 0.999L * std::numeric_limits<float>::max()) << sides[k];
            else
                ASSERT_LE(out, 0.0087L + std::fabs(v) * 0x1p-20L) << sides[k] << " side " << k;
        }
    }
}

// Rings of 3 to 66 edges, with up to two vertices moved next to other,
// random vertices or onto the middles of random edges, gaps from either side
// of the snap distance and the line reach: the pairs that act fall anywhere
// in the sweep's order, on every lane of its groups of four and past its
// last full group.
TEST_F(IdleSelfSplit, CrowdedRingsMatchThePlainPairLoop) {
    std::mt19937 random(6611);
    int idle = 0, busy = 0;
    for (const float offset : {0.0f, 100.0f, 4096.0f, 60000.0f}) {
        for (int round = 0; round < 160; ++round) {
            SCOPED_TRACE(round);
            const std::vector<PointXY> points = CrowdedStarRing(random, 3 + round % 64, round % 3);
            (ExpectIdleRuleHolds(points, offset) ? idle : busy) += 1;
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(idle, 100);
    EXPECT_GT(busy, 100);
}

// Winding through the index against the plain sum over every segment, at
// random points, at vertices and on edges (where the half-crossing rule
// matters).
TEST_F(GraphRobustness, IndexedWindingMatchesThePlainSum) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(-1, 9);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        EnginePath* path = NewPath();
        AddRandomPolygons(path, random, round);
        const CWindingIndex index(path);
        for (int i = 0; i < 50; ++i) {
            const float x = i % 2 == 0 ? coordinate(random) : float(int(coordinate(random)));
            const float y = i % 3 == 0 ? coordinate(random) : float(int(coordinate(random)));
            ASSERT_EQ(index.Winding(x, y), PathWinding(path, x, y)) << x << ", " << y;
        }
        DisposeAll();
    }
}

// Entries at the least subnormal heights: half of 2^-149 rounds to zero, and
// the index once split them below its centre again and again until the stack
// ran out. Rays against the plain sum, and the rebuild of such a path.
TEST_F(GraphRobustness, SubnormalHeightsIndexAndRebuild) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    for (const float y : {-tiny, tiny, -2 * tiny, 0.0f}) {
        for (const uint8_t fill : {uint8_t(0), uint8_t(1)}) {
            SCOPED_TRACE(testing::Message() << y << " fill " << int(fill));
            EnginePath* path = NewPath();
            SetFillRule(path, fill);
            MoveTo(path, 96, y);
            LineTo(path, 0, y);
            CurveTo(path, 16, -8, 16, -16, 32, -32);
            ClosePath(path);
            {
                const CWindingIndex index(path);
                for (const auto& [x, py] : {std::pair{20.0f, -10.0f}, {40.0f, -5.0f}, {20.0f, y}, {50.0f, 1.0f}})
                    EXPECT_EQ(index.Winding(x, py), PathWinding(path, x, py)) << x << ", " << py;
            }
            EnginePath* result = Normalize(path, kTouchFollowParent);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(PathWinding(result, 40, -5) != 0, PathWinding(path, 40, -5) != 0);
            DisposeAll();
        }
    }
}

// The same on the dense inputs, at their vertices (where rays run through
// ends and along shared edges), at the middles of their sides and between.
TEST_F(GraphRobustness, IndexedWindingMatchesThePlainSumOnDenseInputs) {
    constexpr RandomShape kShapes[] = {{12, 40, 2, 0}, {6, 24, 3, 0}, {10, 16, 3, 4096}};
    std::mt19937 random(5);
    for (const RandomShape& shape : kShapes) {
        for (int round = 0; round < 100; ++round) {
            const std::vector<RandomContour> contours = RandomContours(random, shape);
            SCOPED_TRACE(ContoursText(contours));
            EnginePath* path = NewPath();
            AddContours(path, contours);
            const CWindingIndex index(path);
            for (const RandomContour& contour : contours)
                for (size_t i = 0; i < contour.size(); ++i) {
                    const RandomVertex& v = contour[i];
                    const RandomVertex& w = contour[(i + 1) % contour.size()];
                    const float points[][2] = {{v.x, v.y}, {v.x * 0.5f + w.x * 0.5f, v.y * 0.5f + w.y * 0.5f},
                                               {v.x + 0.3f, w.y}};
                    for (const auto& q : points)
                        ASSERT_EQ(index.Winding(q[0], q[1]), PathWinding(path, q[0], q[1])) << q[0] << ", " << q[1];
                }
            DisposeAll();
        }
    }
}

}  // namespace

// Dense inputs built whole: the ray at a point meets many segments at once,
// most of them wholly left of it, and many ends share one height.
struct DenseInput {
    const char* name;
    std::vector<std::vector<FPoint>> polygons;
    bool bowed;  // edges as cubics bulging sideways instead of lines
};

std::vector<FPoint> StarPoints(int n, int k, float radius) {
    std::vector<FPoint> star;
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * M_PI * double(i) * k / n;
        star.push_back({float(radius * std::cos(angle)), float(radius * std::sin(angle))});
    }
    return star;
}

// A thin rectangle of the given length and width turned by `angle` about the
// origin, at the given sideways offset from it.
std::vector<FPoint> Bar(double angle, double offset, double length, double width) {
    const double ux = std::cos(angle), uy = std::sin(angle);
    const double vx = -uy, vy = ux;
    auto at = [&](double along, double across) {
        return FPoint{float(along * ux + (offset + across) * vx), float(along * uy + (offset + across) * vy)};
    };
    return {at(-length / 2, -width / 2), at(length / 2, -width / 2), at(length / 2, width / 2),
            at(-length / 2, width / 2)};
}

std::vector<DenseInput> DenseWindingInputs() {
    std::vector<DenseInput> inputs;
    inputs.push_back({"star {51/25}", {StarPoints(51, 25, 100)}, false});
    inputs.push_back({"star {101/50}", {StarPoints(101, 50, 100)}, false});
    inputs.push_back({"bowed star {41/20}", {StarPoints(41, 20, 100)}, true});
    for (const int count : {8, 32}) {
        DenseInput bars{count == 8 ? "8 bars" : "32 bars", {}, false};
        for (int i = 0; i < count; ++i)
            bars.polygons.push_back(Bar(M_PI * i / count, 0, 200, count == 8 ? 5 : 0.2));
        inputs.push_back(bars);
    }
    // A lattice of strips, straight (ends and whole edges at shared heights)
    // and turned.
    for (const double angle : {0.0, 0.05, M_PI / 4, 1.0}) {
        DenseInput grid{"grid", {}, false};
        for (int i = -8; i <= 8; ++i) {
            grid.polygons.push_back(Bar(angle, i * 4.0, 80, 1));
            grid.polygons.push_back(Bar(angle + M_PI / 2, i * 4.0, 80, 1));
        }
        inputs.push_back(grid);
    }
    // Overlapping strips whose ends lie at the heights of other strips'
    // middles.
    DenseInput strips{"overlapping strips", {}, false};
    for (int i = -8; i <= 8; ++i) {
        strips.polygons.push_back(Bar(0, i * 4.0, 80, 8));
        strips.polygons.push_back(Bar(M_PI / 2, i * 4.0, 80, 8));
    }
    inputs.push_back(strips);
    // Boxes on a small integer grid, either way round: many ends at each
    // height, and every height also a middle.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> corner(0, 12);
    for (int round = 0; round < 3; ++round) {
        DenseInput boxes{"boxes", {}, false};
        for (int i = 0; i < 150; ++i) {
            const float x0 = float(corner(random)), y0 = float(corner(random));
            const float x1 = float(corner(random)), y1 = float(corner(random));
            if (random() % 2 == 0)
                boxes.polygons.push_back({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
            else
                boxes.polygons.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        }
        inputs.push_back(boxes);
    }
    return inputs;
}

void AddDenseInput(EnginePath* path, const DenseInput& input) {
    for (const std::vector<FPoint>& polygon : input.polygons) {
        MoveTo(path, polygon[0].x, polygon[0].y);
        for (size_t i = 1; i <= polygon.size(); ++i) {
            const FPoint a = polygon[i - 1], b = polygon[i % polygon.size()];
            if (input.bowed) {
                const float nx = (a.y - b.y) * 0.1f, ny = (b.x - a.x) * 0.1f;
                CurveTo(path, a.x + (b.x - a.x) / 3 + nx, a.y + (b.y - a.y) / 3 + ny, a.x + (b.x - a.x) * 2 / 3 + nx,
                        a.y + (b.y - a.y) * 2 / 3 + ny, b.x, b.y);
            } else if (i < polygon.size()) {
                LineTo(path, b.x, b.y);
            }
        }
        ClosePath(path);
    }
}

// The points to try on one path: every vertex, the middles of segments
// (on the edge, and at the height where the index may centre a node), and
// points at the exact height of a vertex but beside it or under another
// vertex, then random points off everything.
std::vector<FPoint> WindingProbes(EnginePath* path, std::mt19937& random, size_t limit) {
    std::vector<EngineCubic> segments;
    for (const EngineContour* contour = path->headContour; contour != nullptr; contour = contour->next) {
        FPoint start = contour->firstSegment->end;
        for (const EngineSegment* s = contour->firstSegment->next; s != nullptr; s = s->next) {
            segments.push_back({start, s->control1, s->control2, s->end});
            start = s->end;
        }
    }
    const EngineBounds bounds = path->bounds;
    std::uniform_real_distribution<float> across(bounds.minX - 1, bounds.maxX + 1);
    std::uniform_real_distribution<float> along(bounds.minY - 1, bounds.maxY + 1);
    std::vector<FPoint> probes;
    while (probes.size() < limit) {
        const EngineCubic& s = segments[random() % segments.size()];
        const EngineCubic& other = segments[random() % segments.size()];
        const float middleY = s.p0.y * 0.5f + s.p3.y * 0.5f;
        const FPoint more[] = {s.p0,
                               {s.p0.x * 0.5f + s.p3.x * 0.5f, middleY},
                               {across(random), middleY},
                               {across(random), s.p3.y},
                               {std::nextafter(s.p3.x, bounds.maxX + 1), s.p3.y},
                               {std::nextafter(s.p3.x, bounds.minX - 1), s.p3.y},
                               {other.p0.x, s.p3.y},
                               {across(random), std::nextafter(s.p0.y, bounds.maxY + 1)},
                               {across(random), along(random)}};
        probes.insert(probes.end(), std::begin(more), std::end(more));
    }
    return probes;
}

TEST_F(GraphRobustness, IndexedWindingMatchesThePlainSumOnStarsBarsAndGrids) {
    std::mt19937 random(2026);
    for (const DenseInput& input : DenseWindingInputs()) {
        for (const bool split : {false, true}) {
            SCOPED_TRACE(std::string(input.name) + (split ? ", split" : ", as drawn"));
            EnginePath* path = NewPath();
            AddDenseInput(path, input);
            if (split) {
                EngineGraph* graph = BuildGraph(path);
                ASSERT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 1); }), 0u);
                path = PathFromGraph(*graph);
            }
            const CWindingIndex index(path);
            int nonZero = 0;
            for (const FPoint& q : WindingProbes(path, random, 3000)) {
                const int16_t want = PathWinding(path, q.x, q.y);
                ASSERT_EQ(index.Winding(q.x, q.y), want) << q.x << ", " << q.y;
                nonZero += want != 0 ? 1 : 0;
            }
            // The probes reach inside the shapes, not only around them.
            EXPECT_GT(nonZero, 100);
            DisposeAll();
        }
    }
}

// A contour counts only where its bounds hold the point, even when the ray
// crosses it: an open line wholly left of the point adds nothing, so the
// square beside it winds alone (+1 inside, drawn (20,0) (20,10) (30,10)).
TEST_F(GraphRobustness, IndexedWindingCountsNoContourWhoseBoundsMissThePoint) {
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    LineTo(path, 0, 10);
    MoveTo(path, 20, 0);
    LineTo(path, 20, 10);
    LineTo(path, 30, 10);
    LineTo(path, 30, 0);
    ClosePath(path);
    const CWindingIndex index(path);
    const struct {
        float x, y;
        int16_t want;
    } kCases[] = {{5, 5, 0}, {25, 5, 1}, {35, 5, 0}, {25, 12, 0}};
    for (const auto& c : kCases) {
        EXPECT_EQ(index.Winding(c.x, c.y), c.want) << c.x << ", " << c.y;
        EXPECT_EQ(PathWinding(path, c.x, c.y), c.want) << c.x << ", " << c.y;
    }
}

// A ray at exactly the height where the tree splits, through a vertex left of
// the point: the two sides meeting there each end at that height, and each
// must stay in the node that splits there, since a ray at its centre looks no
// further down. The square (0,0) (0,10) (10,10) (10,0), its left side cut at
// (0,5), has five segments whose middle heights are 2.5, 7.5, 10, 5 and 0; the
// tree splits at their median, 5. From (5,5) the ray meets the left side at
// the cut, one half from each piece: 2 halves, winding +1 (-1 drawn the other
// way). Losing either piece leaves one half, which rounds to 0. At (5,2.5)
// and (5,7.5) the ray crosses one piece inside it (2 halves) and the other not
// at all; the right side, at x = 10, lies right of every point.
TEST_F(GraphRobustness, IndexedWindingCountsBothSidesOfAVertexAtTheSplitHeight) {
    for (const int sign : {1, -1}) {
        SCOPED_TRACE(sign > 0 ? "drawn positively" : "drawn negatively");
        EnginePath* path = NewPath();
        if (sign > 0)
            AddPolygon(path, {{0, 0}, {0, 5}, {0, 10}, {10, 10}, {10, 0}});
        else
            AddPolygon(path, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}});
        const CWindingIndex index(path);
        const CWindingIndex contour(*path->headContour);
        const struct {
            float x, y;
            int16_t want;
        } kCases[] = {{5, 5, 1}, {0.5f, 5, 1}, {9.5f, 5, 1}, {5, 2.5f, 1}, {5, 7.5f, 1}, {-1, 5, 0}, {11, 5, 0}};
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
            EXPECT_EQ(PathWinding(path, c.x, c.y), sign * c.want);
            EXPECT_EQ(index.Winding(c.x, c.y), sign * c.want);
            EXPECT_EQ(contour.Winding(c.x, c.y), sign * c.want);
        }
        DisposeAll();
    }
}

// The segments an index visits in a box, each as its eight coordinates.
std::vector<float> VisitedInBox(const CWindingIndex& index, const EngineBounds& box) {
    std::vector<float> visited;
    index.ForEachInBox(box, [&](const EngineCubic& c) {
        for (const FPoint p : {c.p0, c.c1, c.c2, c.p3})
            visited.insert(visited.end(), {p.x, p.y});
    });
    return visited;
}

// The split path as a rebuild indexes it, from the graph itself, against the
// index of the path PathFromGraph makes of the graph: the same windings at
// every stored end and at random points, beside-lines windings a little off
// them, the same segments in the same order in random boxes. Tiny edges
// (dropped on the way into the path), curves that loop (stored as two
// halves), a ring of dots (a contour left without segments, whose start the
// next ring moves) and the segment rules turned off all take part.
TEST_F(GraphRobustness, IndexOfTheGraphMatchesTheIndexOfItsPath) {
    std::mt19937 random(417);
    std::uniform_real_distribution<float> coordinate(-1, 9);
    std::uniform_real_distribution<double> nudge(-0.01, 0.01);
    int loops = 0, emptied = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        const bool rules = round % 4 != 3;
        EnginePath* path = NewPath();
        // Stored without the rules, so that the graph holds them as given.
        SetDegenerateSegmentRules(false);
        if (round % 6 == 1)
            AddPolygon(path, {{3, 3}, {3.002f, 3}, {3.001f, 3.002f}});
        if (round % 5 == 0) {
            MoveTo(path, 1, 1);
            CurveTo(path, 8, 8, 1, 8, 8, 1);  // controls crossed: a loop
            ClosePath(path);
        }
        SetDegenerateSegmentRules(rules);
        AddRandomPolygons(path, random, round);
        EngineGraph* graph = BuildGraph(path);
        if (graph == nullptr) {
            DisposeAll();
            continue;
        }
        SplitAtIntersections(*graph, 1);
        DropPoints(*graph);
        EnginePath* split = PathFromGraph(*graph);
        const CWindingIndex fromGraph(*graph);
        const CWindingIndex fromPath(split);
        EXPECT_EQ(fromGraph.HoldsOnlyLines(), fromPath.HoldsOnlyLines());
        std::vector<FPoint> points;
        for (const EngineContour* contour = split->headContour; contour != nullptr; contour = contour->next) {
            emptied += contour->segmentCount == 1 ? 1 : 0;
            for (const EngineSegment* s = contour->firstSegment; s != nullptr; s = s->next)
                points.push_back(s->end);
        }
        // More segments than edges: a loop was stored as two.
        int64_t stored = 0;
        for (const EngineContour* contour = split->headContour; contour != nullptr; contour = contour->next)
            stored += contour->segmentCount - 1;
        loops += stored > GetRebuildState().liveEdges ? 1 : 0;
        for (int i = 0; i < 40; ++i)
            points.push_back({coordinate(random), coordinate(random)});
        for (const FPoint p : points) {
            ASSERT_EQ(fromGraph.Winding(p.x, p.y), fromPath.Winding(p.x, p.y)) << p.x << ", " << p.y;
            const double x = p.x + nudge(random), y = p.y + nudge(random);
            ASSERT_EQ(fromGraph.WindingBesideLines(x, y), fromPath.WindingBesideLines(x, y)) << x << ", " << y;
        }
        for (int i = 0; i < 12; ++i) {
            const float x = coordinate(random), y = coordinate(random);
            const float w = i % 3 == 0 ? 0.0f : coordinate(random) / 4 + 0.25f;
            const EngineBounds box = {x, y, x + w, y + w / 2};
            ASSERT_EQ(VisitedInBox(fromGraph, box), VisitedInBox(fromPath, box)) << x << ", " << y << " + " << w;
        }
        FreeGraph();
        DisposeAll();
    }
    EXPECT_GT(loops, 20);
    EXPECT_GT(emptied, 0);
}

// The segments an index visits in a box, sorted: the bands visit them in
// another order than the tree.
std::vector<std::vector<float>> VisitedInBoxSorted(const CWindingIndex& index, const EngineBounds& box) {
    std::vector<std::vector<float>> visited;
    index.ForEachLineInBox(box, [&](const EngineCubic& c, bool straight) {
        visited.push_back({c.p0.x, c.p0.y, c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.p3.x, c.p3.y, straight ? 1.0f : 0.0f});
    });
    std::sort(visited.begin(), visited.end());
    return visited;
}

// An index of lines listed in bands of y against the tree over the same
// path: the same windings at every probe (vertices, middles, heights of
// ends, random points), the same beside-line windings a little off them, and
// the same segments in random boxes, from points to boxes wider than the
// path. On the dense inputs (long bars through one point list every entry in
// every band), random polygons on a grid, star pairs as the union benchmark
// draws them, near the origin and near 60,000, and a path lying at one
// height (one band).
TEST_F(GraphRobustness, BandedIndexMatchesTheTree) {
    std::mt19937 random(3901);
    std::vector<std::pair<std::string, EnginePath*>> paths;
    for (const DenseInput& input : DenseWindingInputs()) {
        if (input.bowed)
            continue;
        EnginePath* path = NewPath();
        AddDenseInput(path, input);
        paths.push_back({input.name, path});
    }
    for (int round = 0; round < 60; ++round) {
        std::vector<RandomContour> contours = RandomContours(random, {12, 40, 3, round % 2 == 0 ? 0.0f : 4096.0f});
        for (RandomContour& contour : contours)
            for (RandomVertex& v : contour)
                v.curve = false;
        EnginePath* path = NewPath();
        AddContours(path, contours);
        paths.push_back({"random polygons", path});
    }
    std::uniform_real_distribution<double> radius(20, 50), centre(-30, 30);
    for (const double offset : {0.0, 60000.0}) {
        for (int round = 0; round < 20; ++round) {
            EnginePath* path = NewPath();
            for (int polygon = 0; polygon < 2; ++polygon) {
                const double cx = offset + centre(random), cy = offset + centre(random);
                for (int i = 0; i < 100; ++i) {
                    const double angle = 2 * M_PI * i / 100, r = radius(random);
                    const float x = float(cx + r * std::cos(angle)), y = float(cy + r * std::sin(angle));
                    i == 0 ? MoveTo(path, x, y) : LineTo(path, x, y);
                }
                ClosePath(path);
            }
            paths.push_back({offset == 0 ? "star pair" : "star pair near 60,000", path});
        }
    }
    EnginePath* flat = NewPath();
    MoveTo(flat, 0, 3);
    LineTo(flat, 5, 3);
    LineTo(flat, 9, 3);
    paths.push_back({"flat", flat});
    std::uniform_real_distribution<double> nudge(-0.01, 0.01);
    for (const auto& [name, path] : paths) {
        SCOPED_TRACE(name);
        SetWindingBands(false);
        const CWindingIndex tree(path);
        SetWindingBands(true);
        const CWindingIndex bands(path);
        ASSERT_TRUE(bands.HoldsOnlyLines());
        std::vector<FPoint> probes = WindingProbes(path, random, 400);
        for (const FPoint& q : probes) {
            ASSERT_EQ(bands.Winding(q.x, q.y), tree.Winding(q.x, q.y)) << q.x << ", " << q.y;
            const double x = q.x + nudge(random), y = q.y + nudge(random);
            ASSERT_EQ(bands.WindingBesideLines(x, y), tree.WindingBesideLines(x, y)) << x << ", " << y;
            ASSERT_EQ(bands.WindingBesideLines(q.x, q.y), tree.WindingBesideLines(q.x, q.y)) << q.x << ", " << q.y;
        }
        const EngineBounds b = path->bounds;
        const float width = b.maxX - b.minX, height = b.maxY - b.minY;
        for (size_t i = 0; i < 200; ++i) {
            const FPoint q = probes[i];
            const float w = i % 4 == 0 ? 0.0f : float(i % 4) * (width + height) / 12;
            const float h = i % 5 == 0 ? 0.0f : float(i % 5) * (width + height) / 16;
            const EngineBounds box = {q.x - w / 3, q.y - h / 3, q.x + w, q.y + h};
            ASSERT_EQ(VisitedInBoxSorted(bands, box), VisitedInBoxSorted(tree, box))
                << box.minX << ", " << box.minY << " .. " << box.maxX << ", " << box.maxY;
        }
        const EngineBounds all = {b.minX - 1, b.minY - 1, b.maxX + 1, b.maxY + 1};
        ASSERT_EQ(VisitedInBoxSorted(bands, all), VisitedInBoxSorted(tree, all));
    }
    DisposeAll();
}

// A contour's windings asked two at a time (one walk over its segments, then
// through its index once asked often) against ContourWinding at each point,
// on random polygons with curves, at vertices, middles and random points,
// inside and outside the contour's bounds.
TEST_F(GraphRobustness, PairedContourWindingsMatchSingleOnes) {
    std::mt19937 random(3902);
    int nonZero = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        EnginePath* path = NewPath();
        AddContours(path, RandomContours(random, {12, 40, 2, round % 3 == 0 ? 60000.0f : 0.0f}));
        const std::vector<FPoint> probes = WindingProbes(path, random, 60);
        for (const EngineContour* contour = path->headContour; contour != nullptr; contour = contour->next) {
            const CContourWinding own(*contour);
            for (size_t i = 0; i + 1 < probes.size(); i += 2) {
                int16_t a = 0, b = 0;
                own.Windings(probes[i], probes[i + 1], a, b);
                ASSERT_EQ(a, ContourWinding(*contour, probes[i].x, probes[i].y)) << i;
                ASSERT_EQ(b, ContourWinding(*contour, probes[i + 1].x, probes[i + 1].y)) << i;
                nonZero += a != 0 ? 1 : 0;
            }
            // Two points close together, as beside one segment, which most
            // segments miss both at once.
            const CContourWinding near(*contour);
            for (size_t i = 0; i + 1 < probes.size() && i < 10; ++i) {
                const FPoint p = probes[i];
                const FPoint q = {p.x + float(i % 3) * 0.004f - 0.004f, p.y + float(i % 2 == 0 ? 0.0025 : -0.01)};
                int16_t a = 0, b = 0;
                near.Windings(p, q, a, b);
                ASSERT_EQ(a, ContourWinding(*contour, p.x, p.y)) << i;
                ASSERT_EQ(b, ContourWinding(*contour, q.x, q.y)) << i;
                nonZero += b != 0 ? 1 : 0;
            }
        }
        DisposeAll();
    }
    EXPECT_GT(nonZero, 1000);
}

// The edge flags ClassifyEdges leaves on the rings, in ring order.
std::vector<uint32_t> ClassifiedFlags(EnginePath* path, int mode) {
    std::vector<uint32_t> flags;
    EngineGraph* graph = BuildGraph(path);
    if (graph == nullptr)
        return flags;
    SplitAtIntersections(*graph, 1);
    DropPoints(*graph);
    const CWindingIndex index(*graph);
    ClassifyEdges(*graph, mode, index);
    for (const EngineRing* ring : GraphRings(*graph))
        for (const EngineEdge* edge : RingEdges(*ring))
            flags.push_back(edge->flags);
    FreeGraph();
    return flags;
}

// The flags with the side carry on against those with it off (each edge's
// own ray): expects them equal, leaves the carry on and gives the edge count.
size_t CarriedMatchesCast(EnginePath* path, int mode) {
    SCOPED_TRACE(mode);
    SetSideCarry(true);
    const std::vector<uint32_t> carried = ClassifiedFlags(path, mode);
    SetSideCarry(false);
    const std::vector<uint32_t> cast = ClassifiedFlags(path, mode);
    SetSideCarry(true);
    EXPECT_EQ(carried, cast);
    return cast.size();
}

// Classification handing the winding beside one straight edge to the next
// through a point of degree two, against a ray cast beside every edge: the
// same flags on every edge under every walk mode, on graphs of polygons that
// share vertices, overlap along lines, fan out of one point and meet curves,
// and on the dense random shapes (most of their edges run through points of
// degree two).
TEST_F(GraphRobustness, CarriedSideWindingsMatchARayBesideEveryEdge) {
    std::mt19937 random(808);
    constexpr RandomShape kShapes[] = {{12, 40, 2, 0}, {6, 24, 3, 0}, {10, 16, 3, 4096}};
    size_t edges = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        EnginePath* path = NewPath();
        if (round % 3 == 0) {
            AddRandomPolygons(path, random, round);
        } else {
            const std::vector<RandomContour> contours = RandomContours(random, kShapes[round % 3]);
            AddContours(path, contours);
        }
        for (const int mode : {kWalkNonZero, kWalkIntersection, kWalkUnion, kWalkExactlyOnce})
            edges += CarriedMatchesCast(path, mode);
        if (HasFailure())
            return;
        DisposeAll();
    }
    EXPECT_GT(edges, 30000u);
}

// Every winding classification carries from one straight edge to the next
// against the ray cast beside that edge too (the audit casts both): the
// same count everywhere, on random polygons, crowded lattice contours and
// pairs of spiky stars from tiny to near 60,000, under every walk mode that
// tests sides. The flags test above can miss a wrong carried winding whose
// inside status agrees; this one cannot.
TEST_F(GraphRobustness, CarriedWindingsAreTheRayCounts) {
    std::mt19937 random(3940);
    constexpr RandomShape kShapes[] = {{12, 40, 2, 0}, {6, 24, 3, 0}, {10, 16, 3, 4096}, {8, 30, 2, 60000}};
    std::uniform_real_distribution<double> radius(20, 50), centre(-30, 30);
    SideCarryAudit audit;
    for (int round = 0; round < 160; ++round) {
        SCOPED_TRACE(round);
        EnginePath* path = NewPath();
        if (round % 4 == 0) {
            AddRandomPolygons(path, random, round);
        } else if (round % 4 == 1) {
            // Two stars at a scale from 0.01 to 1000, anywhere within 60,000.
            const double scale = std::pow(10.0, double(round % 12) / 2 - 2);
            const double offset = round % 3 == 0 ? 0.0 : round % 3 == 1 ? 1000.0 : 60000.0;
            for (int star = 0; star < 2; ++star) {
                const double cx = centre(random), cy = centre(random);
                for (int i = 0; i < 60; ++i) {
                    const double angle = 2 * M_PI * i / 60, r = radius(random);
                    const float x = float(offset + scale * (cx + r * std::cos(angle)));
                    const float y = float(offset + scale * (cy + r * std::sin(angle)));
                    i == 0 ? MoveTo(path, x, y) : LineTo(path, x, y);
                }
                ClosePath(path);
            }
        } else {
            AddContours(path, RandomContours(random, kShapes[size_t(round) % std::size(kShapes)]));
        }
        SetSideCarryAudit(&audit);
        for (const int mode : {kWalkNonZero, kWalkIntersection, kWalkUnion, kWalkExactlyOnce})
            ClassifiedFlags(path, mode);
        SetSideCarryAudit(nullptr);
        ASSERT_EQ(audit.mismatched, 0);
        DisposeAll();
    }
    EXPECT_GT(audit.carried, 15000);
}

// Short pieces beside a straight edge: a line from A to W passing within a
// float step or two of the edge S->B's ends, whose split pieces the index
// may drop (under 0.005) and store as the line drawn, crossing S->B. The
// carried winding must still match the ray cast beside every edge.
TEST_F(GraphRobustness, CarriedSideWindingsSurviveAShortEdgeTheIndexDrops) {
    const auto addCase = [](EnginePath* path, float x, float y, float d, float flip) {
        AddPolygon(path, {{x - 10 * flip, y}, {x, y}, {x + 2 * d * flip, y}, {x + 10 * flip, y + 10}});
        AddPolygon(path, {{x + 2 * d * flip, y + d}, {x - 3 * d * flip, y - 3 * d}, {x - 5 * flip, y - 8}});
    };
    std::mt19937 random(3939);
    std::uniform_real_distribution<float> along(1000, 32000), across(-32000, 32000);
    for (int round = 0; round < 60; ++round) {
        const float d = 0.00390625f;
        float x = 40000, y = 0, flip = 1;
        if (round > 0) {
            x = std::round(along(random) / d) * d;
            y = std::round(across(random) / d) * d;
            flip = round % 2 == 0 ? 1.0f : -1.0f;
        }
        SCOPED_TRACE(testing::Message() << x << ", " << y << " flip " << flip);
        EnginePath* path = NewPath();
        addCase(path, x, y, d, flip);
        for (const int mode : {kWalkNonZero, kWalkEvenOdd, kWalkIntersection, kWalkUnion, kWalkExactlyOnce})
            CarriedMatchesCast(path, mode);
        DisposeAll();
    }
}
