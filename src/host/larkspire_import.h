#pragma once

#include <cstdint>
#include <vector>

#include "document/database.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "host/ambrel_attributes.h"
#include "host/ambrel_translation.h"
#include "host/import_host.h"

struct CBezPt;
class CDbElement;
class CDbImage;
class CDbLayer;
class CDbRootElem;
class CMatrix3x3;
class IEnumeration;
class IInputChannel;
class IVector;

// Reads a document from the channel for an import; probeOnly: a PNG without
// the editor's object stream gives no document (null) instead of a one-layer
// one. Failures throw.
using DbImportReaderFn = TRkPtr<CDbDatabase> (*)(IInputChannel& channel, bool probeOnly);

// The import settings every import overwrites, process-wide.
struct AbImportSettings {
    uint32_t frameMode = 1;
    uint8_t keepPathsEditable = 1;
    uint8_t keepTextEditable = 1;
    uint32_t frameNumber = 0;
    uint8_t layersAsLayers = 1;
    uint8_t singleFrame = 0;
};

// The plug-in's own operations over the host's interface.
class PNGPlugInInterface : public ABIPlugInInterface {
public:
    bool IsReady() override { return true; }
    bool ProbeMemory(const void* data, uint32_t size, uint32_t* frameCount) override;
    bool ProbeFile(const char* const* path, uint32_t* frameCount) override;
    uint32_t ImportMemory(const void* data, uint32_t size, IAbImportHost* host,
                          const AbImportOptions* options) override;
    uint32_t ImportFile(const char* const* path, IAbImportHost* host, const AbImportOptions* options) override;
    virtual bool OpenMemory(const void* data, uint32_t size) = 0;

protected:
    ~PNGPlugInInterface() = default;
    // Copies the options (the block may be unaligned) into the settings, resets the tile list, rebuilds
    // the pixel tables and keeps the host for the import under way.
    void SetImportOptions(IAbImportHost* host, const AbImportOptions* options);
    // The host of the import under way; null between imports. Not owned.
    IAbImportHost* m_host = nullptr;
};

// The illustration-host importer: reads a document and lays it out on the
// host page by page and layer by layer. None of its host-facing operations
// lets an exception out. One object lives in static storage.
class CLarkspireImport final : public PNGPlugInInterface, public IObjectTranslator {
public:
    CLarkspireImport() = default;
    CLarkspireImport(const CLarkspireImport&) = delete;
    CLarkspireImport& operator=(const CLarkspireImport&) = delete;
    ~CLarkspireImport();

    // Read the document and walk it; false (with the host's failure flag 2
    // for a read, 1 for a walk) when it could not be done.
    bool OpenFile(const char16_t* path) override;
    bool OpenMemory(const void* data, uint32_t size) override;

    // Lays the importer's document out on the host (document and host must
    // be set). False, after the page size call, when the selected frames are
    // not in the document. Throws what the host or the walk throws.
    bool ImportDocumentFrames();
    // The element transform in the host's form for an object whose own
    // rectangle is rect: mirrored about the rectangle's horizontal centre
    // line, transformed, flipped about the page, then offset.
    CAmbrelMatrix MakeHostMatrix(const CMatrix3x3& transform, const FRect& rect) const;
    // A document point on the host.
    FPoint MapPoint(FPoint point) const;
    CAmbrelPoint MakeHostPoint(const CBezPt& point) const;

    // IObjectTranslator. Host objects made here are added and released,
    // also when a host call throws.
    void TranslatePath(CDbPath& path, CDbPrimitiveRect* primitive, const CDbBrushParms* brush, uint32_t strokeColor,
                       const CDbStdFillParms* fill, IDbPathFillShape* fillShape, uint32_t fillColor) override;
    // A bitmap element as a host image at its own bounds; an image the
    // host cannot take (too large, empty, refused) sends flag 1.
    void TranslateImage(const CDbImage& image) override;
    // Editable host text: its characters, one style per run, and the path it
    // follows. Switches the text's auto-kerning off. A refused text sends
    // flag 1.
    void TranslateText(CDbText& text) override;
    IAbElement* BeginGroup(uint8_t clip) override;
    // Closes the group also when sending the attributes fails.
    void EndGroup(IAbElement* group, CDbElement& element) override;
    uint32_t BeginSymbol(const CRkString* name) override;
    void EndSymbol() override;
    void PlaceInstance(CDbAlias& instance, uint32_t symbol) override;
    void SendHostFlag(uint32_t flag) override;

    // The host object for the path, not yet added: a rounded rectangle, a
    // path, or a compound path of its contours; null without contours.
    // Null answers from the host throw EOutOfMem after releasing what was
    // made.
    IAbElement* BuildHostPath(CDbPath& path, CDbPrimitiveRect* primitive, const CDbBrushParms* brush,
                              uint32_t strokeColor, const CDbStdFillParms* fill, IDbPathFillShape* fillShape,
                              uint32_t fillColor);
    // Opacity, transparency gradient and effects, in that order.
    void SendCommonAttributes(IAbElement& object, CDbElement& element);
    // The common attributes, then stroke and fill.
    void SendPathAttributes(IAbElement& object, CDbElement& element, const CAmbrelPathStyle& style);
    // The host gradient of a fill over the element's bounds with effects;
    // the opacity stops as greys when opacityStops, and then none at all
    // when every one is opaque.
    void BuildGradientRecord(CDbElement& element, const CDbStdFillParms& fill, IDbPathFillShape& shape,
                             CAmbrelGradient& record, bool opacityStops);

    // Which reader an import uses; null restores the library's own.
    static void SetDocumentReader(DbImportReaderFn reader) noexcept;
    static const AbImportSettings& GetSettings() noexcept;
    // The frame being walked.
    static int32_t GetCurrentFrame() noexcept;

    // The coordinate mapping the walk sets up, set directly (a host that
    // builds content without a walk, and tests).
    void SetCoordinateMapping(float xOffset, float yOffset, float flipBase) {
        m_xOffset = xOffset;
        m_yOffset = yOffset;
        m_flipBase = flipBase;
    }
    float GetXOffset() const { return m_xOffset; }
    float GetYOffset() const { return m_yOffset; }
    float GetFlipBase() const { return m_flipBase; }
    bool HoldsDocument() const { return m_document != nullptr; }

private:
    // An instance shown in more frames than the cel holding it.
    struct CFrameSpan {
        TRkPtr<CDbElement> instance;
        TRkPtr<CDbLayer> layer;
        int32_t first = 0;
        int32_t span = 1;
    };

    bool OpenChannel(IInputChannel& channel);
    void SetPageSize(const FRect& canvas);
    void NewLayer(const CRkString* name, bool unnamed);
    std::vector<CFrameSpan> CollectFrameSpans(CDbRootElem& root);

    TRkPtr<CDbDatabase> m_document;
    float m_xOffset = 0.0f;
    float m_yOffset = 0.0f;
    float m_flipBase = 0.0f;
};

namespace UAbImport {
// Reads the document through the library's document reader.
TRkPtr<CDbDatabase> ReadImportDocument(IInputChannel& channel, bool probeOnly);
}  // namespace UAbImport
