#pragma once

#include <cstdint>

namespace UImageUtils {

// One coverage value per pixel of a bitmap mask: with alphaOnly the alpha;
// otherwise 0 for a transparent pixel, else the luminance
// l = (109 R + 366 G + 37 B) >> 9 weighted by alpha as the rounded product
// t = l * a + 128, (t + (t >> 8)) >> 8.
void PixelsToMaskValues(bool alphaOnly, uint8_t* destination, int64_t count, const uint32_t* source);

}  // namespace UImageUtils
