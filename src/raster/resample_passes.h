#pragma once

#include <cstdint>

#include "raster/pixel_buffer.h"

namespace UResample {

// Scales source's pixels (over its bounds) onto every pixel of target (over
// its bounds) with the separable kernel of flags (Mitchell or cubic): a
// horizontal pass over each source row to the target's width, then a
// vertical pass to its height, rows of both weighted per UResample::
// ResampleRow. The vertical pass streams: it keeps only the horizontal rows
// its current destination row needs and writes whole blocks of rows, so the
// working memory is the kernel's support times the target width.
//
// An empty source or target, or flags selecting the nearest kernel, throw
// EBadParam; EOutOfMem when scratch memory cannot be had (the target may
// then be partly written).
void ResamplePixels(const CPixelBuffer& source, CPixelBuffer& target, uint32_t flags);

}  // namespace UResample

namespace UResample {

// The pixels of a resampled copy over destination: the source moved there
// when the sizes agree (tiles shared), one fill when every source pixel has
// one colour, else ResamplePixels into a new buffer. An empty source or the
// nearest kernel throw EBadParam; a destination that is empty or holds more
// than a pixel buffer can throws EOutOfMem.
CPixelBuffer CreateResampledPixels(const CPixelBuffer& source, const IRect& destination, uint32_t flags);

}  // namespace UResample
