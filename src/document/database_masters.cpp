// The database's list of masters whose changes have not reached their
// instances yet, and the passing on of those changes.
#include "document/database.h"

#include <unordered_set>
#include <utility>

#include "document/alias.h"
#include "document/inval_helper.h"
#include "document/master.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"

namespace {

TRkPtr<CDbMaster> FindMasterIn(const IVector& masters, const IRkObject* name) {
    const int32_t count = masters.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbMaster> master = RkCast<CDbMaster>(masters.GetAt(i));
        // Names are compared by object identity, not by text, so a different name object with the
        // same text does not match. Entries that are not masters are skipped.
        if (master && master->GetUniqueName().Get() == name)
            return master;
    }
    return nullptr;
}

// Whether master uses a pending name other than its own.
bool UsesOtherPending(CDbMaster& master, const IVector& pending, const IRkObject* own) {
    const int32_t count = pending.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CUniqueName> name = RkCast<CUniqueName>(pending.GetAt(i));
        // The master's own name is skipped, since it is still pending while it is examined and
        // must not hold itself back.
        if (name && name.Get() != own && master.UsesMaster(name.Get()))
            return true;
    }
    return false;
}

// What RebindInstance needs, passed through the context pointer of ForEachElement. Name and master
// change with each name, while touched and seen are shared by all names of one update call.
struct Rebinding {
    const CUniqueName* name;
    TRkPtr<CDbMaster> master;
    CDbDatabase* database;
    uint8_t flag;
    IVector* touched;
    std::unordered_set<const CDbAlias*>* seen;
};

TRkPtr<CDbElement> RebindInstance(TRkPtr<CDbElement> element, uint8_t*, void* context) {
    auto& rebinding = *static_cast<Rebinding*>(context);
    TRkPtr<CDbAlias> instance = RkCopyCast<CDbAlias>(element);
    // An instance found in seen is left alone, so a name that occurs twice in the list does not
    // bind its instances twice. The element is returned unchanged on both paths, because only its
    // binding is altered.
    if (!instance || instance->GetMasterName().Get() != rebinding.name || rebinding.seen->count(instance.Get()) != 0)
        return element;
    instance->SetMaster(rebinding.master, rebinding.database, rebinding.flag != 0, true);
    rebinding.seen->insert(instance.Get());
    rebinding.touched->Append(instance);
    return element;
}

}  // namespace

void CDbDatabase::AppendChangedMaster(CUniqueName* name, bool skipPending) {
    if (skipPending && m_changedMasters->Contains(name))
        return;
    m_changedMasters->Append(TRkPtr<IRkObject>(name));
}

void CDbDatabase::ForgetChangedMasters() { m_changedMasters->RemoveAll(); }

void CDbDatabase::MarkMasterChanged(CDbMaster* master) {
    if (!m_root)
        return;
    TRkPtr<IVector> masters = m_root->GetMasters();
    const int32_t count = masters ? masters->GetCount() : 0;
    if (!master) {
        // Names already pending are not added again, so marking everything after a few single
        // masters keeps their entries and adds the rest.
        for (int32_t i = 0; i < count; ++i)
            if (TRkPtr<CDbMaster> each = RkCast<CDbMaster>(masters->GetAt(i)))
                AppendChangedMaster(each->GetUniqueName().Get(), true);
        return;
    }
    TRkPtr<CUniqueName> name = master->GetUniqueName();
    if (m_changedMasters->Contains(name.Get()))
        return;
    // Collected first, appended together: a failing query leaves the list
    // as it was.
    TRkPtr<IVector> collected = CVector::CreateWithObject(name);
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbMaster> each = RkCast<CDbMaster>(masters->GetAt(i));
        if (each && each.Get() != master && each->UsesMaster(name.Get()))
            collected->Append(each->GetUniqueName());
    }
    m_changedMasters->AppendVector(collected.Get(), false);
}

// Works in rounds. Each round moves the names whose masters use no other pending name to the
// result and keeps the rest for the next. If A uses B, B uses C and the list is A, B, C, the first
// round takes only C, the second B and the third A, giving C, B, A.
TRkPtr<IVector> CDbDatabase::OrderChangedMasters() {
    TRkPtr<IVector> masters = CVector::CreateEmpty();
    if (TRkPtr<IVector> all = m_root->GetMasters())
        masters->AppendVector(all.Get(), true);
    TRkPtr<IVector> ordered = CVector::CreateEmpty();
    while (!m_changedMasters->IsEmpty()) {
        TRkPtr<IVector> pending = m_changedMasters->Copy();
        const int32_t count = m_changedMasters->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            TRkPtr<IRkObject> name = m_changedMasters->GetAt(i);
            TRkPtr<CDbMaster> master = FindMasterIn(*masters, name.Get());
            // A name without a master in the root has nothing to wait for and is ordered at once;
            // its instances are later bound to null.
            if (master && UsesOtherPending(*master, *pending, name.Get()))
                continue;
            ordered->Append(name);
            // Removed from the copy at once, so a user that comes later in the same round no
            // longer waits: the list C, B, A is finished in one round.
            pending->Remove(name.Get());
        }
        // A round that removes nothing means the remaining masters wait for each other, and
        // further rounds would loop forever.
        if (pending->GetCount() == count) {
            m_changedMasters->RemoveAll();
            throw EInternalError();
        }
        m_changedMasters = std::move(pending);
    }
    return ordered;
}

void CDbDatabase::PropagateMasterChanges(uint8_t flag) {
    if (!m_root) {
        m_changedMasters->RemoveAll();
        return;
    }
    // The whole order is worked out before any instance is touched. It also empties the pending
    // list, so a mark made during the rebinding is kept for the next call.
    TRkPtr<IVector> ordered = OrderChangedMasters();
    UpdateInstancesOfMasters(*ordered, flag);
}

void CDbDatabase::UpdateInstancesOfMasters(const IVector& names, uint8_t flag) {
    if (!m_root)
        return;
    TRkPtr<IVector> masters = CVector::CreateEmpty();
    if (TRkPtr<IVector> all = m_root->GetMasters())
        masters->AppendVector(all.Get(), true);
    TRkPtr<IVector> touched = CVector::CreateEmpty();
    std::unordered_set<const CDbAlias*> seen;
    const int32_t count = names.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CUniqueName> name = RkCast<CUniqueName>(names.GetAt(i));
        if (!name)
            continue;
        Rebinding rebinding{name.Get(), FindMasterIn(*masters, name.Get()), this, flag, touched.Get(), &seen};
        m_root->ForEachElement(RebindInstance, &rebinding, true);
    }
    // When no instance was rebound, neither the renderer nor any cache is invalidated.
    if (touched->IsEmpty())
        return;
    TRkPtr<IRkCmdInvalHelper> helper = CRkCmdInvalHelper::Create();
    // Invalidation waits until all names are done, so the rebound instances are gathered into one
    // set of records and handled by a single call, not one for each name.
    TRkPtr<IVector> records = m_root->CollectSelectableElements(touched.Get());
    const int32_t recordCount = records->GetCount();
    for (int32_t i = 0; i < recordCount; ++i)
        helper->AddToFirstList(RkCast<CPickInfo>(records->GetAt(i)));
    helper->InvalidateWithCaches(this);
}
