/*
 * Converts packed colours between RGB and two hue-based models: a colour is unpacked into four
 * channels, converted, and packed again with its alpha unchanged. The HLS pair computes in doubles
 * and cuts to bytes at the end, while the HSV pair uses integers throughout. Both drop fractions,
 * so a round trip need not return the same bytes.
 */
#include "framework/geometry/color.h"

#include <algorithm>

namespace {

constexpr double kByteToUnit = 0.00392156862745098;      // 1 / 255
constexpr double kDegreesToUnit = 0.002777777777777778;  // 1 / 360

struct Channels {
    int32_t alpha, c0, c1, c2;
};

Channels Unpack(uint32_t packed) {
    return {int32_t(packed >> 24), int32_t((packed >> 16) & 0xFF), int32_t((packed >> 8) & 0xFF),
            int32_t(packed & 0xFF)};
}

// Nothing is masked here: a channel outside 0..255 would spill into its neighbours, so callers
// must pass values already in range.
uint32_t Pack(int32_t alpha, int32_t c0, int32_t c1, int32_t c2) {
    return uint32_t(alpha) << 24 | uint32_t(c0) << 16 | uint32_t(c1) << 8 | uint32_t(c2);
}

// Scaled to 0..255, clamped and truncated; the negated test sends NaN to 0.
int32_t UnitToByte(double scaled) {
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    return int32_t(scaled);
}

}  // namespace

namespace UColor {

uint32_t RgbToHls(uint32_t argb) {
    const Channels in = Unpack(argb);
    const double r = in.c0 * kByteToUnit;
    const double g = in.c1 * kByteToUnit;
    const double b = in.c2 * kByteToUnit;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double lightness = (max + min) * 0.5;
    double hue = 0.0;
    double saturation = 0.0;
    if (max != min) {
        const double d = max - min;
        // Neither divisor can be zero: max differs from min, so their sum is above 0, and this
        // second form is used only for the lighter half.
        saturation = lightness <= 0.5 ? d / (max + min) : d / (2.0 - max - min);
        if (r == max)
            hue = (g - b) / d;
        else if (g == max)
            hue = (b - r) / d + 2.0;
        else
            hue = (r - g) / d + 4.0;
        // Yellow 0xFFFF00 has (g - b) / d = 1, so 60 degrees, stored as 60 / 360 * 255 = 42.5 and
        // cut to 42.
        hue *= 60.0;
        if (hue < 0.0)
            hue += 360.0;
    }
    return Pack(in.alpha, UnitToByte(hue * kDegreesToUnit * 255.0),
                UnitToByte(lightness * 255.0), UnitToByte(saturation * 255.0));
}

// Traces one channel around the circle: up from m1 to m2 over 0..60, level to 180, down to 240,
// then m1. Only one turn is added or removed, which covers the -120..480 that HlsToRgb passes.
double HueToValue(double m1, double m2, double hueDegrees) {
    double hue = hueDegrees;
    // 360 itself is kept and falls through to m1, the value at 0 degrees.
    if (hue > 360.0)
        hue -= 360.0;
    else if (hue < 0.0)
        hue += 360.0;
    // Divided by 60, not multiplied by a rounded 1/60: the two differ in the
    // last bit, which moves some channels across a whole number.
    if (hue < 60.0)
        return m1 + (m2 - m1) * hue / 60.0;
    if (hue < 180.0)
        return m2;
    if (hue < 240.0)
        return m1 + (m2 - m1) * (240.0 - hue) / 60.0;
    return m1;
}

uint32_t HlsToRgb(uint32_t ahls) {
    const Channels in = Unpack(ahls);
    const double hue = in.c0 * kByteToUnit * 360.0;
    const double lightness = in.c1 * kByteToUnit;
    const double saturation = in.c2 * kByteToUnit;
    if (in.c2 == 0) {
        const int32_t grey = UnitToByte(lightness * 255.0);
        return Pack(in.alpha, grey, grey, grey);
    }
    // m2 is the highest channel and m1 the lowest; their mean is the lightness, which gives m1.
    const double m2 = lightness >= 0.5 ? lightness + saturation - lightness * saturation
                                       : (1.0 + saturation) * lightness;
    const double m1 = 2.0 * lightness - m2;
    // The three channels follow the same curve 120 degrees apart.
    return Pack(in.alpha, UnitToByte(HueToValue(m1, m2, hue + 120.0) * 255.0),
                UnitToByte(HueToValue(m1, m2, hue) * 255.0),
                UnitToByte(HueToValue(m1, m2, hue - 120.0) * 255.0));
}

uint32_t RgbToHsv(uint32_t argb) {
    const Channels in = Unpack(argb);
    const int32_t max = std::max({in.c0, in.c1, in.c2});
    const int32_t min = std::min({in.c0, in.c1, in.c2});
    if (max == 0)
        return Pack(in.alpha, 0, 0, 0);
    const int32_t d = max - min;
    const int32_t saturation = d * 255 / max;
    // With max at most 255, any non-zero d gives at least 1 here, so this return also keeps d = 0
    // out of the divisions below.
    if (saturation == 0)
        return Pack(in.alpha, 0, max, 0);
    int32_t hue;
    if (in.c0 == max)
        hue = (in.c1 - in.c2) * 42 / d;
    else if (in.c1 == max)
        hue = 85 + (in.c2 - in.c0) * 42 / d;
    else
        hue = 170 + (in.c0 - in.c1) * 42 / d;
    // Happens when red leads and blue exceeds green: 0xFF0080 gives -128 * 42 / 255 = -21, stored
    // as 234.
    if (hue < 0)
        hue += 255;
    return Pack(in.alpha, hue, max, saturation);
}

uint32_t HsvToRgb(uint32_t ahsv) {
    const Channels in = Unpack(ahsv);
    const int32_t hue = in.c0;
    const int32_t value = in.c1;
    const int32_t saturation = in.c2;
    if (saturation == 0)
        return Pack(in.alpha, value, value, value);
    // Sector starts on the 0..255 circle; 255 itself wraps to red.
    constexpr int32_t kSectorStart[6] = {0, 42, 85, 127, 170, 212};
    int32_t sector = 0;
    if (hue < 255) {
        while (sector < 5 && hue >= kSectorStart[sector + 1])
            ++sector;
    }
    // Sectors are 42 or 43 steps long, so offset stays within 0..42 and 42 - offset is never
    // negative.
    const int32_t offset = hue < 255 ? hue - kSectorStart[sector] : 0;
    const int32_t p = (255 - saturation) * value / 255;
    const int32_t q = (255 - saturation * offset / 42) * value / 255;
    // Hue 21 with value and saturation 255 gives offset 21, p = 0 and t = 255 - 127 = 128, which
    // is 0xFF8000.
    const int32_t t = (255 - saturation * (42 - offset) / 42) * value / 255;
    switch (sector) {
    case 0: return Pack(in.alpha, value, t, p);
    case 1: return Pack(in.alpha, q, value, p);
    case 2: return Pack(in.alpha, p, value, t);
    case 3: return Pack(in.alpha, p, q, value);
    case 4: return Pack(in.alpha, t, p, value);
    default: return Pack(in.alpha, value, p, q);
    }
}

bool IsNonWebSafe(uint32_t argb) {
    const Channels in = Unpack(argb);
    return in.c0 % 51 != 0 || in.c1 % 51 != 0 || in.c2 % 51 != 0;
}

bool IsNonWebSafeAt(const uint32_t* argb) {
    return IsNonWebSafe(*argb);
}

}  // namespace UColor
