#pragma once

#include <cstdint>

// Colour helpers of the colour reduction, over 0xAARRGGBB with straight
// alpha. Distances are squared sums of channel differences.
namespace UExportColor {

// When R, G and B each lie closer than the tolerance to their web-safe value
// (the nearest multiple of 51), the three take those values; alpha is kept.
uint32_t SnapToWebSafe(uint32_t color, int32_t tolerance) noexcept;

// The web-safe value of one channel: 0-25 to 0, 26-76 to 51, ... 230-255 to 255.
constexpr uint8_t WebSafeLevel(uint8_t channel) noexcept { return uint8_t((channel + 25) / 51 * 51); }

// Inline: the nearest-colour searches call it for every candidate.
inline uint32_t SquaredRgbDistance(uint32_t a, uint32_t b) noexcept {
    const int32_t red = int32_t(a >> 16 & 0xFF) - int32_t(b >> 16 & 0xFF);
    const int32_t green = int32_t(a >> 8 & 0xFF) - int32_t(b >> 8 & 0xFF);
    const int32_t blue = int32_t(a & 0xFF) - int32_t(b & 0xFF);
    return uint32_t(red * red + green * green + blue * blue);
}
uint32_t SquaredRgbaDistance(uint32_t a, uint32_t b) noexcept;

// The entry of smallest distance over R, G, B (NearestRGB) or R, G, B and
// alpha (NearestRGBA): first of equals, an exact match stops the search, 0
// for an empty list.
int32_t NearestRGB(uint32_t color, const uint32_t* entries, int32_t count) noexcept;
int32_t NearestRGBA(uint32_t color, const uint32_t* entries, int32_t count) noexcept;

// The entry of smallest distance(color, entry) among those accept(index) lets
// through: first of equals, an exact match stops the search, 0 when none.
template <class Accept>
int32_t NearestAccepted(uint32_t color, const uint32_t* entries, int32_t count,
                        uint32_t (*distanceOf)(uint32_t, uint32_t), Accept accept) noexcept {
    int32_t best = 0;
    uint32_t bestDistance = 0xFFFFF;  // above every real distance
    for (int32_t i = 0; i < count; ++i) {
        if (!accept(i))
            continue;
        const uint32_t distance = distanceOf(color, entries[i]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return best;
}

// The colour laid over an opaque background, per channel
// t = (s - g) a + 255 g + 128, then (t + (t >> 8)) >> 8; the colour's alpha
// is kept.
uint32_t CompositeOver(uint32_t color, uint32_t background) noexcept;

// True when R, G and B are all multiples of 51.
constexpr bool IsWebSafe(uint32_t color) noexcept {
    return (color >> 16 & 0xFF) % 51 == 0 && (color >> 8 & 0xFF) % 51 == 0 && (color & 0xFF) % 51 == 0;
}

// Lightest first by export luminance: -1 when a is lighter, 1 when darker, 0
// when equal.
int32_t CompareLuminance(uint32_t a, uint32_t b) noexcept;

}  // namespace UExportColor
