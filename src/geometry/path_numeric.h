#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"
#include "geometry/path_records.h"

// The small numeric tools of the path engine: power-basis coefficients,
// root solvers, the exact orientation sign and the point-in-triangle test.
namespace UPathEngine {

// Power basis per axis, B(t) = k[0] t^3 + k[1] t^2 + k[2] t + k[3]:
// k[3] = P0, k[2] = 3 (C1 - P0), k[1] = 3 (C2 - C1) - k[2],
// k[0] = P3 - k[1] - k[2] - k[3]; in doubles.
void CubicCoefficients(const EngineCubic& cubic, double x[4], double y[4]);
// One axis of B(t) from those coefficients, by Horner's rule.
inline double EvaluateCubic(const double k[4], double t) { return ((k[0] * t + k[1]) * t + k[2]) * t + k[3]; }

// Sign (+1, 0, -1) of bx ay - ax by. Products of two floats are exact in a
// double and the rounded difference keeps the exact sign, so the answer is
// exact for every finite input; NaN gives 0.
int16_t CrossSign(float ax, float ay, float bx, float by);

// True when p lies inside the triangle a, b, c, on an edge or at a corner
// (no two of the three edge signs opposite); a triangle with all signs 0
// answers true.
bool IsInTriangle(FPoint a, FPoint b, FPoint c, FPoint p);

// Real roots of a x^3 + b x^2 + c x + d, as floats; returns the count.
// a = 0 (or b, c, d beyond 1e20 |a|) solves the quadratic into roots[0..1]
// and sets roots[2] to 0. d = 0 puts the root 0 first. With one real root,
// roots[1] and roots[2] hold the real and imaginary part of the complex pair.
int16_t SolveCubic(double a, double b, double c, double d, float roots[3]);

// Real roots of a x^2 + b x + c, as floats; returns the count. A double root
// is reported twice; roots beyond 5e19 are not reported. With no real root
// the count is 0 and the slots hold the real and imaginary parts.
int16_t SolveQuadratic(double a, double b, double c, float roots[2]);

// The real cube root, with the sign of x.
double CubeRoot(double x);

}  // namespace UPathEngine
