/*
 * Sharpen and find edges are each one 3 by 3 convolution: their static Run builds the kernel and
 * divisor and leaves the pixel work to UConvolution. The unsharp mask takes three steps: it makes
 * a blurred copy, merges the source into that copy pixel by pixel, and copies the finished
 * rectangle into the target. Run is static and sees a filter's settings only through the
 * dictionary it is handed, so Create stores the defaults there. Values are clamped when they are
 * read, so a dictionary may hold numbers outside the working range.
 */
#include "appearance/filters/detail_filters.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "appearance/filters/blur_filters.h"
#include "appearance/filters/convolution.h"
#include "document/bitmap/image.h"
#include "document/look/effect_keys.h"
#include "framework/core/errors.h"
#include "framework/geometry/math_utils.h"
#include "raster/pixel_adapters.h"
#include "raster/rect_utils.h"

namespace {

// Only the blur made by Run is held to this radius. A dictionary may keep a larger one: 200 stays
// 200 when parameters are compared, yet is blurred as 70.
constexpr double kUsedRadius = 70.0;

double UnsharpRadius(const CRkDict* params) {
    const double radius = std::min(UFilterParams::GetDouble(params, FilterKey(kKeyUnsharpMaskRadius)), kUsedRadius);
    return std::clamp(radius, CGaussianBlurFilter::kMinRadius, CGaussianBlurFilter::kMaxRadius);
}

}  // namespace

// The amount kept here feeds GetDefaultParams alone; Run is static and reads the dictionary, so
// changing the member would not alter a filter that already has its parameters.
CSharpenFilter::CSharpenFilter(EPixelFilterRow row, int32_t amount) : CTableFilter(row, &Run), m_amount(amount) {}

TRkPtr<CSharpenFilter> CSharpenFilter::Create() {
    TRkPtr<CSharpenFilter> filter = RkAdopt(new (std::nothrow) CSharpenFilter(kFilterSharpen, kAmount));
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

TRkPtr<CRkDict> CSharpenFilter::GetDefaultParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetLong(FilterKeyObject(kKeySharpenAmount), m_amount);
    return params;
}

void CSharpenFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                         const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    // The lower end makes a missing or zero amount usable, and the upper end keeps the divisor 11
    // - amount at 1 or more, so it can never reach zero.
    const int32_t amount = std::clamp(UFilterParams::GetLong(params, FilterKey(kKeySharpenAmount)), 1, 10);
    // The weights add up to 19 - a - 8 = 11 - a, which is the divisor, so an area of one colour
    // comes out unchanged. Amount 4 gives centre 15 over 7, amount 8 gives 11 over 3: the smaller
    // the divisor, the more a difference from the neighbours counts. Change centre and divisor
    // together, or the whole image gets brighter or darker.
    const int32_t kernel[9] = {-1, -1, -1, -1, 19 - amount, -1, -1, -1, -1};
    UConvolution::Run(run, source, target, rect, 3, kernel, 11 - amount, 0, true);
}

// kAmount is this class's own 8, which hides the 4 of the base. Run is shared, so the row and this
// default are the whole difference between the two filters.
CSharpenMoreFilter::CSharpenMoreFilter() : CSharpenFilter(kFilterSharpenMore, kAmount) {}

TRkPtr<CSharpenMoreFilter> CSharpenMoreFilter::Create() {
    TRkPtr<CSharpenMoreFilter> filter = RkAdopt(new (std::nothrow) CSharpenMoreFilter());
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

CFindEdgeFilter::CFindEdgeFilter() : CTableFilter(kFilterFindEdge, &Run) {}

TRkPtr<CFindEdgeFilter> CFindEdgeFilter::Create() {
    TRkPtr<CFindEdgeFilter> filter = RkAdopt(new (std::nothrow) CFindEdgeFilter());
    filter->SetParams(nullptr);
    return filter;
}

void CFindEdgeFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict*,
                          const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    // The weights add up to zero, so an even area turns black. With a centre of 100 and eight
    // neighbours of 110 the sum is 880 - 800 = 80; a centre brighter than its surroundings sums
    // below zero and ends as 0. The final false leaves alpha out, where sharpen passes true.
    const int32_t kernel[9] = {1, 1, 1, 1, -8, 1, 1, 1, 1};
    UConvolution::Run(run, source, target, rect, 3, kernel, 1, 0, false);
}

// Works on the four bytes alike, so the channel order does not matter. With s = 200, b = 180,
// scaled amount 128 and threshold 0, d is 20, the addition is 2560 >> 8 = 10 and the result 210.
// As long as the threshold is not negative, d is positive wherever something is added, so only the
// upper limit of 255 needs a check.
uint32_t StUnsharpMaskProcessor::Pixel(uint32_t source, uint32_t blurred) const {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t s = int32_t((source >> shift) & 0xFF);
        const int32_t d = s - int32_t((blurred >> shift) & 0xFF);
        // k is at most 1275 and d at most 255: the product fits easily.
        const int32_t value = d > m_threshold ? std::min(255, s + ((m_scaledAmount * d) >> 8)) : s;
        result |= uint32_t(value) << shift;
    }
    return result;
}

// The destination holds the blur on entry and the result on return. Each pixel must therefore pass
// through here just once, since a second pass would take the sharpened value for the blur.
bool StUnsharpMaskProcessor::Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes,
                                     bool sourceUniform, uint32_t sourceUniformValue, uint32_t* destination,
                                     uint32_t destinationRowBytes) {
    const int64_t width = URect::Width(run);
    for (int64_t y = 0; y < URect::Height(run); ++y) {
        uint32_t* out = UPixels::ElementAt(destination, destinationRowBytes, 0, y);
        // A uniform source is described by its one value alone, so its pointer is neither stepped
        // nor read.
        const uint32_t* in = sourceUniform ? nullptr : UPixels::ElementAt(source, sourceRowBytes, 0, y);
        for (int64_t x = 0; x < width; ++x)
            out[x] = Pixel(sourceUniform ? sourceUniformValue : in[x], out[x]);
    }
    return true;
}

CUnsharpMaskFilter::CUnsharpMaskFilter() : CTableFilter(kFilterUnsharpMask, &Run) {}

TRkPtr<CUnsharpMaskFilter> CUnsharpMaskFilter::Create() {
    TRkPtr<CUnsharpMaskFilter> filter = RkAdopt(new (std::nothrow) CUnsharpMaskFilter());
    filter->ResetParams();
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

// The result is in 256ths, as Pixel shifts the product right by 8. An amount of 1 gives
// floor(3.05) = 3, 100 gives 255 and 500 gives 1275.
int32_t CUnsharpMaskFilter::ScaledAmount(int32_t amount) {
    return int32_t(std::floor(std::clamp(amount, 1, 500) * 0.01 * 255 + 0.5));
}

void CUnsharpMaskFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                             const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    const IRect part = URect::FromFloat(*rect);
    const TRkPtr<CDbImage> blurred =
        UBlurFilters::GaussianBlurCopy(run, source, target, part, UnsharpRadius(params));
    StUnsharpMaskProcessor processor(
        ScaledAmount(UFilterParams::GetLong(params, FilterKey(kKeyUnsharpMaskAmount))),
        std::clamp(UFilterParams::GetLong(params, FilterKey(kKeyUnsharpMaskThreshold)), 0, 255));
    // The merge overwrites the blurred copy and not the target, which receives its pixels only
    // from the CopyInside that follows. The two steps cannot change places, or the plain blur
    // would be copied.
    UPixels::ProcessSourceIntoDestination(part, source, *blurred, processor);
    UBlurFilters::CopyInside(*blurred, target, part);
}

TRkPtr<CRkDict> CUnsharpMaskFilter::GetDefaultParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetDouble(FilterKeyObject(kKeyUnsharpMaskRadius), kDefaultRadius);
    params->SetLong(FilterKeyObject(kKeyUnsharpMaskAmount), kDefaultAmount);
    params->SetLong(FilterKeyObject(kKeyUnsharpMaskThreshold), kDefaultThreshold);
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), GetGuid());
    return params;
}

namespace {

// The effect id that the defaults also carry is not asked for, so a dictionary without it can
// still be compared and interpolated.
bool HasUnsharpKeys(const CRkDict* params) {
    return UFilterParams::HasKey(params, FilterKey(kKeyUnsharpMaskRadius)) &&
           UFilterParams::HasKey(params, FilterKey(kKeyUnsharpMaskAmount)) &&
           UFilterParams::HasKey(params, FilterKey(kKeyUnsharpMaskThreshold));
}

}  // namespace

bool CUnsharpMaskFilter::ParamsEqual(const CRkDict* a, const CRkDict* b) const {
    if (!HasUnsharpKeys(a) || !HasUnsharpKeys(b))
        return false;
    // The radius is compared exactly, with no tolerance. The test above has to come first, because
    // a is used directly here.
    return a->GetDouble(FilterKey(kKeyUnsharpMaskRadius)) == b->GetDouble(FilterKey(kKeyUnsharpMaskRadius)) &&
           UFilterParams::LongsEqual(a, b, {kKeyUnsharpMaskAmount, kKeyUnsharpMaskThreshold});
}

// The result starts as a clone of other, so entries beyond the three keys come from there and
// other itself stays as it was. The clamps matter because t is not limited: from 50 to 300 at t =
// 2 the amount would be 550 and is stored as 500. The radius is held to the blur's own range, not
// to the 70 that Run applies.
TRkPtr<CRkDict> CUnsharpMaskFilter::InterpolateParams(const CRkDict* other, double t) const {
    if (!HasUnsharpKeys(other))
        return nullptr;
    const CRkDict* own = PeekParams();
    const auto lerp = [t](double from, double to) { return from + (to - from) * t; };
    // The whole numbers are widened to double before they are subtracted, so even far apart values
    // cannot overflow. From 50 to 101 at t = 0.5 gives 75.5, stored as 75.
    const auto lerpLong = [&](EFilterKey key) {
        return UMath::ClampToInt32(lerp(UFilterParams::GetLong(own, FilterKey(key)),
                                        UFilterParams::GetLong(other, FilterKey(key))));
    };
    const CRkString* radiusKey = FilterKey(kKeyUnsharpMaskRadius);
    TRkPtr<CRkDict> result = other->Clone();
    result->SetDouble(FilterKeyObject(kKeyUnsharpMaskRadius),
                      std::clamp(lerp(UFilterParams::GetDouble(own, radiusKey), UFilterParams::GetDouble(other, radiusKey)),
                                 CGaussianBlurFilter::kMinRadius, CGaussianBlurFilter::kMaxRadius));
    result->SetLong(FilterKeyObject(kKeyUnsharpMaskAmount), std::clamp(lerpLong(kKeyUnsharpMaskAmount), 1, 500));
    result->SetLong(FilterKeyObject(kKeyUnsharpMaskThreshold),
                    std::clamp(lerpLong(kKeyUnsharpMaskThreshold), 0, 255));
    return result;
}
