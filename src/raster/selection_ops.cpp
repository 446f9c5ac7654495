/*
 * Grows, shrinks, smooths or borders a selection mask by blurring a copy and thresholding the
 * result. The mode sets the blur radius, then the processor that cuts values to 0 or 255, then
 * whether a second blur softens the hard edge. The mask itself is left alone, and the processors
 * work in place on the copy.
 */
#include "raster/selection_ops.h"

#include <algorithm>

#include "framework/geometry/math_utils.h"
#include "raster/rect_utils.h"

namespace {

// Applies rule to every value of a run.
template <class Rule>
void ThresholdRun(const IRect& run, uint8_t* first, uint32_t rowBytes, Rule rule) {
    const int64_t width = URect::Width(run);
    for (int64_t y = 0; y < URect::Height(run); ++y) {
        uint8_t* row = UPixels::RowAt(first, rowBytes, y);
        for (int64_t x = 0; x < width; ++x)
            row[x] = rule(row[x]) ? 255 : 0;
    }
}

// max(trunc(amount * factor), 1), in doubles; a product past the 32-bit
// range saturates (the blur caps radii far lower anyway).
int32_t ScaledRadius(int32_t amount, double factor) {
    // Amount 3 with factor 1.2 gives 3.6 and so 3; amount 1 with 0.6 truncates to 0 and is raised
    // to 1.
    return std::max(UMath::ClampToInt32(double(amount) * factor), 1);
}

}  // namespace

bool StExpandOrMaskAreaOrSmoothProcessor::Process(const IRect& run, uint8_t* first, uint32_t rowBytes) {
    ThresholdRun(run, first, rowBytes, [this](uint8_t v) { return v > m_threshold; });
    return true;
}

bool StContractProcessor::Process(const IRect& run, uint8_t* first, uint32_t rowBytes) {
    ThresholdRun(run, first, rowBytes, [this](uint8_t v) { return v >= m_threshold; });
    return true;
}

// Both ends are included. If low exceeds high no value passes and the run becomes all 0, as with
// level 200, which gives the band 200 to 55.
bool StBorderProcessor::Process(const IRect& run, uint8_t* first, uint32_t rowBytes) {
    ThresholdRun(run, first, rowBytes, [this](uint8_t v) { return v >= m_low && v <= m_high; });
    return true;
}

// Blur a copy by a radius from the amount, cut it into 0 and 255, and for the
// growing and shrinking modes blur it again so its edge is as soft as ours.
TRkPtr<CDbMask> CDbMask::ModifySelection(int32_t amount, uint32_t mode, uint8_t level) const {
    enum class ESecondBlur { kNone, kFromEdge, kSameRadius };
    int32_t radius = std::max(amount, 1);
    ESecondBlur second = ESecondBlur::kNone;
    switch (mode) {
    case kSelectionExpand:
        radius = ScaledRadius(amount, 1.2);
        second = ESecondBlur::kFromEdge;
        break;
    case kSelectionContract:
        second = ESecondBlur::kFromEdge;
        break;
    case kSelectionSoftBorder:
        radius = ScaledRadius(amount, 0.6);
        second = ESecondBlur::kSameRadius;
        break;
    case kSelectionSmooth:
        radius = ScaledRadius(amount, 1.6);
        second = ESecondBlur::kFromEdge;
        break;
    case kSelectionHardBorder:
        radius = ScaledRadius(amount, 0.6);
        break;
    case kSelectionMaskArea:
        radius = 0;
        break;
    // An unlisted mode keeps the radius max(amount, 1) and meets no cut below, so the caller gets
    // a plain blurred copy.
    default:
        break;
    }

    TRkPtr<CDbMask> result = CreateBlurred(radius, radius);
    const IRect all = result->GetBounds();
    switch (mode) {
    case kSelectionExpand:
    case kSelectionMaskArea: {
        StExpandOrMaskAreaOrSmoothProcessor cut(level);
        result->ModifyValues(all, cut);
        break;
    }
    case kSelectionContract: {
        // The level is mirrored: level 10 keeps only values of 245 and above, which pulls the edge
        // inwards.
        StContractProcessor cut(uint8_t(255 - level));
        result->ModifyValues(all, cut);
        break;
    }
    case kSelectionSoftBorder:
    case kSelectionHardBorder: {
        StBorderProcessor cut(level, uint8_t(255 - level));
        result->ModifyValues(all, cut);
        break;
    }
    case kSelectionSmooth: {
        // Smoothing ignores level and cuts at the middle: 127 becomes 0 and 128 becomes 255.
        StExpandOrMaskAreaOrSmoothProcessor cut(127);
        result->ModifyValues(all, cut);
        break;
    }
    default:
        break;
    }

    if (second == ESecondBlur::kSameRadius)
        return result->CreateBlurred(radius, radius);
    // The second blur follows this mask's own edge settings, not the copy's. For an edge kind
    // other than these two the thresholded copy is returned with its hard edge.
    if (second == ESecondBlur::kFromEdge) {
        if (m_edgeKind == kEdgeShifted)
            return result->CreateBlurred(1, 1);
        if (m_edgeKind == kEdgeBlurred)
            return result->CreateBlurred(m_edgeXRadius, m_edgeYRadius);
    }
    return result;
}
