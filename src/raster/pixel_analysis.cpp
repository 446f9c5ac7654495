/*
 * Answers questions about pixels that a container delivers run by run, and copies one component of
 * them into a mask. Each processor gathers its result in its own fields across the calls, so the
 * getters are meaningful once the walk has ended. Returning false asks the container to stop; only
 * the mono and transparency checks do so, as their answer is then settled. Runs flagged uniform
 * are handled from the passed value, without reading through the pixel pointer.
 */
#include "raster/pixel_analysis.h"

#include <algorithm>

#include "framework/core/errors.h"
#include "raster/compositing_math.h"
#include "raster/mask.h"
#include "raster/mask_bands.h"
#include "raster/rect_utils.h"

using UCompositing::AlphaOf;
using UCompositing::Mul8;

namespace {

// Scratch bytes of the component copy: runs larger than this are banded.
constexpr int64_t kComponentScratchBytes = 0x10000;

}  // namespace

bool StCheckForMonoProcessor::Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                                      uint32_t uniformValue) {
    const URect::RunSize extent = URect::GetRunSize(run);
    if (extent.IsEmpty())
        return true;
    // A separate flag is needed because 0 is a valid pixel value and cannot mark "nothing seen
    // yet". Later runs are compared with this same value, so two solid runs of different colours
    // are not mono.
    if (m_seen == 0) {
        m_value = uniform ? uniformValue : *first;
        m_seen = 1;
    }
    if (uniform) {
        if (uniformValue != m_value)
            m_isMono = 0;
        // The flag is only ever cleared, so a matching run cannot undo an earlier difference.
        return m_isMono != 0;
    }
    for (int32_t y = 0; y < extent.rows; ++y) {
        const uint32_t* row = UPixels::RowAt(first, rowBytes, y);
        if (std::any_of(row, row + extent.width, [this](uint32_t p) { return p != m_value; })) {
            m_isMono = 0;
            return false;
        }
    }
    return true;
}

bool StCheckForTransparent::Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                                    uint32_t uniformValue) {
    const URect::RunSize extent = URect::GetRunSize(run);
    if (extent.IsEmpty())
        return true;
    // Any alpha above 0 counts here, so a pixel of alpha 1 already ends the check.
    const auto opaque = [](uint32_t pixel) { return (pixel >> 24) != 0; };
    if (uniform) {
        m_allTransparent = !opaque(uniformValue);
        return m_allTransparent;
    }
    for (int32_t y = 0; y < extent.rows; ++y) {
        const uint32_t* row = UPixels::RowAt(first, rowBytes, y);
        if (std::any_of(row, row + extent.width, opaque)) {
            m_allTransparent = false;
            return false;
        }
    }
    return true;
}

StCalcAverageProcessor::StCalcAverageProcessor(const CDbMask& mask, bool weighted)
    : m_mask(&mask), m_weighted(weighted) {}

void StCalcAverageProcessor::AddPixel(uint32_t pixel, uint32_t coverage) {
    const uint32_t r = (pixel >> 16) & 0xFF;
    const uint32_t g = (pixel >> 8) & 0xFF;
    const uint32_t b = pixel & 0xFF;
    const uint32_t a = AlphaOf(pixel);
    // Weighting scales the sums but not the count, which still grows by one per pixel. A partly
    // covered pixel therefore pulls the average toward 0 instead of merely counting for less.
    if (m_weighted) {
        m_sumR += Mul8(r, coverage);
        m_sumG += Mul8(g, coverage);
        m_sumB += Mul8(b, coverage);
        m_sumA += Mul8(a, coverage);
    } else {
        m_sumR += r;
        m_sumG += g;
        m_sumB += b;
        m_sumA += a;
    }
    ++m_count;
}

bool StCalcAverageProcessor::Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                                     uint32_t uniformValue) {
    const URect::RunSize extent = URect::GetRunSize(run);
    if (extent.IsEmpty())
        return true;
    const int32_t width = extent.width;
    // The mask values arrive in bands of rows packed width bytes apart, while the pixels keep the
    // stride of their container. firstRow counts from the top of the run, so it is added to y for
    // the pixel row but not for the coverage row.
    UMaskBands::ForEachBand(
        *m_mask, run, extent.rows, width, [&](int32_t firstRow, int32_t count, const uint8_t* values) {
            for (int32_t y = 0; y < count; ++y) {
                const uint8_t* coverage = values + int64_t(y) * width;
                // Stays null for a uniform run, where the inner loop uses uniformValue and never
                // indexes row.
                const uint32_t* row = uniform ? nullptr : UPixels::RowAt(first, rowBytes, firstRow + y);
                for (int32_t x = 0; x < width; ++x)
                    if (coverage[x] != 0)
                        AddPixel(uniform ? uniformValue : row[x], coverage[x]);
            }
        });
    return true;
}

uint32_t StCalcAverageProcessor::GetAverage() const {
    // Also keeps the division below from dividing by zero.
    if (m_count == 0)
        return 0x00FFFFFF;
    // Division truncates: bytes 255 and 0 over two pixels give 127.
    const auto channel = [this](uint64_t sum) { return uint32_t(std::min<uint64_t>(sum / m_count, 255)); };
    return (channel(m_sumA) << 24) | (channel(m_sumR) << 16) | (channel(m_sumG) << 8) | channel(m_sumB);
}

bool StCalcBoundsViaAlphaProcessor::Process(const IRect& run, const uint32_t* first, uint32_t rowBytes,
                                            bool uniform, uint32_t uniformValue) {
    const URect::RunSize extent = URect::GetRunSize(run);
    if (extent.IsEmpty())
        return true;
    // One value decides the whole run, so its rectangle is added at once or not at all. The
    // comparison is strict: with threshold 0, alpha 1 counts and alpha 0 does not.
    if (uniform) {
        if (AlphaOf(uniformValue) > m_threshold)
            m_bounds.AddRect(run);
        return true;
    }
    // Pixel positions are relative to the run, so its left and top are added to get container
    // coordinates.
    for (int32_t y = 0; y < extent.rows; ++y) {
        const uint32_t* row = UPixels::RowAt(first, rowBytes, y);
        for (int32_t x = 0; x < extent.width; ++x)
            if (AlphaOf(row[x]) > m_threshold)
                m_bounds.AddPoint(int32_t(int64_t(run.left) + x), int32_t(int64_t(run.top) + y));
    }
    return true;
}

StCopyComponentProcessor::StCopyComponentProcessor(uint32_t selector, CDbMask& mask)
    : m_mask(&mask), m_selector(selector) {
    // ComponentOf uses the selector as a shift count, so anything but a byte position or the luma
    // marker must be rejected here.
    if (selector != 0 && selector != 8 && selector != 16 && selector != 24 && selector != kLumaSelector)
        throw EBadParam();
    // Allocated once and reused by every band of every run.
    m_scratch.Allocate(kComponentScratchBytes);
}

uint8_t StCopyComponentProcessor::ComponentOf(uint32_t pixel) const {
    // The luma marker has to be told apart before the shift, because shifting a 32-bit value by 32
    // or more is undefined.
    if (m_selector != kLumaSelector)
        return uint8_t(pixel >> m_selector);
    const uint32_t alpha = AlphaOf(pixel);
    return alpha == 0 ? 0 : uint8_t(Mul8(UCompositing::Luma(pixel), alpha));
}

bool StCopyComponentProcessor::Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                                       uint32_t uniformValue) {
    const URect::RunSize extent = URect::GetRunSize(run);
    if (extent.IsEmpty())
        return true;
    if (uniform) {
        m_mask->FillRect(run, ComponentOf(uniformValue));
        return true;
    }
    // Sizes the bands so that width times height never exceeds the scratch block. A run 300 wide
    // and 1000 high gets bands of 300 x 218, which is 65400 bytes; one 100000 wide gets bands of
    // 65536 x 1. The width is at least 1 because empty runs have already returned, so the division
    // is valid.
    const uint32_t bandWidth = uint32_t(std::min<int64_t>(kComponentScratchBytes, extent.width));
    const uint32_t bandHeight = uint32_t(std::min<int64_t>(kComponentScratchBytes / bandWidth, extent.rows));
    uint8_t* scratch = reinterpret_cast<uint8_t*>(m_scratch.Bytes());
    CRectTileIterator walk;
    walk.Init(run, bandWidth, bandHeight);
    for (IRect band = walk.First(); !walk.IsDone(); band = walk.Next()) {
        const int64_t width = URect::Width(band);
        const int64_t height = URect::Height(band);
        // A band is a window into the run, so its first pixel is found from the run's first pixel
        // and the unchanged row stride.
        const uint32_t* bandFirst =
            UPixels::ElementAt(first, rowBytes, int64_t(band.left) - run.left, int64_t(band.top) - run.top);
        for (int64_t y = 0; y < height; ++y) {
            const uint32_t* row = UPixels::RowAt(bandFirst, rowBytes, y);
            // Rows are packed at this band's own width, which must match the stride given to
            // SetValues; a band at the right edge may be narrower than bandWidth.
            uint8_t* out = scratch + y * width;
            for (int64_t x = 0; x < width; ++x)
                out[x] = ComponentOf(row[x]);
        }
        m_mask->SetValues(band, scratch, uint32_t(width));
    }
    return true;
}
