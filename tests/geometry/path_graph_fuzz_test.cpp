#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geometry/path_engine.h"
#include "geometry/path_graph.h"
#include "geometry/path_graph_support.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

using GraphRobustness = PathEngineTest;

// Random polygons on a coarse grid, with points reused between contours
// (shared vertices and edges), jittered by less than the snapping distance,
// and the odd curve: the whole split-classify cycle must finish, leave a
// consistent graph, and fail only with an engine code.
TEST_F(GraphRobustness, RandomPolygonsRunToCompletion) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> grid(0, 8);
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::uniform_int_distribution<int> coin(0, 9);
    int failures = 0;
    int graphs = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        std::vector<FPoint> pool;
        EnginePath* path = NewPath();
        const int contours = 1 + round % 3;
        for (int c = 0; c < contours; ++c) {
            const int points = 3 + (round / 3 + c) % 5;
            for (int p = 0; p < points; ++p) {
                FPoint point;
                if (!pool.empty() && coin(random) < 3) {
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
        if (code != 0) {
            EXPECT_EQ(code, kErrBrokenGraph);
            ++failures;
            FreeGraph();
        }
        DisposePath(path);
        if (round % 200 == 199)
            DisposeAll();  // as a caller recovering from errors would
    }
    EXPECT_GT(graphs, 2000);
    EXPECT_LT(failures, 30);
}

}  // namespace
