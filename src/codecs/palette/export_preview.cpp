#include "codecs/palette/export_preview.h"

#include "codecs/export_writer.h"
#include "codecs/image_reader.h"
#include "codecs/jpeg_codecs.h"
#include "codecs/palette/bogus_stream.h"
#include "codecs/palette/indexed_image.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/files/file.h"
#include "framework/streams/rk_stream.h"

namespace {

// Drops the image's temporary file; a failing delete is no failure of the
// export.
void DropTempFile(CDb8BitImage& image) noexcept {
    if (const TRkPtr<CRkFile> file = image.GetTempFile()) {
        image.SetTempFile(nullptr);
        try {
            file->DeleteFileIfExists();
        } catch (...) {
        }
    }
}

// A fresh temporary file, reserved exclusively (never deleted and created
// again under a guessable name).
TRkPtr<CRkFile> ReserveTempFile(const CRkString* suffix) { return CRkFile::CreateTemp(nullptr, suffix); }

// Writes the image into the file and answers the bytes written.
uint32_t WriteIntoFile(IWriter& writer, CDb8BitImage& image, CDbDatabase* document, CDbExportOptions& options,
                       const CRkFile& file, CProgressIndicator* progress) {
    const TRkPtr<CRkOutputStream> stream =
        CRkOutputStream::CreateForFile(file.GetPath()->GetText(), writer.GetFormatId());
    writer.WriteDocument(image, document, options, *stream, progress);
    return stream->GetEnd();
}

int32_t AsSize(uint32_t bytes) noexcept { return bytes > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(bytes); }

void RoundTripJpeg(CDb8BitImage& image, IWriter& writer, CDbExportOptions& options, CDbDatabase& document,
                   CProgressIndicator* progress) {
    static const TRkPtr<CRkString> kSuffix = CRkString::FromLiteral(u".JPG");
    TRkPtr<CRkFile> file;
    try {
        file = ReserveTempFile(kSuffix.Get());
        image.SetEncodedSize(AsSize(WriteIntoFile(writer, image, &document, options, *file, progress)));
        const TRkPtr<CRkInputStream> input = CRkInputStream::CreateFromFileWithFormatHook(
            file->GetPath()->GetText(), UImageCodecs::kJpegTypeCode, 0);
        if (!image.IsExportRectSet())
            image.ResetPixels(image.GetPixelBounds(), CDb8BitImage::kBlankColor);
        const FRect rect = image.GetExportRect();
        CJpegReader::ReadIntoImage(*input, image, FPoint{rect.left, rect.top}, progress);
    } catch (...) {
        if (file) {
            try {
                file->DeleteFileIfExists();
            } catch (...) {
            }
        }
        image.ClearExportArea();
        throw;
    }
    file->DeleteFileIfExists();
}

}  // namespace

namespace UExportColor {

void NormalizePreviewOptions(CDbExportOptions& options) noexcept {
    const bool alphaLevels =
        options.paletteType == CDbExportOptions::kPaletteAdaptive && options.format == CDbExportOptions::kFormatAlphaPalette;
    if (options.transparency == 3 && !alphaLevels)
        options.transparency = 2;
    else if (options.transparency == 2 && alphaLevels)
        options.transparency = 3;
    if (options.format == CDbExportOptions::kFormatJpeg)
        options.colorMode = 1;
    if (options.ditherAmount == 0)
        options.ditherMode = 0;
    if (options.paletteType == CDbExportOptions::kPaletteCustom && options.paletteCount < 2) {
        options.paletteType = CDbExportOptions::kPaletteAdaptive;
        options.colorLimit = 128;
    }
}

void MakeExportPreview(CDb8BitImage& image, CDbExportOptions& options, bool measure, CDbDatabase* document,
                       CProgressIndicator* progress) {
    if (image.GetTempFile() && (measure || (options.flagsB & CDbExportOptions::kPaletteCurrent) == 0))
        DropTempFile(image);
    NormalizePreviewOptions(options);
    image.SetEncodedSize(-1);
    image.AdvanceGeneration();
    if (options.colorMode == 0)
        throw EInternalError();  // the palette path waits for the palette building
    options.paletteCount = 0;
    image.SetPalette(nullptr, 0);
    if (options.format == CDbExportOptions::kFormatJpeg) {
        const TRkPtr<IWriter> writer = GetWriterForFormat(CDbExportOptions::kFormatJpeg);
        if (document != nullptr && image.IsPreviewWanted() && writer)
            RoundTripJpeg(image, *writer, options, *document, progress);
        image.SetDirty(false);
        return;
    }
    image.SetDirty(false);
    if (measure)
        MeasureExportSize(image, options, document, progress);
}

void MeasureExportSize(CDb8BitImage& image, CDbExportOptions& options, CDbDatabase* document,
                       CProgressIndicator* progress) {
    if (image.GetEncodedSize() >= 0 || image.IsDirty())
        return;
    TRkPtr<IWriter> writer;
    try {
        writer = image.GetWriter() ? image.GetWriter() : GetWriterForFormat(options.format);
    } catch (...) {
        image.SetEncodedSize(0);
        throw;
    }
    if (!writer || document == nullptr)
        return;
    const bool animated = options.format == CDbExportOptions::kFormatAnimatedGif;
    try {
        if (animated) {
            DropTempFile(image);
            image.SetTempFile(ReserveTempFile(nullptr));
            image.SetEncodedSize(
                AsSize(WriteIntoFile(*writer, image, document, options, *image.GetTempFile(), progress)));
        } else if (writer->GetFormatId() == UImageCodecs::kGifFormatId) {
            const TRkPtr<CRkFile> file = ReserveTempFile(nullptr);
            try {
                image.SetEncodedSize(AsSize(WriteIntoFile(*writer, image, document, options, *file, progress)));
            } catch (...) {
                file->DeleteFileIfExists();
                throw;
            }
            file->DeleteFileIfExists();
        } else {
            const TRkPtr<CBogusStream> stream = CBogusStream::Create();
            writer->WriteDocument(image, document, options, *stream, progress);
            image.SetEncodedSize(AsSize(stream->GetSize()));
        }
    } catch (...) {
        // A size that could not be measured is no size: the failure passes on.
        image.SetEncodedSize(0);
        if (!animated)
            DropTempFile(image);
        throw;
    }
    if (!animated)
        DropTempFile(image);
}

}  // namespace UExportColor
