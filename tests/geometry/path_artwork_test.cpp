// Boolean results on artwork-like inputs against Clipper (areas) and exact
// ray casting on the operands (winding at sample points).
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "geometry/path_boolean.h"
#include "geometry/path_clipper_support.h"
#include "geometry/path_graph.h"
#include "geometry/path_graph_support.h"
#include "geometry/path_engine.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

using namespace UPathEngine;

namespace {

struct P {
    double x, y;
};
// One closed outline: a start and cubic segments (c1, c2, end); lines have
// both controls on their end.
struct Seg {
    P c1, c2, end;
};
struct Outline {
    P start;
    std::vector<Seg> segs;
};
using Shape = std::vector<Outline>;

P F(P p) { return {double(float(p.x)), double(float(p.y))}; }

Outline Poly(const std::vector<P>& points) {
    Outline o{F(points[0]), {}};
    for (size_t i = 1; i <= points.size(); ++i) {
        const P q = F(points[i % points.size()]);
        o.segs.push_back({q, q, q});
    }
    return o;
}

EnginePath* PathOf(const Shape& shape, uint8_t fillRule) {
    EnginePath* path = NewPath();
    for (const Outline& o : shape) {
        MoveTo(path, float(o.start.x), float(o.start.y));
        for (const Seg& s : o.segs)
            CurveTo(path, float(s.c1.x), float(s.c1.y), float(s.c2.x), float(s.c2.y), float(s.end.x), float(s.end.y));
        ClosePath(path);
    }
    SetFillRule(path, fillRule);
    return path;
}

P Bez(P a, P b, P c, P d, double t) {
    const double u = 1 - t;
    return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

// The outline as a fine polygon (lines exact, cubics in 64 chords).
std::vector<P> Flat(const Outline& o) {
    std::vector<P> out{o.start};
    P before = o.start;
    for (const Seg& s : o.segs) {
        const bool line = s.c1.x == s.end.x && s.c1.y == s.end.y && s.c2.x == s.end.x && s.c2.y == s.end.y;
        if (line) {
            out.push_back(s.end);
        } else {
            for (int i = 1; i <= 64; ++i)
                out.push_back(Bez(before, s.c1, s.c2, s.end, i / 64.0));
        }
        before = s.end;
    }
    out.pop_back();
    return out;
}

// Area of an engine path, cubic segments integrated exactly (x y' is of
// degree 5: three Gauss points suffice). Positive contours (y down) have a
// negative sum.
double EngineArea(EnginePath* path) {
    if (path == nullptr)
        return 0;
    static const double kT[3] = {0.5 - std::sqrt(0.15), 0.5, 0.5 + std::sqrt(0.15)};
    static const double kW[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
    double twice = 0;
    for (const EngineContour* c = path->headContour; c != nullptr; c = c->next) {
        P a{c->firstSegment->end.x, c->firstSegment->end.y};
        for (const EngineSegment* s = c->firstSegment->next; s != nullptr; s = s->next) {
            const P b{s->control1.x, s->control1.y}, cc{s->control2.x, s->control2.y}, d{s->end.x, s->end.y};
            for (int i = 0; i < 3; ++i) {
                const double t = kT[i], u = 1 - t;
                const P p = Bez(a, b, cc, d, t);
                const P dp{3 * (u * u * (b.x - a.x) + 2 * u * t * (cc.x - b.x) + t * t * (d.x - cc.x)),
                           3 * (u * u * (b.y - a.y) + 2 * u * t * (cc.y - b.y) + t * t * (d.y - cc.y))};
                twice += kW[i] * (p.x * dp.y - p.y * dp.x);
            }
            a = d;
        }
    }
    return -twice / 2;
}

double ClipperArea(const Shape& a, const Shape& b, ClipperLib::ClipType type, ClipperLib::PolyFillType fill,
                   double scale) {
    auto paths = [&](const Shape& shape) {
        ClipperLib::Paths out;
        for (const Outline& o : shape) {
            ClipperLib::Path p;
            for (P q : Flat(o))
                p.push_back({ClipperLib::cInt(std::llround(q.x * scale)), ClipperLib::cInt(std::llround(q.y * scale))});
            out.push_back(p);
        }
        return out;
    };
    return ClipperResultArea(paths(a), paths(b), type, fill, scale);
}

double Perimeter(const Shape& shape) {
    double total = 0;
    for (const Outline& o : shape) {
        const std::vector<P> f = Flat(o);
        for (size_t i = 0; i < f.size(); ++i)
            total += std::hypot(f[(i + 1) % f.size()].x - f[i].x, f[(i + 1) % f.size()].y - f[i].y);
    }
    return total;
}

using Flats = std::vector<std::vector<P>>;

Flats FlatAll(const Shape& shape) {
    Flats out;
    for (const Outline& o : shape)
        out.push_back(Flat(o));
    return out;
}

// Calls visit(a, b) for every side of every flattened outline.
template <class Visit>
void ForEachSide(const Flats& shape, Visit&& visit) {
    for (const std::vector<P>& f : shape)
        for (size_t i = 0; i < f.size(); ++i)
            visit(f[i], f[(i + 1) % f.size()]);
}

// Exact ray casting towards decreasing x, half-open at the ray's height, in
// the engine's sign convention (the square (0,0) (0,10) (10,10) (10,0) winds +1).
int RayWinding(const Flats& shape, double qx, double qy) {
    int w = 0;
    ForEachSide(shape, [&](P a, P b) {
        const bool up = a.y <= qy && b.y > qy, down = b.y <= qy && a.y > qy;
        if ((up || down) && a.x + (qy - a.y) * (b.x - a.x) / (b.y - a.y) < qx)
            w += up ? 1 : -1;
    });
    return w;
}

double EdgeDistance(const Flats& shape, double qx, double qy) {
    double best = 1e300;
    ForEachSide(shape, [&](P a, P b) {
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        const double t = std::fmax(0, std::fmin(1, l2 > 0 ? ((qx - a.x) * dx + (qy - a.y) * dy) / l2 : 0));
        const double ex = a.x + t * dx - qx, ey = a.y + t * dy - qy;
        best = std::fmin(best, ex * ex + ey * ey);
    });
    return std::sqrt(best);
}

// ---- artwork ----
constexpr double kTurn = 0.6180339887498949;  // radians, irrational

P Place(P p, P centre, double angle, double scale) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {centre.x + scale * (c * p.x - s * p.y), centre.y + scale * (s * p.x + c * p.y)};
}

Outline Star(int n, int k, P centre, double angle, double scale) {
    std::vector<P> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * double(i) * k / n;
        pts.push_back(Place({100 * std::cos(a), 100 * std::sin(a)}, centre, angle, scale));
    }
    return Poly(pts);
}

Shape Bars(int count, double width, P centre, double angle, double scale) {
    Shape out;
    for (int i = 0; i < count; ++i) {
        const double a = M_PI * i / count;
        const double ux = std::cos(a) * 100, uy = std::sin(a) * 100;
        const double vx = -std::sin(a) * width / 2, vy = std::cos(a) * width / 2;
        out.push_back(Poly({Place({-ux - vx, -uy - vy}, centre, angle, scale), Place({ux - vx, uy - vy}, centre, angle, scale),
                            Place({ux + vx, uy + vy}, centre, angle, scale), Place({-ux + vx, -uy + vy}, centre, angle, scale)}));
    }
    return out;
}

Outline Circle(P c, double r, bool reversed = false) {
    const double k = 0.5522847498 * r;
    Outline o{F({c.x + r, c.y}), {}};
    const double sgn = reversed ? -1 : 1;
    auto q = [&](double x, double y) { return F({c.x + x, c.y + sgn * y}); };
    o.segs.push_back({q(r, k), q(k, r), q(0, r)});
    o.segs.push_back({q(-k, r), q(-r, k), q(-r, 0)});
    o.segs.push_back({q(-r, -k), q(-k, -r), q(0, -r)});
    o.segs.push_back({q(k, -r), q(r, -k), q(r, 0)});
    return o;
}

// A smooth closed blob: a Catmull-Rom ring through points at random radii.
Outline Blob(std::mt19937& random, P c, double r, int n, bool reversed = false) {
    std::uniform_real_distribution<double> radius(0.5 * r, r);
    std::vector<P> pts;
    for (int i = 0; i < n; ++i) {
        const double a = (reversed ? -1 : 1) * 2 * M_PI * i / n;
        const double rr = radius(random);
        pts.push_back(F({c.x + rr * std::cos(a), c.y + rr * std::sin(a)}));
    }
    Outline o{pts[0], {}};
    for (int i = 0; i < n; ++i) {
        const P p0 = pts[(i + n - 1) % n], p1 = pts[i], p2 = pts[(i + 1) % n], p3 = pts[(i + 2) % n];
        o.segs.push_back({F({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6}),
                          F({p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}), p2});
    }
    return o;
}

Shape Grid(int n, double side, P origin, double angle) {
    Shape out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            out.push_back(Poly({Place({i * side, j * side}, origin, angle, 1), Place({i * side, (j + 1) * side}, origin, angle, 1),
                                Place({(i + 1) * side, (j + 1) * side}, origin, angle, 1),
                                Place({(i + 1) * side, j * side}, origin, angle, 1)}));
    return out;
}

enum class Op { kNormNonZero, kNormEvenOdd, kUnion, kIntersect, kSubtract, kXor };
const char* Name(Op op) {
    switch (op) {
    case Op::kNormNonZero: return "normalize nz";
    case Op::kNormEvenOdd: return "normalize eo";
    case Op::kUnion: return "union";
    case Op::kIntersect: return "intersect";
    case Op::kSubtract: return "subtract";
    case Op::kXor: return "xor";
    }
    return "";
}

bool Inside(Op op, const Flats& a, const Flats& b, double x, double y, uint8_t fill) {
    auto in = [&](const Flats& s) {
        const int w = RayWinding(s, x, y);
        return fill == 1 ? w != 0 : (w % 2) != 0;
    };
    switch (op) {
    case Op::kNormNonZero: return RayWinding(a, x, y) != 0;
    case Op::kNormEvenOdd: return RayWinding(a, x, y) % 2 != 0;
    case Op::kUnion: return in(a) || in(b);
    case Op::kIntersect: return in(a) && in(b);
    case Op::kSubtract: return in(a) && !in(b);
    case Op::kXor: return in(a) != in(b);
    }
    return false;
}

// Runs one operation; returns a description of what went wrong, empty if fine.
std::string Check(const std::string& what, Op op, const Shape& a, const Shape& b, uint8_t fill, double scale,
                  int samples = 60) {
    EnginePath* result = nullptr;
    const uint32_t code = CodeOf([&] {
        switch (op) {
        case Op::kNormNonZero: result = Normalize(PathOf(a, 1), 0); break;
        case Op::kNormEvenOdd: result = Normalize(PathOf(a, 0), 0); break;
        case Op::kUnion: result = Combine(PathOf(a, fill), PathOf(b, fill), kWalkUnion, 0); break;
        case Op::kIntersect: result = Intersect(PathOf(a, fill), PathOf(b, fill), 0); break;
        case Op::kSubtract: result = Subtract(PathOf(a, fill), PathOf(b, fill), 0); break;
        case Op::kXor: result = Combine(PathOf(a, fill), PathOf(b, fill), kWalkExactlyOnce, 0); break;
        }
    });
    char buf[512];
    if (code != 0) {
        std::snprintf(buf, sizeof buf, "%s %s: error %u", what.c_str(), Name(op), code);
        DisposeAll();
        return buf;
    }
    const ClipperLib::PolyFillType pf = (op == Op::kNormEvenOdd || (op > Op::kNormEvenOdd && fill == 0))
                                            ? ClipperLib::pftEvenOdd
                                            : ClipperLib::pftNonZero;
    double want = 0;
    switch (op) {
    case Op::kNormNonZero:
    case Op::kNormEvenOdd: want = ClipperArea(a, {}, ClipperLib::ctUnion, pf, scale); break;
    case Op::kUnion: want = ClipperArea(a, b, ClipperLib::ctUnion, pf, scale); break;
    case Op::kIntersect: want = ClipperArea(a, b, ClipperLib::ctIntersection, pf, scale); break;
    case Op::kSubtract: want = ClipperArea(a, b, ClipperLib::ctDifference, pf, scale); break;
    case Op::kXor: want = ClipperArea(a, b, ClipperLib::ctXor, pf, scale); break;
    }
    const double got = EngineArea(result);
    const double bound = std::max(1e-3 * want, (Perimeter(a) + Perimeter(b)) * 0.015 * std::sqrt(2.0)) + 1e-6;
    std::string out;
    if (std::fabs(got - want) > bound) {
        std::snprintf(buf, sizeof buf, "%s %s: area %.6g, clipper %.6g (bound %.3g)", what.c_str(), Name(op), got,
                      want, bound);
        out = buf;
    }
    // Winding at points away from every edge.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Shape* s : {&a, &b})
        for (const Outline& o : *s)
            for (P q : Flat(o)) {
                minX = std::fmin(minX, q.x), maxX = std::fmax(maxX, q.x);
                minY = std::fmin(minY, q.y), maxY = std::fmax(maxY, q.y);
            }
    const Flats flatA = FlatAll(a), flatB = FlatAll(b);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> ux(minX, maxX), uy(minY, maxY);
    const double margin = std::max(0.05, 1e-6 * std::max(maxX - minX, maxY - minY));
    int bad = 0, checked = 0;
    std::string firstBad;
    for (int i = 0; i < samples * 20 && checked < samples; ++i) {
        const double x = float(ux(random)), y = float(uy(random));
        if (EdgeDistance(flatA, x, y) < margin || EdgeDistance(flatB, x, y) < margin)
            continue;
        ++checked;
        const int want = Inside(op, flatA, flatB, x, y, fill) ? 1 : 0;
        const int got = result == nullptr ? 0 : PathWinding(result, float(x), float(y));
        if (got != want) {
            if (bad++ == 0) {
                std::snprintf(buf, sizeof buf, " winding %d want %d at (%.9g, %.9g)", got, want, x, y);
                firstBad = buf;
            }
        }
    }
    if (bad > 0) {
        if (out.empty())
            out = what + " " + Name(op) + ":";
        out += firstBad + " (" + std::to_string(bad) + " of " + std::to_string(checked) + ")";
    }
    DisposeAll();
    return out;
}


constexpr Op kAllOps[] = {Op::kNormNonZero, Op::kNormEvenOdd, Op::kUnion, Op::kIntersect, Op::kSubtract, Op::kXor};

// Clipper works on integers: the operands go in scaled so that a unit holds
// about 2^20 of its steps, less where the coordinates are large.
double ClipperScaleFor(double scale) { return scale >= 100 ? 256 : (scale < 1 ? double(1 << 26) : double(1 << 20)); }

// Every operation on the pair (normalising both together under each rule,
// then the four combinations) against Clipper and ray casting.
void ExpectPairRight(const std::string& what, const Shape& a, const Shape& b, double scale) {
    for (Op op : kAllOps) {
        Shape both = a;
        both.insert(both.end(), b.begin(), b.end());
        const bool single = op == Op::kNormNonZero || op == Op::kNormEvenOdd;
        const std::string fault = single ? Check(what, op, both, {}, 1, ClipperScaleFor(scale))
                                         : Check(what, op, a, b, 1, ClipperScaleFor(scale));
        EXPECT_TRUE(fault.empty()) << fault;
    }
}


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

}  // namespace
