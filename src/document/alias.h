#pragma once

#include <cstdint>

#include "document/button_container.h"
#include "document/element.h"
#include "framework/geometry/geometry_types.h"

class CDbDatabase;
class CDbMaster;
class CMatrix3x3;
class CUniqueName;

// The symbol instance: places its master, named by the master's unique name,
// through a transform of its own, and takes the master's kind when bound.
// The walks of the root element, the masters and the database rely on the
// operations below; placing and drawing come with the instances themselves.
class CDbAlias : public CDbElement, public IDbButtonContainer {
public:
    static constexpr int32_t kPlainSymbol = 0;
    static constexpr int32_t kButton = 1;
    static constexpr int32_t kAnimation = 2;

    // A new unbound instance of the named master placed by a copy of matrix
    // (the identity for null). A null master name throws EBadParam. No
    // instance class is built into the library yet, so this throws
    // EInternalError.
    static TRkPtr<CDbAlias> Create(TRkPtr<CUniqueName> masterName, const CMatrix3x3* matrix, int32_t varXformMode,
                                   TRkPtr<CUniqueName> sliceName);

    // 0 plain, 1 button, 2 animation: the kind of the master.
    virtual int32_t GetKind() const = 0;
    // The master's unique name; kept when unbound.
    virtual TRkPtr<CUniqueName> GetMasterName() const = 0;
    // Forgets the master it was bound to.
    virtual void UnbindMaster() = 0;
    // Binds to master (null leaves the instance unbound and drawing
    // nothing); the database, when given, learns of the change. Always true.
    virtual bool SetMaster(TRkPtr<CDbMaster> master, CDbDatabase* database, bool buildNow, bool invalidate) = 0;
    // Frame span, tween offset, rotation and scale, start and end opacity,
    // each written where the pointer is not null.
    virtual void GetInstanceSettings(int32_t* span, FPoint* offset, int32_t* rotation, double* scale,
                                     uint8_t* startOpacity, uint8_t* endOpacity) const = 0;
    // A span below 1 is stored as 1.
    virtual void SetInstanceSettings(int32_t span, const FPoint* offset, int32_t rotation, double scale,
                                     uint8_t startOpacity, uint8_t endOpacity) = 0;

protected:
    CDbAlias() = default;
};
