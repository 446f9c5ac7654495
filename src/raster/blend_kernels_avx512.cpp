// The AVX-512 table: sixteen pixels per register for the modes whose kernels
// work in integer lanes (normal, replace, multiply, screen); the colour-model
// modes keep their AVX2 kernels. It runs where the CPU has AVX-512 F, BW and
// VBMI (the check the byte lookups share). Built with the baseline flags: only the
// kernels and their helpers, all in anonymous namespaces, carry the avx512
// target (see blend_kernels_avx2.cpp). Reached only through the dispatch
// after the CPU has answered.
#include "raster/blend_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12's AVX-512 intrinsics start from a self-initialised "undefined"
// register, which -Wmaybe-uninitialized reports once they are inlined into
// functions carrying the target attribute; the value is never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define LARKSPIRE_KERNEL_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#include "raster/blend_kernels_simd_impl.h"

namespace {

// Sixteen pixels in one register. As in the AVX2 table the 8- and 16-bit
// unpacks, packs and byte shuffles work within each 128-bit quarter, so the
// pixel order survives a round trip. Comparisons give all-ones lanes, as the
// kernels expect, through a mask.
struct UAvx512 {
    using Reg = __m512i;
    static constexpr int32_t kLanes = 16;
    static constexpr bool kBytePairMix = true;

    LARKSPIRE_KERNEL_TARGET static Reg Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
    LARKSPIRE_KERNEL_TARGET static void Store(uint32_t* p, Reg v) { _mm512_storeu_si512(p, v); }
    // Sixteen mask bytes, one per 32-bit lane.
    LARKSPIRE_KERNEL_TARGET static Reg LoadMask(const uint8_t* m) {
        return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
    }
    LARKSPIRE_KERNEL_TARGET static Reg Set1(uint32_t x) { return _mm512_set1_epi32(int32_t(x)); }
    LARKSPIRE_KERNEL_TARGET static Reg Set1x16(uint16_t x) { return _mm512_set1_epi16(int16_t(x)); }
    LARKSPIRE_KERNEL_TARGET static Reg Zero() { return _mm512_setzero_si512(); }
    LARKSPIRE_KERNEL_TARGET static Reg And(Reg a, Reg b) { return _mm512_and_si512(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
    // ~a & b.
    LARKSPIRE_KERNEL_TARGET static Reg AndNot(Reg a, Reg b) { return _mm512_andnot_si512(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Xor(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Add32(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Sub32(Reg a, Reg b) { return _mm512_sub_epi32(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Add16(Reg a, Reg b) { return _mm512_add_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Sub16(Reg a, Reg b) { return _mm512_sub_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Mullo16(Reg a, Reg b) { return _mm512_mullo_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg MulHiU16(Reg a, Reg b) { return _mm512_mulhi_epu16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Max16(Reg a, Reg b) { return _mm512_max_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg Min16(Reg a, Reg b) { return _mm512_min_epi16(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg CmpGt32(Reg a, Reg b) {
        return _mm512_maskz_set1_epi32(_mm512_cmpgt_epi32_mask(a, b), -1);
    }
    LARKSPIRE_KERNEL_TARGET static Reg CmpEq32(Reg a, Reg b) {
        return _mm512_maskz_set1_epi32(_mm512_cmpeq_epi32_mask(a, b), -1);
    }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Srli32(Reg a) {
        return _mm512_srli_epi32(a, kBits);
    }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Slli32(Reg a) {
        return _mm512_slli_epi32(a, kBits);
    }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Srli16(Reg a) {
        return _mm512_srli_epi16(a, kBits);
    }
    template <int kBits>
    LARKSPIRE_KERNEL_TARGET static Reg Slli16(Reg a) {
        return _mm512_slli_epi16(a, kBits);
    }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackLo8(Reg a, Reg b) { return _mm512_unpacklo_epi8(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackHi8(Reg a, Reg b) { return _mm512_unpackhi_epi8(a, b); }
    LARKSPIRE_KERNEL_TARGET static Reg PackUs16(Reg a, Reg b) { return _mm512_packus_epi16(a, b); }
    // 32-bit lanes below 65536 to 16-bit ones, a's then b's in each 128-bit quarter.
    LARKSPIRE_KERNEL_TARGET static Reg PackUs32(Reg a, Reg b) { return _mm512_packus_epi32(a, b); }
    // colour with its alpha byte replaced by the top byte of each lane of
    // alpha.
    LARKSPIRE_KERNEL_TARGET static Reg InsertAlpha(Reg colour, Reg alpha) {
        return _mm512_mask_blend_epi8(__mmask64(0x8888888888888888ull), colour, alpha);
    }
    // No bit of a set where mask has one.
    LARKSPIRE_KERNEL_TARGET static bool NoBitsIn(Reg a, Reg mask) { return _mm512_test_epi32_mask(a, mask) == 0; }
    // where ? a : b, where all ones or all zeros per lane.
    LARKSPIRE_KERNEL_TARGET static Reg Select(Reg where, Reg a, Reg b) {
        return _mm512_mask_blend_epi32(_mm512_test_epi32_mask(where, where), b, a);
    }
    // The 128-bit pattern of a byte shuffle in every quarter.
    LARKSPIRE_KERNEL_TARGET static Reg Quarters(__m128i pattern) { return _mm512_broadcast_i32x4(pattern); }
    // 257 A(p) (the alpha byte in both bytes) in every 16-bit channel slot
    // of each pixel p, in the layout of UnpackLo8 / UnpackHi8 of the pixels.
    LARKSPIRE_KERNEL_TARGET static Reg AlphaPairsLo(Reg p) {
        return _mm512_shuffle_epi8(p, Quarters(_mm_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7)));
    }
    LARKSPIRE_KERNEL_TARGET static Reg AlphaPairsHi(Reg p) {
        return _mm512_shuffle_epi8(
            p, Quarters(_mm_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15)));
    }
    // table[A(p)] for each of the register's pixels p at pixels.
    LARKSPIRE_KERNEL_TARGET static Reg GatherByAlpha(const uint32_t* table, const uint32_t* pixels) {
        alignas(64) uint32_t entries[16];
        for (int32_t i = 0; i < 16; ++i)
            entries[i] = table[pixels[i] >> 24];
        return _mm512_load_si512(entries);
    }
    // trunc(a / b) of 32-bit integers below 2^24, b > 0.
    LARKSPIRE_KERNEL_TARGET static Reg DivideTruncated(Reg a, Reg b) {
        return _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(a), _mm512_cvtepi32_ps(b)));
    }
    // T[a][b] = trunc(255 a / b) where ref is non-zero, 255 where it is 0
    // (a <= b below 256, b > 0 where ref is), by a masked division: the lanes
    // left out divide nothing (a 0 / 0 there raises no exception) and take
    // 255.
    LARKSPIRE_KERNEL_TARGET static Reg Divide255OrFullWhereZero(Reg a, Reg b, Reg ref) {
        const __m512 q = _mm512_mask_div_ps(_mm512_set1_ps(255.0f), _mm512_test_epi32_mask(ref, ref),
                                            _mm512_cvtepi32_ps(_mm512_mullo_epi16(a, _mm512_set1_epi32(255))),
                                            _mm512_cvtepi32_ps(b));
        return _mm512_cvttps_epi32(q);
    }
    // Mix8(d, c, k) per colour channel, k in the low 16 bits of each lane,
    // as in the AVX2 table; the alpha byte of the result is left undefined.
    LARKSPIRE_KERNEL_TARGET static Reg Mix(Reg d, Reg c, Reg k) {
        const Reg pairs = _mm512_add_epi32(_mm512_mullo_epi16(k, _mm512_set1_epi32(255)), _mm512_set1_epi32(255));
        return MixPairs(d, c, pairs);
    }
    // Mix with the weight pair ready: (k << 8) | (255 - k) in the low 16
    // bits of each lane.
    LARKSPIRE_KERNEL_TARGET static Reg MixPairs(Reg d, Reg c, Reg weights) {
        const Reg bias = _mm512_set1_epi8(char(0x80));
        const Reg dc = _mm512_xor_si512(d, bias), cc = _mm512_xor_si512(c, bias);
        const Reg lo = MixBytePairs(SpreadWordsLo(weights), _mm512_unpacklo_epi8(dc, cc));
        const Reg hi = MixBytePairs(SpreadWordsHi(weights), _mm512_unpackhi_epi8(dc, cc));
        return _mm512_packus_epi16(lo, hi);
    }
    // Each pixel's low 16-bit word copied to the pixel's four channel slots,
    // in the layout of UnpackLo8 / UnpackHi8 of the pixels.
    LARKSPIRE_KERNEL_TARGET static Reg SpreadWordsLo(Reg p) {
        return _mm512_shuffle_epi8(p, Quarters(_mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5)));
    }
    LARKSPIRE_KERNEL_TARGET static Reg SpreadWordsHi(Reg p) {
        return _mm512_shuffle_epi8(p,
                                   Quarters(_mm_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13)));
    }
    // Screen two registers at a time in the triple layout (LerpedOverOp::
    // OverPair), merging bytes through mask registers and ternary logic,
    // each pair held until the next pair's division has begun: thirty-two
    // registers hold both.
    static constexpr bool kChannelTriples = true;
    static constexpr bool kHoldPairs = true;
    // No rows split by pixel class (WalkRowsSplit): packing and unpacking
    // through the compress and expand instructions cost the AVX-512 screen
    // more than the colour work they save (0.55 of normal's speed against
    // 0.83 without, at 256 pixels a side).
    static constexpr bool kPackLanes = false;
    // A byte shuffle within each quarter by a pattern of 64 bytes.
    LARKSPIRE_KERNEL_TARGET static Reg ShuffleQuarters(Reg x, const uint8_t* pattern) {
        return _mm512_shuffle_epi8(x, _mm512_load_si512(pattern));
    }
    // The colour bytes shuffled by pattern, the alpha bytes from the top byte
    // of each lane of alpha.
    LARKSPIRE_KERNEL_TARGET static Reg ShuffleColourInsertAlpha(Reg colour, const uint8_t* pattern, Reg alpha) {
        return _mm512_mask_shuffle_epi8(alpha, __mmask64(0x7777777777777777ull), colour, _mm512_load_si512(pattern));
    }
    LARKSPIRE_KERNEL_TARGET static Reg UnpackHi64(Reg a, Reg b) { return _mm512_unpackhi_epi64(a, b); }
    // The high byte of each 16-bit lane of high, the low byte of low.
    LARKSPIRE_KERNEL_TARGET static Reg HighLowBytes(Reg high, Reg low) {
        return _mm512_mask_blend_epi8(__mmask64(0xAAAAAAAAAAAAAAAAull), low, high);
    }
    // Mix8 of byte pairs per 16-bit lane, as in the AVX2 table.
    LARKSPIRE_KERNEL_TARGET static Reg MixBytePairs(Reg w, Reg x) {
        const Reg offset = _mm512_set1_epi16(int16_t(0x8000)), scale = _mm512_set1_epi16(257);
        return _mm512_mulhi_epu16(_mm512_xor_si512(_mm512_maddubs_epi16(w, x), offset), scale);
    }
};

// table[i] of a 256-byte table in four registers for every byte i of index:
// two two-register byte permutes by its low seven bits, the high bit picking
// between them.
LARKSPIRE_KERNEL_TARGET inline __m512i LookUpBytes(const __m512i (&table)[4], __m512i index) {
    const __m512i low = _mm512_permutex2var_epi8(table[0], index, table[1]);
    const __m512i high = _mm512_permutex2var_epi8(table[2], index, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// A constant colour of effective alpha a over rows without a mask: the
// result alpha and the weight k depend on the destination alpha alone
// (OverWeightForAlpha), so both come from byte tables held in registers and
// looked up by permutes, sixteen pixels at a time, instead of one scalar load
// per pixel; the mix is the AVX2 table's. A short last register is loaded
// and stored under a lane mask.
LARKSPIRE_KERNEL_TARGET void OverConstantRowsByBytes(uint32_t colour, uint32_t a, const uint32_t* dst,
                                                     ptrdiff_t dstStride, uint32_t* out, ptrdiff_t outStride,
                                                     int32_t rows, int32_t width) {
    alignas(64) uint8_t weights[256];
    alignas(64) uint8_t alphas[256];
    for (uint32_t da = 0; da < 256; ++da) {
        const uint32_t entry = UCompositing::OverWeightForAlpha(a, da);
        weights[da] = uint8_t(entry);
        alphas[da] = uint8_t(entry >> 24);
    }
    __m512i weightTable[4];
    __m512i alphaTable[4];
    for (int32_t i = 0; i < 4; ++i) {
        weightTable[i] = _mm512_load_si512(weights + 64 * i);
        alphaTable[i] = _mm512_load_si512(alphas + 64 * i);
    }
    const __m512i bias = _mm512_set1_epi8(char(0x80));
    const __m512i c = _mm512_xor_si512(_mm512_set1_epi32(int32_t(colour)), bias);
    // (255 - k, k) byte pairs from k in both bytes.
    const __m512i complementLow = _mm512_set1_epi16(0x00FF);
    const auto over = [&](__m512i d) LARKSPIRE_KERNEL_TARGET {
        // Each pixel's k in its alpha byte.
        const __m512i k = LookUpBytes(weightTable, d);
        const __m512i dc = _mm512_xor_si512(d, bias);
        const __m512i lo = UAvx512::MixBytePairs(_mm512_xor_si512(UAvx512::AlphaPairsLo(k), complementLow),
                                                 _mm512_unpacklo_epi8(dc, c));
        const __m512i hi = UAvx512::MixBytePairs(_mm512_xor_si512(UAvx512::AlphaPairsHi(k), complementLow),
                                                 _mm512_unpackhi_epi8(dc, c));
        return UAvx512::InsertAlpha(_mm512_packus_epi16(lo, hi), LookUpBytes(alphaTable, d));
    };
    for (int32_t y = 0; y < rows; ++y) {
        int32_t x = 0;
        for (; x + 16 <= width; x += 16)
            _mm512_storeu_si512(out + x, over(_mm512_loadu_si512(dst + x)));
        // Masked stores are slow where the lines are not in cache: the last
        // part of a row only.
        if (x < width) {
            const __mmask16 lanes = __mmask16((1u << (width - x)) - 1);
            _mm512_mask_storeu_epi32(out + x, lanes, over(_mm512_maskz_loadu_epi32(lanes, dst + x)));
        }
        dst += dstStride;
        out += outStride;
    }
}

// The kernels of modes 0 and 24 this table was laid over, which composite
// with a mask, small calls and the in-place shortcut of mode 0. Every table
// gives the same results, so which one was beneath never shows.
ConstSourceKernel g_normalBeneath = nullptr;
ConstSourceKernel g_overScalarBeneath = nullptr;

template <bool kInPlaceShortcut>
void Beneath(uint32_t colour, const uint32_t* dst, ptrdiff_t dstStride, const uint8_t* mask, ptrdiff_t maskStride,
             uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width, uint8_t opacity, uint8_t mode) {
    (kInPlaceShortcut ? g_normalBeneath : g_overScalarBeneath)(colour, dst, dstStride, mask, maskStride, out,
                                                              outStride, rows, width, opacity, mode);
}

// The kernels of this table.
constexpr ConstSourceKernel kNormalByBytes = &OverConstKernelByWeights<OverConstantRowsByBytes, Beneath<true>, true>;
constexpr ConstSourceKernel kOverScalarByBytes =
    &OverConstKernelByWeights<OverConstantRowsByBytes, Beneath<false>, false>;

}  // namespace

void FillAvx512BlendKernels(UBlendKernels& table) {
    // A constant colour in normal mode keeps the kernel beneath for what the
    // byte tables do not take: the general AVX-512 loop runs it about half as
    // fast as the AVX2 one (measured at 256 and 4096 pixels a side).
    // Laid over itself again, it keeps what was beneath the first time.
    if (table.constSource[kBlendNormal] != kNormalByBytes)
        g_normalBeneath = table.constSource[kBlendNormal];
    if (table.constSource[kBlendOverScalar] != kOverScalarByBytes)
        g_overScalarBeneath = table.constSource[kBlendOverScalar];
    FillIntegerVectorKernels<UAvx512>(table);
    table.constSource[kBlendNormal] = kNormalByBytes;
    table.constSource[kBlendOverScalar] = kOverScalarByBytes;
}

#else

void FillAvx512BlendKernels(UBlendKernels&) {}

#endif
