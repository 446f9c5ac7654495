#pragma once

#include <vector>

#include "codecs/image_reader.h"
#include "codecs/image_writer.h"
#include "framework/core/object.h"

class CDbFrameInfo;

// The GIF codec objects. The reader decodes frames into images and whole
// GIFs into documents; the writer waits for the palettised image and throws
// EInternalError until then.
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
    // Caps on one file: frames, and decoded pixels over all frames. Past
    // either the frame list ends at the last whole frame.
    static constexpr size_t kMaxFrames = 65535;
    static constexpr uint64_t kMaxTotalPixels = uint64_t(1) << 31;

    // The frames of the GIF in the stream (only the first with firstOnly),
    // their records, the export options they imply, the loop count (-1 with
    // no loop block) and the logical screen. ENotMyType when the header or
    // the first frame is damaged; a damaged later frame ends the list. A
    // first frame without area comes back as a null image.
    // EOutOfMem propagates.
    static std::vector<TRkPtr<CDbImage>> ReadFrames(IRkInputStream& stream,
                                                    std::vector<TRkPtr<CDbFrameInfo>>& records,
                                                    CDbExportOptions& options, int32_t& loopCount, bool firstOnly,
                                                    FRect& screen);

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

namespace UImageCodecs {
// "*.gif", one interned string for the reader and the writer.
TRkPtr<CRkString> GifFilter();
}  // namespace UImageCodecs
