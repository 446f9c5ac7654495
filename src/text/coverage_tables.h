#pragma once

#include <cstdint>
#include <vector>

// Coverage of an output pixel from the white subpixels of its block of an
// oversampled 1-bit glyph bitmap (bit 1 is white, as in monochrome
// bitmaps): k white subpixels of factor × factor give a coverage byte, 255
// fully inside the glyph.
namespace UTextCoverage {

// Factor 4: 255 for k = 0, else 256 − 16k (240, 224, ... 16, 0).
extern const uint8_t kLinear[17];
// Factor 4: a softened ramp.
extern const uint8_t kCurve[17];
// Set bits of each nibble and of each byte.
extern const uint8_t kNibbleBits[16];
extern const uint8_t kByteBits[256];

// n = factor² + 1 entries: for t = k / n and u = 1 − t,
// 255 u³ + 3 level1 u² t + 3 level2 u t², truncated and held to 0..255
// (levels come from documents). The defaults 192 and 64 run 255 .. 0.
std::vector<uint8_t> MakeCubicTable(int32_t factor, int32_t level1, int32_t level2);

}  // namespace UTextCoverage
