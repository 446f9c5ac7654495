// The effect interface against tables of cases worked out independently of
// this code from what each operation is to do: the dictionary every live
// effect gets and the effect it reaches, the alpha an opacity percent gives,
// the bevel creator's choice of kind, and Feather's exact pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "appearance/bevel_creators.h"
#include "appearance/bevel_effect.h"
#include "appearance/filters/blur_filters.h"
#include "appearance/filters/brightness_filter.h"
#include "appearance/filters/detail_filters.h"
#include "appearance/inner_glow.h"
#include "appearance/shadow_effect.h"
#include "document/look/effect_look.h"
#include "framework/containers/dict.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"
#include "host/effect_fixtures.h"
#include "host/effect_interface.h"

using namespace effect_fixtures;

namespace {

// The type decides which setter DictOf uses and which getter ExpectEntries reads back with, so a
// new kind has to be added in both places.
enum EType { kLong, kDouble, kBool, kColor };

// One dictionary entry as the operation is to store it.
struct STyped {
    // Points at a string literal, so entries can be copied freely and the key outlives them all.
    const char16_t* key;
    EType type;
    // Booleans are held as 1 and 0. A colour such as 0xFFDF0000 is above the int32_t range, which
    // is why it goes back through uint32_t and not int32_t.
    double value;  // colours and integers are exact in a double
};
using SEntries = std::vector<STyped>;

// One filter call and the dictionary its filter is to run with. The dictionary is not compared
// entry by entry: the pixels of the interface call are compared with those of the filter run
// directly on params.
struct SFilterCase {
    const char* op;
    // In the order of the interface's parameters, which can differ from the order in params:
    // UnsharpMask takes amount, radius, threshold, while its entries start with the radius.
    // Whole-number arguments are cast to int32_t at the call.
    std::vector<double> args;
    SEntries params;
};

// A live-effect call, the effect class it must reach, the dictionary it
// builds and every field of the effect made from it.
struct SLiveCase {
    // "DropShadow" and "Glow" are matched by name; any other text is taken as a bevel by CallLive
    // and ParamsOf.
    const char* op;
    // 64 bits wide so that one list can hold both colours up to 0xFFFFFFFF and negative numbers
    // such as an angle of -90. The first argument picks the effect class, the second is the
    // colour.
    std::vector<int64_t> args;
    // Must be spelt as the strings in MakeDirectly and ClassOf: a misspelt name falls through to
    // the inner bevel in the first and matches nothing in the second.
    const char* className;
    // Mostly a label for the failure trace, but Defaulted searches it for the word "defaults", so
    // rewording it can change which effect the case is compared with.
    const char* kind;
    // The complete dictionary: the number of entries is compared too, so a key the operation
    // starts to store has to be added here.
    SEntries params;
    // What GetParams must report after the effect has read params, including values that come from
    // the class's own defaults. Further keys in the effect's answer are allowed, as the count is
    // not compared.
    SEntries fields;
};

// A percent as the host passes it and the alpha byte, 0 to 255, that must end up in the top byte
// of the shadow colour.
struct SOpacityCase {
    int32_t percent;
    uint32_t alpha;
};

// A whole picture before and after Feather. The expected side is written out as literal pixels, so
// this table does not lean on any other run of the library.
struct SFeatherCase {
    const char* name;
    uint32_t width, height;
    // May be zero, negative or far larger than the picture; the table has a case of each.
    int32_t radius;
    // Both run row by row from the top left as 0xAARRGGBB, with width * height pixels; the test
    // checks the length of input before using it.
    std::vector<uint32_t> input, output;
};

// Contrast and Brightness share one dictionary shape: the amount that was not asked for is present
// as 0, and brightness is stored as a double while contrast is a long. Numbers such as a
// SimpleBlur amount of -5 or a GaussianBlur radius of -1 stand here unclamped, so any limit is
// left to the filter that reads them.
const SFilterCase kFilterCases[] = {
    {"SimpleBlur", {3.0}, {{u"simple_blur_amount", kLong, 3}}},
    {"SimpleBlur", {0.0}, {{u"simple_blur_amount", kLong, 0}}},
    {"SimpleBlur", {11.0}, {{u"simple_blur_amount", kLong, 11}}},
    {"SimpleBlur", {-5.0}, {{u"simple_blur_amount", kLong, -5}}},
    {"GaussianBlur", {4.1}, {{u"gaussian_blur_radius", kDouble, 4.1}}},
    {"GaussianBlur", {0.0}, {{u"gaussian_blur_radius", kDouble, 0.0}}},
    {"GaussianBlur", {250.5}, {{u"gaussian_blur_radius", kDouble, 250.5}}},
    {"GaussianBlur", {-1.0}, {{u"gaussian_blur_radius", kDouble, -1.0}}},
    {"Sharpen", {4.0}, {{u"sharpen_amount", kLong, 4}}},
    {"Sharpen", {8.0}, {{u"sharpen_amount", kLong, 8}}},
    {"Sharpen", {0.0}, {{u"sharpen_amount", kLong, 0}}},
    {"UnsharpMask", {50.0, 4.1, 0.0},
     {{u"unsharp_mask_radius", kDouble, 4.1}, {u"unsharp_mask_amount", kLong, 50},
      {u"unsharp_mask_threshold", kLong, 0}}},
    {"UnsharpMask", {500.0, 70.0, 255.0},
     {{u"unsharp_mask_radius", kDouble, 70.0}, {u"unsharp_mask_amount", kLong, 500},
      {u"unsharp_mask_threshold", kLong, 255}}},
    {"Contrast", {25.0}, {{u"brightness_amount", kDouble, 0.0}, {u"contrast_amount", kLong, 25}}},
    {"Contrast", {-100.0}, {{u"brightness_amount", kDouble, 0.0}, {u"contrast_amount", kLong, -100}}},
    {"Contrast", {100.0}, {{u"brightness_amount", kDouble, 0.0}, {u"contrast_amount", kLong, 100}}},
    {"Contrast", {0.0}, {{u"brightness_amount", kDouble, 0.0}, {u"contrast_amount", kLong, 0}}},
    {"Brightness", {25.0}, {{u"brightness_amount", kDouble, 25.0}, {u"contrast_amount", kLong, 0}}},
    {"Brightness", {-100.0}, {{u"brightness_amount", kDouble, -100.0}, {u"contrast_amount", kLong, 0}}},
    {"Brightness", {0.0}, {{u"brightness_amount", kDouble, 0.0}, {u"contrast_amount", kLong, 0}}},
};

// The zero flag means opposite things: DropShadow with 0 is the inner shadow, while Glow with 0 is
// the outer glow. A shadow loses the colour's top byte to the opacity, so 0xAB00FF00 at 75 percent
// is stored as 0xBF00FF00; glows and bevels keep theirs. Effects may adjust what they read: the
// inner glow given width 1 reports 2, while 9, 10, 11 and 27 come back unchanged. Bevel types 5
// and -1 are stored as given, yet the effect reports type 0 and its own defaults.
const SLiveCase kLiveCases[] = {
    {"DropShadow", {1, 0x00FF0000, 7, 50, 4, 315, 0}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0x7FFF0000},
      {u"ShadowBlur", kLong, 4}, {u"ShadowDistance", kLong, 7}, {u"ShadowAngle", kLong, 315}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0x7FFF0000},
      {u"ShadowBlur", kLong, 4}, {u"ShadowDistance", kLong, 7}, {u"ShadowAngle", kLong, 315}}},
    {"DropShadow", {1, 0x00123456, 3, 100, 2, 45, 1}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0xFF123456},
      {u"ShadowBlur", kLong, 2}, {u"ShadowDistance", kLong, 3}, {u"ShadowAngle", kLong, 45}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0xFF123456},
      {u"ShadowBlur", kLong, 2}, {u"ShadowDistance", kLong, 3}, {u"ShadowAngle", kLong, 45}}},
    {"DropShadow", {0, 0x0000FF00, 5, 0, 0, 90, 0}, "CDbInnerShadow", "inner shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0x0000FF00},
      {u"ShadowBlur", kLong, 0}, {u"ShadowDistance", kLong, 5}, {u"ShadowAngle", kLong, 90}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0x0000FF00},
      {u"ShadowBlur", kLong, 0}, {u"ShadowDistance", kLong, 5}, {u"ShadowAngle", kLong, 90}}},
    {"DropShadow", {0, 0xAB00FF00, 5, 75, 3, 180, 7}, "CDbInnerShadow", "inner shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0xBF00FF00},
      {u"ShadowBlur", kLong, 3}, {u"ShadowDistance", kLong, 5}, {u"ShadowAngle", kLong, 180}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0xBF00FF00},
      {u"ShadowBlur", kLong, 3}, {u"ShadowDistance", kLong, 5}, {u"ShadowAngle", kLong, 180}}},
    {"DropShadow", {1, 0xFFFFFFFF, 0, 1, 0, 0, 255}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0x02FFFFFF},
      {u"ShadowBlur", kLong, 0}, {u"ShadowDistance", kLong, 0}, {u"ShadowAngle", kLong, 0}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0x02FFFFFF},
      {u"ShadowBlur", kLong, 0}, {u"ShadowDistance", kLong, 0}, {u"ShadowAngle", kLong, 0}}},
    {"DropShadow", {2, 0x00000000, 10, 99, 8, 360, 0}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0xFC000000},
      {u"ShadowBlur", kLong, 8}, {u"ShadowDistance", kLong, 10}, {u"ShadowAngle", kLong, 360}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0xFC000000},
      {u"ShadowBlur", kLong, 8}, {u"ShadowDistance", kLong, 10}, {u"ShadowAngle", kLong, 360}}},
    {"DropShadow", {1, 0x00000080, 4, 101, 4, 315, 0}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0xFF000080},
      {u"ShadowBlur", kLong, 4}, {u"ShadowDistance", kLong, 4}, {u"ShadowAngle", kLong, 315}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0xFF000080},
      {u"ShadowBlur", kLong, 4}, {u"ShadowDistance", kLong, 4}, {u"ShadowAngle", kLong, 315}}},
    {"DropShadow", {1, 0x00000080, 4, 200, 4, 315, 0}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0xFF000080},
      {u"ShadowBlur", kLong, 4}, {u"ShadowDistance", kLong, 4}, {u"ShadowAngle", kLong, 315}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0xFF000080},
      {u"ShadowBlur", kLong, 4}, {u"ShadowDistance", kLong, 4}, {u"ShadowAngle", kLong, 315}}},
    {"DropShadow", {1, 0x00000080, 4, -50, 4, 315, 0}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0x00000080},
      {u"ShadowBlur", kLong, 4}, {u"ShadowDistance", kLong, 4}, {u"ShadowAngle", kLong, 315}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0x00000080},
      {u"ShadowBlur", kLong, 4}, {u"ShadowDistance", kLong, 4}, {u"ShadowAngle", kLong, 315}}},
    {"DropShadow", {1, 0x00000080, -3, 33, -2, -90, 0}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0x54000080},
      {u"ShadowBlur", kLong, -2}, {u"ShadowDistance", kLong, -3}, {u"ShadowAngle", kLong, -90}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0x54000080},
      {u"ShadowBlur", kLong, -2}, {u"ShadowDistance", kLong, -3}, {u"ShadowAngle", kLong, -90}}},
    {"Glow", {0, 0xFFDF0000, 5, 65, 12, 0}, "CDbGlowEffect", "glow",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelContrast", kLong, 65},
      {u"MaskSoftness", kLong, 12}, {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 5},
      {u"OuterBevelColor", kColor, 0xFFDF0000}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelWidth", kLong, 10},
      {u"BevelContrast", kLong, 65}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 25},
      {u"MaskSoftness", kLong, 12}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 135},
      {u"SlopeType", kLong, 0}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xFFDF0000},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, false}, {u"ButtonState", kLong, 0},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 5}}},
    {"Glow", {1, 0xFF00FF00, 1, 50, 3, 2}, "CDbInnerGlow", "inner glow",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelContrast", kLong, 50},
      {u"MaskSoftness", kLong, 3}, {u"GlowStartDistance", kLong, 2}, {u"GlowWidth", kLong, 1},
      {u"OuterBevelColor", kColor, 0xFF00FF00}},
     {{u"EffectIsVisible", kBool, true}, {u"OuterBevelColor", kColor, 0xFF00FF00}, {u"MaskSoftness", kLong, 3},
      {u"GlowWidth", kLong, 2}, {u"GlowStartDistance", kLong, 2}, {u"BevelContrast", kLong, 50}}},
    {"Glow", {0, 0x0000FF00, 0, 100, 0, 3}, "CDbGlowEffect", "glow",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelContrast", kLong, 100},
      {u"MaskSoftness", kLong, 0}, {u"GlowStartDistance", kLong, 3}, {u"GlowWidth", kLong, 0},
      {u"OuterBevelColor", kColor, 0x0000FF00}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelWidth", kLong, 10},
      {u"BevelContrast", kLong, 100}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 25},
      {u"MaskSoftness", kLong, 0}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 135},
      {u"SlopeType", kLong, 0}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0x0000FF00},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, false}, {u"ButtonState", kLong, 0},
      {u"GlowStartDistance", kLong, 3}, {u"GlowWidth", kLong, 0}}},
    {"Glow", {1, 0x80FFFFFF, 10, 0, 0, 0}, "CDbInnerGlow", "inner glow",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelContrast", kLong, 0},
      {u"MaskSoftness", kLong, 0}, {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 10},
      {u"OuterBevelColor", kColor, 0x80FFFFFF}},
     {{u"EffectIsVisible", kBool, true}, {u"OuterBevelColor", kColor, 0x80FFFFFF}, {u"MaskSoftness", kLong, 0},
      {u"GlowWidth", kLong, 10}, {u"GlowStartDistance", kLong, 0}, {u"BevelContrast", kLong, 0}}},
    {"Bevel", {0, 0xFFDF0000, 10, 75, 3, 135, 0, 0}, "CDbInnerBevelEffect", "inner bevel",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 0}, {u"BevelWidth", kLong, 10},
      {u"BevelContrast", kLong, 75}, {u"AngleSoftness", kLong, 3}, {u"LightAngle", kLong, 135},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 0}, {u"ButtonState", kLong, 0},
      {u"OuterBevelColor", kColor, 0xFFDF0000}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 0}, {u"BevelWidth", kLong, 10},
      {u"BevelContrast", kLong, 75}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 3},
      {u"MaskSoftness", kLong, 0}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 135},
      {u"SlopeType", kLong, 0}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xFFDF0000},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, true}, {u"ButtonState", kLong, 0},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"Bevel", {1, 0xFF112233, 6, 50, 4, 45, 2, 1}, "CDbOuterBevelEffect", "outer bevel",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 1}, {u"BevelWidth", kLong, 6},
      {u"BevelContrast", kLong, 50}, {u"AngleSoftness", kLong, 4}, {u"LightAngle", kLong, 45},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 2}, {u"ButtonState", kLong, 1},
      {u"OuterBevelColor", kColor, 0xFF112233}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 1}, {u"BevelWidth", kLong, 6},
      {u"BevelContrast", kLong, 50}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 4},
      {u"MaskSoftness", kLong, 0}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 45},
      {u"SlopeType", kLong, 2}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xFF112233},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, true}, {u"ButtonState", kLong, 1},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"Bevel", {2, 0xFF445566, 2, 75, 5, 135, 0, 0}, "CDbEmbossEffect", "raised emboss",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 2}, {u"BevelWidth", kLong, 2},
      {u"BevelContrast", kLong, 75}, {u"MaskSoftness", kLong, 5}, {u"LightAngle", kLong, 135},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 0}, {u"ButtonState", kLong, 0},
      {u"OuterBevelColor", kColor, 0xFF445566}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 2}, {u"BevelWidth", kLong, 2},
      {u"BevelContrast", kLong, 75}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 25},
      {u"MaskSoftness", kLong, 5}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 135},
      {u"SlopeType", kLong, 0}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xFF445566},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, true}, {u"ButtonState", kLong, 0},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"Bevel", {3, 0xFF778899, 2, 80, 6, 90, 6, 3}, "CDbEmbossEffect", "inset emboss",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 3}, {u"BevelWidth", kLong, 2},
      {u"BevelContrast", kLong, 80}, {u"MaskSoftness", kLong, 6}, {u"LightAngle", kLong, 90},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 6}, {u"ButtonState", kLong, 3},
      {u"OuterBevelColor", kColor, 0xFF778899}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 3}, {u"BevelWidth", kLong, 2},
      {u"BevelContrast", kLong, 80}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 25},
      {u"MaskSoftness", kLong, 6}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 90},
      {u"SlopeType", kLong, 6}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xFF778899},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, true}, {u"ButtonState", kLong, 3},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"Bevel", {4, 0xFFAABBCC, 5, 65, 7, 135, 0, 0}, "CDbGlowEffect", "glow",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelWidth", kLong, 5},
      {u"BevelContrast", kLong, 65}, {u"AngleSoftness", kLong, 7}, {u"LightAngle", kLong, 135},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 0}, {u"ButtonState", kLong, 0},
      {u"OuterBevelColor", kColor, 0xFFAABBCC}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelWidth", kLong, 5},
      {u"BevelContrast", kLong, 65}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 7},
      {u"MaskSoftness", kLong, 0}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 135},
      {u"SlopeType", kLong, 0}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xFFAABBCC},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, true}, {u"ButtonState", kLong, 0},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"Bevel", {5, 0xFF000000, 3, 20, 9, 10, 1, 2}, "CDbInnerBevelEffect", "inner bevel (defaults, dictionary ignored)",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 5}, {u"BevelWidth", kLong, 3},
      {u"BevelContrast", kLong, 20}, {u"AngleSoftness", kLong, 9}, {u"LightAngle", kLong, 10},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 1}, {u"ButtonState", kLong, 2},
      {u"OuterBevelColor", kColor, 0xFF000000}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 0}, {u"BevelWidth", kLong, 10},
      {u"BevelContrast", kLong, 75}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 3},
      {u"MaskSoftness", kLong, 0}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 135},
      {u"SlopeType", kLong, 0}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xFFDF0000},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, false}, {u"ButtonState", kLong, 0},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"Bevel", {-1, 0xFF000000, 3, 20, 9, 10, 1, 2}, "CDbInnerBevelEffect", "inner bevel (defaults, dictionary ignored)",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, -1}, {u"BevelWidth", kLong, 3},
      {u"BevelContrast", kLong, 20}, {u"AngleSoftness", kLong, 9}, {u"LightAngle", kLong, 10},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 1}, {u"ButtonState", kLong, 2},
      {u"OuterBevelColor", kColor, 0xFF000000}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 0}, {u"BevelWidth", kLong, 10},
      {u"BevelContrast", kLong, 75}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 3},
      {u"MaskSoftness", kLong, 0}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 135},
      {u"SlopeType", kLong, 0}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xFFDF0000},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, false}, {u"ButtonState", kLong, 0},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"Bevel", {1, 0x00112233, 6, 50, 4, 45, 0, 0}, "CDbOuterBevelEffect", "outer bevel",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 1}, {u"BevelWidth", kLong, 6},
      {u"BevelContrast", kLong, 50}, {u"AngleSoftness", kLong, 4}, {u"LightAngle", kLong, 45},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 0}, {u"ButtonState", kLong, 0},
      {u"OuterBevelColor", kColor, 0x00112233}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 1}, {u"BevelWidth", kLong, 6},
      {u"BevelContrast", kLong, 50}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 4},
      {u"MaskSoftness", kLong, 0}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 45},
      {u"SlopeType", kLong, 0}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0x00112233},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, true}, {u"ButtonState", kLong, 0},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"Glow", {0, 0xC702A3D5, 3, 68, 3, 5}, "CDbGlowEffect", "glow",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelContrast", kLong, 68},
      {u"MaskSoftness", kLong, 3}, {u"GlowStartDistance", kLong, 5}, {u"GlowWidth", kLong, 3},
      {u"OuterBevelColor", kColor, 0xC702A3D5}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelWidth", kLong, 10},
      {u"BevelContrast", kLong, 68}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 25},
      {u"MaskSoftness", kLong, 3}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 135},
      {u"SlopeType", kLong, 0}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xC702A3D5},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, false}, {u"ButtonState", kLong, 0},
      {u"GlowStartDistance", kLong, 5}, {u"GlowWidth", kLong, 3}}},
    {"Bevel", {3, 0xADAF632A, 29, 81, 9, 351, 2, 3}, "CDbEmbossEffect", "inset emboss",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 3}, {u"BevelWidth", kLong, 29},
      {u"BevelContrast", kLong, 81}, {u"MaskSoftness", kLong, 9}, {u"LightAngle", kLong, 351},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 2}, {u"ButtonState", kLong, 3},
      {u"OuterBevelColor", kColor, 0xADAF632A}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 3}, {u"BevelWidth", kLong, 29},
      {u"BevelContrast", kLong, 81}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 25},
      {u"MaskSoftness", kLong, 9}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 351},
      {u"SlopeType", kLong, 2}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xADAF632A},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, true}, {u"ButtonState", kLong, 3},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"DropShadow", {2, 0x8D116F51, -11, 19, -3, 222, 1}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0x30116F51},
      {u"ShadowBlur", kLong, -3}, {u"ShadowDistance", kLong, -11}, {u"ShadowAngle", kLong, 222}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0x30116F51},
      {u"ShadowBlur", kLong, -3}, {u"ShadowDistance", kLong, -11}, {u"ShadowAngle", kLong, 222}}},
    {"Glow", {0, 0x2A44EACA, 5, 18, 16, 3}, "CDbGlowEffect", "glow",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelContrast", kLong, 18},
      {u"MaskSoftness", kLong, 16}, {u"GlowStartDistance", kLong, 3}, {u"GlowWidth", kLong, 5},
      {u"OuterBevelColor", kColor, 0x2A44EACA}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelWidth", kLong, 10},
      {u"BevelContrast", kLong, 18}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 25},
      {u"MaskSoftness", kLong, 16}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 135},
      {u"SlopeType", kLong, 0}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0x2A44EACA},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, false}, {u"ButtonState", kLong, 0},
      {u"GlowStartDistance", kLong, 3}, {u"GlowWidth", kLong, 5}}},
    {"DropShadow", {2, 0xD46A96E6, 31, 89, -5, 53, 2}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0xE26A96E6},
      {u"ShadowBlur", kLong, -5}, {u"ShadowDistance", kLong, 31}, {u"ShadowAngle", kLong, 53}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0xE26A96E6},
      {u"ShadowBlur", kLong, -5}, {u"ShadowDistance", kLong, 31}, {u"ShadowAngle", kLong, 53}}},
    {"Bevel", {2, 0xF948ADDB, 25, 82, 22, 141, 4, 1}, "CDbEmbossEffect", "raised emboss",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 2}, {u"BevelWidth", kLong, 25},
      {u"BevelContrast", kLong, 82}, {u"MaskSoftness", kLong, 22}, {u"LightAngle", kLong, 141},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 4}, {u"ButtonState", kLong, 1},
      {u"OuterBevelColor", kColor, 0xF948ADDB}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 2}, {u"BevelWidth", kLong, 25},
      {u"BevelContrast", kLong, 82}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 25},
      {u"MaskSoftness", kLong, 22}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 141},
      {u"SlopeType", kLong, 4}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xF948ADDB},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, true}, {u"ButtonState", kLong, 1},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"Glow", {1, 0xDBC0BC31, 11, 70, 27, 3}, "CDbInnerGlow", "inner glow",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelContrast", kLong, 70},
      {u"MaskSoftness", kLong, 27}, {u"GlowStartDistance", kLong, 3}, {u"GlowWidth", kLong, 11},
      {u"OuterBevelColor", kColor, 0xDBC0BC31}},
     {{u"EffectIsVisible", kBool, true}, {u"OuterBevelColor", kColor, 0xDBC0BC31}, {u"MaskSoftness", kLong, 27},
      {u"GlowWidth", kLong, 11}, {u"GlowStartDistance", kLong, 3}, {u"BevelContrast", kLong, 70}}},
    {"Glow", {1, 0x2F61A09A, 27, 96, 19, 9}, "CDbInnerGlow", "inner glow",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelContrast", kLong, 96},
      {u"MaskSoftness", kLong, 19}, {u"GlowStartDistance", kLong, 9}, {u"GlowWidth", kLong, 27},
      {u"OuterBevelColor", kColor, 0x2F61A09A}},
     {{u"EffectIsVisible", kBool, true}, {u"OuterBevelColor", kColor, 0x2F61A09A}, {u"MaskSoftness", kLong, 19},
      {u"GlowWidth", kLong, 27}, {u"GlowStartDistance", kLong, 9}, {u"BevelContrast", kLong, 96}}},
    {"Glow", {1, 0xF2B54E28, 9, 24, 29, 8}, "CDbInnerGlow", "inner glow",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 4}, {u"BevelContrast", kLong, 24},
      {u"MaskSoftness", kLong, 29}, {u"GlowStartDistance", kLong, 8}, {u"GlowWidth", kLong, 9},
      {u"OuterBevelColor", kColor, 0xF2B54E28}},
     {{u"EffectIsVisible", kBool, true}, {u"OuterBevelColor", kColor, 0xF2B54E28}, {u"MaskSoftness", kLong, 29},
      {u"GlowWidth", kLong, 9}, {u"GlowStartDistance", kLong, 8}, {u"BevelContrast", kLong, 24}}},
    {"Bevel", {1, 0xECD9B02C, 19, 42, 16, 131, 4, 1}, "CDbOuterBevelEffect", "outer bevel",
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 1}, {u"BevelWidth", kLong, 19},
      {u"BevelContrast", kLong, 42}, {u"AngleSoftness", kLong, 16}, {u"LightAngle", kLong, 131},
      {u"ShowObject", kBool, true}, {u"SlopeType", kLong, 4}, {u"ButtonState", kLong, 1},
      {u"OuterBevelColor", kColor, 0xECD9B02C}},
     {{u"EffectIsVisible", kBool, true}, {u"BevelType", kLong, 1}, {u"BevelWidth", kLong, 19},
      {u"BevelContrast", kLong, 42}, {u"EdgeThreshold", kDouble, 0.0}, {u"AngleSoftness", kLong, 16},
      {u"MaskSoftness", kLong, 0}, {u"LightDistance", kLong, 100}, {u"LightAngle", kLong, 131},
      {u"SlopeType", kLong, 4}, {u"SlopeMultiplier", kDouble, 1.0}, {u"OuterBevelColor", kColor, 0xECD9B02C},
      {u"DownBlendColor", kColor, 0x3F000000}, {u"HitBlendColor", kColor, 0x3FFFFFFF},
      {u"HiliteColor", kColor, 0xFFFFFFFF}, {u"ShadowColor", kColor, 0xFF000000},
      {u"EmbossFaceColor", kColor, 0x00FFFFFF}, {u"ShowObject", kBool, true}, {u"ButtonState", kLong, 1},
      {u"GlowStartDistance", kLong, 0}, {u"GlowWidth", kLong, 0}}},
    {"DropShadow", {2, 0x14A3E59D, 6, 134, 12, -308, 0}, "CDbShadowEffect", "drop shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0xFFA3E59D},
      {u"ShadowBlur", kLong, 12}, {u"ShadowDistance", kLong, 6}, {u"ShadowAngle", kLong, -308}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 0}, {u"ShadowColor", kColor, 0xFFA3E59D},
      {u"ShadowBlur", kLong, 12}, {u"ShadowDistance", kLong, 6}, {u"ShadowAngle", kLong, -308}}},
    {"DropShadow", {0, 0xF4CC2E2F, 40, 111, 13, 492, 3}, "CDbInnerShadow", "inner shadow",
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0xFFCC2E2F},
      {u"ShadowBlur", kLong, 13}, {u"ShadowDistance", kLong, 40}, {u"ShadowAngle", kLong, 492}},
     {{u"EffectIsVisible", kBool, true}, {u"ShadowType", kLong, 1}, {u"ShadowColor", kColor, 0xFFCC2E2F},
      {u"ShadowBlur", kLong, 13}, {u"ShadowDistance", kLong, 40}, {u"ShadowAngle", kLong, 492}}},
};

// The percent is held to 0 to 100 and then scaled by 255 / 100 with the fraction cut off: 49 gives
// 124.95, so 124 or 0x7C, and 50 gives 127.5, so 0x7F. The limit has to come before the
// multiplication: 9000000 * 255 is 2295000000, which does not fit in an int32_t.
const SOpacityCase kOpacityCases[] = {
    {0, 0x00}, {1, 0x02}, {2, 0x05}, {49, 0x7C}, {50, 0x7F}, {51, 0x82}, {99, 0xFC}, {100, 0xFF}, {101, 0xFF},
    {150, 0xFF}, {200, 0xFF}, {-1, 0x00}, {-50, 0x00}, {9000000, 0xFF},
};

// The opaque cases follow from weights 1, 2, up to r + 1 and down again, in both directions, with
// pixels outside counting as transparent. For r1 an edge keeps 3/4 of 255, 0xBF, and a corner
// 9/16, 0x8F. Fractions are cut between the passes, so 6x6 r2 has 0x96 right of the corner but
// 0x97 below it. The blurred alpha is then multiplied by the pixel's own, hence 0x80 to 0x40 at
// r0. A pixel of alpha 0 turns into 0x00FFFFFF, but 0x0104A192 keeps its colour though its alpha
// falls to 0.
const SFeatherCase kFeatherCases[] = {
    {"1x1 opaque r1", 1, 1, 1,
     {0xFF336699},
     {0x3F336699}},
    {"4x4 opaque r1", 4, 4, 1,
     {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
      0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
      0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
      0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000},
     {0x8FFF0000, 0xBFFF0000, 0xBFFF0000, 0x8FFF0000,
      0xBFFF0000, 0xFFFF0000, 0xFFFF0000, 0xBFFF0000,
      0xBFFF0000, 0xFFFF0000, 0xFFFF0000, 0xBFFF0000,
      0x8FFF0000, 0xBFFF0000, 0xBFFF0000, 0x8FFF0000}},
    {"6x6 opaque r2", 6, 6, 2,
     {0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080,
      0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080,
      0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080,
      0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080,
      0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080,
      0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080, 0xFF10C080},
     {0x7110C080, 0x9610C080, 0xAA10C080, 0xAA10C080, 0x9610C080, 0x7110C080,
      0x9710C080, 0xC810C080, 0xE210C080, 0xE210C080, 0xC810C080, 0x9710C080,
      0xAA10C080, 0xE210C080, 0xFF10C080, 0xFF10C080, 0xE210C080, 0xAA10C080,
      0xAA10C080, 0xE210C080, 0xFF10C080, 0xFF10C080, 0xE210C080, 0xAA10C080,
      0x9710C080, 0xC810C080, 0xE210C080, 0xE210C080, 0xC810C080, 0x9710C080,
      0x7110C080, 0x9610C080, 0xAA10C080, 0xAA10C080, 0x9610C080, 0x7110C080}},
    {"5x3 opaque r1 (non-square)", 5, 3, 1,
     {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF,
      0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF,
      0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF},
     {0x8F0000FF, 0xBF0000FF, 0xBF0000FF, 0xBF0000FF, 0x8F0000FF,
      0xBF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xBF0000FF,
      0x8F0000FF, 0xBF0000FF, 0xBF0000FF, 0xBF0000FF, 0x8F0000FF}},
    {"4x4 opaque r0 (unchanged)", 4, 4, 0,
     {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080,
      0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080,
      0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080,
      0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080},
     {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080,
      0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080,
      0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080,
      0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080}},
    {"3x3 alpha 128 r0 (alpha squared)", 3, 3, 0,
     {0x80FF8040, 0x80FF8040, 0x80FF8040,
      0x80FF8040, 0x80FF8040, 0x80FF8040,
      0x80FF8040, 0x80FF8040, 0x80FF8040},
     {0x40FF8040, 0x40FF8040, 0x40FF8040,
      0x40FF8040, 0x40FF8040, 0x40FF8040,
      0x40FF8040, 0x40FF8040, 0x40FF8040}},
    {"3x3 opaque r-5 (negative: plain copy of the mask)", 3, 3, -5,
     {0xFFABCDEF, 0xFFABCDEF, 0xFFABCDEF,
      0xFFABCDEF, 0xFFABCDEF, 0xFFABCDEF,
      0xFFABCDEF, 0xFFABCDEF, 0xFFABCDEF},
     {0xFFABCDEF, 0xFFABCDEF, 0xFFABCDEF,
      0xFFABCDEF, 0xFFABCDEF, 0xFFABCDEF,
      0xFFABCDEF, 0xFFABCDEF, 0xFFABCDEF}},
    {"3x3 opaque r1024 (clamped to 3)", 3, 3, 1024,
     {0xFF00FF00, 0xFF00FF00, 0xFF00FF00,
      0xFF00FF00, 0xFF00FF00, 0xFF00FF00,
      0xFF00FF00, 0xFF00FF00, 0xFF00FF00},
     {0x5000FF00, 0x5900FF00, 0x5000FF00,
      0x5900FF00, 0x6300FF00, 0x5900FF00,
      0x5000FF00, 0x5900FF00, 0x5000FF00}},
    {"5x5 centre dot r1 (transparent pixels become 0x00FFFFFF)", 5, 5, 1,
     {0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
      0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
      0x00000000, 0x00000000, 0xFF112233, 0x00000000, 0x00000000,
      0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
      0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000},
     {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
      0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
      0x00FFFFFF, 0x00FFFFFF, 0x3F112233, 0x00FFFFFF, 0x00FFFFFF,
      0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
      0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}},
    {"6x4 left half opaque r1", 6, 4, 1,
     {0xFFC0C0C0, 0xFFC0C0C0, 0xFFC0C0C0, 0x00123456, 0x00123456, 0x00123456,
      0xFFC0C0C0, 0xFFC0C0C0, 0xFFC0C0C0, 0x00123456, 0x00123456, 0x00123456,
      0xFFC0C0C0, 0xFFC0C0C0, 0xFFC0C0C0, 0x00123456, 0x00123456, 0x00123456,
      0xFFC0C0C0, 0xFFC0C0C0, 0xFFC0C0C0, 0x00123456, 0x00123456, 0x00123456},
     {0x8FC0C0C0, 0xBFC0C0C0, 0x8FC0C0C0, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
      0xBFC0C0C0, 0xFFC0C0C0, 0xBFC0C0C0, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
      0xBFC0C0C0, 0xFFC0C0C0, 0xBFC0C0C0, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
      0x8FC0C0C0, 0xBFC0C0C0, 0x8FC0C0C0, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}},
    {"random seed 80 #0", 3, 4, 4,
     {0x8ABA63ED, 0xE60922CA, 0xB54807BF,
      0xDCE6E87D, 0xF5668744, 0x6BB92D99,
      0x5E7BF098, 0x5D79BAF5, 0x886507B3,
      0x66BAA786, 0x5FEDCCED, 0x065DE18C},
     {0x1ABA63ED, 0x310922CA, 0x214807BF,
      0x2EE6E87D, 0x38668744, 0x15B92D99,
      0x127BF098, 0x1379BAF5, 0x196507B3,
      0x10BAA786, 0x10EDCCED, 0x015DE18C}},
    {"random seed 80 #1", 7, 7, 2,
     {0xF39F1708, 0xFE288CBD, 0x62218D21, 0xEDB4D8BF, 0x38538DB5, 0xF034FD30, 0x9E368D31,
      0x0DEC7C13, 0x63A0B4DE, 0x3DC5E128, 0x2B64F280, 0xF22E2C39, 0x8789866B, 0x90182BBB,
      0x03D7142E, 0x250DC0DE, 0x73936CBC, 0x9F0B6BA1, 0x2165B42E, 0xEF790550, 0x28B4787F,
      0x3B32EB66, 0x5FB7AB5B, 0x5A7483CD, 0x97B590E9, 0x2C4ADC0A, 0xA1D6775E, 0xFA1E71A6,
      0xF811390E, 0x34340A48, 0x454385D4, 0x422D0530, 0xFF693651, 0x143C0B9F, 0x51862D7A,
      0x19F8A91D, 0xA85AB032, 0x04101009, 0xBF33CABC, 0x0104A192, 0x266A41D8, 0x8704F689,
      0x4A847D12, 0x4C3891C2, 0xEE47BBAF, 0x5E240A27, 0x9ED1262C, 0x944A91D0, 0x0662CB09},
     {0x389F1708, 0x50288CBD, 0x21218D21, 0x56B4D8BF, 0x15538DB5, 0x5834FD30, 0x2A368D31,
      0x03EC7C13, 0x1FA0B4DE, 0x17C5E128, 0x1364F280, 0x722E2C39, 0x3F89866B, 0x32182BBB,
      0x01D7142E, 0x0B0DC0DE, 0x2C936CBC, 0x480B6BA1, 0x1065B42E, 0x74790550, 0x0FB4787F,
      0x0C32EB66, 0x1CB7AB5B, 0x207483CD, 0x3FB590E9, 0x144ADC0A, 0x46D6775E, 0x551E71A6,
      0x3F11390E, 0x12340A48, 0x1B4385D4, 0x1B2D0530, 0x6D693651, 0x083C0B9F, 0x17862D7A,
      0x06F8A91D, 0x355AB032, 0x01101009, 0x4733CABC, 0x0004A192, 0x0B6A41D8, 0x1E04F689,
      0x0D847D12, 0x133891C2, 0x4847BBAF, 0x1D240A27, 0x2DD1262C, 0x214A91D0, 0x0162CB09}},
    {"random seed 80 #2", 4, 6, 3,
     {0x1A2C9927, 0x3E53FB09, 0xA24BF185, 0x7F3D2E11,
      0x8B666FE0, 0x5E9EC3C1, 0x8210DB6F, 0xBD9AE62D,
      0x0D71834C, 0x7379D0E9, 0x335480A9, 0x471A44CE,
      0x502C42AA, 0xEE1C181C, 0x7B1FE01C, 0xC7E2CC8F,
      0xAB5EDDF0, 0x58B446F5, 0xB007B6EB, 0xACB74781,
      0x02087892, 0x80EBFA5E, 0xE05927F0, 0x0A734DE7},
     {0x042C9927, 0x0C53FB09, 0x214BF185, 0x173D2E11,
      0x1C666FE0, 0x199EC3C1, 0x2410DB6F, 0x2F9AE62D,
      0x0371834C, 0x2479D0E9, 0x115480A9, 0x141A44CE,
      0x152C42AA, 0x4F1C181C, 0x2B1FE01C, 0x3BE2CC8F,
      0x285EDDF0, 0x1AB446F5, 0x3707B6EB, 0x2DB74781,
      0x00087892, 0x1DEBFA5E, 0x355927F0, 0x02734DE7}},
    {"random seed 80 #3", 2, 1, 0,
     {0xA80501F8, 0x1BC098D8},
     {0x6F0501F8, 0x03C098D8}},
};

// Builds a dictionary straight from the table with the typed setters, without going through the
// interface under test. That makes it usable as the expected side of a comparison.
TRkPtr<CRkDict> DictOf(const SEntries& entries) {
    TRkPtr<CRkDict> d = CRkDict::Create();
    for (const STyped& e : entries) {
        // There is no default branch: an entry of a type not listed would be left out without a
        // word, and the comparison would then see the key as absent on this side.
        switch (e.type) {
        case kLong: d->SetLongByName(e.key, int32_t(e.value)); break;
        case kDouble: d->SetDoubleByName(e.key, e.value); break;
        case kBool: d->SetBoolByName(e.key, e.value != 0); break;
        case kColor: d->SetColorByName(e.key, uint32_t(e.value)); break;
        }
    }
    return d;
}

// Gives the text under a key, or a fixed marker when the dictionary has none, so that an absent
// key compares as different from a stored value instead of dereferencing a null string.
std::u16string TextOf(const CRkDict& d, const char16_t* key) {
    // Asked for as a string even for numbers, because the text shows how the value was stored as
    // well as what it is.
    const TRkPtr<CRkString> text = d.GetStringByName(key);
    return text ? std::u16string(text->View()) : u"(absent)";
}

// Cuts each char16_t to one char, which keeps the text only for ASCII; the keys in the tables are
// ASCII, and the result is used just for failure traces.
std::string Narrow(const char16_t* text) { return std::string(text, text + std::char_traits<char16_t>::length(text)); }

// Each entry holds the value and the stored form of its type.
void ExpectEntries(const CRkDict& actual, const SEntries& expected, bool exactCount) {
    // The expected text comes from a dictionary filled with the same values, so the comparison
    // holds without this test knowing how a long, double, boolean or colour is written out.
    const TRkPtr<CRkDict> want = DictOf(expected);
    // On for the dictionaries the operations build, which must hold nothing extra; off for the
    // fields an effect reports, where the table need not name them all.
    if (exactCount) {
        EXPECT_EQ(actual.GetCount(), int32_t(expected.size()));
    }
    for (const STyped& e : expected) {
        SCOPED_TRACE(Narrow(e.key));
        // Catches a value stored under the wrong type where the getter below would still convert
        // it to the right number.
        EXPECT_TRUE(TextOf(actual, e.key) == TextOf(*want, e.key));
        // Colours need a getter of their own: with the alpha byte at 0x80 or more the value lies
        // outside the int32_t range that the last branch casts to.
        if (e.type == kColor) {
            EXPECT_EQ(actual.GetColorByName(e.key), uint32_t(e.value));
        } else if (e.type == kDouble) {
            // Exact equality is enough, since the doubles in the live tables are 0.0 and 1.0 and
            // nothing is computed from them on the way.
            EXPECT_EQ(actual.GetDoubleByName(e.key), e.value);
        } else {
            // Booleans land here with the longs: true must read back as 1 and false as 0.
            EXPECT_EQ(actual.GetLongByName(e.key), int32_t(e.value));
        }
    }
}

// Goes through uint32_t so that the low 32 bits are kept as they are: -90 becomes 0xFFFFFFA6 and
// then -90 again. The case must have an argument at this index, as the access is not checked.
int32_t Arg(const SLiveCase& c, size_t i) { return int32_t(uint32_t(c.args[i])); }

// Makes the call a case describes and returns the operation's own answer. The argument positions
// here must agree with ParamsOf, which skips the leading flag of shadows and glows.
bool CallLive(LSIEffectInterface& e, const SLiveCase& c) {
    const std::string op = c.op;
    // The arguments are the outer flag, colour, distance, opacity percent, blur, angle and a last
    // flag. The table's first row, {1, 0x00FF0000, 7, 50, 4, 315, 0}, so ends up as distance 7,
    // alpha 0x7F, blur 4 and angle 315. The last flag is stored as ShadowType 1 for any value but
    // zero: 7 and 255 both give 1.
    if (op == "DropShadow")
        return e.DropShadow(uint8_t(c.args[0]), uint32_t(c.args[1]), Arg(c, 2), Arg(c, 3), Arg(c, 4), Arg(c, 5),
                            uint8_t(c.args[6]));
    // The arguments are the inner flag, colour, width, contrast, softness and start distance: {0,
    // 0xFFDF0000, 5, 65, 12, 0} is stored as GlowWidth 5, BevelContrast 65, MaskSoftness 12 and
    // GlowStartDistance 0.
    if (op == "Glow")
        return e.Glow(uint8_t(c.args[0]), uint32_t(c.args[1]), Arg(c, 2), Arg(c, 3), Arg(c, 4), Arg(c, 5));
    // The arguments are type, colour, width, contrast, softness, angle, slope type and button
    // state. The type is a full int32_t and not a flag, so that -1 and 5 arrive as they are. Types
    // 2 and 3 store the softness as MaskSoftness, the others in the table as AngleSoftness.
    return e.Bevel(Arg(c, 0), uint32_t(c.args[1]), Arg(c, 2), Arg(c, 3), Arg(c, 4), Arg(c, 5), Arg(c, 6), Arg(c, 7));
}

// The dictionary the operation builds, from its own builder.
TRkPtr<CRkDict> ParamsOf(const SLiveCase& c) {
    // The first argument of a shadow or glow is not handed on: it selects the effect class and
    // leaves no entry in the dictionary. Both kinds of glow therefore store BevelType 4.
    const std::string op = c.op;
    if (op == "DropShadow")
        return LSEffectInterface::DropShadowParams(uint32_t(c.args[1]), Arg(c, 2), Arg(c, 3), Arg(c, 4), Arg(c, 5),
                                                   uint8_t(c.args[6]));
    if (op == "Glow")
        return LSEffectInterface::GlowParams(uint32_t(c.args[1]), Arg(c, 2), Arg(c, 3), Arg(c, 4), Arg(c, 5));
    // Here the first argument does go in, as BevelType, because the bevel creator has nothing else
    // to choose the class by.
    return LSEffectInterface::BevelParams(Arg(c, 0), uint32_t(c.args[1]), Arg(c, 2), Arg(c, 3), Arg(c, 4), Arg(c, 5),
                                          Arg(c, 6), Arg(c, 7));
}

// True for the cases whose bevel type the creator does not know, where the effect must ignore the
// dictionary. It depends on the wording of kind and on nothing else in the case.
bool Defaulted(const SLiveCase& c) { return std::string(c.kind).find("defaults") != std::string::npos; }

// The case's effect class made directly from the case's own dictionary.
TRkPtr<IDbEffectLook> MakeDirectly(const SLiveCase& c) {
    // Taken from the table and not from ParamsOf: a mistake in the interface's own builder would
    // otherwise appear on both sides of the comparison and go unnoticed.
    const TRkPtr<CRkDict> d = DictOf(c.params);
    // Copied into a string so that the comparisons below are by content; comparing the two
    // character pointers would only test their addresses.
    const std::string name = c.className;
    if (name == "CDbShadowEffect")
        return CDbShadowEffect::Create(d.Get());
    if (name == "CDbInnerShadow")
        return CDbInnerShadow::Create(d.Get());
    if (name == "CDbInnerGlow")
        return CDbInnerGlow::Create(d.Get());
    if (name == "CDbOuterBevelEffect")
        return CDbOuterBevelEffect::Create(d.Get());
    if (name == "CDbGlowEffect")
        return CDbGlowEffect::Create(d.Get());
    // One class serves both the raised and the inset emboss, so the type is passed besides the
    // dictionary: 2 for raised, 3 for inset.
    if (name == "CDbEmbossEffect")
        return CDbEmbossEffect::Create(d.Get(), d->GetLongByName(u"BevelType"));
    // Null and an empty dictionary are different requests: null gives the inner bevel's own
    // defaults, with AngleSoftness 3, while an empty dictionary gives 25. The cases of an unknown
    // type have to match the former, so their dictionary is held back here.
    return CDbInnerBevelEffect::Create(Defaulted(c) ? nullptr : d.Get());
}

// Names the class of an effect by trying casts in turn, and the first that fits wins; a class
// derived from one tested earlier would be reported under the earlier name. A null pointer passes
// all the casts and comes out as "another class".
std::string ClassOf(const IDbEffectLook* effect) {
    if (dynamic_cast<const CDbInnerBevelEffect*>(effect))
        return "CDbInnerBevelEffect";
    if (dynamic_cast<const CDbOuterBevelEffect*>(effect))
        return "CDbOuterBevelEffect";
    if (dynamic_cast<const CDbEmbossEffect*>(effect))
        return "CDbEmbossEffect";
    if (dynamic_cast<const CDbGlowEffect*>(effect))
        return "CDbGlowEffect";
    // Shadows and inner glows are not tried above, so this is of use only for effects that the
    // bevel creator makes.
    return "another class";
}

// Tells which cases go through the bevel creator. The outer glow belongs there because it is
// stored as bevel type 4; the inner glow has the same BevelType in its dictionary but is made by
// its own class.
bool IsBevelFamily(const SLiveCase& c) {
    const std::string op = c.op;
    return op == "Bevel" || (op == "Glow" && c.args[0] == 0);
}

}  // namespace

TEST(EffectInterfaceCases, LiveEffectDictionariesHoldExactlyTheHostsArguments) {
    for (const SLiveCase& c : kLiveCases) {
        // The trace holds the operation, its first argument and the third, which is the distance
        // or width; several cases share the first two, so those alone would not tell them apart.
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.args[0]) + " " + std::to_string(c.args[2]));
        const TRkPtr<CRkDict> d = ParamsOf(c);
        // The exact count is asked for here, so an added or missing entry fails even if all the
        // listed values agree.
        ExpectEntries(*d, c.params, true);
    }
}

TEST(EffectInterfaceCases, TheOpacityPercentGivesTheShadowsAlphaByte) {
    // Only the percent changes from case to case, so a failure here points at the opacity and not
    // at another argument.
    for (const SOpacityCase& c : kOpacityCases) {
        SCOPED_TRACE(c.percent);
        // The colour is given with a zero top byte, so whatever alpha comes back was made from the
        // percent.
        const TRkPtr<CRkDict> d = LSEffectInterface::DropShadowParams(0x00ABCDEF, 4, c.percent, 2, 315, 0);
        // The three colour bytes must come through untouched: 50 percent gives 0x7FABCDEF. The
        // shift is on an unsigned value, so an alpha of 0x80 or more does not run into a sign bit.
        EXPECT_EQ(d->GetColorByName(u"ShadowColor"), (c.alpha << 24) | 0xABCDEF);
    }
}

// The effect made from the operation's dictionary has the right class and
// every field the dictionary and the class's defaults give it.
TEST(EffectInterfaceCases, EachDictionaryMakesItsEffectWithTheseFields) {
    for (const SLiveCase& c : kLiveCases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.args[0]) + " " + c.kind);
        // The operation's own dictionary is used, so this checks the two halves together: the keys
        // that the builder writes have to be the ones the effect reads.
        const TRkPtr<CRkDict> d = ParamsOf(c);
        TRkPtr<IDbEffectLook> effect;
        const std::string name = c.className;
        // The bevel family goes through the creator, which has to pick the class itself; shadows
        // and the inner glow have the class chosen by the case, as their dictionaries do not say
        // which it is.
        if (IsBevelFamily(c)) {
            effect = CDbBevelEffectCreator::Create()->CreateEffect(d);
            // Stops the whole test on a null effect, before its class and fields are looked at.
            ASSERT_TRUE(effect);
            // Two rows arrive with types 5 and -1 and must still come out as CDbInnerBevelEffect.
            EXPECT_EQ(ClassOf(effect.Get()), name);
        } else if (name == "CDbShadowEffect") {
            effect = CDbShadowEffect::Create(d.Get());
        } else if (name == "CDbInnerShadow") {
            effect = CDbInnerShadow::Create(d.Get());
        } else {
            // What is left at this point are the cases named CDbInnerGlow; a new class outside the
            // bevel family needs a branch of its own above, or it would be made as an inner glow.
            effect = CDbInnerGlow::Create(d.Get());
        }
        ASSERT_TRUE(effect);
        // The count is left open because GetParams may report more than the table lists.
        ExpectEntries(*effect->GetParams(), c.fields, false);
    }
}

// Through the interface each call draws what its case's class draws with the
// case's dictionary: the operation reached the right creator with the right
// parameters.
TEST(EffectInterfaceCases, EachLiveEffectCallDrawsItsCasesEffect) {
    // One pattern serves all the cases; it is also the input of the direct run, so both sides
    // start from the same pixels.
    const std::vector<uint32_t> pattern = TestPattern(115);
    for (const SLiveCase& c : kLiveCases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.args[0]) + " " + c.kind);
        // A new bitmap for each case: the operations write their result back into it, and a reused
        // one would feed one effect's output to the next.
        CFakeBitmap bitmap(kSide, kSide);
        Fill(bitmap, pattern);
        LSEffectInterface effects;
        // Has to come before the operation, which works on the picture taken from this bitmap and
        // writes its result there.
        ASSERT_TRUE(effects.SetBitmap(&bitmap));
        ASSERT_TRUE(CallLive(effects, c));
        // Uses the class and dictionary of the table, so a call that reached another class, or
        // passed two arguments the wrong way round, draws something else wherever the difference
        // shows in the pixels.
        const TRkPtr<IDbEffectLook> direct = MakeDirectly(c);
        ASSERT_TRUE(direct);
        // Works on an image made afresh from the pattern, since the bitmap already holds the
        // result of the interface call.
        const TRkPtr<CDbImage> expected = direct->Apply(nullptr, *ImageOf(pattern), nullptr);
        ASSERT_TRUE(expected);
        // Compares the pixels the host ends up with, not the effect's image as such, which may be
        // larger than the bitmap.
        EXPECT_EQ(bitmap.Pixels(), Expected(*expected, pattern));
    }
}

TEST(EffectInterfaceCases, EachFilterCallRunsItsFilterWithThisDictionary) {
    const std::vector<uint32_t> pattern = TestPattern(116);
    // In this test one row drives two runs: the interface call with args on the bitmap, and the
    // filter named in the same branch with params on a copy of the pattern.
    for (const SFilterCase& c : kFilterCases) {
        const std::string op = c.op;
        SCOPED_TRACE(op + " " + std::to_string(c.args[0]));
        CFakeBitmap bitmap(kSide, kSide);
        Fill(bitmap, pattern);
        LSEffectInterface effects;
        ASSERT_TRUE(effects.SetBitmap(&bitmap));
        // Chosen in the branch that makes the call, so the operation and the filter it must match
        // stay side by side.
        RkFilterRunFn run = nullptr;
        bool answer = false;
        if (op == "SimpleBlur") {
            // The interface takes a whole amount here, while the table keeps the arguments as
            // doubles; the values in these rows are whole, so the cast loses nothing.
            answer = effects.SimpleBlur(int32_t(c.args[0]));
            run = &UBlurFilters::SimpleBlur;
        } else if (op == "GaussianBlur") {
            // The radius stays a double all the way, as 4.1 and 250.5 would lose their fraction in
            // a cast.
            answer = effects.GaussianBlur(c.args[0]);
            run = &CGaussianBlurFilter::Run;
        } else if (op == "Sharpen") {
            answer = effects.Sharpen(int32_t(c.args[0]));
            run = &CSharpenFilter::Run;
        } else if (op == "UnsharpMask") {
            // The order is amount, radius, threshold: the row {50.0, 4.1, 0.0} calls
            // UnsharpMask(50, 4.1, 0), and only the middle one keeps its fraction.
            answer = effects.UnsharpMask(int32_t(c.args[0]), c.args[1], int32_t(c.args[2]));
            run = &CUnsharpMaskFilter::Run;
        } else if (op == "Contrast") {
            answer = effects.Contrast(int32_t(c.args[0]));
            // The same filter as for Brightness. The two operations differ only in which of the
            // two amounts is set and which is 0.
            run = &CBrightnessFilter::Run;
        } else {
            // Reached by any name not matched above. The argument is a whole number although the
            // dictionary stores brightness as a double, so 25 must arrive as 25.0.
            answer = effects.Brightness(int32_t(c.args[0]));
            run = &CBrightnessFilter::Run;
        }
        // The operation has to answer true even for amounts of 0 or below, which the table
        // includes.
        ASSERT_TRUE(answer);
        // The dictionary comes from the table, not from the interface, so a wrong key or a lost
        // argument in the call shows as a difference in pixels as soon as it changes the filter's
        // result.
        EXPECT_EQ(bitmap.Pixels(), Expected(*RunDirect(run, *ImageOf(pattern), DictOf(c.params)), pattern));
    }
}

// A NaN radius reads as no radius at all, as the filters read it from any
// dictionary: the smallest radius, answered true.
TEST(EffectInterfaceCases, ANaNRadiusBlursAsAnAbsentRadius) {
    // NaN compares false with any number, so a plain range check in the form "if too small" would
    // let it through; that is what sets it apart from the negative radius in the table.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<uint32_t> pattern = TestPattern(117);
    // Holds the amount and threshold of the call below but no radius key. The comparison is with a
    // missing radius, not with one stored as NaN or 0.
    const TRkPtr<CRkDict> unsharp = CRkDict::Create();
    unsharp->SetLongByName(u"unsharp_mask_amount", 50);
    unsharp->SetLongByName(u"unsharp_mask_threshold", 0);
    const struct {
        const char* name;
        // Wrapped in a function because the two operations take different parameters. The lambdas
        // capture nan by reference, which holds as the table lives no longer than this test body.
        std::function<bool(LSEffectInterface&)> call;
        RkFilterRunFn run;
        // The dictionary for the direct run: empty for GaussianBlur, whose only entry is the
        // radius, and amount with threshold for UnsharpMask.
        TRkPtr<CRkDict> params;
    } kCases[] = {
        {"GaussianBlur", [&](LSEffectInterface& e) { return e.GaussianBlur(nan); }, &CGaussianBlurFilter::Run,
         CRkDict::Create()},
        {"UnsharpMask", [&](LSEffectInterface& e) { return e.UnsharpMask(50, nan, 0); }, &CUnsharpMaskFilter::Run,
         unsharp},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CFakeBitmap bitmap(kSide, kSide);
        Fill(bitmap, pattern);
        LSEffectInterface effects;
        ASSERT_TRUE(effects.SetBitmap(&bitmap));
        // A NaN is not refused: the operation must succeed and leave a result.
        ASSERT_TRUE(c.call(effects));
        // Equal pixels show that the NaN was treated as absent; a radius that took part in the
        // arithmetic would give other values.
        EXPECT_EQ(bitmap.Pixels(), Expected(*RunDirect(c.run, *ImageOf(pattern), c.params), pattern));
    }
}

TEST(EffectInterfaceCases, TheBevelCreatorPicksTheKindFromBevelType) {
    // One creator makes the effects of all the rows, so a choice that depended on the row before
    // would show up as a wrong class.
    const TRkPtr<CDbBevelEffectCreator> creator = CDbBevelEffectCreator::Create();
    ASSERT_TRUE(creator);
    // {7fe61102-6ce2-11d1-8c76-000502701850}
    const RkGuid family = {0x7fe61102, 0x6ce2, 0x11d1, {0x8c, 0x76, 0x00, 0x05, 0x02, 0x70, 0x18, 0x50}};
    // The class id stands for the whole family, not for one kind: the same creator goes on to make
    // inner, outer, emboss and glow effects.
    EXPECT_TRUE(UGuid::IsEqual(creator->GetClassId(), family));
    const struct {
        const char* name;
        // Needed beside params because an empty list alone cannot tell a null dictionary from one
        // without entries, and the two give different softness: 3 for null, 25 for empty.
        bool hasDict;
        SEntries params;
        const char* className;
        // The values the finished effect must report, not those put in: type 5 with width 3 comes
        // back as type 0 with width 10, whereas width 3 without a type is kept.
        int32_t type, width, angleSoftness;
        // The same in all the rows, white with alpha 0, whichever class is made and whether or not
        // a dictionary was read.
        uint32_t faceColour;
    } kCases[] = {
        // No dictionary at all: the inner bevel's own defaults, as for a type
        // the creator does not know.
        {"no dictionary", false, {}, "CDbInnerBevelEffect", 0, 10, 3, 0x00FFFFFF},
        // An empty one: the inner bevel from it, every field at the reset values.
        {"empty", true, {}, "CDbInnerBevelEffect", 0, 10, 25, 0x00FFFFFF},
        {"type 0", true, {{u"BevelType", kLong, 0}}, "CDbInnerBevelEffect", 0, 10, 25, 0x00FFFFFF},
        {"type 1", true, {{u"BevelType", kLong, 1}}, "CDbOuterBevelEffect", 1, 10, 25, 0x00FFFFFF},
        {"type 2 raised", true, {{u"BevelType", kLong, 2}}, "CDbEmbossEffect", 2, 10, 25, 0x00FFFFFF},
        {"type 3 inset", true, {{u"BevelType", kLong, 3}}, "CDbEmbossEffect", 3, 10, 25, 0x00FFFFFF},
        {"type 4", true, {{u"BevelType", kLong, 4}}, "CDbGlowEffect", 4, 10, 25, 0x00FFFFFF},
        {"type 5 ignores the rest", true, {{u"BevelType", kLong, 5}, {u"BevelWidth", kLong, 3}},
         "CDbInnerBevelEffect", 0, 10, 3, 0x00FFFFFF},
        {"type -1", true, {{u"BevelType", kLong, -1}}, "CDbInnerBevelEffect", 0, 10, 3, 0x00FFFFFF},
        {"no type", true, {{u"BevelWidth", kLong, 3}}, "CDbInnerBevelEffect", 0, 3, 25, 0x00FFFFFF},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Passes null for the first row only; the "empty" row gets a real dictionary with no
        // entries.
        const TRkPtr<IDbEffectLook> effect = creator->CreateEffect(c.hasDict ? DictOf(c.params) : nullptr);
        ASSERT_TRUE(effect);
        // Types 2 and 3 give the same class, so the raised and inset emboss are told apart only by
        // the type checked below.
        EXPECT_EQ(ClassOf(effect.Get()), c.className);
        const TRkPtr<CRkDict> fields = effect->GetParams();
        // An unknown type is not echoed back: 5 and -1 both read as 0, the type of the inner bevel
        // that was made in their place.
        EXPECT_EQ(fields->GetLongByName(u"BevelType"), c.type);
        EXPECT_EQ(fields->GetLongByName(u"BevelWidth"), c.width);
        // The field that shows which way the effect was made: 3 when the inner bevel set itself up
        // without a dictionary, 25 when it read one that lacks this key.
        EXPECT_EQ(fields->GetLongByName(u"AngleSoftness"), c.angleSoftness);
        EXPECT_EQ(fields->GetColorByName(u"EmbossFaceColor"), c.faceColour);
    }
}

TEST(EffectInterfaceCases, FeatherGivesTheseExactPixels) {
    for (const SFeatherCase& c : kFeatherCases) {
        SCOPED_TRACE(c.name);
        // Guards the table itself: a row of pixels left out or doubled stops the test here instead
        // of reading past the list or shifting the picture.
        ASSERT_EQ(c.input.size(), size_t(c.width) * c.height);
        CFakeBitmap bitmap(c.width, c.height);
        Fill(bitmap, c.input);
        LSEffectInterface effects;
        ASSERT_TRUE(effects.SetBitmap(&bitmap));
        // Must answer true for zero, negative and oversized radii as well; none of them is an
        // error.
        ASSERT_TRUE(effects.Feather(c.radius));
        // Compares all four channels of all the pixels, so the colours must survive as well as the
        // alpha, including the 0x00FFFFFF left where the input was transparent.
        EXPECT_EQ(bitmap.Pixels(), c.output);
    }
}

// An opaque 64 x 64 picture feathered by 3 keeps every pixel 3 or more from
// each edge and fades the 732 pixels of the 3-pixel border.
TEST(EffectInterfaceCases, FeatherOnALargeOpaquePictureChangesOnlyTheBorder) {
    CFakeBitmap bitmap(kSide, kSide);
    // Writes the colour straight into the bitmap's memory before SetBitmap, so the interface sees
    // the filled picture from the start.
    for (uint32_t& p : bitmap.memory)
        p = 0xFF4080C0;
    LSEffectInterface effects;
    ASSERT_TRUE(effects.SetBitmap(&bitmap));
    ASSERT_TRUE(effects.Feather(3));
    // Counts the pixels that differ from the fill colour in any channel; the loop also checks the
    // centre, and the two results together settle the border.
    int32_t changed = 0;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            // Leaves out three columns and rows at each side. The centre is then 58 x 58 = 3364 of
            // the 4096 pixels, and 4096 - 3364 = 732 remain for the border.
            const bool centre = x >= 3 && y >= 3 && x < kSide - 3 && y < kSide - 3;
            if (bitmap.At(x, y) != 0xFF4080C0u)
                ++changed;
            if (centre) {
                EXPECT_EQ(bitmap.At(x, y), 0xFF4080C0u) << x << "," << y;
            }
        }
    // As the centre has been found unchanged, a count of 732 means that not one border pixel kept
    // its old alpha.
    EXPECT_EQ(changed, 732);
    // Radius 3 has the weights 1, 2, 3, 4, 3, 2, 1 with sum 16. Of these 10, 13 and 15 fall inside
    // the picture at distances 0, 1 and 2 from an edge, and all 16 from 3 on. The top row has the
    // factor 10/16 downwards throughout: the corner is 255 * 10/16 * 10/16 = 99.6, so 0x63, and
    // the row levels out at 159.4, so 0x9F.
    const uint32_t row0[] = {0x634080C0, 0x814080C0, 0x954080C0, 0x9F4080C0, 0x9F4080C0};
    // The same loss in both directions: at (1, 1) 255 * 13/16 * 13/16 = 168.3, so 0xA8, and at (3,
    // 3) nothing is lost any more.
    const uint32_t diagonal[] = {0x634080C0, 0xA84080C0, 0xE04080C0, 0xFF4080C0, 0xFF4080C0};
    // Halfway down, the top and bottom edges are out of reach, so only the left edge counts: 255 *
    // 13/16 = 207.2, so 0xCF at x = 1.
    const uint32_t row32[] = {0x9F4080C0, 0xCF4080C0, 0xEF4080C0, 0xFF4080C0, 0xFF4080C0};
    // Five steps take in the three faded pixels and two beyond them, to show that the fade ends
    // exactly at distance 3.
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bitmap.At(i, 0), row0[i]);
        EXPECT_EQ(bitmap.At(i, i), diagonal[i]);
        EXPECT_EQ(bitmap.At(i, 32), row32[i]);
    }
}

// Shadows thrown past each edge: the host gets the part of the result inside
// its bitmap, whichever side the result grew on.
TEST(EffectInterfaceCases, OnlyThePartInsideTheBitmapIsWrittenBack) {
    const std::vector<uint32_t> pattern = TestPattern(118);
    // Three axis and diagonal pairs of directions send the shadow to different sides, so the
    // result's origin is at times above or left of the bitmap and at times equal to its own.
    for (const int32_t angle : {0, 45, 135, 180, 225, 315}) {
        SCOPED_TRACE(angle);
        CFakeBitmap bitmap(kSide, kSide);
        Fill(bitmap, pattern);
        LSEffectInterface effects;
        ASSERT_TRUE(effects.SetBitmap(&bitmap));
        ASSERT_TRUE(effects.DropShadow(1, 0x203040, 24, 80, 2, angle, 0));
        // The interface still holds the whole result after the call, with bounds in the bitmap's
        // coordinates, so a part above or left of it has negative positions.
        const IRect grown = effects.GetImage()->GetPixelBounds();
        // Makes sure the case tests what it is for: were the result to stay inside the bitmap,
        // there would be nothing to cut off and the comparison below would pass without proving
        // it.
        EXPECT_TRUE(grown.left < 0 || grown.top < 0 || grown.right > kSide || grown.bottom > kSide);
        // Built by hand, so the expected picture does not rest on DropShadowParams.
        // EffectIsVisible, which the operation stores, is left out, and the pixels must agree all
        // the same.
        const TRkPtr<CRkDict> d = CRkDict::Create();
        d->SetLongByName(u"ShadowType", 0);
        d->SetColorByName(u"ShadowColor", 0xCC203040);  // 80 % of 255 is 204
        d->SetLongByName(u"ShadowBlur", 2);
        d->SetLongByName(u"ShadowDistance", 24);
        d->SetLongByName(u"ShadowAngle", angle);
        // The distance of 24 and the blur of 2 are the same as in the call above, and the source
        // is a fresh image of the pattern, as the bitmap has been overwritten by now.
        const TRkPtr<CDbImage> direct = CDbShadowEffect::Create(d.Get())->Apply(nullptr, *ImageOf(pattern), nullptr);
        // A result copied from its own top left corner instead of the bitmap's origin would be
        // shifted here for the angles that grow it to the left or upwards.
        EXPECT_EQ(bitmap.Pixels(), Expected(*direct, pattern));
    }
}

TEST(EffectInterfaceCases, SetImageOfNothingLeavesNothingToWorkOn) {
    CFakeBitmap bitmap(kSide, kSide);
    Fill(bitmap, TestPattern(119));
    // A copy of the raw memory rather than of the decoded pixels, so that any byte written later
    // is noticed.
    const std::vector<uint32_t> before = bitmap.memory;
    LSEffectInterface effects;
    // SetBitmap must succeed first, so that the refusals below come from the missing image and not
    // from a missing bitmap.
    ASSERT_TRUE(effects.SetBitmap(&bitmap));
    // Takes the image away again while the bitmap stays set.
    effects.SetImage(nullptr);
    // Read after SetBitmap, so that locks taken while the picture was fetched do not count.
    const int32_t locks = bitmap.locks;
    // One operation of each sort is tried: a filter, the feathering and a live effect. All have to
    // answer false instead of working on a null image.
    EXPECT_FALSE(effects.Sharpen(4));
    EXPECT_FALSE(effects.Feather(2));
    EXPECT_FALSE(effects.Glow(0, 0xFFFF0000, 4, 60, 3, 0));
    // A refused operation must not leave a partly written or cleared bitmap behind.
    EXPECT_EQ(bitmap.memory, before);
    // The bitmap must not even be locked, so the operations have to notice the missing image
    // before they turn to the host's memory.
    EXPECT_EQ(bitmap.locks, locks);
}
