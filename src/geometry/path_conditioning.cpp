/*
 * Brings cubics into a canonical form, decides which are too small to keep or may cross
 * themselves, and cuts them. For a possible loop, NeedsLoopSplit examines the control polygon,
 * FindLoopSplitParam picks the slowest point, and SplitSegmentAt cuts there and links the new
 * piece into the contour. Cuts are computed in doubles and rounded to float when stored, and both
 * halves receive the same rounded cut point, so they join exactly. InsertSplitSegment alone
 * changes a contour or allocates a record.
 */
#include "geometry/path_conditioning.h"

#include <cmath>

#include "geometry/path_arena.h"
#include "geometry/path_engine.h"
#include "geometry/path_numeric.h"

namespace UPathEngine {
namespace {

// A cubic that returns to its start with every control this close is a dot.
constexpr float kClosedDotTolerance = 0.05f;
// Keeps a cut away from the ends: at t = 0.001 the left piece would cover a thousandth of the
// parameter range, so that cut is refused.
constexpr double kSplitWindowLow = 0.002;
constexpr double kSplitWindowHigh = 0.998;

// Within the tolerance on both sides, the difference rounded to float.
bool IsWithin(FPoint origin, FPoint p, float tolerance) {
    // A NaN difference fails every comparison, so such a point counts as not within.
    const float dx = origin.x - p.x;
    const float dy = origin.y - p.y;
    return -tolerance < dx && dx < tolerance && -tolerance < dy && dy < tolerance;
}

// Coefficients run from the highest power down: {1, 0, 0, 0, 2} at t = 2 gives 16 + 2 = 18.
double Horner(const double k[5], double t) { return (((k[0] * t + k[1]) * t + k[2]) * t + k[3]) * t + k[4]; }

FPoint ToPoint(double x, double y) { return {float(x), float(y)}; }

}  // namespace

void NormalizeControls(EngineCubic& cubic) {
    if (IsSamePoint(cubic.c1, cubic.c2)) {
        // Already in line form. Equal controls that lie on neither end fall through to the chord
        // test below.
        if (IsSamePoint(cubic.c2, cubic.p3))
            return;
        if (IsSamePoint(cubic.c1, cubic.p0)) {
            cubic.c1 = cubic.p3;
            cubic.c2 = cubic.p3;
            return;
        }
    }
    // Each control sits on its own end, so moving the first one is enough to reach line form.
    if (IsSamePoint(cubic.p0, cubic.c1) && IsSamePoint(cubic.c2, cubic.p3)) {
        cubic.c1 = cubic.p3;
        return;
    }
    // The controls sit on the opposite ends; the curve still runs along the chord.
    if (IsSamePoint(cubic.p0, cubic.c2) && IsSamePoint(cubic.c1, cubic.p3)) {
        cubic.c2 = cubic.p3;
        return;
    }
    // The test is against the infinite line, so controls beyond an end are pulled back too: from
    // (0, 0) to (10, 0), controls at (15, 0) and (12, 0) both become (10, 0). A cubic whose ends
    // coincide has no chord, fails the test and keeps its controls.
    if (IsOnChordLine(cubic.p0, cubic.p3, cubic.c1) && IsOnChordLine(cubic.p0, cubic.p3, cubic.c2)) {
        cubic.c1 = cubic.p3;
        cubic.c2 = cubic.p3;
    }
}

bool IsTinyCubic(const EngineCubic& cubic, float tolerance) {
    return IsWithin(cubic.p0, cubic.c1, tolerance) && IsWithin(cubic.p0, cubic.c2, tolerance) &&
           IsWithin(cubic.p0, cubic.p3, tolerance);
}

bool IsDroppedSegment(const EngineCubic& cubic, FPoint contourStart) {
    // The wider tolerance applies only when the ends coincide exactly: controls 0.03 away are
    // dropped here, while with distinct ends every point must lie within 0.005.
    if (IsSamePoint(cubic.p3, cubic.p0) && IsTinyCubic(cubic, kClosedDotTolerance))
        return true;
    if (!IsTinyCubic(cubic, kDotTolerance))
        return false;
    // A tiny last step onto the start still closes the contour exactly.
    const bool closesContour = !IsSamePoint(cubic.p3, cubic.p0) && IsSamePoint(cubic.p3, contourStart);
    return !closesContour;
}

bool NeedsLoopSplit(const EngineCubic& cubic) {
    // With a control practically on its own end, the cubic is taken as free of loops.
    if (IsNearPoint(cubic.p0, cubic.c1) || IsNearPoint(cubic.p3, cubic.c2))
        return false;
    // Crossed control arms alone are not enough; the two area measures must agree. Only the left
    // one is padded, so near ties go towards a split.
    if (ControlsCross(cubic) && TriangleArea(cubic.p3, cubic.c2, cubic.c1, float(kEngineEpsilon)) >=
                                    TriangleArea(cubic.p3, cubic.p0, cubic.c1, 0.0f))
        return true;
    if (EndInsideHull(cubic.p0, cubic.c1, cubic.c2, cubic.p3))
        return true;
    // The same test on the reversed cubic, which traces the same curve from the other end.
    return EndInsideHull(cubic.p3, cubic.c2, cubic.c1, cubic.p0);
}

// P0 and C1 strictly on opposite sides of the line P3-C2, and P3 and C2
// strictly on opposite sides of the line P0-C1.
bool ControlsCross(const EngineCubic& cubic) {
    const float ux = cubic.c2.x - cubic.p3.x;
    const float uy = cubic.c2.y - cubic.p3.y;
    const int s1 = CrossSign(ux, uy, cubic.p0.x - cubic.p3.x, cubic.p0.y - cubic.p3.y);
    const int s2 = CrossSign(ux, uy, cubic.c1.x - cubic.p3.x, cubic.c1.y - cubic.p3.y);
    // A zero sign means a point on the line itself, which does not count as a crossing. With P0
    // (0, 0), C1 (10, 10), C2 (0, 10) and P3 (10, 0), both pairs of signs differ and the arms
    // cross.
    if (s1 == 0 || s2 == 0 || s1 == s2)
        return false;
    const float vx = cubic.c1.x - cubic.p0.x;
    const float vy = cubic.c1.y - cubic.p0.y;
    const int s3 = CrossSign(vx, vy, cubic.p3.x - cubic.p0.x, cubic.p3.y - cubic.p0.y);
    const int s4 = CrossSign(vx, vy, cubic.c2.x - cubic.p0.x, cubic.c2.y - cubic.p0.y);
    return s3 != 0 && s4 != 0 && s3 != s4;
}

// p3 inside the control triangle and inside one of four wedges next to c1.
bool EndInsideHull(FPoint p0, FPoint c1, FPoint c2, FPoint p3) {
    // All four wedges lie inside this triangle, so a miss here settles the answer.
    if (!IsInTriangle(p0, c1, c2, p3))
        return false;
    if (IsInTriangle(c1, c2, Lerp(c1, p0, 0.25f), p3))
        return true;
    if (IsInTriangle(c1, p0, Lerp(c1, c2, 0.25f), p3))
        return true;
    // The first two wedges hug the arms and the last two fill the corner between them. With c1 (0,
    // 0), p0 (4, 0) and c2 (0, 4), a p3 at (1, 1) is caught here, while (1.5, 1.5) is inside the
    // triangle but in no wedge.
    if (IsInTriangle(c1, Lerp(c1, c2, 0.75f), Lerp(c1, p0, 0.5f), p3))
        return true;
    return IsInTriangle(c1, Lerp(c1, c2, 0.5f), Lerp(c1, p0, 0.75f), p3);
}

double TriangleArea(FPoint a, FPoint b, FPoint c, float pad) {
    const float cax = c.x - a.x;
    const float bay = b.y - a.y;
    const float bax = b.x - a.x;
    const float cay = c.y - a.y;
    const double v = std::fabs(double(cax) * bay - double(bax) * cay / 2.0);
    if (pad == 0.0f)
        return v;
    // Padding the root makes the pad act as a length: v = 4 with a pad of 0.5 gives 2.5 squared,
    // 6.25.
    const double root = std::sqrt(v) + pad;
    return root * root;
}

bool IsNearPoint(FPoint a, FPoint b) {
    return std::fabs(double(a.x) - b.x) + std::fabs(double(a.y) - b.y) < kEngineEpsilon;
}

FPoint Lerp(FPoint a, FPoint b, float t) {
    return ToPoint(a.x + (double(b.x) - a.x) * t, a.y + (double(b.y) - a.y) * t);
}

// The squared speed S(t) = |B'(t)|^2 is a quartic; its least value inside
// (0, 1) sits at a root of S'(t).
float FindLoopSplitParam(const EngineCubic& cubic) {
    double x[4];
    double y[4];
    CubicCoefficients(cubic, x, y);
    // B'(t) is u t^2 + v t + w in each coordinate; squaring and adding the two gives the quartic
    // below, highest power first.
    const double ux = 3.0 * x[0], vx = 2.0 * x[1], wx = x[2];
    const double uy = 3.0 * y[0], vy = 2.0 * y[1], wy = y[2];
    const double speed[5] = {ux * ux + uy * uy, 2.0 * (ux * vx + uy * vy),
                             2.0 * (ux * wx + uy * wy) + vx * vx + vy * vy, 2.0 * (vx * wx + vy * wy),
                             wx * wx + wy * wy};
    float roots[3];
    const int count = SolveCubic(4.0 * speed[0], 3.0 * speed[1], 2.0 * speed[2], speed[3], roots);
    float best = 0.5f;
    double bestSpeed = 0.0;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const float t = roots[i];
        // Written as a negation so that a NaN root is skipped as well.
        if (!(t > 0.0f && t < 1.0f))
            continue;
        const double value = Horner(speed, t);
        // The roots include maxima of the speed, so the values are compared. The first root kept
        // is taken regardless, because the initial bestSpeed is not a real value.
        if (kept == 0 || value < bestSpeed) {
            best = t;
            bestSpeed = value;
        }
        ++kept;
    }
    return best;
}

namespace {

// One level of de Casteljau between p and q: the point at t, or the midpoint
// by halving, which rounds differently from p + 0.5 (q - p).
double Between(double p, double q, double t, bool halve) { return halve ? (p + q) * 0.5 : p + t * (q - p); }

void CutAt(double t, bool halve, const EngineCubic& cubic, EngineCubic& left, EngineCubic& right) {
    const EngineCubic source = cubic;  // left or right may alias the source
    const double px[4] = {source.p0.x, source.c1.x, source.c2.x, source.p3.x};
    const double py[4] = {source.p0.y, source.c1.y, source.c2.y, source.p3.y};
    double ax[3], ay[3], bx[2], by[2];
    for (int i = 0; i < 3; ++i) {
        ax[i] = Between(px[i], px[i + 1], t, halve);
        ay[i] = Between(py[i], py[i + 1], t, halve);
    }
    for (int i = 0; i < 2; ++i) {
        bx[i] = Between(ax[i], ax[i + 1], t, halve);
        by[i] = Between(ay[i], ay[i + 1], t, halve);
    }
    const FPoint m = ToPoint(Between(bx[0], bx[1], t, halve), Between(by[0], by[1], t, halve));
    // The left half takes the first point of each level and the right half the last, in reverse
    // order of level.
    left = {source.p0, ToPoint(ax[0], ay[0]), ToPoint(bx[0], by[0]), m};
    right = {m, ToPoint(bx[1], by[1]), ToPoint(ax[2], ay[2]), source.p3};
}

}  // namespace

void SplitCubic(float t, const EngineCubic& cubic, EngineCubic& left, EngineCubic& right) {
    const FPoint p0 = cubic.p0;
    const FPoint p3 = cubic.p3;
    // Here t is a fraction of the chord, not the cubic's own parameter: from x = 0 to 10, t = 0.25
    // cuts at 2.5, where de Casteljau would give 1.5625. Both halves keep a control on each of
    // their ends.
    if (IsSamePoint(cubic.c1, p0) && IsSamePoint(cubic.c2, p3)) {
        const FPoint m = t == 0.5f ? ToPoint((double(p0.x) + p3.x) * 0.5, (double(p0.y) + p3.y) * 0.5)
                                   : Lerp(p0, p3, t);
        left = {p0, p0, m, m};
        right = {m, m, p3, p3};
        return;
    }
    CutAt(t, t == 0.5f, cubic, left, right);
}

void SplitCubicRange(double t, const EngineCubic& cubic, EngineCubic& left, EngineCubic& right) {
    // Never halves, so at 0.5 the result can differ in the last bits from SplitCubic's.
    CutAt(t, false, cubic, left, right);
}

bool IsLoopSplitParam(float t) { return t > kSplitWindowLow && t < kSplitWindowHigh; }

void SplitSegmentAt(EngineContour& contour, const EngineCubic& cubic, EngineSegment& segment,
                    const EngineSegment* previous, float t) {
    // Outside the window the contour stays as it is and nothing is allocated.
    if (!IsLoopSplitParam(t))
        return;
    EngineCubic left;
    EngineCubic right;
    SplitCubic(t, cubic, left, right);
    InsertSplitSegment(contour, segment, previous, left, right, t);
}

void InsertSplitSegment(EngineContour& contour, EngineSegment& segment, const EngineSegment* previous,
                        const EngineCubic& left, const EngineCubic& right, float t) {
    EngineSegment* second = NewRecord<EngineSegment>();
    *second = {segment.next, right.c1, right.c2, right.p3, segment.tolerance, kSegmentOwnBlock};
    // The new record had to copy the old next link and tolerance first, as both are overwritten
    // from here on.
    segment.next = second;
    if (contour.lastSegment == &segment)
        contour.lastSegment = second;
    ++contour.segmentCount;
    // A segment stores no start point; it begins at the end of the one before, so the right half
    // starts at the cut once this end is moved.
    segment.control1 = left.c1;
    segment.control2 = left.c2;
    segment.end = left.p3;
    if (segment.tolerance == 0.0f)
        return;
    // Walks from the head, so the cost grows with the contour's length. The first segment has no
    // predecessor and then uses its own tolerance for both ends.
    if (previous == nullptr && contour.firstSegment != &segment) {
        previous = contour.firstSegment;
        while (previous != nullptr && previous->next != &segment)
            previous = previous->next;
    }
    const float before = previous ? previous->tolerance : segment.tolerance;
    // The right half keeps the old tolerance and the left gets the value interpolated at the cut:
    // 0.2 before, 0.4 here and t = 0.25 give 0.25. A zero before the segment makes the left half
    // zero.
    segment.tolerance = before == 0.0f ? 0.0f : float((1.0 - t) * before + double(t) * segment.tolerance);
}

}  // namespace UPathEngine
