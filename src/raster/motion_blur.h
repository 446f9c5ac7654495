#pragma once

#include <cstdint>

// The directional (motion) blur of a block of 32-bit straight-alpha pixels.
// With the angle brought into 0 .. 359 and theta its radians, the pixel at
// (x, y) averages the samples k = 0, 1, .. while k <= distance at
// (x + trunc(k cos theta), y - trunc(k sin theta)), stopping at the first
// sample outside the block. A sample of alpha 0 counts as 0 in all four
// channels but still counts; each channel = min(sum / count, 255) in integer
// division. A negative distance copies the block. One-sided: 0 degrees looks
// toward increasing x, 90 toward decreasing y.
//
// theta is exact (pi of the math library), so that 90, 180 and 270 degrees
// step along the axes as 0 does, and an offset within 1e-9 of a whole number
// is that number, as the exact angle gives it.

// in and out are width x height pixels, rows width apart, distinct blocks.
// A distance that is not a number throws EBadParam.
void MotionBlurBlock(const uint32_t* in, uint32_t* out, int32_t width, int32_t height, int32_t angle,
                     double distance);
