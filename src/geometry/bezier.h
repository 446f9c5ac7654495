#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"

class CMatrix3x3;

// One cubic bezier segment: B(t) = (1-t)^3 p0 + 3(1-t)^2 t c1 + 3(1-t) t^2 c2
// + t^3 p1 for t in [0, 1]. A segment between two corner points has c1 == p0
// and c2 == p1 exactly (its line form), and the operations below that test
// for it treat it as a straight line.
struct CBezCubic {
    FPoint p0;
    FPoint c1;
    FPoint c2;
    FPoint p1;
};

// Numeric operations on one cubic. All arithmetic is in doubles, points are
// stored back as floats; nothing allocates, throws or keeps state.
namespace UBezier {

// Flatten writes at most this many points; callers keep one slot more.
constexpr int32_t kFlattenMaxPoints = 64;
constexpr int32_t kFlattenBufferPoints = kFlattenMaxPoints + 1;

// The smallest and largest value over t in [0, 1] of one coordinate whose
// start, controls and end are p0, c1, c2 and p1. The derivative is solved
// only when a control lies outside the ends' range.
void GetRange(double p0, double c1, double c2, double p1, float& minimum, float& maximum);

// The tight box of the curve (not of its control polygon).
void GetBounds(const CBezCubic& cubic, FRect& bounds);

// Maps the four points through the matrix in place; null leaves the cubic
// untouched.
void Transform(CBezCubic& cubic, const CMatrix3x3* matrix);

// The flattening's acceptance test: a line-form cubic, or both controls'
// cross products with the chord at most 3/64 of the chord estimate
// L = max(|dx|, |dy|) + min(|dx|, |dy|) / 2, about 0.047 units off its line
// (at most L, about one unit, when coarse). A cubic whose ends coincide is
// never flat unless it is a line form.
bool IsFlatEnough(const CBezCubic& cubic, bool coarse);

// All four points exactly equal.
bool IsSinglePoint(const CBezCubic& cubic);

// The halves at t = 0.5. A line-form cubic gives two line-form halves. Every
// input value is read before anything is written, so either output may be
// the input itself.
void SplitHalf(const CBezCubic& cubic, CBezCubic& left, CBezCubic& right);

// Cuts the cubic into the largest power of two pieces not above pieceLimit,
// in order along the curve, each of parameter length 1/count; returns the
// count (0 when pieceLimit < 1). out must hold pieceLimit cubics.
int32_t Subdivide(const CBezCubic& cubic, int32_t pieceLimit, CBezCubic* out);

// Adaptive halving to at most 6 levels until each piece's controls lie
// within about 0.047 units of its chord. Writes the end points of the pieces
// in order along the curve (not p0; the last is p1) and returns their count,
// 1 to kFlattenMaxPoints. out must hold kFlattenMaxPoints points.
int32_t Flatten(const CBezCubic& cubic, FPoint* out);

// Length of the flattened polyline from p0.
double GetLength(const CBezCubic& cubic);

// The parameter in [0, 1] of a curve point within maxDistance of point, or a
// negative value when none was found: minus the distance found, or
// -maxDistance. The curve is measured along the axes only (through the path
// engine's axis distance), so the point found is where x(t) or y(t) meets the
// point's coordinate, not always the nearest one.
double FindNearestParam(const CBezCubic& cubic, const FPoint& point, double maxDistance);

}  // namespace UBezier
