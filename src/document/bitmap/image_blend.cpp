/*
 * Blends a bitmap through a processor into another bitmap or into a caller's block. The bitmap
 * route clips, checks the source and hands an adapter to ModifyPixels; the block routes wrap the
 * block as a pixel container and leave the walk to ProcessSourceIntoDestination.
 */
#include "document/bitmap/image_blend.h"

#include "framework/geometry/geometry.h"
#include "raster/blend_processors.h"
#include "document/bitmap/image.h"
#include "raster/pixel_adapters.h"

namespace UImageUtils {

void BlendThroughAdapterIntoImage(const IRect& rect, const CDbImage& source, CDbImage& destination,
                                  StBlendPixelsSrcWithMaskPtr& op) {
    IRect walked = rect;
    UGeom::IntersectIntRect(walked, destination.GetPixelBounds());
    if (UGeom::IntRectIsEmpty(walked))
        return;
    // Must come before ModifyPixels, so that a refused source leaves the destination unwritten; it
    // is asked only about the clipped area.
    op.CheckSource(source, walked);
    TReadOnlyToReadWriteSourceAdapter<CDbImage, CDbImage, StBlendPixelsSrcWithMaskPtr> adapter(source, op);
    destination.ModifyPixels(walked, static_cast<TPixelWriter&>(adapter));
}

void BlendThroughAdapterWithMaskPtr(const IRect& rect, const CDbImage& source, const IRect& blockRect,
                                    uint32_t* block, uint32_t blockRowBytes, StBlendPixelsSrcWithMaskPtr& op) {
    // blockRect places the block in document coordinates, so rect and source need no shifting.
    TPtrAdapter<uint32_t> destination(blockRect, block, blockRowBytes);
    UPixels::ProcessSourceIntoDestination(rect, source, destination, op);
}

void BlendThroughAdapterNoMask(const IRect& rect, const CDbImage& source, const IRect& blockRect,
                               uint32_t* block, uint32_t blockRowBytes, StBlendPixelsSrcNoMask& op) {
    TPtrAdapter<uint32_t> destination(blockRect, block, blockRowBytes);
    UPixels::ProcessSourceIntoDestination(rect, source, destination, op);
}

}  // namespace UImageUtils
