#pragma once

#include <cstdint>
#include <map>

#include "document/database.h"
#include "framework/core/object.h"
#include "framework/geometry/matrix.h"
#include "host/animation_host.h"

class CDbAlias;
class CDbElement;
class CDbImage;
class CDbPath;
class CDbText;
class CUniqueName;
class IDbPathFillShape;
class IEnumeration;
struct CDbBrushParms;
struct CDbStdFillParms;

namespace UTindleColor {

// From 0xAARRGGBB.
inline CTindleColor FromArgb(uint32_t argb) {
    return {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
}

}  // namespace UTindleColor

// How the element translation makes host objects; the animation-host
// importer implements it. New objects go into the importer's current
// container.
class ITindleObjectTranslator {
public:
    virtual void TranslatePath(CDbPath& path, const CDbBrushParms* brush, uint32_t strokeColor,
                               const CDbStdFillParms* fill, IDbPathFillShape* fillHandles, uint32_t fillColor) = 0;
    virtual void TranslateImage(CDbImage& image) = 0;
    virtual void TranslateText(CDbText& text) = 0;
    virtual void BeginGroup() = 0;
    virtual void EndGroup() = 0;
    // The host symbol, made in the import's library folder; its frame 0 is
    // the current position until EndSymbol.
    virtual CTIHandle BeginSymbol(int32_t masterKind, bool mask) = 0;
    virtual void EndSymbol() = 0;
    // An instance of the symbol in the current container; element (or null)
    // gives its matrix.
    virtual void PlaceInstance(CDbElement* element, CTIHandle symbol, uint8_t opacity) = 0;
    virtual void PushLayer(CTIHandle timeline, uint8_t placement, uint8_t masked) = 0;
    virtual int32_t GetCurrentFrame() = 0;
    virtual void AddNamedLayerAtFrame(CTIHandle timeline, int32_t frameIndex) = 0;

protected:
    ~ITindleObjectTranslator() = default;
};

// The decisions of one walk: which element becomes which host objects, and
// the host symbol made for each master (once per walk). Objects style 1
// renders what the host cannot show; style 2 passes paths, groups, masks and
// instances on as they are.
class CTindleTranslationContext {
public:
    // Starts the image step's two passes afresh.
    CTindleTranslationContext(ITindleObjectTranslator& translator, TRkPtr<CDbDatabase> document);
    CTindleTranslationContext(const CTindleTranslationContext&) = delete;
    CTindleTranslationContext& operator=(const CTindleTranslationContext&) = delete;

    // Each element of the enumeration with the mask test and buttons.
    void TranslateElements(IEnumeration& elements);
    // Null does nothing; a button instance without includeButtons neither.
    void TranslateElement(CDbElement* element, bool maskTest, bool includeButtons);
    // True when the element has a mask and was handled here.
    bool TranslateMaskedElement(CDbElement& element);
    void TranslateGroup(CDbElement& group);
    void TranslateInstance(CDbAlias& instance);
    void TranslateTextElement(CDbText& text);
    void TranslatePathElement(CDbPath& path, bool allowRasterize, bool solidWhenUnfilled);
    // -1 nothing to draw, 0 rasterise, 1 native.
    int32_t ClassifyPath(CDbPath& path, bool checkFill, uint8_t* hasStroke, CDbBrushParms& brush,
                         uint32_t* strokeColor, CDbStdFillParms& fill, TRkPtr<IDbPathFillShape>* fillHandles,
                         uint32_t* fillColor);
    // Whether the path has a sub-path; moreThanOne when several.
    static bool CountSubpaths(CDbPath& path, uint8_t* moreThanOne);
    static bool IsStrokeNative(const CDbBrushParms& brush);
    static bool IsFillNative(const CDbStdFillParms& fill);
    static bool IsTextNative(CDbText& text);
    static bool HasUnsupportedTextStyle(CDbText& text);
    // The element's rendering as a new bitmap of its pixel bounds, through
    // the image step. Nothing for empty bounds. Throws EOutOfMem past
    // kMaxRasterPixels.
    void RasterizeElement(CDbElement& element);
    // Alternates: renders the element (first pass), hands the rendering to
    // the host (second pass).
    void TranslateImageElement(CDbElement& element);
    // The symbol made for the master in this walk, else 0.
    CTIHandle FindSymbol(const CUniqueName* master) const;
    void RememberSymbol(const CUniqueName* master, CTIHandle symbol);

    // The process-wide toggle of the image step (0 or 1).
    static uint8_t GetImageToggle();

    static constexpr uint64_t kMaxRasterPixels = uint64_t(1) << 28;
    // The fill kind that stands for no fill.
    static constexpr uint8_t kNoFill = 19;

private:
    static int32_t ObjectsStyle();
    static int32_t TextStyle();
    // The element itself without the mask test, buttons included, and
    // without a second opacity wrapper.
    void TranslateContent(CDbElement& element, bool includeButtons);
    // A button's hit area: its hotspots as one path, less the translation.
    void TranslateHitArea(CDbAlias& instance, const CMatrix3x3& transform);

    ITindleObjectTranslator& m_translator;
    TRkPtr<CDbDatabase> m_document;
    std::map<uint32_t, CTIHandle> m_symbols;
    int32_t m_frameCount = 1;
};
