// The AVX2 Gaussian pass. It sums in floats, eight outputs at once, and
// proves each result against the reference instead of repeating its double
// sums: every term is non-negative, so with the n terms of mirrored tap
// pairs summed in blocks of b the float numerator and denominator each lie
// within a relative gamma(b + n/b + 2) of the exact sums (gamma(k) =
// k u / (1 - k u), u = 2^-24, one more u for the taps' own rounding), and their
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

// Red, green and blue as 0 where alpha is 0, then alpha, then 1 where alpha
// is above 0: the colour weight. A line of opaque pixels needs only the
// first three: its alpha stays 255 and its colour weight is the window's.
constexpr int kPlanes = 5;
constexpr int kColourPlanes = 3;
constexpr int kLanes = 8;
// Columns of one strip of the vertical pass.
constexpr int32_t kStripColumns = 8;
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
    // The centre term, then radius pair terms in blocks: each term is
    // rounded once into its block's sum and each block once into the total.
    const int32_t pairs = fast.radius;
    fast.block = std::max(1, int32_t(std::sqrt(double(pairs))));
    const double blocks = std::ceil(double(pairs) / fast.block);
    const double u = std::ldexp(1.0, -24);
    const double k = fast.block + blocks + 2;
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
    s.plane[0] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(colour, 16), byteMask));
    s.plane[1] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(colour, 8), byteMask));
    s.plane[2] = _mm256_cvtepi32_ps(_mm256_and_si256(colour, byteMask));
    s.plane[3] = _mm256_cvtepi32_ps(alpha);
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
// planes[c * planeStride + k * tapStride + l]. The kernel is symmetric, so
// taps k and 2r - k are added first (whole numbers: exact) and weighted
// once; those terms are summed in blocks into partial sums, which keeps the
// rounding bound short.
template <int kCount>
LARKSPIRE_KERNEL_TARGET inline void SumTaps(const float* planes, ptrdiff_t planeStride, ptrdiff_t tapStride,
                                            const CFloatTaps& fast, __m256 sums[kPlanes]) {
    const int32_t r = fast.radius;
    const float* centre = planes + r * tapStride;
    const __m256 middle = _mm256_broadcast_ss(&fast.taps[size_t(r)]);
    for (int c = 0; c < kCount; ++c)
        sums[c] = _mm256_mul_ps(_mm256_loadu_ps(centre + c * planeStride), middle);
    for (int32_t k0 = 0; k0 < r; k0 += fast.block) {
        const int32_t end = std::min(r, k0 + fast.block);
        __m256 part[kCount];
        for (int c = 0; c < kCount; ++c)
            part[c] = _mm256_setzero_ps();
        for (int32_t k = k0; k < end; ++k) {
            const __m256 w = _mm256_broadcast_ss(&fast.taps[size_t(k)]);
            const float* before = planes + k * tapStride;
            const float* after = planes + (2 * r - k) * tapStride;
            for (int c = 0; c < kCount; ++c) {
                const __m256 pair = _mm256_add_ps(_mm256_loadu_ps(before + c * planeStride),
                                                  _mm256_loadu_ps(after + c * planeStride));
                part[c] = _mm256_fmadd_ps(pair, w, part[c]);
            }
        }
        for (int c = 0; c < kCount; ++c)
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

LARKSPIRE_KERNEL_TARGET inline void StoreLanes(__m256i pixels, int32_t count, uint32_t* out) {
    if (count == kLanes) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
        return;
    }
    alignas(32) uint32_t lanes[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), pixels);
    std::copy(lanes, lanes + count, out);
}

// Eight pixels from the sums and the window weights; the mask of lanes to
// take from the reference comes back in doubtLanes. Opaque lines had only
// their colour summed.
template <bool kOpaque>
LARKSPIRE_KERNEL_TARGET inline __m256i Finish(const __m256 sums[kPlanes], __m256 windowWeights, float doubtful,
                                              int& doubtLanes) {
    const __m256 limit = _mm256_set1_ps(doubtful);
    __m256 doubt = _mm256_setzero_ps();
    __m256i pixel = _mm256_set1_epi32(int32_t(0xFF000000u));
    __m256 colourWeights = windowWeights;
    // No weight of colour: the channels are 0 (the 0 / 0 lanes are masked).
    __m256 none = _mm256_setzero_ps();
    if (!kOpaque) {
        pixel = _mm256_slli_epi32(RoundQuotient(_mm256_div_ps(sums[3], windowWeights), limit, doubt), 24);
        colourWeights = sums[4];
        none = _mm256_cmp_ps(colourWeights, _mm256_setzero_ps(), _CMP_EQ_OQ);
    }
    for (int c = 0; c < kColourPlanes; ++c) {
        const __m256 quotient = _mm256_andnot_ps(none, _mm256_div_ps(sums[c], colourWeights));
        pixel = _mm256_or_si256(pixel, _mm256_slli_epi32(RoundQuotient(quotient, limit, doubt), 16 - 8 * c));
    }
    doubtLanes = _mm256_movemask_ps(doubt);
    return pixel;
}

// Eight outputs at base, and the reference for the doubtful ones (fallback
// gives the pixel at a lane).
template <bool kOpaque, class Fallback>
LARKSPIRE_KERNEL_TARGET inline void BlurLanes(const float* base, ptrdiff_t planeStride, ptrdiff_t tapStride,
                                              const CFloatTaps& fast, __m256 windowWeights, int32_t count,
                                              uint32_t* target, const Fallback& fallback) {
    __m256 sums[kPlanes];
    SumTaps<kOpaque ? kColourPlanes : kPlanes>(base, planeStride, tapStride, fast, sums);
    int doubt = 0;
    const __m256i pixels = Finish<kOpaque>(sums, windowWeights, fast.doubtful, doubt);
    StoreLanes(pixels, count, target);
    for (int32_t l = 0; doubt != 0 && l < count; ++l)
        if (doubt & (1 << l))
            target[l] = fallback(l);
}

// Where a line is opaque, so that eight outputs whose windows hold only
// opaque pixels can take the short way: a count of the pixels of alpha
// below 255 before each position (position i of the line stands for
// count lines across, stride apart; any of them counts).
class COpaqueSpans {
public:
    void Count(const uint32_t* pixels, int32_t length, ptrdiff_t step, int32_t across, ptrdiff_t stride) {
        m_before.resize(size_t(length) + 1);
        m_before[0] = 0;
        for (int32_t i = 0; i < length; ++i) {
            uint32_t all = 0xFFFFFFFF;
            for (int32_t j = 0; j < across; ++j)
                all &= pixels[i * step + j * stride];
            m_before[size_t(i) + 1] = m_before[size_t(i)] + (all >> 24 != 0xFF);
        }
    }
    // True when every pixel from first to last (clipped to the line) is
    // opaque.
    bool Opaque(int64_t first, int64_t last) const {
        const int64_t length = int64_t(m_before.size()) - 1;
        first = std::max<int64_t>(first, 0);
        last = std::min<int64_t>(last, length - 1);
        return m_before[size_t(last) + 1] == m_before[size_t(first)];
    }

private:
    std::vector<int32_t> m_before;
};

// Rows: each row spread into planes with radius transparent pixels of
// padding on both sides, outputs eight at a time along the row.
LARKSPIRE_KERNEL_TARGET void HorizontalPass(const uint32_t* in, uint32_t* out, int32_t width, int32_t height,
                                            const CGaussianWeights& weights, const CFloatTaps& fast) {
    const int32_t r = fast.radius;
    const ptrdiff_t planeStride = (ptrdiff_t(width) + 2 * r + 2 * kLanes) & ~ptrdiff_t(kLanes - 1);
    std::vector<float> planes(size_t(planeStride) * kPlanes, 0.0f);
    const std::vector<float> alphaWeights = WindowWeightSums(weights, r, width);
    COpaqueSpans spans;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = in + ptrdiff_t(y) * width;
        uint32_t* target = out + ptrdiff_t(y) * width;
        for (int32_t x = 0; x < width; x += kLanes)
            SpreadInto(row + x, std::min(kLanes, width - x), planes.data(), planeStride, r + x);
        spans.Count(row, width, 1, 1, 0);
        for (int32_t x = 0; x < width; x += kLanes) {
            const bool opaque = spans.Opaque(int64_t(x) - r, int64_t(x) + kLanes - 1 + r);
            const __m256 windowWeights = _mm256_loadu_ps(&alphaWeights[size_t(x)]);
            const int32_t count = std::min(kLanes, width - x);
            const auto fallback = [&](int32_t l) { return GaussianPixelReference(row, 1, width, x + l, weights); };
            if (opaque)
                BlurLanes<true>(planes.data() + x, planeStride, 1, fast, windowWeights, count, target + x, fallback);
            else
                BlurLanes<false>(planes.data() + x, planeStride, 1, fast, windowWeights, count, target + x, fallback);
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
    COpaqueSpans spans;
    for (int32_t x0 = 0; x0 < width; x0 += kStripColumns) {
        const int32_t columns = std::min(kStripColumns, width - x0);
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t* row = in + ptrdiff_t(y) * width + x0;
            for (int32_t x = 0; x < kStripColumns; x += kLanes)
                SpreadInto(x < columns ? row + x : row, std::max(0, std::min(kLanes, columns - x)), planes.data(),
                           planeStride, (ptrdiff_t(y) + r) * kStripColumns + x);
        }
        spans.Count(in + x0, height, width, columns, 1);
        for (int32_t y = 0; y < height; ++y) {
            const bool opaque = spans.Opaque(int64_t(y) - r, int64_t(y) + r);
            const __m256 windowWeights = _mm256_broadcast_ss(&alphaWeights[size_t(y)]);
            for (int32_t x = 0; x < columns; x += kLanes) {
                const float* base = planes.data() + ptrdiff_t(y) * kStripColumns + x;
                const int32_t count = std::min(kLanes, columns - x);
                uint32_t* target = out + ptrdiff_t(y) * width + x0 + x;
                const auto fallback = [&](int32_t l) {
                    return GaussianPixelReference(in + x0 + x + l, width, height, y, weights);
                };
                if (opaque)
                    BlurLanes<true>(base, planeStride, kStripColumns, fast, windowWeights, count, target, fallback);
                else
                    BlurLanes<false>(base, planeStride, kStripColumns, fast, windowWeights, count, target, fallback);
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
