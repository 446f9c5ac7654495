#include "document/pick_info.h"

#include <new>
#include <utility>

#include "document/cel.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"

CPickInfo::CPickInfo() = default;

// Path first, as the levels may hold the layer and the root alive.
CPickInfo::~CPickInfo() {
    m_path.Reset();
    m_layer.Reset();
    m_root.Reset();
}

TRkPtr<CPickInfo> CPickInfo::Create(TRkPtr<CDbCel> cel, TRkPtr<CDbLayer> layer, int32_t frame,
                                    TRkPtr<CDbRootElem> root) {
    TRkPtr<CPickInfo> record = RkAdopt(new (std::nothrow) CPickInfo());
    record->m_path = CVector::CreateWithObject(std::move(cel));
    record->m_frame = layer && layer->HasCelPerFrame() ? int16_t(frame) : int16_t(-1);
    record->m_layer = std::move(layer);
    record->m_root = std::move(root);
    return record;
}

TRkPtr<CPickInfo> CPickInfo::Clone() const {
    TRkPtr<CPickInfo> record = RkAdopt(new (std::nothrow) CPickInfo());
    record->m_root = m_root;
    record->m_layer = m_layer;
    record->m_path = m_path ? m_path->Copy() : CVector::CreateEmpty();
    record->m_maskLevels = m_maskLevels;
    record->m_insideMaskLevels = m_insideMaskLevels;
    record->m_frame = m_frame;
    return record;
}

TRkPtr<CPickInfo> CPickInfo::WithLevel(TRkPtr<CDbElement> element, bool isMask) const {
    TRkPtr<CPickInfo> record = Clone();
    record->m_path->InsertAt(std::move(element), 0);
    const uint32_t inside = isMask ? 1u : (m_insideMaskLevels & 1u);
    record->m_maskLevels = (m_maskLevels << 1) | (isMask ? 1u : 0u);
    record->m_insideMaskLevels = (m_insideMaskLevels << 1) | inside;
    return record;
}

TRkPtr<CPickInfo> CPickInfo::WithoutLevel() const {
    TRkPtr<CPickInfo> record = Clone();
    record->m_path->RemoveAt(0);
    record->m_maskLevels >>= 1;
    record->m_insideMaskLevels >>= 1;
    return record;
}

TRkPtr<CPickInfo> CPickInfo::PushLevel(TRkPtr<CDbElement> element) const {
    return WithLevel(std::move(element), false);
}

TRkPtr<CPickInfo> CPickInfo::PushMaskLevel(TRkPtr<CDbElement> element) const {
    return WithLevel(std::move(element), true);
}

TRkPtr<CPickInfo> CPickInfo::Descend(const TRkPtr<CPickInfo>& record, TRkPtr<CDbElement> element, bool push,
                                     bool pushAsMask) {
    if (!record)
        throw EInternalError();
    if (push)
        return record->PushLevel(std::move(element));
    if (pushAsMask)
        return record->PushMaskLevel(std::move(element));
    return record;
}

int32_t CPickInfo::GetLevelCount() const { return m_path ? m_path->GetCount() : 0; }

TRkPtr<CPickInfo> CPickInfo::GetParentPick() const {
    if (GetLevelCount() < 2)
        return nullptr;
    return WithoutLevel();
}

TRkPtr<CPickInfo> CPickInfo::PopMarkedLevels() const {
    if ((m_insideMaskLevels & 1u) == 0)
        return TRkPtr<CPickInfo>(const_cast<CPickInfo*>(this));
    TRkPtr<CPickInfo> record = Clone();
    while (record->m_insideMaskLevels & 1u) {
        if (record->GetLevelCount() == 0)
            throw EInternalError();
        record->m_path->RemoveAt(0);
        record->m_maskLevels >>= 1;
        record->m_insideMaskLevels >>= 1;
    }
    return record;
}

TRkPtr<CDbElement> CPickInfo::GetPickedElement() const {
    if (GetLevelCount() == 0)
        return nullptr;
    return RkCast<CDbElement>(m_path->GetAt(0));
}

TRkPtr<CDbCel> CPickInfo::GetCel() const {
    if (GetLevelCount() == 0)
        return nullptr;
    return RkCast<CDbCel>(m_path->GetLast());
}

TRkPtr<CDbLayer> CPickInfo::GetLayer() const { return m_layer; }

TRkPtr<CDbRootElem> CPickInfo::GetRoot() const { return m_root; }
