// Face walks that stop where no kept edge leads on: dropped as open
// contours where the graph's splitting settled, split again where it did
// not, and never a result with area missing reported as success.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/path_boolean.h"
#include "geometry/path_clipper_support.h"
#include "geometry/path_engine.h"
#include "geometry/path_faces.h"
#include "geometry/path_graph.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

using OpenWalks = PathEngineTest;

// A splitting that leaves the crossing at one point uncut (every pair of
// edges whose boxes both hold the point is passed over) in the first
// `uncutSplits` splittings of a rebuild, as the splitting of a graph that
// did not settle leaves a crossing; later splittings are the real one.
struct UncutPlan {
    FPoint at;
    int uncutSplits;
    int splits;
};
UncutPlan g_plan;

bool Holds(const EngineBounds& box, FPoint p) {
    return box.minX <= p.x && p.x <= box.maxX && box.minY <= p.y && p.y <= box.maxY;
}

void SplitRingsLeavingOne(EngineRing& a, EngineRing& b) {
    EngineEdge* e = a.firstEdge;
    do {
        EngineEdge* f = b.firstEdge;
        do {
            if (!Holds(e->bounds, g_plan.at) || !Holds(f->bounds, g_plan.at))
                while (IntersectEdgePair(e, f, b)) {
                }
            f = f->next;
        } while (f != b.firstEdge);
        e = e->next;
    } while (e != a.firstEdge);
}

void SplitLeavingOneCrossing(EngineGraph& graph, uint8_t self) {
    if (g_plan.splits++ >= g_plan.uncutSplits) {
        SplitAtIntersections(graph, self);
        return;
    }
    // The operands are simple: only pairs of different rings can cross.
    EngineRing* a = graph.firstRing;
    do {
        for (EngineRing* b = a->next; b != graph.firstRing; b = b->next)
            SplitRingsLeavingOne(*a, *b);
        a = a->next;
    } while (a != graph.firstRing);
    graph.settled = 0;
}

// A square (0, 0) - (10, 10) intersected with a quadrilateral whose edge
// crosses one of the square's at `uncut`: left without a vertex there, the
// graph's walks stop where no kept edge leads on (found by a search over
// small integer polygons). Clipper, on the coordinates times 2^20, gives
// the area the intersection covers.
struct UncutCase {
    std::vector<PointXY> other;
    FPoint uncut;
};

const UncutCase kCases[] = {
    {{{11, 12}, {14, 2}, {2, -3}, {5, 3}}, {9.2f, 0}},
    {{{-3, 12}, {11, -1}, {2, 13}, {14, 5}}, {10, 7.66667f}},
    {{{-3, 12}, {11, -1}, {2, 13}, {14, 5}}, {6.5f, 10}},
    {{{1, -4}, {1, -3}, {0, 11}, {2, 11}}, {0.785714f, 0}},
    {{{5, 11}, {8, 13}, {14, -4}, {0, 9}}, {10, 7.33333f}},
};

const std::vector<PointXY> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// The area of Clipper's boolean of the square and the polygon (non-zero).
double ClipperArea(const std::vector<PointXY>& other, ClipperLib::ClipType type) {
    constexpr double kScale = 1 << 20;
    auto ring = [&](const std::vector<PointXY>& points) {
        ClipperLib::Path path;
        for (const PointXY& p : points)
            path.push_back({ClipperLib::cInt(p.x * kScale), ClipperLib::cInt(p.y * kScale)});
        return ClipperLib::Paths{path};
    };
    return ClipperResultArea(ring(kSquare), ring(other), type, ClipperLib::pftNonZero, kScale);
}

// The operands normalised (non-zero) before the splitting is replaced, so
// that the replaced splitting acts only in the intersection's own rebuild.
struct Operands {
    EnginePath* square;
    EnginePath* other;
};

Operands NormalisedOperands(const UncutCase& c) {
    EnginePath* square = NewPath();
    AddPolygon(square, kSquare);
    SetFillRule(square, 1);
    EnginePath* other = NewPath();
    AddPolygon(other, c.other);
    SetFillRule(other, 1);
    return {Normalize(square, 0), Normalize(other, 0)};
}

EnginePath* Intersection(const Operands& operands) { return Intersect(operands.square, operands.other, 0); }

// A crossing left uncut by a splitting that did not settle: the walks stop
// where no edge leads on. Split again, the result covers what Clipper's
// does; with the second splitting off, as before, the walks' open contours
// were dropped and the result came back short of area as a success.
TEST_F(OpenWalks, UncutCrossingIsSplitAgain) {
    for (const UncutCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "uncut at " << c.uncut.x << ", " << c.uncut.y);
        const double want = ClipperArea(c.other, ClipperLib::ctIntersection);
        ASSERT_GT(want, 1);
        const Operands operands = NormalisedOperands(c);
        SetSplitStage(SplitLeavingOneCrossing);
        g_plan = {c.uncut, 1, 0};
        const int64_t before = OpenWalkResplits();
        EnginePath* result = nullptr;
        ASSERT_EQ(EngineCodeOf([&] { result = Intersection(operands); }), 0u);
        ASSERT_NE(result, nullptr);
        EXPECT_NEAR(CoveredArea(result), want, 1e-3);
        // The fixture reached a walk with no way on.
        EXPECT_EQ(OpenWalkResplits(), before + 1);
        EXPECT_EQ(g_plan.splits, 2);

        SetOpenWalkResplit(false);
        g_plan = {c.uncut, 1, 0};
        EnginePath* old = nullptr;
        ASSERT_EQ(EngineCodeOf([&] { old = Intersection(operands); }), 0u);
        const double oldArea = old == nullptr ? 0 : CoveredArea(old);
        EXPECT_GT(std::fabs(oldArea - want), 0.1);
        SetOpenWalkResplit(true);
        SetSplitStage(nullptr);
        DisposeAll();
    }
}

// Seeded: small integer polygons against the square, under intersection,
// union and covered-once, each with one of their crossings left uncut by
// the first splitting. Wherever that made a walk stop with no way on, the
// result covers what Clipper's does.
TEST_F(OpenWalks, UncutCrossingsSweepAsClipper) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coordinate(-4, 14);
    struct Mode {
        int walk;
        ClipperLib::ClipType clipper;
    };
    const Mode modes[] = {{kWalkIntersection, ClipperLib::ctIntersection},
                          {kWalkUnion, ClipperLib::ctUnion},
                          {kWalkExactlyOnce, ClipperLib::ctXor}};
    int reached = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<PointXY> other;
        const int count = 3 + int(random() % 2);
        for (int i = 0; i < count; ++i)
            other.push_back({float(coordinate(random)), float(coordinate(random))});
        // The crossings of the polygon's edges with the square's, away from
        // the edges' ends.
        std::vector<FPoint> crossings;
        for (size_t i = 0; i < kSquare.size(); ++i)
            for (size_t j = 0; j < other.size(); ++j) {
                const PointXY p = kSquare[i], q = kSquare[(i + 1) % kSquare.size()];
                const PointXY u = other[j], v = other[(j + 1) % other.size()];
                const double d = double(q.x - p.x) * (v.y - u.y) - double(q.y - p.y) * (v.x - u.x);
                if (d == 0)
                    continue;
                const double s = (double(u.x - p.x) * (v.y - u.y) - double(u.y - p.y) * (v.x - u.x)) / d;
                const double t = (double(u.x - p.x) * (q.y - p.y) - double(u.y - p.y) * (q.x - p.x)) / d;
                if (s > 0.05 && s < 0.95 && t > 0.05 && t < 0.95)
                    crossings.push_back({float(p.x + s * (q.x - p.x)), float(p.y + s * (q.y - p.y))});
            }
        for (const FPoint uncut : crossings)
            for (const Mode& mode : modes) {
                SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode.walk << " uncut at " << uncut.x
                                                << ", " << uncut.y);
                const Operands operands = NormalisedOperands({other, uncut});
                if (operands.square == nullptr || operands.other == nullptr) {
                    DisposeAll();
                    continue;
                }
                SetSplitStage(SplitLeavingOneCrossing);
                g_plan = {uncut, 1, 0};
                const int64_t before = OpenWalkResplits();
                EnginePath* result = nullptr;
                const uint32_t code =
                    EngineCodeOf([&] { result = Combine(operands.square, operands.other, mode.walk, 0); });
                SetSplitStage(nullptr);
                if (OpenWalkResplits() != before) {
                    ++reached;
                    const double want = ClipperArea(other, mode.clipper);
                    ASSERT_EQ(code, 0u);
                    EXPECT_NEAR(result == nullptr ? 0 : CoveredArea(result), want, 1e-3);
                }
                DisposeAll();
            }
    }
    // The sweep reaches walks with no way on.
    EXPECT_GT(reached, 100);
}

// A crossing that stays uncut however often the graph is split: after a
// bounded number of splittings the rebuild fails with 8202 and gives no
// result, rather than one with area missing.
TEST_F(OpenWalks, CrossingThatStaysUncutFails) {
    for (const UncutCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "uncut at " << c.uncut.x << ", " << c.uncut.y);
        const Operands operands = NormalisedOperands(c);
        SetSplitStage(SplitLeavingOneCrossing);
        g_plan = {c.uncut, 1000, 0};
        EnginePath* result = nullptr;
        EXPECT_EQ(EngineCodeOf([&] { result = Intersection(operands); }), kErrBrokenGraph);
        EXPECT_EQ(result, nullptr);
        // The first splitting and two more.
        EXPECT_EQ(g_plan.splits, 3);
        // The failure leaves no graph behind.
        EXPECT_EQ(GetRebuildState().graph, nullptr);
        SetSplitStage(nullptr);
        DisposeAll();
    }
}

// Where the splitting settled, an open walk is a face the classification
// left without a boundary all round: it is dropped without a further
// splitting or an error, as it always was. The graph here claims to have
// settled with a crossing left uncut; the result is the one the rebuild
// gave before walks were judged at all.
TEST_F(OpenWalks, SettledGraphDropsOpenWalksAsBefore) {
    static const auto settledSplit = [](EngineGraph& graph, uint8_t self) {
        SplitLeavingOneCrossing(graph, self);
        graph.settled = 1;
    };
    for (const UncutCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "uncut at " << c.uncut.x << ", " << c.uncut.y);
        const Operands operands = NormalisedOperands(c);
        SetSplitStage(settledSplit);
        g_plan = {c.uncut, 1000, 0};
        const int64_t before = OpenWalkResplits();
        EnginePath* result = nullptr;
        ASSERT_EQ(EngineCodeOf([&] { result = Intersection(operands); }), 0u);
        EXPECT_EQ(OpenWalkResplits(), before);
        EXPECT_EQ(g_plan.splits, 1);
        SetOpenWalkResplit(false);
        g_plan = {c.uncut, 1000, 0};
        EnginePath* old = nullptr;
        ASSERT_EQ(EngineCodeOf([&] { old = Intersection(operands); }), 0u);
        ASSERT_NE(result, nullptr);
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(EnumerationText(result), EnumerationText(old));
        SetOpenWalkResplit(true);
        SetSplitStage(nullptr);
        DisposeAll();
    }
}

// Walks over a triangle's ring (0, 0) -> (10, 0) -> (10, 10) with edges
// excluded by hand, as classification would: a walk stopping at an excluded
// edge leaves an open contour, counted, and the cleaning drops it. By hand:
// nothing excluded, one walk goes round and closes (the other sides are
// marked at vertices of one candidate); edge 2 excluded, one walk takes
// edges 0 and 1 and stops; edge 1 excluded, the walk from edge 0 stops at
// once and the one from edge 2 takes edge 0 and stops.
TEST_F(OpenWalks, WalkStoppingAtExcludedEdgeLeavesOpenContour) {
    struct Row {
        std::vector<int> excluded;
        int openWalks;
        int contours;        // walked
        int closedContours;  // left by the cleaning
    };
    const Row rows[] = {
        {{}, 0, 1, 1},
        {{2}, 1, 1, 0},
        {{1}, 2, 2, 0},
        {{0, 1}, 1, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "excluded " << row.excluded.size());
        EnginePath* path = NewPath();
        AddPolygon(path, {{0, 0}, {10, 0}, {10, 10}});
        EngineGraph* graph = BuildGraph(path);
        ASSERT_NE(graph, nullptr);
        std::vector<EngineEdge*> edges;
        EngineEdge* e = graph->firstRing->firstEdge;
        do {
            edges.push_back(e);
            e = e->next;
        } while (e != graph->firstRing->firstEdge);
        ASSERT_EQ(edges.size(), 3u);
        for (int k : row.excluded)
            edges[size_t(k)]->flags |= kEdgeExcluded;
        int32_t open = -1;
        EnginePath* walked = WalkFaces(*graph, &open);
        EXPECT_EQ(open, row.openWalks);
        EXPECT_EQ(walked->contourCount, row.contours);
        DropOpenContours(*walked);
        EXPECT_EQ(walked->contourCount, row.closedContours);
        FreeGraph();
        DisposeAll();
    }
}

}  // namespace
