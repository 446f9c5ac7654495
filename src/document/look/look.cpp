/*
 * Copies and compares looks through pointers that may be null, leaving the work itself to each
 * look's virtual methods.
 */
#include "document/look/look.h"

namespace UDbLook {

TRkPtr<IDbLook> Clone(const IDbLook* look) {
    return look ? look->CloneTransformed(nullptr, kCloneFlags) : nullptr;
}

bool AreEqual(const IDbLook* first, const IDbLook* second) {
    if (first == nullptr || second == nullptr)
        return first == second;
    return first->IsEqual(second);
}

}  // namespace UDbLook
