/*
 * Supplies the empty string as CRkObject's own text form and as the text of a null pointer.
 */
#include "framework/object.h"

#include "framework/interned_string.h"

TRkPtr<CRkString> CRkObject::AsString() const { return CRkString::GetEmpty(); }

namespace UObject {

TRkPtr<CRkString> AsStringOrEmpty(const IRkObject* object) {
    return object ? object->AsString() : CRkString::GetEmpty();
}

}  // namespace UObject
