#pragma once

#include <cstdint>

#include "appearance/filters/table_filter.h"

// The zoom blur (along the line through each pixel and a centre) and the
// radial blur (along the circle about the centre). Both sample only the
// source's pixels inside the run's rectangle R (cut to the source), never
// edge pixels, and give each pixel of R
//     n = 0: the source pixel; else alpha = min(sum a / n, 255),
//     colour = v = 0 ? 0 : min(sum c / v, 255)
// over its n samples, v of them with alpha above 0 (integer divisions).
// With the run's progress the range is 0 .. rows of R, the position follows
// the rows and CheckCancel runs after each; the target is written only at
// the end, so a cancel (EUserCanceled) leaves it as it was. Scratch memory
// throws EOutOfMem first. Amount and quality come unclamped from
// documents: the walks and sums are bounded so that no value hangs or
// overflows.
class CCentreBlurFilter : public CTableFilter {
public:
    static constexpr int32_t kDefaultAmount = 30;
    static constexpr int32_t kDefaultQuality = 20;

    // Amount 30, quality 20 and "EffectZelID".
    TRkPtr<CRkDict> GetDefaultParams() const override;
    // Both null, or amounts and qualities equal (a zoom centre is not
    // compared).
    bool ParamsEqual(const CRkDict* a, const CRkDict* b) const override;
    // A copy of other with floor lerps of amount and quality; a null other
    // throws EOutOfMem.
    TRkPtr<CRkDict> InterpolateParams(const CRkDict* other, double t) const override;

protected:
    CCentreBlurFilter(EPixelFilterRow row, RkFilterRunFn runFunction, EFilterKey amountKey, EFilterKey qualityKey);
    int32_t GetAmount() const;

private:
    EFilterKey m_amountKey;
    EFilterKey m_qualityKey;
};

class CZoomBlurFilter final : public CCentreBlurFilter {
public:
    static TRkPtr<CZoomBlurFilter> Create();
    // The centre is ("zoom_blur_center_x", "zoom_blur_center_y"), each key
    // on its own; a missing one is the middle left + (right - left + 1) / 2
    // (top likewise) of the source's opaque bounds (of its pixel bounds when
    // nothing is opaque).
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    // Each pixel samples, every 1 / (0.0075 quality + 0.25) steps, two
    // mirrored walkers leaving it toward and away from the centre for
    // trunc(major 0.005 amount) steps, major the larger distance to the
    // centre on an axis. An empty rect means the source's bounds.
    static void ZoomPixels(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const IRect& rect,
                           int32_t centreX, int32_t centreY, int32_t amount, int32_t quality);
    // Without a context element in; else the square about the middle of in
    // grown by the amount that holds every pixel the walks reach.
    void GetAffectedRect(CDbDatabase* context, const IRect& in, IRect& out) const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CZoomBlurFilter();
};

class CRadialBlurFilter final : public CCentreBlurFilter {
public:
    // The largest quality used: 3000 sample pairs per pixel.
    static constexpr int32_t kMaxQuality = 10000;

    static TRkPtr<CRadialBlurFilter> Create();
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);
    // About the middle of the source's opaque bounds, over R cut to their
    // circumscribed square: N = floor(0.3 min(quality, 10000) + 0.5) pairs
    // at angles +-(i / N) 0.00785398 amount from the pixel's, i = 0 .. N - 1,
    // each rounded to the nearest pixel (so amount 0 samples only the pixel).
    // Nothing is opaque: the target is left alone.
    static void SpinPixels(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const IRect& rect,
                           int32_t amount, int32_t quality);
    // UGeom::CircumscribedSquare of in.
    void GetAffectedRect(CDbDatabase* context, const IRect& in, IRect& out) const override;
    TRkPtr<CRkPixelFilter> Clone() override { return CloneInto(Create()); }

private:
    CRadialBlurFilter();
};
