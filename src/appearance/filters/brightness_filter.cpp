/*
 * Shifts and stretches colour channels in two passes over the rectangle cut to the source. The
 * first pass finds the reference level from the whole area, the second reads, maps and writes row
 * by row through CAdjustment, and one row buffer serves both. The level has to be complete before
 * any pixel is mapped, and it makes a pixel's result depend on the rectangle as well as on its own
 * colour. The remaining methods work on the parameter dictionaries alone.
 */
#include "appearance/filters/brightness_filter.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "document/bitmap/image.h"
#include "document/look/effect_keys.h"
#include "framework/containers/progress.h"
#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "raster/rect_utils.h"

namespace {

// The gain of each positive contrast below 100 (index 0 is never used).
constexpr double kGain[100] = {
    0,    0.01, 0.02, 0.04, 0.05, 0.06, 0.07, 0.08, 0.1,  0.11, 0.12, 0.14, 0.15, 0.16, 0.17, 0.18, 0.2,
    0.21, 0.22, 0.24, 0.25, 0.27, 0.28, 0.3,  0.32, 0.34, 0.36, 0.38, 0.4,  0.42, 0.44, 0.46, 0.48, 0.5,
    0.53, 0.56, 0.59, 0.62, 0.65, 0.68, 0.71, 0.74, 0.77, 0.8,  0.83, 0.86, 0.89, 0.92, 0.95, 0.98, 1,
    1.06, 1.12, 1.18, 1.24, 1.3,  1.36, 1.42, 1.48, 1.54, 1.6,  1.66, 1.72, 1.78, 1.84, 1.9,  1.96, 2,
    2.12, 2.25, 2.37, 2.5,  2.62, 2.75, 2.87, 3,    3.2,  3.4,  3.6,  3.8,  4,    4.3,  4.7,  4.9,  5,
    5.5,  6,    6.5,  6.8,  7,    7.3,  7.5,  7.8,  8,    8.4,  8.7,  9,    9.4,  9.6,  9.8};
static_assert(sizeof(kGain) / sizeof(kGain[0]) == 100);

// The table ends at 99, so a contrast of 100 must be caught before Gain is asked.
constexpr int32_t kFullContrast = 100;

int32_t Round(double value) { return int32_t(UMath::RoundHalfAway(value)); }

// The channel at contrast below 0: |v - m| shrunk by the contrast, toward m.
int32_t ReduceChannel(int32_t contrast, int32_t value, double level) {
    // The contrast is negative here, and so is pull. At -50 about level 100, 200 gets -50 and
    // becomes 150, while 40 gets -30 and becomes 70. The result stays between value and level, so
    // it needs no clamp; at -100 it lands on the level.
    const int32_t pull = Round(std::fabs(value - level) * 0.01 * contrast);
    if (value > level)
        return value + pull;
    if (value < level)
        return value - pull;
    return value;
}

struct CAdjustment {
    int32_t brightness;
    int32_t contrast;
    bool hasLevel;
    double level;

    int32_t Channel(int32_t channel) const {
        // Brightness comes first and is clamped before contrast sees it: at +40 both 220 and 240
        // become 255, and contrast cannot separate them again. The level is taken from the source
        // without brightness.
        const int32_t value = std::clamp(channel + brightness, 0, 255);
        if (contrast == 0 || !hasLevel)
            return value;
        return contrast > 0 ? CBrightnessFilter::ContrastChannel(contrast, value, level)
                            : ReduceChannel(contrast, value, level);
    }
    uint32_t Pixel(uint32_t pixel) const {
        // Each channel comes back within 0 .. 255, so the shifted parts cannot overlap or touch
        // the alpha bits.
        return (pixel & 0xFF000000) | uint32_t(Channel(int32_t((pixel >> 16) & 0xFF))) << 16 |
               uint32_t(Channel(int32_t((pixel >> 8) & 0xFF))) << 8 | uint32_t(Channel(int32_t(pixel & 0xFF)));
    }
};

// The luminance of the mean colour of the pixels with alpha, or false when
// there are none.
bool ReferenceLevel(const CDbImage& source, const IRect& area, std::vector<uint32_t>& row, double& level) {
    double sums[3] = {0, 0, 0};
    double count = 0;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        source.CopyPixelsOut({area.left, y, area.right, y + 1}, row.data(), uint32_t(row.size() * 4));
        for (const uint32_t pixel : row) {
            // The colour under zero alpha is skipped. Every other pixel counts once in full,
            // however faint it is.
            if ((pixel >> 24) == 0)
                continue;
            sums[0] += (pixel >> 16) & 0xFF;
            sums[1] += (pixel >> 8) & 0xFF;
            sums[2] += pixel & 0xFF;
            count += 1;
        }
    }
    // Leaves level unset; the false result becomes hasLevel and keeps Channel from using it.
    if (count == 0)
        return false;
    const double scale = 1.0 / count;
    // A mean colour of 200, 100, 50 gives 60 + 60 + 5 = 125. The weights add up to 1, so the level
    // stays within 0 .. 255.
    level = UMath::RoundHalfAway(0.3 * (sums[0] * scale) + 0.6 * (sums[1] * scale) + 0.1 * (sums[2] * scale));
    return true;
}

}  // namespace

CBrightnessFilter::CBrightnessFilter() : CTableFilter(kFilterBrightness, &Run) {}

TRkPtr<CBrightnessFilter> CBrightnessFilter::Create() {
    TRkPtr<CBrightnessFilter> filter = RkAdopt(new (std::nothrow) CBrightnessFilter());
    filter->ResetParams();
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

// The clamp keeps the index inside the table whatever contrast a caller passes.
double CBrightnessFilter::Gain(int32_t contrast) { return kGain[std::clamp(contrast, 0, 99)]; }

int32_t CBrightnessFilter::ContrastChannel(int32_t contrast, int32_t value, double level) {
    // A value exactly on the level takes this branch: it turns 255 at full contrast and stays
    // unchanged below that.
    if (value >= level) {
        if (contrast >= kFullContrast)
            return 255;
        // Contrast 50 has gain 1 and so doubles the distance: about level 100, 130 becomes 160 and
        // 200 would reach 300, cut to 255.
        return std::min(255, value + Round((value - level) * Gain(contrast)));
    }
    if (contrast >= kFullContrast)
        return 0;
    // With the same level and gain, 60 becomes 20, and 40 would reach -20, cut to 0.
    return std::max(0, value - Round((level - value) * Gain(contrast)));
}

void CBrightnessFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                            const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    CAdjustment adjust{std::clamp(UFilterParams::GetLong(params, FilterKey(kKeyBrightnessAmount)), -100, 100),
                       std::clamp(UFilterParams::GetLong(params, FilterKey(kKeyContrastAmount)), -100, 100),
                       false, 0.0};
    // Snapping changes its argument, so it works on a copy of the caller's rectangle.
    FRect snapped = *rect;
    UGeom::SnapRectToPixels(snapped);
    IRect area = URect::FromFloat(snapped);
    UGeom::IntersectIntRect(area, source.GetPixelBounds());
    // An empty area returns before the progress is touched or a buffer is allocated.
    if (UGeom::IntRectIsEmpty(area))
        return;
    const int32_t rows = int32_t(URect::Height(area));
    CProgressIndicator* progress = run != nullptr ? run->GetProgress() : nullptr;
    if (progress != nullptr) {
        progress->SetRange(0, rows);
        progress->SetPosition(0);
        progress->Update();
    }
    // Allocated before the first write, so running out of memory here leaves the target unchanged.
    // The size must equal the area's width, because both passes use it as exactly one row.
    std::vector<uint32_t> row =
        UAlloc::TranslateBadAlloc([&] { return std::vector<uint32_t>(size_t(URect::Width(area))); });
    // This pass reads every row before the loop below writes one. The progress range covers only
    // the loop.
    adjust.hasLevel = ReferenceLevel(source, area, row, adjust.level);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const IRect line = {area.left, y, area.right, y + 1};
        source.CopyPixelsOut(line, row.data(), uint32_t(row.size() * 4));
        for (uint32_t& pixel : row)
            pixel = adjust.Pixel(pixel);
        target.WritePixels(line, row.data(), uint32_t(row.size() * 4));
        if (progress != nullptr) {
            progress->SetPosition(y - area.top + 1);
            progress->CheckCancel();
        }
    }
}

bool CBrightnessFilter::HasBothKeys(const CRkDict* a, const CRkDict* b) {
    const auto has = [](const CRkDict* params) {
        return UFilterParams::HasKey(params, FilterKey(kKeyBrightnessAmount)) &&
               UFilterParams::HasKey(params, FilterKey(kKeyContrastAmount));
    };
    return has(a) && has(b);
}

TRkPtr<CRkDict> CBrightnessFilter::GetDefaultParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetLong(FilterKeyObject(kKeyContrastAmount), 0);
    params->SetLong(FilterKeyObject(kKeyBrightnessAmount), 0);
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), GetGuid());
    return params;
}

bool CBrightnessFilter::ParamsEqual(const CRkDict* a, const CRkDict* b) const {
    // HasBothKeys needs two dictionaries, so two nulls are not equal here, unlike in the Gaussian
    // blur.
    return HasBothKeys(a, b) && UFilterParams::LongsEqual(a, b, {kKeyBrightnessAmount, kKeyContrastAmount});
}

TRkPtr<CRkDict> CBrightnessFilter::InterpolateParams(const CRkDict* other, double t) const {
    if (other == nullptr)
        return nullptr;
    // When either side lacks a key this copy is returned as it is, whatever t is.
    TRkPtr<CRkDict> result = other->Clone();
    const CRkDict* own = PeekParams();
    // Own parameters may be null; this test is what allows own to be dereferenced below.
    if (HasBothKeys(own, other))
        for (const EFilterKey key : {kKeyBrightnessAmount, kKeyContrastAmount})
            result->SetLong(FilterKeyObject(key),
                            UMath::LerpInt(own->GetLong(FilterKey(key)), other->GetLong(FilterKey(key)), t));
    return result;
}
