#include <cmath>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "geometry/contour.h"
#include "geometry/contour_list.h"
#include "geometry/contour_simp.h"

namespace {

constexpr int32_t kMaxRounds = 100;
constexpr int32_t kAllPoints = 0x7fffffff;

// One tightening schedule: tolerances first, first + step, ... while not
// below tightest.
struct FitSchedule {
    double tolerance;
    double tightest;
    double step;
    double lengthFraction;
    double cornerAngle;
};

// The embedded defaults, and the schedule used when the preferences
// contradict each other.
constexpr FitSchedule kDefaultSchedule = {1.0, 0.001, -0.5, 0.02, 70.0};
constexpr FitSchedule kFallbackSchedule = {2.0, 0.01, -0.04, 0.05, 70.0};

// A value that is not a number (or infinite) would leave the schedule
// without a round; it takes its default instead.
double ReadPref(PrefKeyId key, double fallback) {
    const double value = UPrefs::GetLiveDouble(PrefKey(key), fallback);
    return std::isfinite(value) ? value : fallback;
}

FitSchedule ReadSchedule() {
    FitSchedule schedule = {
        ReadPref(kPrefBezFitTolerance2, kDefaultSchedule.tolerance),
        ReadPref(kPrefBezFitExtraTightTolerance, kDefaultSchedule.tightest),
        ReadPref(kPrefBezFitExtraTightToleranceStep, kDefaultSchedule.step),
        ReadPref(kPrefBezFitMaxPctLenDiff, kDefaultSchedule.lengthFraction),
        ReadPref(kPrefBezFitCornerAngle, kDefaultSchedule.cornerAngle),
    };
    const bool consistent = schedule.tolerance >= schedule.tightest && schedule.step < 0.0 &&
                            schedule.lengthFraction > 0.0 && schedule.lengthFraction < 1.0;
    if (!consistent) {
        const double cornerAngle = schedule.cornerAngle;
        schedule = kFallbackSchedule;
        schedule.cornerAngle = cornerAngle;
    }
    return schedule;
}

}  // namespace

// A source of zero length gives a NaN ratio, which is never accepted: the
// schedule then runs to its end.
TRkPtr<CContour> CContour::FitBeziers(uint32_t stamp, int32_t start, int32_t count, bool keepOriginals) const {
    const FitSchedule schedule = ReadSchedule();
    const double sourceLength = GetLength();
    TRkPtr<CContour> result;
    double tolerance = schedule.tolerance;
    bool accepted = false;
    for (int32_t round = 0; round < kMaxRounds && tolerance >= schedule.tightest && !accepted; ++round) {
        result = CContourSimp::Simplify(*this, start, count, stamp, tolerance, schedule.cornerAngle, keepOriginals);
        accepted = std::fabs(1.0 - result->GetLength() / sourceLength) <= schedule.lengthFraction;
        tolerance += schedule.step;
    }
    if (!result)
        ThrowOutOfMemory();
    return result;
}

void CContourList::RefitContours(bool keepOriginals) {
    for (const TRkPtr<CContour>& contour : m_contours) {
        const TRkPtr<CContour> fitted = contour->FitBeziers(m_stamp, 0, kAllPoints, keepOriginals);
        contour->CopyFrom(fitted.Get());
    }
}
