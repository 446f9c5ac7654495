// The AVX2 coverage addition: thirty-two bytes per register, wrapping as the
// reference does, so every byte equals the reference's.
//
// Built with the baseline flags: only the code in the anonymous namespace
// carries the avx2 target (see blend_kernels_avx2.cpp).
#include "geometry/coverage_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define LARKSPIRE_KERNEL_TARGET __attribute__((target("avx2")))

namespace {

// Lanes 32 - r .. 31 of the 32 bytes at kTailLanes + r are 0xFF, the rest 0.
alignas(64) constexpr uint8_t kTailLanes[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

LARKSPIRE_KERNEL_TARGET void Avx2AddToBytes(uint8_t* bytes, int64_t count, uint8_t value) {
    const __m256i addend = _mm256_set1_epi8(char(value));
    int64_t x = 0;
    if (count >= 32) {
        // The bytes past the last whole register first, as the last 32
        // bytes with 0 added to those the loop below adds to; done before
        // the loop, so no load waits on an overlapping store.
        const int64_t rest = count & 31;
        if (rest != 0) {
            const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTailLanes + rest));
            __m256i* tail = reinterpret_cast<__m256i*>(bytes + count - 32);
            _mm256_storeu_si256(tail, _mm256_add_epi8(_mm256_loadu_si256(tail), _mm256_and_si256(addend, lanes)));
        }
        const int64_t whole = count - rest;
        for (; x + 128 <= whole; x += 128) {
            __m256i* p = reinterpret_cast<__m256i*>(bytes + x);
            const __m256i b0 = _mm256_add_epi8(_mm256_loadu_si256(p), addend);
            const __m256i b1 = _mm256_add_epi8(_mm256_loadu_si256(p + 1), addend);
            const __m256i b2 = _mm256_add_epi8(_mm256_loadu_si256(p + 2), addend);
            const __m256i b3 = _mm256_add_epi8(_mm256_loadu_si256(p + 3), addend);
            _mm256_storeu_si256(p, b0);
            _mm256_storeu_si256(p + 1, b1);
            _mm256_storeu_si256(p + 2, b2);
            _mm256_storeu_si256(p + 3, b3);
        }
        for (; x < whole; x += 32) {
            __m256i* p = reinterpret_cast<__m256i*>(bytes + x);
            _mm256_storeu_si256(p, _mm256_add_epi8(_mm256_loadu_si256(p), addend));
        }
        return;
    }
    if (count - x >= 16) {
        __m128i* p = reinterpret_cast<__m128i*>(bytes + x);
        _mm_storeu_si128(p, _mm_add_epi8(_mm_loadu_si128(p), _mm256_castsi256_si128(addend)));
        x += 16;
    }
    if (count - x >= 8) {
        __m128i* p = reinterpret_cast<__m128i*>(bytes + x);
        _mm_storel_epi64(p, _mm_add_epi8(_mm_loadl_epi64(p), _mm256_castsi256_si128(addend)));
        x += 8;
    }
    for (; x < count; ++x)
        bytes[x] = uint8_t(bytes[x] + value);
}

}  // namespace

void FillAvx2CoverageKernels(UCoverageKernels& table) { table.addToBytes = Avx2AddToBytes; }

#else

void FillAvx2CoverageKernels(UCoverageKernels&) {}

#endif
