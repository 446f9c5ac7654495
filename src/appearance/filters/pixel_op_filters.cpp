/*
 * Runs motion blur, add noise and invert by passing the area, and the parameters where there are
 * any, to the UImageUtils pixel routines. Create installs the parameters, and the inherited Apply
 * reaches the static Run through the masked driver. Motion blur reads its pixels from source,
 * while noise and invert change target in place and so rely on it entering as a copy of source.
 */
#include "appearance/filters/pixel_op_filters.h"

#include <algorithm>
#include <new>

#include "document/bitmap/image.h"
#include "document/bitmap/image_filters.h"
#include "document/bitmap/image_utils.h"
#include "document/look/effect_keys.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/rect_utils.h"

namespace {

// One plain process-wide flag: the last invert run wins.
bool sLastInvertCoveredImage = false;

}  // namespace

CMotionBlurFilter::CMotionBlurFilter() : CTableFilter(kFilterMotionBlur, &Run) {}

TRkPtr<CMotionBlurFilter> CMotionBlurFilter::Create() {
    TRkPtr<CMotionBlurFilter> filter = RkAdopt(new (std::nothrow) CMotionBlurFilter());
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

void CMotionBlurFilter::Run(CRkFilterMgr*, const CDbImage& source, CDbImage& target, const CRkDict* params,
                            const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    UImageUtils::MotionBlurPixels(source, target, URect::FromFloat(*rect),
                                  UFilterParams::GetLong(params, FilterKey(kKeyMotionBlurAngle)),
                                  double(UFilterParams::GetLong(params, FilterKey(kKeyMotionBlurDistance))));
}

TRkPtr<CRkDict> CMotionBlurFilter::GetDefaultParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetLong(FilterKeyObject(kKeyMotionBlurAngle), kDefaultAngle);
    params->SetLong(FilterKeyObject(kKeyMotionBlurDistance), kDefaultDistance);
    // Stored beside the values, so a clone of the dictionary still carries the filter's class id.
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), GetGuid());
    return params;
}

bool CMotionBlurFilter::ParamsEqual(const CRkDict* a, const CRkDict* b) const {
    return UFilterParams::LongsEqual(a, b, {kKeyMotionBlurAngle, kKeyMotionBlurDistance});
}

void CMotionBlurFilter::GetAffectedRect(CDbDatabase*, const IRect& in, IRect& out) const {
    // A negative distance changes nothing, so it must not shrink the area.
    const int32_t distance = UFilterParams::GetLong(PeekParams(), FilterKey(kKeyMotionBlurDistance));
    // The angle is not consulted, so all four sides grow: a distance of 10 turns 0, 0, 100, 50
    // into -10, -10, 110, 60.
    out = UFilterParams::GrowSaturated(in, std::max(distance, 0));
}

TRkPtr<CRkDict> CMotionBlurFilter::InterpolateParams(const CRkDict* other, double t) const {
    // Angle 90 and distance 10 going to 0 and 25 give 45 and floor(17.5) = 17 at t = 0.5.
    return UFilterParams::FloorLerpLongs(PeekParams(), other, t, {kKeyMotionBlurAngle, kKeyMotionBlurDistance});
}

CAddNoiseFilter::CAddNoiseFilter() : CTableFilter(kFilterAddNoise, &Run) {}

TRkPtr<CAddNoiseFilter> CAddNoiseFilter::Create() {
    TRkPtr<CAddNoiseFilter> filter = RkAdopt(new (std::nothrow) CAddNoiseFilter());
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

void CAddNoiseFilter::Run(CRkFilterMgr*, const CDbImage&, CDbImage& target, const CRkDict* params,
                          const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    // Documents may store any amount; outside 0 .. 100 the noise range is
    // not defined.
    const int32_t amount = std::clamp(UFilterParams::GetLong(params, FilterKey(kKeyAddNoiseAmount)), 0, 100);
    // GetBool is called on the dictionary itself, so null needs its own test here, unlike the
    // amount.
    const bool useColour = params != nullptr && params->GetBool(FilterKey(kKeyAddNoiseUseColor));
    UImageUtils::AddNoise(target, URect::FromFloat(*rect), amount, useColour);
}

TRkPtr<CRkDict> CAddNoiseFilter::GetDefaultParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetLong(FilterKeyObject(kKeyAddNoiseAmount), kDefaultAmount);
    params->SetBool(FilterKeyObject(kKeyAddNoiseUseColor), false);
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), GetGuid());
    return params;
}

bool CAddNoiseFilter::ParamsEqual(const CRkDict* a, const CRkDict* b) const {
    const CRkString* colourKey = FilterKey(kKeyAddNoiseUseColor);
    // LongsEqual accepts a null a only when b is null too, so testing a alone covers both GetBool
    // calls.
    return UFilterParams::LongsEqual(a, b, {kKeyAddNoiseAmount}) &&
           (a == nullptr || a->GetBool(colourKey) == b->GetBool(colourKey));
}

TRkPtr<CRkDict> CAddNoiseFilter::InterpolateParams(const CRkDict* other, double t) const {
    return UFilterParams::FloorLerpLongs(PeekParams(), other, t, {kKeyAddNoiseAmount});
}

CInvertFilter::CInvertFilter() : CTableFilter(kFilterInvert, &Run) {}

TRkPtr<CInvertFilter> CInvertFilter::Create() {
    TRkPtr<CInvertFilter> filter = RkAdopt(new (std::nothrow) CInvertFilter());
    // Invert reads no parameters, but Clone goes through GetParams, which then makes an empty
    // dictionary.
    filter->SetParams(nullptr);
    return filter;
}

void CInvertFilter::Run(CRkFilterMgr*, const CDbImage&, CDbImage& target, const CRkDict*, const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    // Run is static and has no filter object to keep the answer in. The rectangle may already be
    // cut by the mask, so a mask whose selected bounds are smaller than the image gives false.
    sLastInvertCoveredImage = UGeom::RectContainsRect(*rect, URect::ToFloat(target.GetPixelBounds()));
    UImageUtils::InvertPixels(target, URect::FromFloat(*rect));
}

bool CInvertFilter::LastRunCoveredImage() const { return sLastInvertCoveredImage; }
