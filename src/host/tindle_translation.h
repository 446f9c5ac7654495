#pragma once

#include <cstdint>
#include <map>

#include "document/database.h"
#include "framework/core/object.h"
#include "host/animation_host.h"

class CDbElement;
class CDbImage;
class CDbPath;
class CDbText;
class CUniqueName;
class IDbPathFillShape;
class IEnumeration;
struct CDbBrushParms;
struct CDbStdFillParms;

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
// the host symbol made for each master (once per walk).
//
// So far every element is rendered to pixels and handed over as a host
// bitmap; editable shapes, text, groups, masks and symbols come with the
// element translation.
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

private:
    ITindleObjectTranslator& m_translator;
    TRkPtr<CDbDatabase> m_document;
    std::map<uint32_t, CTIHandle> m_symbols;
};
