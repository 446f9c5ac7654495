/*
 * Builds and walks the chain of levels from a picked element out to its cel. Create starts a chain
 * with the cel alone; pushing goes inwards by putting the new element at index 0, so the cel stays
 * last. A change is made on a Clone, which has its own list of levels, and edits path and marks
 * together so that an index means the same level in both. Going outwards again drops levels from
 * the front.
 */
#include "document/pick_info.h"

#include <new>
#include <utility>

#include "document/cel.h"
#include "document/element.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"

namespace {

TRkPtr<CPickInfo> Checked(TRkPtr<CPickInfo> record) {
    if (!record)
        ThrowOutOfMemory();
    return record;
}

}  // namespace

CPickInfo::CPickInfo() = default;

CPickInfo::~CPickInfo() {
    m_path.Reset();
    m_layer.Reset();
    m_root.Reset();
}

TRkPtr<CPickInfo> CPickInfo::Create(TRkPtr<CDbCel> cel, TRkPtr<CDbLayer> layer, int32_t frame,
                                    TRkPtr<CDbRootElem> root) {
    TRkPtr<CPickInfo> record = Checked(RkAdopt(new (std::nothrow) CPickInfo()));
    record->m_path = CVector::CreateWithObject(std::move(cel));
    record->m_marks.assign(1, 0);
    // Must run before the layer is moved away on the next line. Frame 7 stays 7 for a layer with a
    // cel per frame; a null layer or one sharing its cel gives -1.
    record->m_frame = layer && layer->IsCelPerFrame() ? frame : -1;
    record->m_layer = std::move(layer);
    record->m_root = std::move(root);
    return record;
}

TRkPtr<CPickInfo> CPickInfo::Clone() const {
    TRkPtr<CPickInfo> record = Checked(RkAdopt(new (std::nothrow) CPickInfo()));
    record->m_root = m_root;
    record->m_layer = m_layer;
    // The list itself is copied because WithLevel and WithoutFirstLevels edit it in place; a
    // shared list would change this record as well.
    record->m_path = m_path->Copy();
    record->m_marks = m_marks;
    record->m_frame = m_frame;
    return record;
}

TRkPtr<CPickInfo> CPickInfo::WithLevel(TRkPtr<CDbElement> element, uint8_t marks) const {
    TRkPtr<CPickInfo> record = Clone();
    record->m_path->InsertAt(std::move(element), 0);
    // Marks shift along with the path. Starting from a cel with marks {0}, a mask push gives {3,
    // 0} and a plain push after it {2, 3, 0}.
    record->m_marks.insert(record->m_marks.begin(), marks);
    return record;
}

// Requires count to be at most the level count, since erase may not run past the end. Both callers
// pass less than that, so at least the cel remains.
TRkPtr<CPickInfo> CPickInfo::WithoutFirstLevels(int32_t count) const {
    TRkPtr<CPickInfo> record = Clone();
    for (int32_t i = 0; i < count; ++i)
        record->m_path->RemoveAt(0);
    record->m_marks.erase(record->m_marks.begin(), record->m_marks.begin() + count);
    return record;
}

TRkPtr<CPickInfo> CPickInfo::PushLevel(TRkPtr<CDbElement> element) const {
    // Only the inside bit is inherited: below a mask level with marks 3 the new level gets 2, as
    // it lies in the mask but is not the mask itself.
    return WithLevel(std::move(element), uint8_t(MarksOf(0) & kInsideMark));
}

TRkPtr<CPickInfo> CPickInfo::PushMaskLevel(TRkPtr<CDbElement> element) const {
    return WithLevel(std::move(element), kMaskMark | kInsideMark);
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

TRkPtr<CPickInfo> CPickInfo::GetParentPick() const {
    if (GetLevelCount() < 2)
        return nullptr;
    return WithoutFirstLevels(1);
}

TRkPtr<CPickInfo> CPickInfo::PopMarkedLevels() const {
    const int32_t levels = GetLevelCount();
    int32_t inside = 0;
    // With marks {2, 3, 0} the count stops at 2, and the answer starts at the level that owns the
    // mask.
    while (inside < levels && (MarksOf(inside) & kInsideMark))
        ++inside;
    if (inside == 0)
        return TRkPtr<CPickInfo>(const_cast<CPickInfo*>(this));
    // Create gives the cel no marks and pushes only add in front of it, so the walk should stop at
    // the cel at the latest.
    if (inside == levels)
        throw EInternalError();
    return WithoutFirstLevels(inside);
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

int32_t CPickInfo::GetLevelCount() const { return m_path->GetCount(); }

uint8_t CPickInfo::MarksOf(int32_t level) const {
    if (level < 0 || size_t(level) >= m_marks.size())
        return 0;
    return m_marks[size_t(level)];
}

bool CPickInfo::IsMaskLevel(int32_t level) const { return (MarksOf(level) & kMaskMark) != 0; }

bool CPickInfo::IsInsideMask(int32_t level) const { return (MarksOf(level) & kInsideMark) != 0; }
