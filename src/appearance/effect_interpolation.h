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

class CMatrix3x3;

// An integer length of an effect through the matrix (TransformLength),
// rounded half away from zero and saturated to 32 bits. The matrix measures
// the side of a mapped square, which has no sign, so the magnitude goes
// through it and the stored sign is kept: a distance of -7 (a shadow on the
// other side) stays on that side in the copy.
int32_t TransformLengthKeepingSign(const CMatrix3x3& matrix, int32_t length);

// Whether CloneTransformed hands back the effect itself: without flag bit 0,
// or without bit 3 under no matrix, the identity or a translation.
bool CloneGivesItself(const CMatrix3x3* matrix, uint32_t flags);

// An effect's ReplaceColor on one colour: a match on red, green and blue
// answers true and, with a replacement, takes its RGB keeping own's alpha.
bool ReplaceEffectColor(uint32_t& own, uint32_t colour, const uint32_t* replacement);
