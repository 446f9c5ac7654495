// Artwork-like operands and the references the boolean tests check them
// against: Clipper areas and exact ray casting on the operands' polygons.
#pragma once

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "geometry/path_boolean.h"
#include "geometry/path_clipper_support.h"
#include "geometry/path_engine.h"
#include "geometry/path_test_support.h"
#include "geometry/path_winding.h"

namespace artwork {

using namespace UPathEngine;

// Coordinates are held in double so that the reference calculations lose little, although the
// engine is given floats; the outline builders pass their points through F to keep the two in
// step.
struct P {
    double x, y;
};
// One closed outline: a start and cubic segments (c1, c2, end); lines have
// both controls on their end.
struct Seg {
    // A segment stores no start of its own: it begins where the segment before it ended, or at the
    // outline's start, so the order in the list matters.
    P c1, c2, end;
};
// The last segment has to end exactly on start. Flat drops its final point on that assumption, and
// an open outline would lose a real vertex there.
struct Outline {
    P start;
    std::vector<Seg> segs;
};
using Shape = std::vector<Outline>;

// Rounds to float and widens again, so the references work on exactly the coordinates that PathOf
// hands to the engine. Without it, a corner such as 0.1 would differ slightly between the two
// sides of a comparison.
inline P F(P p) { return {double(float(p.x)), double(float(p.y))}; }

// Needs at least one point. The corners may be unrounded, as they go through F here.
inline Outline Poly(const std::vector<P>& points) {
    Outline o{F(points[0]), {}};
    // Runs up to and including points.size(), where the index wraps to 0, so the closing side is
    // stored explicitly: four corners give four segments, the last ending on the first corner.
    for (size_t i = 1; i <= points.size(); ++i) {
        const P q = F(points[i % points.size()]);
        o.segs.push_back({q, q, q});
    }
    return o;
}

// Has to run with the engine ready to allocate, and the path lives in the engine's memory. Check
// calls it inside CodeOf, so an error raised while building is reported like one from the
// operation itself.
inline EnginePath* PathOf(const Shape& shape, uint8_t fillRule) {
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

// Cubic in Bernstein form. At t = 1 the first three terms vanish and the result is d itself, which
// lets Flat close a curved outline without a rounding gap.
inline P Bez(P a, P b, P c, P d, double t) {
    const double u = 1 - t;
    return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

// The outline as a fine polygon (lines exact, cubics in 64 chords).
inline std::vector<P> Flat(const Outline& o) {
    std::vector<P> out{o.start};
    P before = o.start;
    for (const Seg& s : o.segs) {
        // Exact comparison is enough, because Poly stores the same point three times. A straight
        // cubic with its controls elsewhere is still cut into 64 chords.
        const bool line = s.c1.x == s.end.x && s.c1.y == s.end.y && s.c2.x == s.end.x && s.c2.y == s.end.y;
        if (line) {
            out.push_back(s.end);
        } else {
            for (int i = 1; i <= 64; ++i)
                out.push_back(Bez(before, s.c1, s.c2, s.end, i / 64.0));
        }
        before = s.end;
    }
    // The last segment came back to the start, which is already the first entry. Users of the
    // polygon wrap from the last point to the first, so a square yields 4 points and a four-arc
    // circle 4 * 64 = 256.
    out.pop_back();
    return out;
}

// Area of an engine path, cubic segments integrated exactly (x y' is of
// degree 5: three Gauss points suffice). Positive contours (y down) have a
// negative sum.
inline double EngineArea(EnginePath* path) {
    // A null path counts as an empty result, as it does for the winding samples in Check.
    if (path == nullptr)
        return 0;
    // Gauss nodes and weights moved from [-1, 1] to [0, 1]; the weights add up to 1, so no further
    // factor for the interval is needed.
    static const double kT[3] = {0.5 - std::sqrt(0.15), 0.5, 0.5 + std::sqrt(0.15)};
    static const double kW[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
    double twice = 0;
    for (const EngineContour* c = path->headContour; c != nullptr; c = c->next) {
        // The first record supplies only the start point through its end; the curves begin with
        // the record after it. No closing side is added, so the contour's own segments must lead
        // back to this point.
        P a{c->firstSegment->end.x, c->firstSegment->end.y};
        for (const EngineSegment* s = c->firstSegment->next; s != nullptr; s = s->next) {
            const P b{s->control1.x, s->control1.y}, cc{s->control2.x, s->control2.y}, d{s->end.x, s->end.y};
            for (int i = 0; i < 3; ++i) {
                const double t = kT[i], u = 1 - t;
                const P p = Bez(a, b, cc, d, t);
                const P dp{3 * (u * u * (b.x - a.x) + 2 * u * t * (cc.x - b.x) + t * t * (d.x - cc.x)),
                           3 * (u * u * (b.y - a.y) + 2 * u * t * (cc.y - b.y) + t * t * (d.y - cc.y))};
                // Sums x dy - y dx, which is twice the signed area. The square (0,0) (0,10)
                // (10,10) (10,0) gives 0 - 100 - 100 + 0 = -200, and the negated half returned
                // below is +100.
                twice += kW[i] * (p.x * dp.y - p.y * dp.x);
            }
            a = d;
        }
    }
    return -twice / 2;
}

// Clipper sees the flattened polygons, not the curves, so the result for curved operands carries
// the error of 64 chords per cubic. Points are rounded to the nearest integer step after scaling.
inline double ClipperArea(const Shape& a, const Shape& b, ClipperLib::ClipType type, ClipperLib::PolyFillType fill,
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

// Length of all outlines as flattened, overlaps included. Check uses it to size the allowed area
// error.
inline double Perimeter(const Shape& shape) {
    double total = 0;
    for (const Outline& o : shape) {
        const std::vector<P> f = Flat(o);
        for (size_t i = 0; i < f.size(); ++i)
            total += std::hypot(f[(i + 1) % f.size()].x - f[i].x, f[(i + 1) % f.size()].y - f[i].y);
    }
    return total;
}

using Flats = std::vector<std::vector<P>>;

inline Flats FlatAll(const Shape& shape) {
    Flats out;
    for (const Outline& o : shape)
        out.push_back(Flat(o));
    return out;
}

// How far a shape's cubics may stray from `chords` equal chords each:
// h^2 / 8 times the second derivative's bound, 6 max |P0 - 2 P1 + P2|,
// |P1 - 2 P2 + P3|, with h = 1 / chords.
inline double FlatteningSag(const Shape& shape, int chords) {
    // The factor 0.75 below is 6 / 8 from the bound. Straight sides count too: with both controls
    // on the end, m is the side's length, so 10 units at 64 chords give 0.75 * 10 / 4096, about
    // 0.0018, although Flat keeps such sides exact.
    double sag = 0;
    for (const Outline& o : shape) {
        P before = o.start;
        for (const Seg& s : o.segs) {
            const double m = std::max(std::hypot(before.x - 2 * s.c1.x + s.c2.x, before.y - 2 * s.c1.y + s.c2.y),
                                      std::hypot(s.c1.x - 2 * s.c2.x + s.end.x, s.c1.y - 2 * s.c2.y + s.end.y));
            sag = std::max(sag, 0.75 * m / (double(chords) * chords));
            before = s.end;
        }
    }
    return sag;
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
inline int RayWinding(const Flats& shape, double qx, double qy) {
    int w = 0;
    ForEachSide(shape, [&](P a, P b) {
        // A vertex at the ray's height belongs to only one of the two ranges, so passing through
        // it counts once. Horizontal sides satisfy neither test, which also keeps the division
        // below from meeting b.y == a.y.
        const bool up = a.y <= qy && b.y > qy, down = b.y <= qy && a.y > qy;
        if ((up || down) && a.x + (qy - a.y) * (b.x - a.x) / (b.y - a.y) < qx)
            w += up ? 1 : -1;
    });
    return w;
}

// Works on squared distances and takes the root once at the end. An empty shape leaves the
// starting value, giving 1e150, so it never disqualifies a sample point.
inline double EdgeDistance(const Flats& shape, double qx, double qy) {
    double best = 1e300;
    ForEachSide(shape, [&](P a, P b) {
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        // Clamping keeps the nearest point on the side rather than on its extended line; a side of
        // zero length uses its start point.
        const double t = std::fmax(0, std::fmin(1, l2 > 0 ? ((qx - a.x) * dx + (qy - a.y) * dy) / l2 : 0));
        const double ex = a.x + t * dx - qx, ey = a.y + t * dy - qy;
        best = std::fmin(best, ex * ex + ey * ey);
    });
    return std::sqrt(best);
}

// ---- artwork ----
inline constexpr double kTurn = 0.6180339887498949;  // radians, irrational

// Turns and scales about the origin first, then moves to centre, so centre itself is not scaled.
inline P Place(P p, P centre, double angle, double scale) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {centre.x + scale * (c * p.x - s * p.y), centre.y + scale * (s * p.x + c * p.y)};
}

// Joins every k-th of n points on a circle of radius 100 * scale. For n = 5, k = 2 the angles are
// 0, 144, 288, 72 and 216 degrees, so the outline goes round twice and crosses itself.
inline Outline Star(int n, int k, P centre, double angle, double scale) {
    std::vector<P> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * double(i) * k / n;
        pts.push_back(Place({100 * std::cos(a), 100 * std::sin(a)}, centre, angle, scale));
    }
    return Poly(pts);
}

// Rectangles of 200 by width, before scaling, all crossing at centre. Half a turn covers every
// direction because a bar looks the same from both ends. For a positive scale all wind the same
// way, so the centre has winding -count and even-odd filling there depends on whether count is
// odd.
inline Shape Bars(int count, double width, P centre, double angle, double scale) {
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

// Four cubic quarter arcs with the usual 0.5523 control length. The plain form winds -1 in
// RayWinding's convention; reversed mirrors y and winds +1, so a reversed circle inside a plain
// one cuts a hole under the non-zero rule.
inline Outline Circle(P c, double r, bool reversed = false) {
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
inline Outline Blob(std::mt19937& random, P c, double r, int n, bool reversed = false) {
    // One radius is drawn per point, so the shape depends on the generator's state and calls in
    // another order give other blobs.
    std::uniform_real_distribution<double> radius(0.5 * r, r);
    std::vector<P> pts;
    for (int i = 0; i < n; ++i) {
        const double a = (reversed ? -1 : 1) * 2 * M_PI * i / n;
        const double rr = radius(random);
        pts.push_back(F({c.x + rr * std::cos(a), c.y + rr * std::sin(a)}));
    }
    Outline o{pts[0], {}};
    for (int i = 0; i < n; ++i) {
        // The curve runs from p1 to p2, with neighbours found round the ring. Its controls lie a
        // sixth of the way along p2 - p0 and p3 - p1, so adjoining segments share a tangent
        // direction at their common point, up to float rounding.
        const P p0 = pts[(i + n - 1) % n], p1 = pts[i], p2 = pts[(i + 1) % n], p3 = pts[(i + 2) % n];
        o.segs.push_back({F({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6}),
                          F({p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}), p2});
    }
    return o;
}

// Neighbouring cells compute their common corners from the same products, so these agree exactly
// after rounding. Every cell winds the same way, hence a shared side is traversed once in each
// direction.
inline Shape Grid(int n, double side, P origin, double angle) {
    Shape out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            out.push_back(Poly({Place({i * side, j * side}, origin, angle, 1), Place({i * side, (j + 1) * side}, origin, angle, 1),
                                Place({(i + 1) * side, (j + 1) * side}, origin, angle, 1),
                                Place({(i + 1) * side, j * side}, origin, angle, 1)}));
    return out;
}

// The two normalising operations must stay first: Check uses op > Op::kNormEvenOdd to pick out
// those with two operands.
enum class Op { kNormNonZero, kNormEvenOdd, kUnion, kIntersect, kSubtract, kXor };
inline const char* Name(Op op) {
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

// The normalising operations ignore b and fill, as their rule is part of the operation.
inline bool Inside(Op op, const Flats& a, const Flats& b, double x, double y, uint8_t fill) {
    auto in = [&](const Flats& s) {
        const int w = RayWinding(s, x, y);
        // Fill 1 is non-zero and any other value even-odd. Comparing the remainder with 0, not 1,
        // matters for negative windings, since -3 % 2 is -1.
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
inline std::string Check(const std::string& what, Op op, const Shape& a, const Shape& b, uint8_t fill, double scale,
                  int samples = 60) {
    EnginePath* result = nullptr;
    // Operands are built afresh for each call, and an error raised anywhere inside becomes a code,
    // so one failing case does not end the whole run.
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
        // Frees the operands and any partial work before the early return, so the next check
        // starts from an empty engine.
        DisposeAll();
        return buf;
    }
    const ClipperLib::PolyFillType pf = (op == Op::kNormEvenOdd || (op > Op::kNormEvenOdd && fill == 0))
                                            ? ClipperLib::pftEvenOdd
                                            : ClipperLib::pftNonZero;
    double want = 0;
    switch (op) {
    case Op::kNormNonZero:
    // A union with nothing makes Clipper resolve the shape's own overlaps under the chosen rule,
    // which is what normalising is compared with.
    case Op::kNormEvenOdd: want = ClipperArea(a, {}, ClipperLib::ctUnion, pf, scale); break;
    case Op::kUnion: want = ClipperArea(a, b, ClipperLib::ctUnion, pf, scale); break;
    case Op::kIntersect: want = ClipperArea(a, b, ClipperLib::ctIntersection, pf, scale); break;
    case Op::kSubtract: want = ClipperArea(a, b, ClipperLib::ctDifference, pf, scale); break;
    case Op::kXor: want = ClipperArea(a, b, ClipperLib::ctXor, pf, scale); break;
    }
    const double got = EngineArea(result);
    // The second term allows a strip of about 0.0212 along every operand edge, and still gives
    // room when the expected area is 0. Two squares of side 10 allow 80 * 0.0212, about 1.70, more
    // than a thousandth of their area.
    const double bound = std::max(1e-3 * want, (Perimeter(a) + Perimeter(b)) * 0.015 * std::sqrt(2.0)) + 1e-6;
    std::string out;
    if (std::fabs(got - want) > bound) {
        std::snprintf(buf, sizeof buf, "%s %s: area %.6g, clipper %.6g (bound %.3g)", what.c_str(), Name(op), got,
                      want, bound);
        out = buf;
    }
    // Winding at points away from every edge.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    // Together the shapes need at least one outline; otherwise the box stays inverted and gives no
    // valid range to sample from.
    for (const Shape* s : {&a, &b})
        for (const Outline& o : *s)
            for (P q : Flat(o)) {
                minX = std::fmin(minX, q.x), maxX = std::fmax(maxX, q.x);
                minY = std::fmin(minY, q.y), maxY = std::fmax(maxY, q.y);
            }
    const Flats flatA = FlatAll(a), flatB = FlatAll(b);
    // The fixed seed repeats the same sample points, so a reported fault can be reproduced.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> ux(minX, maxX), uy(minY, maxY);
    // Close to an edge, flattening and rounding could put a point on either side, so such points
    // are skipped. The margin grows with the artwork: an extent of 1,000,000 needs 1 unit.
    const double margin = std::max(0.05, 1e-6 * std::max(maxX - minX, maxY - minY));
    int bad = 0, checked = 0;
    std::string firstBad;
    // At most 20 tries per wanted sample, 1200 for the default 60, so artwork with little room
    // between its edges ends with fewer checks instead of looping on.
    for (int i = 0; i < samples * 20 && checked < samples; ++i) {
        // Rounded to float before any test, so that the references judge the same point that
        // PathWinding receives.
        const double x = float(ux(random)), y = float(uy(random));
        if (EdgeDistance(flatA, x, y) < margin || EdgeDistance(flatB, x, y) < margin)
            continue;
        ++checked;
        // The result must wind exactly 1 inside and 0 outside; a value of 2 or -1 is a mismatch
        // even though the point would be filled under the non-zero rule.
        const int want = Inside(op, flatA, flatB, x, y, fill) ? 1 : 0;
        const int got = result == nullptr ? 0 : PathWinding(result, float(x), float(y));
        if (got != want) {
            // Only the first mismatch is described in full; the rest are just counted.
            if (bad++ == 0) {
                std::snprintf(buf, sizeof buf, " winding %d want %d at (%.9g, %.9g)", got, want, x, y);
                firstBad = buf;
            }
        }
    }
    if (bad > 0) {
        // The case's name is added only if no area message has already put it there.
        if (out.empty())
            out = what + " " + Name(op) + ":";
        out += firstBad + " (" + std::to_string(bad) + " of " + std::to_string(checked) + ")";
    }
    // Must come after the last use of result, which lies in the engine's memory; only the text
    // leaves this function.
    DisposeAll();
    return out;
}


inline constexpr Op kAllOps[] = {Op::kNormNonZero, Op::kNormEvenOdd, Op::kUnion, Op::kIntersect, Op::kSubtract, Op::kXor};

// Clipper works on integers: the operands go in scaled so that a unit holds
// about 2^20 of its steps, less where the coordinates are large.
inline double ClipperScaleFor(double scale) { return scale >= 100 ? 256 : (scale < 1 ? double(1 << 26) : double(1 << 20)); }

// Every operation on the pair (normalising both together under each rule,
// then the four combinations) against Clipper and ray casting.
inline void ExpectPairRight(const std::string& what, const Shape& a, const Shape& b, double scale) {
    for (Op op : kAllOps) {
        // For normalising, the outlines of both shapes form one operand, so overlaps between a and
        // b are resolved by that rule. The four combinations keep them apart and run with fill 1,
        // non-zero.
        Shape both = a;
        both.insert(both.end(), b.begin(), b.end());
        const bool single = op == Op::kNormNonZero || op == Op::kNormEvenOdd;
        const std::string fault = single ? Check(what, op, both, {}, 1, ClipperScaleFor(scale))
                                         : Check(what, op, a, b, 1, ClipperScaleFor(scale));
        // A failed expectation does not stop the loop, so one run reports every operation that
        // goes wrong on the pair.
        EXPECT_TRUE(fault.empty()) << fault;
    }
}

}  // namespace artwork
