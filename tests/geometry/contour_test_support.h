/*
 * Shared builders for the contour tests: single points with samples and seeds, whole contours made
 * through InsertBezPts, and a scope that swaps the live preferences. RecordingCalculator stands in
 * for a dirty rectangle calculator and keeps the runs an edit reports, while still growing the
 * rectangle.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "framework/code_of.h"
#include "framework/core/errors.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "geometry/baz_info.h"
#include "geometry/baz_info_list.h"
#include "geometry/bez_point.h"

inline CBezPt Corner(float x, float y) {
    CBezPt point;
    point.SetCornerFromPoint({x, y});
    return point;
}

// The arguments follow the path through the point, with the incoming handle first, then the
// anchor, then the outgoing handle.
inline CBezPt Curved(FPoint predecessor, FPoint anchor, FPoint successor, uint32_t flags = 0) {
    CBezPt point;
    point.predecessor = predecessor;
    point.anchor = anchor;
    point.successor = successor;
    point.flags = flags;
    return point;
}

// Samples made here differ in pressure alone, so that one number identifies a sample in a test.
inline CBazInfo Pressure(uint8_t pressure) { return {32, 0, pressure}; }

inline TRkPtr<CBazInfoList> MakePoint(const CBezPt& bezPt, std::initializer_list<CBazInfo> samples = {},
                                      uint16_t seed = 0) {
    TRkPtr<CBazInfoList> point = CBazInfoList::Create(&bezPt, nullptr, seed);
    const std::vector<CBazInfo> run(samples);
    // With no samples given, the point keeps what Create set up, and SetBazInfos is not called
    // with a count of 0.
    if (!run.empty())
        point->SetBazInfos(int32_t(run.size()), run.data());
    return point;
}

// Publishes live preferences holding the one key (or none) and forgets the
// values the geometry code keeps from them; undone at destruction.
class ScopedLivePref {
public:
    ScopedLivePref(PrefKeyId key, int32_t value) {
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        // The value goes in before the preferences are published, so nothing can read them half
        // filled.
        prefs->SetLongByName(UPrefKeys::GetName(key), value);
        UPrefs::SetLivePrefs(prefs);
        // The geometry code keeps a value it has read earlier; unless that is forgotten, the new
        // preference would have no effect.
        UBazInfo::ForgetMaxInterpolationError();
    }
    ~ScopedLivePref() {
        // This leaves no live preferences at all, not the ones from before, so two of these
        // objects must not overlap: the end of the inner one would also undo the outer one.
        UPrefs::SetLivePrefs(nullptr);
        UBazInfo::ForgetMaxInterpolationError();
    }
    // A copy would withdraw the preferences when it is destroyed, while the first object still
    // needs them.
    ScopedLivePref(const ScopedLivePref&) = delete;
    ScopedLivePref& operator=(const ScopedLivePref&) = delete;
};

inline void ExpectSample(const CBazInfo& actual, const CBazInfo& expected) {
    EXPECT_EQ(actual.velocity, expected.velocity);
    EXPECT_EQ(actual.duration, expected.duration);
    EXPECT_EQ(actual.pressure, expected.pressure);
}

#include "geometry/contour.h"

// A contour of corner points at (index, 10 * index), each with seed index.
inline TRkPtr<CContour> CornerContour(int32_t count, bool closed) {
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    std::vector<CBezPt> points;
    for (int32_t i = 0; i < count; ++i)
        points.push_back(Corner(float(i), float(10 * i)));
    // The points go in one call each because a call takes a single seed, and here point i needs
    // seed i.
    for (int32_t i = 0; i < count; ++i)
        contour->InsertBezPts(i, 1, &points[size_t(i)], nullptr, nullptr, nullptr, uint16_t(i), nullptr);
    contour->SetClosed(closed, false);
    return contour;
}

inline TRkPtr<CContour> ContourOf(std::initializer_list<CBezPt> points, bool closed) {
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    const std::vector<CBezPt> all(points);
    // All points go in with one call and seed 0, so use CornerContour where a test tells points
    // apart by seed.
    contour->InsertBezPts(0, int32_t(all.size()), all.data(), nullptr, nullptr, nullptr, 0, nullptr);
    contour->SetClosed(closed, false);
    return contour;
}

inline std::vector<float> AnchorsX(const CContour& contour) {
    std::vector<float> xs;
    for (int32_t i = 0; i < contour.GetPointCount(); ++i)
        xs.push_back(contour.GetPoint(i)->GetBezPt().anchor.x);
    return xs;
}

// Records every report an edit makes.
class RecordingCalculator final : public CRkObject, public IContourDirtyRectCalculator {
public:
    struct Report {
        int32_t start;
        int32_t count;
    };
    void CalcDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect) override {
        // The run is noted as the edit passed it, before any wrapping or clipping, and then handed
        // on so that the rectangle still grows.
        reports.push_back({start, count});
        CContour::GrowDirtyRect(contour, start, count, rect);
    }
    // Reports pile up in call order over all edits made with this object, and nothing here clears
    // them.
    std::vector<Report> reports;
};
