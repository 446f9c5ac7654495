#pragma once

#include <cstdint>

// The colour interpolation of the live effects' Interpolate: with
// w = the low byte of RoundHalfAway(t * 255), each channel of a and b
// becomes (256 a + 127 + w (b - a) + floor(b w / 256) - floor(a w / 256)) >> 8,
// a + (b - a) w / 255 rounded; w = 0 gives a and w = 255 gives b. The sum
// stays within 0 .. 65535, so channels never borrow from each other. The
// weight wraps past t = 255.5 / 255, as the stored rule has it; a t that is
// not finite counts as 0.
uint32_t LerpColor8(uint32_t a, uint32_t b, double t);

// trunc(a + (b - a) * t) in doubles, saturated to 32 bits: the parameters'
// straight line, also for t outside 0 .. 1; a t that is not finite counts
// as 0.
int32_t LerpTruncated(int32_t a, int32_t b, double t);
