// The AVX2 Gaussian pass. It sums in floats, eight outputs at once, and
// proves each result against the reference instead of repeating its double
// sums: every term is non-negative, so with taps summed in blocks of b the
// float numerator and denominator each lie within a relative gamma(b + n/b +
// 1) of the exact sums (gamma(k) = k u / (1 - k u), u = 2^-24), and their
// quotient within 255 (2 gamma + u) of the exact one. The reference's double
// quotient lies far closer still. Where no half-integer lies within that
// distance of the float quotient, both round to the same byte; where one
// does, the pixel is taken from the reference itself. So the pixels equal the
// reference's bit for bit, FMA or not.
//
// Built with the baseline flags: only the code in the anonymous namespace
// carries the avx2 target (see blend_kernels_avx2.cpp).
#include "raster/gaussian_blur.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#define LARKSPIRE_KERNEL_TARGET __attribute__((target("avx2,fma")))

namespace {

// Alpha, then red, green and blue as 0 where alpha is 0, then 1 where alpha
// is above 0: the colour weight.
constexpr int kPlanes = 5;
constexpr int kLanes = 8;
// Columns of one strip of the vertical pass.
constexpr int32_t kStripColumns = 64;
// Scratch planes beyond this go to the reference pass instead.
constexpr size_t kMaxPlaneBytes = size_t(256) << 20;

// The float taps of one pass and the distance from a half-integer below
// which a quotient is not trusted.
struct CFloatTaps {
    std::vector<float> taps;
    int32_t radius = 0;
    int32_t block = 1;
    float doubtful = 0;
    bool usable = false;
};

CFloatTaps MakeFloatTaps(const CGaussianWeights& weights, int32_t length) {
    CFloatTaps fast;
    fast.radius = std::min(weights.Radius(), length - 1);
    const int32_t count = 2 * fast.radius + 1;
    fast.taps.resize(size_t(count));
    bool normal = true;
    for (int32_t d = -fast.radius; d <= fast.radius; ++d) {
        const double w = weights[d];
        normal = normal && w >= 1e-30 && w <= 1e30;
        fast.taps[size_t(d + fast.radius)] = float(w);
    }
    fast.block = std::max(1, int32_t(std::sqrt(double(count))));
    const double blocks = std::ceil(double(count) / fast.block);
    const double u = std::ldexp(1.0, -24);
    const double k = fast.block + blocks + 1;
    const double gamma = k * u / (1 - k * u);
    // The reference's own double error, then the rounding of this test.
    const double referenceError = 255.0 * (4.0 * count + 8) * std::ldexp(1.0, -53);
    const double doubtful = 255.0 * (2 * gamma + u) * 1.01 + referenceError + 2e-6;
    fast.doubtful = float(doubtful);
    fast.usable = normal && doubtful < 0.25;
    return fast;
}

// The exact denominator of alpha at each position of a line: the sum of the
// weights inside the window, rounded once to float. The last kLanes entries
// are padding for a strip reaching past the line.
std::vector<float> WindowWeightSums(const CGaussianWeights& weights, int32_t radius, int32_t length) {
    std::vector<float> sums(size_t(length) + kLanes, 1.0f);
    for (int32_t i = 0; i < length; ++i) {
        const int32_t first = std::max(i - radius, 0), last = std::min(i + radius, length - 1);
        double sum = 0;
        for (int32_t j = first; j <= last; ++j)
            sum += weights[j - i];
        sums[size_t(i)] = float(sum);
    }
    return sums;
}

struct CSpread {
    __m256 plane[kPlanes];
};

// Eight pixels into the five planes.
LARKSPIRE_KERNEL_TARGET inline CSpread Spread(__m256i pixels) {
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i alpha = _mm256_srli_epi32(pixels, 24);
    const __m256i opaque = _mm256_cmpgt_epi32(alpha, _mm256_setzero_si256());
    const __m256i colour = _mm256_and_si256(pixels, opaque);
    CSpread s;
    s.plane[0] = _mm256_cvtepi32_ps(alpha);
    s.plane[1] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(colour, 16), byteMask));
    s.plane[2] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(colour, 8), byteMask));
    s.plane[3] = _mm256_cvtepi32_ps(_mm256_and_si256(colour, byteMask));
    s.plane[4] = _mm256_and_ps(_mm256_castsi256_ps(opaque), _mm256_set1_ps(1.0f));
    return s;
}

// Eight pixels (count of them read, the rest taken as transparent) spread
// into the planes at offset, planes planeStride floats apart.
LARKSPIRE_KERNEL_TARGET inline void SpreadInto(const uint32_t* pixels, int32_t count, float* planes,
                                               ptrdiff_t planeStride, ptrdiff_t offset) {
    __m256i loaded;
    if (count >= kLanes) {
        loaded = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    } else {
        alignas(32) uint32_t part[kLanes] = {};
        std::copy(pixels, pixels + count, part);
        loaded = _mm256_load_si256(reinterpret_cast<const __m256i*>(part));
    }
    const CSpread s = Spread(loaded);
    for (int c = 0; c < kPlanes; ++c)
        _mm256_storeu_ps(planes + c * planeStride + offset, s.plane[c]);
}

// The five sums of eight outputs: tap k of output lane l reads
// planes[c * planeStride + k * tapStride + l]. Taps are summed in blocks
// into partial sums, which keeps the rounding bound short.
LARKSPIRE_KERNEL_TARGET inline void SumTaps(const float* planes, ptrdiff_t planeStride, ptrdiff_t tapStride,
                                            const CFloatTaps& fast, __m256 sums[kPlanes]) {
    for (int c = 0; c < kPlanes; ++c)
        sums[c] = _mm256_setzero_ps();
    const int32_t count = 2 * fast.radius + 1;
    for (int32_t k0 = 0; k0 < count; k0 += fast.block) {
        const int32_t end = std::min(count, k0 + fast.block);
        __m256 part[kPlanes];
        for (int c = 0; c < kPlanes; ++c)
            part[c] = _mm256_setzero_ps();
        for (int32_t k = k0; k < end; ++k) {
            const __m256 w = _mm256_broadcast_ss(&fast.taps[size_t(k)]);
            const float* tap = planes + k * tapStride;
            for (int c = 0; c < kPlanes; ++c)
                part[c] = _mm256_fmadd_ps(_mm256_loadu_ps(tap + c * planeStride), w, part[c]);
        }
        for (int c = 0; c < kPlanes; ++c)
            sums[c] = _mm256_add_ps(sums[c], part[c]);
    }
}

// The byte of each quotient, and in doubt the lanes lying too near a half.
LARKSPIRE_KERNEL_TARGET inline __m256i RoundQuotient(__m256 quotient, __m256 doubtful, __m256& doubt) {
    const __m256 fraction = _mm256_sub_ps(quotient, _mm256_floor_ps(quotient));
    const __m256 fromHalf = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(fraction, _mm256_set1_ps(0.5f)));
    doubt = _mm256_or_ps(doubt, _mm256_cmp_ps(fromHalf, doubtful, _CMP_LE_OQ));
    const __m256 rounded = _mm256_round_ps(quotient, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256i bytes = _mm256_cvttps_epi32(rounded);
    return _mm256_min_epi32(_mm256_max_epi32(bytes, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// Eight pixels from the five sums and alpha's denominators; the mask of
// lanes to take from the reference comes back in doubtLanes.
LARKSPIRE_KERNEL_TARGET inline __m256i Finish(const __m256 sums[kPlanes], __m256 alphaWeights, float doubtful,
                                              int& doubtLanes) {
    const __m256 limit = _mm256_set1_ps(doubtful);
    __m256 doubt = _mm256_setzero_ps();
    const __m256i alpha = RoundQuotient(_mm256_div_ps(sums[0], alphaWeights), limit, doubt);
    // No weight of colour: the channels are 0 (the 0 / 0 lanes are masked).
    const __m256 none = _mm256_cmp_ps(sums[4], _mm256_setzero_ps(), _CMP_EQ_OQ);
    __m256i pixel = _mm256_slli_epi32(alpha, 24);
    for (int c = 1; c <= 3; ++c) {
        const __m256 quotient = _mm256_andnot_ps(none, _mm256_div_ps(sums[c], sums[4]));
        pixel = _mm256_or_si256(pixel, _mm256_slli_epi32(RoundQuotient(quotient, limit, doubt), 8 * (3 - c)));
    }
    doubtLanes = _mm256_movemask_ps(doubt);
    return pixel;
}

LARKSPIRE_KERNEL_TARGET inline void StoreLanes(__m256i pixels, int32_t count, uint32_t* out) {
    if (count == kLanes) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
        return;
    }
    alignas(32) uint32_t lanes[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), pixels);
    std::copy(lanes, lanes + count, out);
}

// Rows: each row spread into planes with radius transparent pixels of
// padding on both sides, outputs eight at a time along the row.
LARKSPIRE_KERNEL_TARGET void HorizontalPass(const uint32_t* in, uint32_t* out, int32_t width, int32_t height,
                                            const CGaussianWeights& weights, const CFloatTaps& fast) {
    const int32_t r = fast.radius;
    const ptrdiff_t planeStride = (ptrdiff_t(width) + 2 * r + 2 * kLanes) & ~ptrdiff_t(kLanes - 1);
    std::vector<float> planes(size_t(planeStride) * kPlanes, 0.0f);
    const std::vector<float> alphaWeights = WindowWeightSums(weights, r, width);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = in + ptrdiff_t(y) * width;
        uint32_t* target = out + ptrdiff_t(y) * width;
        for (int32_t x = 0; x < width; x += kLanes)
            SpreadInto(row + x, std::min(kLanes, width - x), planes.data(), planeStride, r + x);
        for (int32_t x = 0; x < width; x += kLanes) {
            __m256 sums[kPlanes];
            SumTaps(planes.data() + x, planeStride, 1, fast, sums);
            int doubt = 0;
            const __m256i pixels = Finish(sums, _mm256_loadu_ps(&alphaWeights[size_t(x)]), fast.doubtful, doubt);
            const int32_t count = std::min(kLanes, width - x);
            StoreLanes(pixels, count, target + x);
            for (int32_t l = 0; doubt != 0 && l < count; ++l)
                if (doubt & (1 << l))
                    target[x + l] = GaussianPixelReference(row, 1, width, x + l, weights);
        }
    }
}

// Columns, in strips of kStripColumns: the strip's rows spread into planes
// with radius transparent rows of padding above and below, outputs eight
// columns at a time along each row.
LARKSPIRE_KERNEL_TARGET void VerticalPass(const uint32_t* in, uint32_t* out, int32_t width, int32_t height,
                                          const CGaussianWeights& weights, const CFloatTaps& fast) {
    const int32_t r = fast.radius;
    const ptrdiff_t rows = ptrdiff_t(height) + 2 * r;
    const ptrdiff_t planeStride = rows * kStripColumns;
    std::vector<float> planes(size_t(planeStride) * kPlanes, 0.0f);
    const std::vector<float> alphaWeights = WindowWeightSums(weights, r, height);
    for (int32_t x0 = 0; x0 < width; x0 += kStripColumns) {
        const int32_t columns = std::min(kStripColumns, width - x0);
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t* row = in + ptrdiff_t(y) * width + x0;
            for (int32_t x = 0; x < kStripColumns; x += kLanes)
                SpreadInto(x < columns ? row + x : row, std::max(0, std::min(kLanes, columns - x)), planes.data(),
                           planeStride, (ptrdiff_t(y) + r) * kStripColumns + x);
        }
        for (int32_t y = 0; y < height; ++y) {
            const __m256 alphaWeight = _mm256_broadcast_ss(&alphaWeights[size_t(y)]);
            for (int32_t x = 0; x < columns; x += kLanes) {
                __m256 sums[kPlanes];
                SumTaps(planes.data() + ptrdiff_t(y) * kStripColumns + x, planeStride, kStripColumns, fast, sums);
                int doubt = 0;
                const __m256i pixels = Finish(sums, alphaWeight, fast.doubtful, doubt);
                const int32_t count = std::min(kLanes, columns - x);
                uint32_t* target = out + ptrdiff_t(y) * width + x0 + x;
                StoreLanes(pixels, count, target);
                for (int32_t l = 0; doubt != 0 && l < count; ++l)
                    if (doubt & (1 << l))
                        target[l] = GaussianPixelReference(in + x0 + x + l, width, height, y, weights);
            }
        }
    }
}

void Avx2Pass(const uint32_t* in, uint32_t* out, int32_t width, int32_t height, bool vertical,
              const CGaussianWeights& weights) {
    const int32_t length = vertical ? height : width;
    const CFloatTaps fast = MakeFloatTaps(weights, length);
    const size_t planeFloats = vertical ? (size_t(height) + 2 * size_t(fast.radius)) * kStripColumns
                                        : size_t(width) + 2 * size_t(fast.radius) + 2 * kLanes;
    if (!fast.usable || planeFloats * kPlanes * sizeof(float) > kMaxPlaneBytes) {
        ReferenceGaussianBlurKernels().pass(in, out, width, height, vertical, weights);
        return;
    }
    if (vertical)
        VerticalPass(in, out, width, height, weights, fast);
    else
        HorizontalPass(in, out, width, height, weights, fast);
}

}  // namespace

void FillAvx2GaussianBlurKernels(UGaussianBlurKernels& table) { table.pass = Avx2Pass; }

#else

void FillAvx2GaussianBlurKernels(UGaussianBlurKernels&) {}

#endif
