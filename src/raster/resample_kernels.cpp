/*
 * Computes integer weights for resizing with the Mitchell or cubic kernel and applies them to rows
 * of pixels. BuildContributors makes one entry per destination pixel, and BuildEntry and FixTotal
 * bring its weights to a sum of 1024. ResampleRow applies the entries directly; CResampleTaps
 * packs them into one weight array for ResampleSpreadRow, whose source row must first go through
 * SpreadRow. AddWeightedRow accumulates whole rows, for sums that run across rows.
 */
#include "raster/resample_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"

namespace UResample {

// Fills the nearest slot of the kernel table. BuildContributors refuses that kernel before
// evaluating it, so this value never becomes a weight there.
double NearestKernel(double x) { return x; }

// The expressions are evaluated exactly in this order; the weights depend on
// the last bits.
double MitchellKernel(double x) {
    const double u = std::fabs(x);
    const double x2 = x * x;
    if (u < 1.0)
        return (u * x2 * 7.0 + x2 * (-12.0) + 5.333333333333333) * 0.16666666666666666;
    if (u < 2.0)
        return (x2 * u * (-2.3333333333333335) + x2 * 12.0 + u * (-20.0) + 10.666666666666666) *
               0.16666666666666666;
    return 0.0;
}

// Interpolating kernel: 1 at distance 0 and 0 at distances 1 and 2, with a negative lobe between
// them. A centre halfway between two pixels gets 0.625 from each near neighbour and -0.125 from
// each far one, which become 640 and -128 out of 1024.
double CubicKernel(double x) {
    const double u = std::fabs(x);
    if (u < 1.0)
        return (u - 2.0) * u * u + 1.0;
    if (u < 2.0)
        return ((-1.0 * u + 5.0) * u - 8.0) * u + 4.0;
    return 0.0;
}

// The nearest bit wins over the Mitchell bit when both are set; flags with neither, including 0,
// give the cubic kernel.
int32_t KernelIndexFromFlags(uint32_t flags) {
    if (flags & kFlagNearest)
        return kNearestKernel;
    if (flags & kFlagMitchell)
        return kMitchellKernel;
    return kCubicKernel;
}

KernelFn GetKernel(int32_t index) {
    // The order must match the kernel index constants; the assertion below checks only the length.
    static constexpr KernelFn kKernels[] = {NearestKernel, MitchellKernel, CubicKernel};
    static_assert(std::size(kKernels) == size_t(kKernelCount));
    if (index < 0 || index >= kKernelCount)
        throw EBadParam();
    return kKernels[index];
}

}  // namespace UResample

void CResampleContrib::AllocatePairs(int32_t n) {
    if (n < 0)
        throw EBadParam();
    m_count = 0;
    m_pairs.clear();
    // Gives up the old storage before the new block is requested. The count stays 0 although the
    // slots exist, since AppendPair fills them one by one.
    m_pairs.shrink_to_fit();
    UAlloc::TranslateBadAlloc([&] { m_pairs.assign(size_t(n), SResamplePair{}); });
}

namespace UResample {
namespace {

// Far below the 32-bit limit of the row sums: 255 * 255 * 32768 < 2^31.
constexpr int64_t kMaxAbsWeightSum = 32768;

int32_t RoundHalfAwayToInt(double v) { return int32_t(v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

// The geometry of one entry: the support [first, last] in source indices
// (not clipped), of which the pairs hold the part inside the source.
struct SEntrySpan {
    // Position of the destination pixel in source coordinates, usually fractional.
    double centre;
    int64_t first;
    int64_t last;
};

// Brings the entry's total to 1024. The difference goes to pair count / 2 of
// the whole support, or else to the first pair above 31, as long as that
// pair keeps its sign; otherwise (strong shrinks, where most weights round
// to 0, 1 or 2) it is spread one unit at a time, round robin, over the
// positive pairs, largest first, then nearest the centre when adding and
// farthest when removing (the lobe stays whole), then lower index. Removals
// stop at 0, and a weight brought to 0 is skipped. When no weight survived
// rounding at all, the pairs of positive exact weight take the units.
void FixTotal(CResampleContrib& entry, const SEntrySpan& span, const std::vector<double>& exact, int32_t total) {
    const int32_t difference = 1024 - total;
    SResamplePair* pairs = entry.GetPairs();
    const int64_t stored = entry.GetFirstIndex();
    SResamplePair* target = nullptr;
    // Taken from the unclipped support, so near a source edge it can fall outside the stored
    // pairs. A support of 3 to 6 gives 3 + 4 / 2 = 5.
    const int64_t middle = span.first + (span.last - span.first + 1) / 2;
    if (middle >= stored && middle < stored + entry.GetCount() && pairs[middle - stored].index >= 0) {
        target = &pairs[middle - stored];
    } else {
        for (int32_t k = 0; k < entry.GetCount() && !target; ++k)
            if (pairs[k].index >= 0 && pairs[k].weight > 31)
                target = &pairs[k];
    }
    if (target) {
        const int64_t before = target->weight;
        const int64_t after = before + difference;
        // A weight of 40 with a difference of -50 would turn into -10, so it is left alone and the
        // units are spread below instead.
        if ((before > 0 && after > 0) || (before < 0 && after < 0)) {
            target->weight = int32_t(after);
            return;
        }
    }

    std::vector<int32_t> order;
    UAlloc::TranslateBadAlloc([&] {
        for (int32_t k = 0; k < entry.GetCount(); ++k)
            if (pairs[k].index >= 0 && pairs[k].weight > 0)
                order.push_back(k);
        // Pairs rounded to 0 can only take units, not give them, so they are considered only when
        // the total is too low.
        if (order.empty() && difference > 0)
            for (int32_t k = 0; k < entry.GetCount(); ++k)
                if (exact[size_t(k)] > 0.0)
                    order.push_back(k);
    });
    const int32_t unit = difference > 0 ? 1 : -1;
    const auto distance = [&](int32_t k) { return std::fabs(span.centre - double(stored + k)); };
    // Sorted once, before any weight changes; the rounds below keep this order even when the
    // weights overtake each other. A difference of 5 over three pairs adds 2, 2 and 1.
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        if (pairs[a].weight != pairs[b].weight)
            return pairs[a].weight > pairs[b].weight;
        if (distance(a) != distance(b))
            return unit > 0 ? distance(a) < distance(b) : distance(a) > distance(b);
        return a < b;
    });
    int32_t remaining = std::abs(difference);
    while (remaining > 0) {
        bool moved = false;
        for (int32_t k : order) {
            if (remaining == 0)
                break;
            if (unit < 0 && pairs[k].weight <= 0)
                continue;
            pairs[k].weight += unit;
            // A pair that had rounded to 0 carries index -1; now that it has weight, it needs its
            // source index back.
            pairs[k].index = int32_t(stored + k);
            --remaining;
            moved = true;
        }
        // A whole round without a change would repeat forever, so it ends as an error.
        if (!moved)
            throw EInternalError();
    }
    for (int32_t k = 0; k < entry.GetCount(); ++k)
        if (pairs[k].weight == 0)
            pairs[k].index = -1;
}

void BuildEntry(CResampleContrib& entry, KernelFn kernel, double centre, double halfWidth, double kernelScale,
                int32_t sourceSize, std::vector<double>& exact) {
    // Pairs for the source pixels within the support; those beyond the
    // edges would only be skipped, and an extreme shrink would make them
    // millions.
    const SEntrySpan span = {centre, int64_t(std::ceil(centre - halfWidth)), int64_t(std::floor(centre + halfWidth))};
    const int64_t left = std::max<int64_t>(span.first, 0);
    const int64_t right = std::min<int64_t>(span.last, int64_t(sourceSize) - 1);
    const int64_t count = right >= left ? right - left + 1 : 0;
    entry.AllocatePairs(int32_t(count));
    entry.SetFirstIndex(int32_t(left));

    // Only pixels inside the source are summed, so an entry cut off at an edge is scaled up to
    // 1024 by its remaining pixels and the border does not fade.
    double sum = 0.0;
    for (int64_t j = left; j <= right; ++j)
        sum += kernel((centre - double(j)) * kernelScale) * kernelScale;
    const double norm = 1024.0 / sum;
    // A zero or broken sum leaves the pixel without contributors rather
    // than converting NaN weights.
    const bool usable = sum > 0.0 && std::isfinite(norm);

    UAlloc::TranslateBadAlloc([&] { exact.assign(size_t(count), 0.0); });
    int32_t total = 0;
    for (int64_t j = left; j <= right; ++j) {
        const double v = usable ? kernel((centre - double(j)) * kernelScale) * kernelScale * norm : 0.0;
        // Written as a negated comparison so that NaN is refused too; the bound also keeps the
        // conversion to int32_t in range.
        if (!(std::fabs(v) < 1e6))
            throw EInternalError();
        const int32_t weight = RoundHalfAwayToInt(v);
        exact[size_t(entry.GetCount())] = v;
        if (weight != 0) {
            entry.AppendPair(weight, int32_t(j));
            total += weight;
        } else {
            // The skipped pair still takes a slot, so slot k stands for source index left + k.
            // FixTotal and CResampleTaps depend on that.
            entry.AppendPair(0, -1);
        }
    }
    if (usable && total != 1024)
        FixTotal(entry, span, exact, total);

    int64_t absoluteSum = 0;
    // The total of 1024 does not limit this sum, because negative weights cancel in it: 640, 640,
    // -128 and -128 total 1024 but have an absolute sum of 1536.
    for (int32_t i = 0; i < entry.GetCount(); ++i)
        absoluteSum += std::abs(entry.GetPairs()[i].weight);
    if (absoluteSum > kMaxAbsWeightSum)
        throw EInternalError();
}

}  // namespace

CResampleContribArray BuildContributors(int32_t sourceSize, int32_t destinationSize, double scale,
                                        double inverseScale, uint32_t flags) {
    // Checked before any division by either size.
    if (sourceSize < 1 || destinationSize < 0)
        throw EBadParam();
    const int32_t kernelIndex = KernelIndexFromFlags(flags);
    if (kernelIndex == kNearestKernel)
        throw EBadParam();
    if (destinationSize == 0)
        return {};
    // The negated comparisons also reject NaN.
    if (!(scale > 0.0) || !(inverseScale > 0.0) || !std::isfinite(scale) || !std::isfinite(inverseScale))
        throw EBadParam();
    const KernelFn kernel = GetKernel(kernelIndex);

    CResampleContribArray contributors;
    UAlloc::TranslateBadAlloc([&] { contributors.resize(size_t(destinationSize)); });
    double halfWidth = 2.0;
    double kernelScale = 1.0;
    // When shrinking, the kernel is stretched to cover more source pixels. At scale 0.5 the half
    // width is 4, and a distance of 4 times kernelScale is 2, where the kernel ends.
    if (scale < 1.0) {
        halfWidth = 2.0 * inverseScale;
        kernelScale = scale;
    }
    // Maps the first and last destination pixels onto the first and last source pixels: from 5 to
    // 3 pixels the step is 2 and the centres are 0, 2 and 4. A single destination pixel takes the
    // middle, 2.
    const double step =
        destinationSize >= 2 ? double(sourceSize - 1) / double(destinationSize - 1) : 0.0;
    double centre = destinationSize == 1 ? double(sourceSize - 1) / 2.0 : 0.0;
    std::vector<double> exact;
    for (CResampleContrib& entry : contributors) {
        BuildEntry(entry, kernel, centre, halfWidth, kernelScale, sourceSize, exact);
        // The centre is accumulated; computing it as index times step could differ in the last
        // bits and change a rounded weight.
        centre = step + centre;
    }
    return contributors;
}

void ReleaseContributors(CResampleContribArray& contributors) {
    contributors.clear();
    contributors.shrink_to_fit();
}

// Skipped pairs at either end are trimmed and those in between become weight 0, so a run covers
// consecutive source pixels and needs no index test. Indices -1, 4, -1, 6, -1 give first 4 and
// count 3.
CResampleTaps::CResampleTaps(const CResampleContribArray& contributors) {
    UAlloc::TranslateBadAlloc([&] {
        m_runs.resize(contributors.size());
        for (size_t i = 0; i < contributors.size(); ++i) {
            const CResampleContrib& entry = contributors[i];
            const SResamplePair* pairs = entry.GetPairs();
            int32_t first = -1, last = -1;
            for (int32_t k = 0; k < entry.GetCount(); ++k)
                if (pairs[k].index >= 0) {
                    if (first < 0)
                        first = k;
                    last = k;
                }
            SRun& run = m_runs[i];
            run.offset = int64_t(m_weights.size());
            if (first < 0)
                continue;
            run.first = pairs[first].index;
            run.count = last - first + 1;
            for (int32_t k = first; k <= last; ++k)
                m_weights.push_back(pairs[k].index >= 0 ? pairs[k].weight : 0);
        }
    });
}

// Writes four values per pixel: alpha, then red, green and blue multiplied by alpha. 0x80FF0000
// becomes 128, 32640, 0, 0. The spread buffer needs room for 4 * count values.
void SpreadRow(const uint32_t* source, int32_t count, int32_t* spread) {
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t pixel = source[j];
        const int32_t a = int32_t(pixel >> 24);
        spread[4 * j] = a;
        spread[4 * j + 1] = a * int32_t((pixel >> 16) & 0xFF);
        spread[4 * j + 2] = a * int32_t((pixel >> 8) & 0xFF);
        spread[4 * j + 3] = a * int32_t(pixel & 0xFF);
    }
}

void ResampleSpreadRow(const CResampleTaps& taps, const int32_t* spread, uint32_t* destination) {
    const int32_t* weights = taps.GetWeights();
    for (int32_t i = 0; i < taps.GetCount(); ++i) {
        const CResampleTaps::SRun& run = taps.GetRun(i);
        if (run.count == 0) {
            // No contributors: transparent white.
            destination[i] = 0x00FFFFFF;
            continue;
        }
        // The run is not checked against the row, so the spread row must cover the source size the
        // contributors were built for.
        const int32_t* values = spread + 4 * int64_t(run.first);
        const int32_t* w = weights + run.offset;
        int32_t a = 0, r = 0, g = 0, b = 0;
        for (int32_t k = 0; k < run.count; ++k, values += 4) {
            a += values[0] * w[k];
            r += values[1] * w[k];
            g += values[2] * w[k];
            b += values[3] * w[k];
        }
        destination[i] = PackResampleSums(a, r, g, b);
    }
}

// Adds one row times its weight to the four sum arrays. They are not cleared here, so they must be
// zero before the first row of a sum. Colours are multiplied by alpha as in SpreadRow.
void AddWeightedRow(const uint32_t* row, int32_t weight, int32_t width, int32_t* a, int32_t* r, int32_t* g,
                    int32_t* b) {
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t pixel = row[x];
        const int32_t p = int32_t(pixel >> 24) * weight;
        a[x] += p;
        r[x] += int32_t((pixel >> 16) & 0xFF) * p;
        g[x] += int32_t((pixel >> 8) & 0xFF) * p;
        b[x] += int32_t(pixel & 0xFF) * p;
    }
}

// Reads the pairs directly, testing each for a skipped index. The contributors must hold at least
// destinationCount entries.
void ResampleRow(const CResampleContribArray& contributors, int32_t destinationCount, const uint32_t* source,
                 uint32_t* destination) {
    for (int32_t i = 0; i < destinationCount; ++i) {
        const CResampleContrib& entry = contributors[size_t(i)];
        SResampleSums sums;
        const SResamplePair* pairs = entry.GetPairs();
        for (int32_t k = 0; k < entry.GetCount(); ++k)
            if (pairs[k].index >= 0)
                sums.Add(source[pairs[k].index], pairs[k].weight);
        destination[i] = entry.GetCount() <= 0 ? 0x00FFFFFF : PackResampleSums(sums.a, sums.r, sums.g, sums.b);
    }
}

}  // namespace UResample
