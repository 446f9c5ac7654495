#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CContour;
class CDbBrushPathLook;
class CDbCel;
class CDbGradientLook;
class CDbMask;
class CDbPath;
class CDbText;
class CDbPattern;
class CDbTexture;
class IDbPathLook;
struct CDbBrushParms;
struct CDbPathAttributes;
struct CDbStdFillParms;
struct CGradientRamps;
class CDbAlias;
class CDbDatabase;
class CDbEffectVector;
class CDbSliceURL;
class CDbURL;
class CMatrix3x3;
class CDbExportOptions;
class CDbGroup;
class CDbImage;
class CDbLayer;
class CDbMaster;
class CDbRootElem;
struct DbResolution;
class CRkDict;
class CRkString;
class CTile;
class IDbEffectLook;
class IDbStyle;
struct CTextStyleValues;
class CUniqueName;
class IVector;

// The one place where the document reader creates document objects. It holds
// no state: each method forwards to the creation function of the class and
// applies the reader's conversions. Every method hands back a new object
// holding the only reference; allocation failures throw EOutOfMem.
class CDbObjectFactory {
public:
    // The process-wide instance, made on first use.
    static CDbObjectFactory& GetInstance();

    // A unit opacity (0..1; the stream's thousandths times 0.001) as the byte
    // elements store: round(x * 255), halves away from zero, held to 0..255
    // so that an opacity a little past 1 stays opaque instead of wrapping.
    static uint8_t OpacityToByte(double opacity) noexcept;

    // A new empty vector (capacity 0, grow step 4).
    TRkPtr<IVector> NewVector() const;
    // A colour tile whose storage is filled with the colour when first locked.
    TRkPtr<CTile> NewTile(uint32_t colour) const;
    // A byte tile whose every byte is the value.
    TRkPtr<CTile> NewUniformTile(uint8_t value) const;
    // A group holding the children vector itself, then in this order the
    // visibility, blend mode, opacity (converted by OpacityToByte) and the
    // effect list, set with invalidation even when null.
    TRkPtr<CDbGroup> NewGroup(bool visible, uint8_t blendMode, double opacity, TRkPtr<IVector> children,
                              TRkPtr<CDbEffectVector> effects) const;
    // A cel holding a new vector with the entries of elements (an empty one
    // for null).
    TRkPtr<CDbCel> NewCel(const IVector* elements) const;
    // A layer without cels (kind 1 normal, 2 web; one cel per frame only
    // for the flag 1), its expanded flag from the preferences, with the
    // blend mode and the unit opacity converted by OpacityToByte.
    TRkPtr<CDbLayer> NewLayer(uint8_t blendMode, double opacity, TRkPtr<CRkString> name, int32_t kind,
                              uint32_t celPerFrame) const;
    // A document root over the canvas with the resolution and canvas colour,
    // its default layers and the metadata itself (a default dictionary for
    // null).
    TRkPtr<CDbRootElem> NewRootElem(const FRect& canvas, const DbResolution& resolution, uint32_t canvasColor,
                                    TRkPtr<CRkDict> metadata = nullptr) const;
    // A master of the owner root without elements (see CDbMaster::Create).
    TRkPtr<CDbMaster> NewMaster(CDbRootElem& owner, TRkPtr<CUniqueName> uniqueName, int32_t kind, const FPoint& origin,
                                TRkPtr<CRkString> name, uint8_t visible, TRkPtr<CRkString> linkText,
                                TRkPtr<CRkString> timeStamp, TRkPtr<CUniqueName> linkName) const;
    // A database over the root.
    TRkPtr<CDbDatabase> NewDatabase(TRkPtr<CDbRootElem> root) const;
    // A bitmap element over the rectangle filled with 0x00FFFFFF, with the
    // visibility, blend mode and opacity (a byte, used as given); the effect
    // list only when one is given. An empty rectangle throws EOutOfMem.
    TRkPtr<CDbImage> NewImage(bool visible, uint8_t blendMode, uint8_t opacity, const IRect& rect,
                              TRkPtr<CDbEffectVector> effects) const;

    // A path of the record's looks and colours (CDbPath::Create with the
    // stamp and reference point), then the visibility, blend mode, opacity
    // (OpacityToByte), the fill handles when all three are given, the
    // effect list and the three attribute words.
    TRkPtr<CDbPath> NewPath(bool visible, uint8_t blendMode, double opacity, const CDbPathAttributes* attributes,
                            const uint32_t* stamp, const FPoint* referencePoint, const FPoint* firstHandle,
                            const FPoint* secondHandle, const FPoint* thirdHandle, TRkPtr<CDbEffectVector> effects,
                            uint32_t placement, uint32_t secondWord, bool flag) const;
    // An open contour without points, room kept for capacity of them (the
    // caller bounds it); points are added as they are read.
    TRkPtr<CContour> NewContour(int32_t capacity) const;
    // The looks and their objects through their creation functions. A fill
    // look is null while no fill factory is installed.
    TRkPtr<IDbPathLook> NewFillLook(const CRkString* category, const CRkString* internalName,
                                    const CRkString* userName, const CDbStdFillParms& parms, uint8_t flag) const;
    TRkPtr<CDbGradientLook> NewGradientLook(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                            TRkPtr<CRkString> userName, const CGradientRamps& ramps,
                                            uint8_t flag) const;
    TRkPtr<CDbPattern> NewPattern(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                                  TRkPtr<CDbImage> image) const;
    TRkPtr<CDbTexture> NewTexture(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                                  TRkPtr<CDbMask> mask) const;
    TRkPtr<CDbBrushPathLook> NewBrushPathLook(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                              TRkPtr<CRkString> userName, const CDbBrushParms& parms,
                                              uint8_t flag) const;

    // An empty effect list for the reader to fill.
    TRkPtr<CDbEffectVector> NewEffectVector(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                            TRkPtr<CRkString> userName, uint8_t flag) const;
    // The effect of the registered creator for the dictionary's
    // "EffectZelID"; null when none has it.
    TRkPtr<IDbEffectLook> NewEffectFromParams(TRkPtr<CRkDict> params) const;
    // A style over a copy of the record with the three handles, the flag
    // byte, the bounds and the placement word written into it.
    TRkPtr<IDbStyle> NewStyle(const CDbPathAttributes& attributes, const FPoint handles[3], uint32_t placement,
                              uint8_t flag, const FRect& bounds, const CTextStyleValues& text,
                              TRkPtr<CDbEffectVector> effects, TRkPtr<CRkString> name, uint32_t firstValue,
                              uint32_t secondValue, TRkPtr<CDbImage> firstPreview,
                              TRkPtr<CDbImage> secondPreview) const;
    // An unbound instance of the named master (CDbAlias::Create; a null
    // master name throws EBadParam) placed by the transform, then the
    // visibility, blend mode, opacity (OpacityToByte) and the effect list.
    TRkPtr<CDbAlias> NewAlias(bool visible, uint8_t blendMode, double opacity, TRkPtr<CDbEffectVector> effects,
                              const CMatrix3x3& transform, int32_t varXformMode, TRkPtr<CUniqueName> masterName,
                              TRkPtr<CUniqueName> linkName) const;
    // A hotspot over the rectangle rounded outwards, then its first, second
    // and third texts from the "INMs", "A2Ts" and "ALTs" strings (taken in
    // that other order here, as callers pass them), the outline colour, the
    // shape (a polygon without a contour becomes a rectangle), the polygon
    // and the behaviours.
    TRkPtr<CDbURL> NewUrl(const FRect& rect, TRkPtr<CRkString> inm, TRkPtr<CRkString> alt, TRkPtr<CRkString> a2t,
                          const CContour* polygon, TRkPtr<IVector> behaviors, uint32_t outlineColor,
                          int32_t shapeKind) const;
    // The texts and values only a slice has.
    struct CSliceValues {
        TRkPtr<CRkString> text1, text2, text3;
        int32_t intValue = 0;
        TRkPtr<CUniqueName> uniqueName;
        // Null: the document's settings.
        const CDbExportOptions* exportOptions = nullptr;
    };
    // A slice over the rectangle as given, the hotspot's values as NewUrl,
    // its unique name, texts, integer value (1 is stored as 0, as stored
    // files expect) and its own export options in slot 0 when given.
    TRkPtr<CDbSliceURL> NewSliceUrl(const FRect& rect, TRkPtr<CRkString> inm, TRkPtr<CRkString> alt,
                                    TRkPtr<CRkString> a2t, const CContour* polygon, TRkPtr<IVector> behaviors,
                                    uint32_t outlineColor, int32_t shapeKind, const CSliceValues& slice) const;

    // What a text is made with besides its default style and look record.
    // Null pointers are values not given.
    struct CTextSettings {
        FRect box{0.0f, 0.0f, 250.0f, 250.0f};
        int32_t orientation = 0;
        bool visible = true;
        uint8_t blendMode = 0;
        double opacity = 1.0;  // unit opacity, 0..1
        const uint32_t* stamp = nullptr;
        const FPoint* referencePoint = nullptr;
        // The path the text runs along (shared), with the placement value
        // and offset stored beside it.
        TRkPtr<CDbPath> attachedPath;
        int32_t attachmentValue = 0;
        double attachmentOffset = 0.0;
        const FPoint* firstHandle = nullptr;
        const FPoint* secondHandle = nullptr;
        const FPoint* thirdHandle = nullptr;
        TRkPtr<CDbEffectVector> effects;
        uint32_t placement = 1;
        uint32_t secondWord = 0;
        bool flag = false;
        const CMatrix3x3* transform = nullptr;
        int32_t varXformMode = 1;
        bool autoKern = true;
        bool autoSize = false;
        int32_t antiAliasMode = 0;
        int32_t antiAliasLevel1 = 192;
        int32_t antiAliasLevel2 = 64;
        int32_t oversampling = 8;
    };
    // A text over the box (corners sorted) with the default style (every
    // attribute but Kerning marked) and the record under every mask bit,
    // then in this order: auto-size; visibility, blend mode and opacity
    // (OpacityToByte); orientation; the fill handles when all three are
    // given; the effect list; the three attribute words; the transform when
    // given and not the identity; the variable-transform mode, auto-kern,
    // anti-alias mode, both thresholds and the oversampling. The text keeps
    // its own checks of orientation, mode and thresholds.
    TRkPtr<CDbText> NewText(const CTextStyleValues& defaultStyle, const CDbPathAttributes& attributes,
                            const CTextSettings& settings) const;

    CDbObjectFactory(const CDbObjectFactory&) = delete;
    CDbObjectFactory& operator=(const CDbObjectFactory&) = delete;

private:
    CDbObjectFactory() = default;
};
