// SSE2 is part of every x86-64 CPU, the AVX2 steps (adler32_avx2.cpp) are
// taken where the CPU has them; elsewhere the sums run a byte at a time.
#include "framework/streams/adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UAdler32 {

namespace {

constexpr uint32_t kBase = 65521;
// The most bytes whose sums stay below 2^32 from s1 and s2 below kBase:
// 255 n (n + 1) / 2 + (n + 1) (kBase - 1) < 2^32. A multiple of 16.
constexpr size_t kMaxRun = 5552;

#if defined(__SSE2__)
uint32_t SumLanes(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(v));
}

// s1 and s2 over whole steps of sixteen bytes, at most kMaxRun bytes. For
// each step, s2 gains 16 times the s1 before it plus each byte weighted by
// 16 down to 1; the lanes split those sums, each part below the whole.
void SumSteps(uint32_t& s1, uint32_t& s2, const uint8_t* data, size_t steps) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i sums = _mm_cvtsi32_si128(int32_t(s1));
    __m128i weighted = _mm_cvtsi32_si128(int32_t(s2));
    __m128i before = zero;
    for (size_t i = 0; i < steps; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
        before = _mm_add_epi32(before, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), firstWeights));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), lastWeights));
    }
    weighted = _mm_add_epi32(weighted, _mm_slli_epi32(before, 4));
    s1 = SumLanes(sums) % kBase;
    s2 = SumLanes(weighted) % kBase;
}
#endif


// Whole steps of the given bytes through sum, in runs of at most maxRun
// bytes; data and count move past them.
template <typename Sum>
void SumRuns(uint32_t& s1, uint32_t& s2, const uint8_t*& data, size_t& count, size_t step,
                              size_t maxRun, Sum sum) {
    while (count >= step) {
        const size_t run = count < maxRun ? count / step * step : maxRun;
        sum(s1, s2, data, run / step);
        data += run;
        count -= run;
    }
}

}  // namespace

uint32_t UpdateSse2(uint32_t adler, const uint8_t* data, size_t count) {
#if defined(__SSE2__)
    uint32_t s1 = adler & 0xFFFF;
    uint32_t s2 = adler >> 16;
    if (s1 >= kBase || s2 >= kBase)
        return UpdateReference(adler, data, count);
    SumRuns(s1, s2, data, count, 16, kMaxRun, SumSteps);
    return UpdateReference(s2 << 16 | s1, data, count);
#else
    return UpdateReference(adler, data, count);
#endif
}

uint32_t Update(uint32_t adler, const uint8_t* data, size_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
    uint32_t s1 = adler & 0xFFFF;
    uint32_t s2 = adler >> 16;
    if (count >= 32 && s1 < kBase && s2 < kBase && Detail::HasAvx2()) {
        SumRuns(s1, s2, data, count, 32, Detail::kMaxWideRun, Detail::SumWideSteps);
        return UpdateSse2(s2 << 16 | s1, data, count);
    }
#endif
    return UpdateSse2(adler, data, count);
}

}  // namespace UAdler32
