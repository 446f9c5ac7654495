#pragma once

#include <cmath>

#include "framework/geometry/geometry_types.h"
#include "geometry/path_records.h"

// Finding one crossing of two cubics: Newton's method first, subdivision
// when it fails, with end points lying on the other curve taking precedence.

struct EngineEdge;

namespace UPathEngine {

// A piece of a cubic with the parameter range it covers on the original.
struct EngineCubicRange {
    EngineCubic cubic;
    double low;
    double high;
};

// Snaps to 0 or 1 within this distance outside the unit range.
constexpr double kCrossingSnap = 0.0001;
// Ends closer than this in x and in y count as one point.
constexpr double kSnapDistance = 3 * kEngineEpsilon;
// a and b closer than kSnapDistance in x and in y.
inline bool IsWithinSnap(FPoint a, FPoint b) {
    return std::fabs(double(a.x) - b.x) < kSnapDistance && std::fabs(double(a.y) - b.y) < kSnapDistance;
}

// One crossing of a and b: true with both cut there (halves of a in aLeft,
// aRight, of b in bLeft, bRight). A half may be a single point when the
// crossing is at an end. With `bEndsOnly`, for a caller that keeps of b's
// halves only their outer ends (bLeft.p0, bRight.p3), two lines leave b whole
// in both rather than cut.
bool IntersectCubics(const EngineCubic& a, const EngineCubic& b, EngineCubic& aLeft, EngineCubic& aRight,
                     EngineCubic& bLeft, EngineCubic& bRight, bool bEndsOnly = false);
// True when a and b are finite lines (either line form) ending at one point
// and IntersectCubics(a, b) answers false before any search: they are twins,
// or neither start lies on the other line. False says nothing.
bool JoinedLinesMeetOnlyThere(const EngineCubic& a, const EngineCubic& b);
// A crossing within the snap distance of an end both cubics share exactly is
// no crossing to cut: Newton's answers there are passed over, and so are the
// subdivision's pieces there, so that the search goes on to a crossing
// farther along (on by default; tests turn it off to compare).
void SetCommonEndSkip(bool enabled);
// True once after a search of two lines reported nothing where they meet
// near an end of each (outside the crossing window, neither end on the
// other), with s and t where the lines cross (parameters on a and b).
bool TakeDeclinedCrossing(double& s, double& t);
// The same search without the shortcut two straight lines take: the route
// that shortcut must agree with, bit for bit.
bool IntersectCubicsGenerally(const EngineCubic& a, const EngineCubic& b, EngineCubic& aLeft, EngineCubic& aRight,
                              EngineCubic& bLeft, EngineCubic& bRight);
// The search after the box test, for a and b in canonical form.
bool IntersectCanonicalCubics(const EngineCubic& ca, const EngineCubic& cb, EngineCubic& aLeft, EngineCubic& aRight,
                              EngineCubic& bLeft, EngineCubic& bRight);

// C1 = C2 on P0 or P3 becomes C1 = P0, C2 = P3, so both line forms compare alike.
void CanonicalLine(EngineCubic& cubic);
// A line in either form: one that CanonicalLine leaves with its controls on
// their own ends.
inline bool IsEitherLineForm(const EngineCubic& c) {
    return IsSamePoint(c.c1, c.c2) ? IsSamePoint(c.c1, c.p0) || IsSamePoint(c.c1, c.p3)
                                   : IsSamePoint(c.c1, c.p0) && IsSamePoint(c.c2, c.p3);
}

// The two coincide in either direction (ends exactly, controls or sample
// points within tolerance).
bool SameCubic(const EngineCubic& a, const EngineCubic& b);
bool SameEdge(const EngineEdge& a, const EngineEdge& b);
// The two share an end exactly and touch nowhere else.
bool SharedEndTest(const EngineCubic& a, const EngineCubic& b);
// True when the point lies on the piece; the piece then narrows to the
// sub-piece of depth 21 holding it. With `endRule` a point within 0.015 of
// either end is not on the curve.
bool PointOnCubic(EngineCubicRange& piece, FPoint point, int depth, bool endRule = true);

// Newton on A(s) = B(t) from (s, t); true when it converged (s, t may lie
// slightly outside [0, 1]).
bool NewtonIntersect(const EngineCubic& a, const EngineCubic& b, double& s, double& t);
// Off: Newton's steps take x and y one after the other rather than in the
// two lanes of a register. Tests compare the two.
void SetPackedNewton(bool on);
// Where the halving runs out of visits on two cubics, the first crossing
// along a is looked for where a passes from one side of b to the other (on
// by default; tests turn it off to compare).
void SetCopyCrossings(bool on);
// Recursive search by halving; true with both pieces narrowed around a
// crossing. `flags` notes near ends (1: a start ~ b start, 2: a start ~ b
// end, 4: a end ~ b start, 8: a end ~ b end) and is filled at depth 0.
bool SubdivideIntersect(EngineCubicRange& a, EngineCubicRange& b, int depth, int& flags);
// Off: a search that runs out of visits is not made again halving the
// larger piece alone (a short line across a long cubic then finds nothing).
void SetBalancedSubdivision(bool on);
// Off: the search does not pass over pieces that both lie within the snap
// distance of an end the two cubics share (on by default).
void SetSharedEndSkips(bool on);

}  // namespace UPathEngine
