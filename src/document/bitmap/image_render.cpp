/*
 * Draws a bitmap element into the target of a render pass. Render hands over to CDbElement::Render
 * when the image cannot draw itself or has visible effects; otherwise it clips to the target and
 * its own bounds and picks a direct blend or the block compositor. An active mask passes through
 * FindMaskImage first, which turns the mask element into a bitmap the compositor can read.
 */
#include "document/bitmap/image.h"

#include "framework/geometry/geometry.h"
#include "document/bitmap/image_composite.h"
#include "document/bitmap/image_utils.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"
#include "document/render/render_params.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;

}  // namespace

// A bitmap mask is used as it is. Another element is first asked for its coverage over the pass
// rectangle alone, and only without that for its cached image. Render is prepared for a null
// result.
TRkPtr<CDbImage> CDbImage::FindMaskImage(const CRenderParams& params, uint8_t maskFlags) {
    TRkPtr<CDbElement> mask = m_mask;
    if (TRkPtr<CDbImage> bitmap = RkCopyCast<CDbImage>(mask))
        return bitmap;
    FRect area;
    UGeom::IntRectToFloat(area, params.rect);
    // The mask value becomes the alpha of white pixels, so a value of 128 gives 0x80FFFFFF.
    if (TRkPtr<CDbMask> coverage = mask->GetMaskedCoverage(&area, maskFlags, params.frameIndex, nullptr))
        return UImageUtils::CreateImageFromMask(*coverage, kOpaqueWhite, kOpaqueBlack);
    return mask->GetMaskedImageCached(nullptr, params.frameIndex, false);
}

void CDbImage::Render(CRenderParams& params) {
    if (!IsVisible())
        return;
    if (!CanRenderItself(params.options.Get())) {
        CDbElement::Render(params);
        return;
    }
    if (HasVisibleEffects()) {
        CDbElement::Render(params);
        return;
    }
    if (!params.target)
        return;
    const uint8_t blend = params.forceNormalBlend ? 0 : GetBlendMode();
    const uint8_t opacity = GetCompositeOpacity(&params);
    // Floating pixels outside the main pixels show as well; nothing else
    // of the rectangle is drawn, masked or not.
    IRect area = params.rect;
    UGeom::IntersectIntRect(area, params.target->GetPixelBounds());
    UGeom::IntersectIntRect(area, GetBoundsWithFloating());
    if (UGeom::IntRectIsEmpty(area))
        return;
    // The direct blends clip to GetPixelBounds and would lose floating pixels lying outside it, so
    // an image with floating pixels takes the block compositor even without a mask.
    if (!IsMaskActive()) {
        if (HasFloatingPixels()) {
            UImageUtils::CompositeInBlocks(*this, true, *params.target, area, nullptr, params.clipMask.Get(), opacity,
                                           blend);
        } else if (params.clipMask) {
            UImageUtils::BlendImageWithMask(*this, *params.target, *params.clipMask, area, opacity, blend);
        } else {
            UImageUtils::BlendImageNoMask(*this, *params.target, area, opacity, blend);
        }
        return;
    }
    // Bit 5 means something only for bitmap masks.
    uint8_t maskFlags = m_maskFlags;
    // Cleared in the local copy before FindMaskImage and the source fields read it; m_maskFlags
    // itself keeps the bit.
    if (dynamic_cast<const CDbImage*>(m_mask.Get()) == nullptr)
        maskFlags &= uint8_t(~kMaskOutsideCovered);
    CCompositeMaskSource source;
    const TRkPtr<CDbImage> maskImage = FindMaskImage(params, maskFlags);
    source.image = maskImage.Get();
    source.outside = (maskFlags & kMaskOutsideCovered) ? kOpaqueWhite : kTransparentWhite;
    source.alphaOnly = (maskFlags & kMaskAlphaOnly) != 0;
    // Without any mask image every place is outside the mask.
    source.constant = (maskFlags & kMaskOutsideCovered) ? 255 : 0;
    UImageUtils::CompositeInBlocks(*this, true, *params.target, area, &source, params.clipMask.Get(), opacity,
                                   blend);
}
