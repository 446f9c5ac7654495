/*
 * Draws a text element as an outline group, a cached image, clip and blend passes, a coverage mask
 * or pixels on a bitmap. RenderOutlines is the centre: it takes the retained outline group or lays
 * the text out, applies the transform and, unless outlines alone are wanted, leaves pixels in the
 * masked image cache. Transform mode 0 transforms outlines before drawing, and mode 1 warps the
 * drawn pixels. RenderPlain works from a separate image built by RenderTextImage. RenderPlain and
 * DrawInto absorb EZelErr failures but pass a cancel on.
 */
#include "document/text/text.h"

#include <utility>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/group.h"
#include "document/render/render_params.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/mask.h"
#include "raster/resample_flags.h"

namespace {

constexpr uint32_t kTransparent = 0x00FFFFFF;
// The resampling of the alias use, which warps a text drawn plain.
constexpr int32_t kAliasResampleUse = 3;

// The rectangle an image of bounds covers: rounded outwards, grown by 1
// when it has no area, a single pixel at the origin when it still has none.
IRect ImageAreaOf(FRect bounds) {
    // Bounds of {5, 5, 5, 9} have no width and become {4, 4, 6, 10}. A left of 10 with a right of
    // 5 is still inverted after growing and gives the single pixel. The negated comparisons also
    // hold for NaN, which a plain <= would let through.
    UGeom::RoundRectOut(bounds);
    if (!(bounds.right > bounds.left) || !(bounds.bottom > bounds.top))
        bounds = {bounds.left - 1, bounds.top - 1, bounds.right + 1, bounds.bottom + 1};
    if (!(bounds.right > bounds.left) || !(bounds.bottom > bounds.top))
        bounds = {0, 0, 1, 1};
    IRect area;
    UGeom::FloatRectToIntRect(area, bounds);
    return area;
}

CRenderParams ParamsFor(const IRect& area, TRkPtr<CDbImage> image) {
    return CRenderParams(area, std::move(image), nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
}

// The element through matrix made safe for its bounds: a matrix that would
// fold the element or blow it up is dropped.
template <typename T>
TRkPtr<T> CloneThroughSafe(const T& element, const CMatrix3x3& matrix, uint32_t flags) {
    FRect bounds = kEmptyFRect;
    const_cast<T&>(element).GetBounds(CDbElement::kEffectBounds, bounds);
    CMatrix3x3 safe;
    CMatrix3x3::SanitizeForRect(bounds, matrix, safe);
    TRkPtr<T> copy = RkCast<T>(element.CloneTransformed(&safe, flags));
    if (!copy)
        throw EInternalError();
    return copy;
}

// Tells a user's cancel, which has to reach the caller, from failures that the drawing methods
// absorb.
bool IsCancel(const EZelErr& error) {
    return error.GetCode() == EUserCanceled::kCode || error.GetCode() == EUserInterrupted::kCode;
}

}  // namespace

TRkPtr<CDbGroup> CDbText::RenderOutlines(bool outlinesOnly, ITextLayoutNotifier* notifier, bool skipTransform,
                                         CDbImage* target) {
    const bool transformed = !m_varTransform.IsIdentity();
    const bool strokedAndFilled = m_brushLook && m_fillLook && GetFlagAttribute();
    // These cases need outlines before pixels. A text on a path joins them when UpdateLayout has
    // left a group to reuse.
    const bool asGroup =
        outlinesOnly || strokedAndFilled || (m_varTransformMode == 0 && transformed) || (m_attachedPath && m_outlineGroup);
    // Mode 1 draws plain and warps the pixels afterwards.
    const bool warpPixels = m_varTransformMode == 1 && transformed;
    // For a pixel warp the text is first drawn into an image of its own, because once mixed into
    // target its pixels could no longer be warped alone.
    CDbImage* const drawTarget = warpPixels ? nullptr : target;
    TRkPtr<CDbGroup> group =
        asGroup && m_outlineGroup ? m_outlineGroup : LayOut(asGroup, false, notifier, nullptr, drawTarget);
    // The caller keeps the group when it wants it retained.
    m_outlineGroup.Reset();

    if (outlinesOnly) {
        // Applies in both transform modes, since a caller that wants outlines gets no pixels to
        // warp.
        if (group && !skipTransform && transformed)
            group = CloneThroughSafe(*group, m_varTransform, 0);
        return group;
    }
    if (asGroup) {
        if (group && m_varTransformMode == 0 && transformed)
            group = CloneThroughSafe(*group, m_varTransform, 0);
        // Without a group, a transparent image of one pixel is still cached when no target is
        // given.
        FRect bounds = {0, 0, 1, 1};
        if (group)
            group->GetBounds(kEffectBounds, bounds);
        const IRect area = ImageAreaOf(bounds);
        TRkPtr<CDbImage> image =
            drawTarget != nullptr ? TRkPtr<CDbImage>(drawTarget) : CDbImage::Create(area, kTransparent);
        // Goes to the base class directly, because the override in this class would run
        // UpdateLayout first.
        CDbElement::SetCachedImage(image, -1);
        if (group && group->GetChildCount() > 0) {
            CRenderParams params = ParamsFor(area, image);
            // With both looks present, the group is drawn in two passes, clip first and normal
            // blend second.
            if (strokedAndFilled) {
                group->RenderIntoClip(params);
                group->RenderNormalBlend(params);
            } else {
                group->Render(params);
            }
        }
    }
    if (warpPixels && m_maskedImageCache) {
        TRkPtr<CDbImage> warped =
            CloneThroughSafe(*m_maskedImageCache, m_varTransform, UImageUtils::GetResampleFlags(kAliasResampleUse));
        if (target != nullptr) {
            // The warped pixels stay where the transform put them.
            IRect area = warped->GetPixelBounds();
            // Warped pixels outside the target are cut off, and nothing is blended when the two do
            // not overlap.
            UGeom::IntersectIntRect(area, target->GetPixelBounds());
            if (!UGeom::IntRectIsEmpty(area))
                target->BlendImageFrom(*warped, area, 255, 1);
            CDbElement::SetCachedImage(TRkPtr<CDbImage>(target), -1);
        } else {
            CDbElement::SetCachedImage(std::move(warped), -1);
        }
    }
    return group;
}

void CDbText::RenderTextImage() {
    const bool transformed = !m_varTransform.IsIdentity();
    if (m_varTransformMode == 1) {
        LayOut(false, true, nullptr, nullptr, nullptr);
        if (transformed && m_renderedImage) {
            TRkPtr<CDbImage> warped = RkCast<CDbImage>(m_renderedImage->CloneTransformed(&m_varTransform, 0));
            if (!warped)
                throw EInternalError();
            m_renderedImage = std::move(warped);
        }
        return;
    }
    TRkPtr<CDbGroup> group = LayOut(true, true, nullptr, nullptr, nullptr);
    if (!group)
        ThrowOutOfMemory();
    if (transformed) {
        // Transforming the outlines before the image is made lets its area be measured from the
        // final shape and its edges be drawn at their final size.
        group = RkCast<CDbGroup>(group->CloneTransformed(&m_varTransform, 0));
        if (!group)
            throw EInternalError();
    }
    FRect bounds = kEmptyFRect;
    group->GetBounds(kEffectBounds, bounds);
    const IRect area = ImageAreaOf(bounds);
    TRkPtr<CDbImage> image = CDbImage::Create(area, kTransparent);
    CRenderParams params = ParamsFor(area, image);
    group->Render(params);
    // Stored at the end, so a failure above leaves no partly drawn image for RenderPlain to reuse.
    m_renderedImage = std::move(image);
}

void CDbText::RenderIntoClip(CRenderParams& params) {
    // Without a brush look nothing goes into the clip, and RenderNormalBlend draws the whole
    // element through the base class.
    if (!m_brushLook)
        return;
    TRkPtr<CDbGroup> group = RenderOutlines(true, nullptr, false, nullptr);
    if (!group)
        return;
    CRenderParams clipped = MakeMaskedParams(params);
    group->RenderIntoClip(clipped);
}

void CDbText::RenderNormalBlend(CRenderParams& params) {
    if (m_brushLook) {
        TRkPtr<CDbGroup> group = RenderOutlines(true, nullptr, false, nullptr);
        if (!group)
            return;
        CRenderParams clipped = MakeMaskedParams(params);
        group->RenderNormalBlend(clipped);
        return;
    }
    // The element's own composite applies its mask, so the clip does not
    // carry it a second time.
    CRenderParams normal(params);
    // Set on a copy, so the caller's params keep their own blend setting.
    normal.forceNormalBlend = 1;
    CDbElement::Render(normal);
}

TRkPtr<CDbMask> CDbText::RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey, const FRect* clip) {
    UpdateLayout();
    const bool noLooks = !m_brushLook && !m_fillLook;
    // With neither look the coverage comes from the outlines. With flag 1 and a fill look but no
    // brush look, it comes from the cached pixels below.
    if (noLooks)
        mode |= 1;
    if (((mode & 1) && m_brushLook) || noLooks) {
        TRkPtr<CDbGroup> group = RenderOutlines(true, nullptr, false, nullptr);
        return group ? group->GetMaskedCoverage(area, mode, renderKey, clip) : nullptr;
    }
    // Called for its side effect of filling the masked image cache; the returned group is not
    // needed. cached then holds its own reference while the coverage is computed.
    if (!m_maskedImageCache)
        RenderOutlines(false, nullptr, false, nullptr);
    TRkPtr<CDbImage> cached = m_maskedImageCache;
    return cached ? cached->GetMaskedCoverage(area, mode, renderKey, clip) : nullptr;
}

void CDbText::RenderPlain(CRenderParams& params) {
    if (!params.target || m_chars.empty())
        return;
    try {
        UpdateLayout();
        // The image is kept between draws and is built again once an invalidation has dropped it.
        if (!m_renderedImage)
            RenderTextImage();
    } catch (const EZelErr& error) {
        // A text that cannot be laid out draws nothing and keeps its data.
        if (IsCancel(error))
            throw;
        return;
    }
    if (!m_renderedImage)
        return;
    if (params.clipMask)
        UImageUtils::BlendImageWithMask(*m_renderedImage, *params.target, *params.clipMask, params.rect, 255, 0);
    else
        UImageUtils::BlendImageNoMask(*m_renderedImage, *params.target, params.rect, 255, 0);
}

void CDbText::DrawInto(CDbImage& target, CProgressIndicator*, int32_t) {
    try {
        UpdateLayout();
        // On some routes target itself becomes the cached image, so after a successful drawing the
        // cache is given its own copy.
        RenderOutlines(false, nullptr, false, &target);
    } catch (const EZelErr& error) {
        if (IsCancel(error))
            throw;
        // Nothing half drawn stays cached.
        InvalidateCaches(kInvalidateMasked);
        return;
    }
    // The target goes on to the effects; the rendering keeps what the text
    // drew.
    if (m_maskedImageCache)
        CDbElement::SetCachedImage(CDbImage::CreateCopy(*m_maskedImageCache), -1);
}
