/*
 * Makes a list of child elements behave as one element, by forwarding bounds, moves, clones,
 * queries and drawing to the children. Drawing either composites the children straight onto the
 * target or leaves the work to the base class, for which DrawInto paints them into one flattened
 * image. RenderChildren is the shared drawing loop, and it clears m_childrenReleased so that the
 * next flattened composite knows the children may hold caches again. Child ids are kept in step by
 * SetChildren, so a changed child list should go through it.
 */
#include "document/group.h"

#include <new>
#include <utility>

#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"
#include "document/render/render_params.h"

namespace {

// Alpha 0, so pixels that no child draws on add nothing to the alpha-weighted luma.
constexpr uint32_t kTransparent = 0x00FFFFFF;
// The selector of CreateMaskFromComponent for the alpha-weighted luma.
constexpr uint32_t kLumaSelector = 0xFFFFFFFF;

}  // namespace

// Starting with an empty vector lets the loops use m_children without a null test.
CDbGroup::CDbGroup() : m_children(CVector::CreateEmpty()) {}

CDbGroup::~CDbGroup() { m_children.Reset(); }

TRkPtr<CDbGroup> CDbGroup::Create() { return RkAdopt(new (std::nothrow) CDbGroup()); }

TRkPtr<CDbGroup> CDbGroup::CreateWithChildren(TRkPtr<IVector> children) {
    TRkPtr<CDbGroup> group = Create();
    if (children)
        group->m_children = std::move(children);
    return group;
}

TRkPtr<CDbElement> CDbGroup::ChildAt(int32_t index) const { return RkCast<CDbElement>(m_children->GetAt(index)); }

void CDbGroup::GetBounds(int32_t kind, FRect& rect) {
    if (kind != kOwnBounds && kind != kEffectBounds) {
        CDbElement::GetBounds(kind, rect);
        return;
    }
    rect = kEmptyFRect;
    const int32_t count = m_children->GetCount();
    // An empty group leaves here with an empty rectangle, before the effect margin is added.
    if (count == 0)
        return;
    // The cached image stands in for the walk over the children, so a stale cache would give stale
    // bounds.
    if (kind == kEffectBounds && m_maskedImageCache) {
        UGeom::IntRectToFloat(rect, m_maskedImageCache->GetPixelBounds());
    } else {
        for (int32_t i = 0; i < count; ++i) {
            TRkPtr<CDbElement> child = ChildAt(i);
            if (!child)
                continue;
            FRect bounds = kEmptyFRect;
            child->GetBounds(kind, bounds);
            UGeom::UnionRect(rect, bounds);
        }
    }
    if (kind == kEffectBounds)
        AddEffectBounds(rect);
}

void CDbGroup::Offset(double dx, double dy, uint32_t flags) {
    const int32_t count = m_children->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbElement> child = ChildAt(i);
        if (!child)
            continue;
        FRect bounds = kEmptyFRect;
        child->GetBounds(kOwnBounds, bounds);
        // Each child moves through its own corner, rounded to single
        // precision as the corner is stored.
        const FPoint corner = {float(bounds.left + dx), float(bounds.top + dy)};
        // MoveTo takes a position, not a delta, which is why the bounds are read first: a left
        // edge of 10.5 moved by 3 is passed as 13.5.
        child->MoveTo(corner, flags);
    }
    CDbElement::Offset(dx, dy, flags);
}

// With a group margin of 10, a child ending at x = 100 still meets a rectangle that starts at x =
// 105, because its shadow or blur could reach there.
bool CDbGroup::ChildMeets(CDbElement& child, const IRect& rect) {
    FRect bounds = kEmptyFRect;
    child.GetBounds(kEffectBounds, bounds);
    // The group's effects draw from children within their margin, so the
    // margin is the group's, not the child's.
    AddEffectBounds(bounds);
    IRect area = URect::FromFloat(bounds);
    UGeom::IntersectIntRect(area, rect);
    return !UGeom::IntRectIsEmpty(area);
}

void CDbGroup::RenderChildren(CRenderParams& params) {
    // The local reference keeps this vector alive through the loop even if m_children is replaced
    // meanwhile.
    TRkPtr<IVector> children = m_children;
    for (int32_t i = children->GetCount() - 1; i >= 0; --i) {
        TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i));
        if (!child || !ChildMeets(*child, params.rect))
            continue;
        params.CheckCancel();
        child->Render(params);
    }
    // Drawing may have filled the children's caches again, so CompositeInto has to be free to drop
    // them once more.
    m_childrenReleased = 0;
}

// The call through the member pointer is virtual, so a nested group runs its own override and
// folds its mask into the clip it receives. Unlike RenderChildren, this loop neither polls for
// cancellation nor touches m_childrenReleased.
void CDbGroup::ForwardClipped(CRenderParams& params, void (CDbElement::*op)(CRenderParams&)) {
    CRenderParams masked = MakeMaskedParams(params);
    TRkPtr<IVector> children = m_children;
    for (int32_t i = children->GetCount() - 1; i >= 0; --i) {
        TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i));
        if (child && ChildMeets(*child, masked.rect))
            ((*child).*op)(masked);
    }
}

void CDbGroup::RenderIntoClip(CRenderParams& params) { ForwardClipped(params, &CDbElement::RenderIntoClip); }

void CDbGroup::RenderNormalBlend(CRenderParams& params) { ForwardClipped(params, &CDbElement::RenderNormalBlend); }

template <class CloneChild>
TRkPtr<CDbGroup> CDbGroup::CloneChildren(const CMatrix3x3* matrix, uint32_t flags, bool reversed,
                                         CloneChild cloneChild) const {
    TRkPtr<CDbGroup> copy = Create();
    copy->CopyFrom(*this, matrix, flags);
    const int32_t count = m_children->GetCount();
    copy->m_children->EnsureCapacity(count);
    for (int32_t n = 0; n < count; ++n) {
        // With three children a reversed clone reads indices 2, 1, 0. Entries that are not
        // elements are left out, so the clone can be shorter than its source.
        TRkPtr<CDbElement> child = ChildAt(reversed ? count - 1 - n : n);
        if (child)
            copy->InsertChildAt(cloneChild(*child), kAppendIndex);
    }
    // Handing the clone its own vector runs the children through SetChildren's id registration in
    // their final order.
    copy->SetChildren(copy->m_children);
    return copy;
}

TRkPtr<CDbGroup> CDbGroup::CloneWithOrder(bool reversed) const {
    TRkPtr<CDbGroup> copy =
        CloneChildren(nullptr, 0, reversed, [](const CDbElement& child) { return child.Clone(); });
    if (reversed)
        copy->Invalidate(kInvalidateBoth);
    return copy;
}

TRkPtr<CDbElement> CDbGroup::Clone() const { return CloneWithOrder(false); }

TRkPtr<CDbElement> CDbGroup::CloneReversed() const { return CloneWithOrder(true); }

TRkPtr<CDbElement> CDbGroup::CloneWithFlags(CDbRootElem* root) const {
    return CloneChildren(nullptr, 0, false, [root](const CDbElement& child) { return child.CloneWithFlags(root); });
}

TRkPtr<CDbElement> CDbGroup::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    TRkPtr<CDbGroup> copy = CloneChildren(matrix, flags, false, [matrix, flags](const CDbElement& child) {
        return child.CloneTransformed(matrix, flags);
    });
    // A shift by 3, -2 keeps pixels on the grid, so renderings stay valid; a shift by 0.5 or a
    // scaling by 2 does not.
    if (matrix && !matrix->IsIntegralTranslation())
        copy->Invalidate(kInvalidateBoth);
    return copy;
}

void CDbGroup::CollectHidden(IVector& hidden) {
    const int32_t count = m_children->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbElement> child = ChildAt(i))
            child->CollectHidden(hidden);
    }
    // Children of a hidden group are still visited, and the group follows them in the list.
    if (!IsVisible())
        hidden.Append(TRkPtr<IRkObject>(this));
}

void CDbGroup::SetVisible(bool visible) {
    CDbElement::SetVisible(visible);
    if (!IsVisible())
        Invalidate(kInvalidateBoth);
}

// Stops at the first true answer and gives false for an empty group. Nested groups are searched
// too, since they override both queries passed in here.
bool CDbGroup::AnyChild(bool (CDbElement::*query)() const) const {
    const int32_t count = m_children->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbElement> child = ChildAt(i);
        if (child && ((*child).*query)())
            return true;
    }
    return false;
}

bool CDbGroup::ContainsFlaggedAlias() const { return AnyChild(&CDbElement::ContainsFlaggedAlias); }

bool CDbGroup::VariesWithFrame() const { return AnyChild(&CDbElement::VariesWithFrame); }

// This is the live vector: changes made through it reach the group at once but skip the id
// registration.
TRkPtr<IVector> CDbGroup::GetChildren() const { return m_children; }

void CDbGroup::SetChildren(TRkPtr<IVector> children) {
    if (!children)
        throw EBadParam();
    // The old ids go back before the vector is replaced, while the old children can still be
    // reached. When the current vector is passed in, this loop and the next one walk the same
    // children.
    const int32_t oldCount = m_children->GetCount();
    for (int32_t i = 0; i < oldCount; ++i)
        UnregisterChildId(ChildAt(i).Get());
    m_children = std::move(children);
    const int32_t count = m_children->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbElement> child = ChildAt(i))
            RegisterChildId(*child);
    }
    CDbElement::SetChildren(m_children);
}

TRkPtr<CDbMask> CDbGroup::RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey,
                                             const FRect* clip) {
    if (mode & 1) {
        TRkPtr<CDbMask> united;
        const int32_t count = m_children->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            TRkPtr<CDbElement> child = ChildAt(i);
            if (!child)
                continue;
            TRkPtr<CDbMask> coverage = child->GetMaskedCoverage(area, mode, renderKey, clip);
            // The first mask found becomes the running union; later ones are united with it.
            if (coverage)
                united = united ? united->Unite(coverage.Get()) : std::move(coverage);
        }
        return united;
    }

    FRect bounds = kEmptyFRect;
    GetBounds(kEffectBounds, bounds);
    const IRect groupRect = URect::FromFloat(bounds);
    IRect maskRect = groupRect;
    IRect drawRect = groupRect;
    // The mask covers the requested area while drawing is limited to its overlap with the group:
    // for a group from 0 to 100 and an area from 50 to 150, the mask spans 50 to 150 and drawing
    // 50 to 100. A given area takes precedence over clip, and an empty clip falls back to the
    // group's bounds.
    if (area) {
        maskRect = URect::FromFloat(*area);
        UGeom::IntersectIntRect(drawRect, maskRect);
    } else if (clip) {
        const IRect clipRect = URect::FromFloat(*clip);
        if (!UGeom::IntRectIsEmpty(clipRect)) {
            maskRect = clipRect;
            UGeom::IntersectIntRect(drawRect, clipRect);
        }
    }
    if (UGeom::IntRectIsEmpty(drawRect))
        return CDbMask::Create(maskRect, 0);

    // Always drawn as the group composites, never taken from the cached
    // masked rendering, which lacks the group's opacity and blend mode:
    // coverage must not change between the first pass and the next.
    TRkPtr<CDbImage> image = CDbImage::Create(maskRect, kTransparent);
    CRenderParams params(drawRect, image, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    params.SetFrameIndex(renderKey);
    Render(params);
    return UImageUtils::CreateMaskFromComponent(*image, kLumaSelector, 0, image->GetPixelBounds());
}

void CDbGroup::RenderPlain(CRenderParams& params) {
    FRect bounds = kEmptyFRect;
    GetBounds(kEffectBounds, bounds);
    UGeom::RoundRectOut(bounds);
    CRenderParams plain(URect::FromFloat(bounds), params.target, params.clipMask, params.options, params.progress, 1,
                        nullptr, 0, 0);
    // The new params do not take over the frame by themselves; without this, children that vary
    // with the frame could draw the wrong one.
    plain.SetFrameIndex(params.GetFrameIndex());
    RenderChildren(plain);
}

void CDbGroup::DrawInto(CDbImage& target, CProgressIndicator* progress, int32_t renderKey) {
    CRenderParams params(target.GetPixelBounds(), TRkPtr<CDbImage>(&target), nullptr, nullptr, progress, 1,
                         nullptr, 0, 255);
    params.SetFrameIndex(renderKey);
    RenderChildren(params);
}

void CDbGroup::CompositeInto(CRenderParams& params, uint8_t opacity, uint8_t blendMode) {
    // Hidden children count too: the test looks at blend modes only.
    bool hasBlendingChild = false;
    if (blendMode == 0) {
        for (int32_t i = m_children->GetCount() - 1; i >= 0 && !hasBlendingChild; --i) {
            TRkPtr<CDbElement> child = ChildAt(i);
            hasBlendingChild = child && child->GetBlendMode() != 0;
        }
    }
    // Pass-through needs every condition: a normal group at opacity 255 over a child with another
    // blend mode qualifies, but the same group at 128 is flattened so that the opacity applies to
    // the composite as a whole.
    if (hasBlendingChild && !IsMaskActive() && !HasVisibleEffects() && opacity == 255)
        RenderChildren(params);
    else
        CDbElement::CompositeInto(params, opacity, blendMode);

    // The flattened image stands for the children, whose own caches are
    // not needed while it does.
    if (!hasBlendingChild && m_childrenReleased == 0) {
        for (int32_t i = m_children->GetCount() - 1; i >= 0; --i) {
            if (TRkPtr<CDbElement> child = ChildAt(i))
                child->InvalidateCaches(kInvalidateBoth);
        }
        // Later composites that do not redraw the children skip this walk until RenderChildren
        // clears the flag.
        m_childrenReleased = 1;
    }
}
