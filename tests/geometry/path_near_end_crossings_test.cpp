// Two lines crossing near an end of each: the crossing search declines such a
// crossing (its parameters lie outside the crossing window on both lines),
// and the splitting must still give it a vertex. Checked against Clipper's
// areas and, on the split graph, by exact segment intersection.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/path_boolean.h"
#include "geometry/path_clipper_support.h"
#include "geometry/path_engine.h"
#include "geometry/path_exact_orientation.h"
#include "geometry/path_frame.h"
#include "geometry/path_graph.h"
#include "geometry/path_graph_support.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

using Ring = std::vector<PointXY>;

EnginePath* PathOfRings(const std::vector<Ring>& rings, uint8_t fillRule) {
    EnginePath* path = NewPath();
    for (const Ring& ring : rings)
        AddPolygon(path, ring);
    SetFillRule(path, fillRule);
    return path;
}

// Clipper on integers: coordinates relative to (cx, cy), times 2^12 (the
// rings below reach 64,000 from it at most, inside Clipper's 2^62 range).
constexpr double kClipperScale = 4096;

ClipperLib::Paths ClipperRings(const std::vector<Ring>& rings, double cx, double cy) {
    ClipperLib::Paths paths;
    for (const Ring& ring : rings) {
        ClipperLib::Path path;
        for (const PointXY& p : ring)
            path.push_back({ClipperLib::cInt(std::llround((double(p.x) - cx) * kClipperScale)),
                            ClipperLib::cInt(std::llround((double(p.y) - cy) * kClipperScale))});
        paths.push_back(path);
    }
    return paths;
}

double Perimeter(const std::vector<Ring>& rings) {
    double length = 0;
    for (const Ring& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i) {
            const PointXY p = ring[i], q = ring[(i + 1) % ring.size()];
            length += std::hypot(double(q.x) - p.x, double(q.y) - p.y);
        }
    return length;
}

// The side carry's three settings: each must give the same areas.
enum class Carry { kOn, kOff, kGuarded };
constexpr Carry kCarries[] = {Carry::kOn, Carry::kOff, Carry::kGuarded};

void SetCarry(Carry carry) {
    SetSideCarry(carry != Carry::kOff);
    SetSideCarryGuard(carry == Carry::kGuarded);
}

struct Operation {
    const char* name;
    ClipperLib::ClipType clip;
};
constexpr Operation kOperations[] = {
    {"union", ClipperLib::ctUnion}, {"intersection", ClipperLib::ctIntersection}, {"difference", ClipperLib::ctDifference}};

EnginePath* Run(const Operation& operation, EnginePath* a, EnginePath* b) {
    switch (operation.clip) {
    case ClipperLib::ctUnion: return Combine(a, b, kWalkUnion, kTouchFollowParent);
    case ClipperLib::ctIntersection: return Intersect(a, b, kTouchFollowParent);
    default: return Subtract(a, b, kTouchFollowParent);
    }
}

// The operation's area against Clipper's on the same operands, under every
// carry setting. Snapping moves edges by less than the snap distance (0.015
// in x and y) along the outlines, which bounds the difference.
void ExpectAreasAsClipper(const std::vector<Ring>& a, const std::vector<Ring>& b, uint8_t fillRule, double cx,
                          double cy) {
    const ClipperLib::PolyFillType fill = fillRule == 0 ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
    const double bound = (Perimeter(a) + Perimeter(b)) * 0.015 * std::sqrt(2.0);
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        const double want =
            ClipperResultArea(ClipperRings(a, cx, cy), ClipperRings(b, cx, cy), operation.clip, fill, kClipperScale);
        for (const Carry carry : kCarries) {
            SCOPED_TRACE(int(carry));
            SetCarry(carry);
            EnginePath* result = nullptr;
            ASSERT_EQ(CodeOf([&] { result = Run(operation, PathOfRings(a, fillRule), PathOfRings(b, fillRule)); }), 0u);
            EXPECT_NEAR(result == nullptr ? 0.0 : CoveredArea(result), want, bound);
            DisposeAll();
        }
    }
    SetCarry(Carry::kOn);
}

using NearEndCrossings = PathEngineTest;

// Reduced from a random even-odd intersection: long edges of the two rings
// cross near corners of each, in the rebuild's frame (scaled down by 16)
// 0.008 from one's end and 0.016 from the other's, their ends 0.0225 apart:
// far outside the crossing window of both. Left without vertices, those crossings made the
// intersection come back empty (carry off or guarded) or nearly so.
TEST_F(NearEndCrossings, CornersPokingOverEachOthersEdgesKeepTheArea) {
    const std::vector<Ring> a = {{{0x1.a7fa64p+14f, -0x1.d78bfp+11f},
                                  {-0x1.4865ep+15f, -0x1.e06476p+13f},
                                  {-0x1.11b62ep+15f, -0x1.19de26p+15f},
                                  {0x1.2d75a4p+9f, -0x1.e06476p+13f}}};
    const std::vector<Ring> b = {
        {{-0x1.a64db6p+14f, -0x1.4e2cd6p+11f}, {-0x1.11b576p+15f, -0x1.19de44p+15f}, {0x1.2da3cep+9f, -0x1.e064eap+13f}}};
    // The intersection is most of b (a grid of 40,000 ray casts: 4.168e8).
    const double want = ClipperResultArea(ClipperRings(a, 0, 0), ClipperRings(b, 0, 0), ClipperLib::ctIntersection,
                                          ClipperLib::pftEvenOdd, kClipperScale);
    ASSERT_GT(want, 4.1e8);
    ExpectAreasAsClipper(a, b, 0, 0, 0);
    ExpectAreasAsClipper(a, b, 1, 0, 0);
    // The fixture reaches the fault: with those crossings only flagged, the
    // intersection (cast rays, no carry) loses most of its area.
    SetNearEndCrossingCuts(false);
    SetCarry(Carry::kOff);
    EnginePath* result = nullptr;
    ASSERT_EQ(CodeOf([&] { result = Intersect(PathOfRings(a, 0), PathOfRings(b, 0), kTouchFollowParent); }), 0u);
    EXPECT_LT(result == nullptr ? 0.0 : CoveredArea(result), want / 2);
}

// Two triangles, an edge of each crossing the other within `toEndA` and
// `toEndB` of its end, each ring possibly reversed (the crossing then lies
// near an edge's start).
struct NearEndPair {
    Ring a, b;
    double cx, cy;
};

NearEndPair MakeNearEndPair(std::mt19937_64& random) {
    std::uniform_real_distribution<double> u(0, 1);
    auto logUniform = [&](double low, double high) { return std::exp(std::log(low) + u(random) * std::log(high / low)); };
    const double scale = logUniform(0.01, 1);
    const double lengthA = scale * (15000 + 15000 * u(random)), lengthB = scale * (15000 + 15000 * u(random));
    const double room = 64000 - 1.5 * std::max(lengthA, lengthB);
    const int where = int(random() % 4);
    // Near 0, anywhere, or out by the canvas' edges.
    const double cx = where == 0 ? 0 : (where == 3 ? (random() % 2 ? room : -room) : (u(random) * 2 - 1) * room);
    const double cy = where == 0 ? 0 : (where == 3 ? (random() % 2 ? room : -room) : (u(random) * 2 - 1) * room);
    const double x = cx + (u(random) - 0.5) * 0.1, y = cy + (u(random) - 0.5) * 0.1;
    const double toEndA = logUniform(0.001, 0.05), toEndB = logUniform(0.001, 0.05);
    const double angleA = u(random) * 2 * M_PI;
    const double between = (15 + 150 * u(random)) * M_PI / 180 * (random() % 2 ? 1 : -1);
    const double angleB = angleA + between;
    auto triangle = [&](double angle, double length, double toEnd) {
        const double ux = std::cos(angle), uy = std::sin(angle);
        const double side = (random() % 2 ? 1 : -1) * (0.3 + 0.7 * u(random)) * length;
        Ring ring = {{float(x - length * ux), float(y - length * uy)},
                     {float(x + toEnd * ux), float(y + toEnd * uy)},
                     {float(x - 0.5 * length * ux - side * uy), float(y - 0.5 * length * uy + side * ux)}};
        if (random() % 2)
            std::reverse(ring.begin(), ring.end());
        return ring;
    };
    NearEndPair pair;
    pair.a = triangle(angleA, lengthA, toEndA);
    pair.b = triangle(angleB, lengthB, toEndB);
    pair.cx = cx;
    pair.cy = cy;
    return pair;
}

// Split as the booleans split a merged pair (in its local frame); the
// number of edge pairs left crossing properly, decided exactly.
int CrossingsLeftAfterSplitting(const NearEndPair& pair) {
    EngineGraph* graph = SplitInLocalFrame(PathOfRings({pair.a, pair.b}, 1));
    if (graph == nullptr)
        return -1;
    std::vector<const EngineEdge*> edges;
    for (EngineRing* ring : GraphRings(*graph))
        for (EngineEdge* edge : RingEdges(*ring))
            edges.push_back(edge);
    int crossings = 0;
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const EngineEdge& p = *edges[i];
            const EngineEdge& q = *edges[j];
            crossings += ExactSign::CrossProperly(p.start.x, p.start.y, p.end.x, p.end.y, q.start.x, q.start.y,
                                                  q.end.x, q.end.y)
                             ? 1
                             : 0;
        }
    FreeGraph();
    DisposeAll();
    return crossings;
}

TEST_F(NearEndCrossings, SplittingLeavesNoCrossingNearTwoEndsWithoutAVertex) {
    std::mt19937_64 random(3939);
    // The crossing lies at most 0.05 from an end of edges at least 150
    // long: outside the window (0.002 of an edge from its ends) on both.
    constexpr int kRounds = 1500;
    int leftUncut = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const NearEndPair pair = MakeNearEndPair(random);
        // The same pair with those crossings only flagged shows the fault.
        SetNearEndCrossingCuts(false);
        leftUncut += CrossingsLeftAfterSplitting(pair) > 0 ? 1 : 0;
        SetNearEndCrossingCuts(true);
        ASSERT_EQ(CrossingsLeftAfterSplitting(pair), 0)
            << "a " << pair.a[0].x << "," << pair.a[0].y << " " << pair.a[1].x << "," << pair.a[1].y << " "
            << pair.a[2].x << "," << pair.a[2].y << " b " << pair.b[0].x << "," << pair.b[0].y << " " << pair.b[1].x
            << "," << pair.b[1].y << " " << pair.b[2].x << "," << pair.b[2].y;
    }
    // Most pairs meet through the other routes (ends snapped together, an
    // end found on the other line); about one in fourteen reaches this one.
    EXPECT_GT(leftUncut, kRounds / 25);
}

TEST_F(NearEndCrossings, BooleansOfTrianglesCrossingNearTwoEndsMatchClipper) {
    std::mt19937_64 random(3940);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const NearEndPair pair = MakeNearEndPair(random);
        ExpectAreasAsClipper({pair.a}, {pair.b}, 1, pair.cx, pair.cy);
    }
}

}  // namespace
