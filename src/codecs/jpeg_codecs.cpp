/*
 * Reads JPEG files into images or new documents through libjpeg, and writes images as JPEG through
 * CJpegSelectiveEncoder. Reads go through Decode, which opens the stream, owns the decoder state
 * and hands the header and then the RGB rows to a sink; one sink builds a new image, the other
 * paints into an existing one. libjpeg failures jump back into RunDecode and become exceptions in
 * Decode, after the libjpeg frames are gone. The writer settles qualities, tables and an optional
 * mask first, then feeds flattened rows to the encoder and turns to the output stream last.
 */
#include "codecs/jpeg_codecs.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "codecs/jpeg_quality.h"
#include "codecs/jpeg_rgb_output.h"
#include "codecs/jpeg_selective_encoder.h"
#include "codecs/jpeg_stream_io.h"
#include "codecs/palette/indexed_image.h"
#include "document/alias.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_line_access.h"
#include "document/bitmap/image_utils.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/layer.h"
#include "document/render/render_params.h"
#include "document/root_elem.h"
#include "document/text/text.h"
#include "framework/containers/dict.h"
#include "framework/containers/enumeration.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/streams/resources.h"
#include "framework/streams/rk_stream.h"
#include "raster/mask.h"
#include "raster/mask_line_access.h"

namespace {

// White with alpha 0: it counts as empty where a mask is taken from alpha, and OverWhite turns it
// into plain white.
constexpr uint32_t kBlankPixel = 0x00FFFFFF;
constexpr uint32_t kLayerNameId = 10511;

void Advance(CProgressIndicator* progress, int32_t steps) {
    if (progress != nullptr)
        progress->SetPosition(progress->GetPosition() + steps);
}

// What a decode does with the header and the rows; it may throw (it runs in
// the decoding frame, never inside libjpeg).
class CDecodeSink {
public:
    // After the header, before decoding starts; false stops the read.
    virtual bool OnHeader(const jpeg_decompress_struct& info) = 0;
    // rgb holds three bytes a pixel and its buffer is reused for the next row, so a sink must copy
    // what it keeps.
    virtual void OnRow(uint32_t y, const uint8_t* rgb, uint32_t width) = 0;

protected:
    // Protected and not virtual, so a sink cannot be deleted through this base.
    ~CDecodeSink() = default;
};

// Kept on the heap by Decode, so the error and decoder state stay valid after a jump out of
// libjpeg and can still be read and freed there.
struct CDecodeJob {
    CJpegErrorManager error;
    jpeg_decompress_struct info;
};

// False when libjpeg failed. Everything libjpeg allocates lives in its
// pools, which the caller's jpeg_destroy_decompress frees.
bool RunDecode(CDecodeJob& job, IZelStream& stream, CDecodeSink& sink) {
    jpeg_decompress_struct& info = job.info;
    // A libjpeg error lands here a second time with a nonzero value. This frame holds just
    // references, pointers and integers, so the jump skips no destructor; keep it that way when
    // adding locals.
    if (setjmp(job.error.jump))
        return false;
    jpeg_create_decompress(&info);
    // The memory manager exists only once jpeg_create_decompress has run, so the limit cannot be
    // set earlier.
    info.mem->max_memory_to_use = UJpegCodec::kMemoryLimit;
    UJpegSource::Install(&info, stream);
    jpeg_read_header(&info, TRUE);
    if (!sink.OnHeader(info))
        return true;
    // jpeg_read_header fills in a default output space and jpeg_start_decompress derives
    // output_components from the final one, so the choice belongs between the two.
    info.out_color_space = UJpegRgbOutput::OutputSpaceFor(info.jpeg_color_space);
    jpeg_start_decompress(&info);
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&info);
    // output_width and output_components are settled by jpeg_start_decompress. This row holds the
    // decoder's own layout, four bytes a pixel for CMYK for instance, while the second one is
    // always three.
    JSAMPARRAY row =
        (*info.mem->alloc_sarray)(common, JPOOL_IMAGE, info.output_width * JDIMENSION(info.output_components), 1);
    JSAMPARRAY rgb = (*info.mem->alloc_sarray)(common, JPOOL_IMAGE, info.output_width * 3, 1);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, because jpeg_read_scanlines moves output_scanline on.
        const uint32_t y = info.output_scanline;
        // Leaving early means rows are missing; jpeg_finish_decompress then raises an error, which
        // ends in the setjmp branch and makes the read fail.
        if (jpeg_read_scanlines(&info, row, 1) != 1)
            break;
        UJpegRgbOutput::ConvertRowToRgb(info.out_color_space, row[0], rgb[0], info.output_width);
        sink.OnRow(y, rgb[0], info.output_width);
    }
    jpeg_finish_decompress(&info);
    return true;
}

// Opens the input stream's host stream, decodes through the sink and closes
// the stream after a whole read. libjpeg's failures throw as
// UJpegCodec::ThrowFailure says; the sink's throws pass on.
void Decode(IRkInputStream& input, CDecodeSink& sink) {
    const TZelPtr<IZelStream> stream = input.GetStream();
    if (const uint32_t status = stream->Open(kZelOpenRead, kZelAccessStream))
        throw EZelErr(status);
    CDecodeJob* job = new (std::nothrow) CDecodeJob{};
    if (job == nullptr)
        ThrowOutOfMemory();
    // Frees the decoder and the job on each way out, including a throw from the sink. The job was
    // value-initialised, so destroying it is valid even if creation never got far.
    struct CJobGuard {
        CDecodeJob* job;
        ~CJobGuard() {
            jpeg_destroy_decompress(&job->info);
            delete job;
        }
    } guard{job};
    // Must come before RunDecode, since jpeg_create_decompress can already report an error through
    // this manager.
    UJpegCodec::InstallErrorManager(*reinterpret_cast<j_common_ptr>(&job->info), job->error);
    if (!RunDecode(*job, *stream.Get(), sink))
        UJpegCodec::ThrowFailure(job->error);
    stream->Close();
}

// The sizes a reader takes on before decoding: document rectangles are
// 16-bit and every pixel is held in memory.
void CheckPixelBudget(const jpeg_decompress_struct& info) {
    // The product is formed in 64 bits so it cannot wrap below the limit. Exceeding a limit is
    // reported as lack of memory, which the readers pass on instead of answering null.
    if (info.image_width > CJpegReader::kMaxSide || info.image_height > CJpegReader::kMaxSide ||
        uint64_t(info.image_width) * info.image_height > CJpegReader::kMaxPixels)
        ThrowOutOfMemory();
}

// Packs alpha, red, green, blue from the high byte down: 10, 20, 30 becomes 0xFF0A141E.
uint32_t OpaquePixel(const uint8_t* rgb) noexcept {
    return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

std::vector<uint32_t> MakeRow(size_t width) {
    try {
        return std::vector<uint32_t>(width);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

// Decodes into a new image at the origin and reports what the header says through the optional
// resolution and options. Both are filled in before the rows arrive, so they may have changed even
// when the decode later fails.
class CImageSink final : public CDecodeSink {
public:
    CImageSink(CImageResolution* resolution, CDbExportOptions* options, CProgressIndicator* progress)
        : m_resolution(resolution), m_options(options), m_progress(progress) {}

    bool OnHeader(const jpeg_decompress_struct& info) override {
        CheckPixelBudget(info);
        if (m_options != nullptr) {
            m_options->jpegSubsampling = CJpegReader::SubsamplingPermission(info) ? 1 : 0;
            m_options->jpegQuality = int16_t(CJpegReader::EstimateFileQuality(info));
            // Only the progressive bit is set or cleared; the other flags of the caller stay as
            // they were.
            if (info.progressive_mode)
                m_options->flagsA |= CDbExportOptions::kProgressiveJpeg;
            else
                m_options->flagsA &= uint8_t(~CDbExportOptions::kProgressiveJpeg);
        }
        // Created after the budget check, so an oversized header costs no pixel memory.
        m_image = CDbImage::Create(IRect{0, 0, int32_t(info.image_width), int32_t(info.image_height)}, kBlankPixel);
        m_lines.SetImage(m_image);
        m_row = MakeRow(info.image_width);
        if (m_resolution != nullptr) {
            // Density unit 1 is dots per inch. Values from 11 to 2999 are taken as they are; a
            // density in another unit or outside that range gives 72.
            const bool inches = info.density_unit == 1 && info.X_density > 10 && info.X_density < 3000;
            m_resolution->dotsPerInch = inches ? float(info.X_density) : 72.0f;
            m_resolution->reserved = 0;
        }
        return true;
    }
    void OnRow(uint32_t y, const uint8_t* rgb, uint32_t width) override {
        for (uint32_t x = 0; x < width; ++x)
            m_row[x] = OpaquePixel(rgb + 3 * size_t(x));
        m_lines.WriteLine(int32_t(y), m_row.data(), 0, int32_t(width));
        Advance(m_progress, 1);
    }
    TRkPtr<CDbImage> TakeImage() { return m_image; }

private:
    CImageResolution* m_resolution;
    CDbExportOptions* m_options;
    CProgressIndicator* m_progress;
    TRkPtr<CDbImage> m_image;
    CImageLineAccessor m_lines;
    std::vector<uint32_t> m_row;
};

// Rows into an existing image from a position, cut to the image.
class CIntoImageSink final : public CDecodeSink {
public:
    CIntoImageSink(CDbImage& image, int32_t left, int32_t top, CProgressIndicator* progress)
        : m_image(&image), m_left(left), m_top(top), m_progress(progress), m_lines(TRkPtr<CDbImage>(&image)) {}

    bool OnHeader(const jpeg_decompress_struct& info) override {
        CheckPixelBudget(info);
        m_row = MakeRow(info.image_width);
        return true;
    }
    void OnRow(uint32_t y, const uint8_t* rgb, uint32_t width) override {
        for (uint32_t x = 0; x < width; ++x)
            m_row[x] = OpaquePixel(rgb + 3 * size_t(x));
        const IRect& bounds = m_image->GetPixelBounds();
        // Turns document coordinates into row and column indexes of the image, in 64 bits so that
        // extreme positions do not overflow.
        const int64_t line = int64_t(m_top) + y - bounds.top;
        int64_t start = int64_t(m_left) - bounds.left;
        int64_t skip = 0;
        // Columns left of the image are skipped in the source: with m_left 4, bounds.left 10 and
        // width 100, start is -6, so 6 pixels are dropped and 94 are written from column 0.
        if (start < 0) {
            skip = -start;
            start = 0;
        }
        // Drops rows above the image or wholly to its left, and keeps the narrowing casts in
        // range. The right and bottom edges are not tested here; that cut rests with WriteLine.
        if (line >= 0 && line <= INT32_MAX && skip < int64_t(width) && start <= INT32_MAX)
            m_lines.WriteLine(int32_t(line), m_row.data() + skip, int32_t(start), int32_t(int64_t(width) - skip));
        // Progress counts a third of the width for each decoded row, even one that was cut away,
        // whereas CImageSink counts one step a row.
        Advance(m_progress, int32_t(width / 3));
    }

private:
    CDbImage* m_image;
    int32_t m_left;
    int32_t m_top;
    CProgressIndicator* m_progress;
    CImageLineAccessor m_lines;
    std::vector<uint32_t> m_row;
};

}  // namespace

TRkPtr<IReader> CJpegReader::Create() { return RkAdopt(new (std::nothrow) CJpegReader()); }

TRkPtr<CRkString> CJpegReader::GetFileFilter() const {
    static const TRkPtr<CRkString> filter = CRkString::FromLiteral(u"*.jpg;*.jpe;*.jpeg");
    return filter;
}

TRkPtr<CRkString> CJpegReader::GetDisplayName() const { return URkResource::LoadString(nullptr, kDisplayNameId); }

// Three components sampled 1x1 add up to 6 and give false; a first component of 2x2 with two of
// 1x1 adds up to 8 and gives true, as does 2x1 with 7.
bool CJpegReader::SubsamplingPermission(const jpeg_decompress_struct& info) noexcept {
    int32_t sum = 0;
    for (int c = 0; c < info.num_components; ++c)
        sum += info.comp_info[c].h_samp_factor + info.comp_info[c].v_samp_factor;
    return sum > 6;
}

int32_t CJpegReader::EstimateFileQuality(const jpeg_decompress_struct& info) noexcept {
    const JQUANT_TBL* table = info.quant_tbl_ptrs[0];
    if (table == nullptr)
        return UJpegQuality::EstimateQuality(nullptr);
    uint16_t zigzag[UJpegQuality::kTableSize];
    // libjpeg stores the table in natural order and the estimator takes zigzag order; zigzag index
    // 2, for example, is natural index 8.
    for (int i = 0; i < UJpegQuality::kTableSize; ++i)
        zigzag[i] = table->quantval[UJpegQuality::kZigzagToNatural[i]];
    return UJpegQuality::EstimateQuality(zigzag);
}

TRkPtr<CDbDatabase> CJpegReader::ImportDocument(IRkInputStream& stream, uint32_t, uint32_t, uint32_t,
                                                CProgressIndicator* progress) {
    try {
        CDbExportOptions options;
        options.format = CDbExportOptions::kFormatJpeg;
        options.colorMode = 1;
        CImageResolution resolution;
        const TRkPtr<CDbImage> image = ReadImageWithOptions(stream, &resolution, &options, progress);
        // Thrown inside the try, so a file without an image leaves through the handlers below and
        // the caller gets null.
        if (!image)
            throw ENotMyType();
        const IRect& bounds = image->GetPixelBounds();
        const FRect canvas{0.0f, 0.0f, float(bounds.right - bounds.left), float(bounds.bottom - bounds.top)};
        const DbResolution documentResolution{resolution.dotsPerInch, resolution.reserved};
        const TRkPtr<CDbDatabase> document =
            CDbDatabase::CreateDocument(&canvas, &documentResolution, TRkPtr<CRkDict>(), kBlankPixel);
        const TRkPtr<CDbRootElem> root = document->GetRoot();
        // A new document brings its normal layer; the picture becomes its
        // content, so the document holds one layer.
        TRkPtr<CDbLayer> layer = root->GetFirstNormalLayer();
        if (!layer) {
            layer = CDbLayer::Create(URkResource::LoadString(nullptr, kLayerNameId), 1, 1);
            root->AddLayer(layer);
        }
        // Also needed for the layer the document brought along, which has not been given this name
        // yet.
        layer->SetName(URkResource::LoadString(nullptr, kLayerNameId));
        layer->SetFrameCount(1);
        layer->SetVisibleInAllFrames(1);
        layer->GetCel(0)->InsertChildAt(image, CDbElement::kAppendIndex);
        // The document keeps the quality, subsampling and progressive setting found in the file,
        // available to a later export.
        document->SetExportOptions(&options, 0);
        return document;
    } catch (const EOutOfMem&) {
        // These clauses must stand ahead of the EZelErr one, so that lack of memory or disk space
        // reaches the caller and is not mistaken for a file of another format.
        throw;
    } catch (const EDiskFull&) {
        throw;
    } catch (const EZelErr&) {
        return nullptr;
    }
}

bool CJpegReader::AcceptsExtension(const char16_t* fileName) const {
    return UImageCodecs::EndsWithNoCase(fileName, u".jpg") || UImageCodecs::EndsWithNoCase(fileName, u".jpe") ||
           UImageCodecs::EndsWithNoCase(fileName, u".jpeg");
}

// The box is ignored and the image comes back whole; ReadImageTransformed does its own scaling
// afterwards.
TRkPtr<CDbImage> CJpegReader::ReadImage(IRkInputStream& stream, const FRect&) {
    return ReadImageWithOptions(stream, nullptr, nullptr, nullptr);
}

TRkPtr<CDbImage> CJpegReader::ReadImageWithOptions(IRkInputStream& stream, CImageResolution* resolution,
                                                   CDbExportOptions* options, CProgressIndicator* progress) {
    if (options != nullptr) {
        options->format = CDbExportOptions::kFormatJpeg;
        options->colorMode = 1;
    }
    CImageSink sink(resolution, options, progress);
    try {
        Decode(stream, sink);
    } catch (const EOutOfMem&) {
        throw;
    } catch (const EZelErr&) {
        // A decode that fails midway gives no image, even if rows were already written;
        // ReadIntoImage differs in this.
        return nullptr;
    }
    return sink.TakeImage();
}

void CJpegReader::ReadIntoImage(IRkInputStream& stream, CDbImage& image, const FPoint& position,
                                CProgressIndicator* progress) {
    // Fractions are cut toward zero, so -2.7 becomes -2 and 2.7 becomes 2.
    CIntoImageSink sink(image, int32_t(std::trunc(position.x)), int32_t(std::trunc(position.y)), progress);
    try {
        Decode(stream, sink);
    } catch (const EOutOfMem&) {
        throw;
    } catch (const EZelErr&) {
        // The rows already written stay.
    }
}

TRkPtr<IWriter> CJpegWriter::Create() { return RkAdopt(new (std::nothrow) CJpegWriter()); }

TRkPtr<CRkString> CJpegWriter::GetFileFilter() const {
    static const TRkPtr<CRkString> filter = CRkString::FromLiteral(u"*.jpg");
    return filter;
}

TRkPtr<CRkString> CJpegWriter::GetDisplayName() const { return URkResource::LoadString(nullptr, kDisplayNameId); }

namespace {

// The high-quality mask of selective quality, null when there is none:
// the painted mask (its inverse when the selective quality is the lower
// one) united with the kept text and symbol instances, which always get the
// higher quality.
TRkPtr<CDbMask> BuildHighQualityMask(CDbDatabase& document, const CDbExportOptions& options, int32_t q,
                                     int32_t qs) {
    const TRkPtr<CDbRootElem> root = document.GetRoot();
    if (!root)
        return nullptr;
    const FRect& canvas = root->GetCanvasRect();
    // Rounded outward so that partly covered edge pixels belong to the mask: 0.5 to 99.2 becomes 0
    // to 100.
    const FRect outward{std::floor(canvas.left), std::floor(canvas.top), std::ceil(canvas.right),
                        std::ceil(canvas.bottom)};
    IRect canvasRect;
    UGeom::FloatRectToIntRect(canvasRect, outward);
    // Stays null until a wanted element turns up, which is how the end of the function knows
    // whether anything was kept.
    TRkPtr<CDbImage> kept;
    if (options.selectiveKeepsText || options.selectiveKeepsButtons) {
        const TRkPtr<IEnumeration> elements = root->CollectElementsForMask(false, root->GetFrameCount());
        while (elements->HasMoreElements()) {
            const TRkPtr<CDbElement> element = RkCast<CDbElement>(elements->Next());
            if (!element)
                continue;
            // The casts serve as type tests: text counts under one option, symbol instances under
            // the other.
            const bool wanted = (options.selectiveKeepsText && RkCast<CDbText>(element)) ||
                                (options.selectiveKeepsButtons && RkCast<CDbAlias>(element));
            if (!wanted)
                continue;
            if (!kept)
                kept = CDbImage::Create(canvasRect, kBlankPixel);
            CRenderParams params(canvasRect, kept, nullptr, nullptr, nullptr, 0, nullptr, 1, 255);
            element->Render(params);
        }
    }
    TRkPtr<CDbMask> mask;
    if (const TRkPtr<CDbMask> painted = root->GetSelectiveJpegMask()) {
        // With q 80 and qs 40 the painted area is the poorer one, so the high mask is everything
        // except it. With q 60 and qs 90 the painted area itself is the high mask.
        if (qs <= q)
            mask = CDbMask::Create(canvasRect, 255)->Subtract(painted.Get());
        else
            mask = CDbMask::Create(canvasRect, 0)->Unite(painted.Get());
    }
    if (kept) {
        if (!mask)
            mask = CDbMask::Create(canvasRect, 0);
        // Bit 24 is where alpha starts in a pixel, and the image began with alpha 0, so what joins
        // the mask is what the elements rendered.
        mask = mask->Unite(UImageUtils::CreateMaskFromComponent(*kept, 24, 0, canvasRect).Get());
    }
    return mask;
}

// A pixel over white by its alpha: t = (c - 255) a + 65,153, (t + (t >> 8)) >> 8.
uint8_t OverWhite(uint32_t channel, uint32_t alpha) noexcept {
    // 65,153 is 255 * 255 + 128, white plus a rounding half, and the shifts divide by 255. Black
    // at alpha 128 gives t = 32,513 and the result 127; at alpha 0 any channel gives 255. t never
    // falls below 128, so no negative value is shifted.
    const int32_t t = (int32_t(channel) - 255) * int32_t(alpha) + 65153;
    return uint8_t((t + (t >> 8)) >> 8);
}

}  // namespace

void CJpegWriter::WriteDocument(CDbImage& image, CDbDatabase* document, CDbExportOptions& options,
                                IRkOutputStream& stream, CProgressIndicator* progress) {
    const IRect& pixels = image.GetPixelBounds();
    const int32_t imageWidth = pixels.right - pixels.left;
    IRect exportRect{0, 0, imageWidth, pixels.bottom - pixels.top};
    // An indexed image names its own export rectangle, which may differ from its pixel bounds;
    // other images are exported whole.
    if (const auto* indexed = dynamic_cast<const CDb8BitImage*>(&image)) {
        const FRect rect = indexed->GetExportRect();
        exportRect = IRect{int32_t(rect.left), int32_t(rect.top), int32_t(rect.right), int32_t(rect.bottom)};
    }
    if (exportRect.right <= exportRect.left || exportRect.bottom <= exportRect.top)
        throw EBadParam();
    const int32_t q = options.jpegQuality;
    const int32_t qs = options.selectiveQuality;

    TRkPtr<CDbMask> highMask;
    if (options.selectiveEnabled && document != nullptr)
        highMask = BuildHighQualityMask(*document, options, q, qs);
    // Equal qualities leave nothing to tell apart, so the mask is then ignored and the file is
    // coded plainly.
    const bool selective = highMask && q != qs;
    // The tables are made for the higher quality; the lower one enters through the selective
    // parameters further down.
    int32_t coding = selective ? std::max(q, qs) : q;
    coding = std::clamp(coding, 1, 100);

    CJpegEncodeSettings settings;
    settings.width = uint32_t(exportRect.right - exportRect.left);
    settings.height = uint32_t(exportRect.bottom - exportRect.top);
    uint32_t luminance[UJpegQuality::kTableSize], chrominance[UJpegQuality::kTableSize];
    UJpegQuality::MakeTables(coding, luminance, chrominance);
    for (int i = 0; i < UJpegQuality::kTableSize; ++i) {
        // The reverse of the reader's reordering: MakeTables answers in zigzag order and the
        // settings hold natural order.
        settings.luminanceTable[UJpegQuality::kZigzagToNatural[i]] = luminance[i];
        settings.chrominanceTable[UJpegQuality::kZigzagToNatural[i]] = chrominance[i];
    }
    // The option's range 0 to 7 becomes 0 to 112 in steps of 16, so 3 gives 48.
    settings.smoothing = std::clamp<int32_t>(options.jpegSmoothing, 0, 7) * 16;
    if (selective) {
        const UJpegQuality::CSelectiveParameters parameters =
            UJpegQuality::ComputeSelective(coding, std::min(q, qs));
        settings.multiplier = parameters.multiplier;
        settings.fraction = parameters.fraction;
    }
    // Above 85 the request for subsampling is overruled. The test uses the higher quality, so q 60
    // with qs 90 is coded without it.
    settings.subsample = options.jpegSubsampling != 0 && coding <= 85;
    settings.progressive = (options.flagsA & CDbExportOptions::kProgressiveJpeg) != 0;
    // The flag named for palette optimising switches on Huffman optimising when the format is
    // JPEG.
    settings.optimiseHuffman = (options.flagsA & CDbExportOptions::kOptimizePalette) != 0;
    if (document != nullptr) {
        const DbResolution resolution = document->GetResolution();
        // Units 1 is converted from dots per centimetre: 118 becomes 299.72 and is cut to 299.
        // Other units pass unchanged.
        const double dpi = resolution.units == 1 ? double(resolution.value) * 2.54 : double(resolution.value);
        // The density must fit 16 bits, and converting a NaN or infinity to an integer is
        // undefined, so those become 72.
        const double density = std::isfinite(dpi) ? std::clamp(std::trunc(dpi), 0.0, 65535.0) : 72.0;
        settings.xDensity = settings.yDensity = uint16_t(density);
    }
    CJpegSelectiveEncoder encoder(settings);

    TRkPtr<ICompEnumerator> maskRows;
    std::vector<uint8_t> maskRow;
    if (selective) {
        // document and root cannot be null here: a selective run needs a mask, and
        // BuildHighQualityMask returns none without a root.
        const TRkPtr<CDbRootElem> root = document->GetRoot();
        const FRect& canvas = root->GetCanvasRect();
        // The mask lies in canvas coordinates, so image row 0 is canvas.top. The strip starts at
        // the first exported row but spans the full image width.
        maskRows = highMask->CreateCompEnumerator(FRect{canvas.left, canvas.top + float(exportRect.top),
                                                        canvas.left + float(imageWidth),
                                                        canvas.top + float(exportRect.bottom)});
        try {
            maskRow.assign(size_t(imageWidth), 0);
        } catch (const std::bad_alloc&) {
            ThrowOutOfMemory();
        }
    }
    const TRkPtr<CDbImage> held(&image);
    CImageLineAccessor lines(held);
    std::vector<uint32_t> row = MakeRow(size_t(imageWidth));
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(size_t(settings.width) * 3);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    for (int32_t y = exportRect.top; y < exportRect.bottom; ++y) {
        // Cleared before the read so that pixels ReadLine leaves alone come out white and not as
        // the previous row.
        std::fill(row.begin(), row.end(), kBlankPixel);
        lines.ReadLine(y, row.data(), 0, imageWidth);
        for (int32_t x = exportRect.left; x < exportRect.right; ++x) {
            // Columns of the export rectangle past the right edge of the image count as blank and
            // so become white.
            const uint32_t pixel = x < imageWidth ? row[size_t(x)] : kBlankPixel;
            const uint32_t alpha = pixel >> 24;
            uint8_t* out = rgb.data() + 3 * size_t(x - exportRect.left);
            for (int c = 0; c < 3; ++c) {
                // c runs over red, green and blue at shifts 16, 8 and 0, the byte order the
                // encoder gets.
                const uint32_t channel = (pixel >> (16 - 8 * c)) & 0xFF;
                out[c] = alpha == 255 ? uint8_t(channel) : OverWhite(channel, alpha);
            }
        }
        const uint8_t* mask = nullptr;
        if (selective) {
            std::fill(maskRow.begin(), maskRow.end(), 0);
            // Called once for each exported row, in step with y, so the mask rows stay aligned
            // with the pixels.
            maskRows->ReadRow(maskRow.data());
            // The mask row starts at image column 0 while rgb starts at exportRect.left, hence the
            // offset.
            mask = maskRow.data() + exportRect.left;
        }
        encoder.WriteScanline(rgb.data(), mask);
        // A third of the image width, rounded up: 100 pixels count as 34 steps.
        Advance(progress, (imageWidth + 2) / 3);
    }
    // The output stream is first used here, after the last row, so a throw during the loop leaves
    // it without partial data.
    const TZelPtr<IZelStream> host = stream.GetStream();
    encoder.FinishInto(*host.Get());
}
