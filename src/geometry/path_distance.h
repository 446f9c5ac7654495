#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"
#include "geometry/path_records.h"

// Distances from a point to a path engine path and to single cubics. Nothing
// here allocates; DistanceToPoint raises the engine's 8200 for a handle that
// is not a live path, the rest never throw.
namespace UPathEngine {

// The Euclidean distance from (x, y) to the nearest point of the path's
// segments (a contour's start point counts as a point of it). hintNearest is
// the hint on entry, the nearest point on return: among equally near points
// the one closer to the hint wins, so a caller walking pixels keeps a stable
// answer by passing the previous result. Curves are solved to a parameter
// step of 1e-4, so near a curve the answer may be up to about 0.01 long.
// A path that reports no point returns 1e20 and leaves hintNearest alone.
float DistanceToPoint(EnginePath* path, float x, float y, FPoint& hintNearest);

// The squared distance between two points.
inline double SquaredDistance(const FPoint& a, const FPoint& b) {
    const double dx = double(a.x) - b.x;
    const double dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The squared distance from q to the segment a-b; foot receives the nearest
// point of the segment. In line: the splitting asks it for every cut.
// With d = b - a and s = (q - a) . d, the foot is a for s <= 0, b for
// s >= |d|^2, else a + d s / |d|^2.
inline double SegmentDistance(const FPoint& a, const FPoint& b, const FPoint& q, FPoint& foot) {
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double s = (double(q.x) - a.x) * dx + (double(q.y) - a.y) * dy;
    const double lengthSquared = dx * dx + dy * dy;
    if (s <= 0.0) {
        foot = a;
        return SquaredDistance(q, a);
    }
    if (s >= lengthSquared) {
        foot = b;
        return SquaredDistance(q, b);
    }
    const double footX = a.x + dx * s / lengthSquared;
    const double footY = a.y + dy * s / lengthSquared;
    foot = {float(footX), float(footY)};
    const double ex = double(q.x) - footX;
    const double ey = double(q.y) - footY;
    return ex * ex + ey * ey;
}

// The squared distance from q to the cubic, through the roots of the quintic
// d/dt |B(t) - q|^2 / 2. nearest receives the curve point found; where two
// are equally near, the one strictly closer to hint. exact is set only when
// the cubic is a single point.
double CurveDistance(bool& exact, const EngineCubic& cubic, const FPoint& q, FPoint& nearest,
                     const FPoint& hint);

// Real roots of a t^4 + b t^3 + c t^2 + d t + e, ascending, as floats; returns
// the count. a = 0 (or b..e beyond 1e20 |a|) solves the cubic into
// roots[0..2] and sets roots[3] to 0. A double root may be reported twice.
int16_t SolveQuartic(double a, double b, double c, double d, double e, float roots[4]);

// A root of k[0] t^5 + ... + k[5] in [low, high], an interval over which the
// quintic rises (rising >= 0) or falls through 0: bisected until the
// interval is narrower than 1e-4 or |value| <= 0.001.
double BisectQuintic(const double (&k)[6], double low, double high, double rising);

// The cubic measured along the axes only: the nearest of the curve points
// where x(t) = q.x or y(t) = q.y. Returns limit when q lies outside the
// control points' box or no such point is nearer than limit; a result below
// limit comes with its parameter written to t. A straight cubic goes to
// LineAxisDistance.
double DistanceToCurve(const EngineCubic& cubic, const FPoint& q, float& t, float limit);

// The straight cubic P0-P3 measured at the parameter of q's coordinate along
// the line's longer axis. Returns limit when that parameter lies outside
// [0, 1]; otherwise the distance to the line point, which may exceed limit
// (t is written only below it).
double LineAxisDistance(const EngineCubic& cubic, const FPoint& q, float& t, float limit);

}  // namespace UPathEngine
