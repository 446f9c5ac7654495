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

inline CBezPt Curved(FPoint predecessor, FPoint anchor, FPoint successor, uint32_t flags = 0) {
    CBezPt point;
    point.predecessor = predecessor;
    point.anchor = anchor;
    point.successor = successor;
    point.flags = flags;
    return point;
}

inline CBazInfo Pressure(uint8_t pressure) { return {32, 0, pressure}; }

inline TRkPtr<CBazInfoList> MakePoint(const CBezPt& bezPt, std::initializer_list<CBazInfo> samples = {},
                                      uint16_t seed = 0) {
    TRkPtr<CBazInfoList> point = CBazInfoList::Create(&bezPt, nullptr, seed);
    const std::vector<CBazInfo> run(samples);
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
        prefs->SetLongByName(UPrefKeys::GetName(key), value);
        UPrefs::SetLivePrefs(prefs);
        UBazInfo::ForgetMaxInterpolationError();
    }
    ~ScopedLivePref() {
        UPrefs::SetLivePrefs(nullptr);
        UBazInfo::ForgetMaxInterpolationError();
    }
    ScopedLivePref(const ScopedLivePref&) = delete;
    ScopedLivePref& operator=(const ScopedLivePref&) = delete;
};

inline void ExpectSample(const CBazInfo& actual, const CBazInfo& expected) {
    EXPECT_EQ(actual.velocity, expected.velocity);
    EXPECT_EQ(actual.duration, expected.duration);
    EXPECT_EQ(actual.pressure, expected.pressure);
}
