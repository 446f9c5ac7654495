/*
 * Does the colour arithmetic that the candidate grid and the remapping share: snapping to web-safe
 * levels, distances, nearest-entry search, luminance order and blending. NearestRGB and
 * NearestRGBA are the same NearestAccepted scan with a different distance and no entry refused.
 * Nothing here keeps state between calls.
 */
#include "codecs/palette/export_color.h"

#include <cstdlib>

#include "framework/geometry/color.h"

namespace {

int32_t ChannelDelta(uint32_t a, uint32_t b, int shift) noexcept {
    return int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
}

uint8_t LuminanceOf(uint32_t color) noexcept {
    return UColor::Luminance(uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color));
}

}  // namespace

namespace UExportColor {

uint32_t SnapToWebSafe(uint32_t color, int32_t tolerance) noexcept {
    uint32_t snapped = color & 0xFF000000u;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint8_t channel = uint8_t(color >> shift);
        const uint8_t level = WebSafeLevel(channel);
        // One channel too far off keeps the whole colour: with tolerance 10, a channel of 60 is 9
        // from 51 and passes, while 62 is 11 away and leaves all three unsnapped.
        if (std::abs(int32_t(channel) - level) >= tolerance)
            return color;
        snapped |= uint32_t(level) << shift;
    }
    return snapped;
}

uint32_t SquaredRgbaDistance(uint32_t a, uint32_t b) noexcept {
    const int32_t alpha = ChannelDelta(a, b, 24);
    return SquaredRgbDistance(a, b) + uint32_t(alpha * alpha);
}

int32_t NearestRGB(uint32_t color, const uint32_t* entries, int32_t count) noexcept {
    return NearestAccepted(color, entries, count, SquaredRgbDistance, [](int32_t) { return true; });
}

int32_t NearestRGBA(uint32_t color, const uint32_t* entries, int32_t count) noexcept {
    return NearestAccepted(color, entries, count, SquaredRgbaDistance, [](int32_t) { return true; });
}

int32_t CompareLuminance(uint32_t a, uint32_t b) noexcept {
    const uint8_t first = LuminanceOf(a);
    const uint8_t second = LuminanceOf(b);
    // Colours that differ may share a luminance byte and compare as 0.
    return first > second ? -1 : first < second ? 1 : 0;
}

}  // namespace UExportColor

uint32_t UExportColor::CompositeOver(uint32_t color, uint32_t background) noexcept {
    const int32_t alpha = int32_t(color >> 24);
    uint32_t result = color & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t source = int32_t(color >> shift & 0xFF);
        const int32_t ground = int32_t(background >> shift & 0xFF);
        // At least 128 for every alpha up to 255, so the shifts see no sign.
        const int32_t t = (source - ground) * alpha + 255 * ground + 128;
        // Divides by 255 with rounding, using shifts: source 200 over ground 100 at alpha 128
        // gives t = 38428, then (38428 + 150) >> 8 = 150.
        result |= uint32_t((t + (t >> 8)) >> 8) << shift;
    }
    return result;
}
