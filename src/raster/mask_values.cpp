/*
 * Turns 32-bit pixels into one mask byte each, either plain alpha or luminance scaled by alpha.
 */
#include "raster/mask_values.h"

#include "framework/geometry/color.h"

namespace UImageUtils {

void PixelsToMaskValues(bool alphaOnly, uint8_t* destination, int64_t count, const uint32_t* source) {
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t pixel = source[i];
        const uint8_t alpha = uint8_t(pixel >> 24);
        if (alphaOnly || alpha == 0) {
            destination[i] = alpha;
            continue;
        }
        // White at alpha 128 has luma 255, so t = 32768 and the result is 128.
        const uint8_t luma = UColor::Luminance(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel));
        destination[i] = UColor::MultiplyBytes(luma, alpha);
    }
}

}  // namespace UImageUtils
