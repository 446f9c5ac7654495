// Adler-32 sums thirty-two bytes a step with AVX2. Built with the baseline
// flags: only the code in the anonymous namespace carries the avx2 target
// (tools/check_kernel_isolation.py).
#include "framework/streams/adler32.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

namespace {

constexpr uint32_t kBase = 65521;

// The weights 32 down to 1 multiply the bytes in pairs (at most 255 * 63
// per pair, inside 16 bits) and s2 gains 32 times the s1 before each step;
// the lanes split those sums, each part below the whole.
__attribute__((target("avx2"))) void SumWideStepsAvx2(uint32_t& s1, uint32_t& s2, const uint8_t* data,
                                                      size_t steps) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i sums = _mm256_setr_epi32(int32_t(s1), 0, 0, 0, 0, 0, 0, 0);
    __m256i weighted = _mm256_setr_epi32(int32_t(s2), 0, 0, 0, 0, 0, 0, 0);
    __m256i before = zero;
    for (size_t i = 0; i < steps; ++i) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * i));
        before = _mm256_add_epi32(before, sums);
        sums = _mm256_add_epi32(sums, _mm256_sad_epu8(bytes, zero));
        weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
    }
    weighted = _mm256_add_epi32(weighted, _mm256_slli_epi32(before, 5));
    __m128i sum1 = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    __m128i sum2 = _mm_add_epi32(_mm256_castsi256_si128(weighted), _mm256_extracti128_si256(weighted, 1));
    sum1 = _mm_add_epi32(sum1, _mm_shuffle_epi32(sum1, 0x4E));
    sum1 = _mm_add_epi32(sum1, _mm_shuffle_epi32(sum1, 0xB1));
    sum2 = _mm_add_epi32(sum2, _mm_shuffle_epi32(sum2, 0x4E));
    sum2 = _mm_add_epi32(sum2, _mm_shuffle_epi32(sum2, 0xB1));
    s1 = uint32_t(_mm_cvtsi128_si32(sum1)) % kBase;
    s2 = uint32_t(_mm_cvtsi128_si32(sum2)) % kBase;
}

}  // namespace

namespace UAdler32::Detail {

void SumWideSteps(uint32_t& s1, uint32_t& s2, const uint8_t* data, size_t steps) {
    SumWideStepsAvx2(s1, s2, data, steps);
}

bool HasAvx2() noexcept {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace UAdler32::Detail

#endif
