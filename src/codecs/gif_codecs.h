#pragma once

#include "codecs/image_reader.h"
#include "codecs/image_writer.h"

// The GIF codec objects: identity, filters and the creation functions. The
// reading and writing themselves (decoding frames into images, documents
// from GIF files, writing palettised images) come with the LZW codec; until
// then those operations throw EInternalError rather than answer "not a GIF".
class CGifReader final : public CRkObject, public IReader {
public:
    // The only reference; EOutOfMem when allocation fails.
    static TRkPtr<IReader> Create();

    uint16_t GetFormatId() const override { return UImageCodecs::kGifFormatId; }
    TRkPtr<CRkString> GetFileFilter() const override;     // "*.gif"
    TRkPtr<CRkString> GetDisplayName() const override;    // string 10822
    uint32_t GetTypeCode() const override { return UImageCodecs::kGifTypeCode; }
    TRkPtr<CDbDatabase> ImportDocument(IRkInputStream& stream, uint32_t, uint32_t, uint32_t,
                                       CProgressIndicator* progress) override;
    bool AcceptsExtension(const char16_t* fileName) const override;   // ".gif"
    bool AcceptsTypeCode(uint32_t code) const override { return code == UImageCodecs::kGifTypeCode; }
    void QueryImageSize(const char16_t* path, FPoint& size, bool& readable, uint32_t, bool& secondFlag) override;
    TRkPtr<CDbImage> ReadImage(IRkInputStream& stream, const FRect& bounds) override;
    bool CanReadImages() const override { return true; }
    bool IsEnabled() const override { return true; }
    TRkPtr<CDbImage> ReadImageWithOptions(IRkInputStream& stream, CImageResolution* resolution,
                                          CDbExportOptions* options, CProgressIndicator* progress) override;

    static constexpr uint32_t kDisplayNameId = 10822;

private:
    CGifReader() = default;
};

class CGifWriter final : public CRkObject, public IWriter {
public:
    // The only reference; EOutOfMem when allocation fails.
    static TRkPtr<IWriter> Create();

    uint16_t GetFormatId() const override { return UImageCodecs::kGifFormatId; }
    uint32_t GetCreatorCode() const override { return UImageCodecs::kCreatorCode; }
    uint32_t GetTypeCode() const override { return UImageCodecs::kGifTypeCode; }
    uint32_t GetFileTypeCode() const override { return UImageCodecs::kGifTypeCode; }
    TRkPtr<CRkString> GetFileFilter() const override;     // "*.gif"
    TRkPtr<CRkString> GetDisplayName() const override;    // string 10823
    void ReservedHook(uint32_t, uint32_t, uint32_t) override {}
    void WriteDocument(CDbImage& image, CDbDatabase* document, CDbExportOptions& options, IRkOutputStream& stream,
                       CProgressIndicator* progress) override;
    bool IsEnabled() const override { return true; }

    static constexpr uint32_t kDisplayNameId = 10823;

private:
    CGifWriter() = default;
};
