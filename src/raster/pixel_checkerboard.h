#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"

namespace UCompositing {

// Flattens the block's pixels onto a checkerboard of colours a and b, for
// display: absolute pixel (X, Y) lies on a when ((X xor Y) & squareSize) is
// 0, so squares of squareSize (a power of two) alternate from (0, 0) of the
// coordinate space rect is given in. Opaque pixels are untouched; the others
// move toward the checker colour k by (255 - alpha) / 255 per channel and
// become opaque (alpha 0 gives k itself).
void FlattenOverCheckerboard(const IRect& rect, uint32_t* base, uint32_t rowBytes, uint32_t colourA,
                             uint32_t colourB, uint32_t squareSize);

}  // namespace UCompositing
