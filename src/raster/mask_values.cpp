#include "raster/mask_values.h"

namespace {

constexpr uint32_t kLumaRed = 109;
constexpr uint32_t kLumaGreen = 366;
constexpr uint32_t kLumaBlue = 37;

uint8_t MulRounded(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

}  // namespace

namespace UImageUtils {

void PixelsToMaskValues(bool alphaOnly, uint8_t* destination, int64_t count, const uint32_t* source) {
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t pixel = source[i];
        const uint32_t alpha = pixel >> 24;
        if (alphaOnly) {
            destination[i] = uint8_t(alpha);
            continue;
        }
        if (alpha == 0) {
            destination[i] = 0;
            continue;
        }
        const uint32_t luma =
            (kLumaRed * ((pixel >> 16) & 0xFF) + kLumaGreen * ((pixel >> 8) & 0xFF) + kLumaBlue * (pixel & 0xFF)) >> 9;
        destination[i] = MulRounded(luma, alpha);
    }
}

}  // namespace UImageUtils
