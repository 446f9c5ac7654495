// Boolean results against Clipper (libpolyclipping), an independent polygon
// clipper working on exact integer coordinates.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/path_boolean.h"
#include "geometry/path_clipper_support.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

using Polygon = std::vector<ClipperLib::IntPoint>;

EnginePath* PathOf(const std::vector<Polygon>& polygons, uint8_t fillRule) {
    EnginePath* path = NewPath();
    for (const Polygon& polygon : polygons) {
        MoveTo(path, float(polygon[0].X), float(polygon[0].Y));
        for (size_t i = 1; i < polygon.size(); ++i)
            LineTo(path, float(polygon[i].X), float(polygon[i].Y));
        ClosePath(path);
    }
    SetFillRule(path, fillRule);
    return path;
}

// Clipper rounds the crossings it makes to whole coordinates, so the
// operands go in scaled by 2^20 and the area comes back scaled down.
constexpr double kClipperScale = 1 << 20;

std::vector<Polygon> Scaled(const std::vector<Polygon>& polygons) {
    std::vector<Polygon> scaled = polygons;
    for (Polygon& polygon : scaled)
        for (ClipperLib::IntPoint& point : polygon) {
            point.X *= ClipperLib::cInt(kClipperScale);
            point.Y *= ClipperLib::cInt(kClipperScale);
        }
    return scaled;
}

double ClipperArea(const std::vector<Polygon>& a, const std::vector<Polygon>& b, ClipperLib::ClipType type,
                   ClipperLib::PolyFillType fill) {
    return ClipperResultArea(Scaled(a), Scaled(b), type, fill, kClipperScale);
}

struct Segment {
    double ax, ay, bx, by;
};

int Orientation(double ax, double ay, double bx, double by, double cx, double cy) {
    const double v = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Two segments cross properly: each one's ends strictly on both sides of the
// other. Touching at ends or along a line is not a crossing.
bool CrossProperly(const Segment& p, const Segment& q) {
    return Orientation(p.ax, p.ay, p.bx, p.by, q.ax, q.ay) * Orientation(p.ax, p.ay, p.bx, p.by, q.bx, q.by) < 0 &&
           Orientation(q.ax, q.ay, q.bx, q.by, p.ax, p.ay) * Orientation(q.ax, q.ay, q.bx, q.by, p.bx, p.by) < 0;
}

int SelfCrossings(EnginePath* path) {
    std::vector<Segment> segments;
    for (const EngineContour* contour = path->headContour; contour != nullptr; contour = contour->next) {
        FPoint before = contour->firstSegment->end;
        for (const EngineSegment* s = contour->firstSegment->next; s != nullptr; s = s->next) {
            segments.push_back({before.x, before.y, s->end.x, s->end.y});
            before = s->end;
        }
    }
    int crossings = 0;
    for (size_t i = 0; i < segments.size(); ++i)
        for (size_t j = i + 1; j < segments.size(); ++j)
            crossings += CrossProperly(segments[i], segments[j]) ? 1 : 0;
    return crossings;
}

// A convex polygon around a centre (points on a circle, rounded to the
// grid) or a concave one (random radii), some of its points taken from
// `shared` so that the two operands share vertices and edges.
Polygon RandomPolygon(std::mt19937& random, bool convex, const Polygon& shared) {
    std::uniform_int_distribution<int> centre(6, 14), radius(2, 8), count(3, 8), coin(0, 9);
    const int cx = centre(random), cy = centre(random), r = radius(random), n = count(random);
    Polygon polygon;
    for (int i = 0; i < n; ++i) {
        if (!shared.empty() && coin(random) < 2 && i > 0) {
            const size_t at = random() % shared.size();
            polygon.push_back(shared[at]);
            if (coin(random) < 5)
                polygon.push_back(shared[(at + 1) % shared.size()]);
            continue;
        }
        const double angle = 2 * M_PI * i / n;
        const int rr = convex ? r : radius(random);
        polygon.push_back({ClipperLib::cInt(std::lround(cx + rr * std::cos(angle))),
                           ClipperLib::cInt(std::lround(cy + rr * std::sin(angle)))});
    }
    return polygon;
}

using BooleanAgainstClipper = PathEngineTest;

TEST_F(BooleanAgainstClipper, RandomPairsMatchUnionAndIntersectionAreas) {
    std::mt19937 random(31337);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const Polygon first = RandomPolygon(random, round % 2 == 0, {});
        const std::vector<Polygon> a = {first};
        const std::vector<Polygon> b = {RandomPolygon(random, round % 3 == 0, round % 4 == 0 ? Polygon{} : first)};
        const struct {
            int mode;
            ClipperLib::ClipType type;
        } kOperations[] = {{kWalkUnion, ClipperLib::ctUnion}, {kWalkIntersection, ClipperLib::ctIntersection}};
        for (const auto& operation : kOperations) {
            SCOPED_TRACE(operation.mode);
            EnginePath* result = nullptr;
            ASSERT_EQ(CodeOf([&] {
                          result = Combine(PathOf(a, 1), PathOf(b, 1), operation.mode, kTouchFollowParent);
                      }),
                      0u);
            const double want = ClipperArea(a, b, operation.type, ClipperLib::pftNonZero);
            const double got = result == nullptr ? 0 : CoveredArea(result);
            EXPECT_NEAR(got, want, 1e-3 * std::max(1.0, want));

            if (result != nullptr) {
                EXPECT_EQ(SelfCrossings(result), 0);
            }
            DisposeAll();
        }
    }
}

// The bound snapping allows: ends move by less than 0.015 in x and in y, so
// the area changes by less than the perimeter times 0.015 times sqrt(2).
double SnapAreaBound(const std::vector<Polygon>& polygons) {
    double perimeter = 0;
    for (const Polygon& polygon : polygons)
        for (size_t i = 0; i < polygon.size(); ++i) {
            const auto& p = polygon[i];
            const auto& q = polygon[(i + 1) % polygon.size()];
            perimeter += std::hypot(double(q.X - p.X), double(q.Y - p.Y));
        }
    return perimeter * 0.015 * std::sqrt(2.0);
}

// Inputs where a literal reading of the rules went wrong: an outline kept
// twice (twice the area) and an even-odd normalise ending in a broken graph.
// Both now give the area within what snapping allows.
TEST_F(BooleanAgainstClipper, FormerlyFailingPairs) {
    const struct {
        std::vector<Polygon> a, b;
        int mode;
        ClipperLib::ClipType type;
        ClipperLib::PolyFillType fill;
    } kCases[] = {
        {{{{3, 9}, {6, 12}, {16, 19}}},
         {{{14, 2}, {17, 20}, {17, 2}, {2, 6}, {5, 14}}},
         kWalkUnion,
         ClipperLib::ctUnion,
         ClipperLib::pftNonZero},
        {{{{1, 3}, {8, 12}, {3, 6}, {0, 12}, {0, 5}}},
         {{{13, 6}, {1, 19}, {13, 9}, {16, 9}}},
         kWalkUnion,
         ClipperLib::ctUnion,
         ClipperLib::pftEvenOdd},
    };
    {
        // Both polygons in one path, even-odd.
        const std::vector<Polygon> both = {kCases[1].a[0], kCases[1].b[0]};
        EnginePath* result = nullptr;
        ASSERT_EQ(CodeOf([&] { result = Normalize(PathOf(both, 0), kTouchFollowParent); }), 0u);
        ASSERT_NE(result, nullptr);
        const double want = ClipperArea(both, {}, ClipperLib::ctUnion, ClipperLib::pftEvenOdd);
        EXPECT_NEAR(CoveredArea(result), want, SnapAreaBound(both));
        DisposeAll();
    }
    for (const auto& c : kCases) {
        const uint8_t fillRule = c.fill == ClipperLib::pftNonZero ? 1 : 0;
        EnginePath* result = nullptr;
        ASSERT_EQ(CodeOf([&] { result = Combine(PathOf(c.a, fillRule), PathOf(c.b, fillRule), c.mode, 0); }), 0u);
        ASSERT_NE(result, nullptr);
        const double want = ClipperArea(c.a, c.b, c.type, c.fill);
        std::vector<Polygon> both = c.a;
        both.insert(both.end(), c.b.begin(), c.b.end());
        EXPECT_NEAR(CoveredArea(result), want, SnapAreaBound(both));
        DisposeAll();
    }
}

// Two dense jagged rings of 2,500 to 6,000 vertices around (cx, cy), radius
// 0.9 to 1 times the scale, the second turned a little and shifted by 0.01
// times the scale beside the first; the scale between the bounds.
struct DenseRingPair {
    int n;
    double scale, cx, cy;
    std::vector<PointXY> rings[2];
};

DenseRingPair DenseRings(std::mt19937_64& random, double lowScale, double highScale) {
    std::uniform_real_distribution<double> u(0, 1);
    DenseRingPair pair;
    const int n = pair.n = 2500 + int(u(random) * 3500);
    const double scale = pair.scale =
        std::exp(std::log(lowScale) + u(random) * (std::log(highScale) - std::log(lowScale)));
    const double room = std::max(0.0, 64000 - 1.3 * scale);
    const double cx = pair.cx = (u(random) * 2 - 1) * room, cy = pair.cy = (u(random) * 2 - 1) * room;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * (i + 0.5 * u(random)) / n;
        const double ra = 0.9 + 0.1 * u(random), rb = 0.9 + 0.1 * u(random);
        const double turned = t + 0.3 / n;
        pair.rings[0].push_back({float(cx + scale * ra * std::cos(t)), float(cy + scale * ra * std::sin(t))});
        pair.rings[1].push_back(
            {float(cx + scale * (rb * std::cos(turned) + 0.01)), float(cy + scale * rb * std::sin(turned))});
    }
    return pair;
}

// Two dense jagged rings of thousands of vertices lying about 0.01 apart,
// one turned a little and shifted beside the other: their graph passes
// 4,096 edges, and cuts bend edges across others in the first splitting
// pass. Passed once, such graphs kept crossings without a vertex, the face
// walk ended where no edge led on, and these unions came back empty.
TEST_F(BooleanAgainstClipper, DenseRingsUnionAsClipper) {
    for (const uint64_t seed : {16u, 88u, 236u, 380u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed * 7777 + 1);
        const DenseRingPair pair = DenseRings(random, 0.05, 60000);
        const double scale = pair.scale, cx = pair.cx, cy = pair.cy;
        const auto& rings = pair.rings;
        EnginePath* operands[2];
        ClipperLib::Paths clipperRings[2];
        // Clipper on integers: the rings relative to their centre, times 2^16.
        constexpr double kScale = 65536;
        for (int k = 0; k < 2; ++k) {
            operands[k] = NewPath();
            MoveTo(operands[k], rings[k][0].x, rings[k][0].y);
            ClipperLib::Path ring;
            for (const auto& [x, y] : rings[k]) {
                LineTo(operands[k], x, y);
                ring.push_back({ClipperLib::cInt(std::llround((double(x) - cx) * kScale)),
                                ClipperLib::cInt(std::llround((double(y) - cy) * kScale))});
            }
            ClosePath(operands[k]);
            clipperRings[k].push_back(ring);
        }
        EnginePath* result = nullptr;
        ASSERT_EQ(CodeOf([&] { result = Combine(operands[0], operands[1], kWalkUnion, 0); }), 0u);
        ASSERT_NE(result, nullptr);
        const double want =
            ClipperResultArea(clipperRings[0], clipperRings[1], ClipperLib::ctUnion, ClipperLib::pftNonZero, kScale);
        ASSERT_GT(want, 2 * scale * scale);
        // Snapping moves edges by at most the snap distance along the two
        // outlines, whose length is about 4 pi times the scale.
        EXPECT_NEAR(CoveredArea(result), want, 13 * scale * 0.015 + want * 1e-4);
        DisposeAll();
    }
}

// Rings as float points, for Clipper: relative to (cx, cy), times 2^16
// (exact for floats of these magnitudes).
ClipperLib::Paths ClipperRings(const std::vector<std::vector<PointXY>>& rings, double cx, double cy) {
    ClipperLib::Paths paths;
    for (const auto& ring : rings) {
        ClipperLib::Path path;
        for (const PointXY& p : ring)
            path.push_back({ClipperLib::cInt(std::llround((double(p.x) - cx) * 65536)),
                            ClipperLib::cInt(std::llround((double(p.y) - cy) * 65536))});
        paths.push_back(path);
    }
    return paths;
}

EnginePath* PathOfRings(const std::vector<std::vector<PointXY>>& rings, uint8_t fillRule) {
    EnginePath* path = NewPath();
    for (const auto& ring : rings)
        AddPolygon(path, ring);
    SetFillRule(path, fillRule);
    return path;
}

double OutlineLength(const std::vector<std::vector<PointXY>>& rings) {
    double length = 0;
    for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i) {
            const PointXY& p = ring[i];
            const PointXY& q = ring[(i + 1) % ring.size()];
            length += std::hypot(double(q.x) - p.x, double(q.y) - p.y);
        }
    return length;
}

// Scribbles of 10, 28 and 23 points near (8,300, -22,000) (reduced from
// intersections of two dense stars): their intersection makes about two
// hundred faces, most in one outline, and their nesting once ran out of
// steps (8202) and left ~700 bytes in the arenas. Even-odd both, touching
// faces dropped, as found: the area within the snap distance along the
// outlines of Clipper's, and every byte back.
TEST_F(BooleanAgainstClipper, ScribblesWithHundredsOfFacesIntersectAsClipper) {
    const std::vector<std::vector<PointXY>> a = {
        {{0x1.03c2d2p+13f, -0x1.5789ccp+14f}, {0x1.024186p+13f, -0x1.576f4p+14f}, {0x1.03bd8p+13f, -0x1.5767fcp+14f}, {0x1.024d1cp+13f, -0x1.57994cp+14f}, {0x1.03b4eep+13f, -0x1.5757aep+14f}, {0x1.0265bep+13f, -0x1.57af5ep+14f}, {0x1.02bf4ep+13f, -0x1.57d4aap+14f}, {0x1.035514p+13f, -0x1.57d21ap+14f}, {0x1.03baf8p+13f, -0x1.5791acp+14f}, {0x1.0245f4p+13f, -0x1.5766eep+14f}},
    };
    const std::vector<std::vector<PointXY>> b = {
        {{0x1.0346acp+13f, -0x1.57877p+14f}, {0x1.03333p+13f, -0x1.5787b6p+14f}, {0x1.0283fep+13f, -0x1.573bep+14f}, {0x1.025ae2p+13f, -0x1.578612p+14f}, {0x1.02bc38p+13f, -0x1.577b34p+14f}, {0x1.035edcp+13f, -0x1.57bccp+14f}, {0x1.0241a2p+13f, -0x1.57b6ecp+14f}, {0x1.038588p+13f, -0x1.576314p+14f}, {0x1.03a234p+13f, -0x1.573f36p+14f}, {0x1.037fd8p+13f, -0x1.57c3c8p+14f}, {0x1.034f2cp+13f, -0x1.57509ap+14f}, {0x1.0393cep+13f, -0x1.57a1c4p+14f}, {0x1.0312e6p+13f, -0x1.57663cp+14f}, {0x1.02f602p+13f, -0x1.57b182p+14f}, {0x1.025c56p+13f, -0x1.5778ccp+14f}, {0x1.03bc54p+13f, -0x1.575dfcp+14f}, {0x1.028c86p+13f, -0x1.57c01ep+14f}, {0x1.029ddap+13f, -0x1.575e6ep+14f}, {0x1.02c902p+13f, -0x1.57aab2p+14f}, {0x1.0395ccp+13f, -0x1.572f5ap+14f}, {0x1.033838p+13f, -0x1.57a912p+14f}, {0x1.0294fep+13f, -0x1.579e1p+14f}, {0x1.031292p+13f, -0x1.579442p+14f}, {0x1.03b15ep+13f, -0x1.577b72p+14f}, {0x1.030f5ap+13f, -0x1.5798b8p+14f}, {0x1.032f8p+13f, -0x1.576a78p+14f}, {0x1.0286aap+13f, -0x1.57babcp+14f}, {0x1.03a3fp+13f, -0x1.57d008p+14f}},
        {{0x1.02e7a2p+13f, -0x1.578b62p+14f}, {0x1.0343bp+13f, -0x1.57d306p+14f}, {0x1.033c3ap+13f, -0x1.579f96p+14f}, {0x1.0327a6p+13f, -0x1.57d0c6p+14f}, {0x1.0332e2p+13f, -0x1.579ed6p+14f}, {0x1.031e4ep+13f, -0x1.57d006p+14f}, {0x1.032988p+13f, -0x1.579e16p+14f}, {0x1.0314f6p+13f, -0x1.57cf46p+14f}, {0x1.03203p+13f, -0x1.579d56p+14f}, {0x1.030b9cp+13f, -0x1.57ce86p+14f}, {0x1.0316d8p+13f, -0x1.579c96p+14f}, {0x1.030244p+13f, -0x1.57cdc6p+14f}, {0x1.030d7ep+13f, -0x1.579bd6p+14f}, {0x1.02f8ecp+13f, -0x1.57cd06p+14f}, {0x1.030426p+13f, -0x1.579b16p+14f}, {0x1.02ef92p+13f, -0x1.57cc46p+14f}, {0x1.02ff7ap+13f, -0x1.579ab6p+14f}, {0x1.02facep+13f, -0x1.579a56p+14f}, {0x1.02e63ap+13f, -0x1.57cb86p+14f}, {0x1.02f174p+13f, -0x1.579998p+14f}, {0x1.02dce2p+13f, -0x1.57cac6p+14f}, {0x1.02e81cp+13f, -0x1.5798d8p+14f}, {0x1.02d38ap+13f, -0x1.57ca06p+14f}},
    };
    const int64_t before = BytesInUse();
    EnginePath* pa = PathOfRings(a, 0);
    EnginePath* pb = PathOfRings(b, 0);
    EnginePath* result = nullptr;
    ASSERT_EQ(CodeOf([&] { result = Combine(pa, pb, kWalkIntersection, kTouchDrop); }), 0u);
    ASSERT_NE(result, nullptr);
    constexpr double cx = 8300, cy = -22000;
    const double want = ClipperResultArea(ClipperRings(a, cx, cy), ClipperRings(b, cx, cy), ClipperLib::ctIntersection,
                                          ClipperLib::pftEvenOdd, 65536);
    ASSERT_GT(want, 100.0);
    EXPECT_NEAR(CoveredArea(result), want, kSnapDistance * (OutlineLength(a) + OutlineLength(b)));
    DisposePath(result);
    DisposePath(pa);
    DisposePath(pb);
    EXPECT_EQ(BytesInUse(), before);
}

// The winding number of closed rings of points around (x, y), in doubles.
int RingsWinding(const std::vector<std::vector<PointXY>>& rings, double x, double y) {
    int winding = 0;
    for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i) {
            const double ax = ring[i].x, ay = ring[i].y;
            const double bx = ring[(i + 1) % ring.size()].x, by = ring[(i + 1) % ring.size()].y;
            const double side = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
            if (ay <= y && by > y && side > 0)
                ++winding;
            else if (by <= y && ay > y && side < 0)
                --winding;
        }
    return winding;
}

// The result's contours as rings of their segment ends (lines only).
std::vector<std::vector<PointXY>> RingsOf(EnginePath* path) {
    std::vector<std::vector<PointXY>> rings;
    for (const EngineContour* c = path->headContour; c != nullptr; c = c->next) {
        rings.emplace_back();
        for (const EngineSegment* s = c->firstSegment->next; s != nullptr; s = s->next)
            rings.back().push_back({s->end.x, s->end.y});
    }
    return rings;
}

// The distance from (x, y) to a chain of lines through the points.
double DistanceToChain(const std::vector<PointXY>& chain, double x, double y) {
    double nearest = INFINITY;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        const double ax = chain[i].x, ay = chain[i].y;
        const double dx = chain[i + 1].x - ax, dy = chain[i + 1].y - ay;
        const double length2 = dx * dx + dy * dy;
        const double t = length2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length2, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return nearest;
}

// The differences of the checker's dense rings (two jagged rings of 2,500
// to 6,000 vertices, one turned and shifted beside the other) at scales 20
// to 200, where they make hundreds of thin faces beside one outline: no
// error; at random points of the rings' band farther than two snap
// distances from every operand edge, inside the result exactly where ray
// casting on the operands finds a point inside a and outside b; the area
// within the snap distance along the outlines of Clipper's; every byte
// back. Seeds 32, 48 and 51 failed with 8202 before (30 of the first 60).
TEST_F(BooleanAgainstClipper, DenseRingDifferencesNestAsClipper) {
    for (const uint64_t seed : {0u, 32u, 48u, 51u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed * 7777 + 1);
        const DenseRingPair pair = DenseRings(random, 20, 200);
        const int n = pair.n;
        const double scale = pair.scale, cx = pair.cx, cy = pair.cy;
        const auto& rings = pair.rings;
        std::uniform_real_distribution<double> u(0, 1);
        const int64_t before = BytesInUse();
        EnginePath* pa = PathOfRings({rings[0]}, 0);
        EnginePath* pb = PathOfRings({rings[1]}, uint8_t(seed % 2));
        EnginePath* result = nullptr;
        ASSERT_EQ(CodeOf([&] { result = Subtract(pa, pb, kTouchFollowParent); }), 0u);
        ASSERT_NE(result, nullptr);
        const double want = ClipperResultArea(ClipperRings({rings[0]}, cx, cy), ClipperRings({rings[1]}, cx, cy),
                                              ClipperLib::ctDifference, ClipperLib::pftNonZero, 65536);
        ASSERT_GT(want, 0.01 * scale * scale);
            EXPECT_NEAR(CoveredArea(result), want, kSnapDistance * (OutlineLength({rings[0]}) + OutlineLength({rings[1]})));
        const std::vector<std::vector<PointXY>> got = RingsOf(result);
        int judged = 0, inside = 0;
        // The edges near a point: vertex i of either ring lies within about
        // 0.012 radians (n / 500 places) of angle 2 pi i / n about (cx, cy),
        // and edges past the window lie farther than the margin.
        auto nearEdges = [&](const std::vector<PointXY>& ring, double t) {
            const int at = int(std::lround(t / (2 * M_PI) * n));
            std::vector<PointXY> near;
            for (int i = at - n / 100 - 4; i <= at + n / 100 + 4; ++i)
                near.push_back(ring[size_t(((i % n) + n) % n)]);
            return near;
        };
        for (int k = 0; k < 3000; ++k) {
            const double t = 2 * M_PI * u(random), r = scale * (0.9 + 0.1 * u(random));
            const double x = cx + r * std::cos(t), y = cy + r * std::sin(t);
            if (DistanceToChain(nearEdges(rings[0], t), x, y) < 2 * kSnapDistance ||
                DistanceToChain(nearEdges(rings[1], t), x, y) < 2 * kSnapDistance)
                continue;
            const bool expected = RingsWinding({rings[0]}, x, y) % 2 != 0 && RingsWinding({rings[1]}, x, y) == 0;
            ++judged;
            inside += expected ? 1 : 0;
            EXPECT_EQ(RingsWinding(got, x, y) != 0, expected) << "at " << x << ", " << y;
        }
        EXPECT_GT(inside, 20);
        EXPECT_GT(judged, 1000);
        DisposePath(result);
        DisposePath(pa);
        DisposePath(pb);
        EXPECT_EQ(BytesInUse(), before);
    }
}

}  // namespace
