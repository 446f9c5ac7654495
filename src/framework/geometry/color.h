#pragma once

#include <cstdint>

// Colour models over packed 0xAARRGGBB (straight alpha). The hue-based forms
// keep alpha in the top byte and pack their channels below it: HLS as
// 0xAAHHLLSS, HSV as 0xAAHHVVSS. Hue bytes cover the whole circle (HLS:
// 255 = 360 degrees; HSV: three sectors of 85 from red, green and blue).
namespace UColor {

// Floating-point HLS; each channel is truncated to a byte.
uint32_t RgbToHls(uint32_t argb);
uint32_t HlsToRgb(uint32_t ahls);
// One channel of the HLS model, 0.0 to 1.0, for a hue in degrees.
double HueToValue(double m1, double m2, double hueDegrees);

// Integer HSV with truncating divisions (42 steps per 60 degrees).
uint32_t RgbToHsv(uint32_t argb);
uint32_t HsvToRgb(uint32_t ahsv);

// True when R, G or B is not a multiple of 51; alpha is ignored.
bool IsNonWebSafe(uint32_t argb);
bool IsNonWebSafeAt(const uint32_t* argb);

// (109 R + 366 G + 37 B) >> 9: weights out of 512, white stays 255.
constexpr uint8_t Luminance(uint8_t red, uint8_t green, uint8_t blue) {
    return uint8_t((109u * red + 366u * green + 37u * blue) >> 9);
}

// a * b / 255 rounded to nearest without a division: t = a*b + 128, then
// (t + (t >> 8)) >> 8, exact for all byte pairs.
constexpr uint8_t MultiplyBytes(uint8_t a, uint8_t b) {
    const uint32_t t = uint32_t(a) * b + 128u;
    return uint8_t((t + (t >> 8)) >> 8);
}

}  // namespace UColor
