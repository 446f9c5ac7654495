/*
 * Defines the empty-string fallbacks out of line, because object.h only forward-declares
 * CRkString, whose header includes object.h.
 */
#include "framework/core/object.h"

#include "framework/core/interned_string.h"

TRkPtr<CRkString> CRkObject::AsString() const { return CRkString::GetEmpty(); }

namespace UObject {

TRkPtr<CRkString> AsStringOrEmpty(const IRkObject* object) {
    return object ? object->AsString() : CRkString::GetEmpty();
}

}  // namespace UObject
