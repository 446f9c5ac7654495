#pragma once

#include <cstdint>

#include "document/root_elem.h"
#include "framework/core/interned_string.h"

class CUniqueName;

// A symbol definition: a root of its own whose frames instances place into
// the document. It points back at the document's root that lists it (its
// owner root) and answers master lookups through it. The root element
// relies on the queries below; the master's content operations come with
// the masters themselves.
class CDbMaster : public CDbRootElem {
public:
    // Identity of the master: instances name it by this very object.
    virtual TRkPtr<CUniqueName> GetUniqueName() const = 0;
    virtual TRkPtr<CRkString> GetName() const = 0;
    // 0 plain symbol, 1 button, 2 animation.
    virtual int32_t GetKind() const = 0;
    // The link text (null when none) and the second unique name that
    // FindMasterByLink matches with it.
    virtual TRkPtr<CRkString> GetLinkText() const = 0;
    virtual TRkPtr<CUniqueName> GetLinkName() const = 0;
    bool HasLink() const { return GetLinkText() != nullptr; }
    // Whether this master is the named one or holds an instance of it,
    // directly or through the masters of its instances.
    virtual bool UsesMaster(const CUniqueName* name) = 0;
    // Forgets the owner root.
    virtual void DetachFromRoot() = 0;

protected:
    CDbMaster() = default;
};
