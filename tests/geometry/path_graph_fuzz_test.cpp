#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "geometry/path_engine.h"
#include "geometry/path_graph.h"
#include "geometry/path_graph_support.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

using GraphRobustness = PathEngineTest;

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

// Every pair of rings and every pair of their edges in ring order, as the
// splitting is defined; the engine's index must make exactly these calls
// less those that find nothing.
void PlainSplitAtIntersections(EngineGraph& graph, uint8_t self) {
    EngineRing* a = graph.firstRing;
    do {
        EngineRing* b = a;
        do {
            if ((self != 0 || a != b) && RectsOverlap(&a->bounds, &b->bounds, nullptr)) {
                EngineEdge* e = a->firstEdge;
                int outer = 0;
                do {
                    EngineEdge* f = b->firstEdge;
                    int inner = 0;
                    do {
                        int cuts = 0;
                        while (IntersectEdgePair(e, f, *b))
                            ASSERT_LT(++cuts, 64);
                        f = f->next;
                        ASSERT_LT(++inner, 100000);
                    } while (f != b->firstEdge);
                    e = e->next;
                    ASSERT_LT(++outer, 100000);
                } while (e != a->firstEdge);
            }
            b = b->next;
        } while (b != graph.firstRing);
        a = a->next;
    } while (a != graph.firstRing);
}

// The rings as text, every coordinate exact.
std::string GraphText(const EngineGraph& graph) {
    std::string text;
    char buffer[160];
    for (EngineRing* ring : GraphRings(graph)) {
        text += "R";
        for (EngineEdge* edge : RingEdges(*ring)) {
            std::snprintf(buffer, sizeof buffer, " %a,%a %a,%a %a,%a %a,%a", edge->start.x, edge->start.y,
                          edge->control1.x, edge->control1.y, edge->control2.x, edge->control2.y, edge->end.x,
                          edge->end.y);
            text += buffer;
        }
        text += "\n";
    }
    return text;
}

// The index skips only calls that find nothing and keeps the order of the
// rest, so the graphs agree edge for edge on all but a few of these
// degenerate inputs; on those few the split paths must still wind alike at
// sample points off the grid lines.
TEST_F(GraphRobustness, IndexedSplitMatchesThePlainPairLoop) {
    std::mt19937 random(424242);
    int compared = 0;
    int identical = 0;
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(round);
        EnginePath* path = NewPath();
        AddRandomPolygons(path, random, round);
        EngineGraph* graph = BuildGraph(path);
        if (graph == nullptr) {
            DisposeAll();
            continue;
        }
        SplitAtIntersections(*graph, 1);
        const std::string indexed = GraphText(*graph);
        EnginePath* indexedSplit = PathFromGraph(*graph);
        FreeGraph();
        graph = BuildGraph(path);
        PlainSplitAtIntersections(*graph, 1);
        const std::string plain = GraphText(*graph);
        EnginePath* plainSplit = PathFromGraph(*graph);
        FreeGraph();
        ++compared;
        identical += indexed == plain ? 1 : 0;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j) {
                const float x = i + 0.37f, y = j + 0.61f;
                ASSERT_EQ(PathWinding(indexedSplit, x, y), PathWinding(plainSplit, x, y)) << x << ", " << y;
            }
        DisposeAll();
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GE(identical, compared - 5);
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

}  // namespace
