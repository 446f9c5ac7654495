/*
 * Walks a block pixel by pixel, picks the checker colour from the pixel's absolute position and
 * blends the pixel onto it in place, leaving it opaque.
 */
#include "raster/pixel_checkerboard.h"

#include "framework/geometry/geometry.h"
#include "raster/compositing_math.h"
#include "raster/pixel_processor.h"

namespace {

// c moved toward k by Mul8(|k - c|, 255 - alpha), per channel.
uint32_t FlattenPixel(uint32_t pixel, uint32_t checker) {
    const uint32_t alpha = pixel >> 24;
    if (alpha == 255)
        return pixel;
    // The stored colour of a fully transparent pixel is ignored.
    if (alpha == 0)
        return checker | 0xFF000000;
    uint32_t result = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (pixel >> shift) & 0xFF;
        const uint32_t k = (checker >> shift) & 0xFF;
        // The branches keep the unsigned difference from wrapping. With c = 200, k = 100 and alpha
        // 204, Mul8(100, 51) is 20 and the result 180.
        const uint32_t moved = c < k ? c + UCompositing::Mul8(k - c, 255 - alpha)
                                     : c - UCompositing::Mul8(c - k, 255 - alpha);
        result |= moved << shift;
    }
    return result;
}

}  // namespace

void UCompositing::FlattenOverCheckerboard(const IRect& rect, uint32_t* base, uint32_t rowBytes,
                                           uint32_t colourA, uint32_t colourB, uint32_t squareSize) {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    // Bitwise on the two's-complement coordinates is the absolute square
    // parity also left of and above 0.
    const uint32_t square = squareSize;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint32_t* row = UPixels::RowAt(base, rowBytes, int64_t(y) - rect.top);
        for (int32_t x = rect.left; x < rect.right; ++x) {
            // With squares of 8, (9, 0) takes colourB and (9, 9) colourA. At (-1, 0) the bit is
            // set, so colourB borders the colourA square at 0.
            const uint32_t checker = ((uint32_t(x) ^ uint32_t(y)) & square) == 0 ? colourA : colourB;
            uint32_t& pixel = row[int64_t(x) - rect.left];
            pixel = FlattenPixel(pixel, checker);
        }
    }
}
