#pragma once

#include "framework/core/object.h"

class CRkString;

// The look interface: fills, strokes, gradients and effects.
class IDbLook : public virtual IRkObject {
public:
    // Interned, compared by identity; null when the look has none.
    virtual TRkPtr<CRkString> GetInternalName() const = 0;
    // The key under which a look dictionary files the look.
    virtual TRkPtr<CRkString> GetCategory() const = 0;
};
