#pragma once

#include <cstdint>

#include "framework/core/object.h"

class CDbCel;
class CDbElement;
class CDbLayer;
class CDbRootElem;
class IVector;

// One element of a document with the way to it: the levels from the element
// out to the cel that holds it (level 0 the element, the last level the
// cel), the cel's layer, the cel's frame and the root the record was made in.
// Bit i of the two level sets belongs to level i.
//
// Immutable once built: every operation that would change a record answers a
// new one, or the record itself when nothing changes. A record holds its
// root, layer and levels alive.
class CPickInfo final : public CRkObject {
public:
    // One level, the cel. The frame is kept only for a layer with a cel per
    // frame, else -1. Throws EOutOfMem.
    static TRkPtr<CPickInfo> Create(TRkPtr<CDbCel> cel, TRkPtr<CDbLayer> layer, int32_t frame,
                                    TRkPtr<CDbRootElem> root);

    // Same root, layer, frame and level sets over a copy of the levels.
    TRkPtr<CPickInfo> Clone() const;
    // The element as the new level 0; it lies inside a mask when the level
    // holding it does.
    TRkPtr<CPickInfo> PushLevel(TRkPtr<CDbElement> element) const;
    // The element as the new level 0, marked as a mask and inside one.
    TRkPtr<CPickInfo> PushMaskLevel(TRkPtr<CDbElement> element) const;
    // PushLevel when push, else PushMaskLevel when pushAsMask, else record.
    // A null record throws EInternalError.
    static TRkPtr<CPickInfo> Descend(const TRkPtr<CPickInfo>& record, TRkPtr<CDbElement> element, bool push,
                                     bool pushAsMask);
    // The record one level up; null with fewer than two levels.
    TRkPtr<CPickInfo> GetParentPick() const;
    // The first level, counted outwards, that lies inside no mask: this
    // record itself when level 0 does not. Running out of levels while still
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
    uint32_t GetMaskLevels() const { return m_maskLevels; }
    uint32_t GetInsideMaskLevels() const { return m_insideMaskLevels; }
    int16_t GetFrame() const { return m_frame; }

    ~CPickInfo() override;

private:
    CPickInfo();

    TRkPtr<CPickInfo> WithLevel(TRkPtr<CDbElement> element, bool isMask) const;
    TRkPtr<CPickInfo> WithoutLevel() const;

    TRkPtr<CDbRootElem> m_root;
    TRkPtr<CDbLayer> m_layer;
    TRkPtr<IVector> m_path;
    // Bit i: level i is the mask element of level i + 1.
    uint32_t m_maskLevels = 0;
    // Bit i: level i is a mask element or lies inside one.
    uint32_t m_insideMaskLevels = 0;
    int16_t m_frame = -1;
};
