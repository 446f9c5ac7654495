#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"

class CDbCel;
class CDbElement;
class CDbLayer;
class CDbRootElem;
class IVector;

// One element of a document with the way to it: the levels from the element
// out to the cel that holds it (level 0 the element, each further level the
// container of the one before, the last level the cel), the cel's layer, the
// cel's frame and the root the record was made in (the document's or a
// master's).
//
// Each level carries two marks: it is the mask element of the next level out,
// and it is a mask element or lies inside one. The marks are kept per level,
// so a record of any depth keeps them all.
//
// Immutable once built: every operation that would change a record answers a
// new one, or the record itself when nothing changes. A record holds its
// root, its layer and every level alive; nothing in the tree holds a record.
class CPickInfo final : public CRkObject {
public:
    // One level, the cel. The frame is kept only for a layer with a cel per
    // frame, else -1. Throws EOutOfMem.
    static TRkPtr<CPickInfo> Create(TRkPtr<CDbCel> cel, TRkPtr<CDbLayer> layer, int32_t frame,
                                    TRkPtr<CDbRootElem> root);

    // Same root, layer, frame and marks over a copy of the levels.
    TRkPtr<CPickInfo> Clone() const;
    // The element as the new level 0, not a mask; it lies inside a mask when
    // the level holding it does.
    TRkPtr<CPickInfo> PushLevel(TRkPtr<CDbElement> element) const;
    // The element as the new level 0, marked as a mask and inside one.
    TRkPtr<CPickInfo> PushMaskLevel(TRkPtr<CDbElement> element) const;
    // PushLevel when push, else PushMaskLevel when pushAsMask, else record
    // itself. A null record throws EInternalError.
    static TRkPtr<CPickInfo> Descend(const TRkPtr<CPickInfo>& record, TRkPtr<CDbElement> element, bool push,
                                     bool pushAsMask);
    // The record of level 1; null with fewer than two levels.
    TRkPtr<CPickInfo> GetParentPick() const;
    // The first level, counted outwards, that lies inside no mask (for an
    // element inside one mask, the element the mask belongs to); this record
    // itself when level 0 lies inside none. Running out of levels while still
    // inside a mask throws EInternalError.
    TRkPtr<CPickInfo> PopMarkedLevels() const;
    // Level 0 as an element, or null.
    TRkPtr<CDbElement> GetPickedElement() const;
    // The last level as a cel, or null.
    TRkPtr<CDbCel> GetCel() const;

    TRkPtr<CDbLayer> GetLayer() const;
    TRkPtr<CDbRootElem> GetRoot() const;
    // The levels themselves: read them, never change them.
    const IVector& GetPath() const { return *m_path; }
    int32_t GetLevelCount() const;
    // The marks of a level; false for a level the record does not have.
    bool IsMaskLevel(int32_t level) const;
    bool IsInsideMask(int32_t level) const;
    // The cel's frame, or -1 for a layer sharing one cel.
    int32_t GetFrame() const { return m_frame; }

    ~CPickInfo() override;

private:
    // Marks of one level.
    static constexpr uint8_t kMaskMark = 0x01;
    static constexpr uint8_t kInsideMark = 0x02;

    CPickInfo();

    TRkPtr<CPickInfo> WithLevel(TRkPtr<CDbElement> element, uint8_t marks) const;
    // A clone without level 0 (the record must have one).
    TRkPtr<CPickInfo> WithoutFirstLevels(int32_t count) const;
    uint8_t MarksOf(int32_t level) const;

    TRkPtr<CDbRootElem> m_root;
    TRkPtr<CDbLayer> m_layer;
    TRkPtr<IVector> m_path;
    // Entry i holds the marks of level i; as long as the path.
    std::vector<uint8_t> m_marks;
    int32_t m_frame = -1;
};
