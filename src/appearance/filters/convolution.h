#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"

class CDbImage;
class CRkFilterMgr;

// The integer convolution of the 3x3 and 5x5 filters, on straight-alpha
// 0xAARRGGBB pixels as stored (the colour of transparent pixels counts).
// For each channel of each pixel of the rectangle, with the n x n
// neighbourhood (rows top first, columns left first, weight k[row n + col]):
//     v = clamp(trunc(sum k * channel / divisor) - offset, 0, 255)
// Alpha the same way with withAlpha, else the centre's alpha. Neighbours
// outside the source repeat its nearest edge pixel.
namespace UConvolution {

// Over rect (the source's bounds when null) snapped to whole pixels and cut
// to the target, in tiles of 128 x 128 from its top-left, row by row. With
// the run's progress indicator the range becomes 0 .. tiles, the position
// follows the tiles done and CheckCancel runs after each. The target is
// written only after the last tile, so a cancel (EUserCanceled) leaves it as
// it was. A kernel size other than 3 or 5, or divisor 0, throws EBadParam;
// a source without pixels EOutOfBounds; scratch memory EOutOfMem or
// ELastError before any pixel changes.
void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const FRect* rect, int32_t kernelSize,
         const int32_t* kernel, int32_t divisor, int32_t offset, bool withAlpha);

// The kernel pass of one tile (kernelSize 3 or 5, as Run checks): in holds
// (width + 2h) x (height + 2h) pixels, inRowPixels apart, h = kernelSize / 2;
// out gets width x height pixels, outRowPixels apart. Sums are 32-bit where
// 255 times the sum of |weights| fits, else 64-bit, so no weight overflows.
void ConvolveBlock(const uint32_t* in, int32_t inRowPixels, uint32_t* out, int32_t outRowPixels, int32_t width,
                   int32_t height, int32_t kernelSize, const int32_t* kernel, int32_t divisor, int32_t offset,
                   bool withAlpha);

}  // namespace UConvolution
