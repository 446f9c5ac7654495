/*
 * Blends, inverts, analyses, converts, stamps and samples bitmap pixels. Most functions clip a
 * rectangle to the pixel bounds, build a small processor object and pass it to the image, which
 * calls it back with runs of pixels: ModifyPixels for writing, VisitPixels for reading, after
 * which the answer is fetched from the processor. The blends and the inversion end with
 * Invalidate; stamping and box drawing make no such call, so their callers have to see to it.
 */
#include "document/bitmap/image_utils.h"

#include <algorithm>
#include <cmath>

#include "document/look/texture.h"
#include "framework/core/errors.h"
#include "framework/core/temp_buffer.h"
#include "framework/geometry/geometry.h"
#include "raster/blend_processors.h"
#include "raster/compositing_math.h"
#include "document/bitmap/image.h"
#include "raster/line_drawing.h"
#include "raster/mask.h"
#include "raster/mask_bands.h"
#include "raster/pixel_adapters.h"
#include "raster/pixel_analysis.h"
#include "raster/pixel_sampling.h"
#include "raster/rect_utils.h"
#include "raster/stamp_kernels.h"
#include "raster/stamp_processor.h"

namespace {

constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
constexpr uint32_t kInvalidateAll = 3;
// Pixels per band of the row-band conversions.
constexpr int64_t kBandPixels = 16384;

// rect cut to the bounds of both images; may be empty.
IRect Common(const IRect& rect, const CDbImage& a, const CDbImage& b) {
    IRect part = rect;
    UGeom::IntersectIntRect(part, a.GetPixelBounds());
    UGeom::IntersectIntRect(part, b.GetPixelBounds());
    return part;
}

IRect Clipped(const IRect& rect, const IRect& bounds) {
    IRect part = rect;
    UGeom::IntersectIntRect(part, bounds);
    return part;
}

}  // namespace

namespace UImageUtils {

// Sets each pixel of a run to the mask value under it as alpha over the
// colour's RGB; positions outside the mask get alpha 0.
class SetPixelsFromPlane : public TPixelWriter {
public:
    // The mask is held by reference and must outlive the processor. The colour's own alpha is
    // dropped here, since alpha comes from the mask alone.
    SetPixelsFromPlane(const CDbMask& mask, uint32_t colour) : m_mask(mask), m_rgb(colour & 0x00FFFFFF) {}

    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override {
        if (UGeom::IntRectIsEmpty(run))
            return true;
        const int32_t width = int32_t(URect::Width(run));
        // Bands arrive with firstRow counted from the top of the run and their values packed at
        // width bytes a row, without padding. A mask value of 0x40 over the colour 0xFF102030
        // gives 0x40102030.
        UMaskBands::ForEachBand(m_mask, run, int32_t(URect::Height(run)), width,
                                    [&](int32_t firstRow, int32_t count, const uint8_t* values) {
            for (int32_t y = 0; y < count; ++y) {
                uint32_t* row = UPixels::RowAt(first, rowBytes, firstRow + y);
                const uint8_t* m = values + int64_t(y) * width;
                for (int32_t x = 0; x < width; ++x)
                    row[x] = (uint32_t(m[x]) << 24) | m_rgb;
            }
        });
        return true;
    }

private:
    const CDbMask& m_mask;
    uint32_t m_rgb;
};

// Inverts the colour of each pixel and keeps its alpha: straight alpha, so
// each channel c becomes 255 - c. A pixel of alpha 0 shows no colour and
// keeps its value (transparent white stays the one transparent value).
class StInvertColorsProcessor : public TPixelWriter {
public:
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override {
        const URect::RunSize size = URect::GetRunSize(run);
        for (int32_t y = 0; y < size.rows; ++y) {
            uint32_t* row = UPixels::RowAt(first, rowBytes, y);
            // Flipping all eight bits of a channel equals 255 - c, so 0x80102030 becomes
            // 0x80EFDFCF, and a second pass restores the pixel. The zero top byte of the constant
            // is what keeps alpha.
            for (int32_t x = 0; x < size.width; ++x)
                if ((row[x] >> 24) != 0)
                    row[x] ^= 0x00FFFFFFu;
        }
        return true;
    }
};

void BlendImageNoMask(const CDbImage& source, CDbImage& destination, const IRect& rect, uint8_t opacity,
                      uint8_t mode) {
    const IRect part = Common(rect, source, destination);
    if (UGeom::IntRectIsEmpty(part))
        return;
    StBlendPixelsSrcNoMask op(opacity, mode);
    UPixels::ProcessSourceIntoDestination(part, source, destination, op);
    destination.Invalidate(kInvalidateAll);
}

void BlendImageWithMask(const CDbImage& source, CDbImage& destination, const CDbMask& mask,
                        const IRect& rect, uint8_t opacity, uint8_t mode) {
    const IRect part = Common(rect, source, destination);
    if (UGeom::IntRectIsEmpty(part))
        return;
    // The mask's bounds take no part in the clipping above. Pixels beyond them still reach the
    // blend, which has to treat them as mask value 0.
    StBlendPixelsSrcWithMask op(mask, opacity, mode);
    UPixels::ProcessSourceIntoDestination(part, source, destination, op);
    destination.Invalidate(kInvalidateAll);
}

void InvertPixels(CDbImage& image, const IRect& rect) {
    const IRect part = Clipped(rect, image.GetPixelBounds());
    if (UGeom::IntRectIsEmpty(part))
        return;
    StInvertColorsProcessor invert;
    image.ModifyPixels(part, invert);
    image.Invalidate(kInvalidateAll);
}

IRect CalcAlphaBounds(const CDbImage& image, uint8_t threshold) {
    const IRect& bounds = image.GetPixelBounds();
    // Answered without a walk, which is why this case gives zeros and not the walk's own result
    // for no pixel found.
    if (UGeom::IntRectIsEmpty(bounds))
        return {0, 0, 0, 0};
    StCalcBoundsViaAlphaProcessor walk(threshold);
    image.VisitPixels(bounds, walk);
    return walk.GetBounds();
}

bool CheckForMono(const CDbImage& image, const IRect& rect, uint32_t& colour) {
    const IRect part = Clipped(rect, image.GetPixelBounds());
    if (UGeom::IntRectIsEmpty(part)) {
        colour = kTransparentWhite;
        return true;
    }
    StCheckForMonoProcessor walk;
    image.VisitPixels(part, walk);
    // The value is fetched only after the walk has confirmed a single colour, which is what leaves
    // the caller's colour untouched on false.
    if (!walk.IsMono())
        return false;
    colour = walk.GetValue();
    return true;
}

uint32_t CalcAverageColor(const CDbImage& image, const CDbMask& mask, bool weighted) {
    // The mask's bounds choose the area to read and its values then choose and weight the pixels
    // inside it, so pixels outside the mask are never visited.
    const IRect part = Clipped(mask.GetBounds(), image.GetPixelBounds());
    if (UGeom::IntRectIsEmpty(part))
        return kTransparentWhite;
    StCalcAverageProcessor walk(mask, weighted);
    image.VisitPixels(part, walk);
    return walk.GetAverage();
}

TRkPtr<CDbMask> CreateMaskFromComponent(const CDbImage& image, uint32_t selector, uint8_t fill,
                                        const IRect& rect) {
    IRect area = rect;
    if (UGeom::IntRectIsEmpty(area))
        area = image.GetPixelBounds();
    if (UGeom::IntRectIsEmpty(area))
        throw EBadParam();
    // The whole mask starts as fill and the visit overwrites only the part over the image. For an
    // area of columns 0 to 9 and an image starting at column 5, columns 0 to 4 keep fill. An area
    // wholly beside the image gives a mask of nothing but fill.
    TRkPtr<CDbMask> mask = CDbMask::Create(area, fill);
    StCopyComponentProcessor copy(selector, *mask);
    const IRect part = Clipped(area, image.GetPixelBounds());
    if (!UGeom::IntRectIsEmpty(part))
        image.VisitPixels(part, copy);
    return mask;
}

TRkPtr<CDbImage> CreateImageFromMask(const CDbMask& mask, uint32_t colour, uint32_t fill) {
    TRkPtr<CDbImage> image = CDbImage::Create(mask.GetBounds(), fill);
    SetPixelsFromPlane set(mask, colour);
    image->ModifyPixels(mask.GetBounds(), set);
    return image;
}

// g = 255 - luma, so white turns black and black white; alpha is kept.
TRkPtr<CDbImage> CreateInvertedLumaCopy(const CDbImage& image) {
    TRkPtr<CDbImage> copy = CDbImage::CreateCopy(image);
    const IRect area = copy->GetPixelBounds();
    if (UGeom::IntRectIsEmpty(area))
        return copy;
    const int64_t width = URect::Width(area);
    // The return for an empty area has to come before this division by width. A width of 1000
    // gives bands of 16 rows; a width of 20000 gives 0, raised to 1 so that the loop advances, and
    // the buffer then holds one full row. A low image limits the buffer to its own height.
    const int64_t bandRows = std::max<int64_t>(1, std::min(URect::Height(area), kBandPixels / width));
    CTempBuffer scratch(bandRows * width * 4);
    uint32_t* pixels = static_cast<uint32_t*>(scratch.Data());
    const uint32_t rowBytes = uint32_t(width * 4);
    for (int64_t top = area.top; top < area.bottom; top += bandRows) {
        // The last band may be shorter: 100 rows in bands of 16 end with one of 4. It fits the
        // same buffer, and the 64-bit sum cannot overflow near the largest coordinate.
        const IRect band = {area.left, int32_t(top), area.right,
                            int32_t(std::min<int64_t>(top + bandRows, area.bottom))};
        copy->CopyPixelsOut(band, pixels, rowBytes);
        const int64_t count = URect::Height(band) * width;
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t p = pixels[i];
            // Opaque red has luma (109 * 255) >> 9 = 54, so its grey is 201 and the pixel becomes
            // 0xFFC9C9C9.
            const uint32_t grey = 255 - UCompositing::Luma(p);
            pixels[i] = (p & 0xFF000000) | (grey << 16) | (grey << 8) | grey;
        }
        copy->WritePixels(band, pixels, rowBytes);
    }
    return copy;
}

void StampBrushDab(CDbImage& image, const IRect& rect, uint32_t colour, const CDbMask& dab, uint8_t stampMode,
                   const CDbTexture* texture, int32_t textureX, int32_t textureY, const CStampParams* params) {
    const IRect part = Clipped(rect, image.GetPixelBounds());
    if (UGeom::IntRectIsEmpty(part))
        return;
    // Declared outside the branch because params may point to it until the stamping at the end has
    // finished.
    CStampParams defaults;
    if (!params) {
        UCompositing::ClearStampParams(defaults);
        UCompositing::InitOpaqueStampParams(defaults, 0, 255);
        params = &defaults;
    }
    // This reference keeps the texture's mask alive while the processor holds a bare pointer to
    // it. It must be fetched before the kernel is chosen: a texture that yields no mask is stamped
    // with the kernel for no texture.
    const TRkPtr<CDbMask> textureMask = texture ? texture->GetMask() : nullptr;
    const StampKernel kernel = UCompositing::SelectStampKernel(stampMode, params->colorSourceFlag, bool(textureMask));
    // A mode without a kernel paints nothing; no tile need be made private.
    if (!kernel)
        return;
    StStampProcessor stamp(colour, dab, textureMask.Get(), {textureX, textureY}, kernel, stampMode, *params);
    image.ModifyPixels(part, stamp);
}

void DrawCrossedBox(CDbImage& image, const IRect& rect, uint32_t value) {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    // Right and bottom are exclusive, so the last pixel is one less: {0, 0, 10, 5} has its bottom
    // right corner at (9, 4).
    const IPoint topLeft = {rect.left, rect.top};
    const IPoint topRight = {rect.right - 1, rect.top};
    const IPoint bottomLeft = {rect.left, rect.bottom - 1};
    const IPoint bottomRight = {rect.right - 1, rect.bottom - 1};
    StLineDrawingProcessor lines;
    lines.AddLine(topLeft, topRight, value);
    // Each line omits its end point, so the top right pixel left out by the first line is set here
    // as a start, and the bottom left one by the next line.
    lines.AddLine(topRight, bottomRight, value);
    lines.AddLine(bottomLeft, bottomRight, value);
    lines.AddLine(topLeft, bottomLeft, value);
    lines.AddLine(topLeft, bottomRight, value);
    lines.AddLine(topRight, bottomLeft, value);
    image.ModifyPixels(rect, lines);
}

void CopyImageToBufferZoomed(const CDbImage& image, const IRect& rect, double zoom, uint32_t* destination,
                             uint32_t rowBytes) {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    // A zoom of 0 gives infinity here, not a trap, and the test below rejects it.
    const double reciprocal = 1.0 / zoom;
    // A zoom of 0, below 0, NaN, infinite or so small that its reciprocal
    // overflows would give decreasing or meaningless sample lists.
    if (!(zoom > 0.0) || !std::isfinite(zoom) || !std::isfinite(reciprocal))
        throw EBadParam();
    // Only exactly 1.0 goes this way, and the block checks below are not applied to it; the
    // arguments go to CopyPixelsOut as they are.
    if (zoom == 1.0) {
        image.CopyPixelsOut(rect, destination, rowBytes);
        return;
    }
    if (!destination || rowBytes % 4 != 0 || int64_t(rowBytes) < URect::Width(rect) * 4)
        throw EBadParam();
    // The two lists hold the source column of each block column and the source row of each block
    // row. At zoom 2 with rect.left 3 and width 4, the zoomed columns 3, 4, 5, 6 read source
    // columns 1, 2, 2, 3.
    StSamplePixelsProcessor sampler(destination, rowBytes,
                                    UPixelSampling::SamplePositions(rect.left, URect::Width(rect), reciprocal),
                                    UPixelSampling::SamplePositions(rect.top, URect::Height(rect), reciprocal));
    // Only the source area that the lists refer to is visited. Cutting it to the image is what
    // leaves block pixels without a source unwritten.
    const IRect source = Clipped(sampler.GetSourceRect(), image.GetPixelBounds());
    if (!UGeom::IntRectIsEmpty(source))
        image.VisitPixels(source, sampler);
}

}  // namespace UImageUtils
