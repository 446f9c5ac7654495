#pragma once

#include <cstdint>

#include "framework/core/object.h"

class CMatrix3x3;
class CRkString;

// The look interface: fills, strokes, gradients and effects. Looks are
// shared freely; one changes only through the operations that say so.
class IDbLook : public virtual IRkObject {
public:
    // Interned, compared by identity; null when the look has none.
    virtual TRkPtr<CRkString> GetInternalName() const = 0;
    // The key under which a look dictionary files the look.
    virtual TRkPtr<CRkString> GetCategory() const = 0;
    // Whether the two looks paint alike; each look class decides.
    virtual bool IsEqual(const IDbLook* other) const = 0;
    // A copy through the matrix (null: none). Flag bit 0 asks for a copy at
    // all, bit 3 for a copy even when the matrix changes nothing; without
    // them a look may hand back itself.
    virtual TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const = 0;
};

namespace UDbLook {

// The flags with which a plain copy is asked: a copy, also untransformed.
constexpr uint32_t kCloneFlags = 9;

// CloneTransformed with no matrix and kCloneFlags; null for null.
TRkPtr<IDbLook> Clone(const IDbLook* look);
// Both null: true; one null: false; else first->IsEqual(second).
bool AreEqual(const IDbLook* first, const IDbLook* second);

}  // namespace UDbLook
