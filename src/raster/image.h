#pragma once

#include <cstdint>

#include "document/element.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "raster/mask.h"
#include "raster/pixel_buffer.h"
#include "raster/pixel_processor.h"


// The bitmap element: the document's pictures and masks, and the scratch
// image of every render pass, effect, filter and codec.
//
// It owns its pixels (32-bit straight alpha, 0xAARRGGBB, in a tiled
// copy-on-write buffer whose bounds are the image's place in document pixel
// coordinates), an optional pixel mask selecting pixels for editing, an
// optional set of floating pixels lying above the main pixels until merged,
// an optional attached element that travels with the image, and a cached
// rectangle of its pixels with alpha above 0.
//
// Transparent white 0x00FFFFFF is the fill of new scratch images and the
// answer for a pixel outside the image. Copies share both buffers, so
// copying costs no pixels until one side writes a tile.
//
// Reads and writes clip to the bounds and never fail for rectangles outside
// them; caller blocks are trusted to be as large as their rectangle and row
// bytes say (row bytes at least width * 4 and a multiple of 4, EBadParam
// otherwise). Allocation failures throw EOutOfMem and leave the image as it
// was.
//
// Of the writers only FillRect invalidates the element's renderings itself;
// callers of the others invalidate as their own logic needs.
class CDbImage : public CDbElement {
public:
    // Pixels over rect, every one colour (solid tiles: no pixel memory yet).
    // An empty rect, or one of more pixels than a pixel buffer holds, throws
    // EOutOfMem.
    static TRkPtr<CDbImage> Create(const IRect& rect, uint32_t colour);
    // Shares the source's pixels and floating pixels; clones its attached
    // element and copies its pixel mask.
    static TRkPtr<CDbImage> CreateCopy(const CDbImage& source);

    // The pixel bounds; empty only after a trim removed every pixel.
    const IRect& GetPixelBounds() const { return m_pixels.GetBounds(); }
    // The same under the name every pixel container answers to, so that an
    // image can stand where a pixel buffer or a raw block can.
    const IRect& GetBounds() const { return m_pixels.GetBounds(); }
    using CDbElement::GetBounds;
    const CPixelBuffer& GetPixels() const { return m_pixels; }
    const CPixelBuffer& GetFloatingPixels() const { return m_floating; }
    // Replaces the floating pixels (an empty buffer removes them). The
    // selection move lifts pixels out through this.
    void SetFloatingPixels(const CPixelBuffer& floating) { m_floating = floating; }
    bool HasFloatingPixels() const;

    TRkPtr<CDbMask> GetPixelMask() const { return m_pixelMask; }
    // Null removes the mask. A mask reaching past the image is stored cut to
    // the image's bounds (values and edge fields kept); one wholly outside
    // stores null.
    void SetPixelMask(TRkPtr<CDbMask> mask);
    TRkPtr<CDbElement> GetAttachedElement() const { return m_attached; }

    // Bounds of the main pixels with alpha above 0, recomputed after a
    // write; an empty rectangle when there are none.
    IRect GetOpaqueBounds();

    // The pixel at (x, y), 0x00FFFFFF outside the bounds.
    uint32_t GetPixel(int32_t x, int32_t y) const;
    void VisitPixels(const IRect& rect, TPixelReader& processor) const;
    void ModifyPixels(const IRect& rect, TPixelWriter& processor);

    // Copies the part of rect inside the bounds into the block whose first
    // pixel stands for rect's top-left; the rest of the block is untouched.
    void CopyPixelsOut(const IRect& rect, uint32_t* destination, uint32_t rowBytes) const;
    // The same, every block pixel outside the bounds set to outside.
    void ReadPixels(const IRect& rect, uint32_t* destination, uint32_t rowBytes, uint32_t outside) const;
    // ReadPixels, then the floating pixels composited over the block (normal
    // mode, opacity 255).
    void ReadPixelsWithFloating(const IRect& rect, uint32_t* destination, uint32_t rowBytes,
                                uint32_t outside) const;
    // Every block pixel outside the bounds takes the nearest edge pixel:
    // corners the corner pixels, bands the edge rows and columns. An image
    // with empty bounds throws EOutOfBounds before touching the block.
    void ReadPixelsEdgeExtended(const IRect& rect, uint32_t* destination, uint32_t rowBytes) const;
    // Copies the part of the block that lies inside the bounds into the
    // pixels.
    void WritePixels(const IRect& rect, const uint32_t* source, uint32_t rowBytes);

    // New pixels over rect, every one colour.
    void ResetPixels(const IRect& rect, uint32_t colour);
    // The source composited into this image over rect (both clip it), at the
    // opacity in the blend mode; the second weights each pixel by the mask.
    // Both invalidate this element when something was blended.
    void BlendImageFrom(const CDbImage& source, const IRect& rect, uint8_t opacity, uint8_t mode);
    void BlendImageFromWithMask(const CDbImage& source, const CDbMask& mask, const IRect& rect,
                                uint8_t opacity, uint8_t mode);
    // Composites colour over rect clipped to the bounds, through the mask
    // when one is given; invalidates the element (flags 3). A plain
    // replacement (mode 1, or mode 0 with an opaque colour) of the whole
    // image without mask makes every tile solid. Outside the bounds nothing
    // happens, not even the invalidation.
    void FillRect(const IRect& rect, uint32_t colour, uint8_t mode, const CDbMask* mask = nullptr);
    // Grows the bounds to the union with rect, new pixels filling; a rect
    // inside the bounds changes nothing. EOutOfMem past the pixel-buffer cap.
    void GrowToInclude(const IRect& rect, uint32_t fill);
    // Cuts the bounds to the pixels whose alpha exceeds the live preference
    // "PixelTrimThreshold" (0 without preferences). False when nothing
    // changes. Every pixel at or under the threshold leaves an image with
    // empty bounds, which reads as transparent everywhere.
    bool TrimTransparentMargins();
    // A copy cut to the pixels whose alpha exceeds the threshold; null when
    // there are none.
    TRkPtr<CDbImage> CreateTrimmedCopy(uint8_t threshold) const;
    // Composites the floating pixels over the main pixels where they meet
    // and drops them; floating pixels wholly outside the image stay
    // floating. Does not invalidate.
    void MergeFloatingPixels();

protected:
    CDbImage(const IRect& rect, uint32_t colour);
    CDbImage(const CDbImage& source);

private:
    void MarkOpaqueBoundsStale() { m_opaqueBoundsStale = true; }
    // A copy of the pixels of part (inside the bounds), over part.
    CPixelBuffer CopyOfPart(const IRect& part) const;

    CPixelBuffer m_pixels;
    TRkPtr<CDbElement> m_attached;
    TRkPtr<CDbMask> m_pixelMask;
    CPixelBuffer m_floating;
    IRect m_opaqueBounds = {0, 0, 0, 0};
    bool m_opaqueBoundsStale = true;
};
