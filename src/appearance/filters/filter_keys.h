#pragma once

#include <cstdint>

#include "framework/core/object.h"

class CRkString;

// The key objects of the pixel filters' parameter dictionaries, built at
// load in this order and released at unload in reverse.
enum EFilterKey : int32_t {
    kKeySimpleBlurAmount,
    kKeyGaussianBlurRadius,
    kKeyUnsharpMaskRadius,
    kKeyUnsharpMaskAmount,
    kKeyUnsharpMaskThreshold,
    kKeySharpenAmount,
    kKeyBrightnessAmount,
    kKeyContrastAmount,
    kKeyZoomBlurAmount,
    kKeyZoomBlurQuality,
    kKeyZoomBlurCenterX,
    kKeyZoomBlurCenterY,
    kKeyRadialBlurAmount,
    kKeyRadialBlurQuality,
    kKeyAddNoiseAmount,
    kKeyAddNoiseUseColor,
    kKeyMotionBlurAngle,
    kKeyMotionBlurDistance,
    kKeyFilterPreviewTileSize,
    // The curves: composite, red, green, blue.
    kKeyRgbPoints,
    kKeyRedPoints,
    kKeyGreenPoints,
    kKeyBluePoints,
    // The levels: five keys for each group rgb, red, green, blue, in the
    // order the levels filter writes and reads them.
    kKeySourceLowRgb,
    kKeySourceHighRgb,
    kKeyDestLowRgb,
    kKeyDestHighRgb,
    kKeyGammaRgb,
    kKeySourceLowRed,
    kKeySourceHighRed,
    kKeyDestLowRed,
    kKeyDestHighRed,
    kKeyGammaRed,
    kKeySourceLowGreen,
    kKeySourceHighGreen,
    kKeyDestLowGreen,
    kKeyDestHighGreen,
    kKeyGammaGreen,
    kKeySourceLowBlue,
    kKeySourceHighBlue,
    kKeyDestLowBlue,
    kKeyDestHighBlue,
    kKeyGammaBlue,
    // Hue and saturation.
    kKeyHueAmount,
    kKeySaturationAmount,
    kKeyLightnessAmount,
    kKeyHlsColorize,
    kFilterKeyCount
};

// The interned key; never null while the library is loaded.
const CRkString* FilterKey(EFilterKey key);
// The same with a reference, for the dictionary setters.
TRkPtr<IRkObject> FilterKeyObject(EFilterKey key);

// The levels keys of one group (0 rgb, 1 red, 2 green, 3 blue) run from its
// source low to its gamma.
constexpr int32_t kLevelsKeysPerGroup = 5;
constexpr int32_t kLevelsKeyCount = 4 * kLevelsKeysPerGroup;
constexpr EFilterKey LevelsKey(int32_t group, int32_t field) {
    return EFilterKey(kKeySourceLowRgb + group * kLevelsKeysPerGroup + field);
}
static_assert(LevelsKey(3, 4) == kKeyGammaBlue);
