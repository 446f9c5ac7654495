/*
 * Gathers the names of a root's masters into a temporary list and hands it, with the candidate, to
 * the general name maker.
 */
#include "document/master_names.h"

#include <utility>

#include "document/master.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"

namespace UElementName {

TRkPtr<CRkString> MakeUniqueInContainer(TRkPtr<CRkString> candidate, const CDbRootElem* root) {
    if (root == nullptr)
        return candidate;
    TRkPtr<IVector> names = CVector::CreateEmpty();
    if (TRkPtr<IVector> masters = root->GetMasters()) {
        const int32_t count = masters->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            // An entry that is not a master is skipped and reserves no name.
            if (TRkPtr<CDbMaster> master = RkCast<CDbMaster>(masters->GetAt(i)))
                names->Append(master->GetName());
        }
    }
    // Without a masters vector the list is empty here.
    return MakeUnique(std::move(candidate), names.Get(), false);
}

}  // namespace UElementName
