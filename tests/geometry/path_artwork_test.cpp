// Boolean results on artwork-like inputs against Clipper (areas) and exact
// ray casting on the operands (winding at sample points).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/path_artwork_support.h"
#include "geometry/path_graph.h"
#include "geometry/path_graph_support.h"

using namespace UPathEngine;
using namespace artwork;

namespace {

using VertexSnap = PathEngineTest;

// A (its edges e1..e4 in order) reaches Q = (0, 0), leaves, and comes back
// to R = (-0.01, 0); B's edge f from (5, 5) ends at (0.014, 0). Against e1,
// f's end is within 0.015 of Q: it moves there and joins e1. Against e4,
// Q is within 0.015 of R: the vertex {e1, f} moves to R whole, and joins e4
// there. (Moving f alone would leave e1 at Q in a list with two points.)
TEST_F(VertexSnap, JoinedVertexMovesWhole) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{5, 5}, {0.014f, 0}, {5, -5}});
    AddPolygon(path, {{-5, 3}, {0, 0}, {-5, 1}, {-5, -1}, {-0.01f, 0}, {-5, -3}, {-5, -19}, {20, -19}, {20, -20},
                      {-6, -20}, {-6, 3}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 0); }), 0u);
    ExpectGraphConsistent(*graph);
    const std::vector<EngineEdge*> a = RingEdges(*graph->firstRing);
    EngineEdge* f = RingEdges(*graph->firstRing->next)[0];
    EngineEdge* e1 = a[0];
    EngineEdge* e4 = a[3];
    ASSERT_TRUE(IsSamePoint(e1->start, {-5, 3}) && IsSamePoint(e4->start, {-5, -1}));
    for (EngineEdge* edge : {e1, e4, f}) {
        EXPECT_TRUE(IsSamePoint(edge->end, {-0.01f, 0}));
        EXPECT_TRUE(IsSamePoint(edge->next->start, {-0.01f, 0}));
    }
    EXPECT_TRUE(InVertexList(*e1, *f));
    EXPECT_TRUE(InVertexList(*e1, *e4));
}

// B's first edge f runs from P = (0.01, 0.005) to (0.003, -0.002), within
// the snap distance of A's vertex Q = (0, 0): f's end moves to Q, f has
// collapsed and goes. Its neighbours meet at Q: B's last edge, which ended
// at P, now ends there too, in one list with A's edge, and B stays joined.
TEST_F(VertexSnap, CollapsedEdgeLeavesItsNeighboursMeeting) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0.01f, 0.005f}, {0.003f, -0.002f}, {5, -5}, {5, 5}});
    // A detours below B so that the two rings' bounds meet.
    AddPolygon(path, {{-5, 5}, {0, 0}, {-5, -5}, {-5, -8}, {6, -8}, {6, -9}, {-6, -9}, {-6, 5}});
    EngineGraph* graph = BuildGraph(path);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 0); }), 0u);
    ExpectGraphConsistent(*graph);
    const std::vector<EngineEdge*> b = RingEdges(*graph->firstRing->next);
    ASSERT_EQ(b.size(), 3u);
    EngineEdge* e = RingEdges(*graph->firstRing)[0];
    for (EngineEdge* edge : b)
        EXPECT_TRUE(IsSamePoint(edge->end, edge->next->start));
    EngineEdge* last = EdgeEndingAt(*graph->firstRing->next, 0, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(IsSamePoint(last->start, {5, 5}));
    EXPECT_TRUE(InVertexList(*e, *last));
}

using ArtworkBooleans = PathEngineTest;

// Thin bars crossing near one point: at 0.01 they are 0.07 and 0.03 wide,
// so their crossings crowd within the snap distance and their normalised
// forms pinch to points where a bar's two sides meet.
TEST_F(ArtworkBooleans, StarsAndBarsOffTheOriginTurnedAndScaled) {
    for (double scale : {0.01, 1.0, 300.0}) {
        SCOPED_TRACE(scale);
        const P centre{37.3 * scale, -12.7 * scale};
        for (const auto& [n, k] : {std::pair{5, 2}, {7, 3}, {12, 5}, {25, 3}}) {
            const Shape a = {Star(n, k, centre, kTurn, scale)};
            const Shape b = {Star(n + 2, k, {centre.x + 31 * scale, centre.y + 17 * scale}, kTurn * 2, scale * 0.8)};
            ExpectPairRight("stars {" + std::to_string(n) + "/" + std::to_string(k) + "}", a, b, scale);
        }
        for (int count : {3, 5, 8}) {
            const Shape a = Bars(count, 7, {13.7 * scale, 9.1 * scale}, kTurn, scale);
            const Shape b = Bars(count + 1, 3, {40.1 * scale, -3.3 * scale}, -kTurn, scale);
            ExpectPairRight("bars " + std::to_string(count), a, b, scale);
        }
        DisposeAll();
    }
}

// At 300 the circles' quarters run 900 to 1800 long, where a cut's point
// must be found near its curve to better than a nearest-point search's
// parameter step gives.
TEST_F(ArtworkBooleans, CurvedOutlinesPolygonsOnEdgesAndSlivers) {
    std::mt19937 random(5);
    for (double scale : {0.01, 1.0, 30.0, 300.0}) {
        SCOPED_TRACE(scale);
        Shape circlesA, circlesB;
        for (int i = 0; i < 12; ++i)
            circlesA.push_back(Circle({scale * (10 + 7.3 * std::cos(i * 1.1)), scale * (5 + 6.1 * std::sin(i * 0.7))},
                                      scale * (3 + i % 4)));
        for (int i = 0; i < 9; ++i)
            circlesB.push_back(Circle({scale * (14 + 5.3 * std::cos(i * 2.3)), scale * (3 + 4.1 * std::sin(i * 1.3))},
                                      scale * (2 + i % 3), i % 2 == 1));
        ExpectPairRight("circles", circlesA, circlesB, scale);
        for (int round = 0; round < 4; ++round) {
            // Letter-like: an outline with a hole beside two more outlines.
            const Shape a = {Blob(random, {scale * 10, scale * 10}, scale * 8, 12),
                             Blob(random, {scale * 10, scale * 10}, scale * 3, 7, true)};
            const Shape b = {Blob(random, {scale * 14, scale * 12}, scale * 7, 15),
                             Blob(random, {scale * 22, scale * 6}, scale * 4, 9)};
            ExpectPairRight("blobs " + std::to_string(round), a, b, scale);
        }
        const P corner{scale * 3.7, scale * -1.9};
        auto at = [&](double x, double y) { return Place({x, y}, corner, kTurn, scale); };
        const Shape square = {Poly({at(0, 0), at(0, 10), at(10, 10), at(10, 0)})};
        ExpectPairRight("vertices on edges", square,
                        {Poly({at(5, 0), at(10, 5), at(5, 10), at(0, 5)}), Poly({at(10, 2), at(15, 4), at(10, 6), at(12, 4)}),
                         Poly({at(2.5, 10), at(7.5, 10), at(5, 15)})},
                        scale);
        // At 0.01 the widest pair narrows to a point beside the square's
        // corner, where both its sides are cut and coincide.
        for (double width : {0.001, 0.01, 0.02, 0.05})
                ExpectPairRight("sliver " + std::to_string(width), square,
                                {Poly({at(-3, 4), at(13, 4 + width / scale), at(13, 4 + 2 * width / scale)}),
                                 Poly({at(-2, -2), at(12, 12), at(12 + width / scale, 12)})},
                                scale);
        // At 0.01 the squares are 0.02 and 0.03 wide: splitting reduces some
        // of them to a point joined to its neighbours.
        ExpectPairRight("grids", Grid(5, 2 * scale, {scale * 1.3, scale * 0.7}, 0),
                        Grid(4, 3 * scale, {scale * 4.3, scale * 2.7}, 0), scale);
        DisposeAll();
    }
}

// Five bars 0.15 wide crossing near (0.69, 0.46): an end already joined at
// a crossing lies within the snap distance of another edge's end. Moving it
// there would leave its partners behind, one vertex list holding two points,
// and the face walk would circle among the crowded pieces (8202).
TEST_F(ArtworkBooleans, JoinedEndIsNotSnappedAwayFromItsVertex) {
    const Shape bars = {
        Poly({{-3.34663844, -2.50329614}, {4.80355358, 3.29104328}, {4.71663857, 3.41329622}, {-3.43355346, -2.3810432}}),
        Poly({{-1.90765738, -3.82095051}, {3.40474057, 4.65126467}, {3.27765727, 4.73095036}, {-2.03474069, -3.74126458}}),
        Poly({{4.96095037, -2.1376574}, {-3.51126456, 3.17474055}, {-3.59095049, 3.04765725}, {4.88126469, -2.26474047}}),
        Poly({{5.62763023, -0.303967625}, {-4.23264265, 1.36187172}, {-4.25763035, 1.21396768}, {5.60264254, -0.451871723}}),
        Poly({{5.54183912, 1.64526808}, {-4.20535421, -0.589060128}, {-4.17183924, -0.735267997}, {5.5753541, 1.49906015}}),
    };
    EngineGraph* graph = BuildGraph(PathOf(bars, 1));
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 1); }), 0u);
    for (EngineRing* ring : GraphRings(*graph))
        for (EngineEdge* edge : RingEdges(*ring))
            for (EngineEdge* member = edge->vertexLink; member != edge; member = member->vertexLink) {
                EXPECT_EQ(member->end.x, edge->end.x);
                EXPECT_EQ(member->end.y, edge->end.y);
            }
    FreeGraph();
    const std::string fault = Check("five bars", Op::kNormNonZero, bars, {}, 1, ClipperScaleFor(1));
    EXPECT_TRUE(fault.empty()) << fault;
}

// Every member of every vertex list ends at the point its edge ends at.
void ExpectVertexListsHoldOnePoint(const EngineGraph& graph, const std::string& what) {
    for (EngineRing* ring : GraphRings(graph))
        for (EngineEdge* edge : RingEdges(*ring))
            for (EngineEdge* member = edge->vertexLink; member != edge; member = member->vertexLink)
                ASSERT_TRUE(IsSamePoint(member->end, edge->end))
                    << what << ": (" << member->end.x << ", " << member->end.y << ") in the list of (" << edge->end.x
                    << ", " << edge->end.y << ")";
}

// Scribbles about 0.07 across. Splitting snaps an end onto another, which
// leaves the edge after it shorter than the snap distance; removing that
// edge moves its start onto its end, but a member there may not move that
// far from its source segment. The edge was removed anyway, one vertex list
// held two points 0.014 apart, and the face walk circled (8202) or, on the
// nine points, lost the shape (area 0 of Clipper's 0.0008). At this size the
// whole shape lies within a few snap distances of its outline: areas are
// judged within the perimeter's snap band, and the winding at grid points
// more than 0.035 from every side (twice the snap distance plus a margin,
// which only the outside reaches here).
TEST_F(ArtworkBooleans, CollapsedEdgeStaysWhereItsStartMayNotMove) {
    const std::vector<P> nine = {{0.0351547189, 0.00375698274}, {-0.0299856439, 0.028799383}, {0.0028350167, -0.00225595664},
                                 {-0.0103383409, -0.0168341491}, {0.0376398265, 0.0322195888}, {-0.00156375836, -0.00273961108},
                                 {-0.0309983082, -0.0344721153}, {-0.0114892581, 0.000341954874}, {0.0294221882, 0.0239523444}};
    // A ring of radius about 0.005 and the scribble its vertices make when
    // each moves by up to 0.045.
    const std::vector<P> ring = {
        {0.0026117966, 0}, {0.00370263704, 0.000558082713}, {0.00624825014, 0.00192732993}, {0.00692395912, 0.00333440304},
        {0.00389081938, 0.00265271566}, {0.00425106799, 0.00394441467}, {0.00485631591, 0.00608962774},
        {0.00215974567, 0.00374078914}, {0.00108817744, 0.00277263112}, {0.000931407441, 0.00408076262},
        {0.000198558497, 0.00264957896}, {-0.000311300857, 0.00415402139}, {-0.00160721457, 0.00704166712},
        {-0.000892857963, 0.00227496494}, {-0.00136604183, 0.00236605387}, {-0.00391803589, 0.00491306139},
        {-0.00276466715, 0.0025652363}, {-0.00551119074, 0.0037574661}, {-0.00707923854, 0.00340918149},
        {-0.00216960092, 0.00066923321}, {-0.00670067873, 0.00100996473}, {-0.00188864069, 2.31291771e-19},
        {-0.0030580638, -0.000460928975}, {-0.00212324387, -0.000654933974}, {-0.00247230637, -0.00119059999},
        {-0.00345581886, -0.00235613738}, {-0.00164242648, -0.00152394909}, {-0.00323042669, -0.00405082712},
        {-0.00143610861, -0.00248741312}, {-0.00222216756, -0.00566199049}, {-0.000913891301, -0.00400401931},
        {-0.000422583718, -0.00563898776}, {0.0003644393, -0.00486310432}, {0.00171901344, -0.00753148971},
        {0.00234148861, -0.00596601563}, {0.00274011004, -0.0047460096}, {0.00409205351, -0.00513127306},
        {0.00318603916, -0.00295621227}, {0.00353438337, -0.00240970193}, {0.00465902453, -0.00224366807},
        {0.00538090849, -0.0016597904}, {0.00742971292, -0.00111984904}};
    const std::vector<P> scribble = {
        {0.0351547189, 0.00375698274}, {-0.0299856439, 0.028799383}, {0.0028350167, -0.00225595664},
        {-0.0103383409, -0.0168341491}, {0.0376398265, 0.0322195888}, {0.0207914189, 0.0111590233},
        {-1.74312954e-05, 0.00840525143}, {0.0316496603, 0.0308540091}, {-0.0263794716, 0.00479943026},
        {0.0344618708, -0.0184580609}, {0.0167698227, 0.00660891691}, {-0.00156375836, -0.00273961108},
        {0.0357666314, 0.00770553993}, {0.0331099443, 0.0144694466}, {0.0178040899, -0.0136860134},
        {0.0390208699, -0.0335175321}, {-0.0260137171, 0.00830899738}, {-0.0309983082, -0.0344721153},
        {-0.0114892581, 0.000341954874}, {0.0398653224, 0.0137429005}, {-0.0460511073, 0.00145808735},
        {0.00797092542, 0.0280668195}, {-0.0351617001, -0.0133656068}, {-0.0202787854, -0.0268690437},
        {-0.026126381, -0.0336804688}, {-0.0206532665, 0.0177854188}, {-0.0140634906, -0.0218012389},
        {-0.0194923896, -0.0158749036}, {-0.0025980596, -0.0194894187}, {0.00799400918, 0.0294434223},
        {0.0142820105, -0.0300819371}, {0.00299830642, 0.0358149894}, {0.0265210681, 0.00580696296},
        {0.000378276396, -0.0274510458}, {0.0352751985, 0.0212133899}, {0.0355160534, 0.00655987207},
        {0.0294221882, 0.0239523444}, {0.0264536142, -0.0228402689}, {0.0211075582, 0.00994514115},
        {0.00134280638, -0.0259378236}, {-0.0119303772, -0.0398854949}, {0.026606977, 0.0295007508}};
    struct Case {
        const char* what;
        Shape a, b;  // b empty: a normalised alone
    };
    const Case cases[] = {
        {"nine points", {Poly(nine)}, {}},
        {"scribble", {Poly(scribble)}, {}},
        {"ring and scribble", {Poly(ring)}, {Poly(scribble)}},
    };
    for (const Case& c : cases) {
        Shape both = c.a;
        both.insert(both.end(), c.b.begin(), c.b.end());
        EngineGraph* graph = BuildGraph(PathOf(both, 1));
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 1); }), 0u) << c.what;
        ExpectGraphConsistent(*graph);
        ExpectVertexListsHoldOnePoint(*graph, c.what);
        FreeGraph();
        DisposeAll();
        const std::vector<Op> ops = c.b.empty() ? std::vector<Op>{Op::kNormNonZero, Op::kNormEvenOdd}
                                                : std::vector<Op>{Op::kUnion, Op::kIntersect, Op::kSubtract, Op::kXor};
        for (Op op : ops) {
            const std::string fault = Check(c.what, op, c.a, c.b, 1, ClipperScaleFor(0.01));
            EXPECT_TRUE(fault.empty()) << fault;
        }
        // Far from every side: the exact winding.
        const Flats flatA = FlatAll(c.a), flatB = FlatAll(c.b);
        int checked = 0;
        for (Op op : ops) {
            EnginePath* result = nullptr;
            ASSERT_EQ(CodeOf([&] {
                          result = op == Op::kNormNonZero ? Normalize(PathOf(c.a, 1), 0)
                                 : op == Op::kNormEvenOdd ? Normalize(PathOf(c.a, 0), 0)
                                 : op == Op::kUnion       ? Combine(PathOf(c.a, 1), PathOf(c.b, 1), kWalkUnion, 0)
                                 : op == Op::kIntersect   ? Intersect(PathOf(c.a, 1), PathOf(c.b, 1), 0)
                                 : op == Op::kSubtract    ? Subtract(PathOf(c.a, 1), PathOf(c.b, 1), 0)
                                                          : Combine(PathOf(c.a, 1), PathOf(c.b, 1), kWalkExactlyOnce, 0);
                      }),
                      0u)
                << c.what << " " << Name(op);
            for (int i = 0; i <= 40; ++i)
                for (int j = 0; j <= 40; ++j) {
                    const double x = float(-0.1 + 0.2 * i / 40), y = float(-0.1 + 0.2 * j / 40);
                    if (EdgeDistance(flatA, x, y) <= 0.035 || (!flatB.empty() && EdgeDistance(flatB, x, y) <= 0.035))
                        continue;
                    ++checked;
                    const int want = Inside(op, flatA, flatB, x, y, 1) ? 1 : 0;
                    const int got = result == nullptr ? 0 : PathWinding(result, float(x), float(y));
                    EXPECT_EQ(got != 0, want != 0) << c.what << " " << Name(op) << " at (" << x << ", " << y << ")";
                }
            DisposeAll();
        }
        EXPECT_GT(checked, 0) << c.what;
    }
}

// Seeded tiny scribbles: rings of radius 0.002 to 0.05, and 0.01 to 1, at
// the origin and near +-60,000, each with a copy whose vertices move by
// 0.001 to 0.05. After splitting, every vertex list holds one point, and
// the results agree with Clipper and ray casting as above.
TEST_F(ArtworkBooleans, TinyScribblesKeepEachVertexListAtOnePoint) {
    std::mt19937 random(90);
    std::uniform_real_distribution<double> u(0, 1);
    for (int round = 0; round < 600; ++round) {
        const double radius = round % 2 == 0 ? 0.002 * std::pow(25.0, u(random)) : 0.01 * std::pow(100.0, u(random));
        const double move = 0.001 * std::pow(50.0, u(random));
        const bool far = u(random) < 0.5;
        const P centre = far ? P{(2 * u(random) - 1) * 60000, (2 * u(random) - 1) * 60000} : P{0, 0};
        const int n = 6 + int(u(random) * 40);
        std::vector<P> ring, moved;
        for (int i = 0; i < n; ++i) {
            const double angle = 2 * M_PI * i / n, r = radius * (0.5 + u(random));
            const P q{centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)};
            ring.push_back(q);
            moved.push_back({q.x + move * (2 * u(random) - 1), q.y + move * (2 * u(random) - 1)});
        }
        const Shape a = {Poly(ring)}, b = {Poly(moved)};
        const std::string what = "round " + std::to_string(round);
        for (const Shape* split : {&b, &a}) {
            Shape both = *split;
            if (split == &a)
                both.push_back(b[0]);
            EngineGraph* graph = BuildGraph(PathOf(both, 1));
            if (graph == nullptr)
                continue;
            ASSERT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 1); }), 0u) << what;
            ExpectVertexListsHoldOnePoint(*graph, what);
            FreeGraph();
            DisposeAll();
        }
        const double scale = far ? 60000 : std::max(radius, 0.01);
        for (Op op : {Op::kNormNonZero, Op::kUnion, Op::kXor}) {
            const std::string fault = op == Op::kNormNonZero ? Check(what, op, b, {}, 1, ClipperScaleFor(scale), 20)
                                                             : Check(what, op, a, b, 1, ClipperScaleFor(scale), 20);
            EXPECT_TRUE(fault.empty()) << fault;
        }
    }
}

// Normalised operands are not always simple: a bar 0.03 wide normalises to
// arms whose two sides meet in a point, and snapping makes the pieces of
// both sides near that point coincide. Merged without cutting each contour
// against itself, those pieces were never joined and the face walk of the
// union did not close (8202).
TEST_F(ArtworkBooleans, NormalisedOperandsThatTouchThemselvesMerge) {
    const double scale = 0.01;
    const Shape a = Bars(3, 7, {13.7 * scale, 9.1 * scale}, kTurn, scale);
    const Shape b = Bars(4, 3, {40.1 * scale, -3.3 * scale}, -kTurn, scale);
    for (Op op : {Op::kUnion, Op::kIntersect, Op::kXor}) {
        const std::string fault = Check("bars", op, a, b, 1, ClipperScaleFor(scale));
        EXPECT_TRUE(fault.empty()) << fault;
    }
}

// A rebuild's result that is drawn into is normalised again when combined:
// the square added over the union's left half would otherwise wind 2 there
// and pass for the overlap of an intersection with a square far away.
TEST_F(ArtworkBooleans, DrawnIntoResultIsNormalisedAgain) {
    const Shape left = {Poly({{0, 0}, {0, 10}, {10, 10}, {10, 0}})};
    const Shape right = {Poly({{5, 0}, {5, 10}, {15, 10}, {15, 0}})};
    EnginePath* united = Combine(PathOf(left, 1), PathOf(right, 1), kWalkUnion, 0);
    ASSERT_NE(united, nullptr);
    EXPECT_NEAR(EngineArea(united), 150, 1e-9);  // 10 x 15
    AddPolygon(united, {{0, 0}, {0, 10}, {5, 10}, {5, 0}});
    EXPECT_EQ(united->normalised, 0);
    EnginePath* far = PathOf({Poly({{100, 0}, {100, 10}, {110, 10}, {110, 0}})}, 1);
    EnginePath* overlap = Intersect(united, far, 0);
    ASSERT_NE(overlap, nullptr);
    EXPECT_NEAR(EngineArea(overlap), 0, 1e-9);
    EXPECT_EQ(PathWinding(overlap, 2.5f, 5), 0);
    // Its union with the far square: the 150 it covers and the 100 apart.
    EnginePath* both = Combine(united, far, kWalkUnion, 0);
    ASSERT_NE(both, nullptr);
    EXPECT_NEAR(EngineArea(both), 250, 1e-9);
}

// Two grids of squares sharing edges, turned by the same angle about their
// own corners: a 5 x 5 grid of 2-squares (area 100) and a 4 x 4 grid of
// 3-squares (144). Turned back, the second is the first's frame moved by
// R^-1 (3, 2) and 12 wide, so the overlap is a rectangle worked out there.
// Even-odd keeps each grid less twice the overlap; non-zero their union.
TEST_F(ArtworkBooleans, TurnedGridsSharingEdgesByBothRules) {
    for (double scale : {1.0, 30.0}) {
        SCOPED_TRACE(scale);
        const Shape a = Grid(5, 2 * scale, {scale * 1.3, scale * 0.7}, kTurn);
        const Shape b = Grid(4, 3 * scale, {scale * 4.3, scale * 2.7}, kTurn);
        const double c = std::cos(kTurn), s = std::sin(kTurn);
        const double dx = 3 * c + 2 * s, dy = -3 * s + 2 * c;  // R^-1 (3, 2), in units of the scale
        const double overlapX = std::fmin(10, dx + 12) - std::fmax(0, dx);
        const double overlapY = std::fmin(10, dy + 12) - std::fmax(0, dy);
        const double overlap = overlapX * overlapY * scale * scale;
        const double grids = (100 + 144) * scale * scale;
        Shape both = a;
        both.insert(both.end(), b.begin(), b.end());
        const struct {
            uint8_t fillRule;
            double area;
        } kRules[] = {{0, grids - 2 * overlap}, {1, grids - overlap}};
        for (const auto& rule : kRules) {
            EnginePath* result = nullptr;
            ASSERT_EQ(CodeOf([&] { result = Normalize(PathOf(both, rule.fillRule), 0); }), 0u);
            EXPECT_NEAR(EngineArea(result), rule.area, 1e-4 * rule.area) << int(rule.fillRule);
            DisposeAll();
        }
    }
}

// Nine points 0.14 across: three crossings of the fourth vertex's edges
// fall within the snap distance of each other and of that vertex, and the
// split leaves an edge there whose start, end and controls are one point,
// between two edges that already meet at it. The face walk took it as a
// way out with no direction and circled (8202).
TEST_F(ArtworkBooleans, PointEdgeLeftBySplittingIsDropped) {
    const Shape shape = {Poly({{0.322644114, -0.305685103}, {0.313993424, -0.394729733}, {0.387241632, -0.349610925},
                               {0.274866223, -0.278992444}, {0.340046108, -0.326466829}, {0.337796569, -0.368706018},
                               {0.245557547, -0.353436112}, {0.332992136, -0.336535454}, {0.363780022, -0.309637994}})};
    EngineGraph* graph = BuildGraph(PathOf(shape, 1));
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(CodeOf([&] { SplitAtIntersections(*graph, 1); }), 0u);
    DropPoints(*graph);
    ExpectGraphConsistent(*graph);
    for (EngineRing* ring : GraphRings(*graph))
        for (EngineEdge* edge : RingEdges(*ring)) {
            EXPECT_FALSE(IsSamePoint(edge->start, edge->end) && IsSamePoint(edge->start, edge->control1) &&
                         IsSamePoint(edge->start, edge->control2))
                << edge->start.x << ", " << edge->start.y;
            EXPECT_TRUE(IsSamePoint(edge->end, edge->next->start));
        }
    FreeGraph();
    for (Op op : {Op::kNormNonZero, Op::kNormEvenOdd}) {
        const std::string fault = Check("nine points", op, shape, {}, 1, ClipperScaleFor(0.01));
        EXPECT_TRUE(fault.empty()) << fault;
    }
}

// A sixteen-point polygon about 10 wide: an interior edge 0.53 long has the
// inside on both sides (windings 1 and 2), but the wide sample beside its
// middle lands across a neighbouring edge in a sliver of winding 0. Kept,
// that edge cut faces that were then judged wrongly and dropped (area 5.74
// of 20.01). The polygon retraces nothing, so Clipper is a sound reference.
TEST_F(ArtworkBooleans, InteriorEdgeBesideASliverIsDropped) {
    const Shape shape = {Poly({{-33.2613831, -14.7762508}, {-29.9729519, -10.5433931}, {-34.2246132, -17.5924225},
                               {-31.3456783, -16.1603317}, {-33.1818428, -9.96820259}, {-27.8534966, -14.0238018},
                               {-33.8654175, -16.5806236}, {-29.2828751, -11.2517843}, {-28.8234959, -13.9104595},
                               {-37.7987099, -11.1812572}, {-30.6212883, -11.9432402}, {-29.3400574, -14.0613136},
                               {-33.7339859, -12.1418457}, {-32.7939644, -15.9735336}, {-29.1415615, -13.0544691},
                               {-35.5123215, -17.1855431}})};
    const std::string fault = Check("sixteen points", Op::kNormNonZero, shape, {}, 1, ClipperScaleFor(10), 400);
    EXPECT_TRUE(fault.empty()) << fault;
}

// Bow-ties and figure-eights against squares; outlines touching at one
// vertex or along a whole edge after a turn; nested rings; a small square
// beside a large one; circles tangent to lines and to each other.
TEST_F(ArtworkBooleans, TouchingTangentNestedAndSelfCrossing) {
    for (double scale : {0.1, 1.0, 30.0}) {
        SCOPED_TRACE(scale);
        const P origin{scale * 2.3, scale * -1.1};
        auto at = [&](double x, double y) { return Place({x, y}, origin, kTurn, scale); };
        const Shape bowTie = {Poly({at(0, 0), at(10, 10), at(10, 0), at(0, 10)})};
        const Shape square = {Poly({at(3, -2), at(3, 6), at(13, 6), at(13, -2)})};
        ExpectPairRight("bow-tie", bowTie, square, scale);
        Outline eight{F(at(5, 5)), {}};
        eight.segs.push_back({F(at(12, -2)), F(at(12, 12)), F(at(5, 5))});
        eight.segs.push_back({F(at(-2, -2)), F(at(-2, 12)), F(at(5, 5))});
        ExpectPairRight("figure-eight", {eight}, square, scale);
        const Shape corner = {Poly({at(0, 0), at(0, 5), at(5, 5), at(5, 0)})};
        const Shape cornerTouch = {Poly({at(5, 5), at(5, 9), at(9, 9), at(9, 5)})};
        ExpectPairRight("corner touch", corner, cornerTouch, scale);
        // A whole shared edge: even-odd over both together retraces it,
        // where Clipper is no reference, so the combinations only.
        const Shape left = {Poly({at(0, 0), at(4, 7), at(6, 1)})};
        const Shape right = {Poly({at(6, 1), at(4, 7), at(11, 6)})};
        for (Op op : {Op::kNormNonZero, Op::kUnion, Op::kIntersect, Op::kSubtract, Op::kXor}) {
            Shape both = left;
            both.insert(both.end(), right.begin(), right.end());
            const std::string fault = op == Op::kNormNonZero ? Check("shared edge", op, both, {}, 1, ClipperScaleFor(scale))
                                                             : Check("shared edge", op, left, right, 1, ClipperScaleFor(scale));
            EXPECT_TRUE(fault.empty()) << fault;
        }
        Shape rings, circles;
        for (int i = 0; i < 10; ++i) {
            const double r = 1 + i;
            const std::vector<P> ring = {at(-r, -r), at(-r, r), at(r, r), at(r, -r)};
            rings.push_back(Poly(i % 2 == 0 ? ring : std::vector<P>(ring.rbegin(), ring.rend())));
            circles.push_back(Circle(at(0.5, 0.3), scale * (0.7 + i * 1.1), i % 3 == 0));
        }
        ExpectPairRight("nested rings", rings, circles, scale);
        const Shape large = {Poly({at(-100, -100), at(-100, 100), at(100, 100), at(100, -100)})};
        const Shape small = {Poly({at(99.6, 10), at(99.6, 10.7), at(100.4, 10.7), at(100.4, 10)}),
                             Poly({at(20, 20), at(20, 20.6), at(20.6, 20.6), at(20.6, 20)})};
        ExpectPairRight("small beside large", large, small, scale);
        const Shape box = {Poly({at(0, 0), at(0, 10), at(10, 10), at(10, 0)})};
        const Shape tangent = {Circle(at(5, 5), 5 * scale), Circle(at(15, 5), 5 * scale, true)};
        ExpectPairRight("tangent circles", box, tangent, scale);
        DisposeAll();
    }
}

}  // namespace
