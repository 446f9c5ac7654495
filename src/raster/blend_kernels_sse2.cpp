// SSE2 is part of every x86-64 CPU, so this table stands in wherever AVX2 is
// missing. Built with the baseline flags; the kernel bodies are shared with
// the AVX2 table (blend_kernels_simd_impl.h).
#include "raster/blend_kernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstring>

#define LARKSPIRE_KERNEL_TARGET __attribute__((target("sse2")))
#include "raster/blend_kernels_simd_impl.h"

namespace {

// Four pixels in one register.
struct USse2 {
    using Reg = __m128i;
    static constexpr int32_t kLanes = 4;
    // No byte-pair multiply-add before SSSE3: the kernels mix packed pixels.
    static constexpr bool kBytePairMix = false;
    // Nor the byte permutes that lay channels out in triples, nor the lane
    // permutes that pack pixels (WalkRowsSplit).
    static constexpr bool kChannelTriples = false;
    static constexpr bool kPackLanes = false;

    LARKSPIRE_KERNEL_TARGET static Reg Load(const uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    LARKSPIRE_KERNEL_TARGET static void Store(uint32_t* p, Reg v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    // Four mask bytes, one per 32-bit lane.
    LARKSPIRE_KERNEL_TARGET static Reg LoadMask(const uint8_t* m) {
        int32_t bytes;
        std::memcpy(&bytes, m, 4);
        const Reg zero = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    }
    LARKSPIRE_KERNEL_TARGET static Reg Set1(uint32_t x) { return _mm_set1_epi32(int32_t(x)); }
    LARKSPIRE_KERNEL_TARGET static Reg Set1x16(uint16_t x) { return _mm_set1_epi16(int16_t(x)); }
    LARKSPIRE_KERNEL_TARGET static Reg Zero() { return _mm_setzero_si128(); }
    LARKSPIRE_KERNEL_TARGET static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Sub32(Reg a, Reg b) { return _mm_sub_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Mullo16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg MulHiU16(Reg a, Reg b) { return _mm_mulhi_epu16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Max16(Reg a, Reg b) { return _mm_max_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Min16(Reg a, Reg b) { return _mm_min_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg CmpGt32(Reg a, Reg b) { return _mm_cmpgt_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg CmpEq32(Reg a, Reg b) { return _mm_cmpeq_epi32(a, b); }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Srli32(Reg a) {
        return _mm_srli_epi32(a, kBits);
    }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Slli32(Reg a) {
        return _mm_slli_epi32(a, kBits);
    }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Srli16(Reg a) {
        return _mm_srli_epi16(a, kBits);
    }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Slli16(Reg a) {
        return _mm_slli_epi16(a, kBits);
    }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackLo8(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackHi8(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackLo32(Reg a, Reg b) { return _mm_unpacklo_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackHi32(Reg a, Reg b) { return _mm_unpackhi_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg PackUs16(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
    // colour with its alpha byte replaced by the top byte of each lane of
    // alpha.
    LARKSPIRE_KERNEL_TARGET static Reg InsertAlpha(Reg colour, Reg alpha) {
        const Reg top = _mm_set1_epi32(int32_t(0xFF000000));
        return _mm_or_si128(_mm_andnot_si128(top, colour), _mm_and_si128(top, alpha));
    }
    // No bit of a set where mask has one.
    LARKSPIRE_KERNEL_TARGET static bool NoBitsIn(Reg a, Reg mask) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(a, mask), _mm_setzero_si128())) == 0xFFFF;
    }
    // where ? a : b, where all ones or all zeros per lane.
    LARKSPIRE_KERNEL_TARGET static Reg Select(Reg where, Reg a, Reg b) {
        return _mm_or_si128(_mm_and_si128(where, a), _mm_andnot_si128(where, b));
    }
    // 257 A(p) (the alpha byte in both bytes) in every 16-bit channel slot
    // of each pixel p, in the layout of UnpackLo8 / UnpackHi8 of the pixels.
    LARKSPIRE_KERNEL_TARGET static Reg AlphaPairsLo(Reg p) {
        const Reg spread = _mm_shufflelo_epi16(AlphaPairWords(p), 0xF5);
        return _mm_unpacklo_epi32(spread, spread);
    }
    LARKSPIRE_KERNEL_TARGET static Reg AlphaPairsHi(Reg p) {
        const Reg spread = _mm_shufflehi_epi16(AlphaPairWords(p), 0xF5);
        return _mm_unpackhi_epi32(spread, spread);
    }
    // 257 A(p) in the upper 16-bit word of each pixel (the lower is junk).
    LARKSPIRE_KERNEL_TARGET static Reg AlphaPairWords(Reg p) {
        const Reg high = _mm_srli_epi16(p, 8);
        return _mm_or_si128(high, _mm_slli_epi16(high, 8));
    }
    // table[A(p)] for each of the register's pixels p at pixels.
    LARKSPIRE_KERNEL_TARGET static Reg GatherByAlpha(const uint32_t* table, const uint32_t* pixels) {
        return _mm_setr_epi32(int32_t(table[pixels[0] >> 24]), int32_t(table[pixels[1] >> 24]),
                              int32_t(table[pixels[2] >> 24]), int32_t(table[pixels[3] >> 24]));
    }
    // Doubles, two to a register: two per register of pixels.
    using Dbl = __m128d;
    LARKSPIRE_KERNEL_TARGET static Dbl DSet1(double x) { return _mm_set1_pd(x); }
    LARKSPIRE_KERNEL_TARGET static Dbl DAdd(Dbl a, Dbl b) { return _mm_add_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DSub(Dbl a, Dbl b) { return _mm_sub_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DMul(Dbl a, Dbl b) { return _mm_mul_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DDiv(Dbl a, Dbl b) { return _mm_div_pd(a, b); }
    // The second operand where either is NaN.
    LARKSPIRE_KERNEL_TARGET static Dbl DMax(Dbl a, Dbl b) { return _mm_max_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DMin(Dbl a, Dbl b) { return _mm_min_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DCmpEq(Dbl a, Dbl b) { return _mm_cmpeq_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DCmpLt(Dbl a, Dbl b) { return _mm_cmplt_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DCmpLe(Dbl a, Dbl b) { return _mm_cmple_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DCmpGt(Dbl a, Dbl b) { return _mm_cmpgt_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DCmpGe(Dbl a, Dbl b) { return _mm_cmpge_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DSelect(Dbl where, Dbl a, Dbl b) {
        return _mm_or_pd(_mm_and_pd(where, a), _mm_andnot_pd(where, b));
    }
    // For values of 32-bit range, as UnitToByte's are.
    LARKSPIRE_KERNEL_TARGET static Dbl DTruncate(Dbl a) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(a)); }
    // The first or last two 32-bit lanes as doubles.
    LARKSPIRE_KERNEL_TARGET static Dbl DFromLo(Reg a) { return _mm_cvtepi32_pd(a); }
    LARKSPIRE_KERNEL_TARGET static Dbl DFromHi(Reg a) { return _mm_cvtepi32_pd(_mm_srli_si128(a, 8)); }
    // Both truncated to 32-bit lanes, lo first.
    LARKSPIRE_KERNEL_TARGET static Reg DToLanes(Dbl lo, Dbl hi) {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    }
    // trunc(a / b) of 32-bit integers below 2^24, b > 0.
    LARKSPIRE_KERNEL_TARGET static Reg DivideTruncated(Reg a, Reg b) {
        return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), _mm_cvtepi32_ps(b)));
    }
    // Mix8(d, c, k) per colour channel, k in the low 16 bits of each lane
    // (the high 16 are ignored): t = d (255 - k) + c k + 128 stays below
    // 65536 in 16-bit lanes. The alpha byte of the result is left undefined.
    // Mix with the weight pair (k << 8) | (255 - k) in the low 16 bits of
    // each lane.
    LARKSPIRE_KERNEL_TARGET static Reg MixPairs(Reg d, Reg c, Reg weights) {
        return Mix(d, c, _mm_srli_epi16(weights, 8));
    }
    LARKSPIRE_KERNEL_TARGET static Reg Mix(Reg d, Reg c, Reg k) {
        const Reg zero = _mm_setzero_si128();
        const Reg pair = _mm_shufflehi_epi16(_mm_shufflelo_epi16(k, 0xA0), 0xA0);
        const Reg inversePair = _mm_xor_si128(pair, _mm_set1_epi32(0x00FF00FF));
        const Reg round = _mm_set1_epi16(128), scale = _mm_set1_epi16(257);
        const Reg lo = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(inversePair, inversePair)),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi32(pair, pair))),
            round);
        const Reg hi = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(inversePair, inversePair)),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi32(pair, pair))),
            round);
        return _mm_packus_epi16(_mm_mulhi_epu16(lo, scale), _mm_mulhi_epu16(hi, scale));
    }
};

}  // namespace

void FillSse2BlendKernels(UBlendKernels& table) { FillVectorKernels<USse2>(table); }

#else

void FillSse2BlendKernels(UBlendKernels&) {}

#endif
