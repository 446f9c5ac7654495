#pragma once

#include <cstdint>

#include "document/look/gradient_look.h"
#include "document/look/path_look.h"
#include "document/look/pattern.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CRkString;

// The standard fill parameters of a fill look: what it paints with and how
// its edge is treated.
struct CDbStdFillParms {
    TRkPtr<CDbPattern> pattern;
    TRkPtr<CDbGradientLook> gradient;
    uint32_t colors[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    uint32_t word = 0;
    uint16_t value = 0;
    // 1 and 2 are the valid edge modes.
    uint8_t edgeMode = 2;
    uint8_t byteValue = 1;
    // The last byte is the fill kind.
    uint8_t kindBytes[4] = {0, 0, 0, 0};
};

// Fill looks that lay their fill out for a kind (gradients, patterns) place
// their handles over the element's bounds through this.
class IDbStdFillParms : public virtual IRkObject {
public:
    // The three handles for bounds: origin, end of the first axis, end of
    // the second.
    virtual void GetDefaultHandles(const FRect& bounds, FPoint& origin, FPoint& firstAxis,
                                   FPoint& secondAxis) = 0;
};

// What makes the standard fill looks. The looks themselves live in
// appearance/, which installs its factory at engine start-up; the document
// model only asks for them here. Brush looks, pencils included, come from
// CDbBrushPathLook (brush_look.h).
class IDbPathLookFactory {
public:
    virtual TRkPtr<IDbPathLook> CreateSolid() = 0;
    virtual TRkPtr<IDbPathLook> CreateFill(const CRkString* category, const CRkString* internalName,
                                           const CRkString* userName, const CDbStdFillParms& parms,
                                           uint8_t flag) = 0;

protected:
    ~IDbPathLookFactory() = default;
};

namespace UDbPathLooks {
// Installs the factory (not owned; null removes it) and answers the one it
// replaces.
IDbPathLookFactory* SetFactory(IDbPathLookFactory* factory) noexcept;
IDbPathLookFactory* GetFactory() noexcept;
}  // namespace UDbPathLooks

// The fill looks' creation functions. Each answers null while no factory is
// installed: the element then holds no look and paints nothing with it.
class CDbFillPathLook {
public:
    // "fc_Solid" / "fn_Normal" with the default parameters (black).
    static TRkPtr<IDbPathLook> CreateSolid();
    static TRkPtr<IDbPathLook> Create(const CRkString* category, const CRkString* internalName,
                                      const CRkString* userName, const CDbStdFillParms& parms, uint8_t flag);
};
