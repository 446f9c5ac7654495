/*
 * Derives a levels adjustment from the image itself and applies it through the levels filter. For
 * each colour channel a processor is handed to the image's pixel visitor and counts sufficiently
 * opaque pixels into a histogram. The histogram is searched from both ends for a low and a high
 * clip point. ComputeLevels writes those points into a dictionary, which must be filled before the
 * inherited Run uses it. Each colour channel takes its own pass over the image.
 */
#include "appearance/filters/auto_levels_filter.h"

#include <algorithm>
#include <new>

#include "appearance/filters/adjust_table.h"
#include "document/bitmap/image.h"
#include "framework/core/errors.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "raster/pixel_buffer.h"

// Three values a pixel over the largest buffer still fit the counters.
static_assert(kMaxPixelBufferPixels * 3 <= UINT32_MAX);

namespace {

// Empty or inverted runs count as 0. The product is taken in 64 bits, and the assertion above
// limits a buffer to a third of UINT32_MAX pixels, so the area of a run within one buffer fits the
// result.
uint32_t RunArea(const IRect& run) {
    if (run.right <= run.left || run.bottom <= run.top)
        return 0;
    return uint32_t(int64_t(run.right - run.left) * int64_t(run.bottom - run.top));
}

// Calls count(pixel, times) for the pixels of a run whose alpha is above the
// threshold: a uniform run once with its area.
template <class Count>
void CountRun(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform, uint32_t uniformValue,
              uint8_t alphaThreshold, Count&& count) {
    // The pixel pointer is not read here: a uniform run of 100 by 50 makes one call with times
    // 5000. The comparison is strict, so threshold 0 skips only fully transparent pixels and
    // threshold 255 skips all of them.
    if (uniform) {
        if ((uniformValue >> 24) > alphaThreshold)
            count(uniformValue, RunArea(run));
        return;
    }
    const int32_t width = run.right - run.left;
    const auto* row = reinterpret_cast<const uint8_t*>(first);
    // The row pointer advances in bytes because rowBytes may exceed the width times four. Since
    // first is the run's top left pixel, x counts from 0 and not from run.left.
    for (int32_t y = run.top; y < run.bottom; ++y, row += rowBytes) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(row);
        for (int32_t x = 0; x < width; ++x)
            if ((pixels[x] >> 24) > alphaThreshold)
                count(pixels[x], 1u);
    }
}

uint8_t AlphaThreshold() {
    const CRkPrefs* prefs = UPrefs::GetLivePrefs();
    // Without live preferences the threshold is 0. Clamping comes before the byte cast, which
    // would otherwise wrap a stored 300 to 44.
    const int32_t stored = prefs != nullptr ? prefs->GetLong(PrefKey(kPrefPixelTrimThreshold)) : 0;
    // An alpha threshold, held to the byte range as the trimming reads it.
    return uint8_t(std::clamp(stored, 0, 255));
}

}  // namespace

TRkPtr<CLevelsHistogram> CLevelsHistogram::Create() { return RkAdopt(new (std::nothrow) CLevelsHistogram()); }

void CLevelsHistogram::Clear() {
    std::fill(std::begin(m_counts), std::end(m_counts), 0u);
    // The total must be reset with the counts, since Threshold scales by it.
    m_total = 0;
}

// Turns a fraction of the total into a count to reach: 1000 values at 0.005 give 5. The minimum of
// 1 keeps an empty bin from matching at once, and lets an empty histogram run through to the
// not-found results. The upper cap avoids converting a double that uint32_t cannot hold, which is
// undefined.
uint32_t CLevelsHistogram::Threshold(double fraction) const {
    const double threshold = double(m_total) * fraction;
    // Below 1 (and NaN) counts as 1; above the total no sum reaches it.
    if (!(threshold >= 1.0))
        return 1;
    return threshold >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(threshold);
}

// Returns the first value, going up, at which the running sum reaches the threshold, or 256 if
// none does. With 3 counts at value 10, 4 at value 12 and a threshold of 5, the sum is 3 at 10 and
// 7 at 12, so the result is 12.
int32_t CLevelsHistogram::FindLowPoint(double fraction) const {
    const uint64_t threshold = Threshold(fraction);
    uint64_t sum = 0;
    for (int32_t value = 0; value < 256; ++value)
        if ((sum += m_counts[value]) >= threshold)
            return value;
    return 256;
}

// The same search from the top, with -1 for not found. In the example above it gives 10, below the
// low point of 12, so callers must expect the two points to cross.
int32_t CLevelsHistogram::FindHighPoint(double fraction) const {
    const uint64_t threshold = Threshold(fraction);
    uint64_t sum = 0;
    for (int32_t value = 255; value >= 0; --value)
        if ((sum += m_counts[value]) >= threshold)
            return value;
    return -1;
}

// Adds three values for each counted pixel, so thresholds on this histogram are fractions of three
// times the pixel count.
bool StHistogramRGBProcessor::Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                                      uint32_t uniformValue) {
    CLevelsHistogram& histogram = *m_histogram;
    CountRun(run, first, rowBytes, uniform, uniformValue, m_alphaThreshold, [&](uint32_t pixel, uint32_t times) {
        histogram.AddValue(DoGetRed(pixel), times);
        histogram.AddValue(DoGetGreen(pixel), times);
        histogram.AddValue(DoGetBlue(pixel), times);
    });
    return true;
}

template <uint8_t (*GetChannel)(uint32_t)>
bool THistogramProcessor<GetChannel>::Process(const IRect& run, const uint32_t* first, uint32_t rowBytes,
                                              bool uniform, uint32_t uniformValue) {
    CLevelsHistogram& histogram = *m_histogram;
    CountRun(run, first, rowBytes, uniform, uniformValue, m_alphaThreshold,
             [&](uint32_t pixel, uint32_t times) { histogram.AddValue(GetChannel(pixel), times); });
    return true;
}

// The template's Process is defined only in this source file, so a further channel getter needs
// its own instantiation here.
template class THistogramProcessor<&DoGetRed>;
template class THistogramProcessor<&DoGetGreen>;
template class THistogramProcessor<&DoGetBlue>;

TRkPtr<CLevelsHistogram> CLevelsHistogram::CreateFromImage(const CDbImage* image, const FRect* rect,
                                                           int32_t channel) {
    if (image == nullptr || rect == nullptr)
        throw EBadParam();
    TRkPtr<CLevelsHistogram> histogram = Create();
    const IRect& all = image->GetPixelBounds();
    const uint8_t threshold = AlphaThreshold();
    // The processor is a temporary that lives until the visit ends. Its results remain in the
    // histogram it refers to.
    const auto visit = [&](TPixelReader&& processor) { image->VisitPixels(all, processor); };
    switch (channel) {
    case kAllChannels:
        visit(StHistogramRGBProcessor(*histogram, threshold));
        break;
    case kRedChannel:
        visit(THistogramProcessor<&DoGetRed>(*histogram, threshold));
        break;
    case kGreenChannel:
        visit(THistogramProcessor<&DoGetGreen>(*histogram, threshold));
        break;
    case kBlueChannel:
        visit(THistogramProcessor<&DoGetBlue>(*histogram, threshold));
        break;
    // An unknown channel is not an error: the histogram comes back empty, and the searches report
    // 256 and -1.
    default:
        break;
    }
    return histogram;
}

// One histogram serves both searches. An image with no pixel above the alpha threshold yields the
// full range 0 to 255.
void CLevelsHistogram::FindChannelRange(const CDbImage* image, const FRect* rect, int32_t channel, uint8_t& low,
                                        uint8_t& high) {
    const TRkPtr<CLevelsHistogram> histogram = CreateFromImage(image, rect, channel);
    // Byte stores: never found gives 0 (from 256) and 255 (from -1).
    low = uint8_t(histogram->FindLowPoint(kClipFraction));
    high = uint8_t(histogram->FindHighPoint(kClipFraction));
}

CAutoLevelsFilter::CAutoLevelsFilter() : CLevelsFilter(kFilterAutoLevels, &Run) {}

TRkPtr<CAutoLevelsFilter> CAutoLevelsFilter::Create() {
    TRkPtr<CAutoLevelsFilter> filter = RkAdopt(new (std::nothrow) CAutoLevelsFilter());
    filter->ResetParams();
    return filter;
}

void CAutoLevelsFilter::ComputeLevels(CRkFilterMgr*, const CDbImage& source, CRkDict& params, const FRect* rect) {
    uint8_t low[3];
    uint8_t high[3];
    for (int32_t c = 0; c < 3; ++c) {
        // Relies on the red, green and blue channel constants being consecutive and in that order.
        CLevelsHistogram::FindChannelRange(&source, rect, CLevelsHistogram::kRedChannel + c, low[c], high[c]);
        // Nothing to stretch: equal clip points would turn the channel into
        // a step at its one value.
        if (low[c] >= high[c]) {
            // The full range leaves the channel unchanged. This also catches crossed points, for
            // which CAdjustTable::SetLevels would fill the whole row with the high output.
            low[c] = 0;
            high[c] = 255;
        }
    }
    // Group 0 is the composite and gets the identity, so only the colour groups stretch, each
    // reading its points at group - 1. With low 30 and high 200, CAdjustTable::SetLevels maps 115
    // to 85/170 of 255, truncated to 127.
    for (int32_t group = 0; group < CAdjustTable::kRowCount; ++group) {
        const bool colour = group > 0;
        params.SetLong(FilterKeyObject(LevelsKey(group, 0)), colour ? low[group - 1] : 0);
        params.SetLong(FilterKeyObject(LevelsKey(group, 1)), colour ? high[group - 1] : 255);
        params.SetLong(FilterKeyObject(LevelsKey(group, 2)), 0);
        params.SetLong(FilterKeyObject(LevelsKey(group, 3)), 255);
        params.SetDouble(FilterKeyObject(LevelsKey(group, 4)), 1.0);
    }
}

void CAutoLevelsFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict*,
                            const FRect* rect) {
    // A fresh dictionary for each run: the incoming parameters are ignored and the computed levels
    // are not stored in them.
    const TRkPtr<CRkDict> levels = CRkDict::Create();
    ComputeLevels(run, source, *levels, rect);
    // The qualification matters, since a plain Run would call this method again.
    CLevelsFilter::Run(run, source, target, levels.Get(), rect);
}
