#pragma once

#include <cstdint>

#include "document/element.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "raster/mask.h"
#include "raster/pixel_buffer.h"
#include "raster/pixel_processor.h"

class CPickInfo;
class IRenderOptions;
class IVector;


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
    // For a processor that writes every pixel of its runs (see
    // CPixelBuffer::OverwritePixels).
    void OverwritePixels(const IRect& rect, TPixelWriter& processor);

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

    // A new image over destination whose pixels are this image's scaled
    // onto it; flags as UImageUtils::GetResampleFlags gives them. Nearest
    // flags (0x100) go to CloneTransformed with the placement matrix and
    // flag 1; the same size gives a moved copy (pixels shared); one colour
    // a fill; otherwise the separable passes of UResample::ResamplePixels.
    // The element part is copied under the placement matrix. An image
    // without pixels throws EBadParam, an empty destination EOutOfMem.
    TRkPtr<CDbImage> CreateResampled(const IRect& destination, uint32_t flags) const;

    // A copy whose red pupils inside rect (cut to the bounds) are turned to
    // grey with a feathered edge (CorrectRedEye, raster/red_eye.h); an
    // unchanged copy for an empty part or one without red. This image is
    // unchanged. Throws EOutOfMem.
    TRkPtr<CDbImage> CreateRedEyeCorrected(const IRect& rect) const;

    // The image and its floating pixels as one: a copy with the floating
    // pixels merged and no pixel mask. This image is unchanged.
    TRkPtr<CDbImage> CreatePlainCopy() const;
    // The pixel bounds united with the floating pixels' bounds.
    IRect GetBoundsWithFloating() const;

    // Pixel selections. A pick is aimed at this image's pixels when its
    // innermost container is this very image; a pixel selection exists
    // when the image also has a pixel mask.
    bool IsPickContainer(const CPickInfo* pick) const;
    // Lifts the pixels under the pixel mask into the floating pixels, each
    // weighted by its mask value, and cutting them out of the main pixels
    // when cut is set; the pixel mask becomes the lifted pixels' alpha.
    // Nothing happens while pixels float. No pixel mask throws
    // EInternalError.
    void FloatSelection(bool cut);
    // Moves the pixel mask and the floating pixels (each when asked and
    // present); answers the union of the places they left and reached.
    // Moving floating pixels invalidates the element (flags 3).
    IRect MoveSelection(int32_t dx, int32_t dy, bool moveMask, bool moveFloating);
    // A new image whose pixels are the floating pixels (shared until
    // written). Without floating pixels it throws EOutOfMem.
    TRkPtr<CDbImage> CreateFromFloatingPixels() const;
    // True when every pixel of rect inside the image has the alpha of the
    // mask value under it (0 outside the mask); true for an empty rect.
    bool AlphaEqualsMask(const CDbMask& mask, const IRect& rect) const;
    // The pixel test of a point hit test: inside the kind-0 bounds and the
    // pixel's alpha times the opacity (8-bit product) at least 16. A hit
    // appends record to hits when both are given.
    bool HitTestPixel(const FPoint& point, IVector* hits, IRkObject* record);

    // Hit-test flag: a point hits through the pixel under it.
    static constexpr uint32_t kHitPointThroughPixel = 0x02;

    // Whether the image draws itself (Render) instead of through the
    // element's cached renderings: never in plain mode; always with an
    // attached element; otherwise when its mask is not clip-only and it has
    // no visible effects.
    bool CanRenderItself(const IRenderOptions* options) const;

    // Element operations the bitmap replaces.

    // Kind 0 the pixel bounds, kind 1 those grown by the visible effects
    // (the empty rectangle for an image trimmed to nothing); others as the
    // element.
    void GetBounds(int32_t kind, FRect& rect) override;
    // Moves by whole pixels, halves rounded away from zero: both buffers, the
    // opaque bounds and the pixel mask; then the element's part of the move
    // with the unrounded values.
    void Offset(double dx, double dy, uint32_t flags) override;
    // Composites the pixels (with the floating pixels) straight into the
    // target, through the mask element and the params' clip mask; effects,
    // clip-only masks and plain mode go through the element's way.
    void Render(CRenderParams& params) override;
    // The copy constructor; EOutOfMem when allocation fails.
    TRkPtr<CDbElement> Clone() const override;
    // The attached element first, with the same flags.
    void Invalidate(uint32_t flags) override;
    // Drops the pixel mask and merges the floating pixels.
    void Deselect() override;
    // Only the image itself, when hidden.
    void CollectHidden(IVector& hidden) override;
    // The image with its selected pixels erased to colour (a new image);
    // null when the pick is not aimed at this image, the image itself when
    // it has no selection.
    TRkPtr<CDbElement> CopySelection(const CPickInfo* pick, bool, uint32_t colour) override;
    // A new image of the selected pixels (null when nothing is selected);
    // a clone when the pick is not aimed at this image.
    TRkPtr<CDbElement> CloneWithContext(const CPickInfo* pick, CDbRootElem* root) override;
    bool HasPartSelection(const CPickInfo* pick, uint32_t flag) const override;
    // With a pixel selection: a copy whose selected pixels float, lifted
    // (cut unless duplicate) and moved by the floored delta; rect gets the
    // area the move touched. Otherwise the translated clone, grown back over
    // the old place when the pick is aimed at this image.
    TRkPtr<CDbElement> CloneTranslated(const CPickInfo* pick, uint32_t flag, const FPoint& delta, bool duplicate,
                                       FRect& rect) override;
    // The pixels mapped through the matrix (UTransformPixels::Transform on
    // the pixels with the floating pixels merged): moved, resampled or
    // sampled, the element part copied under the matrix and the pixel mask
    // transformed with it. Without a matrix, flags 4 or 8 give a copy; a
    // missing matrix otherwise is the identity. Flag 2 trims the result
    // (kept untrimmed when nothing would remain). Throws as Transform does.
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    // The clone cut to the pixels above "PixelTrimThreshold".
    TRkPtr<CDbElement> CloneWithFlags(CDbRootElem* root) const override;
    bool IsImage() const override { return true; }
    // A plain copy when the image can draw itself, else the element's.
    TRkPtr<CDbImage> GetRenderedImage(int32_t renderKey) override;
    // With kHitPointThroughPixel a point is tested through its pixel (HitTestPixel);
    // everything else is the element's test.
    bool HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options, uint32_t flags,
                 int32_t value) override;
    // Mode bit 0: alpha, else luma times alpha; bit 5: 255 where no pixel
    // lies behind, else 0. Without mask and effects straight from the
    // pixels over the bounds united with area; otherwise from the masked
    // rendering.
    TRkPtr<CDbMask> RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey,
                                       const FRect* clip) override;
    TRkPtr<CDbImage> RenderOwnImage(CProgressIndicator* progress, int32_t renderKey) override;
    // The plain pixels composited into the target (normal mode); nothing
    // when the target is this image.
    void DrawInto(CDbImage& target, CProgressIndicator* progress, int32_t renderKey) override;
    // A plain copy, or one cut to the clip; effects without an active mask
    // go through the element's way.
    TRkPtr<CDbImage> RenderImage(CProgressIndicator* progress, int32_t renderKey, const FRect* clip) override;
    // Without mask and effects as RenderImage; with an active mask that is
    // not clip-only and no effects, the image drawn through its mask into a
    // new image; otherwise the element's way.
    TRkPtr<CDbImage> RenderMaskedImage(CProgressIndicator* progress, int32_t renderKey, const FRect* clip,
                                       bool useOwnImage) override;
    // An active mask is already in the coverage (it comes from the masked
    // rendering).
    bool IsCoverageMasked(uint32_t) const override { return IsMaskActive(); }

protected:
    CDbImage(const IRect& rect, uint32_t colour);
    CDbImage(const CDbImage& source);

private:
    void MarkOpaqueBoundsStale() { m_opaqueBoundsStale = true; }
    // The mask image of Render: the mask element when it is a bitmap, its
    // coverage as an image, or its masked rendering; null for none.
    TRkPtr<CDbImage> FindMaskImage(const CRenderParams& params, uint8_t maskFlags);
    // RenderImage without its effects step.
    TRkPtr<CDbImage> RenderPlainImage(const FRect* clip) const;
    // A new image over pixels' bounds holding them, the element part of
    // source copied under matrix.
    static TRkPtr<CDbImage> CreateOverPixels(const CPixelBuffer& pixels, const CDbImage& source,
                                             const CMatrix3x3& matrix, uint32_t flags);
    // A copy of the pixels of part (inside the bounds), over part.
    CPixelBuffer CopyOfPart(const IRect& part) const;

    CPixelBuffer m_pixels;
    TRkPtr<CDbElement> m_attached;
    TRkPtr<CDbMask> m_pixelMask;
    CPixelBuffer m_floating;
    IRect m_opaqueBounds = {0, 0, 0, 0};
    bool m_opaqueBoundsStale = true;
};
