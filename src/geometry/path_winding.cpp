#include "geometry/path_winding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <type_traits>

#include "geometry/path_arena.h"
#include "geometry/path_conditioning.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_graph.h"

namespace UPathEngine {
namespace {

constexpr int kCrossingDepth = 17;
constexpr double kChordTolerance = kEngineEpsilon / 2;
// A piece whose ends lie within the chord tolerance but whose controls
// reach this far is a loop closing on itself, not its chord.
constexpr double kLoopReach = 4 * kChordTolerance;
constexpr float kMinSideOffset = float(kEngineEpsilon / 2);
constexpr float kFirstSampleT = 0.33333334f;
constexpr float kSecondSampleT = 0.5f;
constexpr float kSecondSampleOffset = float(10 * kEngineEpsilon);

bool Contains(const EngineBounds& bounds, float x, float y) {
    return x >= bounds.minX && x <= bounds.maxX && y >= bounds.minY && y <= bounds.maxY;
}

bool IsExcluded(const EngineEdge& edge) { return (edge.flags & kEdgeExcluded) != 0; }
void Exclude(EngineEdge& edge) { edge.flags |= kEdgeExcluded; }

void ExcludeAsDuplicate(EngineEdge& edge) { edge.flags |= kEdgeExcluded | kEdgeDuplicate; }

// Visits every edge of every ring; the guard stops a walk that does not close.
template <class Visit>
void ForEachRing(EngineGraph& graph, Visit&& visit) {
    EngineRing* ring = graph.firstRing;
    int32_t left = GetRebuildState().liveRings;
    do {
        visit(*ring);
        ring = ring->next;
        if (--left < 0)
            RaiseError(kErrBrokenGraph);
    } while (ring != graph.firstRing);
}

template <class Visit>
void ForEachEdge(EngineRing& ring, Visit&& visit) {
    WalkGuard guard;
    EngineEdge* edge = ring.firstEdge;
    do {
        EngineEdge* next = edge->next;
        visit(*edge);
        edge = next;
        guard.Step();
    } while (edge != ring.firstEdge);
}

// Stops at the first edge that meets another; a ring that does not close
// is walked whole here or by the classification that follows.
bool TakesPart(EngineRing& ring) {
    WalkGuard guard;
    const EngineEdge* edge = ring.firstEdge;
    do {
        if (HasVertexPartners(*edge->previous))
            return true;
        edge = edge->next;
        guard.Step();
    } while (edge != ring.firstEdge);
    return false;
}

// Where the segment from p to q first crosses a flattened piece of the
// cubic, as a fraction of its length; 1 when it does not.
double FirstCrossing(const EngineCubic& cubic, FPoint p, FPoint q, int depth = 0) {
    const EngineBounds box = ControlBounds(cubic);
    if (box.maxX < std::min(p.x, q.x) || box.minX > std::max(p.x, q.x) || box.maxY < std::min(p.y, q.y) ||
        box.minY > std::max(p.y, q.y))
        return 1;
    const bool straight = IsSamePoint(cubic.c1, cubic.p0) && IsSamePoint(cubic.c2, cubic.p3);
    if (!straight && depth < 10 && (double(box.maxX) - box.minX > kChordTolerance / 8 || double(box.maxY) - box.minY > kChordTolerance / 8)) {
        EngineCubic left, right;
        SplitCubic(0.5f, cubic, left, right);
        return std::min(FirstCrossing(left, p, q, depth + 1), FirstCrossing(right, p, q, depth + 1));
    }
    const double rx = double(q.x) - p.x, ry = double(q.y) - p.y;
    const double sx = double(cubic.p3.x) - cubic.p0.x, sy = double(cubic.p3.y) - cubic.p0.y;
    const double denominator = rx * sy - ry * sx;
    if (denominator == 0)
        return 1;
    const double ax = double(cubic.p0.x) - p.x, ay = double(cubic.p0.y) - p.y;
    const double along = (ax * sy - ay * sx) / denominator;
    const double across = (ax * ry - ay * rx) / denominator;
    return along >= 0 && along <= 1 && across >= 0 && across <= 1 ? along : 1;
}

// The first sample's way out to either side crosses another edge where the
// edge runs within the smallest offset of it (a sliver between the two, a
// wedge's tip): the sample then judges the far side of that edge. The
// places tried instead, in order; the first whose ways are clear decides.
constexpr float kClearSampleTs[] = {0.5f, 0.75f, 0.25f, 0.9f, 0.1f};

// How near a straight edge's middle the other segments are looked at for
// the exact test: beyond it, curves answer rays well enough.
constexpr double kExactSideReach = 4 * kEngineEpsilon;

// A straight edge among straight segments near its middle: the inside
// status on its two sides exactly, from points beside its middle nearer
// than any other segment there (none lies between them and the edge, so
// they lie in the two faces the edge parts), cast exactly. No answer when
// a curve lies near or another segment passes through the middle.
//
// Consecutive edges of a ring through a point no other edge ends at bound
// the same two faces there where no segment crosses them elsewhere, and in a
// path of lines `carry` then hands the winding on the left of the last edge
// judged exactly to the next, which casts no ray of its own. Each must be
// the only copy on its line (across 1), and so lie in the index as itself.
// The splitting leaves some crossings without a vertex (two ends near each
// other, a cut that would take a piece off its source, collinear lines it
// does not cut): it flags both edges there (kEdgeUncut, kept by their
// pieces), and the carry runs only between unflagged edges of a settled
// graph. Every other pair meets only at vertices: a pair asked in the last
// pass met nothing or got a vertex, asked with its present geometry, for
// nothing in that pass bent an edge off its line or moved a vertex; a pair
// passed over unasked (boxes apart, or MayAct false, as for every pair the
// idle proof clears) cannot meet, since any crossing needs both; and the
// rings were paired by boxes that still hold their edges.
struct SideCarry {
    const EngineEdge* edge = nullptr;  // the edge judged last, exactly
    int16_t left = 0;                  // the winding beside it on its left
    // `left` was cast, or handed on only where the guard allows: what the
    // carry through a crossing may start from.
    bool sound = false;
    bool settled = false;              // the graph's splitting settled
};

// CanonicalLine, with the two line forms answered in place: both controls
// on the end, or each on its own end, is {p0, p0, p3, p3}.
void MakeCanonical(EngineCubic& cubic) {
    if (IsSamePoint(cubic.c1, cubic.p3) && IsSamePoint(cubic.c2, cubic.p3))
        cubic.c1 = cubic.p0;
    else if (!IsSamePoint(cubic.c1, cubic.p0) || !IsSamePoint(cubic.c2, cubic.p3))
        CanonicalLine(cubic);
}

bool g_sideCarry = true;
// The guard keeps every carried winding the exact count, but it sends more
// edges to rays. Two lines crossing near an end of each, once left without
// a vertex (where the rays' windings made faces that cancel), are now cut;
// since then the near-copy sweeps carry the exact count unguarded, and the
// guard changed 3 of more than 80,000 fuzzed cases, none beyond what snapping
// allows: it stays off.
bool g_carryGuard = false;
bool g_bands = true;
bool g_bandSkips = true;
SideCarryAudit* g_carryAudit = nullptr;
bool g_vertexCarry = true;

// How the winding on the left of `out` differs from that on the left of
// `in`, its previous edge, around the point where `in` ends and `out`
// starts, subtracted: false where that cannot be told exactly.
bool StepAroundVertex(const EngineEdge& in, const EngineEdge& out, int& step);

std::optional<bool> ExactSameStatus(const EngineEdge& edge, int mode, const CWindingIndex& splitPath,
                                    SideCarry& carry) {
    const EngineEdge* const last = carry.edge;
    carry.edge = nullptr;
    EngineCubic cubic = {edge.start, edge.control1, edge.control2, edge.end};
    MakeCanonical(cubic);
    if (!IsSamePoint(cubic.c1, cubic.p0) || !IsSamePoint(cubic.c2, cubic.p3) || IsSamePoint(cubic.p0, cubic.p3))
        return std::nullopt;
    const double mx = (double(cubic.p0.x) + cubic.p3.x) / 2, my = (double(cubic.p0.y) + cubic.p3.y) / 2;
    const double dx = double(cubic.p3.x) - cubic.p0.x, dy = double(cubic.p3.y) - cubic.p0.y;
    const EngineBounds box = {float(mx - kExactSideReach), float(my - kExactSideReach), float(mx + kExactSideReach),
                              float(my + kExactSideReach)};
    double nearest = kExactSideReach;
    bool curved = false;
    // Each copy of the edge on its line steps the winding by one across it:
    // up from the first point to the second when running the edge's way.
    int across = 0;
    splitPath.ForEachLineInBox(box, [&](const EngineCubic& piece, bool straight) {
        if (!straight) {
            curved = true;
            return;
        }
        // Only the ends are read, which the canonical form keeps: the edge
        // itself, or a twin on it.
        if (IsSamePoint(piece.p0, cubic.p0) && IsSamePoint(piece.p3, cubic.p3)) {
            ++across;
            return;
        }
        if (IsSamePoint(piece.p0, cubic.p3) && IsSamePoint(piece.p3, cubic.p0)) {
            --across;
            return;
        }
        // The distance from the middle to the segment, in doubles.
        const double sx = double(piece.p3.x) - piece.p0.x, sy = double(piece.p3.y) - piece.p0.y;
        const double qx = mx - piece.p0.x, qy = my - piece.p0.y;
        const double squared = sx * sx + sy * sy;
        const double along = squared > 0 ? std::clamp((qx * sx + qy * sy) / squared, 0.0, 1.0) : 0.0;
        const double ex = qx - along * sx, ey = qy - along * sy;
        // Clearly farther than the nearest so far (the margin is far above
        // the rounding of the squares): hypot cannot come out smaller.
        if (ex * ex + ey * ey > nearest * nearest * (1 + 1e-9))
            return;
        nearest = std::min(nearest, std::hypot(ex, ey));
    });
    const double offset = nearest / 2;
    if (curved || !(offset > 1e-9 * (1 + std::fabs(mx) + std::fabs(my))))
        return std::nullopt;
    // Asked once the edge is judged exactly.
    const bool carried = g_sideCarry && last != nullptr && last == edge.previous && last != &edge &&
                         ((carry.settled && ((edge.flags | last->flags) & kEdgeUncut) == 0) || !g_carryGuard);
    const bool lineChain = carried && across == 1 && splitPath.HoldsOnlyLines() && splitPath.HoldsGraphAsItIs() &&
                           IsSamePoint(edge.previous->end, edge.start);
    const bool sharedPoint = lineChain && !HasVertexPartners(*edge.previous);
    // Through a point where other edges meet, in a settled graph: the faces
    // on the two edges' left differ by the edges between them there.
    int step = 0;
    auto guarded = [&] { return carry.settled && ((edge.flags | edge.previous->flags) & kEdgeUncut) == 0; };
    const bool throughVertex = lineChain && !sharedPoint && g_vertexCarry && carry.sound && guarded() &&
                               splitPath.ClosesEveryRing() && std::abs(int(carry.left)) < 32000 &&
                               StepAroundVertex(*edge.previous, edge, step);
    const bool handedOn = sharedPoint || throughVertex;
    const int16_t handed = int16_t(int(carry.left) - step);
    int16_t first = handed;
    if (!handedOn || g_carryAudit != nullptr) {
        const double length = std::hypot(dx, dy);
        const double nx = -dy / length * offset, ny = dx / length * offset;
        first = splitPath.WindingBesideLines(mx + nx, my + ny);
        if (g_carryAudit != nullptr && g_carryAudit->observe != nullptr)
            g_carryAudit->observe(g_carryAudit->context, splitPath, edge, mx + nx, my + ny, handedOn ? handed : first,
                                  first);
    }
    if (handedOn && g_carryAudit != nullptr) {
        ++g_carryAudit->carried;
        g_carryAudit->throughVertex += throughVertex ? 1 : 0;
        g_carryAudit->mismatched += handed != first ? 1 : 0;
        first = handed;
    }
    if (across == 1) {
        carry.edge = &edge;
        carry.left = first;
        carry.sound = !handedOn || throughVertex || (carry.sound && guarded());
    }
    const int16_t second = int16_t(std::clamp(int(first) + across, -32768, 32767));
    return IsInside(first, mode) == IsInside(second, mode);
}

// A crossing this near the cubic is its own point, rounded (SideClearance
// does not count it): a sample within the gap lies farther out.
constexpr double kInGapDistance = 2 * kOwnPointReach;

// The side points at t at the smallest offset, moved to `share` of the way
// from the cubic's point there.
bool SidePointsWithin(const EngineCubic& cubic, float t, double share, double (&one)[2], double (&two)[2]) {
    FPoint a, b;
    if (!SidePoints(cubic, a, b, t, 0.0f))
        return false;
    EngineCubic c = cubic, left, right;
    CanonicalLine(c);
    SplitCubic(t, c, left, right);
    const FPoint p = right.p0;
    if (std::hypot(double(a.x) - p.x, double(a.y) - p.y) * share < kInGapDistance ||
        std::hypot(double(b.x) - p.x, double(b.y) - p.y) * share < kInGapDistance)
        return false;
    one[0] = p.x + (double(a.x) - p.x) * share;
    one[1] = p.y + (double(a.y) - p.y) * share;
    two[0] = p.x + (double(b.x) - p.x) * share;
    two[1] = p.y + (double(b.y) - p.y) * share;
    return true;
}

// The half-crossings a horizontal ray leftward from (x, y) meets on the
// cubic (control points in doubles), halving it until the pieces are
// flat below the rounding of the coordinates: a winding right however near
// a curve the point lies. A piece wholly left of the point counts as its
// chord (its net crossings of the height are its ends').
void ExactCrossings(const double (&c)[8], double x, double y, int& winding, int depth) {
    const double minX = std::min({c[0], c[2], c[4], c[6]}), maxX = std::max({c[0], c[2], c[4], c[6]});
    const double minY = std::min({c[1], c[3], c[5], c[7]}), maxY = std::max({c[1], c[3], c[5], c[7]});
    if (y < minY || y > maxY || minX >= x)
        return;
    const double flat = 1e-7 * (1 + std::fabs(x) + std::fabs(y));
    if (maxX < x || depth >= 40 || (maxX - minX < flat && maxY - minY < flat)) {
        if ((c[1] <= y) != (c[7] <= y)) {
            const double at = c[0] + (y - c[1]) * (c[6] - c[0]) / (c[7] - c[1]);
            if (at < x)
                winding += c[7] > c[1] ? 1 : -1;
        }
        return;
    }
    double left[8], right[8];
    for (int k = 0; k < 2; ++k) {
        const double p01 = (c[k] + c[2 + k]) / 2, p12 = (c[2 + k] + c[4 + k]) / 2, p23 = (c[4 + k] + c[6 + k]) / 2;
        const double p012 = (p01 + p12) / 2, p123 = (p12 + p23) / 2, mid = (p012 + p123) / 2;
        left[k] = c[k], left[2 + k] = p01, left[4 + k] = p012, left[6 + k] = mid;
        right[k] = mid, right[2 + k] = p123, right[4 + k] = p23, right[6 + k] = c[6 + k];
    }
    ExactCrossings(left, x, y, winding, depth + 1);
    ExactCrossings(right, x, y, winding, depth + 1);
}

int ExactWinding(const CWindingIndex& splitPath, double x, double y) {
    constexpr float kFar = std::numeric_limits<float>::max();
    const EngineBounds box = {-kFar, std::nextafter(float(y), -kFar), std::nextafter(float(x), kFar),
                              std::nextafter(float(y), kFar)};
    int winding = 0;
    splitPath.ForEachInBox(box, [&](const EngineCubic& segment) {
        EngineCubic piece = segment;
        CanonicalLine(piece);
        double c[8] = {piece.p0.x, piece.p0.y, piece.c1.x, piece.c1.y, piece.c2.x, piece.c2.y, piece.p3.x, piece.p3.y};
        if (IsSamePoint(piece.c1, piece.p0) && IsSamePoint(piece.c2, piece.p3)) {
            c[2] = c[0], c[3] = c[1], c[4] = c[6], c[5] = c[7];
            ExactCrossings(c, x, y, winding, 40);  // a line: its chord
        } else {
            ExactCrossings(c, x, y, winding, 0);
        }
    });
    return winding;
}

bool IsInsideExactly(const CWindingIndex& splitPath, const double (&point)[2], int mode) {
    return IsInside(int16_t(std::clamp(ExactWinding(splitPath, point[0], point[1]), -32768, 32767)), mode);
}

template <class SameAt, class SameWithin>
bool CarefulSameStatus(const EngineCubic& cubic, const CWindingIndex& splitPath, SameAt&& sameAt,
                       SameWithin&& sameWithin) {
    float bestT = kFirstSampleT;
    double bestClear = -1;
    for (const float t : {kFirstSampleT, kClearSampleTs[0], kClearSampleTs[1], kClearSampleTs[2], kClearSampleTs[3],
                          kClearSampleTs[4]}) {
        const double clear = SideClearance(cubic, splitPath, t, kMinSideOffset, kOwnPointReach, false);
        if (clear > bestClear) {
            bestClear = clear;
            bestT = t;
        }
        if (clear >= 1)
            break;
    }
    std::optional<bool> first;
    if (bestClear >= 1)
        first = sameAt(bestT, 0.0f);
    else
        first = sameWithin(bestT, bestClear / 2);
    // Too narrow a gap for a winding to be trusted: the quick sample stands.
    if (!first.has_value())
        first = sameAt(kFirstSampleT, 0.0f);
    if (!*first)
        return false;
    float offset = kSecondSampleOffset;
    FPoint one, two;
    while (offset > 2 * kMinSideOffset && !SidePoints(cubic, one, two, kSecondSampleT, offset))
        offset /= 2;
    const double clear = SideClearance(cubic, splitPath, kSecondSampleT, offset, kMinSideOffset, false);
    if (clear >= 1)
        return sameAt(kSecondSampleT, offset);
    const float closer = float(offset * clear / 2);
    if (closer >= 2 * kMinSideOffset)
        return sameAt(kSecondSampleT, closer);
    return true;
}

// The same inside status on both sides: the edge bounds nothing. A
// straight edge among straight segments is judged exactly; any other by two
// samples. The first sample is taken where no other edge lies between it
// and the edge, if such a place is found. The wider sample confirms the
// first only where no other edge lies between it and the edge; where one
// does, it is taken inside the gap, when the gap leaves room for twice the
// first offset (windings closer to a curve than that are approximate). A
// short edge takes the widest sample it can place.
//
// The careful judgement, asked again where the quick one left kept edges
// that do not close, trusts no sample with another edge between it and the
// edge: where no place along the edge leaves the smallest offset clear (a
// sliver beside it narrower than that), the first sample is taken inside
// the widest gap found, and a wider sample that is not clear is taken
// inside its gap or not at all.
bool HasSameStatusOnBothSides(const EngineEdge& edge, int mode, const CWindingIndex& splitPath, SideCarry& carry,
                              bool careful) {
    if (const std::optional<bool> exact = ExactSameStatus(edge, mode, splitPath, carry))
        return *exact;
    const EngineCubic cubic = EdgeCubic(edge);
    auto sameAt = [&](float t, float offset) {
        FPoint one, two;
        if (!SidePoints(cubic, one, two, t, offset))
            return false;
        return IsInside(splitPath.Winding(one.x, one.y), mode) == IsInside(splitPath.Winding(two.x, two.y), mode);
    };
    if (careful)
        return CarefulSameStatus(cubic, splitPath, sameAt, [&](float t, double share) -> std::optional<bool> {
            double one[2], two[2];
            if (!SidePointsWithin(cubic, t, share, one, two))
                return std::nullopt;
            return IsInsideExactly(splitPath, one, mode) == IsInsideExactly(splitPath, two, mode);
        });
    if (!sameAt(kFirstSampleT, 0.0f))
        return false;
    if (SideClearance(cubic, splitPath, kFirstSampleT, kMinSideOffset, kOwnPointReach, false) < 1) {
        for (const float t : kClearSampleTs) {
            if (SideClearance(cubic, splitPath, t, kMinSideOffset, kOwnPointReach, false) < 1)
                continue;
            if (!sameAt(t, 0.0f))
                return false;
            break;
        }
    }
    float offset = kSecondSampleOffset;
    FPoint one, two;
    while (offset > 2 * kMinSideOffset && !SidePoints(cubic, one, two, kSecondSampleT, offset))
        offset /= 2;
    if (sameAt(kSecondSampleT, offset))
        return true;
    const double clear = SideClearance(cubic, splitPath, kSecondSampleT, offset, kMinSideOffset, false);
    if (clear >= 1)
        return false;
    const float closer = float(offset * clear / 2);
    if (closer >= 2 * kMinSideOffset)
        return sameAt(kSecondSampleT, closer);
    // A gap too narrow for a wider sample (a sliver of a face between two
    // holes that share edges): the first sample stands, where it was taken
    // with both ways clear and its status is confirmed beside the middle,
    // at the smallest offset, with both ways clear too.
    return SideClearance(cubic, splitPath, kSecondSampleT, kMinSideOffset, kOwnPointReach, false) >= 1 &&
           sameAt(kSecondSampleT, 0.0f);
}

// Calls visit(g) for every edge g coincident with e that meets it at e's
// end: ending there too, or leaving from there back along e.
template <class Visit>
void ForEachCoincidentAtEnd(EngineEdge& e, Visit&& visit) {
    if (!HasVertexPartners(e))
        return;
    WalkGuard guard;
    for (EngineEdge* g = e.vertexLink; g != &e; g = g->vertexLink) {
        if (IsSameEdge(e, *g))
            visit(*g);
        EngineEdge& after = *g->next;
        if (&after != &e && IsSameEdge(e, after))
            visit(after);
        guard.Step();
    }
}

// Of coincident edges one survives: duplicates ending at e's end, retracing
// it from there, or e's next edge folding back onto it. Under the even-odd
// rule, which tests no sides, an even number of coincident edges flips the
// parity back and bounds nothing, so none survives: one left in stands as a
// hair across the faces around it, and the walk takes wrong turns along it.
void ExcludeDuplicates(EngineEdge& e, int mode) {
    int coincident = 0;
    ForEachCoincidentAtEnd(e, [&](EngineEdge& g) {
        if (IsExcluded(g))
            return;
        ExcludeAsDuplicate(g);
        ++coincident;
    });
    if (e.next != &e && IsSameEdge(e, *e.next)) {
        ExcludeAsDuplicate(*e.next);
        ++coincident;
        if (!HasVertexPartners(e))
            ExcludeAsDuplicate(e);
    }
    if (mode == kWalkEvenOdd && coincident % 2 == 1)
        ExcludeAsDuplicate(e);
}

// e bounds nothing, and neither does an edge lying on it: both have the same
// sides. Their own samples, taken at other points, may read otherwise where
// the sides are narrow; with one of a retraced pair kept, the pass that
// keeps chains joined let the other back in beside it, and a walk ran back
// and forth between them without end. Both may still come back to join a
// chain through a point of degree two (a hair on an unjoined contour).
void ExcludeCoincident(EngineEdge& e) {
    ForEachCoincidentAtEnd(e, [](EngineEdge& g) { Exclude(g); });
    if (e.next != &e && IsSameEdge(e, *e.next))
        Exclude(*e.next);
}

// The chord count of a piece too short to halve further.
// The half-crossings of a chord holding y, wherever it lies: 2 inside it, 1
// at an end, signed by its direction.
int ChordHalves(FPoint p0, FPoint p3, float y) {
    if (p3.y > p0.y)
        return (y > p0.y ? 1 : 0) + (y < p3.y ? 1 : 0);
    if (p3.y < p0.y)
        return -((y > p3.y ? 1 : 0) + (y < p0.y ? 1 : 0));
    return 0;
}

int ChordCount(FPoint p0, FPoint p3, float x, float y) {
    return (double(p0.x) + p3.x) / 2 < x ? ChordHalves(p0, p3, y) : 0;
}

// 2^n for n < 0, exactly: a product by it rounds as ldexp does, without
// the call where n is small.
double PowerOfTwo(int n) { return n >= -62 ? 1.0 / double(int64_t(1) << -n) : std::ldexp(1.0, n); }

// Whether the halving of a line is decided from the start: the chord it
// ends on holds y and lies within its own x extent (at most the chord
// tolerance, or the line's extent over 2^17 at the depth limit) of where the
// line meets y, its float midpoints off the line by a few steps of float
// spacing in x, and in y (which along a shallow line moves the chord that
// holds y by that much over the slope). A point farther from that place
// than this is on one side of every such chord.
bool IsLineDecided(FPoint p0, FPoint p3, float x, float y, double& lineX) {
    const double dx = double(p3.x) - p0.x, dy = double(p3.y) - p0.y;
    lineX = double(p0.x) + (double(y) - p0.y) / dy * dx;
    constexpr double kSteps = 64 * std::numeric_limits<float>::epsilon();
    const double chord = std::max(kChordTolerance, std::fabs(dx) * PowerOfTwo(-kCrossingDepth));
    const double spacingX = kSteps * std::max({std::fabs(double(p0.x)), std::fabs(double(p3.x)), std::fabs(double(x))});
    const double spacingY = kSteps * std::max(std::fabs(double(p0.y)), std::fabs(double(p3.y))) * std::fabs(dx / dy);
    return std::fabs(lineX - x) > chord + spacingX + spacingY;
}

// a + b exactly, as the rounded sum and what it lost.
void TwoSum(double a, double b, double& sum, double& lost) {
    sum = a + b;
    const double b1 = sum - a;
    lost = (a - (sum - b1)) + (b - b1);
}

// Sign of the exact a c - b d, where each factor is the exact sum of its
// two parts: every product split exactly by fma, the sixteen terms summed
// into an expansion whose largest nonzero part carries the sign.
int ExactDifferenceOfProducts(const double a[2], const double c[2], const double b[2], const double d[2]) {
    double terms[32];
    int n = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double plus = a[i] * c[j], minus = b[i] * d[j];
            terms[n++] = plus;
            terms[n++] = std::fma(a[i], c[j], -plus);
            terms[n++] = -minus;
            terms[n++] = -std::fma(b[i], d[j], -minus);
        }
    double expansion[32];
    int parts = 0;
    for (int k = 0; k < n; ++k) {
        double q = terms[k];
        for (int i = 0; i < parts; ++i)
            TwoSum(q, expansion[i], q, expansion[i]);
        expansion[parts++] = q;
    }
    for (int i = parts - 1; i >= 0; --i)
        if (expansion[i] != 0)
            return expansion[i] > 0 ? 1 : -1;
    return 0;
}

// Whether the line from p0 to p3 (not flat) meets y strictly left of x,
// exactly: the sign of (x - x0)(y3 - y0) - (y - y0)(x3 - x0), turned for a
// line running down.
bool IsLineLeftOf(FPoint p0, FPoint p3, float x, float y) {
    double dx[2], dy[2], px[2], py[2];
    TwoSum(double(p3.x), -double(p0.x), dx[0], dx[1]);
    TwoSum(double(p3.y), -double(p0.y), dy[0], dy[1]);
    TwoSum(double(x), -double(p0.x), px[0], px[1]);
    TwoSum(double(y), -double(p0.y), py[0], py[1]);
    const int side = ExactDifferenceOfProducts(px, dy, py, dx);
    return p3.y > p0.y ? side > 0 : side < 0;
}

// The sign of the cross product of the directions from v to p and to q,
// exactly, as IsLineLeftOf decides it.
[[gnu::noinline]] int ExactCrossSign(FPoint v, FPoint p, FPoint q) {
    double pu[2], pv[2], qu[2], qv[2];
    TwoSum(double(p.x), -double(v.x), pu[0], pu[1]);
    TwoSum(double(p.y), -double(v.y), pv[0], pv[1]);
    TwoSum(double(q.x), -double(v.x), qu[0], qu[1]);
    TwoSum(double(q.y), -double(v.y), qv[0], qv[1]);
    return ExactDifferenceOfProducts(pu, qv, pv, qu);
}

// A direction from a point v to `to`, in doubles (each rounded once).
struct Direction {
    FPoint to;
    double x, y;
};

Direction DirectionTo(FPoint v, FPoint to) { return {to, double(to.x) - v.x, double(to.y) - v.y}; }

// The sign of the cross product of two directions from v: in doubles where
// it clears their rounding by far, exactly otherwise.
[[gnu::always_inline]] inline int CrossSign(FPoint v, const Direction& p, const Direction& q) {
    const double a = p.x * q.y, b = p.y * q.x, cross = a - b;
    // Three roundings of each product and one of the difference, at most
    // half an epsilon each: far below the bound.
    const double bound = 4 * std::numeric_limits<double>::epsilon() * (std::fabs(a) + std::fabs(b));
    if (cross > bound)
        return 1;
    if (cross < -bound)
        return -1;
    return ExactCrossSign(v, p.to, q.to);
}

// Directions from v along one line (cross product 0), neither of them
// null: the same way where each coordinate moves the same way.
bool SameWay(FPoint v, FPoint p, FPoint q) {
    auto sign = [](float a, float b) { return a > b ? 1 : a < b ? -1 : 0; };
    return sign(p.x, v.x) == sign(q.x, v.x) && sign(p.y, v.y) == sign(q.y, v.y);
}

// 1 where the direction from v to d lies strictly inside the turn from the
// direction u round to w (the way the cross product counts positive), 0
// outside it, -1 where it runs along either or is null. `turn` is
// CrossSign(v, u, w), which is not 0 with u and w the same way.
[[gnu::always_inline]] inline int WithinTurn(FPoint v, const Direction& u, const Direction& w, int turn, FPoint to) {
    if (IsSamePoint(to, v) || !std::isfinite(to.x) || !std::isfinite(to.y))
        return -1;
    const Direction d = DirectionTo(v, to);
    const int fromU = CrossSign(v, u, d), toW = CrossSign(v, d, w);
    if ((fromU == 0 && SameWay(v, u.to, to)) || (toW == 0 && SameWay(v, to, w.to)))
        return -1;
    if (turn > 0)
        return fromU > 0 && toW > 0 ? 1 : 0;
    if (turn < 0)
        return fromU > 0 || toW > 0 ? 1 : 0;
    return fromU > 0 ? 1 : 0;  // w opposite u: the half-plane
}

// The sectors round the point v between the lines meeting there: the face
// on the left of `out` (the normal (-dy, dx) of its direction u) is the
// sector next to u turning positively, the face on the left of `in` the one
// next to w (the way back along `in`) turning negatively. Turning from the
// first to the second crosses each edge whose direction lies inside the turn
// from u to w: the winding drops by one across an edge leaving v (from its
// right to its left), and rises by one across one arriving. Every edge ends
// exactly at v where its ring's next starts, and none is flagged uncut, so
// that in a settled graph nothing else passes through v, and lines (the
// index holds nothing else) leave v straight; directions along another line
// at v, or null, are given up.
bool StepAroundVertex(const EngineEdge& in, const EngineEdge& out, int& step) {
    const FPoint v = out.start;
    if (((in.flags | out.flags) & kEdgeUncut) != 0 || !std::isfinite(v.x) || !std::isfinite(v.y) ||
        !std::isfinite(out.end.x) || !std::isfinite(out.end.y) || !std::isfinite(in.start.x) ||
        !std::isfinite(in.start.y) || IsSamePoint(out.end, v) || IsSamePoint(in.start, v))
        return false;
    const Direction u = DirectionTo(v, out.end), w = DirectionTo(v, in.start);
    const int turn = CrossSign(v, u, w);
    if (turn == 0 && SameWay(v, u.to, w.to))
        return false;
    int sum = 0;
    WalkGuard guard;
    for (const EngineEdge* g = in.vertexLink; g != &in; g = g->vertexLink) {
        const EngineEdge& after = *g->next;
        if (((g->flags | after.flags) & kEdgeUncut) != 0 || &after == &out || !IsSamePoint(g->end, v) ||
            !IsSamePoint(after.start, v))
            return false;
        const int arriving = WithinTurn(v, u, w, turn, g->start);
        const int leaving = WithinTurn(v, u, w, turn, after.end);
        if (arriving < 0 || leaving < 0)
            return false;
        sum += arriving - leaving;
        guard.Step();
    }
    step = sum;
    return true;
}

// The halving of SegmentCrossings on a straight cubic (controls on their own
// ends), which stays straight: of the two halves only the one holding y can
// count, so the walk follows it down, and takes both only where y is the
// midpoint's own. The same halves and counts as the general halving where
// it ends on chords under the tolerance. A line long enough that the depth
// limit would end it first (over 2^17 chord tolerances, some 330) would be
// left on chords whose midpoints lie up to half their length from where the
// line meets y, on either side of a point near it; it counts instead by the
// exact side of the point against it, what the halving converges to, with
// one half at either end of it and two inside.
void LineCrossings(FPoint p0, FPoint p3, float x, float y, int32_t& halves, int depth) {
    const double extent = std::max(std::fabs(double(p3.x) - p0.x), std::fabs(double(p3.y) - p0.y));
    const bool exact = depth < kCrossingDepth && extent * PowerOfTwo(depth - kCrossingDepth) >= kChordTolerance;
    for (;; ++depth) {
        const float minY = std::min(p0.y, p3.y);
        const float maxY = std::max(p0.y, p3.y);
        if (!(y >= minY && y <= maxY) || std::min(p0.x, p3.x) > x || minY == maxY)
            return;
        double lineX = 0;
        if (depth == 0 && IsLineDecided(p0, p3, x, y, lineX)) {
            if (lineX < x)
                halves += ChordHalves(p0, p3, y);
            return;
        }
        if (exact) {  // still the whole line
            if (IsLineLeftOf(p0, p3, x, y))
                halves += ChordHalves(p0, p3, y);
            return;
        }
        if (depth >= kCrossingDepth ||
            (std::fabs(double(p3.x) - p0.x) < kChordTolerance && std::fabs(double(p3.y) - p0.y) < kChordTolerance)) {
            halves += ChordCount(p0, p3, x, y);
            return;
        }
        // As SplitCubic halves a line.
        const FPoint middle = {float((double(p0.x) + p3.x) * 0.5), float((double(p0.y) + p3.y) * 0.5)};
        if (y == middle.y) {
            LineCrossings(p0, middle, x, y, halves, depth + 1);
            p0 = middle;
        } else if (y >= std::min(p0.y, middle.y) && y <= std::max(p0.y, middle.y)) {
            p3 = middle;
        } else {
            p0 = middle;
        }
    }
}

bool g_lineChords = true;

// The segment from start is straight as SegmentCrossings takes it without
// CanonicalLine (controls on their own ends, or both on the end), with
// finite ends.
bool IsFiniteLineForm(FPoint start, FPoint c1, FPoint c2, FPoint end) {
    return ((IsSamePoint(c1, start) && IsSamePoint(c2, end)) || (IsSamePoint(c1, end) && IsSamePoint(c2, end))) &&
           std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(end.x) && std::isfinite(end.y);
}

// ContourWinding at `count` points in one walk over the segments.
template <int count>
void ContourWindings(const EngineContour& contour, const FPoint* points, int16_t* windings) {
    int32_t halves[count] = {};
    bool inside[count] = {};
    bool any = false;
    for (int i = 0; i < count; ++i) {
        windings[i] = 0;
        inside[i] = Contains(contour.bounds, points[i].x, points[i].y);
        any = any || inside[i];
    }
    if (!any)
        return;
    // Where every point misses a segment by the same test, no point needs
    // testing alone: the points' extent lies beyond the segment's.
    float lowY = points[0].y, highY = points[0].y, highX = points[0].x;
    for (int i = 1; i < count; ++i) {
        lowY = std::min(lowY, points[i].y);
        highY = std::max(highY, points[i].y);
        highX = std::max(highX, points[i].x);
    }
    FPoint start = contour.firstSegment->end;
    for (const EngineSegment* segment = contour.firstSegment->next; segment != nullptr; segment = segment->next) {
        // A segment whose control points all lie above or below the ray, or
        // right of the point, adds nothing: the test SegmentCrossings starts
        // with, in line.
        const FPoint c1 = segment->control1, c2 = segment->control2, end = segment->end;
        if (count > 1 && ((highY < start.y && highY < c1.y && highY < c2.y && highY < end.y) ||
                          (lowY > start.y && lowY > c1.y && lowY > c2.y && lowY > end.y) ||
                          (highX < start.x && highX < c1.x && highX < c2.x && highX < end.x))) {
            start = end;
            continue;
        }
        int line = 0;  // 1 once known a line with finite ends, -1 once known not
        for (int i = 0; i < count; ++i) {
            const float x = points[i].x, y = points[i].y;
            const bool missed = (y < start.y && y < c1.y && y < c2.y && y < end.y) ||
                                (y > start.y && y > c1.y && y > c2.y && y > end.y) ||
                                (x < start.x && x < c1.x && x < c2.x && x < end.x);
            if (!inside[i] || missed)
                continue;
            if (line == 0)
                line = g_lineChords && IsFiniteLineForm(start, c1, c2, end) ? 1 : -1;
            if (line == 1) {
                // What SegmentCrossings comes to for such a line spanning y
                // and not right of x: nothing when it lies flat; its chord
                // when it lies wholly left of x (the line at y lies left of
                // x at every depth of the halving, and a height on a midpoint
                // counts one half in each half); where the halving is decided
                // from the start, its chord when it meets y left of x.
                if (start.y == end.y)
                    continue;
                double lineX = 0;
                if ((start.x < x && end.x < x) || IsLineDecided(start, end, x, y, lineX)) {
                    if ((start.x < x && end.x < x) || lineX < x)
                        halves[i] = std::clamp(halves[i] + ChordHalves(start, end, y), -65536, 65536);
                    continue;
                }
            }
            SegmentCrossings({start, c1, c2, end}, x, y, halves[i], 0);
            halves[i] = std::clamp(halves[i], -65536, 65536);
        }
        start = end;
    }
    for (int i = 0; i < count; ++i)
        windings[i] = int16_t(std::clamp(halves[i] / 2, -32768, 32767));
}

}  // namespace

bool IsInside(int16_t winding, int mode) {
    switch (mode) {
        case kWalkNonZero:
            return winding != 0;
        case kWalkEvenOdd:
            return std::abs(int(winding)) % 2 == 1;
        case kWalkIntersection:
            return winding > 1;
        case kWalkUnion:
            return winding > 0;
        case kWalkExactlyOnce:
            return winding == 1;
        default:
            return false;
    }
}

int16_t PathWinding(EnginePath* path, float x, float y) {
    int32_t sum = 0;
    for (const EngineContour* contour = CheckPath(path).headContour; contour != nullptr; contour = contour->next)
        if (Contains(contour->bounds, x, y))
            sum = std::clamp(sum + int32_t(ContourWinding(*contour, x, y)), -32768, 32767);
    return int16_t(sum);
}

int16_t ContourWinding(const EngineContour& contour, float x, float y) {
    int16_t winding = 0;
    const FPoint point = {x, y};
    ContourWindings<1>(contour, &point, &winding);
    return winding;
}

void ContourWindingsAt(const EngineContour& contour, const FPoint* points, size_t count, int16_t* windings) {
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        ContourWindings<4>(contour, points + i, windings + i);
    if (count - i >= 2) {
        ContourWindings<2>(contour, points + i, windings + i);
        i += 2;
    }
    if (i < count)
        ContourWindings<1>(contour, points + i, windings + i);
}

// At a chord's end the crossing counts one half, inside it two; so a ray
// through a vertex gets one half from each edge meeting there.
void SegmentCrossings(const EngineCubic& cubic, float x, float y, int32_t& halves, int depth) {
    EngineCubic c = cubic;
    MakeCanonical(c);
    if (IsSamePoint(c.c1, c.p0) && IsSamePoint(c.c2, c.p3)) {
        LineCrossings(c.p0, c.p3, x, y, halves, depth);
        return;
    }
    const EngineBounds box = ControlBounds(c);
    if (!(y >= box.minY && y <= box.maxY) || box.minX > x)
        return;
    // A piece lying flat on the ray has flat halves down to the chords, which
    // all count 0.
    if (box.minY == box.maxY)
        return;
    // A loop counted as its chord lost its whole face (a teardrop whose end
    // lies 0.0026 off its start wound 0 inside).
    const bool loop = double(box.maxX) - box.minX >= kLoopReach || double(box.maxY) - box.minY >= kLoopReach;
    if (depth < kCrossingDepth && (loop || std::fabs(double(c.p3.x) - c.p0.x) >= kChordTolerance ||
                                   std::fabs(double(c.p3.y) - c.p0.y) >= kChordTolerance)) {
        EngineCubic left, right;
        SplitCubic(0.5f, c, left, right);
        SegmentCrossings(left, x, y, halves, depth + 1);
        SegmentCrossings(right, x, y, halves, depth + 1);
        return;
    }
    halves += ChordCount(c.p0, c.p3, x, y);
}

namespace {

// Straight once canonical: both controls on one end (which CanonicalLine
// moves onto their own ends), or already on their own ends.
bool HasControlsOnEnds(const EngineCubic& c) {
    return (IsSamePoint(c.c1, c.c2) && (IsSamePoint(c.c1, c.p0) || IsSamePoint(c.c1, c.p3))) ||
           (IsSamePoint(c.c1, c.p0) && IsSamePoint(c.c2, c.p3));
}

}  // namespace

CWindingIndex::CWindingIndex(EnginePath* path) {
    const EnginePath& source = CheckPath(path);
    try {
        size_t segments = 0;
        for (const EngineContour* contour = source.headContour; contour != nullptr; contour = contour->next)
            segments += size_t(std::max(contour->segmentCount - 1, 0));
        m_entries.reserve(segments);
        for (const EngineContour* contour = source.headContour; contour != nullptr; contour = contour->next)
            AddContour(*contour);
        Finish();
    } catch (const std::bad_alloc&) {
        RaiseError(kErrOutOfMemory);
    }
}

CWindingIndex::CWindingIndex(const EngineContour& contour) {
    try {
        m_entries.reserve(size_t(std::max(contour.segmentCount - 1, 0)));
        AddContour(contour);
        Finish();
    } catch (const std::bad_alloc&) {
        RaiseError(kErrOutOfMemory);
    }
}

void CWindingIndex::Finish() {
    if (m_entries.empty()) {
        m_root = -1;
    } else if (g_bands && m_onlyLines && m_entries.size() <= kMostBandedEntries) {
        BuildBands();  // reads the entries where they are
    } else {
        // Each entry lies in one node, copied twice; scratch is reused down
        // the tree.
        std::vector<int32_t> ids(m_entries.size());
        std::iota(ids.begin(), ids.end(), 0);
        m_order.reserve(2 * ids.size());
        m_nodes.reserve(ids.size());
        BuildScratch scratch;
        scratch.middles.reserve(ids.size());
        scratch.here.reserve(ids.size());
        scratch.above.reserve(ids.size());
        m_root = Build(ids.data(), ids.size(), scratch);
        m_entries = {};  // the tree holds its own copies
    }
    m_halves.assign(m_contours.size(), 0);
    m_listed.assign(m_contours.size(), 0);
    m_touched.reserve(m_contours.size());
}

CWindingIndex::CWindingIndex(const EngineGraph& graph) {
    try {
        // One entry per edge, but for loops split in two.
        const size_t edges = size_t(std::max(GetRebuildState().liveEdges, 0));
        m_entries.reserve(edges);
        // The path lists its contours newest first: the last ring first.
        const EngineRing* ring = graph.firstRing->previous;
        int32_t ringsLeft = GetRebuildState().liveRings;
        bool lastHasSegments = true;
        m_asGraph = true;
        do {
            AddRing(*ring, lastHasSegments);
            ring = ring->previous;
            if (--ringsLeft < 0)
                RaiseError(kErrBrokenGraph);
        } while (ring != graph.firstRing->previous);
        Finish();
    } catch (const std::bad_alloc&) {
        RaiseError(kErrOutOfMemory);
    }
}

void CWindingIndex::AddEntry(const EngineCubic& cubic) {
    const bool straight = HasControlsOnEnds(cubic);
    const EngineBounds box = ControlBounds(cubic);
    m_onlyLines = m_onlyLines && straight;
    m_entries.push_back({box.minY, box.maxY, box.minX, box.maxX, cubic, int32_t(m_contours.size()) - 1, straight});
}

[[gnu::always_inline]] inline void CWindingIndex::AddLineEntry(const EngineCubic& line) {
    // Both controls equal to the end: straight, boxed by its ends as by all
    // four points.
    const FPoint p0 = line.p0, p3 = line.p3;
    m_entries.push_back({std::min(p0.y, p3.y), std::max(p0.y, p3.y), std::min(p0.x, p3.x), std::max(p0.x, p3.x),
                         line, int32_t(m_contours.size()) - 1, true});
}

void CWindingIndex::AddContour(const EngineContour& contour) {
    m_contours.push_back(contour.bounds);
    FPoint start = contour.firstSegment->end;
    for (const EngineSegment* segment = contour.firstSegment->next; segment != nullptr; segment = segment->next) {
        AddEntry({start, segment->control1, segment->control2, segment->end});
        start = segment->end;
    }
}

// As MoveTo and AppendCurve store the ring: each edge appended from the end
// stored last, conditioned; a move-to after a contour left without segments
// moves that contour's start.
void CWindingIndex::AddRing(const EngineRing& ring, bool& hasSegments) {
    const EngineEdge* edge = ring.firstEdge;
    const FPoint contourStart = edge->start;
    if (hasSegments)
        m_contours.push_back({});
    EngineBounds& bounds = m_contours.back();
    bounds = {contourStart.x, contourStart.y, contourStart.x, contourStart.y};
    hasSegments = false;
    FPoint start = contourStart;
    WalkGuard guard;
    ConditionedCubic conditioned;
    const bool dropRules = GetDegenerateSegmentRules();
    do {
        const FPoint end = edge->end;
        if (IsSamePoint(edge->control1, end) && IsSamePoint(edge->control2, end)) {
            // Line form, as ConditionCubic treats it: stored as given unless
            // dropped, and then the same as the edge but for a start moved by
            // an edge dropped before it.
            const EngineCubic line = {start, edge->control1, edge->control2, end};
            // IsDroppedSegment of a line form, whose controls equal its end.
            if (dropRules && IsDroppedLine(start, end, contourStart)) {
                m_asGraph = false;
            } else {
                m_asGraph = m_asGraph && IsSamePoint(start, edge->start);
                AddLineEntry(line);
                GrowBounds(bounds, end);
                start = end;
                hasSegments = true;
            }
            edge = edge->next;
            guard.Step();
            continue;
        }
        ConditionCubic({start, edge->control1, edge->control2, edge->end}, contourStart, conditioned);
        // A dropped or split edge, or one stored otherwise, leaves the index
        // unlike the graph: a short edge dropped lets its neighbour's stored
        // piece run where no graph edge does. A line is the same line in
        // either form.
        const EngineCubic& w = conditioned.whole;
        const EngineCubic drawn = {edge->start, edge->control1, edge->control2, edge->end};
        const bool sameControls = (IsSamePoint(w.c1, drawn.c1) && IsSamePoint(w.c2, drawn.c2)) ||
                                  (HasControlsOnEnds(w) && HasControlsOnEnds(drawn));
        m_asGraph = m_asGraph && conditioned.pieces == 1 && IsSamePoint(start, drawn.p0) &&
                    IsSamePoint(w.p3, drawn.p3) && sameControls;
        if (conditioned.pieces == 1) {
            const EngineCubic& c = conditioned.whole;
            AddEntry({start, c.c1, c.c2, c.p3});
            GrowBounds(bounds, c.c1);
            GrowBounds(bounds, c.c2);
            GrowBounds(bounds, c.p3);
            start = c.p3;
        } else if (conditioned.pieces == 2) {
            const EngineCubic& l = conditioned.left;
            const EngineCubic& r = conditioned.right;
            AddEntry({start, l.c1, l.c2, l.p3});
            AddEntry({l.p3, r.c1, r.c2, r.p3});
            for (const FPoint p : {r.c1, r.c2, r.p3, l.c1, l.c2, l.p3})
                GrowBounds(bounds, p);
            start = r.p3;
        }
        hasSegments = hasSegments || conditioned.pieces > 0;
        edge = edge->next;
        guard.Step();
    } while (edge != ring.firstEdge);
    m_ringsClose = m_ringsClose && IsSamePoint(start, contourStart);
}

void CWindingIndex::BuildBands() {
    const size_t n = m_entries.size();
    // Scratch in one block, uninitialised: each entry's first and last band,
    // left key and column, and the ids by key.
    std::unique_ptr<int32_t[]> scratch(new int32_t[5 * n]);
    int32_t* firstBand = scratch.get();
    int32_t* lastBand = firstBand + n;
    int32_t* ids = lastBand + n;
    int32_t* column = ids + n;
    float* keys = reinterpret_cast<float*>(column + n);
    static_assert(sizeof(float) == sizeof(int32_t), "keys share the scratch");
    // NaN passed over, as by every entry after the first.
    float low = std::numeric_limits<float>::infinity(), high = -low;
    float left = low, right = high;
    double heights = 0;
    for (size_t i = 0; i < n; ++i) {
        const Entry& entry = m_entries[i];
        low = std::min(low, entry.minY);
        high = std::max(high, entry.maxY);
        heights += double(entry.maxY) - entry.minY;
        // Listed by minX, NaN first.
        const float key = std::isnan(entry.minX) ? -std::numeric_limits<float>::infinity() : entry.minX;
        keys[i] = key;
        if (std::isfinite(key)) {
            left = std::min(left, key);
            right = std::max(right, key);
        }
    }
    // About three entries a band, unless long entries would be listed more
    // than some three times over in all: where entries span a good part of
    // the height (spiky stars), walking a few more of them along a band
    // costs less than listing each in many more bands.
    const double count = double(n);
    const double extent = double(high) - low;
    double bands = std::max(1.0, std::floor(count / 3));
    if (extent > 0 && heights > 0)
        bands = std::max(1.0, std::min(bands, std::floor(2 * count * extent / heights)));
    if (!(extent > 0))
        bands = 1;
    m_bandCount = int32_t(bands);
    m_bandTop = double(m_bandCount - 1);
    m_bandBase = low;
    m_bandScale = extent > 0 ? bands / extent : 0;
    m_bandLow = low;
    m_bandHigh = high;
    // The keys bucketed into as many columns as entries (a map monotone in
    // the key), then ordered within and across columns by insertion, which
    // has little left to move: the ids by key, in their own order where equal.
    const double width = double(right) - left;
    const size_t columns = std::isfinite(width) && width > 0 ? n : 1;
    const double columnScale = columns > 1 ? double(columns) / width : 0, columnTop = double(columns - 1);
    auto columnOf = [&](float key) {
        const double at = (double(key) - left) * columnScale;
        return at >= columnTop ? size_t(columnTop) : at > 0 ? size_t(at) : 0;
    };
    std::vector<int32_t> columnStart(columns + 1, 0);
    m_bandStart.assign(size_t(m_bandCount) + 1, 0);
    // Counted as steps: +1 where an entry's bands begin, -1 past their end.
    std::vector<int32_t> steps(size_t(m_bandCount) + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        firstBand[i] = BandOf(m_entries[i].minY);
        lastBand[i] = BandOf(m_entries[i].maxY);
        ++steps[size_t(firstBand[i])];
        --steps[size_t(lastBand[i]) + 1];
        column[i] = int32_t(columnOf(keys[i]));
        ++columnStart[size_t(column[i]) + 1];
    }
    for (int32_t band = 0, listed = 0; band < m_bandCount; ++band) {
        listed += steps[size_t(band)];
        m_bandStart[size_t(band) + 1] = m_bandStart[size_t(band)] + listed;
    }
    std::partial_sum(columnStart.begin(), columnStart.end(), columnStart.begin());
    for (size_t i = 0; i < n; ++i)
        ids[size_t(columnStart[size_t(column[i])]++)] = int32_t(i);
    for (size_t i = 1; i < n; ++i) {
        const int32_t id = ids[i];
        const float key = keys[size_t(id)];
        size_t j = i;
        for (; j > 0 && keys[size_t(ids[j - 1])] > key; --j)
            ids[j] = ids[j - 1];
        ids[j] = id;
    }
    m_bandList.resize(size_t(m_bandStart.back()));
    // The steps' room serves as each band's cursor.
    std::copy(m_bandStart.begin(), m_bandStart.end() - 1, steps.begin());
    if (!g_bandSkips) {
        for (size_t k = 0; k < n; ++k) {
            const int32_t i = ids[k];
            for (int32_t band = firstBand[size_t(i)]; band <= lastBand[size_t(i)]; ++band)
                m_bandList[size_t(steps[size_t(band)]++)] = i;
        }
        return;
    }
    // Each band's running right end, NaN passed over, kept beside the list.
    m_bandReach.reset(new float[m_bandList.size()]);
    std::vector<float> running(size_t(m_bandCount), -std::numeric_limits<float>::infinity());
    for (size_t k = 0; k < n; ++k) {
        const int32_t i = ids[k];
        const float maxX = m_entries[size_t(i)].maxX;
        for (int32_t band = firstBand[size_t(i)]; band <= lastBand[size_t(i)]; ++band) {
            float& reach = running[size_t(band)];
            reach = maxX > reach ? maxX : reach;
            const int32_t at = steps[size_t(band)]++;
            m_bandList[size_t(at)] = i;
            m_bandReach[size_t(at)] = reach;
        }
    }
}

int32_t CWindingIndex::Build(int32_t* ids, size_t count, BuildScratch& scratch) {
    // The median of the range middles splits the rest about evenly.
    std::vector<float>& middles = scratch.middles;
    middles.clear();
    // Half of the least subnormal rounds to zero, which put a middle outside
    // its range and sent every entry below without end; kept in range, the
    // entry at the median stays here and each split makes progress.
    for (size_t i = 0; i < count; ++i) {
        const Entry& entry = m_entries[size_t(ids[i])];
        middles.push_back(std::clamp(entry.minY * 0.5f + entry.maxY * 0.5f, entry.minY, entry.maxY));
    }
    std::nth_element(middles.begin(), middles.begin() + ptrdiff_t(count / 2), middles.end());
    const float centre = middles[count / 2];
    // The ids in place as below, here, above, each in the order given:
    // those below move forward over the ids already read, the others wait.
    std::vector<int32_t>& here = scratch.here;
    std::vector<int32_t>& above = scratch.above;
    here.clear();
    above.clear();
    size_t belowCount = 0;
    for (size_t i = 0; i < count; ++i) {
        const Entry& entry = m_entries[size_t(ids[i])];
        if (entry.maxY < centre)
            ids[belowCount++] = ids[i];
        else
            (entry.minY > centre ? above : here).push_back(ids[i]);
    }
    const size_t hereCount = here.size();
    std::copy(above.begin(), above.end(), std::copy(here.begin(), here.end(), ids + belowCount));
    int32_t* hereBegin = ids + belowCount;
    int32_t* hereEnd = hereBegin + hereCount;
    const int32_t node = int32_t(m_nodes.size());
    m_nodes.push_back({centre, int32_t(m_order.size()), 0, int32_t(hereCount), -1, -1});
    std::sort(hereBegin, hereEnd,
              [&](int32_t a, int32_t b) { return m_entries[size_t(a)].minY < m_entries[size_t(b)].minY; });
    for (const int32_t* id = hereBegin; id != hereEnd; ++id)
        m_order.push_back(m_entries[size_t(*id)]);
    m_nodes[size_t(node)].byHigh = int32_t(m_order.size());
    std::sort(hereBegin, hereEnd,
              [&](int32_t a, int32_t b) { return m_entries[size_t(a)].maxY > m_entries[size_t(b)].maxY; });
    for (const int32_t* id = hereBegin; id != hereEnd; ++id)
        m_order.push_back(m_entries[size_t(*id)]);
    if (belowCount > 0) {
        const int32_t child = Build(ids, belowCount, scratch);
        m_nodes[size_t(node)].below = child;
    }
    const size_t aboveCount = count - belowCount - hereCount;
    if (aboveCount > 0) {
        const int32_t child = Build(hereEnd, aboveCount, scratch);
        m_nodes[size_t(node)].above = child;
    }
    return node;
}

template <class Halves>
int16_t CWindingIndex::Sum(double x, double y, Halves&& halvesOf) const {
    // `held`: std::true_type where the entry's y range is known to hold y
    // and its left end not to lie right of x.
    auto count = [&](const Entry& entry, auto held) {
        if constexpr (!decltype(held)::value) {
            if (entry.minX > x)
                return;
        }
        const int32_t halves = halvesOf(entry, held);
        if (halves == 0)
            return;
        if (m_listed[size_t(entry.contour)] == 0) {
            m_listed[size_t(entry.contour)] = 1;
            m_touched.push_back(entry.contour);
        }
        int32_t& sum = m_halves[size_t(entry.contour)];
        // The bands hold at most 16,384 lines of two halves each: no sum of
        // theirs reaches the clamp.
        if constexpr (decltype(held)::value)
            sum += halves;
        else
            sum = std::clamp(sum + halves, -65536, 65536);
    };
    if (m_bandCount > 0 && y >= m_bandLow && y <= m_bandHigh) {
        const int32_t band = BandOf(y);
        // The entries' float ends compare with these as with x and y.
        const float xDown = FloatAtMost(x), yDown = FloatAtMost(y), yUp = FloatAtLeast(y);
        const Entry* entries = m_entries.data();
        const int32_t* list = m_bandList.data();
        for (int32_t i = m_bandStart[size_t(band)], end = m_bandStart[size_t(band) + 1]; i < end; ++i) {
            const Entry& entry = entries[size_t(list[size_t(i)])];
            // Listed by minX: every entry from here on starts right of x.
            if (entry.minX > xDown)
                break;
            if (entry.minY <= yDown && entry.maxY >= yUp)
                count(entry, std::true_type());
        }
    }
    for (int32_t node = m_root; node >= 0;) {
        const Node& n = m_nodes[size_t(node)];
        if (y < n.centre) {
            for (int32_t i = n.byLow; i < n.byLow + n.count && m_order[size_t(i)].minY <= y; ++i)
                count(m_order[size_t(i)], std::false_type());
            node = n.below;
        } else if (y > n.centre) {
            for (int32_t i = n.byHigh; i < n.byHigh + n.count && m_order[size_t(i)].maxY >= y; ++i)
                count(m_order[size_t(i)], std::false_type());
            node = n.above;
        } else {
            for (int32_t i = n.byLow; i < n.byLow + n.count; ++i)
                count(m_order[size_t(i)], std::false_type());
            node = -1;
        }
    }
    // Each contour rounds its own half-crossings, and counts only where its
    // bounds hold the point.
    int32_t sum = 0;
    for (const int32_t contour : m_touched) {
        const int32_t halves = m_halves[size_t(contour)];
        m_halves[size_t(contour)] = 0;
        m_listed[size_t(contour)] = 0;
        const EngineBounds& b = m_contours[size_t(contour)];
        if (halves != 0 && x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY)
            sum = std::clamp(sum + std::clamp(halves / 2, -32768, 32767), -32768, 32767);
    }
    m_touched.clear();
    return int16_t(sum);
}

[[gnu::always_inline]] inline int32_t CWindingIndex::WindingHalves(const Entry& entry, float x, float y) {
    int32_t halves = 0;
    // A line wholly left of the point counts as its chord: the halving
    // is monotone along it, and every half holding y counts.
    if (entry.straight && entry.maxX < x && y >= entry.minY && y <= entry.maxY)
        halves = ChordCount(entry.cubic.p0, entry.cubic.p3, x, y);
    else
        SegmentCrossings(entry.cubic, x, y, halves, 0);
    return halves;
}

int16_t CWindingIndex::Winding(float x, float y) const {
    return Sum(x, y, [&](const Entry& entry, auto) { return WindingHalves(entry, x, y); });
}

bool g_pairedWindings = true;

void CWindingIndex::Windings(FPoint a, FPoint b, int16_t& windingA, int16_t& windingB) const {
    // Sum's band walk for both points at once: the entries of the band by
    // minX up to the farther point, each point counting those not right of
    // it (those right of it lie after its own walk's end) whose y range
    // holds it, summed per contour, contours rounded in the order each
    // point met them. Anywhere else, or with a point not finite, one walk
    // each.
    constexpr size_t kPairedContours = 16;
    const bool finite = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y);
    if (!g_pairedWindings || !finite || m_bandCount <= 0 || m_root >= 0 || m_contours.size() > kPairedContours ||
        !(a.y >= m_bandLow && a.y <= m_bandHigh && b.y >= m_bandLow && b.y <= m_bandHigh) ||
        BandOf(a.y) != BandOf(b.y)) {
        windingA = Winding(a.x, a.y);
        windingB = Winding(b.x, b.y);
        return;
    }
    const FPoint points[2] = {a, b};
    int32_t halves[2][kPairedContours] = {};
    bool listed[2][kPairedContours] = {};
    int32_t touched[2][kPairedContours];
    size_t touchedCount[2] = {0, 0};
    const float farX = std::max(a.x, b.x);
    const int32_t band = BandOf(a.y);
    for (int32_t i = m_bandStart[size_t(band)], end = m_bandStart[size_t(band) + 1]; i < end; ++i) {
        const Entry& entry = m_entries[size_t(m_bandList[size_t(i)])];
        if (entry.minX > farX)
            break;
        for (int k = 0; k < 2; ++k) {
            const float x = points[k].x, y = points[k].y;
            if (entry.minX > x || !(entry.minY <= y && entry.maxY >= y))
                continue;
            const int32_t h = WindingHalves(entry, x, y);
            if (h == 0)
                continue;
            const size_t contour = size_t(entry.contour);
            if (!listed[k][contour]) {
                listed[k][contour] = true;
                touched[k][touchedCount[k]++] = int32_t(contour);
            }
            halves[k][contour] += h;
        }
    }
    int16_t windings[2];
    for (int k = 0; k < 2; ++k) {
        const float x = points[k].x, y = points[k].y;
        int32_t sum = 0;
        for (size_t n = 0; n < touchedCount[k]; ++n) {
            const int32_t h = halves[k][size_t(touched[k][n])];
            const EngineBounds& bounds = m_contours[size_t(touched[k][n])];
            if (h != 0 && x >= bounds.minX && x <= bounds.maxX && y >= bounds.minY && y <= bounds.maxY)
                sum = std::clamp(sum + std::clamp(h / 2, -32768, 32767), -32768, 32767);
        }
        windings[k] = int16_t(sum);
    }
    windingA = windings[0];
    windingB = windings[1];
}

void SetPairedWindings(bool enabled) { g_pairedWindings = enabled; }

int16_t CWindingIndex::WindingBesideLines(double x, double y) const {
    return Sum(x, y, [&](const Entry& entry, auto held) {
        if (!entry.straight) {
            int32_t halves = 0;
            SegmentCrossings(entry.cubic, float(x), float(y), halves, 0);
            return halves;
        }
        const FPoint p0 = entry.cubic.p0, p3 = entry.cubic.p3;
        if constexpr (!decltype(held)::value) {
            if (!(y >= entry.minY && y <= entry.maxY))
                return 0;
        }
        if (p0.y == p3.y)
            return 0;
        // dx / dy from p0 to p3, taken here: few entries are asked.
        const double slope = (double(p3.x) - p0.x) / (double(p3.y) - p0.y);
        const double lineX = double(p0.x) + (y - p0.y) * slope;
        if (!(lineX < x))
            return 0;
        if (p3.y > p0.y)
            return (y > p0.y ? 1 : 0) + (y < p3.y ? 1 : 0);
        return -((y > p3.y ? 1 : 0) + (y < p0.y ? 1 : 0));
    });
}

void CContourWinding::Windings(FPoint a, FPoint b, int16_t& windingA, int16_t& windingB) const {
    if (m_index.has_value() || m_asked + 2 > kDirectQueries) {
        windingA = Winding(a.x, a.y);
        windingB = Winding(b.x, b.y);
        return;
    }
    m_asked += 2;
    const FPoint points[2] = {a, b};
    int16_t windings[2];
    ContourWindings<2>(m_contour, points, windings);
    windingA = windings[0];
    windingB = windings[1];
}

void CContourWinding::Windings(const FPoint (&points)[4], int16_t (&windings)[4]) const {
    if (m_index.has_value() || m_asked + 4 > kDirectQueries) {
        for (int i = 0; i < 4; ++i)
            windings[i] = Winding(points[i].x, points[i].y);
        return;
    }
    m_asked += 4;
    ContourWindings<4>(m_contour, points, windings);
}

int16_t CContourWinding::Winding(float x, float y) const {
    if (m_index.has_value())
        return m_index->Winding(x, y);
    if (++m_asked <= kDirectQueries)
        return ContourWinding(m_contour, x, y);
    m_index.emplace(m_contour);
    return m_index->Winding(x, y);
}

double SideClearance(const EngineCubic& cubic, const CWindingIndex& splitPath, float t, float offset, double ignored,
                     bool secondOnly) {
    FPoint one, two;
    if (!SidePoints(cubic, one, two, t, offset))
        return 1;
    EngineCubic c = cubic, left, right;
    CanonicalLine(c);
    SplitCubic(t, c, left, right);
    const FPoint p = right.p0;
    const double reach = std::hypot(double(one.x) - p.x, double(one.y) - p.y);
    if (!(reach > 0))
        return 1;
    const double ignoredFraction = ignored / reach;
    EngineBounds box = {p.x, p.y, p.x, p.y};
    if (!secondOnly)
        GrowBounds(box, one);
    GrowBounds(box, two);
    double clear = 1;
    splitPath.ForEachInBox(box, [&](const EngineCubic& segment) {
        const bool self = (IsSamePoint(segment.p0, c.p0) && IsSamePoint(segment.p3, c.p3)) ||
                          (IsSamePoint(segment.p0, c.p3) && IsSamePoint(segment.p3, c.p0));
        if (self)
            return;
        EngineCubic piece = segment;
        CanonicalLine(piece);
        const FPoint sides[2] = {two, one};
        for (int i = 0; i < (secondOnly ? 1 : 2); ++i) {
            const double at = FirstCrossing(piece, p, sides[i]);
            if (at > ignoredFraction)
                clear = std::min(clear, at);
        }
    });
    return clear;
}


namespace {

// Where the cubic is at t and which way it runs there, as the side points
// are placed from.
struct SideDirection {
    FPoint p;
    double dx, dy, length;
};

SideDirection SideDirectionAt(const EngineCubic& cubic, float t) {
    EngineCubic c = cubic;
    CanonicalLine(c);
    EngineCubic left, right;
    SplitCubic(t, c, left, right);
    const FPoint p = right.p0;
    FPoint toward = right.c1;
    if (IsSamePoint(toward, p))
        toward = IsSamePoint(right.c2, p) ? right.p3 : right.c2;
    const double dx = double(toward.x) - p.x;
    const double dy = double(toward.y) - p.y;
    return {p, dx, dy, std::fabs(dx) + std::fabs(dy)};
}

bool PlaceSidePoints(const SideDirection& d, float offset, FPoint& one, FPoint& two) {
    offset = std::max(offset, kMinSideOffset);
    if (!(d.length >= offset))
        return false;
    // y is normalised by 0.0025 + |dy|, not by the L1 length; the points
    // still land on their sides, and the classification is tuned to this.
    const double sx = offset * d.dx / d.length;
    const double sy = offset * d.dy / (kChordTolerance + std::fabs(d.dy));
    one = {float(d.p.x - sy), float(d.p.y + sx)};
    two = {float(d.p.x + sy), float(d.p.y - sx)};
    return true;
}

}  // namespace

bool SidePoints(const EngineCubic& cubic, FPoint& one, FPoint& two, float t, float offset) {
    return PlaceSidePoints(SideDirectionAt(cubic, t), offset, one, two);
}

void SidePoints(const EngineCubic& cubic, float t, const float (&offsets)[2], FPoint (&one)[2], FPoint (&two)[2],
                bool (&placed)[2]) {
    const SideDirection d = SideDirectionAt(cubic, t);
    for (int i = 0; i < 2; ++i)
        placed[i] = PlaceSidePoints(d, offsets[i], one[i], two[i]);
}

void SideClearances(const EngineCubic& cubic, const CWindingIndex& splitPath, float t, const float (&offsets)[2],
                    double ignored, double (&clear)[2]) {
    EngineCubic c = cubic;
    CanonicalLine(c);
    const SideDirection d = SideDirectionAt(c, t);
    const FPoint p = d.p;
    FPoint one[2], two[2];
    double ignoredFraction[2] = {0, 0};
    bool asked[2] = {false, false};
    EngineBounds boxes[2] = {};
    for (int i = 0; i < 2; ++i) {
        clear[i] = 1;
        if (!PlaceSidePoints(d, offsets[i], one[i], two[i]))
            continue;
        const double reach = std::hypot(double(one[i].x) - p.x, double(one[i].y) - p.y);
        if (!(reach > 0))
            continue;
        asked[i] = true;
        ignoredFraction[i] = ignored / reach;
        boxes[i] = {p.x, p.y, p.x, p.y};
        GrowBounds(boxes[i], two[i]);
    }
    if (!asked[0] && !asked[1])
        return;
    // One walk over a box holding both ways; each way takes only the
    // segments whose control box (the index's own) meets its own box, as
    // its own walk would visit.
    EngineBounds box = boxes[asked[0] ? 0 : 1];
    if (asked[0] && asked[1]) {
        GrowBounds(box, {boxes[1].minX, boxes[1].minY});
        GrowBounds(box, {boxes[1].maxX, boxes[1].maxY});
    }
    splitPath.ForEachInBox(box, [&](const EngineCubic& segment) {
        const bool self = (IsSamePoint(segment.p0, c.p0) && IsSamePoint(segment.p3, c.p3)) ||
                          (IsSamePoint(segment.p0, c.p3) && IsSamePoint(segment.p3, c.p0));
        if (self)
            return;
        const EngineBounds own = ControlBounds(segment);
        EngineCubic piece = segment;
        CanonicalLine(piece);
        for (int i = 0; i < 2; ++i) {
            const EngineBounds& b = boxes[i];
            if (!asked[i] || !(own.minX <= b.maxX && own.maxX >= b.minX && own.minY <= b.maxY && own.maxY >= b.minY))
                continue;
            const double at = FirstCrossing(piece, p, two[i]);
            if (at > ignoredFraction[i])
                clear[i] = std::min(clear[i], at);
        }
    });
}

void SetSideCarry(bool enabled) { g_sideCarry = enabled; }

void SetVertexCarry(bool enabled) { g_vertexCarry = enabled; }

void SetSideCarryGuard(bool enabled) { g_carryGuard = enabled; }

void SetWindingBands(bool enabled) { g_bands = enabled; }

void SetWindingBandSkips(bool enabled) { g_bandSkips = enabled; }

void SetContourLineChords(bool enabled) { g_lineChords = enabled; }

void SetSideCarryAudit(SideCarryAudit* audit) { g_carryAudit = audit; }

void ClassifyEdges(EngineGraph& graph, int mode, EnginePath* splitPath) {
    const CWindingIndex winding(splitPath);
    ClassifyEdges(graph, mode, winding);
}

void ClassifyEdges(EngineGraph& graph, int mode, const CWindingIndex& winding, bool careful) {
    ForEachRing(graph, [&](EngineRing& ring) {
        if (TakesPart(ring)) {
            SideCarry carry;
            carry.settled = graph.settled != 0;
            ForEachEdge(ring, [&](EngineEdge& e) {
                if (!IsExcluded(e) && mode != kWalkEvenOdd && HasSameStatusOnBothSides(e, mode, winding, carry, careful)) {
                    Exclude(e);
                    ExcludeCoincident(e);
                }
                if (!IsExcluded(e))
                    ExcludeDuplicates(e, mode);
            });
        }
        CheckAbort();
    });
    // Chains through points where only two edges meet stay connected. An
    // edge that a coincident one stands for stays out: with both in, a walk
    // arriving along one turns back along the other and never gets out.
    // The pass repeats until nothing changes: an edge let back in late in a
    // ring (its last edge, say) lets in the chain that follows it from the
    // ring's first edge, which one pass would leave cut off at a point where
    // a walk arrives and cannot go on.
    bool readmitted = true;
    while (readmitted) {
        readmitted = false;
        ForEachRing(graph, [&](EngineRing& ring) {
            ForEachEdge(ring, [&](EngineEdge& e) {
                if ((e.flags & kEdgeDuplicate) != 0 || !IsExcluded(e))
                    return;
                const bool previousKeeps = !IsExcluded(*e.previous) && !HasVertexPartners(*e.previous);
                const bool nextKeeps = !IsExcluded(*e.next) && !HasVertexPartners(e);
                if (previousKeeps || nextKeeps) {
                    e.flags &= ~kEdgeExcluded;
                    readmitted = true;
                }
            });
        });
    }
    ForEachRing(graph, [&](EngineRing& ring) { ForEachEdge(ring, [](EngineEdge& e) { e.flags &= ~kEdgeDuplicate; }); });
}

void ClearWalkMarks(EngineGraph& graph) {
    constexpr uint32_t kMarks = kEdgeFirstSideWalked | kEdgeSecondSideWalked | kEdgeExcluded;
    ForEachRing(graph, [](EngineRing& ring) { ForEachEdge(ring, [](EngineEdge& e) { e.flags &= ~kMarks; }); });
}

}  // namespace UPathEngine
