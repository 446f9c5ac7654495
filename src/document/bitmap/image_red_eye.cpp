/*
 * Works on a copy: the part of rect inside the pixel bounds is lifted into a temporary block,
 * corrected there and written back, and an empty overlap yields the plain copy.
 */
#include "document/bitmap/image.h"

#include "framework/geometry/geometry.h"
#include "raster/pixel_block.h"
#include "raster/red_eye.h"

TRkPtr<CDbImage> CDbImage::CreateRedEyeCorrected(const IRect& rect) const {
    TRkPtr<CDbImage> copy = CreateCopy(*this);
    IRect part = rect;
    UGeom::IntersectIntRect(part, GetPixelBounds());
    if (UGeom::IntRectIsEmpty(part))
        return copy;
    CPixelBlock block(part);
    copy->CopyPixelsOut(part, block.Data(), block.RowBytes());
    CorrectRedEye(block.Data(), block.width, block.height);
    copy->WritePixels(part, block.Data(), block.RowBytes());
    return copy;
}
