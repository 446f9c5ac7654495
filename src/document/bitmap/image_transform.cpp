/*
 * Makes moved, scaled or otherwise transformed copies of an image and leaves the original
 * unchanged. CreateResampled maps the pixel bounds onto a destination rectangle and chooses
 * between nearest sampling through CloneTransformed, a plain move and filtered resampling.
 * CloneTransformed merges floating pixels into a working copy, transforms that, and either moves
 * it or wraps the new pixels. Both rely on CreateOverPixels to join finished pixels to the element
 * state of a source image.
 */
#include "document/bitmap/image.h"

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"
#include "raster/resample_kernels.h"
#include "raster/resample_passes.h"
#include "raster/transform_pixels.h"

TRkPtr<CDbImage> CDbImage::CreateOverPixels(const CPixelBuffer& pixels, const CDbImage& source,
                                            const CMatrix3x3& matrix, uint32_t flags) {
    TRkPtr<CDbImage> image = Create(pixels.GetBounds(), 0x00FFFFFF);
    if (!image)
        ThrowOutOfMemory();
    // The element state comes first and the pixels after it, so the result ends up with the given
    // pixels whatever CopyFrom brought over. The opaque bounds are marked stale last because they
    // must be worked out from these pixels.
    image->CopyFrom(source, &matrix, flags);
    image->m_pixels = pixels;
    image->MarkOpaqueBoundsStale();
    return image;
}

TRkPtr<CDbImage> CDbImage::CreateResampled(const IRect& destination, uint32_t flags) const {
    const IRect& bounds = GetPixelBounds();
    // Before the scale divides by either side.
    if (UGeom::IntRectIsEmpty(bounds))
        throw EBadParam();
    const double sx = double(URect::Width(destination)) / double(URect::Width(bounds));
    const double sy = double(URect::Height(destination)) / double(URect::Height(bounds));
    // The last call acts first on a point: shift to the origin, scale, shift to the destination.
    // With bounds from x 10 to 30 and a destination from 100 to 140, sx is 2 and x = 30 lands on
    // (30 - 10) * 2 + 100 = 140.
    CMatrix3x3 placement;
    placement.PreTranslate(destination.left, destination.top);
    placement.ScaleRows(sx, sy);
    placement.PreTranslate(-double(bounds.left), -double(bounds.top));

    // Decided ahead of the test for an empty destination, so that test applies only to the move
    // and the filtered path.
    if (UResample::KernelIndexFromFlags(flags) == UResample::kNearestKernel) {
        TRkPtr<CDbImage> sampled = RkCast<CDbImage>(CloneTransformed(&placement, flags | 1));
        if (!sampled)
            throw EInternalError();
        return sampled;
    }
    if (UGeom::IntRectIsEmpty(destination))
        ThrowOutOfMemory();
    // With equal sides the placement is a pure shift, so moving a copy keeps the pixel values
    // exact.
    if (URect::Width(destination) == URect::Width(bounds) && URect::Height(destination) == URect::Height(bounds)) {
        TRkPtr<CDbImage> moved = CreateCopy(*this);
        if (!moved)
            ThrowOutOfMemory();
        moved->MoveTo({float(destination.left), float(destination.top)}, 0);
        return moved;
    }
    return CreateOverPixels(UResample::CreateResampledPixels(m_pixels, destination, flags), *this, placement,
                            flags);
}

TRkPtr<CDbElement> CDbImage::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    using namespace UTransformPixels;
    // This early return leaves floating pixels unmerged. A null matrix without the flag goes on
    // below as the identity.
    if (!matrix && (flags & kFlagCopyWithoutMatrix)) {
        if (flags & kFlagTrim)
            return CreateTrimmedCopy(0);
        return Clone();
    }
    TRkPtr<CDbImage> work = CreateCopy(*this);
    if (!work)
        ThrowOutOfMemory();
    // Transform receives m_pixels alone, so floating pixels not merged by now would be missing
    // from its result.
    work->MergeFloatingPixels();

    const STransformResult placed = Transform(work->m_pixels, matrix ? *matrix : kIdentityMatrix, flags);
    TRkPtr<CDbImage> result;
    if (placed.path == kTransformMoved) {
        const IRect& to = placed.pixels.GetBounds();
        if (!UGeom::IntRectIsEmpty(to))
            work->MoveTo({float(to.left), float(to.top)}, 0);
        result = work;
    } else {
        // Both the resampled and the sampled copy carry the element part and
        // the pixel mask under the snapped matrix of the image as it was.
        result = CreateOverPixels(placed.pixels, *work, placed.matrix, flags);
        // The mask takes the matrix Transform settled on, not the requested one, to stay aligned
        // with the pixels.
        if (work->m_pixelMask)
            result->SetPixelMask(work->m_pixelMask->CreateTransformed(&placed.matrix));
    }
    if (flags & kFlagTrim) {
        // Without a trimmed copy the untrimmed result is returned.
        if (TRkPtr<CDbImage> trimmed = result->CreateTrimmedCopy(0))
            return trimmed;
    }
    return result;
}
