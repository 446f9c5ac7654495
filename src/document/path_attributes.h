#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbTexture;
class IDbLook;
class IDbPathLook;

// The appearance of anything with a fill and a stroke, as one value: looks,
// textures, colours (0xAARRGGBB), fill handles, the fill-over-stroke flag and
// the stroke placement. The references are shared, never copied. bounds is
// the producer's kind-0 bounds, informative only: never compared or merged.
struct CDbPathAttributes {
    // One bit per field group, for MergeMasked and the valid-attribute mask.
    static constexpr uint32_t kBrushLook = 0x001;
    static constexpr uint32_t kBrushColor = 0x002;
    static constexpr uint32_t kFillLook = 0x004;
    static constexpr uint32_t kFillColor = 0x008;
    static constexpr uint32_t kBrushTexture = 0x010;
    static constexpr uint32_t kFillTexture = 0x020;
    static constexpr uint32_t kFillHandles = 0x040;
    static constexpr uint32_t kFillOverStroke = 0x080;
    static constexpr uint32_t kStrokePlacement = 0x100;
    static constexpr uint32_t kAll = 0x1FF;

    CDbPathAttributes();
    CDbPathAttributes(const CDbPathAttributes& source);
    CDbPathAttributes& operator=(const CDbPathAttributes& source);
    ~CDbPathAttributes();

    // False for null. bounds takes no part; handles compare exactly, so a
    // NaN coordinate makes the records unequal.
    bool IsEqual(const CDbPathAttributes* other) const;
    // Copies the groups the mask selects whose values differ; whether
    // anything changed. Bits outside kAll are ignored. Null throws EBadParam
    // before anything changes.
    bool MergeMasked(const CDbPathAttributes* source, uint32_t mask);

    TRkPtr<IDbLook> brushLook;
    TRkPtr<IDbLook> fillLook;
    TRkPtr<CDbTexture> brushTexture;
    TRkPtr<CDbTexture> fillTexture;
    uint32_t brushColor = 0xFF000000;
    uint32_t fillColor = 0xFFFFFFFF;
    FPoint fillHandles[3];
    // Set: the stroke is drawn first and the fill over it.
    uint8_t fillOverStroke = 0;
    FRect bounds = kEmptyFRect;
    uint32_t strokePlacement = 1;
};

// How paths, text and rectangle primitives hand out and take back their
// appearance. Every setter invalidates the element with flags 3.
class IDbPathAttrs : public virtual IRkObject {
public:
    // Every field; bounds = the element's kind-0 bounds.
    virtual void GetPathAttributes(CDbPathAttributes& attributes) = 0;
    // The groups the element takes and reports meaningfully (text without
    // one shared colour leaves out kFillColor).
    virtual uint32_t GetValidAttributeMask() = 0;
    // The fill-over-stroke flag.
    virtual bool GetFlagAttribute() = 0;
    // The stroke placement as stored.
    virtual uint32_t GetWordAttribute() = 0;
    // A further attribute of the element that the record does not carry.
    virtual uint32_t GetSecondWordAttribute() = 0;
    virtual void SetPathAttributes(const CDbPathAttributes& attributes, uint32_t mask, uint32_t unused) = 0;
    // Only 1 sets the fill-over-stroke flag
    // (UDbPathAttrs::FillOverStrokeFromValue).
    virtual void SetFlagAttribute(uint8_t value) = 0;
    virtual void SetWordAttribute(uint32_t placement) = 0;
    virtual void SetSecondWordAttribute(uint32_t value) = 0;
};

// The frame a fill is laid out in, in document pixels: the origin, the end
// of the first axis and the end of the second (gradients and patterns follow
// them). Implemented by paths, text and the shape primitives.
class IDbPathFillShape : public virtual IRkObject {
public:
    // True with handles set explicitly. Otherwise the element places them
    // over its bounds, (left, bottom), (right, bottom), (left, top), and
    // answers false.
    virtual bool GetFillHandles(FPoint& origin, FPoint& firstAxis, FPoint& secondAxis) = 0;
    // Stores the three points as set explicitly.
    virtual void SetFillHandles(const FPoint& origin, const FPoint& firstAxis, const FPoint& secondAxis) = 0;
};

namespace UDbPathAttrs {

// The flag SetFlagAttribute stores: set for 1, clear for every other value.
constexpr uint8_t FillOverStrokeFromValue(uint8_t value) { return value == 1 ? 1 : 0; }

// A look as a path look; null stays null, any other kind throws
// EBadParamType.
TRkPtr<IDbPathLook> PathLookOf(const TRkPtr<IDbLook>& look);
// The stroke and fill looks the mask selects, both converted before either
// is stored, so a refused look changes nothing.
void TakeLooks(const CDbPathAttributes& attributes, uint32_t mask, TRkPtr<IDbPathLook>& strokeLook,
               TRkPtr<IDbPathLook>& fillLook);
// Handles not set explicitly: (left, bottom), (right, bottom), (left, top).
void PlaceHandlesOverBounds(const FRect& bounds, FPoint (&handles)[3]);
void CopyHandlesOut(const FPoint (&handles)[3], FPoint& origin, FPoint& firstAxis, FPoint& secondAxis);
void StoreHandles(FPoint (&handles)[3], const FPoint& origin, const FPoint& firstAxis, const FPoint& secondAxis);

}  // namespace UDbPathAttrs
