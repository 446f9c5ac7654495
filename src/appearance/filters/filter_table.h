/*
 * One compile-time row for each built-in filter, indexed by EPixelFilterRow. A filter passes its
 * row number to its base class when it is constructed, and the factory switches on the same
 * numbers, so enum, array and factory describe one set and have to grow together. The assertions
 * at the end catch a count that no longer fits.
 */
#pragma once

#include <cstdint>

#include "framework/core/guid.h"

// The eighteen built-in pixel filters, in the order engine start-up creates
// and registers them. Name and category are string ids of the resource
// module. Every filter answers true to GetTraitA; the flags give the other
// answers, and whether Apply hands the run function the filter's own
// dictionary (otherwise null).
struct CPixelFilterInfo {
    const char* className;
    RkGuid classId;
    uint32_t nameId;
    // Filters may share a category: invert, brightness, levels, auto levels, hue and curves all
    // carry 10946.
    uint32_t categoryId;
    // Independent of appliesOwnParams: the two sharpen rows have no editable parameters and still
    // need their dictionary.
    bool hasEditableParams;
    // Set for six rows, each of which also has editable parameters.
    bool traitB;
    // Set for the invert row alone.
    bool lastRunCoveredImage;
    // Must be true for a filter whose run function reads settings. With false on the sharpen rows
    // the amount would be missing and read as 1, and both would give the same picture.
    bool appliesOwnParams;
};

constexpr int32_t kPixelFilterCount = 18;

// The values are array indices counted from 0. A row put in the middle shifts the ones after it,
// so its table entry has to go to the same place.
enum EPixelFilterRow : int32_t {
    kFilterFindEdge,
    kFilterInvert,
    kFilterBlur,
    kFilterBlurMore,
    kFilterSharpen,
    kFilterSharpenMore,
    kFilterGaussianBlur,
    kFilterMotionBlur,
    kFilterAddNoise,
    kFilterRadialBlur,
    kFilterZoomBlur,
    kFilterUnsharpMask,
    kFilterCreateAlpha,
    kFilterBrightness,
    kFilterLevels,
    kFilterAutoLevels,
    kFilterHue,
    kFilterCurves,
};

// Rows are matched to the enum by position only; two swapped entries still compile and would give
// each filter the other's id, names and flags.
inline constexpr CPixelFilterInfo kPixelFilters[kPixelFilterCount] = {
    {"CFindEdgeFilter", {0xFC7093F1, 0xF95C, 0x11D0, {0x8B, 0xE2, 0x00, 0xA0, 0x24, 0xCD, 0xC0, 0x39}}, 10538,
     10539, false, false, false, false},
    {"CInvertFilter", {0xD2541291, 0x70D6, 0x11D1, {0x8C, 0x80, 0x00, 0xA0, 0x24, 0xCD, 0xC0, 0x39}}, 10549, 10946,
     false, false, true, false},
    {"CBlurFilter", {0xF1CFCE41, 0x718E, 0x11D1, {0x8C, 0x82, 0x00, 0xA0, 0x24, 0xCD, 0xC0, 0x39}}, 10551, 10552,
     false, false, false, false},
    {"CBlurMoreFilter", {0xF1CFCE42, 0x718E, 0x11D1, {0x8C, 0x82, 0x00, 0xA0, 0x24, 0xCD, 0xC0, 0x39}}, 10553,
     10555, false, false, false, false},
    {"CSharpenFilter", {0xC20952B1, 0xFC76, 0x11D0, {0x8B, 0xE7, 0x00, 0xA0, 0x24, 0xCD, 0xC0, 0x39}}, 10540, 10541,
     false, false, false, true},
    {"CSharpenMoreFilter", {0x1F2F2591, 0x9DB7, 0x11D1, {0x8C, 0xAD, 0x00, 0xA0, 0x24, 0xCD, 0xC0, 0x39}}, 10560,
     10561, false, false, false, true},
    {"CGaussianBlurFilter", {0xD04EF8C0, 0x71B3, 0x11D1, {0x8C, 0x82, 0x00, 0xA0, 0x24, 0xCD, 0xC0, 0x39}}, 10558,
     10559, true, true, false, true},
    {"CMotionBlurFilter", {0x538016B6, 0xFFD6, 0x418F, {0xA1, 0x0C, 0x59, 0x0E, 0x6E, 0xE8, 0x41, 0xAE}}, 12149,
     12150, true, true, false, true},
    {"CAddNoiseFilter", {0xE4C0F4BC, 0xC0A3, 0x4CB3, {0xB3, 0x51, 0x38, 0x22, 0x02, 0x7E, 0x4D, 0x9F}}, 12151, 12152,
     true, true, false, true},
    {"CRadialBlurFilter", {0xD1C33142, 0x2AD8, 0x4215, {0xA3, 0x9F, 0xC5, 0xD9, 0x34, 0xC8, 0xFC, 0x0C}}, 12153,
     12154, true, true, false, true},
    {"CZoomBlurFilter", {0x94DBD663, 0x9B2E, 0x44BF, {0x80, 0x64, 0xAB, 0x6E, 0xFD, 0xD2, 0xD3, 0x27}}, 12155, 12156,
     true, true, false, true},
    {"CUnsharpMaskFilter", {0xF1CFCE44, 0x718E, 0x11D1, {0x8C, 0x82, 0x00, 0xA0, 0x24, 0xCD, 0xC0, 0x39}}, 10556,
     10557, true, true, false, true},
    {"CCreateAlphaFilter", {0x2932D5A2, 0xCA48, 0x11D1, {0x85, 0x61, 0x00, 0x05, 0x02, 0x70, 0x18, 0x50}}, 10562,
     10563, false, false, false, false},
    {"CBrightnessFilter", {0x3439B08C, 0x1921, 0x11D3, {0x9B, 0xDE, 0x00, 0xE0, 0x29, 0x10, 0xD5, 0x80}}, 10726,
     10946, true, false, false, true},
    {"CLevelsFilter", {0xD04EF8C2, 0x71B5, 0x11D1, {0x8C, 0x82, 0x00, 0xA0, 0x24, 0xCD, 0xC0, 0x39}}, 10545, 10946,
     true, false, false, true},
    {"CAutoLevelsFilter", {0xD04EF8C1, 0x71B4, 0x11D1, {0x8C, 0x82, 0x00, 0xA0, 0x24, 0xCD, 0xC0, 0x39}}, 10544,
     10946, false, false, false, false},
    {"CHueFilter", {0x3439B08D, 0x1922, 0x11D3, {0x9B, 0xDE, 0x00, 0xE0, 0x29, 0x10, 0xD5, 0x80}}, 10550, 10946,
     true, false, false, true},
    {"CCurvesFilter", {0x3439B08E, 0x1923, 0x11D3, {0x9B, 0xDE, 0x00, 0xE0, 0x29, 0x10, 0xD5, 0x80}}, 10547, 10946,
     true, false, false, true},
};

// Ties the size of the array to the last enumerator, so a row added after curves fails here until
// this line and the count follow.
static_assert(kFilterCurves + 1 == kPixelFilterCount);
// The array length is fixed, so a forgotten entry would not shorten it: later rows would move up
// and leave a zeroed one at the end. Looking for the curves name in the last place finds that, but
// not a swap among the earlier rows.
static_assert(kPixelFilters[kFilterCurves].nameId == 10547, "a row of the filter table is missing");
