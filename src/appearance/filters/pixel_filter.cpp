/*
 * Holds what pixel filters share: the parameter dictionary, plain answers for the virtual methods,
 * and the driver that confines a run to an area. RunMasked looks up the document's target mask and
 * hands over to RunThroughMask, which works out the area, calls the run function once and mixes
 * the result. Target must enter as a copy of source, because an empty area returns without writing
 * a pixel.
 */
#include "appearance/filters/pixel_filter.h"

#include <cmath>
#include <new>
#include <utility>

#include "appearance/filters/filter_keys.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/database.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/streams/resources.h"
#include "raster/blend_modes.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

CRkFilterMgr::CRkFilterMgr(TRkPtr<CDbDatabase> context, CProgressIndicator* progress)
    : m_context(std::move(context)), m_progress(progress) {}

TRkPtr<CRkFilterMgr> CRkFilterMgr::Create(TRkPtr<CDbDatabase> context, CProgressIndicator* progress) {
    return RkAdopt(new (std::nothrow) CRkFilterMgr(std::move(context), progress));
}

CRkPixelFilter::CRkPixelFilter(uint32_t nameId, uint32_t categoryId, const RkGuid& classId,
                               const FPoint* previewTileSize)
    : m_name(URkResource::LoadString(nullptr, nameId)),
      m_category(URkResource::LoadString(nullptr, categoryId)),
      m_classId(classId) {
    // Without a size the member keeps its initial -1, -1, and GetParams writes that pair into the
    // dictionary.
    if (previewTileSize != nullptr)
        m_previewTileSize = *previewTileSize;
}

// The row indexes kPixelFilters directly, so an enumerator's value must be the position of its
// class's entry.
CRkPixelFilter::CRkPixelFilter(EPixelFilterRow row)
    : CRkPixelFilter(kPixelFilters[row].nameId, kPixelFilters[row].categoryId, kPixelFilters[row].classId) {}

TRkPtr<CRkDict> CRkPixelFilter::GetDefaultParams() const { return CRkDict::Create(); }

bool CRkPixelFilter::ParamsEqual(const CRkDict*, const CRkDict*) const { return false; }

TRkPtr<CRkDict> CRkPixelFilter::CopyParams(const CRkDict* params, const CMatrix3x3*, uint32_t) const {
    return params == nullptr ? nullptr : params->Clone();
}

void CRkPixelFilter::GetAffectedRect(CDbDatabase*, const IRect& in, IRect& out) const { out = in; }

TRkPtr<CRkDict> CRkPixelFilter::InterpolateParams(const CRkDict*, double) const { return nullptr; }

TRkPtr<CRkDict> CRkPixelFilter::GetParams() {
    // Defaults are made on first need and kept, so later calls return the same shared dictionary.
    if (!m_params)
        m_params = GetDefaultParams();
    if (m_params)
        m_params->SetPoint(FilterKeyObject(kKeyFilterPreviewTileSize), m_previewTileSize);
    return m_params;
}

void CRkPixelFilter::SetParams(TRkPtr<CRkDict> params) { m_params = std::move(params); }

// Empty differs from null here: GetParams keeps an empty dictionary, whose numbers read as 0,
// while SetParams(nullptr) makes the next GetParams build the defaults.
void CRkPixelFilter::ResetParams() { m_params = CRkDict::Create(); }

TRkPtr<CRkPixelFilter> CRkPixelFilter::CloneInto(TRkPtr<CRkPixelFilter> fresh) {
    // GetParams gives a filter without parameters its defaults first; cloning the dictionary then
    // keeps later edits of one filter from reaching the other.
    const TRkPtr<CRkDict> params = GetParams();
    if (params)
        fresh->SetParams(params->Clone());
    return fresh;
}

void CRkPixelFilter::RunMasked(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, CDbDatabase* context,
                               const CRkDict* params, const FRect* rect, FRect* outRect, bool ignoreTargetMask,
                               RkFilterRunFn fn) {
    // A filter wrapped as a live effect neither clips to nor mixes through
    // the document's target mask.
    TRkPtr<CDbMask> mask;
    if (context != nullptr && !ignoreTargetMask)
        mask = UElemUtils::GetTargetMaskAndBounds(context, nullptr);
    RunThroughMask(run, source, target, mask.Get(), params, rect, outRect, fn);
}

void CRkPixelFilter::RunThroughMask(CRkFilterMgr* run, const CDbImage& source, CDbImage& target,
                                    const CDbMask* mask, const CRkDict* params, const FRect* rect,
                                    FRect* outRect, RkFilterRunFn fn) {
    const IRect& pixelBounds = source.GetPixelBounds();
    const FRect bounds = URect::ToFloat(pixelBounds);
    // For example, a source spanning 0 .. 100 with a rect of 20 .. 150 leaves 20 .. 100, and a
    // mask selecting 50 .. 80 narrows that to 50 .. 80.
    FRect area = bounds;
    if (rect != nullptr)
        UGeom::IntersectRect(area, *rect);
    // Clipped to where the mask selects anything; outside that the mix
    // gives the source back whatever the filter wrote.
    if (mask != nullptr)
        UGeom::IntersectRect(area, URect::ToFloat(mask->GetBoundsAbove(0)));
    // Written before the early return, so the caller also learns of an area that came out empty.
    if (outRect != nullptr)
        *outRect = area;
    if (UGeom::RectIsInverted(area) || area.right - area.left == 0.0f || area.bottom - area.top == 0.0f)
        return;
    fn(run, source, target, params, &area);
    if (mask == nullptr)
        return;
    // The filtered pixels go through the mask onto an unfiltered copy, which
    // then replaces the target: unmasked pixels come back from the source.
    IRect maskPart = pixelBounds;
    UGeom::IntersectIntRect(maskPart, mask->GetBounds());
    // A separate image is needed because target is both the input of the masked blend and the
    // place for the final result.
    const TRkPtr<CDbImage> mixed = CDbImage::CreateCopy(source);
    UImageUtils::BlendImageWithMask(target, *mixed, *mask, maskPart, 255, kBlendReplace);
    UImageUtils::BlendImageNoMask(*mixed, target, pixelBounds, 255, kBlendReplace);
}

namespace UFilterParams {

double GetDouble(const CRkDict* params, const CRkString* key) {
    if (params == nullptr)
        return 0.0;
    const double value = params->GetDouble(key);
    // A NaN would pass through std::clamp unchanged, so it becomes 0 here; infinities are returned
    // as stored.
    return std::isnan(value) ? 0.0 : value;
}

int32_t GetLong(const CRkDict* params, const CRkString* key) {
    return params == nullptr ? 0 : params->GetLong(key);
}

bool HasKey(const CRkDict* params, const CRkString* key) {
    return params != nullptr && params->GetValue(key) != nullptr;
}

}  // namespace UFilterParams
