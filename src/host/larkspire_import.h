#pragma once

#include <cstdint>

#include "document/database.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "host/import_host.h"

class CDbElement;
class CDbImage;
class CMatrix3x3;
class IEnumeration;
class IInputChannel;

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
class CLarkspireImport final : public PNGPlugInInterface {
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

    // A bitmap element as a host image at its bounds.
    void TranslateImage(const CDbImage& image);
    void SendHostFlag(uint32_t flag);

    // Which reader an import uses; null restores the library's own.
    static void SetDocumentReader(DbImportReaderFn reader) noexcept;
    static const AbImportSettings& GetSettings() noexcept;

    float GetXOffset() const { return m_xOffset; }
    float GetYOffset() const { return m_yOffset; }
    float GetFlipBase() const { return m_flipBase; }
    bool HoldsDocument() const { return m_document != nullptr; }

private:
    bool OpenChannel(IInputChannel& channel);
    void TranslateElements(IEnumeration& elements);
    void TranslateElement(CDbElement& element);
    void SetPageSize(const FRect& canvas);
    void NewLayer(const CRkString* name, bool unnamed);

    TRkPtr<CDbDatabase> m_document;
    float m_xOffset = 0.0f;
    float m_yOffset = 0.0f;
    float m_flipBase = 0.0f;
};

namespace UAbImport {
// Reads the document through the library's document reader.
TRkPtr<CDbDatabase> ReadImportDocument(IInputChannel& channel, bool probeOnly);
}  // namespace UAbImport
