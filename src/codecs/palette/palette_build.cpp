/*
 * Builds the colour table of an indexed export image and later trims, sorts or recolours it.
 * BuildPalette settles the transparency mode, lets a builder chosen by palette type fill m_colors
 * and m_paletteCount, and ends with SyncOptionsPalette, which merges the user's flagged slots and
 * copies the result back into the options. The adaptive builder reads the feeder's rows twice,
 * first to quantize and then to move entries onto real pixel colours. Nearest-colour searches rely
 * on a hasher built from m_colors, so code that changes the colours drops it before the next
 * search.
 */
#include "codecs/palette/indexed_image.h"

#include <algorithm>
#include <vector>

#include "codecs/palette/export_color.h"
#include "codecs/palette/feeder_rows.h"
#include "codecs/palette/fixed_palettes.h"
#include "codecs/palette/variance_quantizer.h"
#include "framework/core/errors.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

namespace {

using Entry = CDbExportPaletteEntry;
using Options = CDbExportOptions;

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int32_t kQuantizerBits = 5;
constexpr uint32_t kQuantizerFlags = 2;
// Pixels at or below this alpha are left out of an adaptive palette when the
// export has transparency.
constexpr uint32_t kSkippedAlpha = 16;
// A canvas colour this near an adaptive entry replaces it.
constexpr uint32_t kCanvasSnapDistance = 364;
// Refinement moves an entry only onto pixels this near.
constexpr uint32_t kRefineDistance = 108;
// Lies above every distance RefineEntry accepts, so the first pixel near enough to an entry
// replaces its starting colour.
constexpr uint32_t kNoDistance = 0xFFFFF;
// A transparent slot marks an entry this near; a background farther than
// kBackgroundAppendDistance gets an entry of its own.
constexpr uint32_t kTransparentSlotDistance = 626;
// One test is "below 626" and the other "above 625", so they share a boundary: a distance of 625
// is near for both.
constexpr uint32_t kBackgroundAppendDistance = 625;

// c5 = round(c x 31 / 255); no c lies exactly half way.
uint8_t FiveBits(uint32_t channel) noexcept {
    // Adding 127 before the division rounds to nearest: 4 gives 251 / 255 = 0, 5 gives 282 / 255 =
    // 1, and 255 gives 31.
    return uint8_t((channel * 31 + 127) / 255);
}

bool IsGreyColor(uint32_t color) noexcept {
    return (color >> 16 & 0xFF) == (color >> 8 & 0xFF) && (color >> 8 & 0xFF) == (color & 0xFF);
}

bool IsLockedSlot(const Entry& entry) noexcept {
    return (entry.flags & Entry::kLocked) != 0;
}

}  // namespace

bool CDb8BitImage::BuildPalette(CDbExportOptions& options, CProgressIndicator* progress) {
    m_limited = false;
    m_transparency = options.transparency >= kTransparencyNone && options.transparency <= kTransparencyAlphaLevels
                         ? options.transparency
                         : kTransparencyNone;
    // Index transparency needs a slot that asks for it or a mostly opaque background to match.
    // With neither, an image that has transparent pixels gets an extra entry instead.
    if (m_transparency == kTransparencyIndex && (m_background >> 24) < 128) {
        bool slotAsks = false;
        for (int32_t i = 0; i < options.GetUsedSlotCount(); ++i)
            slotAsks = slotAsks || (options.entries[i].flags & Entry::kTransparent) != 0;
        if (!slotAsks && m_hasTransparentPixels)
            m_transparency = kTransparencyExtraEntry;
    }
    m_adaptive = m_grey = m_given = m_alphaLevelPalette = false;
    m_levels = 0;
    DropHasher();
    if (options.flagsB & Options::kPaletteCurrent) {
        TakeOptionsPalette(options);
    } else {
        ResetEntryState();
        options.flagsB &= uint8_t(~Options::kPaletteCurrent);
        BuildPaletteByType(options, progress);
    }
    if (m_given) {
        // Transparent entries are left out of the test, as their colour is not seen.
        // SyncOptionsPalette reads m_grey, so it has to be settled first.
        bool grey = true;
        for (int32_t i = 0; i < m_paletteCount; ++i)
            if ((m_colors[i] >> 24) != 0 && !IsGreyColor(m_colors[i]))
                grey = false;
        m_grey = grey;
    }
    ResetEntryState();
    const bool appended = SyncOptionsPalette(options);
    options.paletteBuilt = 1;
    // The other types report the size they really have as the limit. An exact build that fell back
    // to adaptive has had its paletteType rewritten by now and keeps its limit.
    if (options.colorLimit > m_paletteCount && options.paletteType != Options::kPaletteAdaptive &&
        options.paletteType != Options::kPaletteGrey)
        options.colorLimit = m_paletteCount;
    return appended;
}

// The stored palette: its count comes from the record, held to 0..256.
void CDb8BitImage::TakeOptionsPalette(const CDbExportOptions& options) {
    DropHasher();
    for (int32_t i = 0; i < kPaletteSize; ++i)
        m_colors[i] = options.colors[i] | kOpaque;
    m_given = true;
    m_paletteCount = int16_t(options.GetUsedSlotCount());
    // A full palette has no place for an extra entry, so an existing one must serve. This has to
    // be decided before AppendExtraEntry runs.
    if (m_transparency == kTransparencyExtraEntry && m_paletteCount >= kPaletteSize)
        m_transparency = kTransparencyIndex;
    AppendExtraEntry();
}

void CDb8BitImage::BuildPaletteByType(CDbExportOptions& options, CProgressIndicator* progress) {
    switch (options.paletteType) {
    case Options::kPaletteCustom:
        TakeOptionsPalette(options);
        return;
    case Options::kPaletteUniform:
        BuildUniformPalette(options.levels);
        return;
    case Options::kPaletteGrey:
        BuildGreyPalette(options.colorLimit - (m_transparency == kTransparencyExtraEntry ? 1 : 0));
        return;
    case 4:
    case 5: {
        uint32_t table[kPaletteSize];
        if (options.paletteType == 4)
            UExportPalette::FillWebTable(table);
        else
            UExportPalette::FillSystemTable(table);
        // Both tables fill all 256 places, which rules out an extra entry here too.
        std::copy(table, table + kPaletteSize, m_colors);
        m_paletteCount = kPaletteSize;
        m_given = true;
        if (m_transparency == kTransparencyExtraEntry)
            m_transparency = kTransparencyIndex;
        return;
    }
    case Options::kPaletteWeb:
        BuildUniformPalette(6);
        return;
    case Options::kPaletteAdaptive:
        BuildForcedAdaptive(options, progress);
        return;
    default:
        // Tries to keep every colour first. If there are too many, the options are switched to
        // adaptive, so that they name the palette that was really built.
        if (BuildExactPalette(options)) {
            options.colorLimit = kPaletteSize;
            if (m_transparency == kTransparencyExtraEntry && m_paletteCount == kPaletteSize)
                m_transparency = kTransparencyIndex;
            return;
        }
        options.paletteType = Options::kPaletteAdaptive;
        options.colorLimit = kPaletteSize;
        BuildForcedAdaptive(options, progress);
        return;
    }
}

// Black and white go in as locked slots for the duration of the build.
void CDb8BitImage::BuildForcedAdaptive(CDbExportOptions& options, CProgressIndicator* progress) {
    const bool preferred = UPrefs::GetLiveBool(PrefKey(kPrefBlackAndWhiteForBrevant), false);
    const bool force =
        preferred || (options.format == Options::kFormatBlackWhitePalette && !(options.flagsB & Options::kSnapToWeb));
    int32_t forced[2] = {-1, -1};
    if (force) {
        const int32_t used = options.GetUsedSlotCount();
        // From 254 used slots on, the first two without an edited, locked or transparent flag are
        // taken over. Below that two are appended: 10 used slots give 10 and 11. A place not found
        // stays -1 and is skipped.
        if (used >= kPaletteSize - 2) {
            int32_t found = 0;
            for (int32_t i = 0; i < kPaletteSize && found < 2; ++i)
                if ((options.entries[i].flags & (Entry::kEdited | Entry::kLocked | Entry::kTransparent)) == 0)
                    forced[found++] = i;
        } else {
            forced[0] = used;
            forced[1] = used + 1;
        }
        const uint32_t colors[2] = {kWhite, kBlack};
        for (int k = 0; k < 2; ++k) {
            const int32_t slot = forced[k];
            if (slot < 0)
                continue;
            // A slot past the used ones may hold old state, so it is cleared and the count raised
            // to include it; otherwise the build would not look at it.
            if (slot >= options.GetUsedSlotCount()) {
                options.entries[slot].Clear();
                options.entries[slot].slotNumber = int16_t(slot);
                options.paletteCount = int16_t(slot + 1);
            }
            options.colors[slot] = colors[k];
            options.entries[slot].flags |= Entry::kLocked;
        }
    }
    // Takes back the lock but leaves the colours in the options. It must run on failure as well,
    // since the options outlive the build and the slots would stay locked.
    const auto unlockForced = [&] {
        for (int32_t slot : forced)
            if (slot >= 0)
                options.entries[slot].flags &= uint8_t(~Entry::kLocked);
    };
    const int32_t room = options.colorLimit - (m_transparency == kTransparencyExtraEntry ? 1 : 0);
    try {
        if (options.format == Options::kFormatAlphaPalette && m_transparency == kTransparencyAlphaLevels)
            BuildAlphaLevelPalette(room, 15, options, progress);
        else
            BuildAdaptivePalette(room, options, progress);
    } catch (...) {
        unlockForced();
        m_dirty = true;
        throw;
    }
    unlockForced();
}

bool CDb8BitImage::BuildExactPalette(const CDbExportOptions& options) {
    std::vector<uint32_t> found;
    found.reserve(kPaletteSize);
    // Keeps found sorted, so a repeated colour is seen by binary search. It answers false only for
    // a new colour when 256 are already held.
    const auto add = [&found](uint32_t color) {
        const auto at = std::lower_bound(found.begin(), found.end(), color);
        if (at != found.end() && *at == color)
            return true;
        if (found.size() == size_t(kPaletteSize))
            return false;
        found.insert(at, color);
        return true;
    };
    for (int32_t i = 0; i < options.GetUsedSlotCount(); ++i)
        if (IsLockedSlot(options.entries[i]))
            add(options.colors[i] | kOpaque);
    bool fits = true;
    // Over a visible background, pixels that are not opaque count with their blended colour.
    // Without one they keep their alpha, so one colour at two alpha values takes two entries.
    const bool composite = (m_background >> 24) != 0;
    ForEachFeederRow(m_feeder.Get(), GetExportRect(), false, nullptr, [&](const uint32_t* row, int32_t width, int32_t) {
        uint32_t last = 0;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = row[x];
            if (composite && (pixel >> 24) != 0xFF)
                pixel = UExportColor::CompositeOver(pixel, m_background) | kOpaque;
            // Runs of one colour skip the search. The test on x keeps a first pixel of value 0
            // from being taken for a repeat.
            if (x > 0 && pixel == last)
                continue;
            last = pixel;
            if (!add(pixel)) {
                fits = false;
                return false;
            }
        }
        return true;
    });
    if (m_feeder)
        m_feeder->EndRows();
    // Nothing has been written to the palette yet, so the caller can go straight on to an adaptive
    // build.
    if (!fits)
        return false;
    DropHasher();
    std::copy(found.begin(), found.end(), m_colors);
    m_paletteCount = int16_t(found.size());
    SortEntries(0, m_paletteCount, [this](int32_t a, int32_t b) {
        return UExportColor::CompareLuminance(m_colors[a], m_colors[b]) < 0;
    });
    AppendExtraEntry();
    return true;
}

// The quantizer keeps its state between the start, add and finish calls, so a build that breaks
// off in between has to release it before the error goes on.
void CDb8BitImage::BuildAdaptivePalette(int32_t colors, const CDbExportOptions& options,
                                        CProgressIndicator* progress) {
    try {
        RunAdaptiveBuild(colors, options, progress);
    } catch (...) {
        m_dirty = true;
        UVarianceQuantizer::Release();
        throw;
    }
}

void CDb8BitImage::RunAdaptiveBuild(int32_t colors, const CDbExportOptions& options, CProgressIndicator* progress) {
    const int32_t tolerance = (options.flagsB & Options::kSnapToWeb) ? options.webSnapTolerance / 2 : 3;
    // The wanted count also makes room for every locked slot, but never for
    // more entries than the palette holds beside the extra one.
    const int32_t room = RoomForEntries();
    colors = std::min(std::max(std::clamp(colors, 2, room), CountLockedSlots(options)), room);
    m_adaptive = true;
    DropHasher();
    // Alpha levels store colour and alpha separately, so there the colour must not be mixed with
    // the background.
    const bool composite = (m_background >> 24) != 0 && m_transparency != kTransparencyAlphaLevels;
    // Both passes send pixels through this step, so refinement compares entries with the same
    // colours the quantizer was given.
    const auto prepare = [&](uint32_t pixel) {
        if (composite && (pixel >> 24) != 0xFF)
            pixel = UExportColor::CompositeOver(pixel, m_background);
        return UExportColor::SnapToWebSafe(pixel, tolerance);
    };
    const FRect rect = GetExportRect();

    // The quantizer is called in three stages: once to start, once per row with that row's pixels,
    // and once to finish, which fills map and returns the number of entries made.
    UVarianceQuantizer::ColorMap map;
    UVarianceQuantizer::Run(nullptr, nullptr, nullptr, 0, map, colors, kQuantizerBits, kQuantizerFlags,
                            UVarianceQuantizer::kModeStart);
    std::vector<uint8_t> planes[3];
    ForEachFeederRow(m_feeder.Get(), rect, true, progress, [&](const uint32_t* row, int32_t width, int32_t) {
        for (auto& plane : planes)
            plane.clear();
        for (int32_t x = 0; x < width; ++x) {
            if (m_transparency != kTransparencyNone && (row[x] >> 24) <= kSkippedAlpha)
                continue;
            const uint32_t pixel = prepare(row[x]);
            planes[0].push_back(FiveBits(pixel >> 16 & 0xFF));
            planes[1].push_back(FiveBits(pixel >> 8 & 0xFF));
            planes[2].push_back(FiveBits(pixel & 0xFF));
        }
        UVarianceQuantizer::Run(planes[0].data(), planes[1].data(), planes[2].data(), uint32_t(planes[0].size()),
                                map, colors, kQuantizerBits, kQuantizerFlags, UVarianceQuantizer::kModeAdd);
        return true;
    });
    const int32_t made = UVarianceQuantizer::Run(nullptr, nullptr, nullptr, 0, map, colors, kQuantizerBits,
                                                 kQuantizerFlags, UVarianceQuantizer::kModeFinish);
    m_paletteCount = int16_t(std::min(made, room));
    for (int32_t i = 0; i < m_paletteCount; ++i)
        m_colors[i] = kOpaque | uint32_t(map[0][i]) << 16 | uint32_t(map[1][i]) << 8 | map[2][i];

    const uint32_t canvas = m_feeder ? m_feeder->GetCanvasColor() : 0;
    if ((canvas >> 24) != 0 && m_paletteCount > 0) {
        const int32_t entry = FindUnlockedIndex(canvas);
        if (entry >= 0 && UExportColor::SquaredRgbDistance(canvas, m_colors[entry]) < kCanvasSnapDistance)
            m_colors[entry] = canvas | kOpaque;
    }
    // An image whose pixels were all skipped may yield too few entries, so white fills the palette
    // up to two.
    while (m_paletteCount < 2)
        m_colors[m_paletteCount++] = kWhite;
    for (int32_t i = 0; i < m_paletteCount; ++i)
        m_colors[i] = UExportColor::SnapToWebSafe(m_colors[i], tolerance);
    DropHasher();

    uint32_t best[kPaletteSize];
    // Refined colours are gathered in m_workColors while m_colors stays as it is. Pixels are thus
    // matched against the same entries through the whole second pass, whatever order they come in.
    for (int32_t i = 0; i < m_paletteCount; ++i) {
        m_workColors[i] = m_colors[i];
        m_entries[i].flags &= uint8_t(~Entry::kLocked);
        best[i] = kNoDistance;
    }
    LockSlotsIntoPalette(options, best);

    // One cache can serve the whole pass, because RefineEntry changes m_workColors but not
    // m_colors.
    CColorIndexCache cache;
    ForEachFeederRow(m_feeder.Get(), rect, true, progress, [&](const uint32_t* row, int32_t width, int32_t) {
        for (int32_t x = 0; x < width; ++x)
            RefineEntry(prepare(row[x]), cache, best);
        return true;
    });
    for (int32_t i = 0; i < m_paletteCount; ++i)
        m_colors[i] = m_workColors[i] | kOpaque;
    // Rebuilt rather than refreshed, so the nearest search stays exact.
    DropHasher();
    AppendExtraEntry();
}

// Each locked slot takes the place of its nearest unlocked entry; a slot
// with no unlocked entry left is appended later by SyncOptionsPalette.
void CDb8BitImage::LockSlotsIntoPalette(const CDbExportOptions& options, uint32_t* bestDistances) {
    for (int32_t slot = 0; slot < options.GetUsedSlotCount(); ++slot) {
        if (!IsLockedSlot(options.entries[slot]))
            continue;
        const uint32_t color = options.colors[slot] | kOpaque;
        const int32_t entry = FindUnlockedIndex(color);
        if (entry < 0 || entry >= m_paletteCount || IsLocked(entry))
            continue;
        // Both arrays get the colour, because the end of the adaptive build copies m_workColors
        // back over m_colors. The hasher is dropped inside the loop so that the next slot's search
        // sees the change.
        m_colors[entry] = m_workColors[entry] = color;
        DropHasher();
        if (bestDistances)
            bestDistances[entry] = 0;
        // From here on neither a later slot nor RefineEntry can take this entry.
        m_entries[entry].flags |= Entry::kLocked;
    }
}

void CDb8BitImage::RefineEntry(uint32_t color, CColorIndexCache& cache, uint32_t* bestDistances) {
    const int32_t entry = MapColor(color, cache);
    if (entry < 0 || entry >= m_paletteCount || (m_colors[entry] >> 24) < kSkippedAlpha || IsLocked(entry))
        return;
    const uint32_t distance = UExportColor::SquaredRgbDistance(color, m_colors[entry]);
    if (distance >= kRefineDistance)
        return;
    const bool webPixel = UExportColor::IsWebSafe(color);
    const bool webWork = UExportColor::IsWebSafe(m_workColors[entry]);
    // A web-safe pixel replaces a colour that is not web-safe even from farther away: one at
    // distance 40 beats a plain one at 5. A plain pixel cannot replace a web-safe colour at all.
    // Between two of the same kind the nearer wins, and on a tie the earlier one stays.
    if (!(webPixel && !webWork)) {
        if (!webPixel && webWork)
            return;
        if (distance >= bestDistances[entry])
            return;
    }
    m_workColors[entry] = color;
    bestDistances[entry] = distance;
}

void CDb8BitImage::BuildAlphaLevelPalette(int32_t colors, int32_t levels, const CDbExportOptions& options,
                                          CProgressIndicator* progress) {
    // No levels means no transparency, and a single level is what an extra transparent entry
    // already gives. Only two or more levels need colours paired with alpha.
    if (levels < 1) {
        m_transparency = kTransparencyNone;
    } else if (levels == 1) {
        m_transparency = kTransparencyExtraEntry;
    } else {
        m_transparency = kTransparencyAlphaLevels;
        levels = std::min(levels, 15);
        colors = std::min(colors, levels == 2 ? 245 : levels == 3 ? 231 : 200);
    }
    BuildAdaptivePalette(colors, options, progress);
    if (m_transparency != kTransparencyAlphaLevels)
        return;
    try {
        std::vector<uint32_t> counters(size_t(kPaletteSize) * size_t(levels), 0);
        ForEachFeederRow(m_feeder.Get(), GetExportRect(), false, progress,
                         [&](const uint32_t* row, int32_t width, int32_t) {
                             for (int32_t x = 0; x < width; ++x) {
                                 // Rounds alpha to a level. With 15 levels, alpha 8 gives 248 /
                                 // 255 = 0 and is not counted, alpha 9 gives 263 / 255 = 1, and
                                 // 255 gives 15.
                                 const int32_t level = int32_t(((row[x] >> 24) * uint32_t(levels) + 128) / 255);
                                 if (level == 0)
                                     continue;
                                 const int32_t entry = FindIndex(row[x]);
                                 if (entry >= 0 && entry < kPaletteSize)
                                     ++counters[size_t(level - 1) * kPaletteSize + size_t(entry)];
                             }
                             return true;
                         });
        uint32_t opaque[kPaletteSize];
        // The loop below writes pairs into m_colors while it still needs the adaptive colours, so
        // it reads them from this copy.
        std::copy(m_colors, m_colors + kPaletteSize, opaque);
        DropHasher();
        m_colors[0] = kBlankColor;
        m_entries[0].Clear();
        int32_t made = 1;
        while (made < kPaletteSize) {
            // Each round takes the most used pair of colour and level and zeroes its counter so
            // that it is not met again. It ends when 256 entries are made or no used pair is left.
            const auto largest = std::max_element(counters.begin(), counters.end());
            if (*largest == 0)
                break;
            *largest = 0;
            const size_t at = size_t(largest - counters.begin());
            // Undoes the counter's position: 775 is 3 x 256 + 7, so entry 7 at level 4. With 15
            // levels its alpha is (1020 + 6) / 15 = 68, and level 15 gives 255.
            const uint32_t entry = uint32_t(at % kPaletteSize);
            const uint32_t level = uint32_t(at / kPaletteSize) + 1;
            const uint32_t alpha = (level * 255 + uint32_t(levels / 2) - 1) / uint32_t(levels);
            m_colors[made] = (opaque[entry] & 0x00FFFFFFu) | alpha << 24;
            m_entries[made].Clear();
            m_sourceSlots[made] = int16_t(made);
            ++made;
        }
        m_paletteCount = int16_t(made);
        m_alphaLevels = int16_t(levels);
        m_alphaLevelPalette = true;
        // Mode 0 makes SortPalette do nothing, so the order by alpha set here is kept.
        m_sortMode = 0;
        SortEntries(0, m_paletteCount, [this](int32_t a, int32_t b) {
            const uint32_t alphaA = m_colors[a] >> 24;
            const uint32_t alphaB = m_colors[b] >> 24;
            if (alphaA != alphaB)
                return alphaA < alphaB;
            return UExportColor::CompareLuminance(m_colors[a], m_colors[b]) < 0;
        });
    } catch (...) {
        m_dirty = true;
        throw;
    }
}

// Drops unused and repeated entries, then cuts the least used ones if more than maximum remain. It
// answers true only when such a cut was made. Adaptive palettes without alpha levels were built to
// a wanted size and are left as they are.
bool CDb8BitImage::LimitByPopularity(int32_t maximum) {
    if (maximum < 2)
        maximum = kPaletteSize;
    m_limited = true;
    if (m_adaptive && m_transparency != kTransparencyAlphaLevels)
        return false;
    // With alpha levels entry 0 is the blank one and takes no part in merging or sorting.
    const int32_t first = m_transparency == kTransparencyAlphaLevels ? 1 : 0;
    int32_t kept = first;
    for (int32_t i = first; i < m_paletteCount; ++i) {
        const bool locked = IsLocked(i);
        if (m_entries[i].pixelCount == 0 && !locked)
            continue;
        // Two locked entries of one colour both stay, since each belongs to a slot of its own.
        // Otherwise the first one is kept and inherits the lock.
        int32_t same = -1;
        for (int32_t j = first; j < kept && same < 0; ++j)
            if (m_colors[j] == m_colors[i] && !(locked && IsLocked(j)))
                same = j;
        if (same >= 0) {
            m_entries[same].flags |= uint8_t(m_entries[i].flags & Entry::kLocked);
            continue;
        }
        // kept is at most i, so the move lands on a place that has already been dealt with.
        if (kept != i)
            MoveEntry(i, kept);
        ++kept;
    }
    DropHasher();
    if (kept < 2)
        kept = m_transparency == kTransparencyExtraEntry ? std::max(kept, 1) : 2;
    int32_t locked = 0;
    for (int32_t i = first; i < kept; ++i)
        locked += IsLocked(i) ? 1 : 0;
    // Locked entries raise the maximum: 20 of them with a maximum of 16 ask for 20, as far as the
    // palette has room.
    maximum = std::min(std::max(maximum, locked), RoomForEntries());
    if (kept <= maximum) {
        m_paletteCount = int16_t(kept);
        AppendExtraEntry();
        SortPalette();
        return false;
    }
    SortEntries(first, kept, [this](int32_t a, int32_t b) {
        const auto weight = [this](int32_t i) {
            // The bonus of 268435455 puts locked entries ahead of others unless those have that
            // many more pixels. The 64-bit sum keeps a large count from overflowing.
            return int64_t(m_entries[i].pixelCount) + (IsLocked(i) ? 0x0FFFFFFF : 0);
        };
        return weight(a) > weight(b);
    });
    m_paletteCount = int16_t(maximum);
    SortPalette();
    AppendExtraEntry();
    return true;
}

void CDb8BitImage::SortPalette() {
    const int32_t first = m_transparency == kTransparencyAlphaLevels ? 1 : 0;
    // Any mode other than 1 and 2 leaves the order alone.
    if (m_sortMode == 1)
        SortEntries(first, m_paletteCount, [this](int32_t a, int32_t b) {
            return UExportColor::CompareLuminance(m_colors[a], m_colors[b]) < 0;
        });
    else if (m_sortMode == 2)
        SortEntries(first, m_paletteCount,
                    [this](int32_t a, int32_t b) { return m_entries[a].pixelCount > m_entries[b].pixelCount; });
}

// Gives edited entries their new colours and gathers the old and new values, so that the pixels
// are rewritten in one pass at the end instead of once per edit.
void CDb8BitImage::ApplyEditedColors() {
    uint32_t oldColors[kPaletteSize];
    uint32_t newColors[kPaletteSize];
    int32_t changed = 0;
    for (int32_t i = 0; i < m_paletteCount; ++i) {
        if (!(m_entries[i].flags & Entry::kEdited))
            continue;
        const uint32_t old = m_colors[i];
        const uint32_t edited = m_entries[i].editedColor;
        m_colors[i] = m_workColors[i] = edited;
        // When another entry already has the new colour, its pixels are credited to the edited
        // one, with the sum held at INT32_MAX. The other is left at zero and so counts as unused.
        for (int32_t j = 0; j < m_paletteCount; ++j)
            if (j != i && m_colors[j] == edited) {
                m_entries[i].pixelCount = int32_t(
                    std::min<int64_t>(int64_t(m_entries[i].pixelCount) + m_entries[j].pixelCount, INT32_MAX));
                m_entries[j].pixelCount = 0;
            }
        if (old != edited) {
            oldColors[changed] = old;
            newColors[changed] = edited;
            ++changed;
        }
    }
    if (changed > 0)
        ReplaceColors(oldColors, newColors, changed);
}

void CDb8BitImage::ReplaceColors(const uint32_t* oldColors, const uint32_t* newColors, int32_t count) {
    count = std::clamp(count, 0, kPaletteSize);
    if (count == 0)
        return;
    const auto replace = [&](uint32_t color) {
        // The first matching pair wins and its result is not looked up again. The whole value is
        // compared, so a colour with another alpha does not match.
        for (int32_t k = 0; k < count; ++k)
            if (color == oldColors[k])
                return newColors[k];
        return color;
    };
    const int32_t width = m_pixelRect.right - m_pixelRect.left;
    if (width > 0) {
        CImageLineAccessor rows{TRkPtr<CDbImage>(this)};
        std::vector<uint32_t> row(static_cast<size_t>(width));
        for (int32_t y = m_pixelRect.top; y < m_pixelRect.bottom; ++y) {
            rows.ReadLine(y, row.data(), m_pixelRect.left, width);
            for (uint32_t& pixel : row)
                pixel = replace(pixel);
            rows.WriteLine(y, row.data(), m_pixelRect.left, width);
        }
    }
    // Entries that share an old colour change along with the pixels, so both stay in step.
    for (int32_t i = 0; i < m_paletteCount; ++i)
        m_colors[i] = replace(m_colors[i]);
    DropHasher();
}

// Goes through the flagged slots and finds each one's entry in the new palette, appending where a
// locked colour is missing. It then settles the transparent entry and overwrites the options with
// the result. The answer tells whether an entry was appended.
bool CDb8BitImage::SyncOptionsPalette(CDbExportOptions& options) {
    bool appended = false;
    int32_t firstAsking = -1;
    bool matched = false;
    for (int32_t slot = 0; slot < options.GetUsedSlotCount(); ++slot) {
        Entry& state = options.entries[slot];
        if ((state.flags & (Entry::kEdited | Entry::kLocked | Entry::kTransparent | Entry::kCarried)) == 0)
            continue;
        if (options.transparency == kTransparencyNone)
            state.flags &= uint8_t(~Entry::kTransparent);
        const uint32_t color = options.colors[slot] | kOpaque;
        const bool locked = IsLockedSlot(state);
        // A grey palette ignores coloured slots unless they are locked; a locked one ends its
        // being grey.
        if (m_grey && !IsGreyColor(color)) {
            if (!locked)
                continue;
            m_grey = false;
        }
        const int32_t entry = FindIndex(color);
        if (locked && (entry < 0 || m_colors[entry] != color)) {
            // AppendEntry stands first in the expression so that it still runs once appended is
            // true.
            appended = AppendEntry(color, state, slot) || appended;
            continue;
        }
        if (locked)
            m_entries[entry].flags |= Entry::kLocked;
        if ((state.flags & Entry::kTransparent) && m_transparency != kTransparencyNone) {
            // The first slot that asks is remembered even when no entry is near, because it may
            // have to be appended below.
            if (firstAsking < 0)
                firstAsking = slot;
            if (entry >= 0 && UExportColor::SquaredRgbDistance(color, m_colors[entry]) < kTransparentSlotDistance) {
                m_entries[entry].flags |= uint8_t(Entry::kTransparent | (state.flags & Entry::kCarried));
                matched = true;
            }
        }
        if (entry >= 0 && m_colors[entry] == color) {
            m_entries[entry].flags |= uint8_t(state.flags & (Entry::kCarried | Entry::kEdited));
            if (state.flags & Entry::kEdited)
                m_entries[entry].editedColor = state.editedColor | kOpaque;
        }
    }
    if (m_transparency == kTransparencyIndex) {
        if (firstAsking >= 0) {
            if (!matched) {
                // No entry was near enough to a slot that asked, so the first such slot's colour
                // is added. If that fails, transparency is given up.
                if (AppendEntry(options.colors[firstAsking] | kOpaque, options.entries[firstAsking], firstAsking))
                    appended = true;
                else
                    m_transparency = kTransparencyNone;
            }
        } else if (m_paletteCount > 0) {
            const uint32_t background = m_background | kOpaque;
            int32_t entry = FindIndex(background);
            // Without a slot that asks, the background's nearest entry becomes the transparent
            // one. A distant match gets a new entry first, and if none can be added the distant
            // one is used after all.
            if (UExportColor::SquaredRgbDistance(background, m_colors[entry]) > kBackgroundAppendDistance) {
                Entry fresh;
                fresh.slotNumber = m_paletteCount;
                if (AppendEntry(background, fresh, m_paletteCount)) {
                    entry = m_paletteCount - 1;
                    appended = true;
                }
            }
            m_entries[entry].flags |= Entry::kTransparent;
            options.entries[entry].flags |= Entry::kTransparent;
        }
    }
    // Alpha is cleared only after the matching above, which compares opaque colours. The edited
    // colour is cleared too, or ApplyEditedColors would make the entry opaque again.
    if (m_transparency != kTransparencyNone)
        for (int32_t i = 0; i < m_paletteCount; ++i)
            if (m_entries[i].flags & Entry::kTransparent) {
                m_colors[i] &= 0x00FFFFFFu;
                if (m_entries[i].flags & Entry::kEdited)
                    m_entries[i].editedColor &= 0x00FFFFFFu;
            }
    DropHasher();
    // The options now describe the palette as built, including a transparency mode that was
    // changed on the way.
    options.transparency = m_transparency;
    options.paletteCount = m_paletteCount;
    std::copy(m_colors, m_colors + kPaletteSize, options.colors);
    std::copy(m_entries, m_entries + kPaletteSize, options.entries);
    std::fill(std::begin(m_workColors), std::end(m_workColors), 0xFFFFFFFFu);
    return appended;
}
