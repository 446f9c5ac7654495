#pragma once

#include <cstdint>

#include "document/look/gradient_look.h"

// The colour of a gradient at a parameter t, as the gradient fills look it
// up per pixel. Stops are taken as a gradient look holds them: within
// 0 .. 1 and ascending.
namespace UGradient {

// The ramp's colour at t: the first stop's before it, the last stop's past
// it, else between the pair around t by k = trunc((t - p0) / (p1 - p0)
// 255) (low 8 bits; 0 for an empty segment or t not a number), each channel
// (256 a + 127 + (b - a) k + floor(b k / 256) - floor(a k / 256)) >> 8.
// A ramp without stops gives opaque black (count taken as at most 256).
uint32_t LookupRamp(const CGradientRamps::CRamp& ramp, double t);
// Alpha of the opacity ramp, red, green and blue of the colour ramp at t.
// A colour ramp without stops reads as black, an opacity ramp without
// stops as opaque.
uint32_t ColorAt(const CGradientRamps& ramps, double t);

}  // namespace UGradient
