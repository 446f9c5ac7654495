#pragma once

#include <cstdint>

#include "framework/geometry/matrix.h"
#include "raster/pixel_buffer.h"

// Pixels mapped through a 3 x 3 matrix: the pixel work of a bitmap's
// transformed copy, shared by images and masks.
namespace UTransformPixels {

// Resampling flag bits read here (the separable kernel bits are
// UResample's, the sampler bits UTransformSampling's).
constexpr uint32_t kFlagTrim = 0x0002;
constexpr uint32_t kFlagCopyWithoutMatrix = 0x000C;
constexpr uint32_t kFlagOpaqueOutside = 0x4000;

// How the pixels were made.
enum ETransformPath : int32_t {
    kTransformMoved = 0,      // the source moved by whole pixels
    kTransformResampled = 1,  // an upright rectangle: the separable resampler
    kTransformSampled = 2,    // every pixel sampled through the inverse
};

struct STransformResult {
    CPixelBuffer pixels;
    // The matrix after snapping (whole-pixel top-left, near-zero
    // perspective dropped); it maps the source as given, also when the
    // sampled path first resampled it to a scale near 1.
    CMatrix3x3 matrix;
    ETransformPath path = kTransformMoved;
};

// The outside colour of the flags: 0xFFFFFFFF with 0x4000, else 0x00FFFFFF.
uint32_t OutsideColour(uint32_t flags);

// The source's pixels through matrix with the flags' kernel and sampler:
//  - the matrix is snapped so that the mapped bounds' top-left lies on whole
//    pixels when it is more than 0.001 off, and perspective entries within
//    1e-5 of the identity's become the identity's;
//  - the mapped corners are moved so that the first lies on whole pixels
//    (halves away from zero); the result's bounds are their bounds rounded
//    outward, an edge within 0.001 of a whole number taking that number;
//  - an upright rectangle of the source's size is the source moved; another
//    upright rectangle is resampled separably unless the kernel is nearest;
//  - otherwise, with a separable kernel and an area ratio r outside 0.9 ..
//    1.1, the source is first resampled to its size times sqrt(r), and then
//    every result pixel is sampled, outside the source the outside colour.
// An empty source comes back as it is. A singular matrix, a result without
// a whole pixel, or edges beyond the 32-bit range throw EBadParam; a result
// larger than a pixel buffer holds throws EOutOfMem, both before any pixel
// is allocated.
STransformResult Transform(const CPixelBuffer& source, const CMatrix3x3& matrix, uint32_t flags);

}  // namespace UTransformPixels
