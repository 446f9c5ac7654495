#pragma once

#include <cstdint>

#include "framework/geometry/color.h"

// The 8-bit arithmetic every compositing rule is written in. Inputs are bytes
// (0..255) held in 32-bit values; intermediate sums are 32-bit and never
// negative. These exact roundings are part of the results: the kernels, the
// vectorised kernels and the brush stamps must all agree bit for bit.
namespace UCompositing {

// a * b / 255 rounded: t = a * b + 128, (t + (t >> 8)) >> 8.
inline uint32_t Mul8(uint32_t a, uint32_t b) { return UColor::MultiplyBytes(uint8_t(a), uint8_t(b)); }

// x moved toward y by w / 255, rounded: t = 255 x + (y - x) w + 128,
// (t + (t >> 8)) >> 8. The compositing rules use it.
inline uint32_t Mix8(uint32_t x, uint32_t y, uint32_t w) {
    const int32_t t = int32_t(x) * 255 + (int32_t(y) - int32_t(x)) * int32_t(w) + 128;
    const uint32_t u = uint32_t(t);
    return (u + (u >> 8)) >> 8;
}

// The operators' interpolation, (256 x + (y - x) w + 127 + floor(y w / 256)
// - floor(x w / 256)) >> 8. It differs from Mix8 in about one case in a
// thousand; the two are not interchangeable.
inline uint32_t Lerp8(uint32_t x, uint32_t y, uint32_t w) {
    const int32_t t = int32_t(x) * 256 + (int32_t(y) - int32_t(x)) * int32_t(w) + 127 +
                      int32_t((y * w) >> 8) - int32_t((x * w) >> 8);
    return uint32_t(t) >> 8;
}

// Lerp8 on all four bytes of two pixels, alpha included.
inline uint32_t Lerp8Pixel(uint32_t x, uint32_t y, uint32_t w) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= Lerp8((x >> shift) & 0xFF, (y >> shift) & 0xFF, w) << shift;
    return result;
}

// a + b - Mul8(a, b): the alpha of a over b.
inline uint32_t Screen8(uint32_t a, uint32_t b) { return a + b - Mul8(a, b); }

// (109 R + 366 G + 37 B) >> 9, 0..255.
inline uint32_t Luma(uint32_t argb) {
    return UColor::Luminance(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
}

inline uint32_t AlphaOf(uint32_t argb) { return argb >> 24; }
inline uint32_t WithAlpha(uint32_t argb, uint32_t alpha) { return (alpha << 24) | (argb & 0xFFFFFF); }

}  // namespace UCompositing
