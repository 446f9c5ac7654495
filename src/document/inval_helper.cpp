/*
 * Turns pick records gathered during an edit into invalidation calls for the levels above the
 * touched elements. Records wait in one of two lists until an Invalidate call walks the first list
 * and then the second, climbing each record's chain of parent picks. The first list is selective
 * about the levels it acts on; the second acts on each level that has an element, subject to the
 * same switches and spared elements. The lists are not cleared afterwards, so a second call walks
 * the same records again.
 */
#include "document/inval_helper.h"

#include <new>
#include <utility>

#include "document/database.h"
#include "document/element.h"
#include "document/pick_info.h"
#include "framework/containers/vector.h"

namespace {

// Walks the levels above the record's element, stopping before the cel.
void InvalidateContainers(CDbDatabase& database, const CPickInfo& record, bool forced, bool renderer, bool caches,
                          const CDbElement* rendererSpared, const CDbElement* cacheSpared) {
    for (TRkPtr<CPickInfo> current = record.GetParentPick(); current;) {
        TRkPtr<CPickInfo> parent = current->GetParentPick();
        // The topmost record is the one without a parent, and the walk ends before looking at its
        // element. With a chain of element, group and cel, only the group is handled.
        if (!parent)
            break;
        if (TRkPtr<CDbElement> element = current->GetPickedElement()) {
            const bool container = element->IsContainer();
            const bool masked = element->GetMask() != nullptr;
            const bool insideMask = current->IsInsideMask(0);
            if (renderer && element.Get() != rendererSpared && (forced || container || masked || insideMask))
                database.InvalidateElement(element.Get(), nullptr);
            // Lying inside a mask counts for the renderer step only: an unforced level that is
            // neither a container nor masked gets no cache call. A masked container takes the
            // first branch and gets 3, not 1.
            if (caches && element.Get() != cacheSpared) {
                if (container || forced)
                    element->Invalidate(3);
                else if (masked)
                    element->Invalidate(1);
            }
        }
        current = std::move(parent);
    }
}

void InvalidateList(CDbDatabase& database, const IVector& list, bool forced, bool renderer, bool caches,
                    const CDbElement* rendererSpared, const CDbElement* cacheSpared) {
    const int32_t count = list.GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (TRkPtr<CPickInfo> record = RkCast<CPickInfo>(list.GetAt(i)))
            InvalidateContainers(database, *record, forced, renderer, caches, rendererSpared, cacheSpared);
}

}  // namespace

CRkCmdInvalHelper::CRkCmdInvalHelper()
    : m_firstList(CVector::CreateEmpty()), m_secondList(CVector::CreateEmpty()) {}

TRkPtr<IRkCmdInvalHelper> CRkCmdInvalHelper::Create() {
    return RkAdopt(new (std::nothrow) CRkCmdInvalHelper());
}

void CRkCmdInvalHelper::AddToFirstList(TRkPtr<CPickInfo> record) {
    if (record)
        m_firstList->Append(std::move(record));
}

void CRkCmdInvalHelper::AddToSecondList(TRkPtr<CPickInfo> record) {
    if (record)
        m_secondList->Append(std::move(record));
}

void CRkCmdInvalHelper::InvalidateRenderer(CDbDatabase* database) {
    Invalidate(database, true, false, nullptr, nullptr);
}

void CRkCmdInvalHelper::InvalidateWithCaches(CDbDatabase* database) {
    Invalidate(database, true, true, nullptr, nullptr);
}

void CRkCmdInvalHelper::Invalidate(CDbDatabase* database, bool renderer, bool caches,
                                   const CDbElement* rendererSpared, const CDbElement* cacheSpared) {
    if (!database)
        return;
    InvalidateList(*database, *m_firstList, false, renderer, caches, rendererSpared, cacheSpared);
    InvalidateList(*database, *m_secondList, true, renderer, caches, rendererSpared, cacheSpared);
}
