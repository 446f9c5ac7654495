#pragma once

#include <cstdint>

#include "raster/compositing_math.h"
#include "raster/compositing_tables.h"

// The per-pixel compositing rules, inline so every kernel (reference and
// vectorised tails alike) evaluates the very same expressions.
namespace UCompositing {

inline uint32_t MixChannels(uint32_t d, uint32_t c, uint32_t k) {
    return (Mix8((d >> 16) & 0xFF, (c >> 16) & 0xFF, k) << 16) |
           (Mix8((d >> 8) & 0xFF, (c >> 8) & 0xFF, k) << 8) | Mix8(d & 0xFF, c & 0xFF, k);
}

inline uint32_t CompositeOverInline(uint32_t c, uint32_t a, uint32_t d) {
    const uint32_t da = AlphaOf(d);
    if (da == 0 || a == 255)
        return WithAlpha(c, a);
    if (a == 0)
        return d;
    if (da == 255)
        return 0xFF000000u | MixChannels(d, c, a);
    const uint32_t alpha = Screen8(a, da);
    return (alpha << 24) | MixChannels(d, c, Divide(a, alpha));
}

// CompositeOverInline of a fixed alpha a over any pixel of alpha da is
// (alpha << 24) | MixChannels(d, c, k) with one pair (alpha, k) per da:
// returned as (alpha << 24) | k. A transparent d takes c's colour (k = 255);
// otherwise alpha = Screen8(a, da) and k = T[a][alpha], which gives k = a
// over an opaque d, 255 for a = 255 and 0 (d kept) for a = 0.
inline uint32_t OverWeightForAlpha(uint32_t a, uint32_t da) {
    if (da == 0)
        return (a << 24) | 255;
    const uint32_t alpha = Screen8(a, da);
    return (alpha << 24) | Divide(a, alpha);
}

inline uint32_t CompositeReplaceInline(uint32_t c, uint32_t w, uint32_t d) {
    if (w == 255)
        return c;
    if (w == 0)
        return d;
    const uint32_t da = AlphaOf(d);
    const uint32_t ca = AlphaOf(c);
    const uint32_t alpha = Mix8(da, ca, w);
    if (da == 0)
        return WithAlpha(c, alpha);
    if (ca == 0)
        return WithAlpha(d, alpha);
    // Premultiplied weights of both sides; their sum is at most 255.
    const uint32_t p = Mul8(w, ca);
    const uint32_t k = Divide(p, Mul8(255 - w, da) + p);
    return (alpha << 24) | MixChannels(d, c, k);
}

// Effective alpha of the source-over group (modes 0, 6, 24, generic):
// Mul8(Mul8(m, o), sa). A missing mask or opacity 255 skips its product,
// which is exact since Mul8(x, 255) = x.
template <bool kMask, bool kPartialOpacity>
inline uint32_t OverAlpha(uint32_t sa, uint32_t m, uint32_t o) {
    uint32_t coverage = kMask ? m : 255;
    if (kPartialOpacity)
        coverage = kMask ? Mul8(coverage, o) : o;
    return (kMask || kPartialOpacity) ? Mul8(coverage, sa) : sa;
}

// Effective alpha of modes 15, 25 and 28: Mul8(Mul8(sa, m), o). The other
// order rounds differently for some inputs.
template <bool kMask, bool kPartialOpacity>
inline uint32_t EraseAlpha(uint32_t sa, uint32_t m, uint32_t o) {
    uint32_t a = kMask ? Mul8(sa, m) : sa;
    return kPartialOpacity ? Mul8(a, o) : a;
}

// Weight of the replace modes: Mul8(m, o).
template <bool kMask, bool kPartialOpacity>
inline uint32_t ReplaceWeight(uint32_t m, uint32_t o) {
    if (!kMask)
        return kPartialOpacity ? o : 255;
    return kPartialOpacity ? Mul8(m, o) : m;
}

}  // namespace UCompositing
