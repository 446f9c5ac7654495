/*
 * Produces the final look of an export in a palettised image and finds out how many bytes the
 * written file takes. MakeExportPreview adjusts the options, marks the size as unknown and then
 * either builds a palette and remaps the pixels or copies the feeder's rows in full colour.
 * MeasureExportSize needs the dirty mark cleared first, since it turns a dirty image away.
 * ReduceToIndexed prepares one palette for an animation and records that in the options, where
 * ReduceUnusedColors and later calls look for it. Palette, pixel counts, encoded size and
 * temporary file live in the image.
 */
#include "codecs/palette/export_preview.h"

#include <cmath>
#include <string>

#include "codecs/export_writer.h"
#include "codecs/gif_codecs.h"
#include "codecs/image_reader.h"
#include "codecs/jpeg_codecs.h"
#include "codecs/palette/bogus_stream.h"
#include "codecs/palette/export_color.h"
#include "codecs/palette/indexed_image.h"
#include "codecs/palette/pixel_feeder.h"
#include "codecs/palette/variance_quantizer.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/render/render_params.h"
#include "document/root_elem.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/files/file.h"
#include "framework/geometry/geometry.h"
#include "framework/streams/resources.h"
#include "framework/streams/rk_stream.h"
#include "raster/resample_flags.h"

namespace {

constexpr uint32_t kFrameTextId = 10961;

// Drops the image's temporary file; a failing delete is no failure of the
// export.
void DropTempFile(CDb8BitImage& image) noexcept {
    // The read-back context holds the file open.
    image.SetFrameReader(nullptr);
    // The local reference keeps the file object alive after the image lets go of it, so the image
    // has forgotten the file even when the delete below throws.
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
    // The stream belongs to this call alone, so its reference is gone before the caller reopens or
    // deletes the file.
    const TRkPtr<CRkOutputStream> stream =
        CRkOutputStream::CreateForFile(file.GetPath()->GetText(), writer.GetFormatId());
    writer.WriteDocument(image, document, options, *stream, progress);
    return stream->GetEnd();
}

// A plain cast would turn a size above INT32_MAX negative, and a negative encoded size means "not
// known yet" to MeasureExportSize. 3000000000 bytes therefore become 2147483647.
int32_t AsSize(uint32_t bytes) noexcept { return bytes > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(bytes); }

int32_t PixelArea(const CDb8BitImage& image) noexcept {
    const IRect& rect = image.GetPixelRect();
    const int64_t area = int64_t(rect.right - rect.left) * (rect.bottom - rect.top);
    return area > INT32_MAX ? INT32_MAX : area < 0 ? 0 : int32_t(area);
}

// Grows the progress maximum by two thirds of area x times, held in range.
void GrowMaximum(CProgressIndicator* progress, int64_t area, int64_t times) {
    if (progress == nullptr || progress->GetAlwaysUpdate())
        return;
    // The division comes before the multiplication by times, so each pass adds the same whole
    // number: an area of 100 over 4 frames adds 66 * 4 = 264.
    const int64_t grown = int64_t(progress->GetMaximum()) + area * 2 / 3 * times;
    progress->SetMaximum(grown > INT32_MAX ? INT32_MAX : int32_t(grown));
}

// Frames count from 0 in the code and from 1 in the text, so frame 0 reads as the label followed
// by " 1". Without a label the text is the space and the number alone.
void ShowFrameText(CProgressIndicator* progress, int32_t frame) {
    if (progress == nullptr || progress->GetAlwaysUpdate())
        return;
    std::u16string text;
    if (const TRkPtr<CRkString> label = URkResource::LoadString(nullptr, kFrameTextId))
        text = label->GetText();
    text += u' ';
    for (const char c : std::to_string(int64_t(frame) + 1))
        text += char16_t(c);
    progress->SetText(CRkString::FromText(std::u16string_view(text)));
}

void RoundTripJpeg(CDb8BitImage& image, IWriter& writer, CDbExportOptions& options, CDbDatabase& document,
                   CProgressIndicator* progress) {
    static const TRkPtr<CRkString> kSuffix = CRkString::FromLiteral(u".JPG");
    // Declared outside the try block so that the handler can delete the file; it is still empty
    // there when the reservation itself failed.
    TRkPtr<CRkFile> file;
    try {
        file = ReserveTempFile(kSuffix.Get());
        // The size comes from the real file, so the JPEG branch of FullColourPath can return
        // without a measuring step.
        image.SetEncodedSize(AsSize(WriteIntoFile(writer, image, &document, options, *file, progress)));
        const TRkPtr<CRkInputStream> input = CRkInputStream::CreateFromFileWithFormatHook(
            file->GetPath()->GetText(), UImageCodecs::kJpegTypeCode, 0);
        // Without an export rectangle the whole image is blanked before decoding; with one, the
        // pixels outside it are left as they are.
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
    // The input stream went out of scope with the try block, so it no longer holds the file when
    // the delete runs.
    file->DeleteFileIfExists();
}

// The feeder's rows over the export rectangle into the image, bottom row
// first; with flattening each pixel lies over the background when that has
// alpha, else only becomes opaque.
void CopyFeederRows(CDb8BitImage& image, const CDbExportOptions& options, bool flatten, CProgressIndicator* progress) {
    CPixelFeeder* feeder = image.GetFeeder();
    if (feeder == nullptr)
        return;
    const IRect& pixels = image.GetPixelRect();
    const int32_t width = pixels.right - pixels.left;
    if (width <= 0 || pixels.bottom <= pixels.top)
        return;
    IPixelEnumerator* rows = feeder->BeginBottomUp(image.GetExportRect());
    std::vector<uint32_t> row;
    try {
        row.assign(std::max<size_t>(size_t(width), rows->GetRowBytes()), 0);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    const uint32_t background = image.GetBackground();
    // The same indicator also runs through the writer and the reader of the JPEG round trip, and
    // the rows take a smaller share there: at a width of 300 each row adds 100 for JPEG and 150
    // otherwise.
    const int32_t step = options.format == CDbExportOptions::kFormatJpeg ? width / 3 : width / 2;
    CImageLineAccessor lines{TRkPtr<CDbImage>(&image)};
    const int32_t top = pixels.top - image.GetPixelBounds().top;
    // The feeder hands out the lowest row first, so y counts down: a rectangle from 10 to 40
    // starts at y = 29. If the feeder ends early, the rows above keep their old pixels.
    for (int32_t y = pixels.bottom - pixels.top - 1; y >= 0; --y) {
        if (progress != nullptr) {
            progress->CheckCancel();
            progress->SetPosition(progress->GetPosition() + step);
        }
        const int32_t count = rows->ReadRow(row.data());
        if (count <= 0)
            break;
        if (flatten)
            for (int32_t x = 0; x < count; ++x)
                row[size_t(x)] = (background >> 24) != 0
                                     ? UExportColor::CompositeOver(row[size_t(x)], background) | 0xFF000000u
                                     : row[size_t(x)] | 0xFF000000u;
        lines.WriteLine(top + y, row.data(), pixels.left - image.GetPixelBounds().left, std::min(count, width));
    }
}

// The steps depend on each other: the palette has to exist before the remap, the remap gives the
// pixel counts, and only the finished reduction tells which of the options' slots are still in
// use.
void PalettePath(CDb8BitImage& image, CDbExportOptions& options, bool measure, CDbDatabase* document,
                 CProgressIndicator* progress) {
    try {
        image.ResetSourceSlots();
        image.BuildPalette(options, progress);
        // Gives the remap identity slots and zero counts to start from, whatever the palette build
        // left in them.
        image.ResetSourceSlots();
        image.Dither(options, progress);
        image.ResetWorkColors();
        // Copied by plain index before ReduceUnusedColors, which may sort or drop entries, after
        // which entry i need no longer come from slot i.
        for (int32_t i = 0; i < CDb8BitImage::kPaletteSize; ++i)
            options.entries[i].pixelCount = image.GetEntryState(i).pixelCount;
        image.ApplyEditedColors();
        UExportColor::ReduceUnusedColors(image, options, progress);
        // First the used slots all count as unused, then each slot that a final palette entry came
        // from is taken back. With 3 slots and entries from slots 2 and 0, only slot 1 keeps the
        // flag.
        for (int32_t i = 0; i < options.GetUsedSlotCount(); ++i)
            options.entries[i].flags |= CDbExportPaletteEntry::kUnused;
        for (int32_t i = 0; i < image.GetPaletteCount(); ++i) {
            const int16_t slot = image.GetSourceSlot(i);
            if (slot >= 0 && slot < CDbExportOptions::kPaletteSize)
                options.entries[slot].flags &= uint8_t(~CDbExportPaletteEntry::kUnused);
        }
        if (options.format == CDbExportOptions::kFormatGif && options.lossAmount > 0)
            image.RemapLossyLZW(options.lossAmount, image.GetPaletteCount(), nullptr);
        image.EnsureHasher();
    } catch (...) {
        image.SetDirty(true);
        image.ClearExportArea();
        throw;
    }
    // Has to be cleared before measuring, because MeasureExportSize returns at once for a dirty
    // image and the size would stay -1.
    image.SetDirty(false);
    if (measure)
        UExportColor::MeasureExportSize(image, options, document, progress);
}

void FullColourPath(CDb8BitImage& image, CDbExportOptions& options, bool measure, CDbDatabase* document,
                    CProgressIndicator* progress) {
    // Without a document there is no matte to ask, so mode 2 then keeps the feeder's alpha; a
    // matte that is set but not fully opaque has the same effect.
    bool flatten = options.colorMode == 1;
    if (options.colorMode == 2 && document != nullptr) {
        const CDbExportMatte matte = document->GetExportMatte();
        flatten = matte.isSet && (matte.color >> 24) == 0xFF;
    }
    try {
        CopyFeederRows(image, options, flatten, progress);
    } catch (...) {
        image.SetDirty(true);
        throw;
    }
    options.paletteCount = 0;
    image.SetPalette(nullptr, 0);
    if (options.format == CDbExportOptions::kFormatJpeg) {
        // For JPEG the size is only learned through the round trip. If the document, the writer or
        // the wish for a preview is missing, it stays unknown even when measure is set.
        const TRkPtr<IWriter> writer = UExportColor::GetWriterForFormat(CDbExportOptions::kFormatJpeg);
        if (document != nullptr && image.IsPreviewWanted() && writer)
            RoundTripJpeg(image, *writer, options, *document, progress);
        image.SetDirty(false);
        return;
    }
    image.SetDirty(false);
    if (measure)
        UExportColor::MeasureExportSize(image, options, document, progress);
}

// One frame of the document as the export sees it: rendered over the
// canvas in the canvas colour, resampled to the image's size when the image
// is scaled.
TRkPtr<CDbImage> RenderFrame(CDbDatabase& document, int32_t frame, uint32_t canvasColor, bool scaled,
                             const CDb8BitImage& image) {
    const TRkPtr<CDbRootElem> root = document.GetRoot();
    FRect outward = root->GetCanvasRect();
    UGeom::RoundRectOut(outward);
    IRect canvas;
    UGeom::FloatRectToIntRect(canvas, outward);
    TRkPtr<CDbImage> rendered = CDbImage::Create(canvas, canvasColor);
    CRenderParams params(canvas, rendered, nullptr, nullptr, nullptr, 0, nullptr, 1, 255);
    root->RenderFrameForExport(params, frame);
    if (!scaled)
        return rendered;
    FRect bounds{};
    const_cast<CDb8BitImage&>(image).GetBounds(1, bounds);
    FRect target = bounds;
    UGeom::RoundRectOut(target);
    IRect destination;
    UGeom::FloatRectToIntRect(destination, target);
    return rendered->CreateResampled(destination, UImageUtils::GetResampleFlags(UImageUtils::kResampleExport));
}

// The type is stored with the flag because ReduceToIndexed accepts a current palette only for the
// type it was built for; after a change of type the flag alone would keep an old palette in use.
void MarkBuilt(CDbExportOptions& options) noexcept {
    options.flagsB |= CDbExportOptions::kPaletteCurrent;
    options.builtPaletteType = options.paletteType;
}

}  // namespace

namespace UExportColor {

void NormalizePreviewOptions(CDbExportOptions& options) noexcept {
    const bool alphaLevels = options.paletteType == CDbExportOptions::kPaletteAdaptive &&
                             options.format == CDbExportOptions::kFormatAlphaPalette;
    if (options.transparency == 3 && !alphaLevels)
        options.transparency = 2;
    else if (options.transparency == 2 && alphaLevels)
        options.transparency = 3;
    // MakeExportPreview reads the colour mode after this call, so JPEG takes the full colour path
    // whatever mode was asked for.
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
    CPixelFeederDatabaseScope scope(image.GetFeeder(), document);
    image.SetHasTransparentPixels(false);
    // A kept file shows an earlier encoding. It goes when a new size is wanted or when the options
    // no longer mark the palette as current.
    if (image.GetTempFile() && (measure || (options.flagsB & CDbExportOptions::kPaletteCurrent) == 0))
        DropTempFile(image);
    NormalizePreviewOptions(options);
    // -1 stands for a size not known yet; with 0 or more MeasureExportSize would return without
    // measuring.
    image.SetEncodedSize(-1);
    image.AdvanceGeneration();
    image.SetSortMode(options.sortMode);
    if (options.colorMode == 0)
        PalettePath(image, options, measure, document, progress);
    else
        FullColourPath(image, options, measure, document, progress);
}

void ReduceUnusedColors(CDb8BitImage& image, CDbExportOptions& options, CProgressIndicator* progress) {
    int32_t locked = 0;
    for (const CDbExportPaletteEntry& entry : options.entries)
        if (entry.flags & CDbExportPaletteEntry::kLocked)
            ++locked;
    // With 200 entries, 10 locked and a limit of 64, 200 > 74 asks for a reduction, while 70
    // entries pass. A limit of 1 or less never triggers this half of the test.
    const bool wanted = (image.GetPaletteCount() > locked + options.colorLimit && options.colorLimit > 1) ||
                        (options.flagsA & CDbExportOptions::kOptimizePalette) != 0;
    if (options.format != CDbExportOptions::kFormatAnimatedGif &&
        (options.flagsB & CDbExportOptions::kPaletteCurrent) == 0 && wanted) {
        if (image.LimitByPopularity(options.colorLimit)) {
            // As a given palette, the entries that are left are searched by MapColor instead of
            // being addressed by a computed grey or cube position, which would no longer fit the
            // shortened list.
            image.SetGiven(true);
            GrowMaximum(progress, PixelArea(image), 1);
            image.Dither(options, progress);
        }
        return;
    }
    image.SortPalette();
}

// Types other than adaptive and exact are judged on the present frame first and built over all
// frames only when that falls short. The exact type counts the colours of the frames and falls
// through to the adaptive build when they do not fit.
void ReduceToIndexed(CDb8BitImage& image, CDbExportOptions& options, CDbDatabase* document,
                     CProgressIndicator* progress) {
    if (options.format != CDbExportOptions::kFormatAnimatedGif) {
        options.flagsB &= uint8_t(~CDbExportOptions::kPaletteCurrent);
        return;
    }
    if (options.paletteType == CDbExportOptions::kPaletteAdaptive && options.colorLimit > 255)
        options.colorLimit = 255;
    const bool shared = options.paletteType == CDbExportOptions::kPaletteAdaptive ||
                        options.paletteType == CDbExportOptions::kPaletteExact;
    // A palette already built for this type is kept, so a repeated call with the same type renders
    // no frames.
    if (document == nullptr ||
        ((options.flagsB & CDbExportOptions::kPaletteCurrent) && options.builtPaletteType == options.paletteType))
        return;
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    if (!root)
        return;
    // White under an explicit matte, as the feeder renders.
    const uint32_t canvasColor = document->GetExportMatte().isSet ? 0x00FFFFFFu : root->GetCanvasColor();
    CPixelFeederDatabaseScope scope(image.GetFeeder(), document);
    const int32_t frames = root->GetFrameCount();
    const FRect& canvas = root->GetCanvasRect();
    const IRect& bounds = image.GetPixelBounds();
    // The image has whole pixels and the canvas float edges, so a canvas 100.5 wide against an
    // image of 100 counts as scaled.
    const bool scaled = float(bounds.right - bounds.left) != canvas.right - canvas.left ||
                        float(bounds.bottom - bounds.top) != canvas.bottom - canvas.top;
    const FRect whole = image.GetExportRect();

    if (!shared) {
        bool allFrames = true;
        // Without optimising, the present frame's palette is enough if it keeps the limit: 100
        // colours at a limit of 128 return below, 200 go on to all frames.
        if ((options.flagsA & CDbExportOptions::kOptimizePalette) == 0) {
            image.BuildPalette(options, progress);
            options.paletteCount = int16_t(image.GetPaletteCount());
            MarkBuilt(options);
            allFrames = image.GetPaletteCount() > options.colorLimit;
        } else if (image.GetPaletteCount() <= options.colorLimit) {
            image.ResetSourceSlots();
            image.BuildPalette(options, progress);
            GrowMaximum(progress, PixelArea(image), 1);
            image.Dither(options, progress);
            int32_t unused = 0;
            for (int32_t i = 0; i < image.GetPaletteCount(); ++i)
                if (image.GetEntryState(i).pixelCount == 0)
                    ++unused;
            // Accepts the present frame's palette when nearly all of it is used: 2 unused of 30
            // pass (20 < 30), 2 of 20 do not (20 < 20 fails), and 3 are too many at any size.
            if (unused <= 2 && unused * 10 < image.GetPaletteCount()) {
                options.paletteCount = int16_t(image.GetPaletteCount());
                MarkBuilt(options);
                allFrames = false;
            }
        }
        if (!allFrames)
            return;
        image.BuildPalette(options, progress);
        const TRkPtr<CPixelFeeder> previous(image.GetFeeder());
        // Puts the caller's feeder back on every way out, exceptions included; the reference held
        // in previous lets it outlive its replacement during the loop.
        struct CRestore {
            CDb8BitImage& image;
            TRkPtr<CPixelFeeder> feeder;
            ~CRestore() { image.SetFeeder(feeder); }
        } restore{image, previous};
        const TRkPtr<CPixelFeeder> renderFeeder = CPixelFeeder::Create(0);
        renderFeeder->SetDatabase(document);
        image.SetFeeder(renderFeeder);
        // Zeroed once before the loop and not per frame, so that LimitByPopularity below can judge
        // by the whole animation.
        for (int32_t i = 0; i < CDb8BitImage::kPaletteSize; ++i)
            image.GetEntryState(i).pixelCount = 0;
        GrowMaximum(progress, PixelArea(image), frames);
        for (int32_t i = 0; i < frames; ++i) {
            ShowFrameText(progress, i);
            if (scaled) {
                image.SetFeeder(CPixelFeeder::CreateForImage(RenderFrame(*document, i, canvasColor, true, image)));
            } else {
                image.SetFeeder(renderFeeder);
                renderFeeder->SetFrame(i);
            }
            image.Dither(options, progress);
        }
        image.ResetWorkColors();
        image.LimitByPopularity(options.colorLimit);
        image.ResetEntryState();
        image.SyncOptionsPalette(options);
        MarkBuilt(options);
        return;
    }

    if (options.paletteType == CDbExportOptions::kPaletteExact) {
        image.ResetSourceSlots();
        image.CollectLockedColors(options);
        bool fits = true;
        // The test on fits ends the loop at the first frame that breaks the limit, so the
        // remaining frames are not rendered for nothing.
        for (int32_t i = 0; i < frames && fits; ++i)
            fits = image.CountColors(*RenderFrame(*document, i, canvasColor, scaled, image), whole, progress);
        if (fits && image.UseExactPalette(options))
            return;
        // Only the adaptive type is held to 255 above, so this fallback may use the full 256
        // entries.
        options.colorLimit = 256;
    }

    // The adaptive palette of every frame. A failure leaves the image dirty
    // with a one-entry black palette and passes on, whatever it is.
    try {
        MarkBuilt(options);
        image.SetTransparency(options.transparency);
        image.SeedQuantizer(options.colorLimit, options);
        const bool snap = options.paletteType == CDbExportOptions::kPaletteAdaptive &&
                          (options.flagsB & CDbExportOptions::kSnapToWeb) != 0;
        for (int32_t i = 0; i < frames; ++i) {
            ShowFrameText(progress, i);
            image.FeedPixels(*RenderFrame(*document, i, canvasColor, scaled, image), whole, snap,
                             options.webSnapTolerance / 2, progress);
        }
        image.FinishAdaptivePalette(options);
        image.ResetEntryState();
        image.EnsureHasher();
        image.SyncOptionsPalette(options);
    } catch (...) {
        // MarkBuilt ran before the build, so the flag has to be taken back; otherwise the next
        // call would return early with the black palette as if it were finished.
        options.flagsB &= uint8_t(~CDbExportOptions::kPaletteCurrent);
        image.SetDirty(true);
        const uint32_t black = 0xFF000000u;
        image.SetPalette(&black, 1);
        UVarianceQuantizer::Release();
        throw;
    }
}

void MeasureExportSize(CDb8BitImage& image, CDbExportOptions& options, CDbDatabase* document,
                       CProgressIndicator* progress) {
    if (image.GetEncodedSize() >= 0 || image.IsDirty())
        return;
    TRkPtr<IWriter> writer;
    try {
        writer = image.GetWriter() ? image.GetWriter() : GetWriterForFormat(options.format);
    } catch (...) {
        // With 0 rather than -1 the size counts as known, so later calls do not repeat the failing
        // attempt until a new preview resets it.
        image.SetEncodedSize(0);
        throw;
    }
    if (!writer || document == nullptr)
        return;
    const bool animated = options.format == CDbExportOptions::kFormatAnimatedGif;
    try {
        if (animated) {
            DropTempFile(image);
            // The image holds the new file before anything is written, so that DropTempFile in the
            // handler can remove it when the write or the reader fails.
            image.SetTempFile(ReserveTempFile(nullptr));
            image.SetEncodedSize(
                AsSize(WriteIntoFile(*writer, image, document, options, *image.GetTempFile(), progress)));
            // The preview shows the frames as written: a decoding context
            // stays open over the file.
            image.SetFrameReader(CGifFrameReader::Create(CRkInputStream::CreateFromFileWithFormatHook(
                image.GetTempFile()->GetPath()->GetText(), writer->GetTypeCode(), 0)));
        } else if (writer->GetFormatId() == UImageCodecs::kGifFormatId) {
            // This file stays local: only its length is wanted, so it is deleted after success and
            // failure alike.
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
        // A size that could not be measured is no size, and a file cut short
        // shows nothing: the failure passes on.
        image.SetEncodedSize(0);
        DropTempFile(image);
        throw;
    }
    if (!animated)
        DropTempFile(image);
}

}  // namespace UExportColor
