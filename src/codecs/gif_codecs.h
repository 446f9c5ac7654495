#pragma once

#include <memory>
#include <vector>

#include "codecs/gif_lzw_decoder.h"
#include "codecs/gif_lzw_encoder.h"
#include "codecs/image_reader.h"
#include "codecs/image_writer.h"
#include "document/export/export_options.h"
#include "framework/core/object.h"

class CDb8BitImage;
class CDbFrameInfo;
class CDbRootElem;
struct CExportRectScale;

// The GIF codec objects. The reader decodes frames into images and whole
// GIFs into documents; the writer writes a palettised image as one GIF, or
// every frame of an animated document as an animated GIF.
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

// What the writer encodes a file with: the colour map, the screen and the
// frame geometry, and the header table of the file being written.
struct CGifWriteContext {
    CGifFrameSettings frame;
    CGifHeaderTable header;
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
    // The image must be a CDb8BitImage whose palette is the file's and the
    // document must be given (EBadParam otherwise). Format 4 with more than
    // one document frame writes an animation, rendering each frame and
    // reducing it to the shared palette; anything else writes the image
    // alone. Stream failures raise EZelErr with the host status, a short
    // write ENotMyType; a frame that fails is closed before the failure
    // leaves. One write at a time.
    void WriteDocument(CDbImage& image, CDbDatabase* document, CDbExportOptions& options, IRkOutputStream& stream,
                       CProgressIndicator* progress) override;
    bool IsEnabled() const override { return true; }

    // The writer's current rectangle of the image as one frame, with the
    // context's geometry and colours. No comment extension is ever written.
    void WriteFrame(CGifWriteContext& context, CDb8BitImage& image, IRkOutputStream& stream, bool comment);

    static constexpr uint32_t kDisplayNameId = 10823;
    static constexpr int32_t kSingleImageDelay = 20;
    static constexpr int32_t kSingleImageDisposal = 1;
    // The colour of the unused slot just past the palette.
    static constexpr uint8_t kSpareSlotRgb[3] = {0xFE, 0x01, 0x02};

private:
    CGifWriter() = default;

    struct CFrameSettings {
        int32_t delay;
        int32_t disposal;
        bool included;
    };
    CFrameSettings FrameSettingsOf(int32_t frame, bool transparencyDeclared) const;
    void SetColourMap(CGifWriteContext& context, CDb8BitImage& image);
    void SetRectangle(const FRect& rect) noexcept;
    void WriteAnimation(CGifWriteContext& context, CDb8BitImage& image, CDbDatabase& document,
                        IRkOutputStream& stream, CProgressIndicator* progress, bool transparencyDeclared);
    TRkPtr<CDb8BitImage> RenderFrame(CDbDatabase& document, CDbRootElem& root, int32_t frame, CDb8BitImage& given,
                                     const CExportRectScale& scale, bool scaled, uint32_t background,
                                     CProgressIndicator* progress);

    // Rows [first row, end row) and columns [first column, end column) of
    // the image are written.
    int32_t m_firstRow = 0, m_firstColumn = 0, m_endRow = 0, m_endColumn = 0;
    int32_t m_rowLength = 0, m_imageHeight = 0;
    bool m_transparent = false;
    int32_t m_transparentIndex = -1;
    bool m_animation = false;
    bool m_interlace = false;
    bool m_firstFrame = true;
    // Written for alpha-0 pixels; -1 sends them through the palette lookup.
    int32_t m_clearPixelIndex = -1;
    int32_t m_delay = 0;
    int32_t m_disposal = 0;
    int32_t m_previousDisposal = 1;
    int32_t m_colourCount = 0;
    // While an animation is written: the image whose palette is the file's
    // colour map, which answers every frame's index lookups.
    CDb8BitImage* m_paletteImage = nullptr;
    CDbExportOptions m_options;
};

// One frame as a preview reads it back: its place on the screen, the
// colours it uses, its control values and its indexes in display order.
struct CGifPreviewFrame {
    uint32_t left = 0, top = 0, width = 0, height = 0;
    CGifColourTable colours;     // the local table, else the global one
    int32_t transparentIndex = -1;
    uint32_t delay = 0, disposal = 0;
    std::vector<uint8_t> indices;  // width x height
};

// A GIF decoding context held open over a stream, for a preview that reads
// back a GIF written before. The header is not read at creation.
class CGifFrameReader final : public CRkObject {
public:
    // Keeps the stream. EOutOfMem when allocation fails.
    static TRkPtr<CGifFrameReader> Create(TRkPtr<IRkInputStream> stream);

    // The next frame of the file (the header is read first, on the first
    // call); false at the trailer. ENotMyType on a damaged header or frame,
    // EOutOfMem when the frame's indexes do not fit in memory.
    bool ReadNextFrame(CGifPreviewFrame& frame);

    CGifDecodeState& GetState() noexcept { return *m_state; }
    IRkInputStream& GetStream() const noexcept { return *m_stream; }

private:
    explicit CGifFrameReader(TRkPtr<IRkInputStream> stream);

    TRkPtr<IRkObject> m_held;  // released with the reader; nothing sets it
    TRkPtr<IRkInputStream> m_stream;
    std::unique_ptr<CGifDecodeState> m_state;
    bool m_headerRead = false;
    bool m_ended = false;
};

namespace UImageCodecs {
// "*.gif", one interned string for the reader and the writer.
TRkPtr<CRkString> GifFilter();
}  // namespace UImageCodecs
