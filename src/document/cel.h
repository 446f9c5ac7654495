#pragma once

#include <cstdint>

#include "document/element.h"

// The content of one layer in one frame: an ordered list of elements drawn
// together, index 0 on top. As an element it answers for the list as a
// whole; its own opacity, blend mode, effects and mask play no part in
// drawing it, and it is always visible and never masked.
//
// The element vector can be shared with another cel (ShareElementsWith) and
// a cel can be held by two layers, so a change through one holder shows
// through the other. Entries are elements; an entry that is null or not an
// element (only a malformed list can hold one) is passed over by every
// operation.
class CDbCel : public CDbElement {
public:
    static constexpr uint8_t kCelLocked = 0x01;

    // A new cel holding a new vector with the entries of elements (a new
    // empty one for null). The elements get no ids from the cel.
    static TRkPtr<CDbCel> Create(const IVector* elements);

    // The worker of both clones: every element cloned (through the matrix
    // and flags when withMatrix) into a new cel, each given an id there.
    TRkPtr<CDbCel> CloneCel(bool withMatrix, const CMatrix3x3* matrix, uint32_t flags) const;

    // Element operations the cel replaces.

    // The union of the elements' bounds of the same kind.
    void GetBounds(int32_t kind, FRect& rect) override;
    bool IsContainer() const override { return true; }
    // Draws the elements from the last to the first (on top) that meet the
    // params' rectangle with their effects, polling for cancellation before
    // each and skipping those an interrupted pass drew already.
    void Render(CRenderParams& params) override;
    TRkPtr<CDbElement> Clone() const override;
    bool IsContentElement() const override { return false; }
    // The elements collect, in order; the cel itself never does.
    void CollectHidden(IVector& hidden) override;
    void SetVisible(bool) override {}
    bool IsVisible() const override { return true; }
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    void SetMask(TRkPtr<CDbElement>, uint8_t, bool) override {}
    TRkPtr<IVector> GetChildren() const override;
    // Takes back the ids of the current elements, holds the vector, gives
    // its elements ids. Null throws EBadParam and changes nothing.
    void SetChildren(TRkPtr<IVector> children) override;
    bool IsPickable() const override { return true; }

    // The cel's own operations.

    virtual bool IsLocked() const { return (m_celFlags & kCelLocked) != 0; }
    // Only bit 0 of value counts; answers 1 when the lock changed, else 0.
    virtual uint8_t SetLocked(uint8_t value);
    virtual bool IsEmpty() const;
    // Both cels hold other's vector itself afterwards; null does nothing.
    virtual void ShareElementsWith(CDbCel* other);
    // Holds other's element vector itself from now on, as SetChildren does
    // (the elements get ids here); other keeps it too.
    void AdoptElements(const CDbCel& other);
    // A new cel with a new empty vector; this cel plays no part.
    virtual TRkPtr<CDbCel> CreateEmpty() const;

    ~CDbCel() override;

protected:
    CDbCel();

    // The elements (or, in a layer, the cels); never null once a creation
    // function has run.
    TRkPtr<IVector> m_elements;
    uint8_t m_celFlags = 0;

    // Takes back the id of every element of the current vector, holds
    // children and gives each of its elements an id.
    void ReplaceChildren(TRkPtr<IVector> children);
    // The entry as an element, or null for a null or foreign entry.
    static TRkPtr<CDbElement> ElementAt(const IVector& vector, int32_t index);
};
