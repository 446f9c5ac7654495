#include "geometry/path_distance.h"

#include <algorithm>
#include <cmath>

#include "geometry/path_engine.h"
#include "geometry/path_numeric.h"

namespace {

using UPathEngine::SquaredDistance;

// Starting bests: farther than any distance between float points that
// matters, and still finite when squared.
constexpr float kFarDistance = 1e20f;
constexpr double kFarSquared = 1e40;

// A leading coefficient beyond these cut-offs counts as 0.
constexpr double kQuarticCutoff = 1e20;

// BisectQuintic stops when the interval or the value is this small.
constexpr double kBisectWidth = 0.0001;
constexpr double kBisectValue = 0.001;
// Each step halves the interval, so a sub-interval of [0, 1] needs 14 steps;
// the cap only stops bounds that are not finite.
constexpr int kBisectMaxSteps = 64;

// Below these ratios to the largest lower coefficient, the leading term of
// the quintic's derivative is dropped before its roots are sought. In double
// precision, Ferrari's method loses roots once the quartic coefficient is
// about 1e-7 of the others, the cubic formula once the cubic one is about
// 1e-5 of them: a degree-elevated quadratic, whose cubic coefficient is
// rounding noise, lands exactly there. Over [0, 1] the dropped term moves the
// derivative by at most that fraction, so the nodes stay near the true
// extremes and the bisection, which runs on the full quintic, still finds
// each root.
constexpr double kNegligibleQuartic = 1e-5;
constexpr double kNegligibleCubic = 1e-3;

// Where a distance search stands: the best point so far and the point the
// enumeration has reached.
struct DistanceRecord {
    FPoint query;
    FPoint nearest;
    FPoint hint;
    float bestDistance;
    double bestSquared;
    FPoint current;
};

// k[0] t^5 + k[1] t^4 + ... + k[5], by Horner's rule.
double Quintic(const double (&k)[6], double t) {
    double value = k[0];
    for (int i = 1; i < 6; ++i)
        value = value * t + k[i];
    return value;
}

// Insertion sort: stays in bounds whatever the values, NaN included.
void SortAscending(float* values, int count) {
    for (int i = 1; i < count; ++i) {
        const float value = values[i];
        int j = i;
        while (j > 0 && values[j - 1] > value) {
            values[j] = values[j - 1];
            --j;
        }
        values[j] = value;
    }
}

// Adds the real roots of t^2 + b t + c to roots at count, returns the new
// count. The solver writes both slots even when it finds nothing.
int AppendQuadraticRoots(double b, double c, float* roots, int count) {
    float found[2] = {0.0f, 0.0f};
    const int16_t n = UPathEngine::SolveQuadratic(1.0, b, c, found);
    for (int i = 0; i < n; ++i)
        roots[count++] = found[i];
    return count;
}

// A smaller squared distance wins; an equal one only with a point strictly
// closer to the hint, which keeps a per-pixel caller's answer stable.
void OfferPoint(DistanceRecord& record, double squared, const FPoint& point) {
    if (squared < record.bestSquared) {
        record.bestSquared = squared;
        record.nearest = point;
    } else if (squared == record.bestSquared &&
               SquaredDistance(point, record.hint) < SquaredDistance(record.nearest, record.hint)) {
        record.nearest = point;
    }
}

// First pass: only the vertices, which gives the segments a bound to beat.
void VisitVertex(float x, float y, void* data) {
    DistanceRecord& record = *static_cast<DistanceRecord*>(data);
    if (record.bestSquared == 0.0)
        return;
    const FPoint point = {x, y};
    OfferPoint(record, SquaredDistance(point, record.query), point);
}

void VisitCurveEnd(float, float, float, float, float x, float y, void* data) {
    VisitVertex(x, y, data);
}

// Second pass: every segment from the current point.
void MeasureMove(float x, float y, void* data) {
    static_cast<DistanceRecord*>(data)->current = {x, y};
}

void OfferSegmentPoint(DistanceRecord& record, double squared, const FPoint& point) {
    OfferPoint(record, squared, point);
    record.bestDistance = float(std::sqrt(record.bestSquared));
}

void MeasureLine(float x, float y, void* data) {
    DistanceRecord& record = *static_cast<DistanceRecord*>(data);
    const FPoint end = {x, y};
    if (record.bestSquared != 0.0) {
        FPoint foot;
        const double squared = UPathEngine::SegmentDistance(record.current, end, record.query, foot);
        OfferSegmentPoint(record, squared, foot);
    }
    record.current = end;
}

void MeasureCurve(float c1x, float c1y, float c2x, float c2y, float x, float y, void* data) {
    DistanceRecord& record = *static_cast<DistanceRecord*>(data);
    const FPoint end = {x, y};
    if (record.bestSquared != 0.0) {
        const EngineCubic cubic = {record.current, {c1x, c1y}, {c2x, c2y}, end};
        bool exact = false;
        FPoint point;
        const double squared =
            UPathEngine::CurveDistance(exact, cubic, record.query, point, record.hint);
        OfferSegmentPoint(record, squared, point);
    }
    record.current = end;
}

// Drops the leading terms of the quartic g[0] t^4 + ... + g[4] that are too
// small for the closed-form solvers (see kNegligibleQuartic).
void DropNegligibleLead(double (&g)[5]) {
    const double belowQuartic =
        std::max({std::fabs(g[1]), std::fabs(g[2]), std::fabs(g[3]), std::fabs(g[4])});
    if (std::fabs(g[0]) > kNegligibleQuartic * belowQuartic)
        return;
    g[0] = 0.0;
    const double belowCubic = std::max({std::fabs(g[2]), std::fabs(g[3]), std::fabs(g[4])});
    if (std::fabs(g[1]) <= kNegligibleCubic * belowCubic)
        g[1] = 0.0;
}

// Roots in [0, 1] of the quintic k: its extremes (the roots of its
// derivative) cut [0, 1] into monotone intervals; an interval ending on an
// exact zero gives that node, one whose ends differ in sign is bisected.
int QuinticRootsInUnit(const double (&k)[6], double (&found)[5]) {
    double g[5] = {5.0 * k[0], 4.0 * k[1], 3.0 * k[2], 2.0 * k[3], k[4]};
    DropNegligibleLead(g);
    float extremes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int16_t extremeCount = UPathEngine::SolveQuartic(g[0], g[1], g[2], g[3], g[4], extremes);
    double nodes[6];
    int nodeCount = 0;
    nodes[nodeCount++] = 0.0;
    for (int i = 0; i < extremeCount; ++i) {
        if (extremes[i] > 0.0f && extremes[i] < 1.0f)
            nodes[nodeCount++] = extremes[i];
    }
    nodes[nodeCount++] = 1.0;
    int count = 0;
    double lowValue = Quintic(k, nodes[0]);
    for (int i = 0; i + 1 < nodeCount; ++i) {
        const double highValue = Quintic(k, nodes[i + 1]);
        if (highValue == 0.0) {
            found[count++] = nodes[i + 1];
        } else if ((lowValue < 0.0 && highValue > 0.0) || (lowValue > 0.0 && highValue < 0.0)) {
            found[count++] =
                UPathEngine::BisectQuintic(k, nodes[i], nodes[i + 1], highValue - lowValue);
        }
        lowValue = highValue;
    }
    return count;
}

// Candidate parameters of DistanceToCurve along one axis: where the axis
// coordinate equals the query's.
void TryAxisCrossings(const double axis[4], float target, const double x[4], const double y[4],
                      const FPoint& q, double& best, float& t) {
    float roots[3] = {0.0f, 0.0f, 0.0f};
    const int16_t count = UPathEngine::SolveCubic(axis[0], axis[1], axis[2], axis[3] - target, roots);
    for (int i = 0; i < count; ++i) {
        const double root = roots[i];
        if (!(root >= 0.0 && root <= 1.0))
            continue;
        const double dx = UPathEngine::EvaluateCubic(x, root) - q.x;
        const double dy = UPathEngine::EvaluateCubic(y, root) - q.y;
        const double along = UPathEngine::EvaluateCubic(axis, root) - target;
        if (!(std::fabs(along) < best))
            continue;
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (distance < best) {
            best = distance;
            t = roots[i];
        }
    }
}

bool IsStraightCubic(const EngineCubic& cubic) {
    return UPathEngine::IsSamePoint(cubic.c2, cubic.p3) &&
           (UPathEngine::IsSamePoint(cubic.c1, cubic.c2) || UPathEngine::IsSamePoint(cubic.c1, cubic.p0));
}

}  // namespace

namespace UPathEngine {

float DistanceToPoint(EnginePath* path, float x, float y, FPoint& hintNearest) {
    DistanceRecord record = {{x, y}, hintNearest, hintNearest, kFarDistance, kFarSquared, {0, 0}};

    EnumerateCallbacks vertices;
    vertices.moveTo = VisitVertex;
    vertices.lineTo = VisitVertex;
    vertices.curveTo = VisitCurveEnd;
    Enumerate(path, vertices, &record);
    record.bestDistance = float(std::sqrt(record.bestSquared));

    EnumerateCallbacks segments;
    segments.moveTo = MeasureMove;
    segments.lineTo = MeasureLine;
    segments.curveTo = MeasureCurve;
    Enumerate(path, segments, &record);

    hintNearest = record.nearest;
    return record.bestDistance;
}

// With the power basis a t^3 + b t^2 + c t + d per axis and d' = d - q, the
// derivative of |B(t) - q|^2 / 2 is the quintic
//   k5 = 3 a.a, k4 = 5 a.b, k3 = 4 a.c + 2 b.b, k2 = 3 (b.c + a.d'),
//   k1 = c.c + 2 b.d', k0 = c.d'.
double CurveDistance(bool& exact, const EngineCubic& cubic, const FPoint& q, FPoint& nearest,
                     const FPoint& hint) {
    exact = false;
    double x[4];
    double y[4];
    CubicCoefficients(cubic, x, y);
    const double dx = x[3] - q.x;
    const double dy = y[3] - q.y;
    const double k[6] = {3.0 * (x[0] * x[0] + y[0] * y[0]),
                         5.0 * (x[0] * x[1] + y[0] * y[1]),
                         4.0 * (x[0] * x[2] + y[0] * y[2]) + 2.0 * (x[1] * x[1] + y[1] * y[1]),
                         3.0 * (x[1] * x[2] + x[0] * dx + y[1] * y[2] + y[0] * dy),
                         x[2] * x[2] + 2.0 * x[1] * dx + y[2] * y[2] + 2.0 * y[1] * dy,
                         x[2] * dx + y[2] * dy};

    double best = SquaredDistance(cubic.p0, q);
    nearest = cubic.p0;
    const double endSquared = SquaredDistance(cubic.p3, q);
    if (endSquared < best) {
        best = endSquared;
        nearest = cubic.p3;
    }
    if (k[0] == 0.0 && k[1] == 0.0 && k[2] == 0.0 && k[3] == 0.0 && k[4] == 0.0 && k[5] == 0.0) {
        exact = true;
        return best;
    }

    double candidates[5];
    int candidateCount = 0;
    if (k[0] != 0.0) {
        candidateCount = QuinticRootsInUnit(k, candidates);
    } else {
        float roots[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const int16_t count = SolveQuartic(k[1], k[2], k[3], k[4], k[5], roots);
        for (int i = 0; i < count; ++i) {
            if (roots[i] > 0.0f && roots[i] < 1.0f)
                candidates[candidateCount++] = roots[i];
        }
    }

    for (int i = 0; i < candidateCount; ++i) {
        const double t = candidates[i];
        const FPoint point = {float(EvaluateCubic(x, t)), float(EvaluateCubic(y, t))};
        const double squared = SquaredDistance(point, q);
        if (squared < best) {
            best = squared;
            nearest = point;
        } else if (squared == best && !IsSamePoint(point, nearest) &&
                   SquaredDistance(point, hint) < SquaredDistance(nearest, hint)) {
            nearest = point;
        }
    }
    return best;
}

// Ferrari: with the equation made monic and y a real root of the resolvent
//   y^3 - c y^2 + (b d - 4 e) y + (4 c e - b^2 e - d^2) = 0,
// (t^2 + b/2 t + y/2)^2 = (R t + S)^2 with R^2 = b^2/4 - c + y,
// S^2 = y^2/4 - e and 2 R S = b y/2 - d, so the roots are those of
// t^2 + (b/2 + R) t + (y/2 + S) and t^2 + (b/2 - R) t + (y/2 - S).
int16_t SolveQuartic(double a, double b, double c, double d, double e, float roots[4]) {
    const double cutoff = kQuarticCutoff * std::fabs(a);
    if (a == 0.0 || std::fabs(b) > cutoff || std::fabs(c) > cutoff || std::fabs(d) > cutoff ||
        std::fabs(e) > cutoff) {
        roots[3] = 0.0f;
        const int16_t count = SolveCubic(b, c, d, e, roots);
        SortAscending(roots, count);
        return count;
    }
    b /= a;
    c /= a;
    d /= a;
    e /= a;
    float resolvent[3] = {0.0f, 0.0f, 0.0f};
    const int16_t resolventCount =
        SolveCubic(1.0, -c, b * d - 4.0 * e, 4.0 * c * e - b * b * e - d * d, resolvent);
    if (resolventCount == 0)
        return 0;
    // R must be real. The largest resolvent root always makes R^2 >= 0, so
    // it serves when the first does not; what stays below 0 is rounding.
    double y = resolvent[0];
    double rSquared = b * b / 4.0 - c + y;
    if (rSquared < 0.0) {
        y = *std::max_element(resolvent, resolvent + resolventCount);
        rSquared = std::max(0.0, b * b / 4.0 - c + y);
    }
    const double sSquared = y * y / 4.0 - e;
    const double twoRS = b * y / 2.0 - d;
    // Take the root of the larger square and derive the other from 2 R S:
    // dividing by an R near 0 would lose the pair of roots it hides.
    double r = 0.0;
    double s = 0.0;
    if (rSquared > 0.0 && rSquared >= sSquared) {
        r = std::sqrt(rSquared);
        s = twoRS / (2.0 * r);
    } else if (sSquared > 0.0) {
        s = std::sqrt(sSquared);
        r = twoRS / (2.0 * s);
    } else if (!(sSquared == 0.0)) {
        // R = 0 and S^2 < 0: the square of a real quadratic would be negative.
        return 0;
    }
    int count = AppendQuadraticRoots(b / 2.0 + r, y / 2.0 + s, roots, 0);
    count = AppendQuadraticRoots(b / 2.0 - r, y / 2.0 - s, roots, count);
    SortAscending(roots, count);
    return int16_t(count);
}

double BisectQuintic(const double (&k)[6], double low, double high, double rising) {
    double middle = (low + high) * 0.5;
    if (high - low < kBisectWidth)
        return middle;
    for (int step = 0; step < kBisectMaxSteps; ++step) {
        const double value = Quintic(k, middle);
        if (!(std::fabs(value) > kBisectValue))
            break;
        const bool belowRoot = rising >= 0.0 ? value < 0.0 : value > 0.0;
        if (belowRoot)
            low = middle;
        else
            high = middle;
        middle = (low + high) * 0.5;
        if (high - low < kBisectWidth)
            break;
    }
    return middle;
}

double DistanceToCurve(const EngineCubic& cubic, const FPoint& q, float& t, float limit) {
    const float minX = std::min({cubic.p0.x, cubic.c1.x, cubic.c2.x, cubic.p3.x});
    const float maxX = std::max({cubic.p0.x, cubic.c1.x, cubic.c2.x, cubic.p3.x});
    const float minY = std::min({cubic.p0.y, cubic.c1.y, cubic.c2.y, cubic.p3.y});
    const float maxY = std::max({cubic.p0.y, cubic.c1.y, cubic.c2.y, cubic.p3.y});
    if (q.x < minX || q.x > maxX || q.y < minY || q.y > maxY)
        return limit;
    if (IsStraightCubic(cubic))
        return LineAxisDistance(cubic, q, t, limit);
    double x[4];
    double y[4];
    CubicCoefficients(cubic, x, y);
    double best = limit;
    TryAxisCrossings(x, q.x, x, y, q, best, t);
    TryAxisCrossings(y, q.y, x, y, q, best, t);
    return best;
}

double LineAxisDistance(const EngineCubic& cubic, const FPoint& q, float& t, float limit) {
    const double dx = double(cubic.p3.x) - cubic.p0.x;
    const double dy = double(cubic.p3.y) - cubic.p0.y;
    double along = -1.0;
    if (std::fabs(dx) > std::fabs(dy))
        along = (double(q.x) - cubic.p0.x) / dx;
    else if (dy != 0.0)
        along = (double(q.y) - cubic.p0.y) / dy;
    else if (IsSamePoint(q, cubic.p0))
        along = 0.0;
    if (!(along >= 0.0 && along <= 1.0))
        return limit;
    const double ex = double(q.x) - (cubic.p0.x + along * dx);
    const double ey = double(q.y) - (cubic.p0.y + along * dy);
    const double distance = std::sqrt(ex * ex + ey * ey);
    if (distance < limit)
        t = float(along);
    return distance;
}

}  // namespace UPathEngine
