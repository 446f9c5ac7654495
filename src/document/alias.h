#pragma once

#include <cstdint>

#include "document/button_container.h"
#include "document/element.h"

class CUniqueName;

// The symbol instance: places its master, named by the master's unique name,
// through a transform of its own, and takes the master's kind when bound.
// The walks of the root element rely on the queries below; placing and
// drawing come with the instances themselves.
class CDbAlias : public CDbElement, public IDbButtonContainer {
public:
    static constexpr int32_t kPlainSymbol = 0;
    static constexpr int32_t kButton = 1;
    static constexpr int32_t kAnimation = 2;

    // 0 plain, 1 button, 2 animation: the kind of the master.
    virtual int32_t GetKind() const = 0;
    // The master's unique name; kept when unbound.
    virtual TRkPtr<CUniqueName> GetMasterName() const = 0;
    // Forgets the master it was bound to.
    virtual void UnbindMaster() = 0;

protected:
    CDbAlias() = default;
};
