#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "geometry/path_engine.h"
#include "geometry/path_graph.h"
#include "geometry/path_graph_support.h"

using namespace UPathEngine;

namespace {

// The pair search asks IntersectEdgePair only for pairs its filter lets
// through; a pair the filter turns away must be one the call leaves alone.
class PairFilter : public PathEngineTest {};

// The graph as numbers: every edge's points and flags bit for bit, with its
// ring and vertex links as edge numbers, ring by ring.
std::vector<uint32_t> Fingerprint(const EngineGraph& graph) {
    std::map<const EngineEdge*, uint32_t> numbers;
    for (EngineRing* ring : GraphRings(graph))
        for (EngineEdge* edge : RingEdges(*ring))
            numbers.emplace(edge, uint32_t(numbers.size()));
    std::vector<uint32_t> out;
    auto bits = [&](float v) {
        uint32_t word;
        std::memcpy(&word, &v, sizeof word);
        out.push_back(word);
    };
    for (EngineRing* ring : GraphRings(graph)) {
        out.push_back(0xFFFFFFFFu);
        for (EngineEdge* edge : RingEdges(*ring)) {
            for (FPoint p : {edge->start, edge->control1, edge->control2, edge->end}) {
                bits(p.x);
                bits(p.y);
            }
            out.push_back(edge->flags);
            const auto link = numbers.find(edge->vertexLink);
            out.push_back(link != numbers.end() ? link->second : 0xFFFFFFFEu);
        }
    }
    return out;
}

struct Pt {
    double x, y;
};

// Two rings of lines about a segment P-Q: ring A is the triangle P, Q, R;
// ring B holds points placed against A's first edge at distances either side
// of the line reach (0.01), the snap distance (0.015) and the box reach
// (0.02): beside its line, past its ends, on P or Q exactly, next to them,
// and lines crossing it or running along it.
std::vector<std::vector<Pt>> RandomRings(std::mt19937& random, double scale) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double kGaps[] = {0, 0.004, 0.0095, 0.0099, 0.0101, 0.0105, 0.011, 0.0112, 0.014,
                            0.0149, 0.0151, 0.016, 0.019, 0.0201, 0.021, 0.03};
    auto gap = [&] { return kGaps[random() % std::size(kGaps)] * (random() % 2 ? 1 : -1); };
    const double angle = 2 * M_PI * unit(random);
    const double length = scale * (0.05 + 20 * unit(random) * unit(random));
    const Pt p = {0, 0}, q = {length * std::cos(angle), length * std::sin(angle)};
    const Pt along = {std::cos(angle), std::sin(angle)}, across = {-along.y, along.x};
    auto at = [&](double t, double off) {
        return Pt{p.x + t * (q.x - p.x) + off * across.x, p.y + t * (q.y - p.y) + off * across.y};
    };
    const Pt r = at(unit(random), (random() % 2 ? 1 : -1) * scale * (0.5 + 10 * unit(random)));
    std::vector<Pt> b;
    const int count = 3 + int(random() % 3);
    for (int k = 0; k < count; ++k) {
        switch (random() % 6) {
        case 0: b.push_back(at(unit(random), gap())); break;                             // beside the line
        case 1: b.push_back(at(random() % 2 ? -0.0 : 1.0, 0)); break;                    // on P or Q
        case 2: b.push_back(at(0, 0)); b.back().x += gap(); b.back().y += gap(); break;  // next to P
        case 3: b.push_back(at(1 + gap() / length, gap())); break;                       // past Q
        case 4: b.push_back(at(unit(random), (random() % 2 ? 1 : -1) * scale * 3 * unit(random))); break;  // across
        default: b.push_back(at(unit(random) * 1.2 - 0.1, 0)); break;                   // along it
        }
    }
    return {{p, q, r}, b};
}

// Every ordered pair of edges of the two rings (an edge with itself too),
// near 0, 4,096 and 60,000 and at scales 0.01 and 1: where the filter turns
// a pair away, the call leaves the graph as it was, bit for bit.
TEST_F(PairFilter, PairsTurnedAwayAreLeftAlone) {
    std::mt19937 random(3939);
    int acted = 0, turnedAway = 0, turnedAwayNear = 0;
    for (const double offset : {0.0, 4096.0, 60000.0}) {
        for (const double scale : {0.01, 1.0}) {
            for (int round = 0; round < 300; ++round) {
                const std::vector<std::vector<Pt>> rings = RandomRings(random, scale);
                EnginePath* path = NewPath();
                for (const std::vector<Pt>& ring : rings) {
                    std::vector<PointXY> points;
                    for (const Pt& v : ring)
                        points.push_back({float(v.x + offset), float(v.y + offset)});
                    AddPolygon(path, points);
                }
                EngineGraph* graph = BuildGraph(path);
                ASSERT_NE(graph, nullptr);
                const size_t edges = [&] {
                    size_t n = 0;
                    for (EngineRing* ring : GraphRings(*graph))
                        n += RingEdges(*ring).size();
                    return n;
                }();
                FreeGraph();
                for (size_t i = 0; i < edges; ++i) {
                    for (size_t j = 0; j < edges; ++j) {
                        SCOPED_TRACE(::testing::Message() << "offset " << offset << " scale " << scale << " round "
                                                          << round << " pair " << i << "," << j);
                        graph = BuildGraph(path);
                        std::vector<std::pair<EngineEdge*, EngineRing*>> all;
                        for (EngineRing* ring : GraphRings(*graph))
                            for (EngineEdge* edge : RingEdges(*ring))
                                all.push_back({edge, ring});
                        EngineEdge* e = all[i].first;
                        EngineEdge* f = all[j].first;
                        const bool mayAct = EdgePairMayAct(*e, *f);
                        const std::vector<uint32_t> before = Fingerprint(*graph);
                        const bool cut = IntersectEdgePair(e, f, *all[j].second);
                        const bool changed = Fingerprint(*graph) != before;
                        FreeGraph();
                        acted += changed ? 1 : 0;
                        if (!mayAct) {
                            ++turnedAway;
                            EXPECT_FALSE(cut);
                            EXPECT_FALSE(changed);
                        }
                        if (HasFailure())
                            return;
                    }
                }
                // The pairs whose boxes come within the reach, where the
                // filter decides by the lines themselves.
                graph = BuildGraph(path);
                std::vector<EngineEdge*> all;
                for (EngineRing* ring : GraphRings(*graph))
                    for (EngineEdge* edge : RingEdges(*ring))
                        all.push_back(edge);
                for (EngineEdge* e : all)
                    for (EngineEdge* f : all) {
                        const EngineBounds grown = {e->bounds.minX - 0.016f, e->bounds.minY - 0.016f,
                                                    e->bounds.maxX + 0.016f, e->bounds.maxY + 0.016f};
                        if (e != f && BoundsOverlap(grown, f->bounds) && !EdgePairMayAct(*e, *f))
                            ++turnedAwayNear;
                    }
                FreeGraph();
                DisposeAll();
            }
        }
    }
    // Enough of each kind for the check to mean something.
    EXPECT_GT(acted, 2000);
    EXPECT_GT(turnedAway, 20000);
    EXPECT_GT(turnedAwayNear, 5000);
}


// A line edge from `from` to `to`, its controls on its ends, as the graph
// keeps one.
EngineEdge LineEdge(FPoint from, FPoint to) {
    EngineEdge edge{};
    edge.start = edge.control1 = from;
    edge.end = edge.control2 = to;
    RecomputeEdgeBounds(edge);
    return edge;
}

// The line test of the filter against the plain one that compares every
// end with the other line's ends where it is asked: pairs sharing one end
// either way round or both, an edge with itself, ends a float step off a
// shared point, zeros of either sign, NaN ends; lines apart, crossing and
// within the line reach (0.01) of each other, near 0, 4,096 and 60,000.
TEST_F(PairFilter, LineTestMatchesThePlainOne) {
    // By hand: lines along y = 0 from 0 to 10 and a second line joined to
    // it or apart, the far end within the reach of the first or not.
    const float nz = -0.0f;
    const struct {
        FPoint e0, e1, f0, f1;
        bool near;
    } kCases[] = {
        {{0, 0}, {10, 0}, {10, 0}, {20, 0.005f}, false},    // joined, going on
        {{0, 0}, {10, 0}, {10, 0}, {5, 0.005f}, true},      // joined, folding back within the reach
        {{0, 0}, {10, 0}, {10, 0}, {5, 0.02f}, false},      // folding back beyond it
        {{0, 0}, {10, 0}, {0, 0}, {8, 0.008f}, true},       // both from the origin
        {{0, 0}, {10, 0}, {2, 0.009f}, {10, 0}, true},      // both to (10, 0)
        {{0, 0}, {10, 0}, {2, 0.011f}, {10, 0}, false},
        {{0, 0}, {10, 0}, {10, 0}, {0, 0}, false},          // reversed: the same line, left alone
        {{0, 0}, {10, 0}, {3, 0.004f}, {0, 0}, true},       // ends at e's start, from beside e
        {{-3, 0}, {nz, 0}, {0, nz}, {-2, 0.004f}, true},    // joined through zeros of either sign
        {{-3, 0}, {nz, 0}, {0, nz}, {2, 0.004f}, false},
        {{0, 0}, {10, 0}, {5, -1}, {5, 1}, true},           // a proper crossing
        {{0, 0}, {10, 0}, {5, 0.02f}, {6, 1}, false},       // apart
        {{0, 0}, {10, 0}, {11, 0.005f}, {20, 0.005f}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.f0.x << "," << c.f0.y << " " << c.f1.x << "," << c.f1.y);
        const EngineEdge e = LineEdge(c.e0, c.e1), f = LineEdge(c.f0, c.f1);
        EXPECT_EQ(EdgeLinesComeNear(e, f, false), c.near);
        EXPECT_EQ(EdgeLinesComeNear(f, e, false), c.near);
        EXPECT_EQ(EdgeLinesComeNear(e, f, true), c.near);
    }
    // Seeded: every ordered pair of the two rings' lines, and the pair made
    // to share ends.
    std::mt19937 random(3940);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int compared = 0, shared = 0, sharedNear = 0, apartNear = 0;
    auto compare = [&](const EngineEdge& e, const EngineEdge& f) {
        const bool fast = EdgeLinesComeNear(e, f, false);
        EXPECT_EQ(fast, EdgeLinesComeNear(e, f, true));
        const bool sharing = IsSamePoint(e.start, f.start) || IsSamePoint(e.start, f.end) ||
                             IsSamePoint(e.end, f.start) || IsSamePoint(e.end, f.end);
        ++compared;
        shared += sharing ? 1 : 0;
        sharedNear += sharing && fast ? 1 : 0;
        apartNear += !sharing && fast ? 1 : 0;
    };
    for (const double offset : {0.0, 4096.0, 60000.0}) {
        for (const double scale : {0.01, 1.0}) {
            for (int round = 0; round < 150; ++round) {
                const std::vector<std::vector<Pt>> rings = RandomRings(random, scale);
                std::vector<FPoint> points;
                for (const std::vector<Pt>& ring : rings)
                    for (const Pt& v : ring)
                        points.push_back({float(v.x + offset), float(v.y + offset)});
                std::vector<EngineEdge> lines;
                size_t first = 0;
                for (const std::vector<Pt>& ring : rings) {
                    for (size_t k = 0; k < ring.size(); ++k)
                        lines.push_back(LineEdge(points[first + k], points[first + (k + 1) % ring.size()]));
                    first += ring.size();
                }
                for (const EngineEdge& e : lines) {
                    for (const EngineEdge& f : lines) {
                        compare(e, f);
                        // f moved to share ends with e: joined either way,
                        // from e's start, to e's end, reversed; a float step
                        // off e's end; its far end NaN.
                        const FPoint stepOff = {std::nextafter(e.end.x, 1e30f), e.end.y};
                        const FPoint nanEnd = {nan, f.end.y};
                        const FPoint moved[][2] = {{e.end, f.end},   {f.start, e.start}, {e.start, f.end},
                                                   {f.start, e.end}, {e.end, e.start},   {stepOff, f.end},
                                                   {e.end, nanEnd}};
                        for (const auto& ends : moved) {
                            const EngineEdge g = LineEdge(ends[0], ends[1]);
                            if ((g.flags & kEdgeLine) == 0)
                                continue;  // a point
                            compare(e, g);
                            compare(g, e);
                        }
                        if (HasFailure())
                            return;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 200000);
    EXPECT_GT(shared, compared / 3);
    EXPECT_GT(sharedNear, 2000);
    EXPECT_GT(apartNear, 2000);
}

}  // namespace
