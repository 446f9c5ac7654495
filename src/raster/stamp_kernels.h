#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "raster/compositing_math.h"
#include "raster/compositing_tables.h"

class IColorCalculator;

// The per-dab record of a brush stroke, prepared by the brush look.
struct CStampParams {
    uint8_t textureStrength = 0;   // 0: the texture has no effect; 255: full effect
    uint8_t textureThreshold = 0;
    uint8_t opacity = 0;           // scales the dab; in stamp mode 0 also caps the alpha
    uint8_t amount = 0;            // 0: plain compositing; else the darkening rule
    uint8_t scaledR = 0;           // the colour's channels times (255 - amount) / 255
    uint8_t scaledG = 0;
    uint8_t scaledB = 0;
    uint8_t limitR = 0;            // (channel - scaled channel) times the ratio / 255
    uint8_t limitG = 0;
    uint8_t limitB = 0;
    uint8_t colorSourceFlag = 0;   // non-zero: colours come from colorSource
    IColorCalculator* colorSource = nullptr;  // borrowed from the brush look; may be null
};

// Stamps a rows x width block: dab coverage bytes and texture bytes (null
// without a texture) at their strides, onto destination pixels at a stride
// in pixels, in place. (x, y) are the destination coordinates of the
// block's top-left pixel, from which the colour-source kernels ask for
// their colours. Colour-source kernels allocate one block of colours
// (EOutOfMem); the others neither allocate nor throw.
using StampKernel = void (*)(uint32_t colour, const uint8_t* dab, ptrdiff_t dabStride, const uint8_t* texture,
                             ptrdiff_t textureStride, uint32_t* destination, ptrdiff_t destinationStride,
                             int32_t rows, int32_t width, int32_t x, int32_t y, const CStampParams& params);

namespace UCompositing {

// Every field 0, no colour source.
void ClearStampParams(CStampParams& params);
// Stores the first four bytes. With amount 0 nothing else is written;
// otherwise with k = 255 - amount the scaled channels are Mul8(channel, k)
// and the limits Mul8(channel - scaled, ratio), ratio = numerator /
// denominator in whole numbers (low byte). A denominator of 0 gives ratio 0
// (no limit); a negative one counts by its magnitude.
void InitStampParams(CStampParams& params, uint32_t colour, uint8_t textureStrength, uint8_t textureThreshold,
                     uint8_t opacity, uint8_t amount, uint8_t numerator, int32_t denominator);
// Opaque black, threshold 0, amount 0.
void InitOpaqueStampParams(CStampParams& params, uint8_t textureStrength, uint8_t opacity);
// One of the eleven kernels for stamp mode 0, 1 or 2; null for any other
// mode, with which nothing may be stamped.
StampKernel SelectStampKernel(uint8_t stampMode, uint8_t colorSourceFlag, bool hasTexture);

// Dab byte m shaped by texture byte t, with u = 255 - texture strength and
// h the threshold: h = 0: Mul8(Screen8(t, u), m); h < m: Mul8(Screen8(x, t),
// m) with x = Mul8(T[m - h][255 - h], u); else Mul8(m, t).
inline uint32_t TextureCoverage(uint32_t m, uint32_t t, uint32_t u, uint32_t h) {
    if (h == 0)
        return Mul8(Screen8(t, u), m);
    if (h < m)
        return Mul8(Screen8(Mul8(Divide(m - h, 255 - h), u), t), m);
    return Mul8(m, t);
}

// x y z / 65025, approximated as floor((x y z + 32512) * 258 / 2^24); fits
// 32 bits for bytes.
inline uint32_t ThreeFactorCoverage(uint32_t x, uint32_t y, uint32_t z) {
    return ((x * y * z + 32512) * 258) >> 24;
}

// The rounding of the darkening rule: (x y + 127 + (x y >> 8)) >> 8.
inline uint32_t MulR(uint32_t x, uint32_t y) {
    const uint32_t p = x * y;
    return (p + 127 + (p >> 8)) >> 8;
}

// Lighter where the texture is dark: g = Mul8(255 - t, strength), each
// channel c becomes Mul8(c, 255 - g) + g; the alpha byte stays.
inline uint32_t TextureTint(uint32_t colour, uint32_t t, uint32_t strength) {
    const uint32_t g = Mul8(255 - t, strength);
    const auto tint = [g](uint32_t c) { return Mul8(c, 255 - g) + g; };
    return (colour & 0xFF000000u) | (tint((colour >> 16) & 0xFF) << 16) | (tint((colour >> 8) & 0xFF) << 8) |
           tint(colour & 0xFF);
}

// Source over by coverage a (1..254 in the kernels): alpha Screen8(A(d), a),
// channels Mix8(d, c, T[a][alpha]); the colour's own alpha is not used.
inline uint32_t StampOverCapped(uint32_t c, uint32_t a, uint32_t d, uint32_t cap) {
    const uint32_t alpha = Screen8(AlphaOf(d), a);
    const uint32_t k = Divide(a, alpha);
    const auto mix = [&](int shift) { return Mix8((d >> shift) & 0xFF, (c >> shift) & 0xFF, k) << shift; };
    return (std::min(alpha, cap) << 24) | mix(16) | mix(8) | mix(0);
}

inline uint32_t StampOver(uint32_t c, uint32_t a, uint32_t d) { return StampOverCapped(c, a, d, 255); }

// Source over by coverage a with Lerp8 channels and the alpha capped; then,
// with an amount, each channel where d <= c (the colour not darker) is held
// at most at max(d - MulR(K, m) - L, 0) + L, K and L the scaled colour and
// the limits. Darkens wherever m is above 0, even at coverage 0.
inline uint32_t StampAmount(uint32_t c, uint32_t a, uint32_t d, uint32_t cap, uint32_t m,
                            const CStampParams& params) {
    // Without an amount the two ends of the coverage are exact: a = 0 keeps
    // d (T[0][x] = 0) and a = 255 takes c opaque (T[255][255] = 255), alpha
    // capped as below. Most pixels of a large fill are one or the other.
    if (params.amount == 0 && (a == 0 || a == 255)) {
        const uint32_t alpha = a == 0 ? AlphaOf(d) : 255;
        return (std::min(alpha, cap) << 24) | ((a == 0 ? d : c) & 0x00FFFFFF);
    }
    const uint32_t alpha = Screen8(AlphaOf(d), a);
    const uint32_t w = Divide(a, alpha);
    const uint8_t scaled[3] = {params.scaledR, params.scaledG, params.scaledB};
    const uint8_t limits[3] = {params.limitR, params.limitG, params.limitB};
    uint32_t result = std::min(alpha, cap) << 24;
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = 16 - 8 * channel;
        const uint32_t dc = (d >> shift) & 0xFF;
        const uint32_t cc = (c >> shift) & 0xFF;
        uint32_t y = Lerp8(dc, cc, w);
        if (params.amount != 0 && dc <= cc) {
            const int32_t limit = limits[channel];
            const int32_t held = std::max(int32_t(dc) - int32_t(MulR(scaled[channel], m)) - limit, 0) + limit;
            y = std::min(y, uint32_t(held));
        }
        result |= y << shift;
    }
    return result;
}

}  // namespace UCompositing
