// Built with -mavx2; reached only through the dispatch after the CPU has
// answered. Every kernel here gives exactly the reference results.
#include "raster/blend_kernels.h"

#include <immintrin.h>

#include "raster/blend_operators.h"
#include "raster/compositing_rules.h"

using namespace UCompositing;

namespace {

// Source over for eight pixels, the scalar rule rearranged into one branch-free
// form:
//   alpha = Screen8(a, A(d)) and k = T[a][alpha] cover every case but a
//   transparent destination, where the rule takes the source colour: k = 255
//   there (alpha = a already). With A(d) = 255, alpha = 255 and k = a; with
//   a = 255, k = 255; with a = 0, k = 0: the special cases of the rule fall out.
// Each channel is then Mix8(d, c, k) = (t + (t >> 8)) >> 8 with
// t = d (255 - k) + c k + 128, which stays below 65536 in 16-bit lanes.

inline __m256i Mul8Lanes32(__m256i a, __m256i b) {
    // Both below 256 in 32-bit lanes: the 16-bit low product is the whole product.
    const __m256i t = _mm256_add_epi32(_mm256_mullo_epi16(a, b), _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
}

inline __m256i Mul8Lanes16(__m256i a, __m256i b) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// The low byte of each 32-bit lane as a 16-bit value in all four channel
// slots, laid out as unpacklo (kHigh false) or unpackhi of the pixels.
template <bool kHigh>
inline __m256i SpreadLow16(__m256i value) {
    const char z = char(0x80);
    const char a = kHigh ? 8 : 0, b = kHigh ? 12 : 4;
    const __m256i control = _mm256_setr_epi8(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z,
                                             a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z);
    return _mm256_shuffle_epi8(value, control);
}

// Mix8(d, c, k) on the 16-bit channels of four pixels.
inline __m256i Mix8Lanes16(__m256i d, __m256i c, __m256i k, __m256i inverseK) {
    const __m256i t = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d, inverseK), _mm256_mullo_epi16(c, k)),
                                       _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Lerp8(x, y, w) on 16-bit channels. The sum wraps in 16 bits on the way but
// its true value lies in 0..65407, so the wrapped result is exact.
inline __m256i Lerp8Lanes16(__m256i x, __m256i y, __m256i w) {
    __m256i t = _mm256_add_epi16(_mm256_slli_epi16(x, 8), _mm256_mullo_epi16(_mm256_sub_epi16(y, x), w));
    t = _mm256_add_epi16(t, _mm256_set1_epi16(127));
    t = _mm256_add_epi16(t, _mm256_srli_epi16(_mm256_mullo_epi16(y, w), 8));
    t = _mm256_sub_epi16(t, _mm256_srli_epi16(_mm256_mullo_epi16(x, w), 8));
    return _mm256_srli_epi16(t, 8);
}

struct NormalOp {
    static __m256i Colour16(__m256i s, __m256i, __m256i) { return s; }
    static uint32_t Scalar(uint32_t s, uint32_t, uint32_t) { return s; }
};

// Lerp8(s, Mul8(s, d), A(d)); the alpha byte is Lerp8(sa, sa, .) = sa,
// which the compositing step overwrites anyway.
struct MultiplyOp {
    static __m256i Colour16(__m256i s, __m256i d, __m256i da) { return Lerp8Lanes16(s, Mul8Lanes16(s, d), da); }
    static uint32_t Scalar(uint32_t s, uint32_t sa, uint32_t d) { return UBlendOperators::Multiply::Apply(s, sa, d); }
};

// Lerp8(s, 255 - Mul8(255 - s, 255 - d), A(d)).
struct ScreenOp {
    static __m256i Colour16(__m256i s, __m256i d, __m256i da) {
        const __m256i full = _mm256_set1_epi16(255);
        const __m256i blend =
            _mm256_sub_epi16(full, Mul8Lanes16(_mm256_sub_epi16(full, s), _mm256_sub_epi16(full, d)));
        return Lerp8Lanes16(s, blend, da);
    }
    static uint32_t Scalar(uint32_t s, uint32_t sa, uint32_t d) { return UBlendOperators::Screen::Apply(s, sa, d); }
};

// Eight pixels of a source-over mode: colour = Op(s, A(s), d), composited by
// the effective alpha Mul8(coverage, A(s)).
// kFullCoverage: no mask at opacity 255, where Mul8(255, sa) = sa.
template <class Op, bool kFullCoverage>
inline __m256i OverEight(__m256i s, __m256i d, __m256i coverage) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sa = _mm256_srli_epi32(s, 24);
    const __m256i da = _mm256_srli_epi32(d, 24);
    const __m256i a = kFullCoverage ? sa : Mul8Lanes32(coverage, sa);
    const __m256i alpha = _mm256_sub_epi32(_mm256_add_epi32(a, da), Mul8Lanes32(a, da));
    // T[a][alpha] = floor(255 a / alpha) with a <= alpha: the float quotient
    // of these exact integers is never within 2^-24 relative of the next
    // integer (the gap is at least 1 / alpha), so truncating it is exact.
    const __m256 quotient = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_mullo_epi16(a, _mm256_set1_epi32(255))),
                                          _mm256_cvtepi32_ps(_mm256_max_epi32(alpha, _mm256_set1_epi32(1))));
    __m256i k = _mm256_cvttps_epi32(quotient);
    k = _mm256_max_epi32(k, _mm256_and_si256(_mm256_cmpeq_epi32(da, zero), _mm256_set1_epi32(255)));

    const __m256i inverseK = _mm256_xor_si256(k, _mm256_set1_epi32(0xFF));
    __m256i halves[2];
    for (int half = 0; half < 2; ++half) {
        const auto unpack = [&](__m256i v) {
            return half == 0 ? _mm256_unpacklo_epi8(v, zero) : _mm256_unpackhi_epi8(v, zero);
        };
        const auto spread = [&](__m256i v) { return half == 0 ? SpreadLow16<false>(v) : SpreadLow16<true>(v); };
        const __m256i d16 = unpack(d);
        const __m256i c16 = Op::Colour16(unpack(s), d16, spread(da));
        halves[half] = Mix8Lanes16(d16, c16, spread(k), spread(inverseK));
    }
    const __m256i mixed = _mm256_packus_epi16(halves[0], halves[1]);
    return _mm256_blendv_epi8(mixed, _mm256_slli_epi32(alpha, 24), _mm256_set1_epi32(int(0xFF000000)));
}

template <class Op>
inline uint32_t OverOne(uint32_t s, uint32_t d, uint32_t coverage) {
    const uint32_t r = Op::Scalar(s, AlphaOf(s), d);
    return CompositeOverInline(r, Mul8(coverage, AlphaOf(r)), d);
}

template <class Op, bool kFullCoverage, bool kMask>
void OverPixelRows(const uint32_t* src, ptrdiff_t srcStride, const uint32_t* dst, ptrdiff_t dstStride,
                   const uint8_t* mask, ptrdiff_t maskStride, uint32_t* out, ptrdiff_t outStride, int32_t rows,
                   int32_t width, uint8_t opacity) {
    const __m256i opacity32 = _mm256_set1_epi32(opacity);
    for (int32_t y = 0; y < rows; ++y) {
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + x));
            __m256i coverage = opacity32;
            if constexpr (kMask) {
                const __m128i m8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + x));
                coverage = Mul8Lanes32(_mm256_cvtepu8_epi32(m8), opacity32);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), OverEight<Op, kFullCoverage>(s, d, coverage));
        }
        for (; x < width; ++x)
            out[x] = OverOne<Op>(src[x], dst[x], kMask ? Mul8(mask[x], opacity) : opacity);
        src += srcStride;
        dst += dstStride;
        out += outStride;
        if constexpr (kMask)
            mask += maskStride;
    }
}

// Pixel-source kernel of modes 0, 2 and 5: every mask and opacity variant.
// The coverage Mul8(m, o) is exact without a mask (m = 255) or at o = 255,
// so one body serves all four; whether a mask is read is chosen once here.
template <class Op>
void OverPixelKernel(const uint32_t* src, ptrdiff_t srcStride, const uint32_t* dst, ptrdiff_t dstStride,
                     const uint8_t* mask, ptrdiff_t maskStride, uint32_t* out, ptrdiff_t outStride, int32_t rows,
                     int32_t width, uint8_t opacity, uint8_t) {
    if (mask)
        OverPixelRows<Op, false, true>(src, srcStride, dst, dstStride, mask, maskStride, out, outStride, rows, width,
                                       opacity);
    else if (opacity == 255)
        OverPixelRows<Op, true, false>(src, srcStride, dst, dstStride, mask, maskStride, out, outStride, rows, width,
                                       opacity);
    else
        OverPixelRows<Op, false, false>(src, srcStride, dst, dstStride, mask, maskStride, out, outStride, rows, width,
                                        opacity);
}

}  // namespace

void FillAvx2BlendKernels(UBlendKernels& table) {
    table.pixelSource[kBlendNormal] = &OverPixelKernel<NormalOp>;
    table.pixelSource[kBlendOverScalar] = &OverPixelKernel<NormalOp>;
    table.pixelSource[kBlendMultiply] = &OverPixelKernel<MultiplyOp>;
    table.pixelSource[kBlendScreen] = &OverPixelKernel<ScreenOp>;
}
