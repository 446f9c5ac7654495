#pragma once

#include <cmath>

#include "framework/geometry/geometry_types.h"
#include "geometry/path_records.h"

// Segment conditioning: what CurveTo does to a cubic before and after
// storing it, so that no stored segment is a point or loops on itself. All
// point equality here is exact float equality of both coordinates.
namespace UPathEngine {

// Canonical controls: straight cubics take line form (both controls on the
// end). Changes the cubic in place.
void NormalizeControls(EngineCubic& cubic);
// a differs from b and p lies within kEngineEpsilon of the infinite line
// through them: |cross| <= L eps, measured perpendicular. In line: the
// splitting asks it four times of every pair of lines it tests for overlap.
inline bool IsOnChordLine(FPoint a, FPoint b, FPoint p) {
    if (IsSamePoint(a, b))
        return false;
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const float px = p.x - a.x;
    const float py = p.y - a.y;
    const double cross = py * dx - px * dy;
    return std::fabs(cross) <= length * kEngineEpsilon;
}
// C1, C2 and P3 each lie strictly within `tolerance` of P0 in x and in y.
bool IsTinyCubic(const EngineCubic& cubic, float tolerance);
// True when a segment appended as `cubic` is to be dropped; `contourStart`
// keeps a tiny segment that closes the contour exactly.
bool IsDroppedSegment(const EngineCubic& cubic, FPoint contourStart);
// A segment this close to its start in x and in y is a dot.
constexpr float kDotTolerance = 0.005f;
// IsDroppedSegment of the line form {from, to, to, to} (finite points),
// inline: every appended line asks it. The line's three points are one, so
// it is dropped when `to` lies within the dot tolerance of `from` and is
// `from` itself or does not close the contour.
inline bool IsDroppedLine(FPoint from, FPoint to, FPoint contourStart) {
    const float dx = from.x - to.x;
    const float dy = from.y - to.y;
    if (!(-kDotTolerance < dx && dx < kDotTolerance && -kDotTolerance < dy && dy < kDotTolerance))
        return false;
    return IsSamePoint(to, from) || !IsSamePoint(to, contourStart);
}

// The cubic may cross itself and is to be split at FindLoopSplitParam.
bool NeedsLoopSplit(const EngineCubic& cubic);
// The parameter of least speed inside (0, 1); 0.5 when there is none.
float FindLoopSplitParam(const EngineCubic& cubic);
bool ControlsCross(const EngineCubic& cubic);
bool EndInsideHull(FPoint p0, FPoint c1, FPoint c2, FPoint p3);
// |(cx-ax)(by-ay) - (bx-ax)(cy-ay)/2|, padded to (sqrt(v) + pad)^2 when pad
// is not 0. Only the loop test's threshold uses it.
double TriangleArea(FPoint a, FPoint b, FPoint c, float pad);

// |ax - bx| + |ay - by| < kEngineEpsilon.
bool IsNearPoint(FPoint a, FPoint b);
// a + (b - a) t, stored as floats.
FPoint Lerp(FPoint a, FPoint b, float t);

// De Casteljau's cut at t in doubles, halves stored as floats. A cubic with
// C1 = P0 and C2 = P3 is cut as a straight line.
void SplitCubic(float t, const EngineCubic& cubic, EngineCubic& left, EngineCubic& right);
// De Casteljau's cut at a double parameter, without the straight-line case.
void SplitCubicRange(double t, const EngineCubic& cubic, EngineCubic& left, EngineCubic& right);
// 0.002 < t < 0.998: a loop split there leaves two pieces worth keeping.
bool IsLoopSplitParam(float t);
// Splits `segment` (whose geometry is `cubic`) at t when 0.002 < t < 0.998.
// `previous` is the segment before it in the contour, or null to look it up.
// Allocates one record from the arena.
void SplitSegmentAt(EngineContour& contour, const EngineCubic& cubic, EngineSegment& segment,
                    const EngineSegment* previous, float t);
// Stores the halves: `segment` takes the left, a new record after it the right.
void InsertSplitSegment(EngineContour& contour, EngineSegment& segment, const EngineSegment* previous,
                        const EngineCubic& left, const EngineCubic& right, float t);

}  // namespace UPathEngine
