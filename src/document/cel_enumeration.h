#pragma once

#include <cstdint>

#include "framework/containers/enumeration.h"
#include "framework/core/object.h"

class CDbCel;
class CDbLayer;
class IVector;

// The cels of one frame over a layer vector, one per qualifying layer,
// bottom first or top first. A layer qualifies when it is a layer, its kind
// shares a bit with the mask, and the flags allow it: bit 0 only layers
// visible in the frame, bit 1 no locked cels, bit 2 only layers with a cel
// per frame. A layer without a cel in the frame does not qualify. The count
// is read at creation; the root hands over a copy of its vector.
class CCelEnumeration final : public virtual CRkObject, public virtual IEnumeration {
public:
    static constexpr uint8_t kOnlyVisible = 0x01;
    static constexpr uint8_t kSkipLocked = 0x02;
    static constexpr uint8_t kOnlyCelPerFrame = 0x04;

    static TRkPtr<CCelEnumeration> Create(TRkPtr<IVector> layers, int32_t mask, bool onlyVisible, bool skipLocked,
                                          int32_t frame, bool topFirst, bool onlyCelPerFrame);

    // May move over layers that do not qualify, never past one that does.
    bool HasMoreElements() const override;
    // The next cel; none left throws ENoSuchElement.
    TRkPtr<IRkObject> Next() override;
    bool Reset() override;
    // Next, with the cel's layer.
    TRkPtr<CDbCel> NextCel(TRkPtr<CDbLayer>* layer);

    // The cel of the entry when its layer qualifies, else null.
    TRkPtr<CDbCel> FilterLayer(const TRkPtr<IRkObject>& entry, TRkPtr<CDbLayer>* layer) const;

private:
    CCelEnumeration(TRkPtr<IVector> layers, int32_t mask, uint8_t flags, int32_t frame, bool topFirst);
    // Stops on the next qualifying layer; null at the end.
    TRkPtr<CDbCel> FindCurrent(TRkPtr<CDbLayer>* layer) const;

    int32_t m_start;
    mutable int32_t m_current;
    int32_t m_end;
    int32_t m_step;
    int32_t m_frame;
    TRkPtr<IVector> m_layers;
    int32_t m_mask;
    uint8_t m_flags;
};

// The layers of a vector whose kind shares a bit with the mask, bottom first
// or top first, over the vector given (the root hands over a copy).
class CLayerEnumeration final : public virtual CRkObject, public virtual IEnumeration {
public:
    static TRkPtr<CLayerEnumeration> Create(TRkPtr<IVector> layers, int32_t mask, bool topFirst);

    bool HasMoreElements() const override;
    // None left throws ENoSuchElement.
    TRkPtr<IRkObject> Next() override;
    bool Reset() override;

private:
    CLayerEnumeration(TRkPtr<IVector> layers, int32_t mask, bool topFirst);
    TRkPtr<CDbLayer> FindCurrent() const;

    mutable int32_t m_current;
    int32_t m_end;
    TRkPtr<IVector> m_layers;
    int32_t m_mask;
    bool m_topFirst;
};

namespace UDbLayers {

// Whether the kind (as the layer stores it) shares a bit with the mask.
inline bool KindMatches(int32_t kind, int32_t mask) { return (kind & mask) != 0; }
// The layer's cel in the frame; null when it has none there (a shared layer
// read without a cel included).
TRkPtr<CDbCel> CelInFrame(const CDbLayer& layer, int32_t frame);

}  // namespace UDbLayers
