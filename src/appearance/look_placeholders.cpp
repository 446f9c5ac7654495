// The placeholders that stand in for a missing texture or pattern; they
// draw their tile with the brush tips, so they live beside them.
#include "document/look/pattern.h"
#include "document/look/texture.h"

#include "appearance/brush_mask_factory.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "framework/core/interned_string.h"
#include "raster/mask.h"

namespace {

constexpr int32_t kPlaceholderSide = 10;
constexpr uint8_t kBlendNormal = 0;

}  // namespace

// Without a mask from the factory the texture is still created, with a null image, so callers that
// use its mask have to allow for there being none.
TRkPtr<CDbTexture> CDbTexture::CreatePlaceholder() {
    CDbBrushMaskRuntimeParms tip;
    tip.tip.Set(kPlaceholderSide, 0, 1000, 1000, 1, 1000, 1, 0);
    TRkPtr<CDbBrushMask> mask = CDbBrushMaskFactory::Get()->GetMask(tip);
    return Create(CRkString::FromNarrow("bt_Bogus"), nullptr, mask ? mask->GetImage() : nullptr);
}

// Black is laid over the white tile, and that changed white tile becomes the pattern's image.
TRkPtr<CDbPattern> CDbPattern::CreatePlaceholder() {
    const TRkPtr<CDbTexture> texture = CDbTexture::CreatePlaceholder();
    const IRect tile = {0, 0, kPlaceholderSide, kPlaceholderSide};
    const TRkPtr<CDbImage> black = CDbImage::Create(tile, 0xFF000000);
    TRkPtr<CDbImage> white = CDbImage::Create(tile, 0xFFFFFFFF);
    // With a mask, black shows only as far as the mask lets it through and white remains
    // elsewhere. Without one the whole tile turns black.
    if (const TRkPtr<CDbMask> mask = texture->GetMask())
        UImageUtils::BlendImageWithMask(*black, *white, *mask, tile, 255, kBlendNormal);
    else
        UImageUtils::BlendImageNoMask(*black, *white, tile, 255, kBlendNormal);
    return Create(CRkString::FromNarrow("pn_Bogus"), nullptr, white);
}
