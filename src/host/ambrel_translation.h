#pragma once

#include <cstdint>
#include <map>

#include "document/look/brush_parms.h"
#include "document/look/path_look_factory.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "host/import_host.h"

class CDbAlias;
class CDbDatabase;
class CDbElement;
class CDbGroup;
class CDbImage;
class CDbPath;
class CDbPrimitiveRect;
class CDbText;
class CRkString;
class CUniqueName;
class IDbEffectLook;
class IDbPathFillShape;
class IEnumeration;

// What the element translation asks of the importer: every call that builds
// host objects goes through it. Groups are the host objects OpenGroup
// answered; symbols the host's 32-bit handles.
class IObjectTranslator {
public:
    // One editable host path (a rounded rectangle with a primitive, a
    // compound path for several contours), added and released. brush and
    // fill null send no stroke or fill.
    virtual void TranslatePath(CDbPath& path, CDbPrimitiveRect* primitive, const CDbBrushParms* brush,
                               uint32_t strokeColor, const CDbStdFillParms* fill, IDbPathFillShape* fillShape,
                               uint32_t fillColor) = 0;
    virtual void TranslateImage(const CDbImage& image) = 0;
    virtual void TranslateText(CDbText& text) = 0;
    virtual IAbElement* BeginGroup(uint8_t clip) = 0;
    // The element's common attributes for the group, then closes, adds and
    // releases it.
    virtual void EndGroup(IAbElement* group, CDbElement& element) = 0;
    virtual uint32_t BeginSymbol(const CRkString* name) = 0;
    virtual void EndSymbol() = 0;
    virtual void PlaceInstance(CDbAlias& instance, uint32_t symbol) = 0;
    virtual void SendHostFlag(uint32_t flag) = 0;

protected:
    ~IObjectTranslator() = default;
};

// Answers of AnalyzePathLook.
enum class EPathLook : int32_t { kEmpty = -1, kRasterize = 0, kNative = 1 };

// What AnalyzePathLook found of a path's appearance. The fill kind is
// kNoFill when no fill was looked at.
struct CAmbrelPathLook {
    static constexpr uint8_t kNoFill = 19;

    CAmbrelPathLook() { fill.fillKind = kNoFill; }

    bool hasStroke = false;
    CDbBrushParms brush{};
    uint32_t strokeColor = 0xFF000000;
    CDbStdFillParms fill;
    // Borrowed from the path; set only when a fill was looked at.
    IDbPathFillShape* fillShape = nullptr;
    uint32_t fillColor = 0xFFFFFFFF;
};

// One walk's translation of document elements into host objects: decides
// per element whether the host takes it as an editable object or as pixels.
// Lives on the walk's stack; one element's failure (any exception) sends the
// host flag 1 and the walk goes on. The document is read, never changed.
class CAmbrelTranslationContext {
public:
    CAmbrelTranslationContext(IObjectTranslator& translator, TRkPtr<CDbDatabase> database, const FRect& canvas);
    CAmbrelTranslationContext(const CAmbrelTranslationContext&) = delete;
    CAmbrelTranslationContext& operator=(const CAmbrelTranslationContext&) = delete;
    ~CAmbrelTranslationContext();

    // Every element in enumeration order, masks handled, buttons included.
    void TranslateElements(IEnumeration& elements);
    // Null does nothing. Never throws.
    void TranslateElement(CDbElement* element, bool handleMask, bool includeButtons);
    // True when the element has a mask and was translated here.
    bool TranslateMaskedElement(CDbElement& element);
    // A visible effect the host cannot reproduce.
    static bool IsBlockingEffect(const IDbEffectLook& effect);
    // Any visible effect of the element blocks.
    static bool HasBlockingEffect(const CDbElement& element);
    void TranslateGroup(CDbGroup& group);
    void TranslateImageElement(CDbImage& image);
    void TranslatePathElement(CDbPath& path, bool withLook, CDbPrimitiveRect* primitive);
    // Editable host text when the import keeps text editable or the host
    // can show it as it is; otherwise pixels.
    void TranslateTextElement(CDbText& text);
    // No vertical layout, unsupported style, transform, stroke or fill.
    static bool IsTextNative(CDbText& text);
    // A baseline shift, horizontal scale, leading or justification the host
    // text cannot take, over the whole text or in a run.
    static bool HasUnsupportedTextStyle(CDbText& text);
    void TranslateInstance(CDbAlias& instance);
    // The element rendered over its bounds with effects, as a host image.
    void RasterizeElement(CDbElement& element);
    // The host symbol made for the master in this walk, or 0.
    uint32_t FindSymbol(const CUniqueName* masterName) const;

    // The classification of a path for the host; look receives what was
    // read.
    EPathLook AnalyzePathLook(CDbPath& path, bool withFill, CAmbrelPathLook& look) const;
    static bool CountSubpaths(CDbPath& path);
    static bool IsStrokeNative(const CDbBrushParms& brush);
    static bool IsFillNative(const CDbStdFillParms& fill);

    // The context of the walk under way, or null.
    static CAmbrelTranslationContext* GetCurrent();
    static void SetCurrent(CAmbrelTranslationContext* context);
    // Set while the content of a host clipping group is translated.
    static bool IsClippingContent();

    // While it lives, form (a path made from original) stands for original
    // as the element a host clipping group masks.
    class CStandIn {
    public:
        CStandIn(const CDbElement& original, const CDbElement& form);
        CStandIn(const CStandIn&) = delete;
        CStandIn& operator=(const CStandIn&) = delete;
        ~CStandIn();

    private:
        const CDbElement* m_saved;
    };

private:
    void Dispatch(CDbElement& element, bool includeButtons);
    void DefineSymbol(CDbAlias& instance, class CDbMaster& master, uint32_t masterId);

    IObjectTranslator& m_translator;
    TRkPtr<CDbDatabase> m_database;
    FRect m_canvas;
    // Master unique-name id to the host symbol made for it.
    std::map<uint32_t, uint32_t> m_symbols;
};
