#pragma once

#include <cstdint>

// The palettes that need no image: the two fixed tables, grey ramps and
// uniform cubes. Every colour is opaque 0xFFRRGGBB.
namespace UExportPalette {

constexpr int32_t kMaxEntries = 256;

// Table A (palette type 4): the 215 web-safe colours without black (R
// slowest, each channel from 255 down in steps of 51), then red, green, blue
// and grey ramps over 238, 221, 187, 170, 136, 119, 85, 68, 34, 17, then black.
void FillWebTable(uint32_t (&entries)[kMaxEntries]) noexcept;

// Table B (palette type 5): 20 fixed colours around a 7 x 9 x 4 grid walk.
// Entries 7 and 248 are both (128, 128, 128), so it holds 255 distinct
// colours; stored palettes index it as it is.
void FillSystemTable(uint32_t (&entries)[kMaxEntries]) noexcept;

// Grey ramp of n levels (n held to 2..256), white first, black last: level k
// is floor((255 (n - 1 - k) + floor((n - 1) / 2)) / (n - 1)). Answers the count.
int32_t FillGreyRamp(int32_t levels, uint32_t (&entries)[kMaxEntries]) noexcept;

// Uniform cube of v levels per channel (v held to 2..6), white first, blue
// fastest, channel value floor(255 i / (v - 1)). Answers the count v^3.
int32_t FillUniformCube(int32_t levels, uint32_t (&entries)[kMaxEntries]) noexcept;

}  // namespace UExportPalette
