#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Separable resampling: one axis at a time, every destination pixel a
// weighted sum of a few source pixels. Weights are integers in units of
// 1/1024 computed once per axis, so the row work is integer multiply-adds.
namespace UResample {

using KernelFn = double (*)(double x);

// Kernel table indices, chosen by the resampling flags.
constexpr int32_t kNearestKernel = 0;
constexpr int32_t kMitchellKernel = 1;
constexpr int32_t kCubicKernel = 2;
constexpr int32_t kKernelCount = 3;

// Flag bits of the separable kernel.
constexpr uint32_t kFlagNearest = 0x100;
constexpr uint32_t kFlagMitchell = 0x200;

// The nearest marker: x itself. Never builds contributors; callers that get
// index 0 copy pixels unfiltered instead.
double NearestKernel(double x);
// Mitchell-Netravali with b = c = 1/3, support [-2, 2].
double MitchellKernel(double x);
// Cubic convolution with a = -1, support [-2, 2].
double CubicKernel(double x);

// 0x100 gives 0 (nearest), else 0x200 gives 1 (Mitchell), else 2 (cubic).
int32_t KernelIndexFromFlags(uint32_t flags);
// The kernel of the table; EBadParam outside 0..2.
KernelFn GetKernel(int32_t index);

}  // namespace UResample

// One pair of a contributor list: weight in 1/1024, source index or -1 for
// a pair to skip (weight 0 then).
struct SResamplePair {
    int32_t weight = 0;
    int32_t index = -1;
};

// The contributors of one destination pixel of one axis: count pairs in use
// out of the room allocated.
class CResampleContrib {
public:
    // Drops the old pairs, count 0, room for n zeroed pairs; EOutOfMem when
    // allocation fails.
    void AllocatePairs(int32_t n);
    // The source index pair 0 stands for; pair k stands for first + k (its
    // index is -1 when it is skipped).
    void SetFirstIndex(int32_t first) { m_first = first; }
    int32_t GetFirstIndex() const { return m_first; }
    // Appends a pair; the room must be there.
    void AppendPair(int32_t weight, int32_t index) { m_pairs[size_t(m_count++)] = {weight, index}; }

    int32_t GetCount() const { return m_count; }
    const SResamplePair* GetPairs() const { return m_pairs.data(); }
    SResamplePair* GetPairs() { return m_pairs.data(); }

private:
    int32_t m_count = 0;
    int32_t m_first = 0;
    std::vector<SResamplePair> m_pairs;
};

// One entry per destination pixel.
using CResampleContribArray = std::vector<CResampleContrib>;

namespace UResample {

// Contributor lists of one axis. scale = destination size / source size,
// inverse scale its reciprocal. Support half-width W = 2, or 2 / scale when
// shrinking (the kernel stretched by 1 / scale). Centres are accumulated in
// doubles, step (source - 1) / (destination - 1), so the first and last
// destination pixels sit on the first and last source pixels; a single
// destination pixel sits on the source's middle, (source - 1) / 2.
//
// Each weight is rounded half away from zero, and the weights of every
// entry sum to exactly 1024: the remainder goes to the middle pair of the
// support (or the first pair above 31) when that keeps its sign, else it is
// spread over the largest positive weights, so that even shrinks whose
// weights round to 0, 1 or 2 keep a flat row flat and no weight changes
// sign. Pairs cover the support's part inside the source (first index from
// GetFirstIndex); the pairs skipped are those of weight 0.
//
// A destination size of 0 gives no entries. A source size below 1, a
// negative destination size or the nearest kernel (index 0) throws
// EBadParam; EOutOfMem when allocation fails (nothing is kept).
CResampleContribArray BuildContributors(int32_t sourceSize, int32_t destinationSize, double scale,
                                        double inverseScale, uint32_t flags);
// Frees every entry's pairs and the array; the array is empty afterwards.
void ReleaseContributors(CResampleContribArray& contributors);

// The alpha-weighted sum of one destination pixel. Colours are averaged
// with each pair's weight times its alpha (transparent pixels lend no
// colour), alpha with the plain weights:
//     p = A(s) * weight, sumA += p, sumC += C(s) * p
//     alpha = sumA >> 10, C = floor(sumC / sumA + 1/2), clamped to 0..255
// sumA <= 0 gives 0x00FFFFFF. The sums fit 32 bits: the weights of an entry
// stay far below 32768 in magnitude (checked when they are built); the
// quotient takes one reciprocal in doubles, exact for a flat row.
struct SResampleSums {
    int32_t a = 0, r = 0, g = 0, b = 0;
    void Add(uint32_t pixel, int32_t weight) {
        const int32_t p = int32_t(pixel >> 24) * weight;
        a += p;
        r += int32_t((pixel >> 16) & 0xFF) * p;
        g += int32_t((pixel >> 8) & 0xFF) * p;
        b += int32_t(pixel & 0xFF) * p;
    }
};
inline uint32_t PackResampleSums(int32_t sumA, int32_t sumR, int32_t sumG, int32_t sumB);

// The contributor lists of one axis packed for the passes: per destination
// pixel the run of source indices from its first to its last used pair,
// with the weights in one array (skipped pairs inside a run weigh 0, which
// adds nothing).
class CResampleTaps {
public:
    // EOutOfMem when allocation fails.
    explicit CResampleTaps(const CResampleContribArray& contributors);

    struct SRun {
        int32_t first = 0;   // source index of the first weight
        int32_t count = 0;   // 0: the pixel has no contributors
        int64_t offset = 0;  // of the first weight in GetWeights()
    };
    int32_t GetCount() const { return int32_t(m_runs.size()); }
    const SRun& GetRun(int32_t i) const { return m_runs[size_t(i)]; }
    const int32_t* GetWeights() const { return m_weights.data(); }

private:
    std::vector<SRun> m_runs;
    std::vector<int32_t> m_weights;
};

// One source row spread for the sums: per pixel A, A * R, A * G, A * B, so
// that each pair costs four multiply-adds by its weight.
void SpreadRow(const uint32_t* source, int32_t count, int32_t* spread);

// ResampleRow over a spread row (4 values per source pixel): the same
// results, pixel for pixel.
void ResampleSpreadRow(const CResampleTaps& taps, const int32_t* spread, uint32_t* destination);

// The vertical pass's step: for x in 0..width-1, SResampleSums::Add of
// row[x] with weight into the sums a[x], r[x], g[x], b[x].
void AddWeightedRow(const uint32_t* row, int32_t weight, int32_t width, int32_t* a, int32_t* r, int32_t* g,
                    int32_t* b);

// Applies the first destinationCount entries to one row: destination[i] from
// source[index] of entry i's pairs. source must hold every index the pairs
// name (the source size they were built for).
void ResampleRow(const CResampleContribArray& contributors, int32_t destinationCount, const uint32_t* source,
                 uint32_t* destination);

}  // namespace UResample

namespace UResample {
namespace Detail {

// floor(sum / sumA + 1/2) clamped to 0..255, from a guess within two of it.
inline uint32_t SettleChannel(int64_t guess, int32_t sum, int32_t sumA) {
    const int64_t numerator = 2 * int64_t(sum) + sumA;
    const int64_t twice = 2 * int64_t(sumA);
    int64_t c = guess < -1 ? -1 : guess > 256 ? 256 : guess;
    while (c > -1 && numerator < twice * c)
        --c;
    while (c < 256 && numerator >= twice * (c + 1))
        ++c;
    return c < 0 ? 0u : c > 255 ? 255u : uint32_t(c);
}

// Opaque pixels under weights of 1024 give sumA = 255 * 1024: a constant
// divisor, which the compiler turns into a multiplication. 2 sum + sumA
// fits 32 unsigned bits under the weight bound.
constexpr uint32_t kOpaqueSum = 255 * 1024;

inline uint32_t OpaqueChannel(int32_t sum) {
    if (sum <= 0)
        return 0;
    const uint32_t c = (2 * uint32_t(sum) + kOpaqueSum) / (2 * kOpaqueSum);
    return c >= 255 ? 255u : c;
}

}  // namespace Detail

inline uint32_t PackResampleSums(int32_t sumA, int32_t sumR, int32_t sumG, int32_t sumB) {
    if (sumA <= 0)
        return 0x00FFFFFF;
    const uint32_t alpha = uint32_t(sumA >> 10 > 255 ? 255 : sumA >> 10);
    if (uint32_t(sumA) == Detail::kOpaqueSum)
        return (alpha << 24) | (Detail::OpaqueChannel(sumR) << 16) | (Detail::OpaqueChannel(sumG) << 8) |
               Detail::OpaqueChannel(sumB);
    // A guess through one reciprocal in doubles, settled on the integers.
    const double reciprocal = 1.0 / double(sumA);
    const auto channel = [&](int32_t sum) {
        const double guess = double(sum) * reciprocal + 0.5;
        return Detail::SettleChannel(guess < -2.0 ? -2 : guess > 258.0 ? 258 : int64_t(guess), sum, sumA);
    };
    return (alpha << 24) | (channel(sumR) << 16) | (channel(sumG) << 8) | channel(sumB);
}

}  // namespace UResample
