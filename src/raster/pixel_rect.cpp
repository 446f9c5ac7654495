/*
 * Fills and copies rectangular blocks of pixels or bytes whose rows lie a given number of bytes
 * apart. The public fills and plain copies are thin typed entries to two templates, FillBlock and
 * CopyBlock, which take just the size from the rectangle and step through rows with the UPixels
 * address helpers. Copy32Between is the one place where a rectangle's position matters: it turns
 * buffer coordinates into addresses and hands the rest to Copy32Rect. Nothing is kept between
 * calls.
 */
#include "raster/pixel_rect.h"

#include <cstring>

#include "framework/geometry/geometry.h"
#include "framework/core/mem_utils.h"
#include "raster/pixel_processor.h"
#include "raster/rect_utils.h"

namespace {

// Blocks fill in one pass when their rows are contiguous, else row by row.
template <class T, class FillRun>
void FillBlock(const IRect& rect, T* base, uint32_t rowBytes, FillRun fillRun) {
    // This must come before the sizes turn unsigned: a negative width would otherwise become an
    // enormous element count.
    if (UGeom::IntRectIsEmpty(rect))
        return;
    const uint64_t width = uint64_t(URect::Width(rect));
    const int64_t height = URect::Height(rect);
    // Rows without a gap form one long run: 100 x 50 four-byte pixels at rowBytes 400 are one fill
    // of 5000 elements. At rowBytes 416 that shortcut would write into the 16 bytes after each
    // row, so the rows are filled one at a time.
    if (rowBytes == width * sizeof(T)) {
        fillRun(base, width * uint64_t(height));
        return;
    }
    for (int64_t y = 0; y < height; ++y)
        fillRun(UPixels::RowAt(base, rowBytes, y), width);
}

template <class T>
void CopyBlock(const IRect& rect, const T* source, uint32_t sourceRowBytes, T* destination,
               uint32_t destinationRowBytes) {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    const size_t rowSize = size_t(URect::Width(rect)) * sizeof(T);
    const int64_t height = URect::Height(rect);
    // Copying row by row leaves the destination's bytes between rows untouched and lets the two
    // blocks have different row distances.
    for (int64_t y = 0; y < height; ++y)
        std::memcpy(UPixels::RowAt(destination, destinationRowBytes, y),
                    UPixels::RowAt(source, sourceRowBytes, y), rowSize);
}

}  // namespace

void UPixels::Fill32Rect(const IRect& rect, uint32_t* base, uint32_t rowBytes, uint32_t value,
                         UMem::FillStores stores) {
    if (stores == UMem::FillStores::kCached) {
        FillBlock(rect, base, rowBytes,
                  [value](uint32_t* run, uint64_t count) { UMem::Fill32(run, value, count); });
        return;
    }
    // Rows a whole number of words apart take one fence for the block.
    if (!UGeom::IntRectIsEmpty(rect) && rowBytes % 4 == 0) {
        // The row distance is passed in words here, so rowBytes 416 becomes 104.
        UMem::StreamFill32Rows(base, value, URect::Width(rect), URect::Height(rect), rowBytes / 4);
        return;
    }
    // Two cases arrive here: an empty rectangle, for which FillBlock stores nothing, and a
    // rowBytes that is no multiple of 4, which cannot be given as a word distance.
    FillBlock(rect, base, rowBytes,
              [value](uint32_t* run, uint64_t count) { UMem::StreamFill32(run, value, count); });
}

void UPixels::Fill8Rect(const IRect& rect, uint8_t* base, uint32_t rowBytes, uint8_t value) {
    FillBlock(rect, base, rowBytes,
              [value](uint8_t* run, uint64_t count) { UMem::Fill8(run, value, count); });
}

void UPixels::Copy32Rect(const IRect& rect, const uint32_t* source, uint32_t sourceRowBytes,
                         uint32_t* destination, uint32_t destinationRowBytes) {
    CopyBlock(rect, source, sourceRowBytes, destination, destinationRowBytes);
}

void UPixels::Copy8Rect(const IRect& rect, const uint8_t* source, uint32_t sourceRowBytes,
                        uint8_t* destination, uint32_t destinationRowBytes) {
    CopyBlock(rect, source, sourceRowBytes, destination, destinationRowBytes);
}

void UPixels::CopyBytesStrided(const IRect& rect, const uint8_t* source, uint32_t sourceRowBytes,
                               uint32_t sourceStep, uint8_t* destination,
                               uint32_t destinationRowBytes, uint32_t destinationStep) {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    const int64_t width = URect::Width(rect);
    const int64_t height = URect::Height(rect);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* from = RowAt(source, sourceRowBytes, y);
        uint8_t* to = RowAt(destination, destinationRowBytes, y);
        // With source step 4 and destination step 1, x = 3 reads byte 12 and writes byte 3.
        // Destination bytes skipped by the step keep their values.
        for (int64_t x = 0; x < width; ++x)
            to[x * destinationStep] = from[x * sourceStep];
    }
}

void UPixels::Copy32Between(const IRect& sourceBufferRect, const uint32_t* sourceBase,
                            uint32_t sourceRowBytes, const IRect& destinationBufferRect,
                            uint32_t* destinationBase, uint32_t destinationRowBytes,
                            IPoint sourceOrigin, const IRect& destinationRect) {
    if (UGeom::IntRectIsEmpty(destinationRect))
        return;
    // Subtracting the buffer's top-left gives the offset from its first pixel: x = 5 in a buffer
    // whose left is -10 is column 15. Widening first keeps the difference from overflowing 32
    // bits.
    const uint32_t* from = ElementAt(sourceBase, sourceRowBytes,
                                     int64_t(sourceOrigin.x) - sourceBufferRect.left,
                                     int64_t(sourceOrigin.y) - sourceBufferRect.top);
    uint32_t* to = ElementAt(destinationBase, destinationRowBytes,
                             int64_t(destinationRect.left) - destinationBufferRect.left,
                             int64_t(destinationRect.top) - destinationBufferRect.top);
    // Both addresses are already resolved, so destinationRect now supplies the size alone.
    Copy32Rect(destinationRect, from, sourceRowBytes, to, destinationRowBytes);
}
