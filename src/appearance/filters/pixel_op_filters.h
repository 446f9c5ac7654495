#pragma once

#include <cstdint>

#include "appearance/filters/table_filter.h"

// The motion blur, add noise and invert filters: their pixel work is the
// bitmap element's cores. Run functions have the RkFilterRunFn contract.

// The one-sided motion blur of the raster engine: each pixel averages the
// source at offsets 0 .. "motion_blur_distance" along "motion_blur_angle"
// (degrees counter-clockwise, y up on screen). A negative distance copies.
class CMotionBlurFilter final : public CTableFilter {
public:
    static constexpr int32_t kDefaultAngle = 90;
    static constexpr int32_t kDefaultDistance = 10;

    // With the defaults. EOutOfMem.
    static TRkPtr<CMotionBlurFilter> Create();
    // EOutOfBounds for a rect that leaves the source (RunMasked cuts it).
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);

    // Angle 90, distance 10 and "EffectZelID".
    TRkPtr<CRkDict> GetDefaultParams() const override;
    // Both null, or angles and distances equal.
    bool ParamsEqual(const CRkDict* a, const CRkDict* b) const override;
    // in grown by the distance when it is above 0, saturated.
    void GetAffectedRect(CDbDatabase* context, const IRect& in, IRect& out) const override;
    // Floor lerp of angle and distance; a null other throws EOutOfMem.
    TRkPtr<CRkDict> InterpolateParams(const CRkDict* other, double t) const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CMotionBlurFilter();
};

// Seeded noise of "add_noise_amount" percent (clamped to 0 .. 100) added to
// the colour channels, one value for all three unless "add_noise_use_color".
class CAddNoiseFilter final : public CTableFilter {
public:
    static constexpr int32_t kDefaultAmount = 50;

    static TRkPtr<CAddNoiseFilter> Create();
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);

    // Amount 50, use-colour false and "EffectZelID".
    TRkPtr<CRkDict> GetDefaultParams() const override;
    // Both null, or amounts and use-colour flags equal.
    bool ParamsEqual(const CRkDict* a, const CRkDict* b) const override;
    // Floor lerp of the amount, use-colour from other; a null other throws
    // EOutOfMem.
    TRkPtr<CRkDict> InterpolateParams(const CRkDict* other, double t) const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CAddNoiseFilter();
};

// 255 minus each colour channel, alpha kept. Every invert filter shares one
// flag saying whether the last run's rectangle held the whole target.
class CInvertFilter final : public CTableFilter {
public:
    // With null parameters. EOutOfMem.
    static TRkPtr<CInvertFilter> Create();
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    bool LastRunCoveredImage() const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CInvertFilter();
};
