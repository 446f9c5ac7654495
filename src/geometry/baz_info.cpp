/*
 * Treats a run of velocity, duration and pressure samples as a function of t from 0 to 1, its
 * samples evenly spaced. Sample reads such a run at one t, and Resample, MaxError and Join are
 * built on it. Compress evens out a run with explicit positions if need be, then looks for the
 * shortest run that stays within the error limit. FlattenSegment turns a cubic into points,
 * blending the values at its ends. The error limit and the coarse-flattening count are shared by
 * all callers.
 */
#include "geometry/baz_info.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "geometry/bezier.h"

namespace {

constexpr double kSampleStep = 1.0 / 64.0;  // exact in binary: t accumulates without drift
constexpr int32_t kErrorSteps = 128;
constexpr int32_t kFlattenMaxDepth = 6;
constexpr int32_t kMaxInterpolationError = 100;

int32_t g_coarseFlattening = 0;
int32_t g_maxInterpolationError = -1;  // -1: not read yet

// Truncates, so halfway between 10 and 13 gives 11. For t within 0 to 1 the result lies between a
// and b and fits the type again.
uint16_t Lerp16(uint16_t a, uint16_t b, double t) { return uint16_t(std::trunc(a + (double(b) - a) * t)); }

uint8_t Lerp8(uint8_t a, uint8_t b, double t) { return uint8_t(std::trunc(a + (double(b) - a) * t)); }

CBazInfo Midpoint(const CBazInfo& a, const CBazInfo& b) {
    // Sums in 32 bits so that no carry is lost: 65535 and 65535 add to 131070 and halve to 65535.
    return {uint16_t((uint32_t(a.velocity) + b.velocity) >> 1),
            uint16_t((uint32_t(a.duration) + b.duration) >> 1),
            uint8_t((uint32_t(a.pressure) + b.pressure) >> 1)};
}

// Pieces are taken depth first, left half before right, each accepted one
// writing its end; at most 64 end. The halves stay in the frames of a
// recursion at most six deep: copied through a stack of pending pieces, they
// would be read back as wide loads of what the halving has just stored as
// floats, which the processor cannot forward, stalling every split.
struct CPieceFlattening {
    bool coarse;
    // The caller's own counter, raised by one per point written, so numbering can run on into the
    // next segment.
    uint16_t& seed;
    CRealPt* out;
    int32_t count;

    void Flatten(const CBezCubic& cubic, const CBazInfo& start, const CBazInfo& end, int32_t depth) {
        // Six halvings give at most 2^6 = 64 pieces, which bounds the output however curved the
        // cubic is.
        if (depth >= kFlattenMaxDepth || UBezier::IsFlatEnough(cubic, coarse)) {
            // Only the end is written, because the piece's start is already there as the previous
            // point.
            out[count++].SetFromBaz(cubic.p1, end, seed++);
            return;
        }
        CBezCubic left;
        CBezCubic right;
        UBezier::SplitHalf(cubic, left, right);
        // Both halves get the same middle values, so they agree at the joint.
        const CBazInfo middle = Midpoint(start, end);
        Flatten(left, start, middle, depth + 1);
        Flatten(right, middle, end, depth + 1);
    }
};

}  // namespace

namespace UBazInfo {

bool IsValidCount(int32_t count) {
    // Clearing the lowest set bit leaves zero just for powers of two: 8 & 7 is 0, but 6 & 5 is 4.
    // Zero would pass that test, so the lower bound is needed.
    return count >= 1 && count <= kMaxSegmentSamples && (count & (count - 1)) == 0;
}

void Interpolate(CBazInfo& out, double t, const CBazInfo& a, const CBazInfo& b) {
    // Near the ends the sample is copied, so that rounding in t does not cost a unit: from 0 to
    // 100 at t = 0.9999, Lerp16 would truncate 99.99 to 99.
    if (t < 0.001) {
        out = a;
        return;
    }
    if (t > 0.999) {
        out = b;
        return;
    }
    out = {Lerp16(a.velocity, b.velocity, t), Lerp16(a.duration, b.duration, t),
           Lerp8(a.pressure, b.pressure, t)};
}

// pos = (n - 1) t splits into the sample index i and the fraction pos - i;
// at the run's end the fraction is 0 and run[n - 1] is the answer, so the
// sample after it is never read.
void Sample(int32_t n, const CBazInfo* run, double t, CBazInfo& out) {
    // With n = 5 and t = 0.4, pos is 1.6, which blends run[1] and run[2] at 0.6. The run needs at
    // least one sample.
    const double pos = double(n - 1) * t;
    const double index = std::floor(pos);
    // Negated so that a NaN position also lands here and never reaches the integer conversion.
    if (!(index >= 0.0)) {
        out = run[0];
        return;
    }
    if (index >= double(n - 1)) {
        out = run[n - 1];
        return;
    }
    const int32_t i = int32_t(index);
    Interpolate(out, pos - index, run[i], run[i + 1]);
}

int32_t MaxFieldDifference(const CBazInfo& a, const CBazInfo& b) {
    const int32_t velocity = std::abs(int32_t(a.velocity) - int32_t(b.velocity));
    const int32_t duration = std::abs(int32_t(a.duration) - int32_t(b.duration));
    const int32_t pressure = std::abs(int32_t(a.pressure) - int32_t(b.pressure));
    return std::max({velocity, duration, pressure});
}

// Needs m of at least 2, since m - 1 divides, and an out that does not overlap run, which is still
// being read. Three samples over 0.5 to 1 fall at 0.5, 0.75 and 1; the min stops accumulated
// rounding from passing the end.
void Resample(int32_t m, int32_t n, const CBazInfo* run, double t0, double t1, CBazInfo* out) {
    const double step = (t1 - t0) / double(m - 1);
    double t = t0;
    for (int32_t k = 0; k < m; ++k, t += step)
        Sample(n, run, std::min(t, 1.0), out[k]);
}

// Walks both ranges in step and compares 129 points, both ends included. Against a 65-sample run
// taken over 0 to 1, that meets each sample and each midpoint between neighbours.
int32_t MaxError(const CBazInfo* runA, int32_t nA, double a0, double a1, const CBazInfo* runB,
                 int32_t nB, double b0, double b1) {
    const double stepA = (a1 - a0) / kErrorSteps;
    const double stepB = (b1 - b0) / kErrorSteps;
    double ta = a0;
    double tb = b0;
    int32_t worst = 0;
    for (int32_t k = 0; k <= kErrorSteps; ++k, ta += stepA, tb += stepB) {
        CBazInfo a;
        CBazInfo b;
        Sample(nA, runA, std::min(ta, 1.0), a);
        Sample(nB, runB, std::min(tb, 1.0), b);
        worst = std::max(worst, MaxFieldDifference(a, b));
    }
    return worst;
}

int32_t FindShortestResampling(const CBazInfo* run, int32_t n, double t0, double t1,
                               int32_t maxError, CBazInfo* out, bool& met) {
    // Each length doubles the intervals of the one before, from 1 to 64, so the first that fits is
    // the shortest of these. When none does, out keeps the last try and met is false.
    static constexpr int32_t kLengths[] = {2, 3, 5, 9, 17, 33, 65};
    for (const int32_t m : kLengths) {
        Resample(m, n, run, t0, t1, out);
        if (MaxError(run, n, t0, t1, out, m, 0.0, 1.0) <= maxError) {
            met = true;
            return m;
        }
    }
    met = false;
    return kMaxRunSamples;
}

int32_t ResampleAtPositions(const float* positions, const CBazInfo* run, int32_t n, CBazInfo* out) {
    int32_t i = 0;
    double t = 0.0;
    for (int32_t k = 0; k < kMaxRunSamples; ++k, t = std::min(t + kSampleStep, 1.0)) {
        while (i + 1 < n && positions[i] < t)
            ++i;
        const int32_t j = std::max(i - 1, 0);
        // Covers t at or before the first position, where i and j are both 0, and repeated
        // positions; either would divide by zero below.
        if (positions[i] == positions[j])
            out[k] = run[j];
        else
            Interpolate(out[k], (t - positions[j]) / (double(positions[i]) - positions[j]), run[j],
                        run[i]);
    }
    return kMaxRunSamples;
}

int32_t Join(CBazInfo* out, const CBazInfo* runA, int32_t nA, const CBazInfo* runB, int32_t nB,
             double split) {
    double t = 0.0;
    for (int32_t k = 0; k < kMaxRunSamples; ++k, t = std::min(t + kSampleStep, 1.0)) {
        // With split = 0.25, t = 0.125 reads run A at 0.5 and t = 0.625 reads run B at 0.5. A
        // split of 0 avoids 0 / 0 here, and a split of 1 never reaches the other branch.
        if (t <= split)
            Sample(nA, runA, split == 0.0 ? 0.0 : t / split, out[k]);
        else
            Sample(nB, runB, (t - split) / (1.0 - split), out[k]);
    }
    return kMaxRunSamples;
}

bool Compress(const CBazInfo* run, const float* positions, int32_t n, double t0, double t1,
              CBazInfoSamples& out) {
    const int32_t limit = GetMaxInterpolationError();
    CBazInfo uniform[kMaxRunSamples];
    // The search assumes even spacing, so positioned samples are spread evenly first; the error is
    // then measured against that even run. The result is stored even when the limit was not met.
    if (positions != nullptr) {
        n = ResampleAtPositions(positions, run, n, uniform);
        run = uniform;
    }
    bool met = false;
    out.count = uint32_t(FindShortestResampling(run, n, t0, t1, limit, out.samples, met));
    return met;
}

int32_t FlattenSegment(const CBezCubic& cubic, const CBazInfo& start, const CBazInfo& end,
                       uint16_t& seed, CRealPt* out) {
    // Coarseness is read once and holds for the whole segment. The start point plus at most 64
    // piece ends means out needs room for 65 points; a cubic flat at once gives 2.
    CPieceFlattening flattening{IsFlatteningCoarse(), seed, out, 0};
    out[flattening.count++].SetFromBaz(cubic.p0, start, seed++);
    flattening.Flatten(cubic, start, end, 0);
    return flattening.count;
}

int32_t GetMaxInterpolationError() {
    // The clamp keeps the stored value at 0 or above, so it cannot be mistaken for the unread
    // mark. A changed preference goes unnoticed until ForgetMaxInterpolationError is called.
    if (g_maxInterpolationError < 0)
        g_maxInterpolationError =
            std::clamp(UPrefs::GetLiveLong(PrefKey(kPrefBezInterpMaxErr), 0), 0, kMaxInterpolationError);
    return g_maxInterpolationError;
}

void ForgetMaxInterpolationError() { g_maxInterpolationError = -1; }

// A count, not a flag, so requests can nest: flattening stays coarse until each raise has been
// matched by a lower.
void RaiseCoarseFlattening() { ++g_coarseFlattening; }
void LowerCoarseFlattening() { --g_coarseFlattening; }
bool IsFlatteningCoarse() { return g_coarseFlattening != 0; }

}  // namespace UBazInfo
