#pragma once

#include <cstdint>

#include "document/element.h"

// Elements that act as one: one set of bounds, moved, cloned and hidden as a
// whole, with the element's opacity, blend mode, mask and effects applied to
// the composite of the children. Index 0 is the topmost child; drawing walks
// from the last child down to index 0, every other walk from index 0 up.
//
// A group is normally flattened: the children are drawn with the normal
// blend mode into an image of the group's own, which composites like any
// element's rendering. A group that would change nothing (normal blend, full
// opacity, no active mask, no visible effect) over a child with another
// blend mode is a pass-through instead: its children composite straight onto
// the target, so their blend modes act on what lies beneath the group.
//
// Every entry of the child vector is an element; an entry that is null or
// not an element (only a malformed list can hold one) is passed over.
class CDbGroup : public CDbElement {
public:
    // A new empty group.
    static TRkPtr<CDbGroup> Create();
    // A new group holding children itself (not a copy, so both holders see
    // later changes); null keeps a new empty vector. The children get no
    // ids until SetChildren.
    static TRkPtr<CDbGroup> CreateWithChildren(TRkPtr<IVector> children);

    // The clone of Clone (reversed false) and CloneReversed (reversed true):
    // every child cloned and numbered in the new group; a reversed clone is
    // invalidated, its cached renderings being the wrong way round.
    TRkPtr<CDbGroup> CloneWithOrder(bool reversed) const;
    // Draws, from the last child to the first, every child whose bounds with
    // effects, grown by the group's own mask and effect margin, meet the
    // params' rectangle, polling for cancellation before each.
    void RenderChildren(CRenderParams& params);

    // Element operations the group replaces.

    // Kind 0: union of the children's. Kind 1: the cached masked
    // rendering's rectangle, else the union of the children's kind 1, grown
    // by the group's mask and effects; empty without children. Other kinds
    // as the element.
    void GetBounds(int32_t kind, FRect& rect) override;
    // Every child moves by the delta through its own top-left corner, then
    // the group's own mask and caches.
    void Offset(double dx, double dy, uint32_t flags) override;
    bool IsContainer() const override { return true; }
    // Both forward to the children that meet the rectangle, with the
    // group's mask folded into the clip mask.
    void RenderIntoClip(CRenderParams& params) override;
    void RenderNormalBlend(CRenderParams& params) override;
    TRkPtr<CDbElement> Clone() const override;
    // The children collect first; the group itself when hidden. The mask
    // is not visited.
    void CollectHidden(IVector& hidden) override;
    // Hiding drops both cached renderings.
    void SetVisible(bool visible) override;
    // Invalidated unless the matrix is absent or a whole-unit translation.
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    TRkPtr<CDbElement> CloneWithFlags(CDbRootElem* root) const override;
    bool ContainsFlaggedAlias() const override;
    bool VariesWithFrame() const override;
    TRkPtr<IVector> GetChildren() const override;
    // Takes back every child's id, holds the vector (which may be the
    // current one) and numbers its children from the group's next id. Null
    // throws EBadParam and changes nothing.
    void SetChildren(TRkPtr<IVector> children) override;
    // Mode bit 0: the union of the children's coverage (null when none has
    // any). Otherwise the alpha-weighted luma of the group rendered as it
    // composites (opacity, blend mode, mask, effects), over area or the
    // clip or the group's bounds; zeros where the group does not reach.
    TRkPtr<CDbMask> RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey,
                                       const FRect* clip) override;
    // The children in the renderer's plain mode, over the group's bounds.
    void RenderPlain(CRenderParams& params) override;
    // The children into the group's own image, all with the normal mode.
    void DrawInto(CDbImage& target, CProgressIndicator* progress, int32_t renderKey) override;
    // Pass-through or flattened; a flattened group without a non-normal
    // child then drops its children's caches once.
    void CompositeInto(CRenderParams& params, uint8_t opacity, uint8_t blendMode) override;
    // Pixel coverage is the group's own rendering, which its mask already
    // shaped.
    bool IsCoverageMasked(uint32_t mode) const override { return (mode & 1) == 0; }

    // The group's own operation: the clone with the children reversed.
    virtual TRkPtr<CDbElement> CloneReversed() const;

    ~CDbGroup() override;

protected:
    CDbGroup();

    // Never null.
    TRkPtr<IVector> m_children;
    // 1 while the children's cached renderings are known to be dropped.
    uint8_t m_childrenReleased = 1;

private:
    // The child as an element, or null for a null or foreign entry.
    TRkPtr<CDbElement> ChildAt(int32_t index) const;
    // Whether a child's bounds with effects, grown by the group's margin,
    // meet rect.
    bool ChildMeets(CDbElement& child, const IRect& rect);
    // Whether the query answers true for some child, from index 0 up.
    bool AnyChild(bool (CDbElement::*query)() const) const;
    // Forwards op to the children that meet the masked params' rectangle.
    void ForwardClipped(CRenderParams& params, void (CDbElement::*op)(CRenderParams&));
    // The clones share this: a new group with this group's element part
    // (through the matrix) and the children cloned by cloneChild, numbered.
    template <class CloneChild>
    TRkPtr<CDbGroup> CloneChildren(const CMatrix3x3* matrix, uint32_t flags, bool reversed,
                                   CloneChild cloneChild) const;
};
