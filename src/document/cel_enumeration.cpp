/*
 * Walks a vector of layers in either direction and hands out the matching layers, or the cel that
 * each matching layer has in one frame. Both enumerations search lazily: FindCurrent moves the
 * cursor to the next match and stops on it, HasMoreElements only reports the outcome, and Next
 * takes the match and steps past it. The cursor is mutable, so a const query can move it too, but
 * it stays on a match until Next consumes it. Reset puts the cursor back at the starting end.
 */
#include "document/cel_enumeration.h"

#include <new>
#include <utility>

#include "document/cel.h"
#include "document/layer.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"

namespace UDbLayers {

TRkPtr<CDbCel> CelInFrame(const CDbLayer& layer, int32_t frame) {
    if (layer.GetCelCount() == 0)
        return nullptr;
    return layer.GetCel(frame);
}

}  // namespace UDbLayers

CCelEnumeration::CCelEnumeration(TRkPtr<IVector> layers, int32_t mask, uint8_t flags, int32_t frame, bool topFirst)
    : m_frame(frame), m_layers(std::move(layers)), m_mask(mask), m_flags(flags) {
    // A null vector counts as empty. Start and end are then equal (0 and 0, or -1 and -1), so the
    // search loop never touches m_layers.
    const int32_t count = m_layers ? m_layers->GetCount() : 0;
    // With three layers, top first gives start 2, end -1, step -1 and visits 2, 1, 0; bottom first
    // gives start 0, end 3, step 1.
    m_start = topFirst ? count - 1 : 0;
    m_end = topFirst ? -1 : count;
    m_step = topFirst ? -1 : 1;
    m_current = m_start;
}

TRkPtr<CCelEnumeration> CCelEnumeration::Create(TRkPtr<IVector> layers, int32_t mask, bool onlyVisible,
                                                bool skipLocked, int32_t frame, bool topFirst, bool onlyCelPerFrame) {
    const uint8_t flags = uint8_t((onlyVisible ? kOnlyVisible : 0) | (skipLocked ? kSkipLocked : 0) |
                                  (onlyCelPerFrame ? kOnlyCelPerFrame : 0));
    return RkAdopt(new (std::nothrow) CCelEnumeration(std::move(layers), mask, flags, frame, topFirst));
}

TRkPtr<CDbCel> CCelEnumeration::FilterLayer(const TRkPtr<IRkObject>& entry, TRkPtr<CDbLayer>* layer) const {
    // Cleared before the tests, so a rejected entry can't leave the caller with a layer from an
    // earlier call.
    if (layer)
        *layer = nullptr;
    TRkPtr<CDbLayer> candidate = RkCopyCast<CDbLayer>(entry);
    if (!candidate || !UDbLayers::KindMatches(candidate->GetKind(), m_mask))
        return nullptr;
    if ((m_flags & kOnlyCelPerFrame) && !candidate->IsCelPerFrame())
        return nullptr;
    if ((m_flags & kOnlyVisible) && !candidate->IsVisibleInFrame(m_frame))
        return nullptr;
    TRkPtr<CDbCel> cel = UDbLayers::CelInFrame(*candidate, m_frame);
    // The lock is read from the cel, not from the layer, so it can be tested only once the cel is
    // known.
    if (!cel || ((m_flags & kSkipLocked) && cel->IsLocked()))
        return nullptr;
    if (layer)
        *layer = std::move(candidate);
    return cel;
}

TRkPtr<CDbCel> CCelEnumeration::FindCurrent(TRkPtr<CDbLayer>* layer) const {
    // The loop stops on equality, which serves both directions but relies on the cursor never
    // stepping beyond m_end.
    for (; m_current != m_end; m_current += m_step) {
        if (TRkPtr<CDbCel> cel = FilterLayer(m_layers->GetAt(m_current), layer))
            return cel;
    }
    return nullptr;
}

bool CCelEnumeration::HasMoreElements() const { return FindCurrent(nullptr) != nullptr; }

TRkPtr<CDbCel> CCelEnumeration::NextCel(TRkPtr<CDbLayer>* layer) {
    TRkPtr<CDbCel> cel = FindCurrent(layer);
    // Throwing before the step keeps the cursor at m_end; a step from there would make the search
    // run on outside the vector.
    if (!cel)
        throw ENoSuchElement();
    m_current += m_step;
    return cel;
}

TRkPtr<IRkObject> CCelEnumeration::Next() { return NextCel(nullptr); }

bool CCelEnumeration::Reset() {
    m_current = m_start;
    return true;
}

CLayerEnumeration::CLayerEnumeration(TRkPtr<IVector> layers, int32_t mask, bool topFirst)
    : m_layers(std::move(layers)), m_mask(mask), m_topFirst(topFirst) {
    const int32_t count = m_layers ? m_layers->GetCount() : 0;
    m_current = topFirst ? count - 1 : 0;
    m_end = topFirst ? -1 : count;
}

TRkPtr<CLayerEnumeration> CLayerEnumeration::Create(TRkPtr<IVector> layers, int32_t mask, bool topFirst) {
    return RkAdopt(new (std::nothrow) CLayerEnumeration(std::move(layers), mask, topFirst));
}

TRkPtr<CDbLayer> CLayerEnumeration::FindCurrent() const {
    for (; m_current != m_end; m_current += m_topFirst ? -1 : 1) {
        TRkPtr<CDbLayer> layer = RkCast<CDbLayer>(m_layers->GetAt(m_current));
        if (layer && UDbLayers::KindMatches(layer->GetKind(), m_mask))
            return layer;
    }
    return nullptr;
}

bool CLayerEnumeration::HasMoreElements() const { return FindCurrent() != nullptr; }

TRkPtr<IRkObject> CLayerEnumeration::Next() {
    TRkPtr<CDbLayer> layer = FindCurrent();
    if (!layer)
        throw ENoSuchElement();
    m_current += m_topFirst ? -1 : 1;
    return layer;
}

bool CLayerEnumeration::Reset() {
    // Unlike the cel enumeration, which returns to its stored start, this one works out both ends
    // again from the vector.
    const int32_t count = m_layers ? m_layers->GetCount() : 0;
    m_current = m_topFirst ? count - 1 : 0;
    // The vector is a snapshot, so its count cannot have moved; the end stays
    // in step with the start all the same.
    m_end = m_topFirst ? -1 : count;
    return true;
}
