#pragma once

#include <cstdint>

#include "raster/compositing_math.h"

// The per-pixel operators of the generic kernels, as functors the kernels
// inline. Each takes (source s, source alpha sa, destination d). Unless said
// otherwise an operator forms a blend pixel B of alpha sa and returns, byte
// by byte, Lerp8(s, B, A(d)): the source colour where d is transparent, the
// blend colour where it is opaque.
namespace UBlendOperators {

using UCompositing::Lerp8Pixel;
using UCompositing::Mul8;

template <class ChannelFn>
inline uint32_t PerChannel(uint32_t s, uint32_t sa, uint32_t d, ChannelFn fn) {
    uint32_t blend = sa << 24;
    for (int shift = 0; shift < 24; shift += 8)
        blend |= fn((s >> shift) & 0xFF, (d >> shift) & 0xFF) << shift;
    return blend;
}

struct Identity {
    static uint32_t Apply(uint32_t s, uint32_t, uint32_t) { return s; }
};

// B = Mul8(s, d).
struct Multiply {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) {
        const uint32_t b = PerChannel(s, sa, d, [](uint32_t x, uint32_t y) { return Mul8(x, y); });
        return Lerp8Pixel(s, b, d >> 24);
    }
};

// B = |s - d|.
struct Difference {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) {
        const uint32_t b = PerChannel(s, sa, d, [](uint32_t x, uint32_t y) { return x > y ? x - y : y - x; });
        return Lerp8Pixel(s, b, d >> 24);
    }
};

// B = 255 - Mul8(255 - s, 255 - d).
struct Screen {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) {
        const uint32_t b = PerChannel(s, sa, d, [](uint32_t x, uint32_t y) { return 255 - Mul8(255 - x, 255 - y); });
        return Lerp8Pixel(s, b, d >> 24);
    }
};

// With M and S the whole multiply and screen results, B = Mul8(s, M) +
// Mul8(255 - s, S), keyed by the source channel: dark source channels lean
// to multiply, light ones to screen.
struct MultiplyScreenMix {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) {
        const uint32_t m = Multiply::Apply(s, sa, d);
        const uint32_t n = Screen::Apply(s, sa, d);
        uint32_t b = sa << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t x = (s >> shift) & 0xFF;
            b |= (Mul8(x, (m >> shift) & 0xFF) + Mul8(255 - x, (n >> shift) & 0xFF)) << shift;
        }
        return Lerp8Pixel(s, b, d >> 24);
    }
};

// B = min(s, d).
struct Darken {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) {
        const uint32_t b = PerChannel(s, sa, d, [](uint32_t x, uint32_t y) { return x < y ? x : y; });
        return Lerp8Pixel(s, b, d >> 24);
    }
};

// B = max(s, d).
struct Lighten {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) {
        const uint32_t b = PerChannel(s, sa, d, [](uint32_t x, uint32_t y) { return x > y ? x : y; });
        return Lerp8Pixel(s, b, d >> 24);
    }
};

// The colour-model operators go through the HLS and HSV conversions, which
// are out of line anyway.
uint32_t ApplyHue(uint32_t s, uint32_t sa, uint32_t d);
uint32_t ApplySaturation(uint32_t s, uint32_t sa, uint32_t d);
uint32_t ApplyColor(uint32_t s, uint32_t sa, uint32_t d);
uint32_t ApplyLuminosity(uint32_t s, uint32_t sa, uint32_t d);

struct Hue {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) { return ApplyHue(s, sa, d); }
};
struct Saturation {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) { return ApplySaturation(s, sa, d); }
};
struct Color {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) { return ApplyColor(s, sa, d); }
};
struct Luminosity {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) { return ApplyLuminosity(s, sa, d); }
};

// No Lerp8 step: the inverted destination colour at alpha Mul8(A(d), sa).
struct Invert {
    static uint32_t Apply(uint32_t, uint32_t sa, uint32_t d) {
        return (Mul8(d >> 24, sa) << 24) | (~d & 0xFFFFFF);
    }
};

// No Lerp8 step: each channel Mix8(d, s, 255 - luma(d)), alpha sa. Light
// destination pixels keep their colour, dark ones take the source's,
// whatever the destination alpha.
struct DarknessMix {
    static uint32_t Apply(uint32_t s, uint32_t sa, uint32_t d) {
        const uint32_t weight = 255 - UCompositing::Luma(d);
        return PerChannel(d, sa, s, [weight](uint32_t x, uint32_t y) { return UCompositing::Mix8(x, y, weight); });
    }
};

}  // namespace UBlendOperators
