#pragma once

// The bodies of the vectorised kernels, written once over a vector traits
// struct V (one register of V::kLanes pixels and the operations below) and
// instantiated by blend_kernels_sse2.cpp, blend_kernels_avx2.cpp and
// blend_kernels_avx512.cpp only. Each of those defines
// LARKSPIRE_KERNEL_TARGET to its ISA's target attribute first: every
// function here carries it and lives in an anonymous namespace, so no code
// built for an ISA has a symbol another object could link to. The files
// themselves are built with the baseline flags.
//
// Every body gives exactly the reference results: the same Mul8, Mix8 and
// Lerp8 roundings, with the division table replaced by a float quotient
// that is exact for every pair it meets (see Divide255).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "raster/blend_kernels.h"
#include "raster/blend_operators.h"
#include "raster/compositing_rules.h"

#ifndef LARKSPIRE_KERNEL_TARGET
#error "the including ISA file defines LARKSPIRE_KERNEL_TARGET"
#endif

namespace {

using UCompositing::AlphaOf;
using UCompositing::Mul8;

// Mul8 on 16-bit lanes holding bytes: (t * 257) >> 16 with t = a b + 128,
// the same value as (t + (t >> 8)) >> 8 for any t below 65536 (t + t / 256
// and t + floor(t / 256) lie in the same multiple of 256). Divide255Rounded16
// starts from the product a b.
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R Divide255Rounded16(R product) {
    return V::MulHiU16(V::Add16(product, V::Set1x16(128)), V::Set1x16(257));
}

template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R Mul8Lanes16(R a, R b) {
    return Divide255Rounded16<V>(V::Mullo16(a, b));
}

// Mul8 on 32-bit lanes holding bytes: the products fit the low 16 bits, and
// the high halves give (128 * 257) >> 16 = 0, so they stay 0.
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R Mul8Lanes32(R a, R b) {
    return Mul8Lanes16<V>(a, b);
}

// Lerp8(x, y, w) on 16-bit lanes, given u = 257 w (which fits 16 bits).
// y w + floor(y w / 256) = floor(257 y w / 256), the high half of (y << 8)
// times u, and so for x: Lerp8 = ((x << 8) + 127 + hi((y << 8) u) -
// hi((x << 8) u)) >> 8. The sum wraps in 16 bits on the way but its true
// value lies in 0..65407, so the wrapped result is exact.
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R Lerp8Lanes16(R x, R y, R u) {
    const R xHigh = V::template Slli16<8>(x);
    R t = V::Add16(xHigh, V::Set1x16(127));
    t = V::Add16(t, V::MulHiU16(V::template Slli16<8>(y), u));
    t = V::Sub16(t, V::MulHiU16(xHigh, u));
    return V::template Srli16<8>(t);
}

// T[a][b] = floor(255 a / b) for 0 < b, a <= b: the float quotient of these
// exact integers is never within 2^-24 relative of the next integer (the
// gap is at least 1 / b), so truncating it is exact. Both in 32-bit lanes
// below 257 (a + 1 and b + 1 stay in range for the product and the floats).
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R Divide255Positive(R a, R b) {
    return V::DivideTruncated(V::Mullo16(a, V::Set1(255)), b);
}

// The same with T[0][0] = 0: the 16-bit maximum is the 32-bit one for lanes
// below 256.
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R Divide255(R a, R b) {
    return Divide255Positive<V>(a, V::Max16(b, V::Set1(1)));
}

// The colour r = op(s, A(s), d) of a source-over mode, as packed pixels
// whose alpha byte is A(s) or left for the caller to overwrite. A(r) = A(s)
// for all three, so the effective alpha comes from the source.
struct NormalOp {
    // Opaque and transparent blocks of source have shortcuts (see OverBlock).
    static constexpr bool kRunShortcuts = true;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Colour(R s, R) {
        return s;
    }
    static uint32_t Scalar(uint32_t s, uint32_t, uint32_t) { return s; }
};

// Lerp8(s, B, A(d)) per channel, B from BlendChannels on 16-bit lanes.
template <class Blend>
struct LerpedOp {
    static constexpr bool kRunShortcuts = false;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Colour(R s, R d) {
        const R zero = V::Zero();
        const R s0 = V::UnpackLo8(s, zero), d0 = V::UnpackLo8(d, zero);
        const R s1 = V::UnpackHi8(s, zero), d1 = V::UnpackHi8(d, zero);
        const R lo = Lerp8Lanes16<V>(s0, Blend::template Channels<V>(s0, d0), V::AlphaPairsLo(d));
        const R hi = Lerp8Lanes16<V>(s1, Blend::template Channels<V>(s1, d1), V::AlphaPairsHi(d));
        return V::PackUs16(lo, hi);
    }
    static uint32_t Scalar(uint32_t s, uint32_t sa, uint32_t d) { return Blend::Operator::Apply(s, sa, d); }
};

// B = Mul8(s, d), on bytes in 16-bit lanes.
struct MultiplyChannels {
    using Operator = UBlendOperators::Multiply;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Channels(R s, R d) {
        return Mul8Lanes16<V>(s, d);
    }
};

// B = 255 - Mul8(255 - s, 255 - d). BlendHigh takes s << 8 and
// (d ^ 0x80) << 8 and gives B << 8 (see LerpedOverOp): (255 - s) << 8 and
// (255 - d) << 8 are their xors with 0xFF00 and 0x7F00, the high product of
// bytes in the high halves is their exact product, and B << 8 is
// (Mul8 << 8) ^ 0xFF00. BlendHighOfInverse takes (255 - d) << 8 itself.
struct ScreenChannels {
    using Operator = UBlendOperators::Screen;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Channels(R s, R d) {
        const R full = V::Set1x16(255);
        return V::Sub16(full, Mul8Lanes16<V>(V::Sub16(full, s), V::Sub16(full, d)));
    }
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R BlendHigh(R sHigh, R dBiasedHigh) {
        return BlendHighOfInverse<V>(sHigh, V::Xor(dBiasedHigh, V::Set1x16(0x7F00)));
    }
    // With t = (255 - s)(255 - d) + 128 and v = t + (t >> 8) (below 65408),
    // Mul8 is v >> 8, so B << 8 = (Mul8 << 8) ^ 0xFF00 is ~v & 0xFF00: a
    // shift and an add in place of the rounding's multiply and a shift.
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R BlendHighOfInverse(R sHigh, R dInverseHigh) {
        const R t = V::Add16(V::MulHiU16(V::Xor(sHigh, V::Set1x16(0xFF00)), dInverseHigh), V::Set1x16(128));
        return V::AndNot(V::Add16(t, V::template Srli16<8>(t)), V::Set1x16(0xFF00));
    }
};

using MultiplyOp = LerpedOp<MultiplyChannels>;
using ScreenOp = LerpedOp<ScreenChannels>;

}  // namespace

// The colour-model modes, a topic of their own.
#include "raster/blend_kernels_simd_models.h"

namespace {

// One register of pixels through the three parts of a step: Begin reads
// what decides whether the register is trivial (every effective alpha or
// weight 0 or 255, as in runs of transparent and opaque source or of empty
// and full mask), Complete does the division of the rest, Finish the mix.
// The row loop finishes a register only after it has completed the next one,
// so the divider's latency stays off the critical path. mix holds the mix
// weight k in the low 16 bits of each lane and the result alpha in the top
// byte.
template <class R>
struct TStage {
    R s, d, weight, mix;
    bool trivial;
};

// a (255 - a) is 0 only for a = 0 and a = 255.
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline bool AllZeroOrFull(R a) {
    const R spread = V::Mullo16(a, V::Xor(a, V::Set1(255)));
    return V::NoBitsIn(spread, spread);
}

// Source over, the scalar rule rearranged into one branch-free form:
// alpha = Screen8(a, A(d)) and k = T[a][alpha] cover every case but a
// transparent destination, where the rule takes the source colour: k = 255
// there (alpha = a already). With A(d) = 255, alpha = 255 and k = a; with
// a = 255, k = 255; with a = 0, k = 0: the special cases of the rule fall
// out. Each channel is then Mix8(d, c, k).
// kFullCoverage: no mask at opacity 255, where Mul8(255, sa) = sa.
template <class V, class Op, bool kFullCoverage, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline TStage<R> OverBegin(R s, R d, R coverage) {
    const R sa = V::template Srli32<24>(s);
    const R a = kFullCoverage ? sa : Mul8Lanes32<V>(coverage, sa);
    // At full coverage a is the source's alpha byte: plus one (255 carries
    // out of the lane) it has no bit of 0xFE exactly when it is 0 or 255.
    const bool trivial = kFullCoverage ? V::NoBitsIn(V::Add32(s, V::Set1(0x01000000)), V::Set1(0xFE000000))
                                       : AllZeroOrFull<V>(a);
    return {s, d, a, a, Op::kRunShortcuts && trivial};
}

// Every a 0 or 255: a = 255 gives the source itself; a = 0 keeps d, or
// gives the source colour at alpha 0 over a transparent d.
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R OverTrivial(const TStage<R>& stage) {
    const R daZero = V::CmpEq32(V::template Srli32<24>(stage.d), V::Zero());
    const R kept = V::Select(daZero, V::And(stage.s, V::Set1(0x00FFFFFF)), stage.d);
    return V::Select(V::CmpEq32(stage.weight, V::Set1(255)), stage.s, kept);
}

template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline TStage<R> OverComplete(TStage<R> stage) {
    const R a = stage.weight;
    const R da = V::template Srli32<24>(stage.d);
    const R alpha = V::Sub32(V::Add32(a, da), Mul8Lanes32<V>(a, da));
    // Over a transparent d both sides of the quotient grow by one (the
    // comparison mask is -1 there): T[a + 1][a + 1] = 255 is the k the rule
    // wants, also for a = 0, and every divisor is at least 1.
    const R daZero = V::CmpEq32(da, V::Zero());
    const R k = Divide255Positive<V>(V::Sub32(a, daZero), V::Sub32(alpha, daZero));
    stage.mix = V::Or(k, V::template Slli32<24>(alpha));
    return stage;
}

// OverComplete for the pair path (LerpedOverOp::OverPair), which reads the
// weight and the alpha from separate registers: mix holds k alone and weight
// alpha << 24, so no or joins them, and k = 255 over a transparent d comes
// from V::Divide255OrFullWhereZero (on AVX-512 a masked division, two
// operations fewer than OverComplete's increments). kBothAlpha: every pixel
// has alpha on both sides (the packed pixels of WalkRowsSplit), so a >= 1
// divides by alpha >= a as it is.
template <class V, bool kBothAlpha = false, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET __attribute__((always_inline)) inline TStage<R> OverCompleteSplit(TStage<R> stage) {
    const R a = stage.weight;
    const R da = V::template Srli32<24>(stage.d);
    const R alpha = V::Sub32(V::Add32(a, da), Mul8Lanes32<V>(a, da));
    if constexpr (kBothAlpha)
        stage.mix = Divide255Positive<V>(a, alpha);
    else
        stage.mix = V::Divide255OrFullWhereZero(a, alpha, da);
    stage.weight = V::template Slli32<24>(alpha);
    return stage;
}

// The triple layout of LerpedOverOp::OverPair: two registers of pixels a
// and b give their colour channels, alpha left out, to three registers of
// 16-bit lanes, by byte shuffles within each 128-bit quarter only (shuffles
// across the register cost more). In each quarter a and b hold four pixels,
// twelve channels each: "first" takes a's first eight (pixels 0, 1 and two
// channels of 2), "second" b's, and "last" the other four of each, from the
// upper halves of a and b side by side (UnpackHi64: a's pixels 2 and 3,
// then b's). The mix weights of both registers come packed to 16-bit lanes
// (a's four pixels of a quarter in words 0..3, b's in 4..7, as PackUs32
// lays them out). Each pattern indexes the source bytes of a quarter (0x80
// gives zero) and is repeated in every quarter, so a register of any width
// loads it whole.
struct TThirdPatterns {
    alignas(64) uint8_t high[64];         // each lane: its channel in the high byte
    alignas(64) uint8_t both[64];         // its channel in both bytes
    alignas(64) uint8_t alphaPairs[64];   // its pixel's alpha in both bytes
    alignas(64) uint8_t weights[64];      // its pixel's packed weight in both bytes
};

struct TTripleLayout {
    TThirdPatterns first, second, last;  // second reads b as first reads a
    // Pixels of a from PackUs16(first, last) and of b from
    // PackUs16(second, last); the alpha bytes are left for the caller.
    alignas(64) uint8_t pixelsA[64], pixelsB[64];
};

// channelBytes: the source byte of each of a quarter's eight lanes;
// weightWords: the word of the packed weights of each of its four pixels.
constexpr TThirdPatterns MakeThirdPatterns(const uint8_t (&channelBytes)[8], const uint8_t (&weightWords)[4]) {
    TThirdPatterns t{};
    for (int quarter = 0; quarter < 64; quarter += 16)
        for (int lane = 0; lane < 8; ++lane) {
            const uint8_t byte = channelBytes[lane], pixel = uint8_t(byte / 4);
            uint8_t* at[] = {t.high + quarter, t.both + quarter, t.alphaPairs + quarter, t.weights + quarter};
            at[0][2 * lane] = 0x80;
            at[0][2 * lane + 1] = byte;
            at[1][2 * lane] = at[1][2 * lane + 1] = byte;
            at[2][2 * lane] = at[2][2 * lane + 1] = uint8_t(4 * pixel + 3);
            at[3][2 * lane] = at[3][2 * lane + 1] = uint8_t(2 * weightWords[pixel]);
        }
    return t;
}

constexpr TTripleLayout MakeTripleLayout() {
    constexpr uint8_t kFirst[8] = {0, 1, 2, 4, 5, 6, 8, 9};
    constexpr uint8_t kLast[8] = {2, 4, 5, 6, 10, 12, 13, 14};
    // Packed bytes 0..7 are first's (or second's) lanes, 8..15 last's: a's
    // pixel 2 ends at byte 8 and pixel 3 takes 9..11; b's take 12..15.
    constexpr uint8_t kPixelsA[16] = {0, 1, 2, 0x80, 3, 4, 5, 0x80, 6, 7, 8, 0x80, 9, 10, 11, 0x80};
    constexpr uint8_t kPixelsB[16] = {0, 1, 2, 0x80, 3, 4, 5, 0x80, 6, 7, 12, 0x80, 13, 14, 15, 0x80};
    // last's pixels are a's 2 and 3, then b's 2 and 3.
    constexpr uint8_t kWordsA[4] = {0, 1, 2, 3}, kWordsB[4] = {4, 5, 6, 7}, kWordsLast[4] = {2, 3, 6, 7};
    TTripleLayout t{MakeThirdPatterns(kFirst, kWordsA), MakeThirdPatterns(kFirst, kWordsB),
                    MakeThirdPatterns(kLast, kWordsLast), {}, {}};
    for (int i = 0; i < 64; ++i) {
        t.pixelsA[i] = kPixelsA[i % 16];
        t.pixelsB[i] = kPixelsB[i % 16];
    }
    return t;
}

constexpr TTripleLayout kTripleLayout = MakeTripleLayout();

// A lerped mode over d where V mixes byte pairs (V::kBytePairMix), for a
// Blend with BlendHigh (screen): the colour c = Lerp8(s, B, A(d)) and its mix
// Mix8(d, c, k) in the same 16-bit lanes, so the colour is never packed to
// bytes and unpacked again. Channels come unpacked into the high byte:
// S = s << 8 and D' = (d ^ 0x80) << 8, the destination already biased for
// the mix. The lerp's t is Lerp8Lanes16's plus 0x8000, which leaves c ^ 0x80
// in its high byte, and with D' beside it that is the pair (c - 128, d - 128)
// the mix takes, by the weight pair (k, 255 - k). Checked against the scalar
// rules over every (s, d, A(d)) and every (d, c, k).
template <class Blend>
struct LerpedOverOp {
    static constexpr bool kRunShortcuts = false;
    static constexpr bool kFusedOver = true;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R HalfOver(R sHigh, R dHigh, R u, R weights) {
        const R t = LerpHigh<V>(sHigh, Blend::template BlendHigh<V>(sHigh, dHigh), u);
        return V::MixBytePairs(weights, V::Or(V::template Srli16<8>(t), dHigh));
    }
    // The lerp's t, c ^ 0x80 in its high byte, from S and B << 8.
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R LerpHigh(R sHigh, R blendHigh, R u) {
        // The constant added last, where it can be read from memory.
        const R t = V::Sub16(V::Add16(sHigh, V::MulHiU16(blendHigh, u)), V::MulHiU16(sHigh, u));
        return V::Add16(t, V::Set1x16(0x807F));
    }
    // Each channel less 128, as the mix takes it.
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Biased(R d) {
        return V::Xor(d, V::Set1(0x80808080));
    }
    // (255 - k) << 8 | k in the low word of each lane; the high word of mix
    // times 0 leaves 0.
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R WeightPairs(R mix) {
        return V::Sub32(V::Set1(0xFF00), V::Mullo16(mix, V::Set1(255)));
    }
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Over(const TStage<R>& stage) {
        const R zero = V::Zero();
        const R biased = Biased<V>(stage.d);
        const R weights = WeightPairs<V>(stage.mix);
        const R lo = HalfOver<V>(V::UnpackLo8(zero, stage.s), V::UnpackLo8(zero, biased), V::AlphaPairsLo(stage.d),
                                 V::SpreadWordsLo(weights));
        const R hi = HalfOver<V>(V::UnpackHi8(zero, stage.s), V::UnpackHi8(zero, biased), V::AlphaPairsHi(stage.d),
                                 V::SpreadWordsHi(weights));
        return V::InsertAlpha(V::PackUs16(lo, hi), stage.mix);
    }
    // Two registers of pixels in the triple layout (V::kChannelTriples, see
    // TTripleLayout): the three channels of 2 kLanes pixels fill three
    // registers of 16-bit lanes instead of four, the same work per channel
    // on a quarter fewer lanes. The stages come from OverCompleteSplit (k in
    // mix, alpha << 24 in weight). Inlined into the row loop whatever its
    // size: a call would pass the stages through memory.
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET __attribute__((always_inline)) static void OverPair(const TStage<R>& a,
                                                                                const TStage<R>& b, R& outA,
                                                                                R& outB) {
        // The weights of both registers in one: the thirds' patterns read
        // every k there.
        const R weights = V::PackUs32(a.mix, b.mix);
        // The last third first, while a's and b's pixels are both still in
        // registers: taken last, GCC reloaded them.
        const R last = ThirdOver<V>(kTripleLayout.last, V::UnpackHi64(a.s, b.s), V::UnpackHi64(a.d, b.d), weights);
        const R first = ThirdOver<V>(kTripleLayout.first, a.s, a.d, weights);
        const R second = ThirdOver<V>(kTripleLayout.second, b.s, b.d, weights);
        outA = V::ShuffleColourInsertAlpha(V::PackUs16(first, last), kTripleLayout.pixelsA, a.weight);
        outB = V::ShuffleColourInsertAlpha(V::PackUs16(second, last), kTripleLayout.pixelsB, b.weight);
    }
    // HalfOver on one register of the layout; s, d and weights are the
    // registers its patterns read. The destination channel comes in both
    // bytes, D = 257 d: ~D & 0xFF00 is (255 - d) << 8 as the product takes
    // it, and the mix pair is t's high byte over D's low one in one byte
    // merge (V::HighLowBytes), the low byte then xored with 0x80 to give
    // d - 128, where HalfOver shifts t down and ors D' in. So the weight pair
    // is the other way round, (k << 8) | (255 - k): k in both bytes, the low
    // one xored with 0xFF.
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET __attribute__((always_inline)) static R ThirdOver(const TThirdPatterns& patterns, R s,
                                                                              R d, R weights) {
        const R sHigh = V::ShuffleQuarters(s, patterns.high);
        const R u = V::ShuffleQuarters(d, patterns.alphaPairs);
        const R w = V::Xor(V::ShuffleQuarters(weights, patterns.weights), V::Set1x16(0x00FF));
        const R dBoth = V::ShuffleQuarters(d, patterns.both);
        const R dInverseHigh = V::AndNot(dBoth, V::Set1x16(0xFF00));
        const R t = LerpHigh<V>(sHigh, Blend::template BlendHighOfInverse<V>(sHigh, dInverseHigh), u);
        return V::MixBytePairs(w, V::Xor(V::HighLowBytes(t, dBoth), V::Set1x16(0x0080)));
    }
    static uint32_t Scalar(uint32_t s, uint32_t sa, uint32_t d) { return Blend::Operator::Apply(s, sa, d); }
};

// Whether an op finishes through its own Over (Op::kFusedOver); the ops
// that mix a computed colour declare nothing.
template <class Op, class = void>
struct TFusedOver : std::false_type {};
template <class Op>
struct TFusedOver<Op, std::void_t<decltype(Op::kFusedOver)>> : std::bool_constant<Op::kFusedOver> {};

template <class V, class Op, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R OverFinish(const TStage<R>& stage) {
    if constexpr (TFusedOver<Op>::value)
        return Op::template Over<V>(stage);
    else
        return V::InsertAlpha(V::Mix(stage.d, Op::template Colour<V>(stage.s, stage.d), stage.mix), stage.mix);
}

// CompositeReplace(c, w, d), w in 32-bit lanes: with p = Mul8(w, A(c)) and
// q = Mul8(255 - w, A(d)) + p (at most 255), each channel is
// Mix8(d, c, T[p][q]) at alpha Mix8(A(d), A(c), w); a transparent d takes
// c's colour (k = 255); a transparent c keeps d's, which T[0][q] = 0 gives
// already; w = 255 gives c and w = 0 gives d whole.
template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline TStage<R> ReplaceBegin(R c, R d, R w) {
    return {c, d, w, w, AllZeroOrFull<V>(w)};
}

template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R ReplaceTrivial(const TStage<R>& stage) {
    return V::Select(V::CmpEq32(stage.weight, V::Zero()), stage.d, stage.s);
}

template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline TStage<R> ReplaceComplete(TStage<R> stage) {
    const R w = stage.weight;
    const R ca = V::template Srli32<24>(stage.s);
    const R da = V::template Srli32<24>(stage.d);
    const R inverseW = V::Xor(w, V::Set1(255));
    const R alpha = Divide255Rounded16<V>(V::Add16(V::Mullo16(da, inverseW), V::Mullo16(ca, w)));
    const R p = Mul8Lanes32<V>(w, ca);
    const R q = V::Add32(Mul8Lanes32<V>(inverseW, da), p);
    const R k = V::Or(Divide255<V>(p, q), V::And(V::CmpEq32(da, V::Zero()), V::Set1(255)));
    stage.mix = V::Or(k, V::template Slli32<24>(alpha));
    return stage;
}

template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET inline R ReplaceFinish(const TStage<R>& stage) {
    const R result = V::InsertAlpha(V::Mix(stage.d, stage.s, stage.mix), stage.mix);
    const R whole = V::Select(V::CmpEq32(stage.weight, V::Set1(255)), stage.s, result);
    return V::Select(V::CmpEq32(stage.weight, V::Zero()), stage.d, whole);
}

// The two kinds of source, read a register or a pixel at a time.
struct PixelRows {
    const uint32_t* row;
    ptrdiff_t stride;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET R Load(int32_t x) const {
        return V::Load(row + x);
    }
    uint32_t At(int32_t x) const { return row[x]; }
    void NextRow() { row += stride; }
    // The same rows from pixel x on.
    PixelRows Offset(int32_t x) const { return {row + x, stride}; }
    ptrdiff_t RowStride(int32_t) const { return stride; }
};

struct ConstColour {
    uint32_t colour;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET R Load(int32_t) const {
        return V::Set1(colour);
    }
    uint32_t At(int32_t) const { return colour; }
    void NextRow() {}
    ConstColour Offset(int32_t) const { return *this; }
    // No rows of its own: any stride fits.
    ptrdiff_t RowStride(int32_t width) const { return width; }
};

// What the row loop composites: the source-over modes by their coverage
// Mul8(m, o) (exact without a mask, m = 255, and at o = 255), the replace
// mode by its weight, which is that same product. kBothAlpha: the pair path
// meets only pixels with alpha on both sides (see OverCompleteSplit).
template <class Op, bool kFullCoverage, bool kBothAlpha = false>
struct OverStep {
    // The modes that compute a colour first have work enough between the
    // division and its use; holding their registers only costs spills.
    static constexpr bool kHold = Op::kRunShortcuts;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static TStage<R> Begin(R s, R d, R coverage) {
        return OverBegin<V, Op, kFullCoverage>(s, d, coverage);
    }
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Trivial(const TStage<R>& stage) {
        return OverTrivial<V>(stage);
    }
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static TStage<R> Complete(const TStage<R>& stage) {
        return OverComplete<V>(stage);
    }
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Finish(const TStage<R>& stage) {
        return OverFinish<V, Op>(stage);
    }
    // Two registers finished together (see LerpedOverOp::OverPair), for a
    // fused op on a V that lays channels out in triples; such an op takes
    // no shortcuts, so no register of the pair is trivial.
    template <class V>
    static constexpr bool kPairs = TFusedOver<Op>::value && V::kChannelTriples;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET __attribute__((always_inline)) static TStage<R> CompletePair(const TStage<R>& stage) {
        return OverCompleteSplit<V, kBothAlpha>(stage);
    }
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET __attribute__((always_inline)) static void FinishPair(const TStage<R>& a,
                                                                                  const TStage<R>& b, R& outA,
                                                                                  R& outB) {
        static_assert(!Op::kRunShortcuts && !kHold);
        Op::template OverPair<V>(a, b, outA, outB);
    }
    static uint32_t Pixel(uint32_t s, uint32_t d, uint32_t coverage) {
        const uint32_t r = Op::Scalar(s, AlphaOf(s), d);
        return UCompositing::CompositeOverInline(r, Mul8(coverage, AlphaOf(r)), d);
    }
};

struct ReplaceStep {
    static constexpr bool kHold = true;
    template <class V>
    static constexpr bool kPairs = false;
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static TStage<R> Begin(R s, R d, R weight) {
        return ReplaceBegin<V>(s, d, weight);
    }
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Trivial(const TStage<R>& stage) {
        return ReplaceTrivial<V>(stage);
    }
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static TStage<R> Complete(const TStage<R>& stage) {
        return ReplaceComplete<V>(stage);
    }
    template <class V, class R = typename V::Reg>
    LARKSPIRE_KERNEL_TARGET static R Finish(const TStage<R>& stage) {
        return ReplaceFinish<V>(stage);
    }
    static uint32_t Pixel(uint32_t s, uint32_t d, uint32_t weight) {
        return UCompositing::CompositeReplaceInline(s, weight, d);
    }
};

// Pairs of registers where the step finishes them together (kPairs), whole
// registers, then the rest of each row pixel by pixel through the scalar
// rule. A trivial register is stored at once; any other is completed
// and (where the step asks for it, kHold) held until the next one has been
// completed or the row's registers end. Registers are disjoint and each is read before it is stored, so the
// output may be the destination.
template <class V, class Step, bool kMask, class Source, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET void WalkRows(Source source, const uint32_t* dst, ptrdiff_t dstStride, const uint8_t* mask,
                                      ptrdiff_t maskStride, uint32_t* out, ptrdiff_t outStride, int32_t rows,
                                      int32_t width, uint8_t opacity) {
    const R opacityLanes = V::Set1(opacity);
    for (int32_t y = 0; y < rows; ++y) {
        int32_t x = 0;
        TStage<R> held{};
        int32_t heldAt = -1;
        if constexpr (Step::template kPairs<V>) {
            const auto beginPair = [&](int32_t at, TStage<R>& a, TStage<R>& b)
                                       LARKSPIRE_KERNEL_TARGET __attribute__((always_inline)) {
                R coverageA = opacityLanes, coverageB = opacityLanes;
                if constexpr (kMask) {
                    coverageA = Mul8Lanes32<V>(V::LoadMask(mask + at), opacityLanes);
                    coverageB = Mul8Lanes32<V>(V::LoadMask(mask + at + V::kLanes), opacityLanes);
                }
                a = Step::template CompletePair<V>(
                    Step::template Begin<V>(source.template Load<V>(at), V::Load(dst + at), coverageA));
                b = Step::template CompletePair<V>(Step::template Begin<V>(
                    source.template Load<V>(at + V::kLanes), V::Load(dst + at + V::kLanes), coverageB));
            };
            const auto finishPair = [&](int32_t at, const TStage<R>& a, const TStage<R>& b)
                                        LARKSPIRE_KERNEL_TARGET __attribute__((always_inline)) {
                R outA, outB;
                Step::template FinishPair<V>(a, b, outA, outB);
                V::Store(out + at, outA);
                V::Store(out + at + V::kLanes, outB);
            };
            if constexpr (!V::kHoldPairs) {
                for (; x + 2 * V::kLanes <= width; x += 2 * V::kLanes) {
                    TStage<R> a, b;
                    beginPair(x, a, b);
                    finishPair(x, a, b);
                }
            } else if (x + 2 * V::kLanes <= width) {
                // Each pair is finished after the next one's division has
                // begun (V::kHoldPairs, where registers allow it).
                TStage<R> a, b;
                beginPair(x, a, b);
                int32_t at = x;
                for (x += 2 * V::kLanes; x + 2 * V::kLanes <= width; x += 2 * V::kLanes) {
                    TStage<R> nextA, nextB;
                    beginPair(x, nextA, nextB);
                    finishPair(at, a, b);
                    a = nextA;
                    b = nextB;
                    at = x;
                }
                finishPair(at, a, b);
            }
        }
        for (; x + V::kLanes <= width; x += V::kLanes) {
            R coverage = opacityLanes;
            if constexpr (kMask)
                coverage = Mul8Lanes32<V>(V::LoadMask(mask + x), opacityLanes);
            const TStage<R> begun = Step::template Begin<V>(source.template Load<V>(x), V::Load(dst + x), coverage);
            if (begun.trivial) {
                V::Store(out + x, Step::template Trivial<V>(begun));
                continue;
            }
            const TStage<R> completed = Step::template Complete<V>(begun);
            if constexpr (!Step::kHold) {
                V::Store(out + x, Step::template Finish<V>(completed));
                continue;
            }
            if (heldAt >= 0)
                V::Store(out + heldAt, Step::template Finish<V>(held));
            held = completed;
            heldAt = x;
        }
        if (heldAt >= 0)
            V::Store(out + heldAt, Step::template Finish<V>(held));
        for (; x < width; ++x)
            out[x] = Step::Pixel(source.At(x), dst[x], kMask ? Mul8(mask[x], opacity) : opacity);
        source.NextRow();
        dst += dstStride;
        out += outStride;
        if constexpr (kMask)
            mask += maskStride;
    }
}

// Lane tables of the split row loop below, for eight lanes at a time, by
// the set of lanes left out (a bit each): the indices of the other lanes in
// order, each lane's rank among them (-128 for a lane left out: its top bit
// marks it) and their count.
struct TLaneTables {
    uint8_t gather[256][8];
    int8_t rank[256][8];
    uint8_t count[256];
};

constexpr TLaneTables MakeLaneTables() {
    TLaneTables t{};
    for (int out = 0; out < 256; ++out) {
        int n = 0;
        for (int lane = 0; lane < 8; ++lane) {
            t.rank[out][lane] = int8_t(-128);
            if (!(out & (1 << lane))) {
                t.rank[out][lane] = int8_t(n);
                t.gather[out][n++] = uint8_t(lane);
            }
        }
        t.count[out] = uint8_t(n);
    }
    return t;
}

constexpr TLaneTables kLaneTables = MakeLaneTables();

// A lerped mode (LerpedOverOp) at full coverage, where a pixel with a
// transparent source or destination needs none of the colour work: over a
// transparent destination the result is the source itself (the lerp by
// A(d) = 0 keeps the source and the rule takes its colour at alpha A(s)), and
// a transparent source keeps a destination that has alpha. Each chunk of a row
// writes those results for every whole register and packs the other pixels
// into buffers of their own (V::PlainOrPack), composites the packed pixels
// through the ordinary row loop as one row, and merges the results back
// (V::MergePacked). On layers, where transparent pixels are common on either
// side, the colour work then runs on the pixels that need it only.
constexpr int32_t kSplitChunk = 512;

template <class V, class Op, class Source, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET void WalkRowsSplit(Source source, const uint32_t* dst, ptrdiff_t dstStride, uint32_t* out,
                                           ptrdiff_t outStride, int32_t rows, int32_t width) {
    using Step = OverStep<Op, true>;
    // The packed pixels have alpha on both sides.
    using PackedStep = OverStep<Op, true, true>;
    constexpr int32_t kLanes = V::kLanes, kRegisters = kSplitChunk / kLanes;
    // Room past a full chunk for a register written at its end.
    constexpr ptrdiff_t kPlane = kSplitChunk + kLanes;
    // The plain results wait in a buffer of their own, not in the output:
    // the output is then written once, and the merge's reads of them stay
    // aligned wherever the caller's rows start (a misaligned output cost the
    // two extra passes over it a tenth of the time).
    alignas(64) uint32_t packed[3 * kPlane + kSplitChunk];
    uint32_t* const packedS = packed;
    uint32_t* const packedD = packed + kPlane;
    uint32_t* const packedOut = packed + 2 * kPlane;
    uint32_t* const plains = packed + 3 * kPlane;
    uint32_t lanes[kRegisters];
    // A chunk may span rows (narrow rows would otherwise run the packed
    // pixels through the row loop a few registers at a time); the pixels
    // past a row's last whole register go through the scalar rule at once.
    const int32_t whole = width / kLanes * kLanes;
    int32_t y = 0, x = 0;
    // The packing pays where few pixels need the colour work, or where they
    // come in runs: timed beside the pair loop on every pixel, the split was
    // 16 to 28 % quicker on layers of transparent and opaque spans at a
    // quarter to a half packed, but on pixels of every class mixed at random
    // it was even at a quarter to a third and up to 16 % slower at 44 %
    // (its extra passes are all loads, stores and permutes; with the lanes
    // of each register scattered they run far fewer a cycle). Rows since the
    // last start of a row in which more than 9 in 16 pixels were packed, or
    // more than 6 in 16 with most registers mixed (some lanes packed, some
    // not), have the next rows, about 32 chunks' worth, go through the
    // ordinary row loop; the chunk after them looks again.
    int64_t packedSince = 0, seenSince = 0, mixedSince = 0;
    const auto packingPays = [&]() LARKSPIRE_KERNEL_TARGET {
        if (packedSince * 16 > seenSince * 9)
            return false;
        return packedSince * 16 <= seenSince * 6 || mixedSince * 2 * kLanes <= seenSince;
    };
    // The pixels past the row's last whole register, then the next row.
    const auto finishRow = [&]() LARKSPIRE_KERNEL_TARGET {
        for (; x < width; ++x)
            out[x] = Step::Pixel(source.At(x), dst[x], 255);
        source.NextRow();
        dst += dstStride;
        out += outStride;
        ++y;
        x = 0;
    };
    while (y < rows) {
        if (x == whole && x > 0) {
            finishRow();
            continue;
        }
        if (x == 0 && !packingPays()) {
            const int32_t direct = std::min(rows - y, std::max(1, 32 * kSplitChunk / std::max(width, 1)));
            WalkRows<V, Step, false>(source, dst, dstStride, nullptr, 0, out, outStride, direct, width, 255);
            for (int32_t skipped = 0; skipped < direct; ++skipped)
                source.NextRow();
            dst += dstStride * direct;
            out += outStride * direct;
            y += direct;
            packedSince = seenSince = mixedSince = 0;
            continue;
        }
        // Mid-row (a wide row, or rows joined into one), where the chunks
        // since the row's start showed the packing does not pay, the next
        // 32 chunks' worth of the row go through the ordinary loop, and the
        // chunk after them looks again. Where that ends the row, the counts
        // stay, so the next row starts in the ordinary loop.
        if (x > 0 && !packingPays()) {
            const int32_t end = int32_t(std::min<int64_t>(whole, int64_t(x) + 32 * kSplitChunk));
            WalkRows<V, Step, false>(source.Offset(x), dst + x, dstStride, nullptr, 0, out + x, outStride, 1,
                                     end - x, 255);
            x = end;
            if (x < whole)
                packedSince = seenSince = mixedSince = 0;
            continue;
        }
        if (x == 0)
            packedSince = seenSince = mixedSince = 0;
        uint32_t* const firstOut = out;
        const int32_t firstX = x;
        uint32_t *to = packedS, *lane = lanes, *plainTo = plains;
        while (y < rows && lane < lanes + kRegisters) {
            const int32_t end = std::min(whole, x + int32_t(lanes + kRegisters - lane) * kLanes);
#pragma GCC unroll 2
            for (; x < end; x += kLanes, ++lane) {
                R plain;
                *lane = V::PlainOrPack(source.template Load<V>(x), V::Load(dst + x), plain, to, to + kPlane);
                V::Store(plainTo, plain);
                plainTo += kLanes;
                const int32_t count = V::CountLanes(*lane);
                to += count;
                mixedSince += uint32_t(count - 1) < uint32_t(kLanes - 1);
            }
            if (x < whole)
                break;
            finishRow();
        }
        // Wide rows: the next chunk of the row is fetched while the packed
        // pixels are composited (the first pass alone would wait on memory).
        if (y < rows) {
            const int32_t next = std::min(whole, x + kSplitChunk);
            for (int32_t at = x; at < next; at += 16) {
                if constexpr (std::is_same_v<Source, PixelRows>)
                    __builtin_prefetch(source.row + at);
                __builtin_prefetch(dst + at);
            }
        }
        // Whole registers of packed pixels, the last filled out with opaque
        // black on both sides (alpha on both, as PackedStep needs).
        V::Store(to, V::Set1(0xFF000000u));
        V::Store(to + kPlane, V::Set1(0xFF000000u));
        packedSince += to - packedS;
        seenSince += (lane - lanes) * kLanes;
        const int32_t packedWidth = int32_t(to - packedS + kLanes - 1) / kLanes * kLanes;
        WalkRows<V, PackedStep, false>(PixelRows{packedS, 0}, packedD, 0, nullptr, 0, packedOut, 0, 1, packedWidth,
                                       255);
        V::Store(packedOut + packedWidth, V::Zero());
        // The chunk's registers again, in the same order.
        const uint32_t* from = packedOut;
        const uint32_t* plain = plains;
        uint32_t* row = firstOut;
        int32_t at = firstX;
        for (const uint32_t* merged = lanes; merged < lane;) {
            if (at == whole) {
                row += outStride;
                at = 0;
            }
            const int32_t end = std::min(whole, at + int32_t(lane - merged) * kLanes);
            // Two registers a step (GCC does not unroll this loop itself).
            for (; at + 2 * kLanes <= end; at += 2 * kLanes, merged += 2) {
                const uint32_t* const second = from + V::CountLanes(merged[0]);
                V::Store(row + at, V::MergePacked(V::Load(plain), from, merged[0]));
                V::Store(row + at + kLanes, V::MergePacked(V::Load(plain + kLanes), second, merged[1]));
                plain += 2 * kLanes;
                from = second + V::CountLanes(merged[1]);
            }
            if (at < end) {
                V::Store(row + at, V::MergePacked(V::Load(plain), from, *merged));
                plain += kLanes;
                from += V::CountLanes(*merged);
                at += kLanes;
                ++merged;
            }
        }
    }
}

// Whether the full-coverage rows of Op go through WalkRowsSplit.
template <class V, class Op>
constexpr bool kSplitRows = TFusedOver<Op>::value && V::kPackLanes;

// Whether rows rows of width pixels follow each other in memory on every
// side (each stride is width), so they can run as one row: the row loop's
// start and the pixels past its last register are then paid once.
LARKSPIRE_KERNEL_TARGET inline bool RowsJoin(int32_t rows, int32_t width, std::initializer_list<ptrdiff_t> strides) {
    if (rows <= 1 || int64_t(rows) * width > INT32_MAX)
        return false;
    for (const ptrdiff_t stride : strides)
        if (stride != width)
            return false;
    return true;
}

// Picks the mask and opacity variant once per call.
template <class V, class Op, class Source>
LARKSPIRE_KERNEL_TARGET void OverRows(Source source, const uint32_t* dst, ptrdiff_t dstStride, const uint8_t* mask,
                                      ptrdiff_t maskStride, uint32_t* out, ptrdiff_t outStride, int32_t rows,
                                      int32_t width, uint8_t opacity) {
    if (RowsJoin(rows, width, {source.RowStride(width), dstStride, outStride, mask ? maskStride : width})) {
        width *= rows;
        rows = 1;
    }
    if (mask)
        WalkRows<V, OverStep<Op, false>, true>(source, dst, dstStride, mask, maskStride, out, outStride, rows,
                                               width, opacity);
    else if (opacity == 255) {
        if constexpr (kSplitRows<V, Op>)
            WalkRowsSplit<V, Op>(source, dst, dstStride, out, outStride, rows, width);
        else
            WalkRows<V, OverStep<Op, true>, false>(source, dst, dstStride, mask, maskStride, out, outStride, rows,
                                                   width, opacity);
    }
    else
        WalkRows<V, OverStep<Op, false>, false>(source, dst, dstStride, mask, maskStride, out, outStride, rows,
                                                width, opacity);
}

template <class V, class Source>
LARKSPIRE_KERNEL_TARGET void ReplaceRows(Source source, const uint32_t* dst, ptrdiff_t dstStride,
                                         const uint8_t* mask, ptrdiff_t maskStride, uint32_t* out,
                                         ptrdiff_t outStride, int32_t rows, int32_t width, uint8_t opacity) {
    if (mask)
        WalkRows<V, ReplaceStep, true>(source, dst, dstStride, mask, maskStride, out, outStride, rows, width,
                                       opacity);
    else
        WalkRows<V, ReplaceStep, false>(source, dst, dstStride, mask, maskStride, out, outStride, rows, width,
                                        opacity);
}

// Pixel-source kernel of modes 0, 24 (NormalOp), 2 and 5.
template <class V, class Op>
LARKSPIRE_KERNEL_TARGET void OverPixelKernel(const uint32_t* src, ptrdiff_t srcStride, const uint32_t* dst,
                                             ptrdiff_t dstStride, const uint8_t* mask, ptrdiff_t maskStride,
                                             uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width,
                                             uint8_t opacity, uint8_t) {
    if (rows <= 0 || width <= 0)
        return;
    OverRows<V, Op>(PixelRows{src, srcStride}, dst, dstStride, mask, maskStride, out, outStride, rows, width,
                    opacity);
}

// A constant colour without a mask composites at one effective alpha a, so
// the result alpha and the mix weight depend on the destination alpha alone:
// a table of 256 (alpha, k) pairs (OverWeightForAlpha) replaces the
// division, and every pixel is one lookup and one mix. The lookups are
// scalar loads: a vector gather is slower on the CPUs measured. A call too small to
// repay building the table takes the general loop.
constexpr int64_t kOverWeightsWorthBuilding = 1024;

template <class V, class R = typename V::Reg>
LARKSPIRE_KERNEL_TARGET void OverConstantRows(uint32_t colour, const uint32_t* weights, const uint32_t* dst,
                                              ptrdiff_t dstStride, uint32_t* out, ptrdiff_t outStride,
                                              int32_t rows, int32_t width) {
    const R c = V::Set1(colour);
    for (int32_t y = 0; y < rows; ++y) {
        int32_t x = 0;
        for (; x + V::kLanes <= width; x += V::kLanes) {
            const R d = V::Load(dst + x);
            const R mix = V::GatherByAlpha(weights, dst + x);
            V::Store(out + x, V::InsertAlpha(V::MixPairs(d, c, mix), mix));
        }
        for (; x < width; ++x) {
            const uint32_t mix = weights[dst[x] >> 24];
            out[x] = (mix & 0xFF000000u) | UCompositing::MixChannels(dst[x], colour, (mix >> 8) & 0xFF);
        }
        dst += dstStride;
        out += outStride;
    }
}

template <class V>
LARKSPIRE_KERNEL_TARGET bool TryOverConstant(uint32_t colour, const uint32_t* dst, ptrdiff_t dstStride,
                                             uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width,
                                             uint8_t opacity) {
    if (int64_t(rows) * width < kOverWeightsWorthBuilding)
        return false;
    const uint32_t a = opacity == 255 ? AlphaOf(colour) : Mul8(opacity, AlphaOf(colour));
    // Each entry as the mix takes it: the alpha in the top byte, the weight
    // pair (k << 8) | (255 - k) in the low 16 bits.
    uint32_t weights[256];
    for (uint32_t da = 0; da < 256; ++da) {
        const uint32_t entry = UCompositing::OverWeightForAlpha(a, da);
        const uint32_t k = entry & 0xFF;
        weights[da] = (entry & 0xFF000000u) | (k << 8) | (255 - k);
    }
    OverConstantRows<V>(colour, weights, dst, dstStride, out, outStride, rows, width);
    return true;
}

// Whether a constant-colour call of mode 0 (kInPlaceShortcut) or 24 is one
// the per-alpha weights (a table, or a division a register) repay: no mask,
// not skipped in place, large enough.
// Then a is its effective alpha.
LARKSPIRE_KERNEL_TARGET inline bool TakesOverWeights(uint32_t colour, const uint32_t* dst, const uint8_t* mask,
                                                     const uint32_t* out, int32_t rows, int32_t width,
                                                     uint8_t opacity, bool inPlaceShortcut, uint32_t& a) {
    if (mask || (inPlaceShortcut && out == dst && (opacity == 0 || AlphaOf(colour) == 0)) || rows <= 0 ||
        width <= 0 || int64_t(rows) * width < kOverWeightsWorthBuilding)
        return false;
    a = opacity == 255 ? AlphaOf(colour) : Mul8(opacity, AlphaOf(colour));
    return true;
}

// The constant-colour kernel of mode 0 (kInPlaceShortcut) or 24 by weights
// of its own: the calls TakesOverWeights accepts go to Rows (colour, a, dst,
// dstStride, out, outStride, rows, width), their rows joined where they
// follow each other in memory, all others to Other.
using OverWeightRows = void (*)(uint32_t, uint32_t, const uint32_t*, ptrdiff_t, uint32_t*, ptrdiff_t, int32_t,
                                int32_t);
template <OverWeightRows Rows, ConstSourceKernel Other, bool kInPlaceShortcut>
LARKSPIRE_KERNEL_TARGET void OverConstKernelByWeights(uint32_t colour, const uint32_t* dst, ptrdiff_t dstStride,
                                                      const uint8_t* mask, ptrdiff_t maskStride, uint32_t* out,
                                                      ptrdiff_t outStride, int32_t rows, int32_t width,
                                                      uint8_t opacity, uint8_t mode) {
    uint32_t a = 0;
    if (TakesOverWeights(colour, dst, mask, out, rows, width, opacity, kInPlaceShortcut, a)) {
        if (RowsJoin(rows, width, {dstStride, outStride})) {
            width *= rows;
            rows = 1;
        }
        Rows(colour, a, dst, dstStride, out, outStride, rows, width);
        return;
    }
    Other(colour, dst, dstStride, mask, maskStride, out, outStride, rows, width, opacity, mode);
}

// Constant-source kernel of the same modes. Mode 0 alone (kInPlaceShortcut)
// reads and writes nothing in place at opacity 0 or for a transparent
// colour; the other numbers still write the colour at alpha 0 into a
// transparent pixel.
template <class V, class Op, bool kInPlaceShortcut>
LARKSPIRE_KERNEL_TARGET void OverConstKernel(uint32_t colour, const uint32_t* dst, ptrdiff_t dstStride,
                                             const uint8_t* mask, ptrdiff_t maskStride, uint32_t* out,
                                             ptrdiff_t outStride, int32_t rows, int32_t width, uint8_t opacity,
                                             uint8_t) {
    if (kInPlaceShortcut && out == dst && (opacity == 0 || AlphaOf(colour) == 0))
        return;
    if (rows <= 0 || width <= 0)
        return;
    if constexpr (std::is_same_v<Op, NormalOp>) {
        if (!mask && TryOverConstant<V>(colour, dst, dstStride, out, outStride, rows, width, opacity))
            return;
    }
    OverRows<V, Op>(ConstColour{colour}, dst, dstStride, mask, maskStride, out, outStride, rows, width, opacity);
}

// Mode 1: a full weight without a mask fills or copies; in place at opacity
// 0 the constant kernel does nothing.
template <class V>
LARKSPIRE_KERNEL_TARGET void ReplaceConstKernel(uint32_t colour, const uint32_t* dst, ptrdiff_t dstStride,
                                                const uint8_t* mask, ptrdiff_t maskStride, uint32_t* out,
                                                ptrdiff_t outStride, int32_t rows, int32_t width, uint8_t opacity,
                                                uint8_t) {
    if ((out == dst && opacity == 0) || rows <= 0 || width <= 0)
        return;
    if (!mask && opacity == 255) {
        FillKernelRows(colour, out, outStride, rows, width);
        return;
    }
    ReplaceRows<V>(ConstColour{colour}, dst, dstStride, mask, maskStride, out, outStride, rows, width, opacity);
}

template <class V>
LARKSPIRE_KERNEL_TARGET void ReplacePixelKernel(const uint32_t* src, ptrdiff_t srcStride, const uint32_t* dst,
                                                ptrdiff_t dstStride, const uint8_t* mask, ptrdiff_t maskStride,
                                                uint32_t* out, ptrdiff_t outStride, int32_t rows, int32_t width,
                                                uint8_t opacity, uint8_t) {
    if (rows <= 0 || width <= 0)
        return;
    if (!mask && opacity == 255) {
        CopyKernelRows(src, srcStride, out, outStride, rows, width);
        return;
    }
    ReplaceRows<V>(PixelRows{src, srcStride}, dst, dstStride, mask, maskStride, out, outStride, rows, width,
                   opacity);
}

// The entries a vectorised table replaces: those working in integer lanes,
// which every vector ISA has, then those of the colour-model modes, which
// need V's double lanes too.
template <class V>
void FillIntegerVectorKernels(UBlendKernels& table) {
    table.pixelSource[kBlendNormal] = &OverPixelKernel<V, NormalOp>;
    table.constSource[kBlendNormal] = &OverConstKernel<V, NormalOp, true>;
    table.pixelSource[kBlendReplace] = &ReplacePixelKernel<V>;
    table.constSource[kBlendReplace] = &ReplaceConstKernel<V>;
    table.pixelSource[kBlendMultiply] = &OverPixelKernel<V, MultiplyOp>;
    table.constSource[kBlendMultiply] = &OverConstKernel<V, MultiplyOp, false>;
    // Screen lerps and mixes in the same lanes where V can; multiply gains
    // nothing from that (its product of unbiased bytes costs what the
    // packing saved).
    using ScreenKernelOp = std::conditional_t<V::kBytePairMix, LerpedOverOp<ScreenChannels>, ScreenOp>;
    table.pixelSource[kBlendScreen] = &OverPixelKernel<V, ScreenKernelOp>;
    table.constSource[kBlendScreen] = &OverConstKernel<V, ScreenKernelOp, false>;
    table.pixelSource[kBlendOverScalar] = &OverPixelKernel<V, NormalOp>;
    table.constSource[kBlendOverScalar] = &OverConstKernel<V, NormalOp, false>;
}

template <class V>
void FillVectorKernels(UBlendKernels& table) {
    FillIntegerVectorKernels<V>(table);
    table.pixelSource[kBlendHue] = &OverPixelKernel<V, HueOp>;
    table.constSource[kBlendHue] = &OverConstKernel<V, HueOp, false>;
    table.pixelSource[kBlendSaturation] = &OverPixelKernel<V, SaturationOp>;
    table.constSource[kBlendSaturation] = &OverConstKernel<V, SaturationOp, false>;
    table.pixelSource[kBlendColor] = &OverPixelKernel<V, ColorOp>;
    table.constSource[kBlendColor] = &OverConstKernel<V, ColorOp, false>;
    table.pixelSource[kBlendLuminosity] = &OverPixelKernel<V, LuminosityOp>;
    table.constSource[kBlendLuminosity] = &OverConstKernel<V, LuminosityOp, false>;
}

}  // namespace
