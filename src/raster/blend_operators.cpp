#include "raster/blend_operators.h"

#include "framework/geometry/color.h"
#include "raster/blend_modes.h"
#include "raster/compositing_rules.h"

namespace UBlendOperators {

namespace {

uint32_t Pack(uint32_t alpha, uint32_t high, uint32_t middle, uint32_t low) {
    return (alpha << 24) | (high << 16) | (middle << 8) | low;
}
uint32_t HighOf(uint32_t packed) { return (packed >> 16) & 0xFF; }
uint32_t MiddleOf(uint32_t packed) { return (packed >> 8) & 0xFF; }
uint32_t LowOf(uint32_t packed) { return packed & 0xFF; }

}  // namespace

// B = HLS (hue of s; lightness and saturation of d), alpha sa.
uint32_t ApplyHue(uint32_t s, uint32_t sa, uint32_t d) {
    const uint32_t source = UColor::RgbToHls(s);
    const uint32_t dest = UColor::RgbToHls(d);
    const uint32_t b = UColor::HlsToRgb(Pack(sa, HighOf(source), MiddleOf(dest), LowOf(dest)));
    return Lerp8Pixel(s, b, d >> 24);
}

// The HSV operators: pick(HSV of s, HSV of d) gives the hue, value and
// saturation bytes of B, whose alpha is sa.
template <class Pick>
uint32_t BlendInHsv(uint32_t s, uint32_t sa, uint32_t d, Pick pick) {
    const uint32_t b = UColor::HsvToRgb((sa << 24) | pick(UColor::RgbToHsv(s), UColor::RgbToHsv(d)));
    return Lerp8Pixel(s, b, d >> 24);
}

// B = HSV (hue and value of d; saturation of s, or 0 where d has none).
uint32_t ApplySaturation(uint32_t s, uint32_t sa, uint32_t d) {
    return BlendInHsv(s, sa, d, [](uint32_t source, uint32_t dest) {
        return Pack(0, HighOf(dest), MiddleOf(dest), LowOf(dest) == 0 ? 0 : LowOf(source));
    });
}

// B = HSV (hue and saturation of s; value of d).
uint32_t ApplyColor(uint32_t s, uint32_t sa, uint32_t d) {
    return BlendInHsv(s, sa, d, [](uint32_t source, uint32_t dest) {
        return Pack(0, HighOf(source), MiddleOf(dest), LowOf(source));
    });
}

// B = HSV (hue and saturation of d; value = the luma of s).
uint32_t ApplyLuminosity(uint32_t s, uint32_t sa, uint32_t d) {
    return BlendInHsv(s, sa, d, [s](uint32_t, uint32_t dest) {
        return Pack(0, HighOf(dest), UCompositing::Luma(s), LowOf(dest));
    });
}

}  // namespace UBlendOperators

namespace UCompositing {

uint32_t sCanvasColor = 0x00FFFFFF;

void SetCanvasColor(uint32_t argb) { sCanvasColor = argb; }

BlendOperator GetBlendOperator(uint8_t mode) {
    namespace op = UBlendOperators;
    switch (mode) {
    case kBlendMultiply: return &op::Multiply::Apply;
    case kBlendDifference: return &op::Difference::Apply;
    case kBlendMultiplyScreenMix: return &op::MultiplyScreenMix::Apply;
    case kBlendScreen: return &op::Screen::Apply;
    case kBlendDarken: return &op::Darken::Apply;
    case kBlendLighten: return &op::Lighten::Apply;
    case kBlendHue: return &op::ApplyHue;
    case kBlendSaturation: return &op::ApplySaturation;
    case kBlendColor: return &op::ApplyColor;
    case kBlendLuminosity: return &op::ApplyLuminosity;
    case kBlendInvert: return &op::Invert::Apply;
    case kBlendDarknessMix: return &op::DarknessMix::Apply;
    default: return &op::Identity::Apply;
    }
}

uint32_t ApplyBlendOperator(uint32_t colour, uint32_t d, uint8_t mode) {
    return GetBlendOperator(mode)(colour, AlphaOf(colour), d);
}

uint32_t CompositeOver(uint32_t c, uint32_t a, uint32_t d) { return CompositeOverInline(c, a, d); }

uint32_t CompositeReplace(uint32_t c, uint32_t w, uint32_t d) { return CompositeReplaceInline(c, w, d); }

}  // namespace UCompositing
