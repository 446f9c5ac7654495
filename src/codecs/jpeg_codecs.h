#pragma once

#include "codecs/image_reader.h"
#include "codecs/image_writer.h"

// The JPEG codec objects: identity, filters and the creation functions. The
// coding extensions they build on are in jpeg_selective_encoder.h and
// jpeg_rgb_output.h; reading files into images and documents and writing
// export images come with the quality tables and the stream source and
// destination, and until then throw EInternalError rather than answer
// "not a JPEG".
class CJpegReader final : public CRkObject, public IReader {
public:
    // The only reference; EOutOfMem when allocation fails.
    static TRkPtr<IReader> Create();

    uint16_t GetFormatId() const override { return UImageCodecs::kJpegFormatId; }
    TRkPtr<CRkString> GetFileFilter() const override;     // "*.jpg;*.jpe;*.jpeg"
    TRkPtr<CRkString> GetDisplayName() const override;    // string 10843
    uint32_t GetTypeCode() const override { return UImageCodecs::kJpegTypeCode; }
    TRkPtr<CDbDatabase> ImportDocument(IRkInputStream& stream, uint32_t, uint32_t, uint32_t,
                                       CProgressIndicator* progress) override;
    bool AcceptsExtension(const char16_t* fileName) const override;   // ".jpg", ".jpe", ".jpeg"
    bool AcceptsTypeCode(uint32_t code) const override { return code == UImageCodecs::kJpegTypeCode; }
    // QueryImageSize stays the base's: both flags false for every file.
    TRkPtr<CDbImage> ReadImage(IRkInputStream& stream, const FRect& bounds) override;
    bool CanReadImages() const override { return true; }
    bool IsEnabled() const override { return true; }
    TRkPtr<CDbImage> ReadImageWithOptions(IRkInputStream& stream, CImageResolution* resolution,
                                          CDbExportOptions* options, CProgressIndicator* progress) override;

    static constexpr uint32_t kDisplayNameId = 10843;

private:
    CJpegReader() = default;
};

class CJpegWriter final : public CRkObject, public IWriter {
public:
    // The only reference; EOutOfMem when allocation fails.
    static TRkPtr<IWriter> Create();

    uint16_t GetFormatId() const override { return UImageCodecs::kJpegFormatId; }
    uint32_t GetCreatorCode() const override { return UImageCodecs::kCreatorCode; }
    uint32_t GetTypeCode() const override { return UImageCodecs::kJpegTypeCode; }
    uint32_t GetFileTypeCode() const override { return UImageCodecs::kJpegTypeCode; }
    TRkPtr<CRkString> GetFileFilter() const override;     // "*.jpg"
    TRkPtr<CRkString> GetDisplayName() const override;    // string 10844
    void ReservedHook(uint32_t, uint32_t, uint32_t) override {}
    void WriteDocument(CDbImage& image, CDbDatabase* document, CDbExportOptions& options, IRkOutputStream& stream,
                       CProgressIndicator* progress) override;
    bool IsEnabled() const override { return true; }

    static constexpr uint32_t kDisplayNameId = 10844;

private:
    CJpegWriter() = default;
};
