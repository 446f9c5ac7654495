// The AVX2 table. This file is built with the baseline flags: only the
// kernels and their helpers, all in anonymous namespaces, carry the avx2
// target, so the inline functions of shared headers emitted here stay
// baseline code whichever copy the linker keeps (the kernel_isolation test
// checks the object file). Reached only through the dispatch after the CPU
// has answered.
#include "raster/blend_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Every CPU with AVX2 in use has FMA too; the dispatch asks for both.
#define LARKSPIRE_KERNEL_TARGET __attribute__((target("avx2,fma")))
#include "raster/blend_kernels_simd_impl.h"

namespace {

// Eight pixels in one register. The 8- and 16-bit unpacks, packs and byte
// shuffles work within each 128-bit half, and so does every spread built on
// them, so the pixel order survives a round trip.
struct UAvx2 {
    using Reg = __m256i;
    static constexpr int32_t kLanes = 8;

    LARKSPIRE_KERNEL_TARGET static Reg Load(const uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    LARKSPIRE_KERNEL_TARGET static void Store(uint32_t* p, Reg v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    // Eight mask bytes, one per 32-bit lane.
    LARKSPIRE_KERNEL_TARGET static Reg LoadMask(const uint8_t* m) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)));
    }
    LARKSPIRE_KERNEL_TARGET static Reg Set1(uint32_t x) { return _mm256_set1_epi32(int32_t(x)); }
    LARKSPIRE_KERNEL_TARGET static Reg Set1x16(uint16_t x) { return _mm256_set1_epi16(int16_t(x)); }
    LARKSPIRE_KERNEL_TARGET static Reg Zero() { return _mm256_setzero_si256(); }
    LARKSPIRE_KERNEL_TARGET static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    // ~a & b.
    LARKSPIRE_KERNEL_TARGET static Reg AndNot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Sub32(Reg a, Reg b) { return _mm256_sub_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Mullo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg MulHiU16(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Max16(Reg a, Reg b) { return _mm256_max_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Min16(Reg a, Reg b) { return _mm256_min_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg CmpGt32(Reg a, Reg b) { return _mm256_cmpgt_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg CmpEq32(Reg a, Reg b) { return _mm256_cmpeq_epi32(a, b); }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Srli32(Reg a) {
        return _mm256_srli_epi32(a, kBits);
    }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Slli32(Reg a) {
        return _mm256_slli_epi32(a, kBits);
    }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Srli16(Reg a) {
        return _mm256_srli_epi16(a, kBits);
    }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Slli16(Reg a) {
        return _mm256_slli_epi16(a, kBits);
    }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackLo8(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackHi8(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackLo32(Reg a, Reg b) { return _mm256_unpacklo_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackHi32(Reg a, Reg b) { return _mm256_unpackhi_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg PackUs16(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }
    // 32-bit lanes below 65536 to 16-bit ones, a's then b's in each 128-bit half.
    LARKSPIRE_KERNEL_TARGET static Reg PackUs32(Reg a, Reg b) { return _mm256_packus_epi32(a, b); }
    // colour with its alpha byte replaced by the top byte of each lane of
    // alpha.
    LARKSPIRE_KERNEL_TARGET static Reg InsertAlpha(Reg colour, Reg alpha) {
        return _mm256_blendv_epi8(colour, alpha, _mm256_set1_epi32(int32_t(0xFF000000)));
    }
    // No bit of a set where mask has one.
    LARKSPIRE_KERNEL_TARGET static bool NoBitsIn(Reg a, Reg mask) { return _mm256_testz_si256(a, mask); }
    // where ? a : b, where all ones or all zeros per lane.
    LARKSPIRE_KERNEL_TARGET static Reg Select(Reg where, Reg a, Reg b) { return _mm256_blendv_epi8(b, a, where); }
    // 257 A(p) (the alpha byte in both bytes) in every 16-bit channel slot
    // of each pixel p, in the layout of UnpackLo8 / UnpackHi8 of the pixels.
    LARKSPIRE_KERNEL_TARGET static Reg AlphaPairsLo(Reg p) {
        return _mm256_shuffle_epi8(p, _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7,
                                                       3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7));
    }
    LARKSPIRE_KERNEL_TARGET static Reg AlphaPairsHi(Reg p) {
        return _mm256_shuffle_epi8(p, _mm256_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15,
                                                       11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15));
    }
    // table[A(p)] for each of the register's pixels p at pixels.
    LARKSPIRE_KERNEL_TARGET static Reg GatherByAlpha(const uint32_t* table, const uint32_t* pixels) {
        return _mm256_setr_epi32(int32_t(table[pixels[0] >> 24]), int32_t(table[pixels[1] >> 24]),
                                 int32_t(table[pixels[2] >> 24]), int32_t(table[pixels[3] >> 24]),
                                 int32_t(table[pixels[4] >> 24]), int32_t(table[pixels[5] >> 24]),
                                 int32_t(table[pixels[6] >> 24]), int32_t(table[pixels[7] >> 24]));
    }
    // Doubles, four to a register: two per register of pixels.
    using Dbl = __m256d;
    LARKSPIRE_KERNEL_TARGET static Dbl DSet1(double x) { return _mm256_set1_pd(x); }
    LARKSPIRE_KERNEL_TARGET static Dbl DAdd(Dbl a, Dbl b) { return _mm256_add_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DSub(Dbl a, Dbl b) { return _mm256_sub_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DMul(Dbl a, Dbl b) { return _mm256_mul_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DDiv(Dbl a, Dbl b) { return _mm256_div_pd(a, b); }
    // The second operand where either is NaN.
    LARKSPIRE_KERNEL_TARGET static Dbl DMax(Dbl a, Dbl b) { return _mm256_max_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DMin(Dbl a, Dbl b) { return _mm256_min_pd(a, b); }
    LARKSPIRE_KERNEL_TARGET static Dbl DCmpEq(Dbl a, Dbl b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    LARKSPIRE_KERNEL_TARGET static Dbl DCmpLt(Dbl a, Dbl b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    LARKSPIRE_KERNEL_TARGET static Dbl DCmpLe(Dbl a, Dbl b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    LARKSPIRE_KERNEL_TARGET static Dbl DCmpGt(Dbl a, Dbl b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    LARKSPIRE_KERNEL_TARGET static Dbl DCmpGe(Dbl a, Dbl b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    LARKSPIRE_KERNEL_TARGET static Dbl DSelect(Dbl where, Dbl a, Dbl b) { return _mm256_blendv_pd(b, a, where); }
    LARKSPIRE_KERNEL_TARGET static Dbl DTruncate(Dbl a) {
        return _mm256_round_pd(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }
    // The first or last four 32-bit lanes as doubles.
    LARKSPIRE_KERNEL_TARGET static Dbl DFromLo(Reg a) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(a)); }
    LARKSPIRE_KERNEL_TARGET static Dbl DFromHi(Reg a) { return _mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1)); }
    // Both truncated to 32-bit lanes, lo first.
    LARKSPIRE_KERNEL_TARGET static Reg DToLanes(Dbl lo, Dbl hi) {
        return _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo));
    }
    // trunc(a / b) of 32-bit integers below 2^24, b > 0.
    LARKSPIRE_KERNEL_TARGET static Reg DivideTruncated(Reg a, Reg b) {
        return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_cvtepi32_ps(b)));
    }
    // T[a][b] = trunc(255 a / b) where ref is non-zero, 255 where it is 0
    // (a <= b below 256, b > 0 where ref is; where ref is 0, b = a): both
    // are trunc(255 (a + 1/256) / (b + 1/256)), with no divisor 0. Every
    // step but the quotient is exact in floats, and the offsets move the
    // quotient by less than 255 / (256 b), under the gap of at least 1 / b
    // to the next integer; for a = b it is 255 exactly (checked over every
    // pair). So ref is not read: one compare and two subtractions fewer.
    // The numerator 255 a + 255 / 256 takes one fused multiply-add: it needs
    // 16 bits before the point and 8 after, so it is exact as the rounded
    // product and sum were.
    LARKSPIRE_KERNEL_TARGET static Reg Divide255OrFullWhereZero(Reg a, Reg b, Reg) {
        const __m256 offset = _mm256_set1_ps(1.0f / 256);
        const __m256 numerator =
            _mm256_fmadd_ps(_mm256_cvtepi32_ps(a), _mm256_set1_ps(255), _mm256_set1_ps(255.0f / 256));
        return _mm256_cvttps_epi32(_mm256_div_ps(numerator, _mm256_add_ps(_mm256_cvtepi32_ps(b), offset)));
    }
    // Mix8(d, c, k) per colour channel, k in the low 16 bits of each lane
    // (the high 16 are ignored), with one multiply-add per channel pair: with
    // d' = d - 128 and c' = c - 128 as signed bytes and the unsigned weight
    // pair (255 - k, k), whose 16-bit value is 255 (k + 1),
    // (255 - k) d' + k c' lies within +-32640 and t = d (255 - k) + c k + 128
    // is that plus 32768, in 0..65153; then Mix8 = (t * 257) >> 16. The alpha
    // byte of the result is left undefined.
    LARKSPIRE_KERNEL_TARGET static Reg Mix(Reg d, Reg c, Reg k) {
        // 255 (k + 1) = (k << 8) | (255 - k) in the low 16 bits of each lane.
        const Reg pairs = _mm256_add_epi32(_mm256_mullo_epi16(k, _mm256_set1_epi32(255)), _mm256_set1_epi32(255));
        return MixPairs(d, c, pairs);
    }
    // Mix with the weight pair ready: (k << 8) | (255 - k) in the low 16
    // bits of each lane.
    LARKSPIRE_KERNEL_TARGET static Reg MixPairs(Reg d, Reg c, Reg weights) {
        const Reg bias = _mm256_set1_epi8(char(0x80));
        const Reg dc = _mm256_xor_si256(d, bias), cc = _mm256_xor_si256(c, bias);
        const Reg lo = MixBytePairs(SpreadWordsLo(weights), _mm256_unpacklo_epi8(dc, cc));
        const Reg hi = MixBytePairs(SpreadWordsHi(weights), _mm256_unpackhi_epi8(dc, cc));
        return _mm256_packus_epi16(lo, hi);
    }
    // Whether the lerped modes fuse their lerp with the mix (LerpedOverOp):
    // about 4 % fewer instructions for screen. It needs the fused step
    // inlined into the row loops, which at -O3 takes the larger inlining
    // budget these objects are built with (raster/blend.cmake).
    static constexpr bool kBytePairMix = true;
    // Screen two registers at a time in the triple layout (LerpedOverOp::
    // OverPair), with a variable byte blend for the byte merge; a held pair
    // would not fit sixteen registers. The division's latency is not what
    // bounds the loop (with its result kept off the loop's path, the loop
    // took as long): holding the pairs, carrying only k and alpha to the next
    // pair, or dividing a block of 32 to 128 pixels in a pass of its own
    // before the colour work each ran screen 6 to 12 % slower on Zen 3, as
    // the extra loads, stores and ands cost more than the overlap gained.
    // Also slower there: the weights looked up by scalar loads from a table
    // of both alphas (the lookups do not overlap the colour work), the
    // channels of both registers in planes of their own (8 vector operations
    // fewer a pair, but 3 % slower) and a reciprocal with one refining step
    // in place of the division.
    static constexpr bool kChannelTriples = true;
    static constexpr bool kHoldPairs = false;
    // Rows split by pixel class (WalkRowsSplit): the result of each pixel
    // with a transparent source or destination in plain (the source where
    // the destination is transparent, else the destination), the others
    // packed in order to packedS and packedD (a whole register written at
    // each); returns the plain lanes, a bit each.
    static constexpr bool kPackLanes = true;
    LARKSPIRE_KERNEL_TARGET static uint32_t PlainOrPack(Reg s, Reg d, Reg& plain, uint32_t* packedS,
                                                        uint32_t* packedD) {
        // The alpha byte of min_epu32(s, d) is the smaller alpha, so its byte
        // compare with zero sets bit 31 where either side is transparent; bit
        // 31 of d's own compare picks the source over a transparent d.
        const Reg zero = _mm256_setzero_si256();
        const Reg eitherClear = _mm256_cmpeq_epi8(_mm256_min_epu32(s, d), zero);
        plain = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(d), _mm256_castsi256_ps(s),
                                                     _mm256_castsi256_ps(_mm256_cmpeq_epi8(d, zero))));
        const uint32_t lanes = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(eitherClear)));
        const Reg gather =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kLaneTables.gather[lanes])));
        Store(packedS, _mm256_permutevar8x32_epi32(s, gather));
        Store(packedD, _mm256_permutevar8x32_epi32(d, gather));
        return lanes;
    }
    // The number of lanes packed.
    LARKSPIRE_KERNEL_TARGET static int32_t CountLanes(uint32_t lanes) { return kLaneTables.count[lanes]; }
    // old with the packed lanes taken, in order, from packed.
    LARKSPIRE_KERNEL_TARGET static Reg MergePacked(Reg old, const uint32_t* packed, uint32_t lanes) {
        const Reg rank =
            _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kLaneTables.rank[lanes])));
        return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(Load(packed), rank), old, rank);
    }
    // A byte shuffle within each half by the first 16 bytes of pattern,
    // which repeats them (read as one aligned 32-byte operand, so the
    // shuffle takes it from memory and no register or stack copy is set up
    // per call).
    LARKSPIRE_KERNEL_TARGET static Reg ShuffleQuarters(Reg x, const uint8_t* pattern) {
        return _mm256_shuffle_epi8(x, _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern)));
    }
    // The colour bytes shuffled by pattern, whose alpha bytes are zero
    // (0x80), ored with alpha, which holds the alpha bytes alone (the pair
    // path's alpha << 24): no byte blend and no mask register.
    LARKSPIRE_KERNEL_TARGET static Reg ShuffleColourInsertAlpha(Reg colour, const uint8_t* pattern, Reg alpha) {
        return _mm256_or_si256(ShuffleQuarters(colour, pattern), alpha);
    }
    // The last third's source. A 32-bit blend in its place, the patterns laid
    // out for it, took the work off the shuffle ports but ran no faster on
    // Zen 3: no single port bounds the loop.
    LARKSPIRE_KERNEL_TARGET static Reg UnpackHi64(Reg a, Reg b) { return _mm256_unpackhi_epi64(a, b); }
    // The high byte of each 16-bit lane of high, the low byte of low.
    LARKSPIRE_KERNEL_TARGET static Reg HighLowBytes(Reg high, Reg low) {
        return _mm256_blendv_epi8(low, high, _mm256_set1_epi16(int16_t(0xFF00)));
    }
    // Each pixel's low 16-bit word copied to the pixel's four channel slots,
    // in the layout of UnpackLo8 / UnpackHi8 of the pixels.
    LARKSPIRE_KERNEL_TARGET static Reg SpreadWordsLo(Reg p) {
        return _mm256_shuffle_epi8(p, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,
                                                       0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5));
    }
    LARKSPIRE_KERNEL_TARGET static Reg SpreadWordsHi(Reg p) {
        return _mm256_shuffle_epi8(p, _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13,
                                                       8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
    }
    // Per 16-bit lane: Mix8 of the byte pair x (two values v - 128 as signed
    // bytes) by the unsigned byte pair w of weights summing to 255, in the
    // lane's low bits: w0 x0 + w1 x1 + 32768 is the rounded mix's t (see
    // Mix).
    LARKSPIRE_KERNEL_TARGET static Reg MixBytePairs(Reg w, Reg x) {
        const Reg offset = _mm256_set1_epi16(int16_t(0x8000)), scale = _mm256_set1_epi16(257);
        return _mm256_mulhi_epu16(_mm256_xor_si256(_mm256_maddubs_epi16(w, x), offset), scale);
    }
};

// A constant colour of effective alpha a over rows without a mask. For a
// destination alpha da the result alpha is alpha = a + Mul8(255 - a, da)
// (Screen8, since the roundings of Mul8(a, da) and Mul8(255 - a, da) sum to
// da) and the mix weight k of OverWeightForAlpha is, for a of 1 or more,
// trunc(255 a / alpha) by one float division: 255 a and alpha are exact
// floats, and an inexact quotient lies at least 1 / 255 from an integer, far
// beyond its rounding error of under 2^-16. Over a transparent d alpha = a,
// so k = 255 as the rule wants. kClear (a = 0): the offsets of
// Divide255OrFullWhereZero give 255 over a transparent d and 0 elsewhere.
// Each lane's weights are laid out as the mix takes them: the pair
// (k << 8) | (255 - k) in the low word, for the three colour channels, and
// the pair of a in the high one, for the alpha: Screen8(a, da) =
// Mix8(da, 255, a), so the alpha comes out of the same multiply-adds as the
// colour. The weights of a step's two registers are made a step ahead of
// their mix, so the division's latency is off the loop's path; computed in
// place, it held the loop. Either way the loop ran faster than a table of
// the 256 weights looked up per pixel, whose loads bound it; weights two
// steps ahead, or a reciprocal with one refining step in place of the
// division, ran slower.
// kFetchAhead asks for the destination 4 KB ahead of each step, for calls
// larger than the caches, where the loop would otherwise wait on memory.
template <bool kFetchAhead, bool kClear>
LARKSPIRE_KERNEL_TARGET void OverConstantRowsDividedIn(uint32_t colour, uint32_t a, const uint32_t* dst,
                                                       ptrdiff_t dstStride, uint32_t* out, ptrdiff_t outStride,
                                                       int32_t rows, int32_t width) {
    const __m256i bias = _mm256_set1_epi8(char(0x80));
    const __m256i c = _mm256_xor_si256(_mm256_set1_epi32(int32_t(colour | 0xFF000000u)), bias);
    const __m256i full = _mm256_set1_epi32(255);
    // 255 in the low word and the pair of a in the high one: plus 255 k, the
    // lane's two weight pairs (255 (k + 1) = (k << 8) | (255 - k)).
    const __m256i pairs = _mm256_set1_epi32(int32_t((((a << 8) | (255 - a)) << 16) | 255));
    // alpha = a + Mul8(255 - a, da) = floor(((da (255 - a) + 128) 257 +
    // 65536 a) / 65536) by one fused multiply-add and a floor: the numerator
    // is an integer below 2^24 (16744321 + a at most), so the multiply-add
    // is exact.
    const __m256 scale = _mm256_set1_ps(float((255 - a) * 257) / 65536);
    const __m256 offset = _mm256_set1_ps(float(128 * 257 + 65536 * a) / 65536);
    const __m256 numerator = _mm256_set1_ps(kClear ? 255.0f / 256 : float(255 * a));
    // Each pixel's two pairs to its four channel slots, in the layout of
    // the unpacks of the pixels.
    const __m256i spreadLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 2, 3, 4, 5, 4, 5, 4, 5, 6, 7, 0, 1, 0, 1, 0, 1, 2,
                                              3, 4, 5, 4, 5, 4, 5, 6, 7);
    const __m256i spreadHi = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15, 8, 9, 8, 9,
                                              8, 9, 10, 11, 12, 13, 12, 13, 12, 13, 14, 15);
    // The weights of the eight pixels at p.
    const auto weights = [&](const uint32_t* p) LARKSPIRE_KERNEL_TARGET {
        const __m256 da = _mm256_cvtepi32_ps(_mm256_srli_epi32(UAvx2::Load(p), 24));
        __m256 divisor = _mm256_floor_ps(_mm256_fmadd_ps(da, scale, offset));
        if constexpr (kClear)
            divisor = _mm256_add_ps(divisor, _mm256_set1_ps(1.0f / 256));
        const __m256i k = _mm256_cvttps_epi32(_mm256_div_ps(numerator, divisor));
        return _mm256_add_epi32(_mm256_mullo_epi16(k, full), pairs);
    };
    for (int32_t y = 0; y < rows; ++y) {
        // Eight pixels from x by their weights w.
        const auto composite = [&](int32_t x, __m256i w) LARKSPIRE_KERNEL_TARGET {
            const __m256i dc = _mm256_xor_si256(UAvx2::Load(dst + x), bias);
            const __m256i lo = UAvx2::MixBytePairs(_mm256_shuffle_epi8(w, spreadLo), _mm256_unpacklo_epi8(dc, c));
            const __m256i hi = UAvx2::MixBytePairs(_mm256_shuffle_epi8(w, spreadHi), _mm256_unpackhi_epi8(dc, c));
            UAvx2::Store(out + x, _mm256_packus_epi16(lo, hi));
        };
        int32_t x = 0;
        if (width >= 16) {
            // Two registers a step, mixed a step after their weights are
            // made. The destination is read ahead of the stores, so an
            // in-place call still reads it as it was.
            __m256i w0 = weights(dst), w1 = weights(dst + 8);
            for (x = 16; x + 16 <= width; x += 16) {
                // A hint: never faults, also past the end of the rows (the
                // address is formed as an integer, not a pointer past them).
                if (kFetchAhead)
                    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(dst + x) + 4096),
                                 _MM_HINT_T0);
                const __m256i next0 = weights(dst + x), next1 = weights(dst + x + 8);
                composite(x - 16, w0);
                composite(x - 8, w1);
                w0 = next0;
                w1 = next1;
            }
            composite(x - 16, w0);
            composite(x - 8, w1);
        }
        if (x + 8 <= width) {
            composite(x, weights(dst + x));
            x += 8;
        }
        for (; x < width; ++x) {
            const uint32_t entry = UCompositing::OverWeightForAlpha(a, dst[x] >> 24);
            out[x] = (entry & 0xFF000000u) | UCompositing::MixChannels(dst[x], colour, entry & 0xFF);
        }
        dst += dstStride;
        out += outStride;
    }
}

// Calls of at least 2^18 pixels (1 MB) fetch ahead; in smaller ones, whose
// pixels stay in the caches, the hints cost more than they give.
LARKSPIRE_KERNEL_TARGET void OverConstantRowsDivided(uint32_t colour, uint32_t a, const uint32_t* dst,
                                                     ptrdiff_t dstStride, uint32_t* out, ptrdiff_t outStride,
                                                     int32_t rows, int32_t width) {
    const bool large = int64_t(rows) * width >= (int64_t(1) << 18);
    if (a == 0)
        OverConstantRowsDividedIn<false, true>(colour, a, dst, dstStride, out, outStride, rows, width);
    else if (large)
        OverConstantRowsDividedIn<true, false>(colour, a, dst, dstStride, out, outStride, rows, width);
    else
        OverConstantRowsDividedIn<false, false>(colour, a, dst, dstStride, out, outStride, rows, width);
}

}  // namespace

void FillAvx2BlendKernels(UBlendKernels& table) {
    FillVectorKernels<UAvx2>(table);
    table.constSource[kBlendNormal] =
        &OverConstKernelByWeights<OverConstantRowsDivided, OverConstKernel<UAvx2, NormalOp, true>, true>;
    table.constSource[kBlendOverScalar] =
        &OverConstKernelByWeights<OverConstantRowsDivided, OverConstKernel<UAvx2, NormalOp, false>, false>;
}

#else

void FillAvx2BlendKernels(UBlendKernels&) {}

#endif
