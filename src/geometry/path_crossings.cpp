#include "geometry/path_crossings.h"

#include <cmath>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/path_conditioning.h"
#include "geometry/path_graph.h"
#include "geometry/path_numeric.h"

namespace UPathEngine {
namespace {

// A point counts as near a control box within these, asymmetric on purpose:
// a quarter of the epsilon below the point, half of it above.
constexpr double kBoxSlackBelow = kEngineEpsilon / 4;
constexpr double kBoxSlackAbove = kEngineEpsilon / 2;
constexpr int kPointDepth = 20;
constexpr double kSameControls = 10 * kEngineEpsilon;
constexpr int kNewtonSteps = 18;
constexpr int kNewtonClampedSteps = 3;
constexpr double kNewtonConverged = 5e-5;
constexpr double kNewtonSingular = 1e-4;
constexpr double kWindowLow = 0.002;
constexpr double kWindowHigh = 0.998;
// Pieces visited by one subdivision search. Nearly coincident cubics can keep
// every box overlapping down to the leaves; past this the search gives up.
constexpr int kSubdivideVisits = 1 << 16;

struct Box {
    double minX, minY, maxX, maxY;
};

// fmin and fmax as the boxes use them: a NaN gives way to the other value,
// so a side is the least (or greatest) of the values that are numbers, in
// whatever order they are taken. Boxes are only compared, so which zero an
// equal pair gives is immaterial.
#if defined(__SSE2__)
// Per lane; the SSE forms give their second operand where either is a NaN.
__m128 LaneMin(__m128 a, __m128 b) {
    const __m128 bIsNaN = _mm_cmpunord_ps(b, b);
    return _mm_or_ps(_mm_and_ps(bIsNaN, a), _mm_andnot_ps(bIsNaN, _mm_min_ps(a, b)));
}
__m128 LaneMax(__m128 a, __m128 b) {
    const __m128 bIsNaN = _mm_cmpunord_ps(b, b);
    return _mm_or_ps(_mm_and_ps(bIsNaN, a), _mm_andnot_ps(bIsNaN, _mm_max_ps(a, b)));
}

Box ControlBox(const EngineCubic& c) {
    static_assert(sizeof(EngineCubic) == 8 * sizeof(float) && sizeof(Box) == 4 * sizeof(double));
    const float* points = reinterpret_cast<const float*>(&c);
    const __m128 first = _mm_loadu_ps(points);       // p0 and c1
    const __m128 second = _mm_loadu_ps(points + 4);  // c2 and p3
    __m128 low = LaneMin(first, second);
    low = LaneMin(low, _mm_movehl_ps(low, low));
    __m128 high = LaneMax(first, second);
    high = LaneMax(high, _mm_movehl_ps(high, high));
    Box box;
    _mm_storeu_pd(&box.minX, _mm_cvtps_pd(low));
    _mm_storeu_pd(&box.maxX, _mm_cvtps_pd(high));
    return box;
}
#else
inline float Min(float a, float b) { return b < a || std::isnan(a) ? b : a; }
inline float Max(float a, float b) { return b > a || std::isnan(a) ? b : a; }

Box ControlBox(const EngineCubic& c) {
    return {Min(Min(c.p0.x, c.c1.x), Min(c.c2.x, c.p3.x)), Min(Min(c.p0.y, c.c1.y), Min(c.c2.y, c.p3.y)),
            Max(Max(c.p0.x, c.c1.x), Max(c.c2.x, c.p3.x)), Max(Max(c.p0.y, c.c1.y), Max(c.c2.y, c.p3.y))};
}
#endif

bool BoxesOverlap(const Box& a, const Box& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

bool IsShortChord(const EngineCubic& c) {
    return std::fabs(double(c.p3.x) - c.p0.x) < kEngineEpsilon && std::fabs(double(c.p3.y) - c.p0.y) < kEngineEpsilon;
}

// B(t) by de Casteljau in doubles.
FPoint PointAt(const EngineCubic& c, double t) {
    EngineCubic left;
    EngineCubic right;
    SplitCubicRange(t, c, left, right);
    return left.p3;
}

void HalvePiece(const EngineCubicRange& piece, EngineCubicRange& left, EngineCubicRange& right) {
    const double middle = (piece.low + piece.high) * 0.5;
    SplitCubic(0.5f, piece.cubic, left.cubic, right.cubic);
    left.low = piece.low;
    left.high = middle;
    right.low = middle;
    right.high = piece.high;
}

bool IsInUnit(double v) { return v >= 0.0 && v <= 1.0; }
bool IsInWindow(double v) { return v > kWindowLow && v < kWindowHigh; }

double ControlDistance(FPoint a, FPoint b) { return std::fabs(double(a.x) - b.x) + std::fabs(double(a.y) - b.y); }

bool LiesOn(const EngineCubic& curve, FPoint point) {
    EngineCubicRange piece = {curve, 0.0, 1.0};
    return PointOnCubic(piece, point, 0, false);
}

FPoint Minus(FPoint a, FPoint b) { return {a.x - b.x, a.y - b.y}; }

// Sign of the turn from u to v (u x v): +1 counter-clockwise in x-right, y-up terms.
int Turn(FPoint u, FPoint v) { return -CrossSign(u.x, u.y, v.x, v.y); }

// Sign of u . v, exact: the cross sign against v turned a quarter.
int DotSign(FPoint u, FPoint v) { return CrossSign(u.x, u.y, v.y, -v.x); }

bool HasForwardHandles(const EngineCubic& c) {
    return DotSign(Minus(c.c1, c.p0), Minus(c.p3, c.p0)) >= 0 && DotSign(Minus(c.c2, c.p3), Minus(c.p0, c.p3)) >= 0;
}

bool IsZero(FPoint v) { return v.x == 0.0f && v.y == 0.0f; }

// True when b reaches into the corner that `a` makes at its end `shared`:
// a's far end lies on b, or a point of b lies strictly inside the sector
// spanned by the directions from the shared end to a's other points. A
// sector of half a turn or more cannot be told apart and counts as reached.
// A canonical line: controls on their own ends.
bool IsStraight(const EngineCubic& c) { return IsSamePoint(c.c1, c.p0) && IsSamePoint(c.c2, c.p3); }

bool ReachesInto(const EngineCubic& a, bool sharedIsStart, const EngineCubic& b) {
    const FPoint shared = sharedIsStart ? a.p0 : a.p3;
    const FPoint far = sharedIsStart ? a.p3 : a.p0;
    EngineCubicRange piece = {b, 0.0, 1.0};
    if (PointOnCubic(piece, far, 0))
        return true;
    // A line with its controls on their own ends has two equal directions
    // (the float difference far - shared, taken twice) and a zero one, a
    // point three zero ones: no turn, no fold, so no sector to reach into.
    if (IsStraight(a))
        return false;
    const FPoint directions[3] = {Minus(a.c1, shared), Minus(a.c2, shared), Minus(far, shared)};
    int first = -1;
    int last = -1;
    bool anyTurn = false;
    for (int i = 0; i < 3 && first < 0; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i == j || IsZero(directions[i]) || IsZero(directions[j]) || Turn(directions[i], directions[j]) <= 0)
                continue;
            anyTurn = true;
            bool spans = true;
            for (int k = 0; k < 3 && spans; ++k)
                if (!IsZero(directions[k]))
                    spans = Turn(directions[i], directions[k]) >= 0 && Turn(directions[k], directions[j]) >= 0;
            if (spans) {
                first = i;
                last = j;
                break;
            }
        }
    }
    if (first < 0) {
        if (anyTurn)
            return true;
        // All on one line: a sector without inside unless it folds back.
        FPoint reference = {0, 0};
        for (const FPoint& d : directions)
            if (!IsZero(d)) {
                if (IsZero(reference))
                    reference = d;
                else if (DotSign(reference, d) < 0)
                    return true;
            }
        return false;
    }
    const FPoint points[4] = {Minus(b.p0, shared), Minus(b.p3, shared), Minus(b.c2, shared), Minus(b.c1, shared)};
    for (const FPoint& p : points)
        if (Turn(directions[first], p) > 0 && Turn(p, directions[last]) > 0)
            return true;
    return false;
}

// u and v strictly on one side of the line p -> q.
bool OnOneSide(FPoint p, FPoint q, FPoint u, FPoint v) {
    const FPoint line = Minus(q, p);
    const int s1 = CrossSign(line.x, line.y, u.x - p.x, u.y - p.y);
    const int s2 = CrossSign(line.x, line.y, v.x - p.x, v.y - p.y);
    return s1 != 0 && s1 == s2;
}

bool g_commonEndSkip = true;

// Whether a's point at s lies within the snap distance of an end the two
// share exactly. The caller takes such a crossing for that end, where the
// two already meet, and cuts nothing; Newton's window is one of parameters,
// and beside a control a few thousandths from its end a parameter of 0.004
// lies well inside the snap distance, so the search could report the touch
// at the shared end and never look for a real crossing farther along.
bool IsNearEndOf(const EngineCubic& a, const EngineCubic& b, double s) {
    const FPoint crossing = PointAt(a, s);
    for (const FPoint& end : {a.p0, a.p3})
        if ((IsSamePoint(end, b.p0) || IsSamePoint(end, b.p3)) && IsWithinSnap(crossing, end))
            return true;
    return false;
}

// Two lines sharing an end meet nowhere else unless they overlap, which the
// caller handles; a curve may come back across the other.
bool SkipsCommonEnds(const EngineCubic& a, const EngineCubic& b) {
    return g_commonEndSkip && !(IsStraight(a) && IsStraight(b));
}

bool IsAtCommonEnd(const EngineCubic& a, const EngineCubic& b, double s) {
    return SkipsCommonEnds(a, b) && IsNearEndOf(a, b, s);
}

struct SubdivideSearch {
    int flags;
    int visitsLeft;
    // Halve only the larger piece where one is more than twice the other.
    bool balanced;
    // Ends the two cubics share exactly; near them a leaf is no crossing
    // (`leafSkip`) and pieces lying there are passed over (`boxSkip`).
    FPoint sharedEnds[2];
    int sharedCount;
    bool leafSkip;
    bool boxSkip;
};

// Every chord end of both pieces lies within the snap distance of an end
// the two share exactly: what crosses there is that end.
bool IsLeafAtCommonEnd(const SubdivideSearch& search, const EngineCubic& a, const EngineCubic& b) {
    for (int k = 0; search.leafSkip && k < search.sharedCount; ++k) {
        const FPoint end = search.sharedEnds[k];
        if (IsWithinSnap(a.p0, end) && IsWithinSnap(a.p3, end) && IsWithinSnap(b.p0, end) && IsWithinSnap(b.p3, end))
            return true;
    }
    return false;
}

bool g_sharedEndSkips = true;

// Both pieces lie within the snap distance of an end the two share: a
// crossing there would be placed at that end, which is a vertex of both
// already. Found first, it hid a crossing farther along (a line and a
// cubic leaving one vertex, crossing 1 unit out, were left so).
bool IsBesideSharedPoint(const SubdivideSearch& search, const Box& a, const Box& b) {
    for (int i = 0; search.boxSkip && i < search.sharedCount; ++i) {
        const FPoint p = search.sharedEnds[i];
        auto within = [p](const Box& box) {
            return box.minX > p.x - kSnapDistance && box.maxX < p.x + kSnapDistance &&
                   box.minY > p.y - kSnapDistance && box.maxY < p.y + kSnapDistance;
        };
        if (within(a) && within(b))
            return true;
    }
    return false;
}

bool g_balancedSubdivision = true;

double LargerSide(const Box& box) { return std::fmax(box.maxX - box.minX, box.maxY - box.minY); }

// The pieces touch a shared end that the near-end flags already account for.
bool IsAtSharedEnd(const SubdivideSearch& search, const EngineCubicRange& a, const EngineCubicRange& b) {
    const int flags = search.flags;
    return ((flags & 1) && a.high < kWindowLow && b.high < kWindowLow) ||
           ((flags & 2) && a.high < kWindowLow && b.low > kWindowHigh) ||
           ((flags & 4) && a.low > kWindowHigh && b.high < kWindowLow) ||
           ((flags & 8) && a.low > kWindowHigh && b.low > kWindowHigh);
}

bool TouchesSharedEndExactly(const SubdivideSearch& search, const EngineCubicRange& a, const EngineCubicRange& b) {
    const int flags = search.flags;
    return ((flags & 1) && (a.low == 0.0 || b.low == 0.0)) || ((flags & 2) && (a.low == 0.0 || b.high == 1.0)) ||
           ((flags & 4) && (a.high == 1.0 || b.low == 0.0)) || ((flags & 8) && (a.high == 1.0 || b.high == 1.0));
}

bool Subdivide(SubdivideSearch& search, EngineCubicRange& a, EngineCubicRange& b) {
    if (--search.visitsLeft < 0)
        return false;
    const Box boxA = ControlBox(a.cubic);
    const Box boxB = ControlBox(b.cubic);
    if (!BoxesOverlap(boxA, boxB) || IsAtSharedEnd(search, a, b) || IsBesideSharedPoint(search, boxA, boxB))
        return false;
    if (a.low != a.high && !(IsShortChord(a.cubic) && IsShortChord(b.cubic))) {
        EngineCubicRange aHalves[2] = {a, a};
        EngineCubicRange bHalves[2] = {b, b};
        // A piece kept whole stands in both halves' places: the pairs with
        // its second copy are not searched again.
        const bool halveA = !search.balanced || !(2 * LargerSide(boxA) < LargerSide(boxB));
        const bool halveB = !search.balanced || !(2 * LargerSide(boxB) < LargerSide(boxA));
        if (halveA)
            HalvePiece(a, aHalves[0], aHalves[1]);
        if (halveB)
            HalvePiece(b, bHalves[0], bHalves[1]);
        for (int i = 0; i < (halveA ? 2 : 1); ++i)
            for (int j = 0; j < (halveB ? 2 : 1); ++j)
                if (Subdivide(search, aHalves[i], bHalves[j])) {
                    a = aHalves[i];
                    b = bHalves[j];
                    return true;
                }
        return false;
    }
    if (TouchesSharedEndExactly(search, a, b) || IsLeafAtCommonEnd(search, a.cubic, b.cubic))
        return false;
    const EngineCubic& ca = a.cubic;
    const EngineCubic& cb = b.cubic;
    return !OnOneSide(ca.p0, ca.p3, cb.p0, cb.p3) || !OnOneSide(cb.p0, cb.p3, ca.p0, ca.p3);
}

// The first end of one curve that lies on the other: its parameter and the
// other's narrowed range. Returns false when no end does.
bool FindEndOnOther(const EngineCubic& a, const EngineCubic& b, double ranges[4]) {
    const struct {
        const EngineCubic& owner;
        FPoint point;
        double parameter;
        bool pointOfA;
    } kEnds[] = {{b, a.p0, 0.0, true}, {b, a.p3, 1.0, true}, {a, b.p0, 0.0, false}, {a, b.p3, 1.0, false}};
    for (const auto& end : kEnds) {
        EngineCubicRange piece = {end.owner, 0.0, 1.0};
        if (!PointOnCubic(piece, end.point, 0))
            continue;
        const int own = end.pointOfA ? 0 : 2;
        const int other = end.pointOfA ? 2 : 0;
        ranges[own] = ranges[own + 1] = end.parameter;
        ranges[other] = piece.low;
        ranges[other + 1] = piece.high;
        return true;
    }
    return false;
}

// Where the lines a and b, extended, cross, as parameters on each; false
// when they are parallel.
bool LineParameters(const EngineCubic& a, const EngineCubic& b, double& s, double& t) {
    const double ax = double(a.p3.x) - a.p0.x, ay = double(a.p3.y) - a.p0.y;
    const double bx = double(b.p3.x) - b.p0.x, by = double(b.p3.y) - b.p0.y;
    const double denominator = ax * by - ay * bx;
    if (denominator == 0.0)
        return false;
    const double ox = double(b.p0.x) - a.p0.x, oy = double(b.p0.y) - a.p0.y;
    s = (ox * by - oy * bx) / denominator;
    t = (ox * ay - oy * ax) / denominator;
    return true;
}

// Where the lines a and b cross, as parameters on each; false when they are
// parallel or cross outside either.
bool LineCrossing(const EngineCubic& a, const EngineCubic& b, double& s, double& t) {
    return LineParameters(a, b, s, t) && IsInUnit(s) && IsInUnit(t);
}

// For a line with its controls on their own ends, true when the point lies
// beyond every grown box the halving below could test. Halves of such a
// line stay in that form, each new end the float rounding of a midpoint, so
// the ends at depth k lie within k half-steps of float spacing of the line;
// a box of two such ends, grown by the slack, holds only points within
// three times that deviation, the piece's length and the slack's diagonal
// of the line. The bound rounds all of it up.
template <class Max>
bool IsFarFromStraightLine(const EngineCubic& c, FPoint point, Max&& max) {
    const double ax = c.p0.x, ay = c.p0.y;
    const double dx = double(c.p3.x) - ax, dy = double(c.p3.y) - ay;
    const double px = double(point.x) - ax, py = double(point.y) - ay;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0.0 ? (px * dx + py * dy) / lengthSquared : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double ex = px - t * dx, ey = py - t * dy;
    const double magnitude = max(max(std::fabs(ax), std::fabs(ay)), max(std::fabs(double(c.p3.x)), std::fabs(double(c.p3.y))));
    const double bound = 1.5 * kBoxSlackAbove + magnitude * 0x1p-17 + std::sqrt(lengthSquared) * 0x1p-20;
    // False on a NaN: the halving decides.
    return ex * ex + ey * ey > 1.01 * bound * bound;
}

bool IsFarFromLinePieces(const EngineCubic& c, FPoint point) {
    return IsStraight(c) && IsFarFromStraightLine(c, point, [](double a, double b) { return std::fmax(a, b); });
}

// The same for a straight line of finite ends, where the greatest of the
// magnitudes needs no care for NaN.
bool IsFarFromFiniteLine(const EngineCubic& c, FPoint point) {
    return IsFarFromStraightLine(c, point, [](double a, double b) { return a < b ? b : a; });
}

}  // namespace

void CanonicalLine(EngineCubic& cubic) {
    if (IsSamePoint(cubic.c1, cubic.c2) && (IsSamePoint(cubic.c1, cubic.p0) || IsSamePoint(cubic.c1, cubic.p3))) {
        cubic.c1 = cubic.p0;
        cubic.c2 = cubic.p3;
    }
}

bool SameCubic(const EngineCubic& a, const EngineCubic& b) {
    const bool forward = IsSamePoint(a.p0, b.p0) && IsSamePoint(a.p3, b.p3);
    const bool backward = IsSamePoint(a.p0, b.p3) && IsSamePoint(a.p3, b.p0);
    if (!forward && !backward)
        return false;
    if (forward && ControlDistance(a.c1, b.c1) + ControlDistance(a.c2, b.c2) < kSameControls)
        return true;
    if (backward && ControlDistance(a.c1, b.c2) + ControlDistance(a.c2, b.c1) < kSameControls)
        return true;
    // Where the shared ends lie within the snap distance of each other, every
    // point of a tiny edge between them lies on any loop through them: a
    // loop closed by a tiny line passed for that line, and its face walk
    // stopped open. There each must lie on the other.
    const bool loop = IsWithinSnap(a.p0, a.p3);
    const bool aOnB = LiesOn(b, PointAt(a, 0.5)) && LiesOn(b, PointAt(a, 0.25));
    if (aOnB && !loop)
        return true;
    if (loop && !aOnB)
        return false;
    return LiesOn(a, PointAt(b, 0.5)) && LiesOn(a, PointAt(b, 0.25));
}

bool SameEdge(const EngineEdge& a, const EngineEdge& b) {
    // No canonical form moves an end: edges that share no end, either way
    // round, are never the same, and most pairs asked share none.
    const bool forward = IsSamePoint(a.start, b.start) && IsSamePoint(a.end, b.end);
    const bool backward = IsSamePoint(a.start, b.end) && IsSamePoint(a.end, b.start);
    if (!forward && !backward)
        return false;
    EngineCubic ca = EdgeCubic(a);
    EngineCubic cb = EdgeCubic(b);
    CanonicalLine(ca);
    CanonicalLine(cb);
    return SameCubic(ca, cb);
}

bool SharedEndTest(const EngineCubic& a, const EngineCubic& b) {
    bool aAtStart;
    bool bAtStart;
    if (IsSamePoint(a.p0, b.p0)) {
        aAtStart = true;
        bAtStart = true;
    } else if (IsSamePoint(a.p0, b.p3)) {
        aAtStart = true;
        bAtStart = false;
    } else if (IsSamePoint(a.p3, b.p0)) {
        aAtStart = false;
        bAtStart = true;
    } else if (IsSamePoint(a.p3, b.p3)) {
        aAtStart = false;
        bAtStart = false;
    } else {
        return false;
    }
    if (!HasForwardHandles(a) || !HasForwardHandles(b))
        return false;
    return !ReachesInto(a, aAtStart, b) && !ReachesInto(b, bAtStart, a);
}

bool PointOnCubic(EngineCubicRange& piece, FPoint point, int depth, bool endRule) {
    const EngineCubic& c = piece.cubic;
    if (depth == 0 && endRule && (IsWithinSnap(point, c.p0) || IsWithinSnap(point, c.p3)))
        return false;
    const Box box = ControlBox(c);
    if (box.minX > point.x + kBoxSlackBelow || box.maxX < point.x - kBoxSlackAbove ||
        box.minY > point.y + kBoxSlackBelow || box.maxY < point.y - kBoxSlackAbove)
        return false;
    if (depth == 0 && IsFarFromLinePieces(c, point))
        return false;
    if (depth > kPointDepth)
        return true;
    EngineCubicRange left;
    EngineCubicRange right;
    HalvePiece(piece, left, right);
    if (PointOnCubic(left, point, depth + 1, endRule)) {
        piece = left;
        return true;
    }
    if (PointOnCubic(right, point, depth + 1, endRule)) {
        piece = right;
        return true;
    }
    return false;
}

namespace {

// CubicCoefficients for a straight line of finite ends (controls on their
// own ends): C1 - P0 is +0, so k[2] is +0, and subtracting it changes no bit.
void LineCoefficients(const EngineCubic& line, double x[4], double y[4]) {
    x[3] = line.p0.x;
    x[2] = 0.0;
    x[1] = 3.0 * (double(line.p3.x) - line.p0.x);
    x[0] = double(line.p3.x) - x[1] - x[3];
    y[3] = line.p0.y;
    y[2] = 0.0;
    y[1] = 3.0 * (double(line.p3.y) - line.p0.y);
    y[0] = double(line.p3.y) - y[1] - y[3];
}

bool g_packedNewton = true;

// Solves A(s) - B(t) = 0 with the Jacobian [A'(s), -B'(t)] by Cramer's rule,
// from the power-basis coefficients of both. The reference for the packed
// steps below.
bool NewtonOneLaneAtATime(const double ax[4], const double ay[4], const double bx[4], const double by[4], double& s,
                          double& t) {
    auto slope = [](const double k[4], double u) { return (3.0 * k[0] * u + 2.0 * k[1]) * u + k[2]; };
    for (int step = 0; step < kNewtonSteps; ++step) {
        const double fx = EvaluateCubic(ax, s) - EvaluateCubic(bx, t);
        const double fy = EvaluateCubic(ay, s) - EvaluateCubic(by, t);
        const double j11 = slope(ax, s);
        const double j12 = -slope(bx, t);
        const double j21 = slope(ay, s);
        const double j22 = -slope(by, t);
        const double determinant = j11 * j22 - j12 * j21;
        if (std::fabs(determinant) <= kNewtonSingular * std::fabs(j11 * j22))
            return false;
        const double ds = (j12 * fy - fx * j22) / determinant;
        const double dt = (j21 * fx - j11 * fy) / determinant;
        s += ds;
        t += dt;
        if (step < kNewtonClampedSteps) {
            s = s > 1.1 ? 0.9 : (s < -0.1 ? 0.1 : s);
            t = t > 1.1 ? 0.9 : (t < -0.1 ? 0.1 : t);
        } else if (!(s >= -0.1 && s <= 1.1 && t >= -0.1 && t <= 1.1)) {
            return false;
        }
        if (std::fabs(ds) < kNewtonConverged && std::fabs(dt) < kNewtonConverged)
            return true;
    }
    return false;
}

#if defined(__SSE2__)
// The same steps with x in the low lane and y in the high one: each lane
// takes the scalar operations in their order, so every value is the same bit
// for bit; the two divisions are one.
bool NewtonFromCoefficients(const double ax[4], const double ay[4], const double bx[4], const double by[4], double& s,
                            double& t) {
    if (!g_packedNewton)
        return NewtonOneLaneAtATime(ax, ay, bx, by, s, t);
    const __m128d a0 = _mm_set_pd(ay[0], ax[0]), a1 = _mm_set_pd(ay[1], ax[1]);
    const __m128d a2 = _mm_set_pd(ay[2], ax[2]), a3 = _mm_set_pd(ay[3], ax[3]);
    const __m128d b0 = _mm_set_pd(by[0], bx[0]), b1 = _mm_set_pd(by[1], bx[1]);
    const __m128d b2 = _mm_set_pd(by[2], bx[2]), b3 = _mm_set_pd(by[3], bx[3]);
    // 3 k[0] and 2 k[1] of the slopes.
    const __m128d a0x3 = _mm_mul_pd(_mm_set1_pd(3.0), a0), a1x2 = _mm_mul_pd(_mm_set1_pd(2.0), a1);
    const __m128d b0x3 = _mm_mul_pd(_mm_set1_pd(3.0), b0), b1x2 = _mm_mul_pd(_mm_set1_pd(2.0), b1);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d converged = _mm_set1_pd(kNewtonConverged);
    for (int step = 0; step < kNewtonSteps; ++step) {
        const __m128d vs = _mm_set1_pd(s), vt = _mm_set1_pd(t);
        const __m128d ea = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(a0, vs), a1), vs), a2), vs), a3);
        const __m128d eb = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(b0, vt), b1), vt), b2), vt), b3);
        const __m128d f = _mm_sub_pd(ea, eb);  // fx, fy
        // j11, j21 and j12, j22.
        const __m128d ja = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(a0x3, vs), a1x2), vs), a2);
        const __m128d jb = _mm_xor_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(b0x3, vt), b1x2), vt), b2), sign);
        // j11 j22 and j21 j12.
        const __m128d products = _mm_mul_pd(ja, _mm_shuffle_pd(jb, jb, 1));
        const double j11j22 = _mm_cvtsd_f64(products);
        const double determinant = j11j22 - _mm_cvtsd_f64(_mm_unpackhi_pd(products, products));
        if (std::fabs(determinant) <= kNewtonSingular * std::fabs(j11j22))
            return false;
        // j12 fy - fx j22 and j21 fx - j11 fy.
        const __m128d numerators = _mm_sub_pd(_mm_mul_pd(_mm_move_sd(ja, jb), _mm_shuffle_pd(f, f, 1)),
                                              _mm_mul_pd(f, _mm_shuffle_pd(jb, ja, 1)));
        const __m128d d = _mm_div_pd(numerators, _mm_set1_pd(determinant));
        s += _mm_cvtsd_f64(d);
        t += _mm_cvtsd_f64(_mm_unpackhi_pd(d, d));
        if (step < kNewtonClampedSteps) {
            s = s > 1.1 ? 0.9 : (s < -0.1 ? 0.1 : s);
            t = t > 1.1 ? 0.9 : (t < -0.1 ? 0.1 : t);
        } else if (!(s >= -0.1 && s <= 1.1 && t >= -0.1 && t <= 1.1)) {
            return false;
        }
        if (_mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, d), converged)) == 3)
            return true;
    }
    return false;
}
#else
bool NewtonFromCoefficients(const double ax[4], const double ay[4], const double bx[4], const double by[4], double& s,
                            double& t) {
    return NewtonOneLaneAtATime(ax, ay, bx, by, s, t);
}
#endif

bool NewtonIntersectLines(const EngineCubic& a, const EngineCubic& b, double& s, double& t) {
    double ax[4], ay[4], bx[4], by[4];
    LineCoefficients(a, ax, ay);
    LineCoefficients(b, bx, by);
    return NewtonFromCoefficients(ax, ay, bx, by, s, t);
}

}  // namespace

void SetPackedNewton(bool on) { g_packedNewton = on; }

void SetBalancedSubdivision(bool on) { g_balancedSubdivision = on; }

void SetSharedEndSkips(bool on) { g_sharedEndSkips = on; }

bool NewtonIntersect(const EngineCubic& a, const EngineCubic& b, double& s, double& t) {
    double ax[4], ay[4], bx[4], by[4];
    CubicCoefficients(a, ax, ay);
    CubicCoefficients(b, bx, by);
    return NewtonFromCoefficients(ax, ay, bx, by, s, t);
}

namespace {

// The last subdivision search ran out of visits before it settled.
bool g_subdivideExhausted = false;
bool g_copyCrossings = true;

}  // namespace

bool SubdivideIntersect(EngineCubicRange& a, EngineCubicRange& b, int depth, int& flags) {
    g_subdivideExhausted = false;
    SubdivideSearch search = {flags, kSubdivideVisits, false, {}, 0, false, false};
    if (depth == 0) {
        const EngineCubic& ca = a.cubic;
        const EngineCubic& cb = b.cubic;
        search.leafSkip = SkipsCommonEnds(ca, cb);
        search.boxSkip = g_sharedEndSkips;
        if (search.leafSkip || search.boxSkip)
            for (const FPoint& end : {ca.p0, ca.p3})
                if (IsSamePoint(end, cb.p0) || IsSamePoint(end, cb.p3))
                    search.sharedEnds[search.sharedCount++] = end;
        flags = (IsWithinSnap(ca.p0, cb.p0) ? 1 : 0) | (IsWithinSnap(ca.p0, cb.p3) ? 2 : 0) |
                (IsWithinSnap(ca.p3, cb.p0) ? 4 : 0) | (IsWithinSnap(ca.p3, cb.p3) ? 8 : 0);
        search.flags = flags;
        // Both ends of one curve near the other's ends: nothing in between to find.
        if ((flags & 3) == 3 || (flags & 12) == 12 || (flags & 5) == 5 || (flags & 10) == 10)
            return false;
        const struct {
            int flagMask;
            bool aEnd;
            FPoint point;
            double parameter;
        } kTouches[] = {{3, true, ca.p3, 1.0}, {12, true, ca.p0, 0.0}, {5, false, cb.p3, 1.0}, {10, false, cb.p0, 0.0}};
        for (const auto& touch : kTouches) {
            if ((flags & touch.flagMask) == 0)
                continue;
            EngineCubicRange piece = touch.aEnd ? b : a;
            if (!PointOnCubic(piece, touch.point, 0))
                continue;
            EngineCubicRange& own = touch.aEnd ? a : b;
            own.low = own.high = touch.parameter;
            (touch.aEnd ? b : a) = piece;
            return true;
        }
    }
    if (Subdivide(search, a, b))
        return true;
    // Halving both pieces alike, a short one beside a long one is cut into
    // as many pieces as the long one before their boxes part: a line of
    // 0.04 crossing a cubic of 5,000 overran the visits and its crossing
    // went uncut. Only where the budget ran out is the search made again,
    // halving the larger piece alone, so every other answer stands.
    if (search.visitsLeft < 0 && g_balancedSubdivision) {
        search.visitsLeft = kSubdivideVisits;
        search.balanced = true;
        if (Subdivide(search, a, b))
            return true;
    }
    g_subdivideExhausted = search.visitsLeft < 0;
    return false;
}

void SetCopyCrossings(bool on) { g_copyCrossings = on; }

namespace {

// Newton from the middle of both, once more from a clamped start when it
// converged outside either: true when it found a crossing inside both that
// is not at the ends of both.
template <class Newton>
bool NewtonFromMiddle(Newton&& newton, const EngineCubic& ca, const EngineCubic& cb, double& s, double& t) {
    if (!newton(ca, cb, s, t))
        return false;
    if (IsInUnit(s) && IsInUnit(t))
        return IsInWindow(s) || IsInWindow(t);
    s = s < 0.0 ? 0.1 : (s > 1.0 ? 0.9 : s);
    t = t < 0.0 ? 0.1 : (t > 1.0 ? 0.9 : t);
    return newton(ca, cb, s, t) && IsInUnit(s) && IsInUnit(t) && (IsInWindow(s) || IsInWindow(t));
}

bool g_declinedCrossing = false;
double g_declinedS = 0;
double g_declinedT = 0;

// The two lines meet, or come within rounding of meeting, somewhere the
// search reports no crossing: inside both but near an end of each, outside
// the window, with neither end on the other line. s and t are where.
bool MeetNearEnds(const EngineCubic& a, const EngineCubic& b, double& s, double& t) {
    constexpr double kSlack = 1e-9;
    return LineParameters(a, b, s, t) && s > -kSlack && s < 1 + kSlack && t > -kSlack && t < 1 + kSlack;
}

// Newton fails on two lines only when they are nearly parallel or meet
// outside both; the crossing of lines is solved directly, and halving nearly
// parallel lines would visit every piece pair. Failing that, an end lying on
// the other line (`findEnd` narrows the unit ranges to it) is the meeting.
enum class LineOutcome { kCrossing, kEndOnOther, kNone };
template <class FindEnd>
LineOutcome CrossLinesDirectly(const EngineCubic& ca, const EngineCubic& cb, double& s, double& t, double ranges[4],
                               FindEnd&& findEnd) {
    if (LineCrossing(ca, cb, s, t) && (IsInWindow(s) || IsInWindow(t))) {
        ranges[0] = ranges[1] = s;
        ranges[2] = ranges[3] = t;
        return LineOutcome::kCrossing;
    }
    ranges[0] = 0.0, ranges[1] = 1.0, ranges[2] = 0.0, ranges[3] = 1.0;
    if (findEnd())
        return LineOutcome::kEndOnOther;
    if (MeetNearEnds(ca, cb, g_declinedS, g_declinedT))
        g_declinedCrossing = true;
    return LineOutcome::kNone;
}

// The halves at the crossing: at the found parameters, or at the middle of
// the narrowed ranges. With `bEndsOnly` both halves of b are b whole: their
// outer ends are those of the cut.
// A point of the cubic and its derivative, in double precision.
void EvaluateCubic(const EngineCubic& c, double u, double point[2], double slope[2]) {
    const double v = 1 - u;
    const double p[4][2] = {{c.p0.x, c.p0.y}, {c.c1.x, c.c1.y}, {c.c2.x, c.c2.y}, {c.p3.x, c.p3.y}};
    for (int k = 0; k < 2; ++k) {
        point[k] = v * v * v * p[0][k] + 3 * v * v * u * p[1][k] + 3 * v * u * u * p[2][k] + u * u * u * p[3][k];
        slope[k] = 3 * (v * v * (p[1][k] - p[0][k]) + 2 * v * u * (p[2][k] - p[1][k]) + u * u * (p[3][k] - p[2][k]));
    }
}

// The side of b that a's point at u lies on (the sign of b' x (a(u) - b(t))
// at its foot t on b, found by Newton from `t`), and the distance there.
// False where the foot leaves b or Newton does not settle.
bool SideOfCopy(const EngineCubic& a, const EngineCubic& b, double u, double& t, double& side) {
    double pa[2], da[2], pb[2], db[2];
    EvaluateCubic(a, u, pa, da);
    for (int step = 0; step < 12; ++step) {
        EvaluateCubic(b, t, pb, db);
        const double norm = db[0] * db[0] + db[1] * db[1];
        if (!(norm > 0))
            return false;
        const double move = ((pa[0] - pb[0]) * db[0] + (pa[1] - pb[1]) * db[1]) / norm;
        t += move;
        if (!(t >= 0 && t <= 1))
            return false;
        if (std::fabs(move) < 1e-12)
            break;
    }
    EvaluateCubic(b, t, pb, db);
    side = (db[0] * (pa[1] - pb[1]) - db[1] * (pa[0] - pb[0])) / std::sqrt(db[0] * db[0] + db[1] * db[1]);
    return std::isfinite(side);
}

// Near copies: cubics that run within a few snap distances of each other
// cross at angles too fine for Newton's determinant test, and pairs of
// their pieces keep the halving busy until its visits run out before it
// reaches a crossing (two copies of a 9,000-long cubic 0.04 apart crossed
// three times uncut and their union came back empty). Where the halving
// ran out, the first crossing along a is found where a passes from one side
// of b to the other, its foot on b followed from sample to sample.
constexpr int kCopySamples = 256;
constexpr double kCopyReach = 8 * kSnapDistance;

bool CrossingAlongCopy(const EngineCubic& a, const EngineCubic& b, double& s, double& t) {
    // The foot of a's start: the nearest of b's samples, refined.
    double foot = 0, best = INFINITY;
    double pa[2], da[2], pb[2], db[2];
    EvaluateCubic(a, 0, pa, da);
    for (int i = 0; i <= kCopySamples; ++i) {
        EvaluateCubic(b, double(i) / kCopySamples, pb, db);
        const double d = std::hypot(pb[0] - pa[0], pb[1] - pa[1]);
        if (d < best) {
            best = d;
            foot = double(i) / kCopySamples;
        }
    }
    double before = 0;
    bool known = false;
    for (int i = 0; i <= kCopySamples; ++i) {
        const double u = double(i) / kCopySamples;
        double side = 0, next = foot;
        if (!SideOfCopy(a, b, u, next, side) || std::fabs(side) > kCopyReach) {
            known = false;
            continue;
        }
        if (known && (side > 0) != (before > 0) && std::fabs(next - foot) < 8.0 / kCopySamples) {
            // Halve the step down to where the side changes.
            double low = u - 1.0 / kCopySamples, high = u, lowFoot = foot;
            for (int step = 0; step < 48; ++step) {
                const double middle = (low + high) / 2;
                double middleFoot = lowFoot, middleSide = 0;
                if (!SideOfCopy(a, b, middle, middleFoot, middleSide))
                    break;
                if ((middleSide > 0) == (before > 0)) {
                    low = middle;
                    lowFoot = middleFoot;
                } else {
                    high = middle;
                }
            }
            s = (low + high) / 2;
            t = lowFoot;
            double side2 = 0;
            if (SideOfCopy(a, b, s, t, side2) && IsInUnit(s) && IsInUnit(t) && (IsInWindow(s) || IsInWindow(t)))
                return true;
        }
        before = side;
        foot = next;
        known = side != 0;
    }
    return false;
}

void CutAtCrossing(bool atParameters, double s, double t, const double ranges[4], const EngineCubic& ca,
                   const EngineCubic& cb, EngineCubic& aLeft, EngineCubic& aRight, EngineCubic& bLeft,
                   EngineCubic& bRight, bool bEndsOnly) {
    if (atParameters)
        SplitCubicRange(s, ca, aLeft, aRight);
    else
        SplitCubic(float((ranges[0] + ranges[1]) * 0.5), ca, aLeft, aRight);
    if (bEndsOnly)
        bLeft = bRight = cb;
    else if (atParameters)
        SplitCubicRange(t, cb, bLeft, bRight);
    else
        SplitCubic(float((ranges[2] + ranges[3]) * 0.5), cb, bLeft, bRight);
}

// Every coordinate of both lines finite: v * 0 is 0 for a finite v and NaN
// otherwise. Their controls lie on their ends, so the ends say it all.
bool AreFiniteLines(const EngineCubic& a, const EngineCubic& b) {
    return a.p0.x * 0.0f + a.p0.y * 0.0f + a.p3.x * 0.0f + a.p3.y * 0.0f + b.p0.x * 0.0f + b.p0.y * 0.0f +
               b.p3.x * 0.0f + b.p3.y * 0.0f ==
           0.0f;
}

// Which end of which line lies on the other, asked at most once each: the
// crossing search of two lines asks the same ends in its shared-end tests
// and again for the end that takes precedence. The answers are those of
// PointOnCubic on the whole other line, with its end rule.
class CLineEnds {
public:
    enum End { kStartOfA, kEndOfA, kStartOfB, kEndOfB };

    CLineEnds(const EngineCubic& a, const EngineCubic& b) : m_a(a), m_b(b) {}

    [[gnu::always_inline]] bool IsOnOther(End end) {
        const int bit = 1 << end;
        if ((m_asked & bit) == 0)
            Ask(end);
        return (m_on & bit) != 0;
    }
    // The other line's range holding the end, for an end on it.
    double Low(End end) const { return m_low[end]; }
    double High(End end) const { return m_high[end]; }

    // PointOnCubic at depth 0 for a straight finite line: its own three
    // rejections first, in any order (each alone answers false), the box
    // taken on the two ends it is made of (a finite side is the plain least
    // or greatest), and the halving only for a point they all let through,
    // which narrows [low, high] to the piece holding it.
    static bool IsOnLine(const EngineCubic& c, FPoint point, double& low, double& high) {
        if (IsBeyondLineBox(c, point))
            return false;
        if (IsWithinSnap(point, c.p0) || IsWithinSnap(point, c.p3) || IsFarFromFiniteLine(c, point))
            return false;
        EngineCubicRange piece = {c, 0.0, 1.0};
        if (!PointOnCubic(piece, point, 0))
            return false;
        low = piece.low;
        high = piece.high;
        return true;
    }

private:
    void Ask(End end) {
        m_asked |= 1 << end;
        const bool ofA = end == kStartOfA || end == kEndOfA;
        const EngineCubic& own = ofA ? m_a : m_b;
        if (IsOnLine(ofA ? m_b : m_a, end == kStartOfA || end == kStartOfB ? own.p0 : own.p3, m_low[end], m_high[end]))
            m_on |= 1 << end;
    }

    // The box test below on x and y together: MINPS and MAXPS pick as the
    // comparisons of the plain form do (the second operand where the first
    // is not less, or greater), the sides widen to doubles exactly, and the
    // sums and ordered comparisons are the same double operations.
    static bool IsBeyondLineBox(const EngineCubic& c, FPoint point) {
#if defined(__SSE2__)
        const __m128 p0 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&c.p0)));
        const __m128 p3 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&c.p3)));
        const __m128d low = _mm_cvtps_pd(_mm_min_ps(p0, p3)), high = _mm_cvtps_pd(_mm_max_ps(p3, p0));
        const __m128d at = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&point))));
        const __m128d beyond = _mm_or_pd(_mm_cmpgt_pd(low, _mm_add_pd(at, _mm_set1_pd(kBoxSlackBelow))),
                                         _mm_cmplt_pd(high, _mm_sub_pd(at, _mm_set1_pd(kBoxSlackAbove))));
        return _mm_movemask_pd(beyond) != 0;
#else
        const float minX = c.p0.x < c.p3.x ? c.p0.x : c.p3.x, maxX = c.p0.x < c.p3.x ? c.p3.x : c.p0.x;
        const float minY = c.p0.y < c.p3.y ? c.p0.y : c.p3.y, maxY = c.p0.y < c.p3.y ? c.p3.y : c.p0.y;
        return minX > point.x + kBoxSlackBelow || maxX < point.x - kBoxSlackAbove || minY > point.y + kBoxSlackBelow ||
               maxY < point.y - kBoxSlackAbove;
#endif
    }

    const EngineCubic& m_a;
    const EngineCubic& m_b;
    double m_low[4];
    double m_high[4];
    int m_asked = 0;
    int m_on = 0;
};

// FindEndOnOther from the asked ends, in its order.
bool FindEndOnOtherLine(CLineEnds& ends, double ranges[4]) {
    constexpr struct {
        CLineEnds::End end;
        double parameter;
        bool pointOfA;
    } kEnds[] = {{CLineEnds::kStartOfA, 0.0, true},
                 {CLineEnds::kEndOfA, 1.0, true},
                 {CLineEnds::kStartOfB, 0.0, false},
                 {CLineEnds::kEndOfB, 1.0, false}};
    for (const auto& end : kEnds) {
        if (!ends.IsOnOther(end.end))
            continue;
        const int own = end.pointOfA ? 0 : 2;
        const int other = end.pointOfA ? 2 : 0;
        ranges[own] = ranges[own + 1] = end.parameter;
        ranges[other] = ends.Low(end.end);
        ranges[other + 1] = ends.High(end.end);
        return true;
    }
    return false;
}

// The search below for two straight finite lines in canonical form, with
// what the cubic tests come to there: two lines are the same cubic exactly
// when their ends agree either way round (their controls then agree too),
// their handles always point forward, and the shared-end test comes down to
// neither far end lying on the other line. Every answer is the general
// route's, bit for bit.
// The search below finds nothing before it starts: the lines are twins, or
// share an end with neither far end on the other line.
bool AreApartAtSharedEnd(const EngineCubic& ca, const EngineCubic& cb, CLineEnds& ends) {
    const bool sameStarts = IsSamePoint(ca.p0, cb.p0);
    const bool sameEnds = IsSamePoint(ca.p3, cb.p3);
    const bool startOnEnd = IsSamePoint(ca.p0, cb.p3);
    const bool endOnStart = IsSamePoint(ca.p3, cb.p0);
    if ((sameStarts && sameEnds) || (startOnEnd && endOnStart))
        return true;
    if (!sameStarts && !startOnEnd && !endOnStart && !sameEnds)
        return false;
    // The far ends of the first shared pair, in the general test's order.
    const bool aAtStart = sameStarts || startOnEnd;
    const bool bAtStart = sameStarts || (!startOnEnd && endOnStart);
    return !ends.IsOnOther(aAtStart ? CLineEnds::kEndOfA : CLineEnds::kStartOfA) &&
           !ends.IsOnOther(bAtStart ? CLineEnds::kEndOfB : CLineEnds::kStartOfB);
}

bool IntersectLines(const EngineCubic& ca, const EngineCubic& cb, EngineCubic& aLeft, EngineCubic& aRight,
                    EngineCubic& bLeft, EngineCubic& bRight, bool bEndsOnly) {
    CLineEnds ends(ca, cb);
    if (AreApartAtSharedEnd(ca, cb, ends))
        return false;
    double s = 0.5;
    double t = 0.5;
    bool accepted = NewtonFromMiddle(NewtonIntersectLines, ca, cb, s, t);
    double ranges[4] = {s, s, t, t};
    if (!accepted) {
        const LineOutcome outcome = CrossLinesDirectly(ca, cb, s, t, ranges, [&] { return FindEndOnOtherLine(ends, ranges); });
        if (outcome == LineOutcome::kNone)
            return false;
        accepted = outcome == LineOutcome::kCrossing;
    }
    const bool endOnOther = FindEndOnOtherLine(ends, ranges);
    CutAtCrossing(accepted && !endOnOther, s, t, ranges, ca, cb, aLeft, aRight, bLeft, bRight, bEndsOnly);
    return true;
}

// The two in canonical form, when their control boxes meet.
bool CanonicalPair(const EngineCubic& a, const EngineCubic& b, EngineCubic& ca, EngineCubic& cb) {
    if (!BoxesOverlap(ControlBox(a), ControlBox(b)))
        return false;
    ca = a;
    cb = b;
    CanonicalLine(ca);
    CanonicalLine(cb);
    return true;
}

}  // namespace

void SetCommonEndSkip(bool enabled) { g_commonEndSkip = enabled; }

bool TakeDeclinedCrossing(double& s, double& t) {
    const bool declined = g_declinedCrossing;
    g_declinedCrossing = false;
    s = g_declinedS;
    t = g_declinedT;
    return declined;
}

bool JoinedLinesMeetOnlyThere(const EngineCubic& a, const EngineCubic& b) {
    if (!IsSamePoint(a.p3, b.p3) || IsSamePoint(a.p0, a.p3) || IsSamePoint(b.p0, b.p3) || !IsEitherLineForm(a) ||
        !IsEitherLineForm(b))
        return false;
    const EngineCubic ca = {a.p0, a.p0, a.p3, a.p3};
    const EngineCubic cb = {b.p0, b.p0, b.p3, b.p3};
    if (!AreFiniteLines(ca, cb))
        return false;
    // The boxes of finite lines hold their ends and so meet at the shared
    // one. Twins stop the search; otherwise the shared pair is the ends, no
    // start lying on the other's end, and the search asks the two starts.
    if (IsSamePoint(ca.p0, cb.p0))
        return true;
    double low = 0, high = 0;
    return !CLineEnds::IsOnLine(cb, ca.p0, low, high) && !CLineEnds::IsOnLine(ca, cb.p0, low, high);
}

bool IntersectCubics(const EngineCubic& a, const EngineCubic& b, EngineCubic& aLeft, EngineCubic& aRight,
                     EngineCubic& bLeft, EngineCubic& bRight, bool bEndsOnly) {
    // The note of a declined crossing is about this search alone.
    g_declinedCrossing = false;
    if (!BoxesOverlap(ControlBox(a), ControlBox(b)))
        return false;
    if (IsEitherLineForm(a) && IsEitherLineForm(b)) {
        const EngineCubic ca = {a.p0, a.p0, a.p3, a.p3};
        const EngineCubic cb = {b.p0, b.p0, b.p3, b.p3};
        if (AreFiniteLines(ca, cb))
            return IntersectLines(ca, cb, aLeft, aRight, bLeft, bRight, bEndsOnly);
    }
    EngineCubic ca = a;
    EngineCubic cb = b;
    CanonicalLine(ca);
    CanonicalLine(cb);
    return IntersectCanonicalCubics(ca, cb, aLeft, aRight, bLeft, bRight);
}

bool IntersectCubicsGenerally(const EngineCubic& a, const EngineCubic& b, EngineCubic& aLeft, EngineCubic& aRight,
                              EngineCubic& bLeft, EngineCubic& bRight) {
    EngineCubic ca;
    EngineCubic cb;
    return CanonicalPair(a, b, ca, cb) && IntersectCanonicalCubics(ca, cb, aLeft, aRight, bLeft, bRight);
}

bool IntersectCanonicalCubics(const EngineCubic& ca, const EngineCubic& cb, EngineCubic& aLeft, EngineCubic& aRight,
                              EngineCubic& bLeft, EngineCubic& bRight) {
    // Two lines joined at their ends, as a cut leaves the pieces before it:
    // they are not the same, their shared end is the only one, and the
    // shared-end test comes down to neither far end lying on the other.
    if (IsStraight(ca) && IsStraight(cb) && IsSamePoint(ca.p3, cb.p3) && !IsSamePoint(ca.p0, cb.p0) &&
        !IsSamePoint(ca.p0, ca.p3) && !IsSamePoint(cb.p0, cb.p3)) {
        EngineCubicRange onB = {cb, 0.0, 1.0};
        EngineCubicRange onA = {ca, 0.0, 1.0};
        if (!PointOnCubic(onB, ca.p0, 0) && !PointOnCubic(onA, cb.p0, 0))
            return false;
    }
    if (SameCubic(ca, cb) || SharedEndTest(ca, cb))
        return false;

    double s = 0.5;
    double t = 0.5;
    bool accepted = NewtonFromMiddle(NewtonIntersect, ca, cb, s, t);
    if (accepted && IsAtCommonEnd(ca, cb, s))
        accepted = false;
    // ranges: a low, a high, b low, b high
    double ranges[4] = {s, s, t, t};
    if (!accepted && IsStraight(ca) && IsStraight(cb)) {
        const LineOutcome outcome = CrossLinesDirectly(ca, cb, s, t, ranges, [&] { return FindEndOnOther(ca, cb, ranges); });
        if (outcome == LineOutcome::kNone)
            return false;
        accepted = outcome == LineOutcome::kCrossing;
    } else if (!accepted) {
        EngineCubicRange pieceA = {ca, 0.0, 1.0};
        EngineCubicRange pieceB = {cb, 0.0, 1.0};
        int flags = 0;
        if (!SubdivideIntersect(pieceA, pieceB, 0, flags)) {
            if (!g_subdivideExhausted || !g_copyCrossings || !CrossingAlongCopy(ca, cb, s, t))
                return false;
            pieceA = {ca, s, s};
            pieceB = {cb, t, t};
        }
        ranges[0] = pieceA.low;
        ranges[1] = pieceA.high;
        ranges[2] = pieceB.low;
        ranges[3] = pieceB.high;
        s = (pieceA.low + pieceA.high) * 0.5;
        t = (pieceB.low + pieceB.high) * 0.5;
        if (NewtonIntersect(ca, cb, s, t)) {
            s = (s < 0.0 && s > -kCrossingSnap) ? 0.0 : ((s > 1.0 && s < 1.0 + kCrossingSnap) ? 1.0 : s);
            t = (t < 0.0 && t > -kCrossingSnap) ? 0.0 : ((t > 1.0 && t < 1.0 + kCrossingSnap) ? 1.0 : t);
            if (IsInUnit(s) && IsInUnit(t) && (IsInWindow(s) || IsInWindow(t)) &&
                !IsAtCommonEnd(ca, cb, s)) {
                accepted = true;
                ranges[0] = ranges[1] = s;
                ranges[2] = ranges[3] = t;
            }
        }
    }
    const bool endOnOther = FindEndOnOther(ca, cb, ranges);
    CutAtCrossing(accepted && !endOnOther, s, t, ranges, ca, cb, aLeft, aRight, bLeft, bRight, false);
    return true;
}

}  // namespace UPathEngine
