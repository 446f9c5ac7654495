/*
 * Sets the defaults of the export records, picks a palette type from the stored colours and sorts
 * the palette slots. Both palette methods work on two parallel arrays, entries and colors, where
 * one index describes one slot in each, so a reorder has to move both. The constructors run Reset,
 * which gives plain fields without an initialiser in the header their first value. The colours and
 * paletteCount have to be filled in before a type is chosen or a sort is run, because Reset leaves
 * the count at 0.
 */
#include "document/export/export_options.h"

#include <algorithm>
#include <utility>

#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/color.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

namespace {

constexpr int16_t kDefaultWebSnapTolerance = 14;

// Alpha is ignored, so two slots that differ only in alpha sort as equal.
uint8_t LuminanceOf(uint32_t argb) noexcept {
    return UColor::Luminance(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
}

bool IsGrey(uint32_t argb) noexcept {
    const uint8_t red = uint8_t(argb >> 16);
    return red == uint8_t(argb >> 8) && red == uint8_t(argb);
}

}  // namespace

CDbExportOptions::CDbExportOptions() {
    // Clear covers what Reset leaves alone: pixelCount, slotNumber and the kCarried and kUnused
    // flags.
    for (CDbExportPaletteEntry& entry : entries)
        entry.Clear();
    Reset();
}

void CDbExportOptions::Reset() {
    format = kFormatGif;
    mccValue = 0;
    mctValue = 0;
    colorMode = 0;
    paletteType = kPaletteAdaptive;
    colorLimit = 128;
    levels = 6;
    ditherMode = 0;
    ditherAmount = 100;
    transparency = 0;
    for (CDbExportPaletteEntry& entry : entries) {
        entry.flags &= uint8_t(~(CDbExportPaletteEntry::kEdited | CDbExportPaletteEntry::kLocked |
                                 CDbExportPaletteEntry::kTransparent));
        entry.editedColor = 0xFFFFFFFF;
    }
    std::fill(std::begin(colors), std::end(colors), 0xFFFFFFFFu);
    paletteCount = 0;
    const CRkPrefs* prefs = UPrefs::GetLivePrefs();
    webSnapTolerance = prefs ? int16_t(prefs->GetLong(PrefKey(kPrefMirelleRange))) : kDefaultWebSnapTolerance;
    lossAmount = 0;
    frameList = nullptr;
    loopCount = 0;
    jpegQuality = 80;
    jpegSmoothing = 0;
    jpegSubsampling = 0;
    selectiveQuality = 90;
    selectiveEnabled = 0;
    selectiveKeepsText = 1;
    selectiveKeepsButtons = 0;
    scalePercent = 100;
    width = 0;
    height = 0;
    cropTop = 0;
    cropLeft = 0;
    cropBottom = 0;
    cropRight = 0;
    flagsA = kDefaultFlagsA;
    // Bits 5-7 are kept and the rest rebuilt, which also drops kPaletteCurrent: 0xF0 becomes 0xE7.
    // The constructor's call reads flagsB too, so the field needs its initialiser in the header.
    flagsB = uint8_t((flagsB & 0xE0) | kFlagAad | kFlagApl | kSnapToWeb);
    builtPaletteType = 0;
    sortMode = 0;
    paletteBuilt = 0;
    reservedText[0] = 0;
}

int32_t CDbExportOptions::GetUsedSlotCount() const noexcept {
    // A stored count of -1 gives 0 and 300 gives 256, which keeps the palette loops inside the
    // arrays.
    return std::clamp<int32_t>(paletteCount, 0, kPaletteSize);
}

void CDbExportOptions::ChoosePaletteFromColors() {
    // A second call returns here, since every branch below moves paletteType away from
    // kPaletteCustom.
    if (colorMode != 0 || paletteType != kPaletteCustom)
        return;
    const int32_t count = GetUsedSlotCount();
    bool allWeb = true;
    bool allGrey = true;
    for (int32_t i = 0; i < count; ++i) {
        allWeb = allWeb && !UColor::IsNonWebSafe(colors[i]);
        allGrey = allGrey && IsGrey(colors[i]);
    }
    // Web is tested before grey, so a palette of just black and white, which passes both tests,
    // becomes a web palette.
    if (count <= 0 || allWeb) {
        paletteType = kPaletteWeb;
        colorLimit = 216;
        flagsA |= kOptimizePalette;
        ditherMode = 1;
        ditherAmount = 100;
    } else if (allGrey) {
        paletteType = kPaletteGrey;
        // 10 greys give a limit of 64, 200 greys a limit of 200.
        colorLimit = int16_t(std::max(count, 64));
        flagsA |= kOptimizePalette;
        ditherMode = 0;
        ditherAmount = 0;
    } else {
        paletteType = kPaletteExact;
        colorLimit = 256;
        flagsA |= kOptimizePalette;
        flagsB |= kSnapToWeb;
        ditherMode = 0;
        ditherAmount = 0;
    }
}

void CDbExportOptions::SortPalette() {
    const int32_t count = GetUsedSlotCount();
    // The colour a slot shows: its edited colour when it was edited.
    const auto shown = [this](int32_t i) {
        return (entries[i].flags & CDbExportPaletteEntry::kEdited) ? entries[i].editedColor : colors[i];
    };
    const auto goesAfter = [&](int32_t i) {
        const bool unusedHere = (entries[i].flags & CDbExportPaletteEntry::kUnused) != 0;
        const bool unusedNext = (entries[i + 1].flags & CDbExportPaletteEntry::kUnused) != 0;
        if (unusedHere != unusedNext)
            return unusedHere;
        // The comparisons are strict, so equal neighbours stay put and the sort is stable.
        switch (sortMode) {
            case 1:
                return LuminanceOf(shown(i)) < LuminanceOf(shown(i + 1));
            case 2:
                return entries[i].pixelCount < entries[i + 1].pixelCount;
            default:
                return entries[i + 1].slotNumber < entries[i].slotNumber;
        }
    };
    // Each pass settles one more slot at the end. In mode 2, pixel counts 5, 9, 7 become 9, 7, 5
    // in the first pass. With fewer than two slots no pass runs.
    for (int32_t pass = 1; pass < count; ++pass)
        for (int32_t i = 0; i < count - pass; ++i)
            if (goesAfter(i)) {
                std::swap(entries[i], entries[i + 1]);
                std::swap(colors[i], colors[i + 1]);
            }
}

CDbSliceExportInfo::CDbSliceExportInfo() { Reset(); }

void CDbSliceExportInfo::Reset() {
    xfsValue = 0;
    htmlTemplateName = nullptr;
    imdText = nullptr;
    efbText = nullptr;
    efxText = nullptr;
    lssValue = 3;
    htmValue = 0;
    nysFlag = 1;
    gslFlag = 0;
    lsuFlag = 0;
    dsuFlag = 0;
    lsdFlag = 0;
    sixthFlag = 1;
    xmdValue = 0;
    trmFlag = 1;
    xadFlag = 1;
    encValue = 0;
    talValue = 0;
    tpwValue = 0;
    xtmFlag = 0;
    threeFlags[0] = threeFlags[1] = threeFlags[2] = 0;
    seventhText = nullptr;
}
