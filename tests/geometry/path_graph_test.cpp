#include "geometry/path_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "geometry/path_arena.h"
#include "geometry/path_engine.h"
#include "geometry/path_graph_support.h"

using namespace UPathEngine;

namespace {

using GraphBuilding = PathEngineTest;

TEST_F(GraphBuilding, OpenContourGivesNoGraph) {
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    LineTo(path, 10, 0);
    LineTo(path, 10, 10);
    EXPECT_EQ(BuildGraph(path), nullptr);
    EXPECT_EQ(GetRebuildState().graph, nullptr);
    MoveTo(path, 50, 50);  // a start without segments is no ring either
    EXPECT_EQ(BuildGraph(path), nullptr);
}

TEST_F(GraphBuilding, ClosedContoursBecomeRingsInListOrder) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    MoveTo(path, 30, 30);
    LineTo(path, 40, 30);  // open: left out
    AddPolygon(path, {{20, 0}, {25, 5}, {20, 5}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(GetRebuildState().graph, graph);
    const auto rings = GraphRings(*graph);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(GetRebuildState().liveRings, 2);
    EXPECT_EQ(GetRebuildState().liveEdges, 7);
    // Newest contour first: the triangle, then the square.
    const auto triangle = RingEdges(*rings[0]);
    ASSERT_EQ(triangle.size(), 3u);
    EXPECT_EQ(triangle[0]->start.x, 20);
    EXPECT_EQ(triangle[0]->end.x, 25);
    EXPECT_EQ(triangle[2]->end.x, 20);
    EXPECT_EQ(triangle[2]->end.y, 0);
    const auto square = RingEdges(*rings[1]);
    ASSERT_EQ(square.size(), 4u);
    for (size_t i = 0; i < square.size(); ++i) {
        SCOPED_TRACE(i);
        // No walk or exclusion flag yet; the sides are lines.
        EXPECT_EQ(square[i]->flags, kEdgeLine);
        EXPECT_EQ(square[i]->vertexLink, square[i]);
        EXPECT_TRUE(IsSamePoint(square[i]->start, square[(i + 3) % 4]->end));
    }
    EXPECT_EQ(square[1]->bounds.minX, 0);
    EXPECT_EQ(square[1]->bounds.maxX, 10);
    EXPECT_EQ(square[1]->bounds.minY, 10);
    EXPECT_EQ(rings[1]->bounds.maxY, 10);
    EXPECT_EQ(graph->bounds.maxX, 40);  // the path's bounds, open contour included
    FreeGraph();
    EXPECT_EQ(GetRebuildState().graph, nullptr);
    EXPECT_EQ(GetRebuildState().liveEdges, 0);
}

// Splitting frees edges the graph was built with (collapsed ones, a ring
// left as a point) and makes pieces of its own; the graph's release gives
// back every record either way, once, for graphs whose edges share one
// block and for one too large for it, with cut pieces in blocks or records
// of their own. Freeing only the blocks and rings where no edge has a
// record of its own leaves the arenas as walking every edge leaves them.
TEST_F(GraphBuilding, FreeingTheGraphGivesBackEveryRecord) {
    const struct {
        int shape;
        const char* why;
    } kCases[] = {{0, "two crossing squares: cut pieces"},
                  {1, "a ring with a collapsing edge and a ring of points"},
                  {2, "a ring of 70,000 edges, one record each"},
                  {3, "square pieces cut many times"}};
    for (const auto& c : kCases) {
        for (const bool pieceBlocks : {true, false}) {
            std::vector<ArenaInfo> freed[2];
            for (const bool byBlocks : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.why << (pieceBlocks ? ", piece blocks" : ", piece records")
                                                << (byBlocks ? ", blocks freed" : ", every edge freed"));
                SetPieceBlocks(pieceBlocks);
                SetGraphFreeByBlocks(byBlocks);
                DisposeAll();
                EnginePath* path = NewPath();
                switch (c.shape) {
                case 0:
                    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
                    AddPolygon(path, {{5, 5}, {5, 15}, {15, 15}, {15, 5}});
                    break;
                case 1:
                    SetDegenerateSegmentRules(false);
                    AddPolygon(path, {{0, 0}, {0, 10}, {0.001f, 10.001f}, {10, 10}, {10, 0}});
                    AddPolygon(path, {{20, 20}, {20.001f, 20}, {20.001f, 20.001f}});
                    SetDegenerateSegmentRules(true);
                    break;
                case 2:
                    MoveTo(path, 0, 0);
                    for (int i = 1; i < 70000; ++i)
                        LineTo(path, float(i % 500), float(i / 500) + float(i % 2) * 0.5f);
                    ClosePath(path);
                    break;
                default:
                    for (int k = 0; k < 6; ++k) {
                        const float at = float(k) * 1.5f;
                        AddPolygon(path, {{at, 0}, {at + 1, 0}, {at + 1, 20}, {at, 20}});
                        AddPolygon(path, {{-1, at}, {-1, at + 1}, {20, at + 1}, {20, at}});
                    }
                    break;
                }
                const int64_t before = BytesInUse();
                EngineGraph* graph = BuildGraph(path);
                ASSERT_NE(graph, nullptr);
                if (c.shape != 2) {
                    SplitAtIntersections(*graph, 1);
                    DropPoints(*graph);
                }
                EXPECT_GT(BytesInUse(), before);
                FreeGraph();
                EXPECT_EQ(GetRebuildState().liveEdges, 0);
                EXPECT_EQ(GetRebuildState().liveRings, 0);
                EXPECT_EQ(BytesInUse(), before);
                for (int32_t i = 0; i < GetArenaCount(); ++i)
                    freed[byBlocks ? 0 : 1].push_back(GetArenaInfo(i));
                // The arenas stay sound: every free block is still on its list.
                EXPECT_EQ(CodeOf([] { ArenaAlloc(40); }), 0u);
            }
            ASSERT_EQ(freed[0].size(), freed[1].size());
            for (size_t i = 0; i < freed[0].size(); ++i) {
                EXPECT_EQ(freed[0][i].used, freed[1][i].used) << i;
                EXPECT_EQ(freed[0][i].freeBlocks, freed[1][i].freeBlocks) << i;
                EXPECT_EQ(freed[0][i].freeBytes, freed[1][i].freeBytes) << i;
            }
        }
    }
}

// An edge made from a cubic has the box and line flag RecomputeEdgeBounds
// gives it, to the bit: line forms whose controls equal the end or differ
// from it only in the sign of a zero, lines of one point, and cubics.
TEST(EdgeRecords, MadeEdgesHaveTheRecomputedBounds) {
    std::mt19937 random(3983);
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, 1e-30f, -64000.0f, 64000.0f};
    auto value = [&] { return random() % 4 == 0 ? values[random() % 8] : float(int(random() % 2001) - 1000) / 8; };
    int lines = 0;
    for (int round = 0; round < 20000; ++round) {
        EngineCubic cubic = {{value(), value()}, {value(), value()}, {value(), value()}, {value(), value()}};
        switch (random() % 4) {
        case 0: cubic.c1 = cubic.c2 = cubic.p3; break;
        case 1:  // the controls equal to the end, not to the bit
            cubic.c1 = cubic.c2 = cubic.p3;
            cubic.c1.x = cubic.p3.x == 0.0f ? -cubic.p3.x : cubic.p3.x;
            break;
        case 2: cubic.c1 = cubic.c2 = cubic.p3 = cubic.p0; break;
        default: break;
        }
        EngineEdge made = {}, recomputed = {};
        InitEdge(made, cubic);
        recomputed = made;
        recomputed.bounds = {};
        RecomputeEdgeBounds(recomputed);
        SCOPED_TRACE(round);
        ASSERT_EQ(std::memcmp(&made.bounds, &recomputed.bounds, sizeof made.bounds), 0);
        ASSERT_EQ(made.flags, recomputed.flags);
        lines += (made.flags & kEdgeLine) != 0 ? 1 : 0;
    }
    EXPECT_GT(lines, 5000);
}

// The line-form shortcut of RecomputeEdgeBounds gives the box and line flag
// of the four points taken in full, to the bit: ends with NaN, infinities and
// zeros of either sign, controls on the end to the bit, or equal to it but
// for the sign of a zero, and cubics.
TEST(EdgeRecords, RecomputedBoundsMatchTheFourPoints) {
    std::mt19937 random(6262);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, nan, inf, -inf, 64000.0f, 1e-30f};
    auto value = [&] { return random() % 3 == 0 ? values[random() % 9] : float(int(random() % 2001) - 1000) / 8; };
    int shortcut = 0;
    for (int round = 0; round < 20000; ++round) {
        EngineEdge edge = {};
        edge.start = {value(), value()};
        edge.end = random() % 8 == 0 ? edge.start : FPoint{value(), value()};
        edge.control1 = edge.control2 = edge.end;
        switch (random() % 4) {
        case 0: break;
        case 1: edge.control2.y = edge.end.y == 0.0f ? -edge.end.y : edge.end.y; break;
        case 2: edge.control1 = edge.start; break;
        default: edge.control1 = {value(), value()}; break;
        }
        edge.flags = random() % 2 == 0 ? kEdgeLine | kEdgeExcluded : 0;
        EngineEdge general = edge;
        RecomputeEdgeBounds(edge);
        RecomputeEdgeBoundsGenerally(general);
        SCOPED_TRACE(round);
        ASSERT_EQ(std::memcmp(&edge.bounds, &general.bounds, sizeof edge.bounds), 0);
        ASSERT_EQ(edge.flags, general.flags);
        shortcut += std::memcmp(&edge.control1, &edge.end, sizeof edge.end) == 0 &&
                            std::memcmp(&edge.control2, &edge.end, sizeof edge.end) == 0
                        ? 1
                        : 0;
    }
    EXPECT_GT(shortcut, 4000);
}

TEST_F(GraphBuilding, PathFromGraphRebuildsEachRing) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    MoveTo(path, 20, 20);
    CurveTo(path, 25, 15, 30, 15, 35, 20);
    LineTo(path, 20, 20);
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    EnginePath* rebuilt = PathFromGraph(*graph);
    // One contour per ring, reversed in the list; no close-path call, but
    // each ring ends on its start.
    EXPECT_EQ(EnumerationText(rebuilt),
              "M0,0 L0,10 L10,10 L10,0 L0,0 Z M20,20 C25,15,30,15,35,20 L20,20 Z");
}

// The line flag is the shape of the four points as they stand: both controls
// on an end (either end, either line form) with the ends apart. It follows
// every reshaping, so a curve pulled straight gains it and a line bent by a
// moved control loses it.
TEST_F(GraphBuilding, LineFlagFollowsTheEdgesShape) {
    struct Case {
        const char* why;
        EngineCubic cubic;
        bool line;
    };
    const Case kCases[] = {
        {"controls on their own ends", {{0, 0}, {0, 0}, {4, 3}, {4, 3}}, true},
        {"both controls on the end", {{0, 0}, {4, 3}, {4, 3}, {4, 3}}, true},
        {"both controls on the start", {{0, 0}, {0, 0}, {0, 0}, {4, 3}}, true},
        {"controls swapped onto the other ends", {{0, 0}, {4, 3}, {0, 0}, {4, 3}}, true},
        {"a control off the chord", {{0, 0}, {1, 1}, {4, 3}, {4, 3}}, false},
        {"a control on the chord but not on an end", {{0, 0}, {2, 1.5f}, {4, 3}, {4, 3}}, false},
        {"a point", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, false},
        {"a loop back to its start", {{2, 2}, {5, 2}, {5, 5}, {2, 2}}, false},
    };
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    EngineEdge& edge = *graph->firstRing->firstEdge;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        edge.start = c.cubic.p0;
        edge.control1 = c.cubic.c1;
        edge.control2 = c.cubic.c2;
        edge.end = c.cubic.p3;
        RecomputeEdgeBounds(edge);
        EXPECT_EQ((edge.flags & kEdgeLine) != 0, c.line);
        // The other flags are left as they are.
        edge.flags |= kEdgeExcluded;
        RecomputeEdgeBounds(edge);
        EXPECT_EQ((edge.flags & kEdgeLine) != 0, c.line);
        EXPECT_NE(edge.flags & kEdgeExcluded, 0u);
        edge.flags &= ~kEdgeExcluded;
    }
    FreeGraph();
}

using CrossingSplit = PathEngineTest;

// Squares (0,0)-(10,10) and (5,5)-(15,15), both drawn down the left side
// first: the top of the first crosses the left of the second at (5,10), the
// right of the first crosses the bottom of the second at (10,5).
EngineGraph* BuildOverlappingSquares(EnginePath* path) {
    AddPolygon(path, {{5, 5}, {5, 15}, {15, 15}, {15, 5}});
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    return BuildGraph(path);
}

TEST_F(CrossingSplit, OverlappingSquaresAreCutAtTheirTwoCrossings) {
    EnginePath* path = NewPath();
    EngineGraph* graph = BuildOverlappingSquares(path);
    ASSERT_NE(graph, nullptr);
    SplitAtIntersections(*graph, 0);
    const auto rings = GraphRings(*graph);
    ASSERT_EQ(rings.size(), 2u);
    const EngineRing& first = *rings[0];   // (0,0)-(10,10)
    const EngineRing& second = *rings[1];  // (5,5)-(15,15)
    EXPECT_EQ(RingEdges(first).size(), 6u);
    EXPECT_EQ(RingEdges(second).size(), 6u);
    ExpectGraphConsistent(*graph);

    constexpr struct {
        float x, y;
        float firstNextEndX, firstNextEndY, secondNextEndX, secondNextEndY;
    } kCrossings[] = {{5, 10, 10, 10, 5, 15}, {10, 5, 10, 0, 5, 5}};
    for (const auto& c : kCrossings) {
        SCOPED_TRACE(c.x);
        EngineEdge* a = EdgeEndingAt(first, c.x, c.y);
        EngineEdge* b = EdgeEndingAt(second, c.x, c.y);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->vertexLink, b);
        EXPECT_EQ(b->vertexLink, a);
        EXPECT_TRUE(IsSamePoint(a->next->start, {c.x, c.y}));
        EXPECT_TRUE(IsSamePoint(a->next->end, {c.firstNextEndX, c.firstNextEndY}));
        EXPECT_TRUE(IsSamePoint(b->next->end, {c.secondNextEndX, c.secondNextEndY}));
    }
    EXPECT_EQ(GetRebuildState().liveEdges, 12);
}

TEST_F(CrossingSplit, IdenticalContoursProduceNoCrossings) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    SplitAtIntersections(*graph, 1);
    const auto rings = GraphRings(*graph);
    EXPECT_EQ(RingEdges(*rings[0]).size(), 4u);
    EXPECT_EQ(RingEdges(*rings[1]).size(), 4u);
    // The coincident edges end at the same corners and share their vertices.
    const auto a = RingEdges(*rings[0]);
    const auto b = RingEdges(*rings[1]);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(InVertexList(*a[i], *b[i]));
    ExpectGraphConsistent(*graph);
}

TEST_F(CrossingSplit, FigureEightIsCutOnlyWithTheSelfFlag) {
    for (uint8_t self : {0, 1}) {
        SCOPED_TRACE(int(self));
        EnginePath* path = NewPath();
        AddPolygon(path, {{0, 0}, {10, 10}, {10, 0}, {0, 10}});
        EngineGraph* graph = BuildGraph(path);
        ASSERT_NE(graph, nullptr);
        SplitAtIntersections(*graph, self);
        const EngineRing& ring = *graph->firstRing;
        EXPECT_EQ(RingEdges(ring).size(), self ? 6u : 4u);
        EngineEdge* atCentre = EdgeEndingAt(ring, 5, 5);
        EXPECT_EQ(atCentre != nullptr, self != 0);
        if (atCentre != nullptr) {
            EXPECT_TRUE(HasVertexPartners(*atCentre));
        }
        ExpectGraphConsistent(*graph);
        FreeGraph();
        DisposePath(path);
    }
}

TEST_F(CrossingSplit, NearEndsSnapTogether) {
    EnginePath* path = NewPath();
    // The triangle's corner sits 0.01 off the square's corner (10, 10).
    AddPolygon(path, {{10.01f, 10.01f}, {5, 20}, {20, 5}});
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EngineGraph* graph = BuildGraph(path);
    SplitAtIntersections(*graph, 0);
    const auto rings = GraphRings(*graph);
    EngineEdge* squareEdge = EdgeEndingAt(*rings[0], 10, 10);
    EngineEdge* triangleEdge = EdgeEndingAt(*rings[1], 10, 10);
    ASSERT_NE(squareEdge, nullptr);
    ASSERT_NE(triangleEdge, nullptr);
    EXPECT_TRUE(InVertexList(*squareEdge, *triangleEdge));
    EXPECT_TRUE(IsSamePoint(triangleEdge->next->start, {10, 10}));
    EXPECT_EQ(triangleEdge->bounds.minX, 10);
    EXPECT_EQ(RingEdges(*rings[1]).size(), 3u);
    ExpectGraphConsistent(*graph);
}

TEST_F(CrossingSplit, CollapsedEdgeIsRemovedAndItsNeighboursMeet) {
    EnginePath* path = NewPath();
    // (10.012, 10) -> (10.003, 10.004) is 0.009 long: kept by conditioning,
    // but within 0.015 of the square's corner once snapped.
    AddPolygon(path, {{20, 5}, {10.012f, 10}, {10.003f, 10.004f}, {5, 20}});
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_EQ(RingEdges(*GraphRings(*graph)[1]).size(), 4u);
    SplitAtIntersections(*graph, 0);
    const auto rings = GraphRings(*graph);
    const auto quad = RingEdges(*rings[1]);
    EXPECT_EQ(quad.size(), 3u);
    EXPECT_EQ(GetRebuildState().liveEdges, 7);
    EngineEdge* arriving = EdgeEndingAt(*rings[1], 10, 10);
    ASSERT_NE(arriving, nullptr);
    EXPECT_TRUE(InVertexList(*arriving, *EdgeEndingAt(*rings[0], 10, 10)));
    EXPECT_TRUE(IsSamePoint(arriving->next->start, {10, 10}));
    EXPECT_TRUE(IsSamePoint(arriving->next->end, {5, 20}));
    ExpectGraphConsistent(*graph);
}

// A T junction: the corner (5, 0) of the triangle touches the middle of the
// square's top edge. The end test narrows to x = 4.9975 (its box slack is
// asymmetric), and snapping joins the cut to the triangle's corner.
TEST_F(CrossingSplit, TouchingCornerCutsTheEdgeAndSnaps) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{5, 0}, {5, 10}, {8, 10}});
    AddPolygon(path, {{0, 0}, {10, 0}, {10, -10}, {0, -10}});
    EngineGraph* graph = BuildGraph(path);
    SplitAtIntersections(*graph, 0);
    const auto rings = GraphRings(*graph);
    const auto square = RingEdges(*rings[0]);
    EXPECT_EQ(square.size(), 5u);
    EngineEdge* cut = square[0];
    EXPECT_NEAR(cut->end.x, 5, 0.003);
    EXPECT_EQ(cut->end.y, 0);
    EXPECT_TRUE(IsSamePoint(cut->next->start, cut->end));
    EngineEdge* closing = RingEdges(*rings[1])[2];
    EXPECT_TRUE(IsSamePoint(closing->end, cut->end));
    EXPECT_TRUE(InVertexList(*cut, *closing));
    ExpectGraphConsistent(*graph);
}

// The edge (0,0.016)-(0,0) is retraced from its end by the other ring's
// (0,0)-(0,10). Cut where the crossing search placed the end (y = 0.0135,
// off by the box slack of its end test), the hair snapped onto (0,0),
// collapsed and the pair was cut the same way again until the walk bound
// gave up. Collinear lines are cut at each other's ends instead: the hair is
// cut off (0,0)-(0,10) exactly at y = 0.016.
TEST_F(CrossingSplit, RetracedHairIsCutAtItsEnd) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {0, 10}, {-5, 5}});
    AddPolygon(path, {{0, 0.016f}, {0, 0}, {5, -5}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 0); }), 0u);
    ExpectGraphConsistent(*graph);
    const auto rings = GraphRings(*graph);
    EngineEdge* cut = EdgeEndingAt(*rings[1], 0, 0.016f);
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(IsSamePoint(cut->start, {0, 0}));
    EXPECT_TRUE(IsSamePoint(cut->next->end, {0, 10}));
    EXPECT_TRUE(InVertexList(*cut, *EdgeEndingAt(*rings[0], 0, 0.016f)));
}

// Two rectangles whose sides on x = 10 overlap: A's side runs from (10, a1)
// down to (10, a0), B's from (10, b0) to (10, b1) (or back, when reversed).
// Each side is cut exactly at the other's ends that lie inside it, so both
// rings end up with the same vertices on the line, and each shared vertex
// joins the two rings there.
TEST_F(CrossingSplit, CollinearOverlapsAreCutAtEachOthersEnds) {
    const struct {
        float a0, a1, b0, b1;
        bool reversed;
        std::vector<float> onLineA, onLineB;  // vertex y on x = 10, ascending
        const char* why;
    } kCases[] = {
        {0, 10, 5, 15, false, {0, 5, 10}, {5, 10, 15}, "partial overlap below"},
        {0, 10, 5, 15, true, {0, 5, 10}, {5, 10, 15}, "partial overlap below, B reversed"},
        {0, 10, -5, 5, false, {0, 5, 10}, {-5, 0, 5}, "partial overlap above"},
        {0, 10, -5, 5, true, {0, 5, 10}, {-5, 0, 5}, "partial overlap above, B reversed"},
        {0, 10, 2, 8, false, {0, 2, 8, 10}, {2, 8}, "B's side inside A's"},
        {0, 10, -5, 15, true, {0, 10}, {-5, 0, 10, 15}, "A's side inside B's"},
        {0, 10, 0, 10, false, {0, 10}, {0, 10}, "one shared side"},
        {0, 10, 0, 10, true, {0, 10}, {0, 10}, "one shared side, B reversed"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EnginePath* path = NewPath();
        if (c.reversed)
            AddPolygon(path, {{10, c.b0}, {20, c.b0}, {20, c.b1}, {10, c.b1}});
        else
            AddPolygon(path, {{10, c.b0}, {10, c.b1}, {20, c.b1}, {20, c.b0}});
        AddPolygon(path, {{0, c.a0}, {0, c.a1}, {10, c.a1}, {10, c.a0}});
        EngineGraph* graph = BuildGraph(path);
        SplitAtIntersections(*graph, 0);
        ExpectGraphConsistent(*graph);
        const auto rings = GraphRings(*graph);
        auto onLine = [](const EngineRing& ring) {
            std::vector<float> ys;
            for (EngineEdge* edge : RingEdges(ring))
                if (edge->end.x == 10)
                    ys.push_back(edge->end.y);
            std::sort(ys.begin(), ys.end());
            return ys;
        };
        EXPECT_EQ(onLine(*rings[0]), c.onLineA);
        EXPECT_EQ(onLine(*rings[1]), c.onLineB);
        for (float y : c.onLineA)
            if (EngineEdge* b = EdgeEndingAt(*rings[1], 10, y)) {
                SCOPED_TRACE(y);
                EXPECT_TRUE(InVertexList(*EdgeEndingAt(*rings[0], 10, y), *b));
            }
        FreeGraph();
        DisposeAll();
    }
}

// Snapping f's end moves the start of the edge after it. That edge is a line
// (both controls on its end, (5,20)); shifting its first control by the snap
// offset (-0.01, -0.01) would bend it to (4.99, 19.99), past its own end.
TEST_F(CrossingSplit, SnappedStartKeepsALineStraight) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{10.01f, 10.01f}, {5, 20}, {20, 5}});
    AddPolygon(path, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EngineGraph* graph = BuildGraph(path);
    SplitAtIntersections(*graph, 0);
    EngineEdge* after = EdgeEndingAt(*GraphRings(*graph)[1], 5, 20);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(IsSamePoint(after->start, {10, 10}));
    EXPECT_TRUE(IsSamePoint(after->control1, {5, 20}));
    EXPECT_TRUE(IsSamePoint(after->control2, {5, 20}));
}

// A spike (2,3)-(3,0)-(2,3) beside a triangle whose corner (0,3) is snapped
// onto the ring's vertical (0,2)-(0,7). Bent past its end by the snap, the
// line (0,3)-(0,2) would be cut at (0,2) again and again until the walk
// bound gave up; kept straight, the split finishes.
TEST_F(CrossingSplit, SpikeBesideASnappedCornerIsSplit) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 3}, {0, 2}, {5, 3}});
    AddPolygon(path, {{2, 3}, {3, 0}, {2, 3}, {0, 2}, {0, 7}, {1, 1}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 1); }), 0u);
    ExpectGraphConsistent(*graph);
    EngineEdge* snapped = EdgeEndingAt(*GraphRings(*graph)[1], 0, 2);
    ASSERT_NE(snapped, nullptr);
    EXPECT_TRUE(IsSamePoint(snapped->control1, {0, 2}));
    EXPECT_TRUE(IsSamePoint(snapped->control2, {0, 2}));
}

// Four triangles near the origin Q, listed G, A, H, B once built:
//   A (x <= 0): e = (-10,-10)-Q is its first edge;
//   H (x <= 0): h = (-1,-10)-Q, joined with e in the pair (A, H);
//   G (x >= 0.01): g = (5,-10)-P ends at P = (0.01, 0), joined in (G, B)
//     with B's last edge (10,-5)-P; G's and A's bounds do not meet;
//   B: its first edge f = P-(-0.01, 0.005) ends within the snap distance of
//     Q, and its last edge ends at P.
// In (A, B), e meets f first: f's end is snapped onto Q, f joins e's vertex,
// and f, now P-Q, has collapsed. Its previous edge (B's last) is in another
// list, G's, so that list and e's become one: otherwise B's last edge would
// end where e and h end in a vertex of its own, since two lists are never
// joined afterwards. The collapse makes P and Q one point, Q: G's vertex at
// P goes there whole, g with B's last edge.
TEST_F(CrossingSplit, CollapsedEdgeJoinsTheVertexOfItsPreviousEdge) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0.01f, 0}, {-0.01f, 0.005f}, {10, 5}, {10, -5}});
    AddPolygon(path, {{-1, -10}, {0, 0}, {0, -10}});
    AddPolygon(path, {{-10, -10}, {0, 0}, {-10, 10}});
    AddPolygon(path, {{5, -10}, {0.01f, 0}, {10, -10}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 0); }), 0u);
    ExpectGraphConsistent(*graph);
    const auto rings = GraphRings(*graph);
    ASSERT_EQ(rings.size(), 4u);
    EXPECT_EQ(RingEdges(*rings[3]).size(), 3u);  // B lost f
    EngineEdge* g = EdgeEndingAt(*rings[0], 0, 0);
    EngineEdge* e = EdgeEndingAt(*rings[1], 0, 0);
    EngineEdge* h = EdgeEndingAt(*rings[2], 0, 0);
    EngineEdge* bLast = EdgeEndingAt(*rings[3], 0, 0);
    ASSERT_TRUE(g != nullptr && e != nullptr && h != nullptr && bLast != nullptr);
    EXPECT_TRUE(IsSamePoint(bLast->start, {10, -5}));
    EXPECT_TRUE(IsSamePoint(bLast->next->start, {0, 0}));
    EXPECT_TRUE(IsSamePoint(g->next->start, {0, 0}));
    EXPECT_TRUE(InVertexList(*e, *h));
    EXPECT_TRUE(InVertexList(*e, *bLast));
    EXPECT_TRUE(InVertexList(*e, *g));
}

TEST(RectOverlap, TouchingCountsAndNullGivesTheOther) {
    const EngineBounds a = {0, 0, 10, 10};
    const EngineBounds b = {10, 5, 20, 20};
    const EngineBounds c = {10.5f, 0, 20, 4};
    EngineBounds out = {};
    EXPECT_TRUE(RectsOverlap(&a, &b, &out));
    EXPECT_EQ(out.minX, 10);
    EXPECT_EQ(out.maxX, 10);
    EXPECT_EQ(out.minY, 5);
    EXPECT_EQ(out.maxY, 10);
    EXPECT_FALSE(RectsOverlap(&a, &c, nullptr));
    EXPECT_TRUE(RectsOverlap(nullptr, &c, &out));
    EXPECT_EQ(out.minX, 10.5f);
    EXPECT_FALSE(RectsOverlap(nullptr, nullptr, &out));
}

}  // namespace
