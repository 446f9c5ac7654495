#include "document/alias.h"

#include "framework/containers/unique_name.h"
#include "framework/core/errors.h"

TRkPtr<CDbAlias> CDbAlias::Create(TRkPtr<CUniqueName> masterName, const CMatrix3x3*, int32_t, TRkPtr<CUniqueName>) {
    if (!masterName)
        throw EBadParam();
    throw EInternalError();
}
