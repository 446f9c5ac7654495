// Boolean results against Clipper (libpolyclipping), an independent polygon
// clipper working on exact integer coordinates.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/path_boolean.h"
#include "geometry/path_clipper_support.h"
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

// Two dense jagged rings of thousands of vertices lying about 0.01 apart,
// one turned a little and shifted beside the other: their graph passes
// 4,096 edges, and cuts bend edges across others in the first splitting
// pass. Passed once, such graphs kept crossings without a vertex, the face
// walk ended where no edge led on, and these unions came back empty.
TEST_F(BooleanAgainstClipper, DenseRingsUnionAsClipper) {
    for (const uint64_t seed : {16u, 88u, 236u, 380u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(seed * 7777 + 1);
        std::uniform_real_distribution<double> u(0, 1);
        const int n = 2500 + int(u(random) * 3500);
        const double scale = std::exp(std::log(0.05) + u(random) * (std::log(60000.0) - std::log(0.05)));
        const double room = std::max(0.0, 64000 - 1.3 * scale);
        const double cx = (u(random) * 2 - 1) * room, cy = (u(random) * 2 - 1) * room;
        std::vector<std::pair<float, float>> rings[2];
        for (int i = 0; i < n; ++i) {
            const double t = 2 * M_PI * (i + 0.5 * u(random)) / n;
            const double ra = 0.9 + 0.1 * u(random), rb = 0.9 + 0.1 * u(random);
            const double turned = t + 0.3 / n;
            rings[0].push_back({float(cx + scale * ra * std::cos(t)), float(cy + scale * ra * std::sin(t))});
            rings[1].push_back(
                {float(cx + scale * (rb * std::cos(turned) + 0.01)), float(cy + scale * rb * std::sin(turned))});
        }
        EnginePath* operands[2];
        ClipperLib::Paths clipperRings[2];
        // Clipper on integers: the rings relative to their centre, times 2^16.
        constexpr double kScale = 65536;
        for (int k = 0; k < 2; ++k) {
            operands[k] = NewPath();
            MoveTo(operands[k], rings[k][0].first, rings[k][0].second);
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

}  // namespace
