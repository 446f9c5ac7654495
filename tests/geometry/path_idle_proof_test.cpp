#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <vector>

#include "geometry/path_engine.h"
#include "geometry/path_graph.h"
#include "geometry/path_graph_support.h"

using namespace UPathEngine;

namespace {

// A ring answered from a kept proof (the ring itself or its reversal) gets
// the answer a fresh proof gives.
class IdleProofReuse : public PathEngineTest {};

// Whether the first ring of the path's graph is idle against itself.
bool IdleRingOf(const std::vector<PointXY>& points, float offset) {
    EnginePath* path = NewPath();
    AddPolygon(path, points, offset);
    EngineGraph* graph = BuildGraph(path);
    const bool idle = IsIdleSelfSplit(*graph->firstRing);
    FreeGraph();
    DisposePath(path);
    return idle;
}

// The same polygon the other way round from the same first point: ring
// edge k is the reversal of edge n - 1 - k.
std::vector<PointXY> Reversed(const std::vector<PointXY>& points) {
    std::vector<PointXY> reversed = {points[0]};
    for (size_t k = points.size() - 1; k > 0; --k)
        reversed.push_back(points[k]);
    return reversed;
}

// Star rings with vertices moved next to other vertices or onto the middles
// of edges, gaps either side of the snap distance (0.015) and the line reach
// (0.01), at four float steps: each ring, its reversal, the ring again, the
// ring from its second point (no kept proof matches it) and the ring with
// one vertex one float step away, asked in that order with proofs kept, give
// what fresh proofs give.
TEST_F(IdleProofReuse, KeptProofsAnswerAsFreshProofs) {
    std::mt19937 random(3911);
    int idle = 0, busy = 0;
    for (const float offset : {0.0f, 100.0f, 4096.0f, 60000.0f}) {
        for (int round = 0; round < 150; ++round) {
            SCOPED_TRACE(round);
            const std::vector<PointXY> points = CrowdedStarRing(random, 3 + round % 70, round % 3);
            std::vector<PointXY> rotated(points.begin() + 1, points.end());
            rotated.push_back(points[0]);
            std::vector<PointXY> nudged = points;
            const size_t n = random() % points.size();
            nudged[n].x = std::nextafter(nudged[n].x + offset, 1e9f) - offset;
            const std::vector<std::vector<PointXY>> rings = {points, Reversed(points), points, rotated, nudged,
                                                             Reversed(nudged)};
            SetIdleProofReuse(false);
            std::vector<bool> fresh;
            for (const auto& ring : rings)
                fresh.push_back(IdleRingOf(ring, offset));
            SetIdleProofReuse(true);
            const int64_t before = IdleProofReuses();
            for (size_t r = 0; r < rings.size(); ++r)
                ASSERT_EQ(IdleRingOf(rings[r], offset), fresh[r]) << "ring " << r;
            // Both second askings of an idle ring come from the kept proof.
            if (fresh[0]) {
                EXPECT_GE(IdleProofReuses() - before, 2);
            }
            (fresh[0] ? idle : busy) += 1;
        }
    }
    EXPECT_GT(idle, 150);
    EXPECT_GT(busy, 100);
}

// Four rings of sizes far apart (3 to 300 edges, so the sweep's room grows
// and is handed between the kept proofs), asked in turn with proofs kept, and
// then again in a shuffled order, forward and reversed: every answer is a
// fresh proof's, and every idle ring asked again forward comes from its kept
// proof (the four slots hold the last four idle rings).
TEST_F(IdleProofReuse, OlderProofsSurviveRingsOfOtherSizes) {
    std::mt19937 random(3912);
    constexpr int kSizes[] = {3, 40, 63, 64, 65, 130, 300};
    int reused = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const float offset = round % 4 == 3 ? 60000.0f : 0.0f;
        std::vector<std::vector<PointXY>> rings;
        for (int r = 0; r < 4; ++r)
            rings.push_back(CrowdedStarRing(random, kSizes[random() % std::size(kSizes)], round % 3));
        SetIdleProofReuse(false);
        std::vector<bool> fresh, freshReversed;
        for (const auto& ring : rings) {
            fresh.push_back(IdleRingOf(ring, offset));
            freshReversed.push_back(IdleRingOf(Reversed(ring), offset));
        }
        SetIdleProofReuse(true);
        for (size_t r = 0; r < rings.size(); ++r)
            ASSERT_EQ(IdleRingOf(rings[r], offset), fresh[r]) << "ring " << r;
        std::vector<size_t> order = {0, 1, 2, 3};
        std::shuffle(order.begin(), order.end(), random);
        const int64_t before = IdleProofReuses();
        int idle = 0;
        for (const size_t r : order) {
            ASSERT_EQ(IdleRingOf(rings[r], offset), fresh[r]) << "ring " << r << " again";
            idle += fresh[r] ? 1 : 0;
        }
        EXPECT_EQ(IdleProofReuses() - before, idle);
        reused += idle;
        for (const size_t r : order)
            ASSERT_EQ(IdleRingOf(Reversed(rings[r]), offset), freshReversed[r]) << "ring " << r << " reversed";
    }
    EXPECT_GT(reused, 60);
}

// Rings of edges made by hand, each a line from `from` to `to`, linked in
// order, as the walk guards count them.
struct HandRing {
    std::vector<EngineEdge> edges;
    EngineRing ring{};

    explicit HandRing(const std::vector<std::pair<FPoint, FPoint>>& lines) : edges(lines.size()) {
        for (size_t k = 0; k < lines.size(); ++k) {
            const auto& [from, to] = lines[k];
            InitEdge(edges[k], {from, to, to, to});
        }
        for (size_t k = 0; k < edges.size(); ++k) {
            edges[k].next = &edges[(k + 1) % edges.size()];
            edges[k].previous = &edges[(k + edges.size() - 1) % edges.size()];
        }
        ring = {edges[0].bounds, &edges[0], &ring, &ring};
    }
    bool Idle() {
        EngineRebuildState& state = GetRebuildState();
        state.liveEdges = int32_t(edges.size());
        const bool idle = IsIdleSelfSplit(ring);
        state.liveEdges = 0;
        return idle;
    }
};

// The reversal of each line, in the reverse order from the last.
std::vector<std::pair<FPoint, FPoint>> ReversedLines(const std::vector<std::pair<FPoint, FPoint>>& lines) {
    std::vector<std::pair<FPoint, FPoint>> reversed;
    for (size_t k = lines.size(); k > 0; --k)
        reversed.push_back({lines[k - 1].second, lines[k - 1].first});
    return reversed;
}

// Rings whose lines need not join, so that the ends asked one way round
// differ from those asked the other way round: the starts (0, 0) and
// (-0.012, 0.012) lie within the snap distance (0.015 in x and in y), the
// ends are far apart, and no line comes within 0.01 of another's end (the
// starts are 0.017 apart). Worked by hand, each ring is idle and its
// reversal is not; the reversal asked after the ring was kept must still not
// be.
TEST_F(IdleProofReuse, AReversalThatActsIsNotTakenForIdle) {
    struct Case {
        const char* why;
        std::vector<std::pair<FPoint, FPoint>> lines;
    };
    const Case kCases[] = {
        {"ring neighbours", {{{0, 0}, {10, 0}}, {{-0.012f, 0.012f}, {-5, 10}}, {{-5, 10}, {10, 10}}, {{10, 10}, {0, 0}}}},
        {"a pair the sweep asks",
         {{{0, 0}, {10, 0}}, {{20, 20}, {30, 20}}, {{-0.012f, 0.012f}, {-5, 10}}, {{40, 40}, {50, 40}}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        HandRing forward(c.lines), reversed(ReversedLines(c.lines));
        SetIdleProofReuse(false);
        EXPECT_TRUE(forward.Idle());
        EXPECT_FALSE(reversed.Idle());
        SetIdleProofReuse(true);
        const int64_t before = IdleProofReuses();
        EXPECT_TRUE(forward.Idle());
        EXPECT_FALSE(reversed.Idle());
        EXPECT_FALSE(reversed.Idle());
        EXPECT_TRUE(forward.Idle());
        EXPECT_EQ(IdleProofReuses() - before, 3);
    }
}

// What the proof reads of an edge besides its ends: its line flag and its
// box. A kept ring's edge bent into a curve, or given another box, is proved
// afresh.
TEST_F(IdleProofReuse, AChangedFlagOrBoxIsProvedAfresh) {
    const std::vector<std::pair<FPoint, FPoint>> lines = {{{0, 0}, {10, 0}}, {{10, 0}, {5, 8}}, {{5, 8}, {0, 0}}};
    HandRing ring(lines);
    EXPECT_TRUE(ring.Idle());
    const int64_t before = IdleProofReuses();
    ring.edges[1].control1 = {9, 4};
    RecomputeEdgeBounds(ring.edges[1]);
    EXPECT_FALSE(ring.Idle());  // a curve is asked against itself
    ring.edges[1].control1 = ring.edges[1].end;
    RecomputeEdgeBounds(ring.edges[1]);
    ring.edges[1].bounds.maxX = 11;
    ring.Idle();
    EXPECT_EQ(IdleProofReuses(), before);
    RecomputeEdgeBounds(ring.edges[1]);
    EXPECT_TRUE(ring.Idle());
    EXPECT_EQ(IdleProofReuses(), before + 1);
}

// The proof sweeps the boxes of runs of four edges and compares the edges of
// runs that meet; the sweep of every edge box (the switch off) is the
// reference. Both must give every ring the same verdict, and keep the same
// pairs for its reversal. An idle ring is also checked pair by pair: no
// ordered pair of its edges, an edge with itself too, may act.
class IdleRunSweep : public PathEngineTest {};

std::vector<PointXY> Scaled(std::vector<PointXY> points, double scale) {
    for (PointXY& p : points)
        p = {float(p.x * scale), float(p.y * scale)};
    return points;
}

// A star ring with a vertex moved to `gap` beside the middle of an edge
// not next to it, on the side away from the ring's centre or towards it.
std::vector<PointXY> NearMissRing(std::mt19937& random, int count, double gap) {
    std::vector<PointXY> points = StarRing(random, count);
    const size_t n = points.size(), k = random() % n, j = (k + 2 + random() % (n - 3)) % n;
    const PointXY a = points[k], b = points[(k + 1) % n];
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, length = std::hypot(dx, dy);
    const double side = random() % 2 == 0 ? gap : -gap;
    points[j] = {float((a.x + b.x) / 2.0 - dy / length * side), float((a.y + b.y) / 2.0 + dx / length * side)};
    return points;
}

// A star ring whose edges are cut into up to five collinear pieces each.
std::vector<PointXY> CollinearRunsRing(std::mt19937& random, int count) {
    const std::vector<PointXY> star = StarRing(random, count);
    std::vector<PointXY> points;
    for (size_t k = 0; k < star.size(); ++k) {
        const PointXY a = star[k], b = star[(k + 1) % star.size()];
        const int pieces = 1 + int(random() % 5);
        for (int i = 0; i < pieces; ++i)
            points.push_back({a.x + (b.x - a.x) * float(i) / float(pieces), a.y + (b.y - a.y) * float(i) / float(pieces)});
    }
    return points;
}

// Whether some ordered pair of the ring's edges may act, asked of every pair.
bool SomePairMayAct(const EngineRing& ring) {
    const std::vector<EngineEdge*> edges = RingEdges(ring);
    for (const EngineEdge* e : edges)
        for (const EngineEdge* f : edges)
            if (EdgePairMayAct(*e, *f))
                return true;
    return false;
}

TEST_F(IdleRunSweep, RunsAskWhatTheEdgeSweepAsks) {
    std::mt19937 random(3913);
    constexpr double kScales[] = {0.01, 1, 100, 3000};
    constexpr float kOffsets[] = {0, 4096, -4096, 60000, -64000, 64000};
    constexpr double kGaps[] = {0.01, 0.0149, 0.0151, 0.02, 0.03, 0.05};
    int idle = 0, busy = 0, pairsChecked = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        // Sizes across one run, a few runs, and past the runs compared
        // all with all (48 runs) to those swept.
        const int count = round % 4 == 0 ? 3 + round % 9 : (round % 4 == 1 ? 180 + round % 40 : 5 + round % 120);
        const double scale = kScales[random() % std::size(kScales)];
        const float offset = kOffsets[random() % std::size(kOffsets)];
        std::vector<PointXY> points;
        switch (round % 4) {
        case 0: points = StarRing(random, count); break;
        case 1: points = NearMissRing(random, count, kGaps[random() % std::size(kGaps)] / scale); break;
        case 2: points = CollinearRunsRing(random, count / 3 + 3); break;
        default: points = CrowdedStarRing(random, count, 1 + round % 3); break;
        }
        points = Scaled(points, scale);
        // The edge sweep's verdicts, each ring proved afresh.
        SetIdleProofReuse(false);
        SetIdleRunSweep(false);
        const bool ringIdle = IdleRingOf(points, offset), reversalIdle = IdleRingOf(Reversed(points), offset);
        // The run sweep's, the reversal answered from the ring's kept proof
        // (where the ring is idle) through the pairs the proof kept.
        SetIdleRunSweep(true);
        SetIdleProofReuse(true);
        const int64_t before = IdleProofReuses();
        ASSERT_EQ(IdleRingOf(points, offset), ringIdle);
        ASSERT_EQ(IdleRingOf(Reversed(points), offset), reversalIdle);
        if (ringIdle) {
            EXPECT_EQ(IdleProofReuses() - before, 1);
        }
        (ringIdle ? idle : busy) += 1;
        if (ringIdle && points.size() <= 120) {
            EnginePath* path = NewPath();
            AddPolygon(path, points, offset);
            EngineGraph* graph = BuildGraph(path);
            EXPECT_FALSE(SomePairMayAct(*graph->firstRing));
            ++pairsChecked;
            FreeGraph();
            DisposePath(path);
        }
    }
    // Both verdicts are met often, and at every kind of ring.
    EXPECT_GT(idle, 150);
    EXPECT_GT(busy, 150);
    EXPECT_GT(pairsChecked, 100);
}

}  // namespace
