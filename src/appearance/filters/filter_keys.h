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
    kFilterKeyCount
};

// The interned key; never null while the library is loaded.
const CRkString* FilterKey(EFilterKey key);
// The same with a reference, for the dictionary setters.
TRkPtr<IRkObject> FilterKeyObject(EFilterKey key);
