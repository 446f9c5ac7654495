#pragma once

#include <cstdint>

#include "framework/core/mem_utils.h"
#include "framework/geometry/geometry_types.h"

// Fills and copies of rectangular blocks of raw memory. The rectangle gives
// only the block's size (width = right - left, height = bottom - top; an
// empty rectangle does nothing); base points at the block's first element and
// rows lie rowBytes apart. Blocks are caller memory, trusted to be as large as
// the rectangle says; source and destination of a copy must not overlap.
namespace UPixels {

// Streaming stores (see UMem::FillStores) are for a piece of a fill
// operation too large to stay cached; the caller chooses for the whole
// operation.
void Fill32Rect(const IRect& rect, uint32_t* base, uint32_t rowBytes, uint32_t value,
                UMem::FillStores stores = UMem::FillStores::kCached);
void Fill8Rect(const IRect& rect, uint8_t* base, uint32_t rowBytes, uint8_t value);

void Copy32Rect(const IRect& rect, const uint32_t* source, uint32_t sourceRowBytes,
                uint32_t* destination, uint32_t destinationRowBytes);
void Copy8Rect(const IRect& rect, const uint8_t* source, uint32_t sourceRowBytes,
               uint8_t* destination, uint32_t destinationRowBytes);

// Copies width bytes per row, stepping the source by sourceStep and the
// destination by destinationStep bytes after each one. With source step 4
// from byte 0..3 of a pixel row it extracts one channel of 32-bit pixels
// (byte 3 is alpha in the little-endian layout).
void CopyBytesStrided(const IRect& rect, const uint8_t* source, uint32_t sourceRowBytes,
                      uint32_t sourceStep, uint8_t* destination, uint32_t destinationRowBytes,
                      uint32_t destinationStep);

// Copies destinationRect's size of pixels from sourceOrigin of a source
// buffer covering sourceBufferRect to destinationRect of a destination buffer
// covering destinationBufferRect; both positions are in their buffers'
// coordinates and must lie inside them.
void Copy32Between(const IRect& sourceBufferRect, const uint32_t* sourceBase,
                   uint32_t sourceRowBytes, const IRect& destinationBufferRect,
                   uint32_t* destinationBase, uint32_t destinationRowBytes, IPoint sourceOrigin,
                   const IRect& destinationRect);

}  // namespace UPixels
