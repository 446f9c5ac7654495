/*
 * Computes what one pixel must be after a kernel call, as the reference for the kernel tests.
 * Evaluate works out the effective alpha from mask, opacity and source alpha, then goes to Over or
 * Replace, for the separable and colour-space modes by way of Operator. Pixels are packed as
 * alpha, red, green, blue from the top byte down and are not premultiplied, so a transparent pixel
 * still carries a colour that the rules keep or replace. The canvas colour and the selected remap
 * row are read from UCompositing at each call, so they must be set beforehand.
 */
#include "raster/blend_pixel_evaluator.h"

#include <cmath>
#include <cstdlib>

#include "framework/geometry/color.h"
#include "raster/blend_modes.h"
#include "raster/compositing_tables.h"

namespace UBlendModel {

namespace {

uint32_t A(uint32_t p) { return p >> 24; }
uint32_t Ch(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }  // 0 = B, 1 = G, 2 = R, 3 = A
uint32_t Make(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
uint32_t Rgb(uint32_t p) { return p & 0xFFFFFF; }

uint32_t Screen8(uint32_t a, uint32_t b) { return a + b - Mul8(a, b); }
// The weights add up to 512, so white gives exactly 255 and black 0; the division truncates.
uint32_t Luma(uint32_t p) { return (109 * Ch(p, 2) + 366 * Ch(p, 1) + 37 * Ch(p, 0)) / 512; }

uint32_t Over(uint32_t c, uint32_t a, uint32_t d) {
    // This test comes before the one for a == 0: over a transparent destination the source colour
    // is taken even at alpha 0, so swapping them would change the stored colour.
    if (A(d) == 0 || a == 255)
        return (a << 24) | Rgb(c);
    if (a == 0)
        return d;
    uint32_t alpha = 255, k = a;
    if (A(d) != 255) {
        // Half over half: alpha is 128 + 128 - 64 = 192 and the colour weight 255 * 128 / 192 =
        // 170.
        alpha = Screen8(a, A(d));
        k = DivideEntry(a, alpha);
    }
    return Make(alpha, Mix8(Ch(d, 2), Ch(c, 2), k), Mix8(Ch(d, 1), Ch(c, 1), k), Mix8(Ch(d, 0), Ch(c, 0), k));
}

uint32_t Replace(uint32_t c, uint32_t w, uint32_t d) {
    if (w == 255)
        return c;
    if (w == 0)
        return d;
    // Alpha is interpolated directly, while the colours below are weighted by how much alpha each
    // side contributes.
    const uint32_t alpha = Mix8(A(d), A(c), w);
    if (A(d) == 0)
        return (alpha << 24) | Rgb(c);
    // With one side transparent its colour has no weight, so the other side's colour is kept
    // exactly, without rounding.
    if (A(c) == 0)
        return (alpha << 24) | Rgb(d);
    const uint32_t p = Mul8(w, A(c));
    // The source's share of the total alpha. For w = 128, source alpha 128 and an opaque
    // destination: p = 64, the other part is 127, and 255 * 64 / 191 = 85.
    const uint32_t k = DivideEntry(p, Mul8(255 - w, A(d)) + p);
    return Make(alpha, Mix8(Ch(d, 2), Ch(c, 2), k), Mix8(Ch(d, 1), Ch(c, 1), k), Mix8(Ch(d, 0), Ch(c, 0), k));
}

// Lerp8(s, B, A(d)) on all four bytes.
uint32_t LerpToward(uint32_t s, uint32_t b, uint32_t d) {
    return Make(Lerp8(A(s), A(b), A(d)), Lerp8(Ch(s, 2), Ch(b, 2), A(d)), Lerp8(Ch(s, 1), Ch(b, 1), A(d)),
                Lerp8(Ch(s, 0), Ch(b, 0), A(d)));
}

template <class Fn>
uint32_t Channels(uint32_t sa, uint32_t s, uint32_t d, Fn fn) {
    return Make(sa, fn(Ch(s, 2), Ch(d, 2)), fn(Ch(s, 1), Ch(d, 1)), fn(Ch(s, 0), Ch(d, 0)));
}

// Gives the blended source that Over then composites. Most cases end in LerpToward, which fades
// the effect by destination alpha: none over a transparent pixel, full over an opaque one.
uint32_t Operator(uint32_t mode, uint32_t s, uint32_t sa, uint32_t d) {
    switch (mode) {
    case 2:
        return LerpToward(s, Channels(sa, s, d, [](uint32_t x, uint32_t y) { return Mul8(x, y); }), d);
    case 3:
        return LerpToward(s, Channels(sa, s, d, [](uint32_t x, uint32_t y) { return uint32_t(std::abs(int(x) - int(y))); }), d);
    case 4: {
        // Both inputs are already faded by destination alpha, and the mix of them is faded again
        // at the end. Each source channel picks its own balance, dark towards multiply and light
        // towards screen.
        const uint32_t m = Operator(2, s, sa, d);
        const uint32_t n = Operator(5, s, sa, d);
        uint32_t b = sa << 24;
        for (int i = 0; i < 3; ++i)
            b |= (Mul8(Ch(s, i), Ch(m, i)) + Mul8(255 - Ch(s, i), Ch(n, i))) << (8 * i);
        return LerpToward(s, b, d);
    }
    case 5:
        return LerpToward(s, Channels(sa, s, d, [](uint32_t x, uint32_t y) { return 255 - Mul8(255 - x, 255 - y); }), d);
    case 9:
        return LerpToward(s, Channels(sa, s, d, [](uint32_t x, uint32_t y) { return x < y ? x : y; }), d);
    case 10:
        return LerpToward(s, Channels(sa, s, d, [](uint32_t x, uint32_t y) { return x > y ? x : y; }), d);
    case 11: {
        const uint32_t hs = UColor::RgbToHls(s), hd = UColor::RgbToHls(d);
        return LerpToward(s, UColor::HlsToRgb((sa << 24) | (hs & 0xFF0000) | (hd & 0xFFFF)), d);
    }
    case 12: {
        const uint32_t vs = UColor::RgbToHsv(s), vd = UColor::RgbToHsv(d);
        // A destination without saturation has no meaningful hue, so it stays grey instead of
        // gaining an arbitrary tint.
        const uint32_t sat = (vd & 0xFF) == 0 ? 0 : (vs & 0xFF);
        return LerpToward(s, UColor::HsvToRgb((sa << 24) | (vd & 0xFFFF00) | sat), d);
    }
    case 13: {
        const uint32_t vs = UColor::RgbToHsv(s), vd = UColor::RgbToHsv(d);
        return LerpToward(s, UColor::HsvToRgb((sa << 24) | (vs & 0xFF0000) | (vd & 0xFF00) | (vs & 0xFF)), d);
    }
    case 14: {
        const uint32_t vd = UColor::RgbToHsv(d);
        return LerpToward(s, UColor::HsvToRgb((sa << 24) | (vd & 0xFF0000) | (Luma(s) << 8) | (vd & 0xFF)), d);
    }
    case 17:
        // Alpha depends on both sides here, which is why Evaluate composites with the alpha of the
        // result and not of the source.
        return Make(Mul8(A(d), sa), 255 - Ch(d, 2), 255 - Ch(d, 1), 255 - Ch(d, 0));
    case 29: {
        const uint32_t w = 255 - Luma(d);
        return Make(sa, Mix8(Ch(d, 2), Ch(s, 2), w), Mix8(Ch(d, 1), Ch(s, 1), w), Mix8(Ch(d, 0), Ch(s, 0), w));
    }
    default:
        return s;
    }
}

}  // namespace

// The product over the odd divisor 255 is never exactly half way, so rounding has no ties to
// settle.
uint32_t Mul8(uint32_t a, uint32_t b) { return uint32_t(std::floor(a * b / 255.0 + 0.5)); }

uint32_t Mix8(uint32_t x, uint32_t y, uint32_t w) {
    return uint32_t(std::floor((double(x) * (255 - w) + double(y) * w) / 255.0 + 0.5));
}

uint32_t Lerp8(uint32_t x, uint32_t y, uint32_t w) {
    // Signed 64-bit arithmetic, because y - x is negative when y is the smaller. For x = 0, y =
    // 255, w = 128 the sum is 32640 + 127 + 127 = 32894, and 32894 / 256 = 128.
    const int64_t sum = 256 * int64_t(x) + (int64_t(y) - int64_t(x)) * w + 127 + (int64_t(y) * w) / 256 -
                        (int64_t(x) * w) / 256;
    return uint32_t(sum / 256);
}

// Truncates instead of rounding, and gives 0 for a zero divisor or a > b.
uint32_t DivideEntry(uint32_t a, uint32_t b) { return (b > 0 && a <= b) ? 255 * a / b : 0; }

uint32_t Evaluate(const PixelCase& c) {
    const uint32_t mode = c.mode >= 30 ? 1 : c.mode;
    const uint32_t s = c.source, d = c.destination, o = c.opacity;
    const uint32_t m = c.hasMask ? c.mask : 255;
    // A constant kernel working in place may skip the whole call.
    if (c.constantSource && c.inPlace) {
        // Only observable over a transparent destination, where Over would still store the source
        // colour at alpha 0.
        if (mode == 0 && (o == 0 || A(s) == 0))
            return d;
        if (mode == 1 && o == 0)
            return d;
    }
    // The order of the two roundings is part of the rule; eraseAlpha multiplies the same three
    // values in another order and can differ by one.
    const uint32_t overAlpha = Mul8(Mul8(m, o), A(s));
    const uint32_t eraseAlpha = Mul8(Mul8(A(s), m), o);
    switch (mode) {
    case 0:
    case 24:
        return Over(s, overAlpha, d);
    case 1:
        return Replace(s, Mul8(m, o), d);
    case 6:
        return (A(d) << 24) | Rgb(Over(s, overAlpha, d));
    case 15:
        return Replace(0x00FFFFFF, eraseAlpha, d);
    case 16:
        // Without a mask the weight is the plain opacity, so the mode acts as replace and not as a
        // no-op.
        return Replace(s, Mul8(c.hasMask ? 255 - m : 255, o), d);
    case 25:
        return Replace(UCompositing::sCanvasColor, eraseAlpha, d);
    case 28:
        return Over(s, UCompositing::sSelectedRemap ? UCompositing::sSelectedRemap[eraseAlpha] : eraseAlpha, d);
    default: {
        const uint32_t r = Operator(mode, s, A(s), d);
        return Over(r, Mul8(Mul8(m, o), A(r)), d);
    }
    }
}

}  // namespace UBlendModel
