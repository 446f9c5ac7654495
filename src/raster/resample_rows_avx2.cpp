// The AVX2 row loops of the separable passes. Built with the baseline
// flags: only the loops, in an anonymous namespace, carry the avx2 target
// (the kernel_isolation test checks the object file). Reached only through
// the dispatch after the CPU has answered. Integer sums in another order
// are the same sums: the results are the reference's.
#include "raster/resample_rows.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define LARKSPIRE_KERNEL_TARGET __attribute__((target("avx2")))

namespace {

// Two pairs at a time: the spread values of two source pixels in one
// register, each against its own weight.
LARKSPIRE_KERNEL_TARGET void ResampleSpreadRowAvx2(const UResample::CResampleTaps& taps, const int32_t* spread,
                                                   uint32_t* destination) {
    const int32_t* weights = taps.GetWeights();
    const __m256i halves = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    for (int32_t i = 0; i < taps.GetCount(); ++i) {
        const UResample::CResampleTaps::SRun& run = taps.GetRun(i);
        if (run.count == 0) {
            destination[i] = 0x00FFFFFF;
            continue;
        }
        const int32_t* values = spread + 4 * int64_t(run.first);
        const int32_t* w = weights + run.offset;
        __m256i wide = _mm256_setzero_si256();
        int32_t k = 0;
        for (; k + 2 <= run.count; k += 2) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + 4 * k));
            const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + k));
            const __m256i wk = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(pair), halves);
            wide = _mm256_add_epi32(wide, _mm256_mullo_epi32(v, wk));
        }
        __m128i sums = _mm_add_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
        if (k < run.count) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 4 * k));
            sums = _mm_add_epi32(sums, _mm_mullo_epi32(v, _mm_set1_epi32(w[k])));
        }
        destination[i] = UResample::PackResampleSums(_mm_cvtsi128_si32(sums), _mm_extract_epi32(sums, 1),
                                                     _mm_extract_epi32(sums, 2), _mm_extract_epi32(sums, 3));
    }
}

LARKSPIRE_KERNEL_TARGET void AddWeightedRowAvx2(const uint32_t* row, int32_t weight, int32_t width, int32_t* a,
                                                int32_t* r, int32_t* g, int32_t* b) {
    const __m256i w = _mm256_set1_epi32(weight);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const auto add = [](int32_t* sums, __m256i v) LARKSPIRE_KERNEL_TARGET {
        __m256i* at = reinterpret_cast<__m256i*>(sums);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), v));
    };
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i p = _mm256_mullo_epi32(_mm256_srli_epi32(pixels, 24), w);
        add(a + x, p);
        add(r + x, _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte), p));
        add(g + x, _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte), p));
        add(b + x, _mm256_mullo_epi32(_mm256_and_si256(pixels, byte), p));
    }
    UResample::AddWeightedRow(row + x, weight, width - x, a + x, r + x, g + x, b + x);
}

}  // namespace

void FillAvx2ResampleKernels(UResampleKernels& table) {
    table.resampleSpreadRow = ResampleSpreadRowAvx2;
    table.addWeightedRow = AddWeightedRowAvx2;
}

#else

void FillAvx2ResampleKernels(UResampleKernels&) {}

#endif
