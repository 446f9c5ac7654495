#pragma once

#include <cstdint>

#include "framework/core/object.h"

class CRkString;

// The key objects of effect parameter dictionaries, in the order they are
// built at load (group A, then group B) and released at unload, in reverse.
// "ShadowColor" stands in both groups: two key objects of one interned
// string, so the bevel family and the shadows read the same key.
enum EEffectKey : int32_t {
    // Group A: every effect, then the bevel family and the inner glow.
    kKeyEffectIsVisible,
    kKeyEffectZelID,
    kKeyBevelType,
    kKeyBevelWidth,
    kKeyBevelContrast,
    kKeyEdgeThreshold,
    kKeyAngleSoftness,
    kKeyMaskSoftness,
    kKeyLightDistance,
    kKeyLightAngle,
    kKeySlopeType,
    kKeySlopeMultiplier,
    kKeyOuterBevelColor,
    kKeyDownBlendColor,
    kKeyHitBlendColor,
    kKeyHiliteColor,
    kKeyBevelShadowColor,
    kKeyEmbossFaceColor,
    kKeyShowObject,
    kKeyButtonState,
    kKeyGlowStartDistance,
    kKeyGlowWidth,
    // Group B: the drop shadow and the inner shadow.
    kKeyShadowType,
    kKeyShadowColor,
    kKeyShadowBlur,
    kKeyShadowDistance,
    kKeyShadowAngle,
    kEffectKeyCount
};

// The interned key; never null while the library is loaded.
const CRkString* EffectKey(EEffectKey key);
// The same with a reference, for the dictionary setters.
TRkPtr<IRkObject> EffectKeyObject(EEffectKey key);

namespace UDbEffectKeys {

// Degrees to radians as the bevel family and the shadows compute it: pi
// times 1/180 taken as the double 0.005555555555555556.
constexpr double kDegreesToRadians = 3.141592653589793 * 0.005555555555555556;

}  // namespace UDbEffectKeys
