/*
 * Builds one palette from the pixels of a run of frames, in one of two ways. The exact way calls
 * CollectLockedColors, CountColors for each frame and then UseExactPalette, and gives up once the
 * colours exceed kPaletteSize. The adaptive way calls SeedQuantizer, FeedPixels for each frame and
 * then FinishAdaptivePalette. Its running totals are kept by UVarianceQuantizer, not by the image,
 * so no other quantisation may come between those calls. Both ways end with the palette in
 * luminance order and marked current in the options.
 */
#include "codecs/palette/indexed_image.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "codecs/palette/export_color.h"
#include "codecs/palette/variance_quantizer.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"

namespace {

using Entry = CDbExportPaletteEntry;
using Options = CDbExportOptions;

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr int32_t kQuantizerBits = 5;
constexpr uint32_t kQuantizerFlags = 2;
constexpr uint32_t kSkippedAlpha = 16;
// Never composited: the marker colour of pixels left out of a frame.
constexpr uint32_t kUncomposited = 0x00010203u;
// The locked colours' weight stays within half the quantiser's 32-bit total,
// so the frames' pixels always fit beside it.
constexpr uint64_t kMaxLockedWeight = uint64_t(1) << 31;

// Rounds to the nearest of 32 levels instead of dropping low bits: 5 gives 282 / 255 = 1, and 255
// gives 8032 / 255 = 31.
uint8_t FiveBits(uint32_t channel) noexcept {
    return uint8_t((channel * 31 + 127) / 255);
}

// rect in the frame's own pixels from its top-left, truncated and clipped.
IRect FramePixels(const CDbImage& frame, const FRect& rect) {
    const IRect& bounds = frame.GetPixelBounds();
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    const auto edge = [](float value, int32_t limit) {
        // Written as a negated test so that NaN gives 0 as well as negative values. The limit is
        // checked before the cast, since converting a float too large for int32_t is undefined.
        if (!(value > 0.0f))
            return 0;
        return value >= float(limit) ? limit : int32_t(value);
    };
    IRect pixels{edge(rect.left, width), edge(rect.top, height), edge(rect.right, width), edge(rect.bottom, height)};
    // A rectangle with its edges reversed becomes empty here, so no row is visited.
    pixels.left = std::min(pixels.left, pixels.right);
    pixels.top = std::min(pixels.top, pixels.bottom);
    return pixels;
}

// visit(row, width) for each row of the frame inside pixels; progress is
// asked for cancel before each.
template <class Visit>
void ForEachFrameRow(const CDbImage& frame, const IRect& pixels, CProgressIndicator* progress, Visit visit) {
    const IRect& bounds = frame.GetPixelBounds();
    const int32_t width = pixels.right - pixels.left;
    if (width <= 0)
        return;
    // One buffer serves all rows, so visit must not keep the pointer it is given.
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int32_t y = pixels.top; y < pixels.bottom; ++y) {
        if (progress)
            progress->CheckCancel();
        // The rectangle counts from the frame's top-left, while ReadPixels is given image
        // coordinates, hence the added bounds.
        const IRect line{bounds.left + pixels.left, bounds.top + y, bounds.left + pixels.right, bounds.top + y + 1};
        frame.ReadPixels(line, row.data(), uint32_t(width) * 4, CDb8BitImage::kBlankColor);
        if (!visit(row.data(), width))
            return;
    }
}

}  // namespace

void CDb8BitImage::CollectLockedColors(const CDbExportOptions& options) {
    DropHasher();
    m_paletteCount = 0;
    m_adaptive = m_grey = m_given = m_alphaLevelPalette = m_limited = false;
    m_levels = 0;
    std::vector<uint32_t> locked;
    for (int32_t slot = 0; slot < options.GetUsedSlotCount(); ++slot)
        if (options.entries[slot].flags & Entry::kLocked)
            locked.push_back(options.colors[slot] | kOpaque);
    // CountColors looks colours up by binary search, so the palette has to start sorted and
    // without duplicates.
    std::sort(locked.begin(), locked.end());
    locked.erase(std::unique(locked.begin(), locked.end()), locked.end());
    for (uint32_t color : locked) {
        const int32_t i = m_paletteCount++;
        m_colors[i] = m_workColors[i] = color;
        m_entries[i].Clear();
        m_entries[i].flags |= Entry::kLocked;
        m_entries[i].slotNumber = int16_t(i);
        m_sourceSlots[i] = int16_t(i);
    }
    m_distinctColors = m_paletteCount;
}

bool CDb8BitImage::CountColors(const CDbImage& frame, const FRect& rect, CProgressIndicator* progress) {
    // Once a frame has overflowed the palette, m_distinctColors stays at kPaletteSize + 1 and
    // later frames return without reading a pixel.
    if (m_distinctColors > kPaletteSize)
        return false;
    DropHasher();
    const bool composite = (m_background >> 24) != 0;
    bool fits = true;
    ForEachFrameRow(frame, FramePixels(frame, rect), progress, [&](const uint32_t* row, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = row[x];
            // Without a background the pixel keeps its alpha, so the same RGB at two alpha values
            // counts as two colours.
            if (composite && (pixel >> 24) != 0xFF)
                pixel = UExportColor::CompositeOver(pixel, m_background) | kOpaque;
            const uint32_t* begin = m_colors;
            const uint32_t* end = begin + m_paletteCount;
            // Gives either the matching entry or the place where the new colour keeps the palette
            // sorted.
            const uint32_t* at = std::lower_bound(begin, end, pixel);
            const int32_t index = int32_t(at - begin);
            if (at == end || *at != pixel) {
                if (m_paletteCount == kPaletteSize) {
                    m_distinctColors = kPaletteSize + 1;
                    fits = false;
                    return false;
                }
                // Runs from the end down so that no entry is overwritten before it has moved:
                // inserting at 2 among five moves 4 to 5, 3 to 4, then 2 to 3.
                for (int32_t i = m_paletteCount; i > index; --i)
                    MoveEntry(i - 1, i);
                ++m_paletteCount;
                m_colors[index] = m_workColors[index] = pixel;
                m_entries[index].Clear();
                m_sourceSlots[index] = int16_t(index);
            }
            CountPixel(index);
        }
        return true;
    });
    if (fits)
        m_distinctColors = m_paletteCount;
    return fits;
}

bool CDb8BitImage::UseExactPalette(CDbExportOptions& options) {
    if (m_distinctColors > kPaletteSize)
        return false;
    // Noted before the limit below can lower the count, because the transparency test at the end
    // still asks whether the palette was full.
    const bool full = m_paletteCount == kPaletteSize;
    if (full)
        LimitByPopularity(kPaletteSize - 1);
    // This ends the order by value that CountColors searches in, so all frames have to be counted
    // before it.
    SortEntries(0, m_paletteCount, [this](int32_t a, int32_t b) {
        return UExportColor::CompareLuminance(m_colors[a], m_colors[b]) < 0;
    });
    std::copy(m_colors, m_colors + kPaletteSize, options.colors);
    options.paletteCount = m_paletteCount;
    options.flagsB |= Options::kPaletteCurrent;
    options.builtPaletteType = Options::kPaletteExact;
    if (full && options.transparency == kTransparencyExtraEntry)
        options.transparency = kTransparencyNone;
    return true;
}

void CDb8BitImage::SeedQuantizer(int32_t colors, const CDbExportOptions& options) {
    m_adaptive = true;
    m_grey = m_given = m_alphaLevelPalette = false;
    m_levels = 0;
    DropHasher();
    // FeedPixels and FinishAdaptivePalette pass this same count to the quantiser, so it is settled
    // once here.
    m_wantedColors = std::clamp(colors, 2, RoomForEntries());
    UVarianceQuantizer::ColorMap map;
    UVarianceQuantizer::Run(nullptr, nullptr, nullptr, 0, map, m_wantedColors, kQuantizerBits, kQuantizerFlags,
                            UVarianceQuantizer::kModeStart);
    const int32_t locked = CountLockedSlots(options);
    if (locked == 0)
        return;
    // Each locked colour weighs a full share of the picture.
    const uint64_t area = uint64_t(std::max(m_pixelRect.right - m_pixelRect.left, 0)) *
                          uint64_t(std::max(m_pixelRect.bottom - m_pixelRect.top, 0));
    // A 200 x 100 rectangle with 16 colours wanted and 4 locked gives 20000 / 12 = 1666 pixels for
    // each locked colour. The lower bound of 1 avoids dividing by zero when every wanted colour is
    // locked.
    const uint64_t share = area / uint64_t(std::max(m_wantedColors - locked, 1));
    // The cap is split among the locked slots: with 4 of them each may weigh at most 2^31 / 4 =
    // 536870912.
    const uint32_t times = uint32_t(std::min(share, kMaxLockedWeight / uint64_t(locked)));
    try {
        for (int32_t slot = 0; slot < options.GetUsedSlotCount(); ++slot) {
            if (!(options.entries[slot].flags & Entry::kLocked))
                continue;
            const uint32_t color = options.colors[slot];
            UVarianceQuantizer::AddRepeated(FiveBits(color >> 16 & 0xFF), FiveBits(color >> 8 & 0xFF),
                                            FiveBits(color & 0xFF), times);
        }
    } catch (...) {
        // The quantiser was already started and no finishing call will follow, so it is released
        // before the error goes on.
        UVarianceQuantizer::Release();
        throw;
    }
}

void CDb8BitImage::FeedPixels(const CDbImage& frame, const FRect& rect, bool snap, int32_t tolerance,
                              CProgressIndicator* progress) {
    const bool composite = (m_background >> 24) != 0 && m_transparency != kTransparencyAlphaLevels;
    UVarianceQuantizer::ColorMap map;
    std::vector<uint8_t> planes[3];
    try {
        ForEachFrameRow(frame, FramePixels(frame, rect), progress, [&](const uint32_t* row, int32_t width) {
            // Clearing keeps the capacity for the next row. Skipped pixels are not added, so a row
            // may pass fewer samples than its width, or none.
            for (auto& plane : planes)
                plane.clear();
            for (int32_t x = 0; x < width; ++x) {
                uint32_t pixel = row[x];
                // With transparency on, alpha 16 is left out and 17 still counts, so nearly clear
                // pixels take no share of the palette.
                if (m_transparency != kTransparencyNone && (pixel >> 24) <= kSkippedAlpha)
                    continue;
                // The marker colour has alpha 0, so it gets this far only with transparency off,
                // and is then fed unblended.
                if (composite && (pixel >> 24) != 0xFF && pixel != kUncomposited)
                    pixel = UExportColor::CompositeOver(pixel, m_background);
                if (snap)
                    pixel = UExportColor::SnapToWebSafe(pixel, tolerance);
                planes[0].push_back(FiveBits(pixel >> 16 & 0xFF));
                planes[1].push_back(FiveBits(pixel >> 8 & 0xFF));
                planes[2].push_back(FiveBits(pixel & 0xFF));
            }
            UVarianceQuantizer::Run(planes[0].data(), planes[1].data(), planes[2].data(),
                                    uint32_t(planes[0].size()), map, m_wantedColors, kQuantizerBits,
                                    kQuantizerFlags, UVarianceQuantizer::kModeAdd);
            return true;
        });
    } catch (...) {
        // Part of the frames may already be in the totals, so they are given up as a whole;
        // another attempt has to begin at SeedQuantizer.
        m_dirty = true;
        UVarianceQuantizer::Release();
        throw;
    }
}

void CDb8BitImage::FinishAdaptivePalette(CDbExportOptions& options) {
    UVarianceQuantizer::ColorMap map;
    const int32_t made = UVarianceQuantizer::Run(nullptr, nullptr, nullptr, 0, map, m_wantedColors, kQuantizerBits,
                                                 kQuantizerFlags, UVarianceQuantizer::kModeFinish);
    DropHasher();
    // The quantiser's count may differ from the number wanted, so the entries are limited again to
    // the room there is.
    m_paletteCount = int16_t(std::min(made, RoomForEntries()));
    const bool snap = (options.flagsB & Options::kSnapToWeb) != 0;
    for (int32_t i = 0; i < m_paletteCount; ++i) {
        uint32_t color = kOpaque | uint32_t(map[0][i]) << 16 | uint32_t(map[1][i]) << 8 | map[2][i];
        if (snap)
            color = UExportColor::SnapToWebSafe(color, options.webSnapTolerance / 2);
        m_colors[i] = m_workColors[i] = color;
        // Clears lock flags left by an earlier palette before LockSlotsIntoPalette sets up the
        // current ones.
        m_entries[i].flags &= uint8_t(~Entry::kLocked);
    }
    LockSlotsIntoPalette(options, nullptr);
    // Sorted after the locked colours are in, so they take part, and before the extra entry is
    // appended, so that one stays out of the luminance order.
    SortEntries(0, m_paletteCount, [this](int32_t a, int32_t b) {
        return UExportColor::CompareLuminance(m_colors[a], m_colors[b]) < 0;
    });
    AppendExtraEntry();
    options.flagsB |= Options::kPaletteCurrent;
    options.builtPaletteType = Options::kPaletteAdaptive;
}
