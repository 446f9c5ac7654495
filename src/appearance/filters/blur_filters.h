#pragma once

#include <cstdint>

#include "appearance/filters/filter_table.h"
#include "appearance/filters/pixel_filter.h"

// The box-type blurs and the Gaussian blur. Run functions have the
// RkFilterRunFn contract: null rect throws EOutOfMem, null params read as
// an empty dictionary.
namespace UBlurFilters {

// One 3x3 convolution: weight 1 on the eight neighbours, 11 - a on the
// centre, divisor 19 - a, alpha convolved too; a = "simple_blur_amount"
// clamped to 1 .. 10 (10 is the plain box average).
void SimpleBlur(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                const FRect* rect);

}  // namespace UBlurFilters

// The simple blur at a fixed amount, with no parameters of its own: its
// dictionary is empty and not read.
class CFixedBlurFilter : public CRkPixelFilter {
public:
    // The run function over null parameters.
    void Apply(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, CDbDatabase* context,
               uint32_t unused) override;
    bool HasEditableParams() const override { return false; }

protected:
    CFixedBlurFilter(EPixelFilterRow row, RkFilterRunFn runFunction);
    // The simple blur with a fresh dictionary holding amount.
    static void RunAt(int32_t amount, CRkFilterMgr* run, const CDbImage& source, CDbImage& target,
                      const FRect* rect);

private:
    RkFilterRunFn m_runFunction;
};

// The simple blur at amount 3 (centre 8, divisor 16).
class CBlurFilter final : public CFixedBlurFilter {
public:
    static constexpr int32_t kAmount = 3;
    // With an empty dictionary. EOutOfMem.
    static TRkPtr<CBlurFilter> Create();
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CBlurFilter();
};

// The simple blur at amount 7 (centre 4, divisor 12).
class CBlurMoreFilter final : public CFixedBlurFilter {
public:
    static constexpr int32_t kAmount = 7;
    static TRkPtr<CBlurMoreFilter> Create();
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CBlurMoreFilter();
};

// The Gaussian blur of radius "gaussian_blur_radius" (pixels, default 4.1,
// clamped to 0.1 .. 250). Radii up to 70 blur with the raster engine's
// Gaussian at that radius, 70 .. 200 like 70; above 200 the target becomes
// the source's average colour, opaque, over the source's trimmed extent.
class CGaussianBlurFilter final : public CRkPixelFilter {
public:
    static constexpr double kDefaultRadius = 4.1;
    static constexpr double kMinRadius = 0.1;
    static constexpr double kMaxRadius = 250.0;
    // Radii above this fill with the average colour.
    static constexpr double kAverageRadius = 200.0;
    // The largest radius the blur itself uses.
    static constexpr double kBlurRadius = 70.0;

    // With "gaussian_blur_radius" = 4.1 only. EOutOfMem.
    static TRkPtr<CGaussianBlurFilter> Create();
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    // The radius of the dictionary clamped to 0.1 .. 250; missing, null or
    // not a number reads 0 and so 0.1.
    static double GetRadius(const CRkDict* params);

    void Apply(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, CDbDatabase* context,
               uint32_t unused) override;
    // The radius 4.1 and "EffectZelID".
    TRkPtr<CRkDict> GetDefaultParams() const override;
    // Both null, or both holding the radius with equal values.
    bool ParamsEqual(const CRkDict* a, const CRkDict* b) const override;
    // in grown by ceil(2.5 min(radius, 70)) on every side, saturated.
    void GetAffectedRect(CDbDatabase* context, const IRect& in, IRect& out) const override;
    bool GetTraitB() const override { return true; }
    // A copy of other with the radius rt + (ro - rt) t, clamped; null when
    // other is null or lacks the radius.
    TRkPtr<CRkDict> InterpolateParams(const CRkDict* other, double t) const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CGaussianBlurFilter();
};
