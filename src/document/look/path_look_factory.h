#pragma once

#include <cstdint>

#include "document/look/gradient_look.h"
#include "document/look/path_look.h"
#include "document/look/pattern.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbLookDict;
class CRkString;

// The fill kinds, as documents store them (u8). 1, 6 and 11 have no look
// and read as solid; the reader maps values above 17 to solid.
namespace UDbFillKind {
enum : uint8_t {
    kSolid = 0, kLinear = 2, kRadial = 3, kConical = 4, kSatin = 5, kPinch = 7, kFolds = 8, kElliptical = 9,
    kRectangular = 10, kBars = 12, kRipple = 13, kWaves = 14, kPattern = 15, kWebDither = 16, kContourGrad = 17
};
}  // namespace UDbFillKind

// The parameters of a fill look as a plain record: the reader fills one to
// create a look, importers read one back. Holds references on its pattern
// and gradient look.
struct CDbStdFillParms {
    TRkPtr<CDbPattern> pattern;        // the pattern kind's
    TRkPtr<CDbGradientLook> gradient;  // the gradient kinds'
    uint32_t colors[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};  // 0xAARRGGBB
    // Stored with the fill; the look neither keeps nor fills it.
    uint32_t extraValue = 0;
    uint16_t textureAmount = 0;  // per mille, 0 .. 1000
    uint8_t stampMode = 2;       // 1 or 2
    uint8_t edgeType = 1;        // 1: anti-aliased and feathered; any other value hard
    uint8_t feather = 0;         // pixels
    uint8_t ditherTransparency = 0;  // non-zero: web dither leaves every other pixel unpainted
    // Stored with the fill; the look neither keeps nor fills it.
    uint8_t extraFlag = 0;
    uint8_t fillKind = UDbFillKind::kSolid;

    void Reset() { *this = CDbStdFillParms(); }
};

// A fill look's parameters, handed out as the plain record.
class IDbStdFillParms : public virtual IRkObject {
public:
    // Every field but the extra value and flag, which stay as they were;
    // the pattern only for the pattern kind and the gradient look only for
    // the gradient kinds, else null.
    virtual void GetFillParms(CDbStdFillParms& parms) const = 0;
    // The fill kind, the pattern and the gradient look as above.
    virtual void GetFillObjects(CDbStdFillParms& parms) const = 0;
    // The handles a new fill of this kind gets on bounds: the start, the end
    // of the first axis, the end of the second. False, the points as they
    // were, for kinds without handles (solid, web dither).
    virtual bool GetDefaultHandles(const FRect& bounds, FPoint& start, FPoint& end, FPoint& third) = 0;
    // Radial, conical, elliptical, rectangular and ripple count as one kind;
    // patterns match when their patterns are equal. False for null.
    virtual bool IsSameFillKind(const IDbStdFillParms* other) const = 0;
    // Whether an editor may set the two handle directions apart.
    virtual bool HasIndependentAxes() const = 0;
};

// What makes the standard fill looks. The looks themselves live in
// appearance/, which installs its factory when the program loads; the
// document model only asks for them here. Brush looks, pencils included, come from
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

// The fill looks' creation functions, through the installed factory (the
// fill look's own unless a test replaced it). Each answers null while none
// is installed: the element then holds no look and paints nothing with it.
class CDbFillPathLook {
public:
    // "fc_Solid" / "fn_Normal" with the default parameters (black).
    static TRkPtr<IDbPathLook> CreateSolid();
    static TRkPtr<IDbPathLook> Create(const CRkString* category, const CRkString* internalName,
                                      const CRkString* userName, const CDbStdFillParms& parms, uint8_t flag);
    // The fifteen standard fills, one per kind, filed under their category
    // and internal name. Always true.
    static bool AddStandardFills(CDbLookDict& dict);
    // 1 for the gradient kinds, 2 for the pattern kind, 3 for web dither,
    // 0 for every other value.
    static uint8_t GetFillKindClass(uint8_t kind);
};
