/*
 * Softens an image by a 3x3 convolution, by the raster engine's Gaussian or, for very large radii,
 * by a flat fill with the average colour. Apply hands a static Run function to RunMasked, and that
 * function learns its settings only from its arguments, never from the filter object. The two
 * fixed blurs build a fresh dictionary for each run, while the Gaussian passes on its own.
 * Rendering, the affected rectangle and interpolation read the radius through GetRadius, so they
 * agree on its range.
 */
#include "appearance/filters/blur_filters.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "appearance/filters/convolution.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/filter_table.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_filters.h"
#include "document/look/effect_keys.h"
#include "framework/containers/progress.h"
#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/blend_modes.h"
#include "raster/rect_utils.h"

namespace {

constexpr int32_t kMinAmount = 1;
constexpr int32_t kMaxAmount = 10;
constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

double ClampRadius(double radius) {
    // NaN would pass any clamp; it counts as an absent key, so as 0.
    if (std::isnan(radius))
        radius = 0.0;
    // An absent radius arrives as 0 and becomes 0.1, the weakest blur, not the default 4.1. A
    // radius of 300 becomes 250.
    return std::clamp(radius, CGaussianBlurFilter::kMinRadius, CGaussianBlurFilter::kMaxRadius);
}

// The average colour of the image weighted by alpha, opaque: each channel
// sum(c a) / sum(a), truncated, so that the colour of transparent pixels
// plays no part. Opaque white when no pixel has alpha.
uint32_t AlphaWeightedAverage(const CDbImage& image) {
    const IRect& bounds = image.GetPixelBounds();
    // An opaque white pixel adds 255 * 255 = 65025 to each sum, so 32 bits would wrap within a 258
    // by 258 white image.
    uint64_t sums[3] = {0, 0, 0};
    uint64_t alphaSum = 0;
    std::vector<uint32_t> row =
        UAlloc::TranslateBadAlloc([&] { return std::vector<uint32_t>(size_t(URect::Width(bounds))); });
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        const IRect line = {bounds.left, y, bounds.right, y + 1};
        image.CopyPixelsOut(line, row.data(), uint32_t(row.size() * 4));
        for (const uint32_t pixel : row) {
            const uint64_t alpha = pixel >> 24;
            alphaSum += alpha;
            sums[0] += alpha * ((pixel >> 16) & 0xFF);
            sums[1] += alpha * ((pixel >> 8) & 0xFF);
            sums[2] += alpha * (pixel & 0xFF);
        }
    }
    // Keeps the divisions below from dividing by zero.
    if (alphaSum == 0)
        return kOpaqueWhite;
    // An opaque red pixel and a blue one of alpha 85 give an alpha sum of 340, red 65025 / 340 =
    // 191 and blue 21675 / 340 = 63. A weighted mean cannot exceed 255, so no channel spills into
    // the next.
    return kOpaque | uint32_t(sums[0] / alphaSum) << 16 | uint32_t(sums[1] / alphaSum) << 8 |
           uint32_t(sums[2] / alphaSum);
}

// Radii above 200: the source's trimmed extent filled with its average
// colour, opaque; the run's rectangle plays no part.
void FillWithAverage(CRkFilterMgr* run, const CDbImage& source, CDbImage& target) {
    // Trimming changes the image it is called on, and the source is const, so it works on a copy.
    const TRkPtr<CDbImage> trimmed = CDbImage::CreateCopy(source);
    trimmed->TrimTransparentMargins();
    const IRect extent = trimmed->GetPixelBounds();
    if (UGeom::IntRectIsEmpty(extent))
        return;
    const uint32_t colour = AlphaWeightedAverage(*trimmed);
    // The cancel check comes before the only write, so a cancelled fill leaves the target as it
    // was.
    if (CProgressIndicator* progress = run != nullptr ? run->GetProgress() : nullptr)
        progress->CheckCancel();
    target.FillRect(extent, colour, kBlendNormal);
}

// A plain cast would wrap an edge beyond the 32-bit range to the opposite sign and turn the
// rectangle inside out.
int32_t SaturatedEdge(int64_t edge) { return int32_t(std::clamp<int64_t>(edge, INT32_MIN, INT32_MAX)); }

}  // namespace

namespace UBlurFilters {

void SimpleBlur(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    const int32_t amount = std::clamp(UFilterParams::GetLong(params, FilterKey(kKeySimpleBlurAmount)), kMinAmount,
                                      kMaxAmount);
    // The eight neighbours and the centre add up to 19 - amount, the divisor, so flat areas keep
    // their value. The clamp above keeps the centre at 1 or more and the divisor at 9 or more.
    const int32_t centre = 11 - amount;
    const int32_t kernel[9] = {1, 1, 1, 1, centre, 1, 1, 1, 1};
    UConvolution::Run(run, source, target, rect, 3, kernel, 19 - amount, 0, true);
}

}  // namespace UBlurFilters

// Apply is shared by the derived filters and their Run functions are static, so the pointer kept
// here is what selects the amount.
CFixedBlurFilter::CFixedBlurFilter(EPixelFilterRow row, RkFilterRunFn runFunction)
    : CRkPixelFilter(row), m_runFunction(runFunction) {}

void CFixedBlurFilter::Apply(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, CDbDatabase* context,
                             uint32_t) {
    RunMasked(run, source, target, context, nullptr, nullptr, nullptr, GetIgnoreTargetMask(), m_runFunction);
}

void CFixedBlurFilter::RunAt(int32_t amount, CRkFilterMgr* run, const CDbImage& source, CDbImage& target,
                             const FRect* rect) {
    // SimpleBlur takes its amount only from a dictionary. This one lives until the call returns,
    // which is as long as the raw pointer is needed.
    const TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetLong(FilterKeyObject(kKeySimpleBlurAmount), amount);
    UBlurFilters::SimpleBlur(run, source, target, params.Get(), rect);
}

CBlurFilter::CBlurFilter() : CFixedBlurFilter(kFilterBlur, &Run) {}

TRkPtr<CBlurFilter> CBlurFilter::Create() {
    TRkPtr<CBlurFilter> filter = RkAdopt(new (std::nothrow) CBlurFilter());
    filter->ResetParams();
    return filter;
}

void CBlurFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict*,
                      const FRect* rect) {
    // A lone pixel of 160 on 0 keeps 160 * 8 / 16 = 80 and gives 10 to each neighbour.
    RunAt(kAmount, run, source, target, rect);
}

CBlurMoreFilter::CBlurMoreFilter() : CFixedBlurFilter(kFilterBlurMore, &Run) {}

TRkPtr<CBlurMoreFilter> CBlurMoreFilter::Create() {
    TRkPtr<CBlurMoreFilter> filter = RkAdopt(new (std::nothrow) CBlurMoreFilter());
    filter->ResetParams();
    return filter;
}

void CBlurMoreFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict*,
                          const FRect* rect) {
    // A lone pixel of 120 on 0 keeps only 120 * 4 / 12 = 40 and gives 10 to each neighbour.
    RunAt(kAmount, run, source, target, rect);
}

CGaussianBlurFilter::CGaussianBlurFilter() : CRkPixelFilter(kFilterGaussianBlur) {}

TRkPtr<CGaussianBlurFilter> CGaussianBlurFilter::Create() {
    TRkPtr<CGaussianBlurFilter> filter = RkAdopt(new (std::nothrow) CGaussianBlurFilter());
    filter->ResetParams();
    // Replaces what ResetParams left. Unlike GetDefaultParams it writes no "EffectZelID", yet
    // ParamsEqual treats both dictionaries as equal because it compares the radius alone.
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), kDefaultRadius);
    filter->SetParams(params);
    return filter;
}

double CGaussianBlurFilter::GetRadius(const CRkDict* params) {
    return ClampRadius(UFilterParams::GetDouble(params, FilterKey(kKeyGaussianBlurRadius)));
}

void CGaussianBlurFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                              const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    const double radius = GetRadius(params);
    // The comparison is strict: 200 still blurs, at 70, and anything above it fills.
    if (radius > kAverageRadius) {
        FillWithAverage(run, source, target);
        return;
    }
    UImageUtils::GaussianBlurPixels(source, target, URect::FromFloat(*rect), std::min(radius, kBlurRadius),
                                    run != nullptr ? run->GetProgress() : nullptr);
}

void CGaussianBlurFilter::Apply(CRkFilterMgr* run, const CDbImage& source, CDbImage& target,
                                CDbDatabase* context, uint32_t) {
    RunMasked(run, source, target, context, PeekParams(), nullptr, nullptr, GetIgnoreTargetMask(), &Run);
}

TRkPtr<CRkDict> CGaussianBlurFilter::GetDefaultParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), kDefaultRadius);
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), GetGuid());
    return params;
}

bool CGaussianBlurFilter::ParamsEqual(const CRkDict* a, const CRkDict* b) const {
    // Two null dictionaries are equal, and a null never equals a dictionary, not even an empty
    // one.
    if (a == nullptr || b == nullptr)
        return a == b;
    const CRkString* key = FilterKey(kKeyGaussianBlurRadius);
    // The stored values are compared unclamped, so 300 and 400 differ although both run as 250.
    return UFilterParams::HasKey(a, key) && UFilterParams::HasKey(b, key) && a->GetDouble(key) == b->GetDouble(key);
}

void CGaussianBlurFilter::GetAffectedRect(CDbDatabase*, const IRect& in, IRect& out) const {
    // The default 4.1 gives 10.25 and so 11 pixels, and every radius from 70 up gives 175. The
    // average fill needs no more, since it stays inside the source's extent.
    const int64_t reach = int64_t(std::ceil(2.5 * std::min(GetRadius(PeekParams()), kBlurRadius)));
    // With a copy taken first, a caller may pass the same rectangle as in and out.
    const IRect source = in;
    out = {SaturatedEdge(int64_t(source.left) - reach), SaturatedEdge(int64_t(source.top) - reach),
           SaturatedEdge(int64_t(source.right) + reach), SaturatedEdge(int64_t(source.bottom) + reach)};
}

TRkPtr<CRkDict> CGaussianBlurFilter::InterpolateParams(const CRkDict* other, double t) const {
    if (!UFilterParams::HasKey(other, FilterKey(kKeyGaussianBlurRadius)))
        return nullptr;
    // Both ends are clamped before mixing, so a filter without a radius starts from 0.1.
    const double own = GetRadius(PeekParams());
    const double theirs = GetRadius(other);
    // Everything except the radius comes from other, whatever t is.
    TRkPtr<CRkDict> result = other->Clone();
    // From 4 to 12 at t = 0.25 gives 6. The second clamp catches a t outside 0 .. 1.
    result->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), ClampRadius(own + (theirs - own) * t));
    return result;
}
