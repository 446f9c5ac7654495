#pragma once

#include "codecs/image_reader.h"
#include "codecs/image_writer.h"

struct jpeg_decompress_struct;
struct FPoint;

// The JPEG codecs over libjpeg with the library's own quality tables
// (jpeg_quality.h), the selective encoder (jpeg_selective_encoder.h) and RGB
// output from every colour space (jpeg_rgb_output.h). Host streams are read
// and written through 4096-byte buffers (jpeg_stream_io.h).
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
    // The file as an image of (0, 0, width, height), opaque, or null when it
    // is no JPEG or reading fails; EOutOfMem propagates, also for an image
    // beyond the pixel budget. With options: format JPEG, full colour, the
    // estimated quality, the progressive flag and the subsampling
    // permission. With a resolution: the JFIF density in dots per inch when
    // between 10 and 3000 (both excluded), else 72.
    TRkPtr<CDbImage> ReadImageWithOptions(IRkInputStream& stream, CImageResolution* resolution,
                                          CDbExportOptions* options, CProgressIndicator* progress) override;
    // Decodes into image from the truncated position (image coordinates),
    // opaque, cut to the image. Only running out of memory (or a failing
    // open of the stream) is reported; any other failure ends the read and
    // the rows already written stay.
    static void ReadIntoImage(IRkInputStream& stream, CDbImage& image, const FPoint& position,
                              CProgressIndicator* progress);

    // Whether a file may be written back subsampled: the horizontal and
    // vertical sampling factors of all its components add up to more than 6
    // (4:2:0 and 4:2:2 do, 4:4:4 and greyscale do not).
    static bool SubsamplingPermission(const jpeg_decompress_struct& info) noexcept;
    // The quality of the file's table 0 (100 without one).
    static int32_t EstimateFileQuality(const jpeg_decompress_struct& info) noexcept;

    static constexpr uint32_t kDisplayNameId = 10843;
    // The pixel budget, checked before decoding: sides within the 16-bit
    // document rectangles, and the pixels a 512 MB image holds.
    static constexpr uint32_t kMaxSide = 32767;
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 27;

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
    // The export rectangle of the image (a CDb8BitImage's, else the whole
    // image) at "JPQi" held to 1..100, with selective quality when "JSEb" is
    // set, a document is given and its kept area differs in quality. Alpha
    // below 255 is composited over white. Stream failures throw EZelErr
    // with the stream's status.
    void WriteDocument(CDbImage& image, CDbDatabase* document, CDbExportOptions& options, IRkOutputStream& stream,
                       CProgressIndicator* progress) override;
    bool IsEnabled() const override { return true; }

    static constexpr uint32_t kDisplayNameId = 10844;

private:
    CJpegWriter() = default;
};
