#pragma once

#include <cstdint>

#include "framework/core/object.h"

class CMatrix3x3;
class CRkString;

// The look interface: fills, strokes, gradients, effects and effect lists.
// Looks are shared freely; one changes only through SetName, ReplaceColor
// with a replacement and the operations a look class names, so a holder
// that needs to change a shared look first takes its own copy.
class IDbLook : public virtual IRkObject {
public:
    // The three names are interned, so equal names are the same object; each
    // may be null. The getters hand out a reference.
    virtual TRkPtr<CRkString> GetInternalName() const = 0;
    virtual TRkPtr<CRkString> GetUserName() const = 0;
    // The key under which a look dictionary files the look.
    virtual TRkPtr<CRkString> GetCategory() const = 0;
    // The text to show for the look; null for looks without one.
    virtual TRkPtr<CRkString> GetDisplayName() const = 0;
    // No look of this library locks its name.
    virtual bool IsNameLocked() const = 0;
    // Whether the two looks paint alike; another class or null answers false.
    virtual bool IsEqual(const IDbLook* other) const = 0;
    // A copy through the matrix (null: none). Flag bit 0 asks for a copy at
    // all, bit 3 for a copy even when the matrix changes nothing; without
    // them a look may hand back itself. A copy's flag byte is 0.
    virtual TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const = 0;
    // Unless the name is locked, name (null clears) becomes both the user and
    // the internal name; answers whether it did.
    virtual bool SetName(TRkPtr<CRkString> name) = 0;
    // Whether the look uses a colour whose red, green and blue equal those of
    // colour; with a replacement such colours take its red, green and blue
    // and keep their own alpha.
    virtual bool ReplaceColor(uint32_t colour, const uint32_t* replacement) = 0;
    // Whether the look holds a colour that is not web-safe; each look class
    // says how apply changes the answer. No colour is moved.
    virtual bool SnapColorsToWebSafe(bool apply) = 0;
};

namespace UDbLook {

// The flags with which a plain copy is asked: a copy, also untransformed.
constexpr uint32_t kCloneFlags = 9;
constexpr uint32_t kCloneCopy = 0x1;
constexpr uint32_t kCloneAlways = 0x8;

// CloneTransformed with no matrix and kCloneFlags; null for null.
TRkPtr<IDbLook> Clone(const IDbLook* look);
// Both null: true; one null: false; else first->IsEqual(second).
bool AreEqual(const IDbLook* first, const IDbLook* second);

}  // namespace UDbLook
