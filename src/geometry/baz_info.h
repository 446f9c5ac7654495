#pragma once

#include <cstdint>

#include "geometry/bez_point.h"

struct CBezCubic;

// Arithmetic on pen-sample runs. A run of n samples is a piecewise-linear
// function of t in [0, 1] with sample j at t = j / (n - 1); the runs of one
// segment hold 2, 3, 5, 9, 17, 33 or 65 samples. Output arrays named "of 65"
// must hold kMaxRunSamples samples. Nothing here allocates.
namespace UBazInfo {

// 1, 2, 4, 8, 16, 32 and 64: the sample counts a point may store.
bool IsValidCount(int32_t count);

// Each field trunc(a + (b - a) t) in double; t < 0.001 gives a, t > 0.999 b.
void Interpolate(CBazInfo& out, double t, const CBazInfo& a, const CBazInfo& b);
// The run's value at t in [0, 1]; never reads past run[n - 1].
void Sample(int32_t n, const CBazInfo* run, double t, CBazInfo& out);
// The largest absolute difference of the three fields.
int32_t MaxFieldDifference(const CBazInfo& a, const CBazInfo& b);
// m samples of the run between t0 and t1 (m >= 2), each at min(t, 1).
void Resample(int32_t m, int32_t n, const CBazInfo* run, double t0, double t1, CBazInfo* out);
// The largest field difference over 129 parallel steps along A's range a0..a1
// and B's range b0..b1.
int32_t MaxError(const CBazInfo* runA, int32_t nA, double a0, double a1, const CBazInfo* runB,
                 int32_t nB, double b0, double b1);
// The fewest of 2, 3, 5, 9, 17, 33, 65 samples that resample the run between
// t0 and t1 within maxError; met tells whether 65 was enough. Returns m.
int32_t FindShortestResampling(const CBazInfo* run, int32_t n, double t0, double t1,
                               int32_t maxError, CBazInfo* out, bool& met);
// 65 uniform samples from a run whose samples sit at the increasing
// positions in [0, 1]. Returns 65.
int32_t ResampleAtPositions(const float* positions, const CBazInfo* run, int32_t n, CBazInfo* out);
// 65 samples with run A stretched over [0, split] and run B over [split, 1].
// Returns 65.
int32_t Join(CBazInfo* out, const CBazInfo* runA, int32_t nA, const CBazInfo* runB, int32_t nB,
             double split);
// The shortest resampling of the run (after ResampleAtPositions when
// positions are given; n is at most 65) within the "BezInterpMaxErr" limit.
// True when the limit was met.
bool Compress(const CBazInfo* run, const float* positions, int32_t n, double t0, double t1,
              CBazInfoSamples& out);

// Flattens one piece of a segment: record 0 is p0 with the start sample,
// then the ends of the accepted halves (at most 6 levels deep) with
// interpolated samples, the last being p1 with the end sample. Every record
// takes the next seed and flags 0. out must hold kMaxRunSamples records;
// returns 2 to 65.
int32_t FlattenSegment(const CBezCubic& cubic, const CBazInfo& start, const CBazInfo& end,
                       uint16_t& seed, CRealPt* out);

// The compression limit: "BezInterpMaxErr" of the live preferences, read on
// first use, clamped to 0..100 and kept for the process.
int32_t GetMaxInterpolationError();
// Forgets the kept limit, so the next use reads the preference again. Tests
// use it; the library never does.
void ForgetMaxInterpolationError();

// While the process-wide coarse counter is non-zero, FlattenSegment accepts
// a piece when its controls lie within its whole chord estimate instead of
// 3/64 of it. Raise and lower it in pairs (the guard does).
void RaiseCoarseFlattening();
void LowerCoarseFlattening();
bool IsFlatteningCoarse();

}  // namespace UBazInfo

// Holds the coarse-flattening counter raised for its lifetime.
class CCoarseFlatteningGuard {
public:
    CCoarseFlatteningGuard() { UBazInfo::RaiseCoarseFlattening(); }
    ~CCoarseFlatteningGuard() { UBazInfo::LowerCoarseFlattening(); }
    CCoarseFlatteningGuard(const CCoarseFlatteningGuard&) = delete;
    CCoarseFlatteningGuard& operator=(const CCoarseFlatteningGuard&) = delete;
};
