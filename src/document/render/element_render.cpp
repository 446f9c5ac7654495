/*
 * Renders a document element and composites it into the target of a pass, caching images between
 * passes. Render picks the route: plain mode draws the mask or a placeholder, otherwise
 * CompositeInto either blends the plain image straight through the mask or has a masked image
 * built first. GetMaskedImage builds on GetImage, and their caches share the single key
 * m_renderKey, so ValidateRenderKey has to run before either is reused for another frame. Effects
 * go in before or after the mask, not both. A mask is itself an element and is rendered by these
 * same methods.
 */
#include "document/element.h"

#include <algorithm>
#include <utility>

#include "document/look/effect_vector.h"
#include "document/button_container.h"
#include "document/database.h"
#include "framework/containers/enumeration.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/temp_buffer.h"
#include "framework/geometry/color.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "raster/blend_processors.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_composite.h"
#include "document/bitmap/image_utils.h"
#include "document/bitmap/image_blend.h"
#include "raster/mask.h"
#include "raster/mask_values.h"
#include "raster/rect_utils.h"
#include "document/render/render_params.h"

namespace {

constexpr uint32_t kTransparent = 0x00FFFFFF;
constexpr uint32_t kPlaceholderColour = 0xFF000000;
// One pooled scratch block of 32-bit pixels.
constexpr int32_t kTilePixels = CTempBuffer::GetMaxPooledSize() / 4;

bool HasNoArea(const FRect& rect) { return rect.top >= rect.bottom || rect.left >= rect.right; }

FRect BoundsOf(CDbElement& element, int32_t kind) {
    FRect rect = kEmptyFRect;
    element.GetBounds(kind, rect);
    return rect;
}

bool IsBitmap(const CDbElement& element) { return dynamic_cast<const CDbImage*>(&element) != nullptr; }


// Notes whether the walked subtree holds an instance of a master with more
// than one frame; never replaces anything.
TRkPtr<CDbElement> NoteMultiFrameInstance(TRkPtr<CDbElement> element, uint8_t*, void* context) {
    auto* found = static_cast<bool*>(context);
    if (const auto* instance = dynamic_cast<const IDbButtonContainer*>(element.Get())) {
        if (instance->GetMasterFrameCount() > 1)
            *found = true;
    }
    return nullptr;
}

}  // namespace

TRkPtr<CDbImage> CDbElement::GetMaskedImageCache() const { return m_maskedImageCache; }

// The two caches get separate images: the masked one takes the caller's, the plain one a copy. The
// old caches are dropped before the new images go in, since dropping afterwards would lose them. A
// null image leaves both empty.
void CDbElement::SetCachedImage(TRkPtr<CDbImage> image, int32_t renderKey) {
    TRkPtr<CDbImage> copy = image ? CDbImage::CreateCopy(*image) : nullptr;
    InvalidateCaches(kInvalidateBoth);
    m_maskedImageCache = std::move(image);
    m_imageCache = std::move(copy);
    m_renderKey = uint16_t(renderKey);
}

// Drops caches made for another frame: a stored 3 against a requested 4 is stale. A stored
// kAnyFrame is accepted, except in a container with a multi-frame instance below it, whose look
// depends on the frame. The key is stored through a 16-bit cast, and int16_t brings a stored
// 0xFFFF back as -1 for the comparison.
void CDbElement::ValidateRenderKey(int32_t renderKey, uint32_t flags) {
    bool stale = false;
    if (int16_t(m_renderKey) != renderKey) {
        stale = m_renderKey != kAnyFrame;
        if (!stale && IsContainer()) {
            TRkPtr<IEnumeration> children = EnumerateChildren();
            while (children->HasMoreElements()) {
                if (TRkPtr<CDbElement> child = RkCast<CDbElement>(children->Next()))
                    child->MapTree(NoteMultiFrameInstance, nullptr, &stale);
            }
        }
    }
    // The masked image is made from the plain one, so dropping the plain image takes the masked
    // one along.
    if (stale)
        InvalidateCaches(flags | ((flags & kInvalidateImage) ? kInvalidateMasked : 0));
}

// An element that renders to null leaves the cache empty, so the next call tries again. With
// useOwnImage, the content of an element that is no container is kept in m_ownImageCache, and
// RenderImage copies from there instead of calling DrawInto.
TRkPtr<CDbImage> CDbElement::GetImage(CProgressIndicator* progress, int32_t renderKey, bool useOwnImage) {
    ValidateRenderKey(renderKey, kInvalidateImage);
    if (m_imageCache)
        return m_imageCache;
    if (useOwnImage && !IsContainer()) {
        if (!m_ownImageCache)
            m_ownImageCache = RenderOwnImage(progress, renderKey);
    } else {
        m_ownImageCache.Reset();
    }
    TRkPtr<CDbImage> image = RenderImage(progress, renderKey, nullptr);
    // Clearing comes before the store, because after it the new image would be dropped.
    InvalidateCaches(kInvalidateImage);
    m_imageCache = std::move(image);
    m_renderKey = uint16_t(renderKey);
    return m_imageCache;
}

TRkPtr<CDbImage> CDbElement::GetMaskedImage(CProgressIndicator* progress, int32_t renderKey, bool useOwnImage) {
    ValidateRenderKey(renderKey, kInvalidateMasked);
    if (!m_maskedImageCache) {
        TRkPtr<CDbImage> image = RenderMaskedImage(progress, renderKey, nullptr, useOwnImage);
        InvalidateCaches(kInvalidateMasked);
        m_maskedImageCache = std::move(image);
        m_renderKey = uint16_t(renderKey);
    }
    return m_maskedImageCache;
}

CRenderParams CDbElement::MaskDrawingParams(TRkPtr<CDbImage> bitmap, CProgressIndicator* progress,
                                            int32_t renderKey) {
    const IRect rect = bitmap->GetPixelBounds();
    CRenderParams params(rect, std::move(bitmap), nullptr, nullptr, progress, 1, nullptr, 0, 0);
    // The frame being drawn, so that the mask's caches are those of this
    // frame and not of frame 0.
    params.SetFrameIndex(renderKey);
    return params;
}

// Blends the source through the mask's coverage into a new bitmap; without an active mask the
// source itself comes back, not a copy. A clip that misses the source is ignored. A clip-only mask
// also paints itself, so the bitmap grows to hold it: source {0, 0, 100, 100} clipped to {50, 50,
// 150, 150} gives {50, 50, 100, 100}, and a mask at {60, 60, 120, 120} widens that to {50, 50,
// 120, 120}.
TRkPtr<CDbImage> CDbElement::ApplyMask(TRkPtr<CDbImage> source, int32_t renderKey, CProgressIndicator* progress,
                                       const FRect* clip) {
    if (!source || !IsMaskActive())
        return source;
    const FRect sourceBounds = URect::ToFloat(source->GetPixelBounds());
    FRect rect = sourceBounds;
    if (clip) {
        UGeom::IntersectRect(rect, *clip);
        if (UGeom::RectIsInverted(rect))
            rect = sourceBounds;
    }
    const bool clipOnly = IsMaskClipOnly();
    if (clipOnly)
        UGeom::UnionRect(rect, BoundsOf(*m_mask, kEffectBounds));
    UGeom::RoundRectOut(rect);
    const IRect area = URect::FromFloat(rect);
    TRkPtr<CDbImage> bitmap = CDbImage::Create(area, kTransparent);

    TRkPtr<CDbElement> mask = m_mask;
    // The order matters for a clip-only mask: its own drawing goes underneath, then the source,
    // then RenderIntoClip on top.
    if (clipOnly) {
        CRenderParams under = MaskDrawingParams(bitmap, progress, renderKey);
        mask->RenderNormalBlend(under);
    }
    uint32_t mode = m_maskFlags;
    if (!IsBitmap(*mask))
        mode &= ~uint32_t(kMaskOutsideCovered);
    // A mask without coverage covers nothing: the source stays out.
    if (TRkPtr<CDbMask> coverage = mask->GetMaskedCoverage(&rect, mode, renderKey, clip))
        UImageUtils::BlendImageWithMask(*source, *bitmap, *coverage, area, 255, 0);
    if (clipOnly) {
        CRenderParams over = MaskDrawingParams(bitmap, progress, renderKey);
        mask->RenderIntoClip(over);
    }
    return bitmap;
}

// Folds the mask into the clipMask of the copied record, so content drawn with that record is
// masked as it is composited, with no masked image in between.
CRenderParams CDbElement::MakeMaskedParams(const CRenderParams& params) {
    CRenderParams result(params);
    if (!IsMaskActive())
        return result;
    FRect area = URect::ToFloat(params.rect);
    const IRect clipRect = params.GetClipRectIfSet();
    FRect clip = URect::ToFloat(clipRect);
    // GetClipRectIfSet gives an empty rectangle unless useOwnImage is set, and that must reach the
    // mask as no clip rather than as an empty one.
    const bool hasClip = !UGeom::IntRectIsEmpty(clipRect);
    TRkPtr<CDbMask> coverage =
        m_mask->GetMaskedCoverage(&area, m_maskFlags, params.frameIndex, hasClip ? &clip : nullptr);
    if (!coverage) {
        // No coverage hides the element here as in every other route.
        result.clipMask = params.clipMask ? params.clipMask->Intersect(nullptr) : CDbMask::Create(params.rect, 0);
    } else if (params.clipMask) {
        result.clipMask = params.clipMask->Intersect(coverage.Get());
    } else {
        result.clipMask = std::move(coverage);
    }
    return result;
}

// In plain mode an active mask is drawn in the element's place; true tells Render to leave out
// RenderPlain.
bool CDbElement::RenderMaskInPlainMode(CRenderParams& params) {
    if (!IsMaskActive() || !URenderOptions::IsPlainMode(params.options.Get()))
        return false;
    TRkPtr<CDbElement> mask = m_mask;
    mask->Render(params);
    return true;
}

bool CDbElement::ResolutionsEqual(const DbResolution& a, const DbResolution& b) {
    return a.units == b.units && a.value == b.value;
}

void CDbElement::Render(CRenderParams& params) {
    if (!IsVisible())
        return;
    ValidateRenderKey(params.frameIndex, kInvalidateBoth);
    const uint8_t blend = params.forceNormalBlend ? 0 : m_blendMode;
    if (URenderOptions::IsPlainMode(params.options.Get())) {
        if (!RenderMaskInPlainMode(params))
            RenderPlain(params);
    } else {
        CompositeInto(params, GetCompositeOpacity(&params), blend);
    }
    // The images are needed while drawing but stay only if their keep flags are set. With just
    // m_keepMaskedImage set, drop is kInvalidateImage alone.
    const uint32_t drop = (m_keepMaskedImage ? 0 : kInvalidateMasked) | (m_keepImage ? 0 : kInvalidateImage);
    if (drop)
        Invalidate(drop);
    if (!m_keepOwnImage)
        m_ownImageCache.Reset();
    // Tested after the drop, so only an image that is still cached counts. If the content does not
    // vary, an image drawn for frame 2 is marked kAnyFrame, and ValidateRenderKey can then accept
    // it for frame 7.
    if (params.sharedLayer && m_renderKey != kAnyFrame && (m_maskedImageCache || m_imageCache) &&
        !VariesWithFrame())
        m_renderKey = kAnyFrame;
}

// The flag is set on a copy, so elements drawn later with the caller's record keep their own blend
// modes.
void CDbElement::RenderNormalBlend(CRenderParams& params) {
    CRenderParams normal(params);
    normal.forceNormalBlend = 1;
    Render(normal);
}

TRkPtr<CDbImage> CDbElement::GetMaskedImageCached(CProgressIndicator* progress, int32_t renderKey,
                                                  bool useOwnImage) {
    return GetMaskedImage(progress, renderKey, useOwnImage);
}

TRkPtr<CDbImage> CDbElement::GetImageCached(int32_t renderKey) { return GetImage(nullptr, renderKey, false); }

// RenderCoverageMask supplies the shape, and the element's own mask then narrows it unless
// IsCoverageMasked accepts the mode. The mask is asked through this same method, so a mask that
// has a mask is narrowed in turn. Null means no coverage, which the callers here treat as covering
// nothing.
TRkPtr<CDbMask> CDbElement::GetMaskedCoverage(const FRect* area, uint32_t mode, int32_t renderKey,
                                              const FRect* clip) {
    TRkPtr<CDbMask> coverage = RenderCoverageMask(area, mode, renderKey, clip);
    if (!coverage)
        return nullptr;
    coverage = coverage->CopyUntransformed();
    if (IsMaskActive() && !IsCoverageMasked(mode)) {
        TRkPtr<CDbMask> maskCoverage = m_mask->GetMaskedCoverage(nullptr, m_maskFlags, renderKey, clip);
        // A missing mask coverage is all zeros.
        coverage = coverage->Intersect(maskCoverage.Get());
    }
    return coverage;
}

TRkPtr<CDbImage> CDbElement::GetRenderedImage(int32_t renderKey) { return GetImage(nullptr, renderKey, false); }

// The separate set flag is needed because 0 is itself a possible override. An override is combined
// with the element's opacity, not put in its place.
uint8_t CDbElement::GetCompositeOpacity(const CRenderParams* params) const {
    if (params == nullptr || !params->opacityOverrideSet)
        return m_opacity;
    return UMath::MultiplyOpacities(m_opacity, params->opacityOverride);
}

// The fallback shape is a solid block of 255 over the bounds joined with the requested area.
// Bounds {0, 0, 10, 10} and area {5, 5, 20, 20} give {0, 0, 20, 20}.
TRkPtr<CDbMask> CDbElement::RenderCoverageMask(const FRect* area, uint32_t, int32_t, const FRect*) {
    FRect rect = BoundsOf(*this, kEffectBounds);
    if (area)
        UGeom::UnionRect(rect, *area);
    if (UGeom::RectIsInverted(rect))
        return nullptr;
    UGeom::RoundRectOut(rect);
    return CDbMask::Create(URect::FromFloat(rect), 255);
}

void CDbElement::RenderPlain(CRenderParams& params) {
    const FRect bounds = BoundsOf(*this, kEffectBounds);
    const IRect box = URect::FromFloat(bounds);
    // Empty bounds convert to an inverted rectangle, which must draw nothing.
    if (UGeom::RectIsInverted(bounds) || UGeom::IntRectIsEmpty(box) || !params.target)
        return;
    UImageUtils::DrawCrossedBox(*params.target, box, kPlaceholderColour);
}

TRkPtr<CDbImage> CDbElement::ApplyEffects(TRkPtr<CDbImage> source, CProgressIndicator* progress) {
    // The keep flags decide only what is cached; effects apply either way.
    if (!m_effectsEnabled || !source || !HasVisibleEffects())
        return source;
    return m_effects->ApplyEffects(GetDocument(), *source, progress);
}

// Draws over the full effect bounds, with no clip and no effects added, so RenderImage can take
// whichever part it needs and apply effects to its own bitmap.
TRkPtr<CDbImage> CDbElement::RenderOwnImage(CProgressIndicator* progress, int32_t renderKey) {
    FRect rect = BoundsOf(*this, kEffectBounds);
    if (HasNoArea(rect))
        return nullptr;
    UGeom::RoundRectOut(rect);
    TRkPtr<CDbImage> bitmap = CDbImage::Create(URect::FromFloat(rect), kTransparent);
    DrawInto(*bitmap, progress, renderKey);
    return bitmap;
}

TRkPtr<CDbImage> CDbElement::RenderImage(CProgressIndicator* progress, int32_t renderKey, const FRect* clip) {
    FRect rect = BoundsOf(*this, kEffectBounds);
    if (clip)
        UGeom::IntersectRect(rect, *clip);
    if (HasNoArea(rect))
        return nullptr;
    UGeom::RoundRectOut(rect);
    const IRect area = URect::FromFloat(rect);
    if (UGeom::IntRectIsEmpty(area))
        return nullptr;
    TRkPtr<CDbImage> bitmap = CDbImage::Create(area, kTransparent);
    if (m_ownImageCache)
        UImageUtils::BlendImageNoMask(*m_ownImageCache, *bitmap, area, 255, 0);
    else
        DrawInto(*bitmap, progress, renderKey);
    // Here effects go in before the mask; in the other case RenderMaskedImage applies them after
    // it, so they are applied once.
    if (HasEffectsWithoutMask())
        bitmap = ApplyEffects(std::move(bitmap), progress);
    return bitmap;
}

TRkPtr<CDbImage> CDbElement::RenderMaskedImage(CProgressIndicator* progress, int32_t renderKey, const FRect* clip,
                                               bool useOwnImage) {
    TRkPtr<CDbImage> image = GetImage(progress, renderKey, useOwnImage);
    TRkPtr<CDbImage> masked = ApplyMask(std::move(image), renderKey, progress, clip);
    if (!HasEffectsWithoutMask())
        masked = ApplyEffects(std::move(masked), progress);
    if (!masked)
        return nullptr;
    // A clip fixes the size of the result. With clip {0, 0, 50, 50} and a masked image at {10, 10,
    // 80, 80}, the result covers {0, 0, 50, 50}, filled from {10, 10, 50, 50} and transparent
    // elsewhere.
    if (clip) {
        const IRect clipRect = URect::FromFloat(*clip);
        const IRect& maskedRect = masked->GetPixelBounds();
        if (!UGeom::IntRectIsEmpty(clipRect) && !UGeom::IntRectsEqual(clipRect, maskedRect)) {
            TRkPtr<CDbImage> result = CDbImage::Create(clipRect, kTransparent);
            IRect copied = clipRect;
            UGeom::IntersectIntRect(copied, maskedRect);
            UImageUtils::BlendImageNoMask(*masked, *result, copied, 255, 1);
            return result;
        }
    }
    // Without a mask or effects, masked can be the very image held in m_imageCache, so the masked
    // cache gets a copy.
    return CDbImage::CreateCopy(*masked);
}

// The direct routes below only cut the plain image by the mask. They would miss effects added
// after masking and the drawing that a clip-only mask contributes, so those cases go through the
// masked image.
void CDbElement::CompositeInto(CRenderParams& params, uint8_t opacity, uint8_t blendMode) {
    if (!IsMaskActive() || IsMaskClipOnly() || HasVisibleEffects()) {
        CompositeMaskedImage(params, opacity, blendMode);
        return;
    }
    TRkPtr<CDbImage> image = GetImage(params.progress, params.frameIndex, params.useOwnImage != 0);
    if (!image) {
        CompositeMaskedImage(params, opacity, blendMode);
        return;
    }
    TRkPtr<CDbImage> bitmapMask = RkCopyCast<CDbImage>(m_mask);
    if (bitmapMask && !bitmapMask->GetAttachedElement())
        CompositeThroughBitmapMask(params, *image, *bitmapMask, opacity, blendMode);
    else
        CompositeThroughCoverage(params, *image, opacity, blendMode);
}

void CDbElement::CompositeMaskedImage(CRenderParams& params, uint8_t opacity, uint8_t blendMode) {
    TRkPtr<CDbImage> masked = GetMaskedImage(params.progress, params.frameIndex, params.useOwnImage != 0);
    if (!masked) {
        // Symbol instances without a rendering draw nothing; every other
        // element shows its placeholder.
        if (dynamic_cast<IDbButtonContainer*>(this) == nullptr)
            RenderPlain(params);
        return;
    }
    if (params.clipMask)
        UImageUtils::BlendImageWithMask(*masked, *params.target, *params.clipMask, params.rect, opacity, blendMode);
    else
        UImageUtils::BlendImageNoMask(*masked, *params.target, params.rect, opacity, blendMode);
}

void CDbElement::CompositeThroughCoverage(CRenderParams& params, CDbImage& image, uint8_t opacity,
                                          uint8_t blendMode) {
    uint32_t mode = m_maskFlags;
    if (!IsBitmap(*m_mask))
        mode &= ~uint32_t(kMaskOutsideCovered);
    const FRect area = URect::ToFloat(params.rect);
    TRkPtr<CDbMask> coverage = m_mask->GetMaskedCoverage(&area, mode, params.frameIndex, &area);
    // A mask without coverage covers nothing.
    if (!coverage)
        return;
    if (params.clipMask)
        coverage = coverage->Intersect(params.clipMask.Get());
    UImageUtils::BlendImageWithMask(image, *params.target, *coverage, params.rect, opacity, blendMode);
}

void CDbElement::CompositeThroughBitmapMask(CRenderParams& params, CDbImage& image, CDbImage& mask,
                                            uint8_t opacity, uint8_t blendMode) {
    const bool outsideCovered = (m_maskFlags & kMaskOutsideCovered) != 0;
    // With rect {0, 0, 100, 100} inside the target and opaque mask bounds {20, 20, 60, 60}, only
    // those 40 by 40 pixels are composited, unless the outside counts as covered.
    IRect area = params.rect;
    UGeom::IntersectIntRect(area, params.target->GetPixelBounds());
    // Outside a mask whose outside counts as covered the element shows too,
    // so the area is cut to the mask's pixels only when it does not.
    if (!outsideCovered)
        UGeom::IntersectIntRect(area, mask.GetOpaqueBounds());
    if (UGeom::IntRectIsEmpty(area))
        return;

    CCompositeMaskSource source;
    // A borrowed pointer: the reference held in CompositeInto keeps the mask alive for the call.
    source.image = &mask;
    source.outside = outsideCovered ? 0xFFFFFFFF : kTransparent;
    source.alphaOnly = (m_maskFlags & kMaskAlphaOnly) != 0;
    UImageUtils::CompositeInBlocks(image, false, *params.target, area, &source, params.clipMask.Get(), opacity,
                                   blendMode);
}
