#pragma once

#include <cstdint>

#include "framework/core/object.h"

// The one iterator interface of the library: over vectors here, over cels and
// layers in the document model.
class IEnumeration : public virtual IRkObject {
public:
    virtual bool HasMoreElements() const = 0;
    // The next object (null for a null entry), then advances. Past the end
    // throws ENoSuchElement.
    virtual TRkPtr<IRkObject> Next() = 0;
    // Back to the first object; true.
    virtual bool Reset() = 0;
};
