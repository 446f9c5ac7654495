#pragma once

#include <cstdint>

// Scalar helpers: rounding, the integer arctangent the library measures
// angles with, and the quadratic solver of the bezier code.
namespace UMath {

double Fabs(double value);
double Square(double value);

// floor(x + 0.5) for x >= 0, ceil(x - 0.5) below: a whole-number double.
double RoundHalfAway(double value);

// |a - b| < tolerance, strictly.
bool NearlyEqual(double a, double b, double tolerance);

// a for t <= 0, b for t >= 1, else (b - a) * t + a in doubles, truncated
// toward zero. A NaN t gives a (it would leave the int range undefined).
int32_t LerpInt(int32_t a, int32_t b, double t);

// The double truncated toward zero into int32, saturating at the ends of the
// range; NaN gives 0. Every float-to-int conversion of untrusted geometry goes
// through here, since a plain cast of an out-of-range value is undefined.
int32_t ClampToInt32(double value);

// a x b / 255 truncated: the opacity of b applied to a.
uint8_t MultiplyOpacities(uint8_t a, uint8_t b);

// The value held to 0..100.
int32_t ClampPercent(int32_t value);
// floor(ClampPercent(percent) * 255 / 100): 40 gives 102, 50 gives 127.
uint8_t PercentToByte(int32_t percent);
bool IsNonNegative(int32_t value);

// Real roots of a*x^2 + b*x + c = 0, written to roots[0] and roots[1]; the
// count (0, 1 or 2) is returned. With a != 0 and a double root both entries
// hold it and the count is 2.
int SolveQuadratic(double a, double b, double c, double roots[2]);

// Angle of (x, y) in whole degrees, counter-clockwise from +x towards +y:
// 0 to 360 except that the negative y axis answers -90 (callers compare
// modulo 360). 360 comes back when a vector just below the +x axis rounds to
// 0 degrees, e.g. (1000, -1).
int16_t Atan2Degrees(int32_t x, int32_t y);

// atan(a / b) in whole degrees, 0 to 45, from a 16-entry table with linear
// interpolation. Needs a < b < 32768; a >= b answers 45.
uint32_t AtanTableDegrees(uint16_t a, uint16_t b);

// Atan2Degrees of the vector scaled into integer range, as a double.
// Non-finite components are handled without looping: NaN answers 0, an
// infinite component dominates every finite one.
double AngleDegrees(double dx, double dy);

}  // namespace UMath
