/*
 * Turns a row number of the filter table into a new filter by calling the Create of the matching
 * class, and hands it back as a reference to the common base. Callers thus need only the row and
 * not the concrete filter headers.
 */
#include "appearance/filters/filter_factory.h"

#include "appearance/filters/auto_levels_filter.h"
#include "appearance/filters/blur_filters.h"
#include "appearance/filters/brightness_filter.h"
#include "appearance/filters/centre_blur_filters.h"
#include "appearance/filters/colour_filters.h"
#include "appearance/filters/curves_filter.h"
#include "appearance/filters/detail_filters.h"
#include "appearance/filters/levels_filter.h"
#include "appearance/filters/pixel_op_filters.h"

namespace UPixelFilters {

TRkPtr<CRkPixelFilter> CreateFilter(EPixelFilterRow row) {
    // There is no default case, so a compiler that checks enum switches can point out a row added
    // to EPixelFilterRow without a case here.
    switch (row) {
    case kFilterFindEdge: return CFindEdgeFilter::Create();
    case kFilterInvert: return CInvertFilter::Create();
    case kFilterBlur: return CBlurFilter::Create();
    case kFilterBlurMore: return CBlurMoreFilter::Create();
    case kFilterSharpen: return CSharpenFilter::Create();
    case kFilterSharpenMore: return CSharpenMoreFilter::Create();
    case kFilterGaussianBlur: return CGaussianBlurFilter::Create();
    case kFilterMotionBlur: return CMotionBlurFilter::Create();
    case kFilterAddNoise: return CAddNoiseFilter::Create();
    case kFilterRadialBlur: return CRadialBlurFilter::Create();
    case kFilterZoomBlur: return CZoomBlurFilter::Create();
    case kFilterUnsharpMask: return CUnsharpMaskFilter::Create();
    case kFilterCreateAlpha: return CCreateAlphaFilter::Create();
    case kFilterBrightness: return CBrightnessFilter::Create();
    case kFilterLevels: return CLevelsFilter::Create();
    case kFilterAutoLevels: return CAutoLevelsFilter::Create();
    case kFilterHue: return CHueFilter::Create();
    case kFilterCurves: return CCurvesFilter::Create();
    }
    // Reached when an integer that names no row was cast to the enum; callers that cast must be
    // ready for null.
    return nullptr;
}

}  // namespace UPixelFilters
