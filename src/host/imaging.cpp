/*
 * Implements the imaging service a host drives: open a picture, change it, render it, and save it
 * as GIF or JPEG. The operations share the current document, which the engine holds, and the
 * format Open recorded, which a later save may ask for. Open tries the GIF reader, then JPEG, then
 * the layered format, and makes the result current. Resize, Rotate and CorrectRedEye flatten frame
 * 0 with RenderDocument, wrap the picture in a new one-layer document with RebuildDocument and
 * install that in place of the old one. Exceptions from the helpers end in the public methods,
 * which turn them into result codes.
 */
#include "host/imaging.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "codecs/palette/indexed_image.h"
#include "codecs/palette/pixel_feeder.h"
#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/element.h"
#include "document/export/export_options.h"
#include "document/layer.h"
#include "document/render/render_params.h"
#include "document/root_elem.h"
#include "framework/core/errors.h"
#include "framework/files/memory_handle.h"
#include "framework/files/zel_memory_streams.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/input_channel.h"
#include "framework/streams/rk_stream.h"
#include "host/engine.h"
#include "raster/resample_flags.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// The size SaveImpl creates its output handle with, before anything is encoded; the stream over it
// is given kOutputGrowBytes as well.
constexpr uint32_t kOutputHandleBytes = 200000;
constexpr uint32_t kOutputGrowBytes = 131072;
constexpr uint32_t kCloneFlags = 0x487;
// Small enough that a clamped quality fits the int16_t option fields it is cast to.
constexpr uint32_t kMaxQuality = 100;

// Null both without an engine and with an engine that has no document, so callers answer
// kNoDocument for either. The local reference keeps the engine alive while it is asked.
TRkPtr<CDbDatabase> CurrentDocument() {
    const TRkPtr<CRkEngine> engine = UEngine::GetEngine();
    return engine ? engine->GetCurrentDocument() : nullptr;
}

// A rebuilt document goes to whichever engine is current when it is done.
void InstallDocument(TRkPtr<CDbDatabase> document) {
    // The recorded format belongs to LSImaging and is not touched here, so a GIF that was opened
    // and then resized is still saved as GIF under kFormatAsOpened. If EnsureEngine throws, no
    // document has been replaced.
    UEngine::EnsureEngine().SetCurrentDocument(std::move(document));
}

// Rewinds first, so it can follow a reader that has already moved the stream, and can be called
// twice in a row as Open does.
TRkPtr<CDbDatabase> ReadLayered(IRkInputStream& stream) {
    stream.SetPosition(0);
    CStreamInputChannel channel{TRkPtr<IRkInputStream>(&stream)};
    CDbFileReader reader(channel);
    reader.SetProbeOnly(false);
    return reader.ReadDocument(CDbFileReader::kReadForHosts);
}

// The test shared by SetCanvasRect and CorrectRedEye: at least one pixel
// each way and inside the canvas, the values read as unsigned.
bool InsideCanvas(const CDbDatabase& document, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
                  FRect& rect) {
    // Filled in even when the answer is false; callers use it only after true. The sizes are
    // compared as floats because an unsigned difference would wrap: left 10 and right 5 give -5
    // here and fail the test. Floats hold whole numbers exactly only up to 16777216, so larger
    // edges are rounded.
    rect = FRect{float(left), float(top), float(right), float(bottom)};
    const TRkPtr<CDbRootElem> root = document.GetRoot();
    // Throws instead of answering false, so that callers report kFailed and not kOutOfRange.
    if (!root)
        throw EInternalError();
    return rect.right - rect.left >= 1.0f && rect.bottom - rect.top >= 1.0f &&
           UGeom::RectContainsRect(root->GetCanvasRect(), rect);
}

// The source's pixels from its top-left onto the target's, as far as both
// reach.
void CopyOnto(const CDbImage& source, CDbImage& target) {
    // The two images may sit at different origins, so the corners are lined up and not the
    // coordinates. With a source at 10,20 to 110,70 and a target at 0,0 to 100,50, row 0 is read
    // from y 20, x 10 to 110, and written to y 0, x 0 to 100.
    const IRect& from = source.GetPixelBounds();
    const IRect& to = target.GetPixelBounds();
    const int32_t width = std::min(from.right - from.left, to.right - to.left);
    const int32_t height = std::min(from.bottom - from.top, to.bottom - to.top);
    if (width <= 0 || height <= 0)
        return;
    // One row is buffered and reused, so the extra memory depends on the width alone. The size is
    // positive here because of the test above.
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        source.ReadPixels(IRect{from.left, from.top + y, from.left + width, from.top + y + 1}, row.data(),
                          uint32_t(width) * 4, 0x00FFFFFF);
        target.WritePixels(IRect{to.left, to.top + y, to.left + width, to.top + y + 1}, row.data(),
                           uint32_t(width) * 4);
    }
}

// Answers a copy taken from the document's current export slot. SaveImpl changes its copy for the
// requested quality, which leaves the document's own settings as they were.
CDbExportOptions CurrentOptions(const CDbDatabase& document) {
    CDbExportOptions options;
    document.ApplyExportOptions(&options, document.GetCurrentExportSlot());
    return options;
}

}  // namespace

// --- open and save ----------------------------------------------------------

int32_t LSImaging::Open(IImagingData* data) {
    try {
        if (!data)
            return kFailed;
        const uint32_t size = data->GetSize();
        // At least one byte, so that an empty data object still gives a handle to lock; it then
        // has no JPEG marker and goes on to the readers as usual.
        const TRkPtr<CRkHandle> handle = CRkHandle::CreateAtLeastOne(size);
        bool jpegMarker = false;
        {
            CRkHandleLock lock(handle);
            data->SetPosition(0);
            data->Read(size, lock.GetPointer());
            // The size is tested first, so the two bytes are looked at only when the host's data
            // has them.
            jpegMarker = size >= 2 && lock.GetBytes()[0] == 0xFF && lock.GetBytes()[1] == 0xD8;
        }
        const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromHandle(handle, 0);
        const TRkPtr<CRkEngine> engine = UEngine::GetEngine();
        // Open does not make an engine itself; one must already be current, as it is after any of
        // the export functions has succeeded.
        if (!engine)
            return kFailed;

        // The format is recorded only once a reader has given a document, so
        // a failed open leaves the format of the document still current.
        TRkPtr<CDbDatabase> document;
        int32_t format = kFormatNone;
        // A null document means "not this format" and lets the next reader try. A reader that
        // throws ends the whole Open with kFailed instead.
        if (const TRkPtr<IReader> gif = engine->GetReader(CRkEngine::kGifFormatId)) {
            stream->SetPosition(0);
            document = gif->ImportDocument(*stream, 0, 0, 0, nullptr);
            format = kFormatGif;
        }
        // Only a stream that starts with the JPEG start-of-image marker can
        // be one; the JPEG reader is not asked about any other.
        if (!document && jpegMarker) {
            if (const TRkPtr<IReader> jpeg = engine->GetReader(CRkEngine::kJpegFormatId)) {
                // The GIF reader may have left the stream anywhere, so it is rewound before the
                // next attempt.
                stream->SetPosition(0);
                document = jpeg->ImportDocument(*stream, 0, 0, 0, nullptr);
                format = kFormatJpeg;
            }
        }
        if (!document) {
            // Read twice: the first read settles what the stream is, the
            // second gives the document kept.
            if (!ReadLayered(*stream))
                return kBadFormat;
            document = ReadLayered(*stream);
            if (!document)
                return kBadFormat;
            // Only GIF and JPEG can be saved; full colour goes to JPEG.
            format = kFormatJpeg;
        }
        // Nothing shared has changed up to here. The document goes in before the format is
        // recorded, so a throw from this call leaves the old format in place.
        engine->SetCurrentDocument(document);
        m_recordedFormat = format;
        return kDone;
    } catch (...) {
        return kFailed;
    }
}

int32_t LSImaging::Save(IImagingData* data, int32_t* format) { return SaveImpl(data, format, false, 0); }

// A quality above 100 is not refused; SaveImpl takes it as 100.
int32_t LSImaging::SaveWithQuality(IImagingData* data, int32_t* format, uint32_t quality) {
    return SaveImpl(data, format, true, quality);
}

// Two straight lines that meet near 80, cut to whole colours. Above 80: 100 gives 256, 90 gives (1
// - 10/40) * 256 = 192, 81 gives 134. From 80 down: 80 gives 128, 50 gives (1 - 30/84) * 128 = 82,
// and 0 still gives 6, so the limit does not reach zero. Clamps for itself because it can be
// called without SaveImpl.
int16_t LSImaging::GifColorLimit(uint32_t quality) noexcept {
    const double q = std::min(quality, kMaxQuality);
    if (q > 80)
        return int16_t(std::trunc((1.0 - (100.0 - q) / 40.0) * 256.0));
    return int16_t(std::trunc((1.0 - (80.0 - q) / 84.0) * 128.0));
}

int32_t LSImaging::SaveImpl(IImagingData* data, int32_t* format, bool hasQuality, uint32_t quality) {
    try {
        if (hasQuality && quality > kMaxQuality)
            quality = kMaxQuality;
        // Checked before the arguments, so a call with null pointers and no document answers
        // kNoDocument.
        const TRkPtr<CDbDatabase> document = CurrentDocument();
        if (!document)
            return kNoDocument;
        if (!format || !data)
            return kFailed;
        // The answer is written to the caller's variable, so the host learns which format was
        // chosen, and it stays written if the save fails later. Before any successful Open the
        // recorded format is kFormatNone, which the next test turns into kBadFormat.
        if (*format == kFormatAsOpened)
            *format = m_recordedFormat;
        if (*format != kFormatGif && *format != kFormatJpeg)
            return kBadFormat;

        CDbExportOptions options = CurrentOptions(*document);
        // Only the option that belongs to the chosen format is overridden. Without a quality, both
        // keep what the document's export slot says.
        if (hasQuality && *format == kFormatGif)
            options.colorLimit = GifColorLimit(quality);
        if (hasQuality && *format == kFormatJpeg)
            options.jpegQuality = int16_t(quality);

        const TRkPtr<CDbRootElem> root = document->GetRoot();
        if (!root)
            return kFailed;
        const FRect& canvas = root->GetCanvasRect();
        const double w = double(canvas.right) - double(canvas.left);
        const double h = double(canvas.bottom) - double(canvas.top);
        // The canvas moved to the origin: 10,20 to 110,70 becomes 0,0 to 100,50. The min and max
        // keep the rectangle's edges in order even if the width or height comes out negative.
        const FRect exportRect{float(std::min(0.0, w)), float(std::min(0.0, h)), float(std::max(0.0, w)),
                               float(std::max(0.0, h))};
        // The canvas as one flat picture: the GIF's palette is built from it
        // and its pixels remapped onto it; JPEG takes its pixels as they are.
        const TRkPtr<CDbImage> flat = UImaging::RenderDocument(*document, nullptr, 0, UImaging::kRenderPlain);
        TRkPtr<CDb8BitImage> image;
        // The order matters: the palette has to exist before Dither maps pixels onto it, and the
        // source slots are reset ahead of each of the two passes.
        if (*format == kFormatGif) {
            image = CDb8BitImage::CreateBlank(exportRect, CPixelFeeder::CreateForImage(flat));
            image->SetBackground(document->GetExportMatte().color);
            image->SetExportRect(&exportRect);
            image->SetSortMode(options.sortMode);
            image->ResetSourceSlots();
            image->BuildPalette(options, nullptr);
            image->ResetSourceSlots();
            image->Dither(options, nullptr);
            image->EnsureHasher();
            image->SetDirty(false);
        } else {
            image = CDb8BitImage::CreateBlank(exportRect);
            image->SetExportRect(&exportRect);
            // The flat picture lies at the canvas's own position while this image starts at the
            // origin, so pixels are carried over corner to corner.
            CopyOnto(*flat, *image);
        }

        // Looked up only after rendering; an engine released in the meantime shows up as a missing
        // writer and fails the save.
        const TRkPtr<CRkEngine> engine = UEngine::GetEngine();
        const TRkPtr<IWriter> writer =
            engine ? engine->GetWriter(*format == kFormatGif ? CRkEngine::kGifFormatId : CRkEngine::kJpegFormatId)
                   : nullptr;
        if (!writer)
            return kFailed;
        const TRkPtr<CRkHandle> handle = CRkHandle::Create(kOutputHandleBytes);
        const TZelPtr<CRkZelRkHandleOutputStream> host =
            CRkZelRkHandleOutputStream::Create(handle, 0, true, kOutputGrowBytes);
        if (host->Open(1, 1) != 0)
            return kFailed;
        const TRkPtr<CRkOutputStream> stream = CRkOutputStream::CreateFromStream(host.Get(), writer->GetFormatId());
        writer->WriteDocument(*image, document.Get(), options, *stream, nullptr);
        stream->SetPosition(0);
        const uint32_t written = stream->GetEnd();
        // An encoder that produced nothing counts as a failure, and the host's data object is not
        // written to. The same holds for the failures before this point, because the single Write
        // comes last.
        if (written == 0)
            return kFailed;
        // Locked only now that the writer has finished, so the pointer is not held while the
        // stream is still putting bytes into the handle.
        CRkHandleLock lock(handle);
        data->Write(written, lock.GetPointer());
        return kDone;
    } catch (...) {
        return kFailed;
    }
}

// False is also the answer without a document and after an exception, so it does not by itself
// prove that the document is an animated GIF.
bool LSImaging::IsNotAnimatedGif() {
    try {
        const TRkPtr<CDbDatabase> document = CurrentDocument();
        if (!document)
            return false;
        return CurrentOptions(*document).format != CDbExportOptions::kFormatAnimatedGif;
    } catch (...) {
        return false;
    }
}

int32_t LSImaging::GetFrameCount() {
    try {
        const TRkPtr<CDbDatabase> document = CurrentDocument();
        const TRkPtr<CDbRootElem> root = document ? document->GetRoot() : nullptr;
        // A document whose root reports no frames counts as one frame, matching RenderPixels,
        // which accepts frame 0 in that case.
        return root ? std::max(root->GetFrameCount(), 1) : 0;
    } catch (...) {
        return 0;
    }
}

// Without a new size the frame is drawn band by band straight into the
// host's pixels, so no second canvas is ever held.
int32_t LSImaging::RenderPixels(int32_t frame, uint32_t width, uint32_t height, uint32_t* pixels,
                                LSIImagingProgress* progress) {
    try {
        const TRkPtr<CDbDatabase> document = CurrentDocument();
        if (!document)
            return kNoDocument;
        const TRkPtr<CDbRootElem> root = document->GetRoot();
        if (!root)
            return kFailed;
        if (!pixels || frame < 0 || frame >= std::max(root->GetFrameCount(), 1))
            return kOutOfRange;
        IRect canvas;
        UGeom::FloatRectToIntRect(canvas, root->GetCanvasRect());
        const int64_t canvasWidth = int64_t(canvas.right) - canvas.left;
        const int64_t canvasHeight = int64_t(canvas.bottom) - canvas.top;
        if (canvasWidth < 1 || canvasHeight < 1 || uint64_t(canvasWidth * canvasHeight) > kMaxPixels)
            return kFailed;
        // One nonzero side is enough to ask for a new size, so 0 x 100 does not fall back to the
        // canvas width; it is refused below with kZeroSize.
        const bool resize = width != 0 || height != 0;
        if (!resize) {
            width = uint32_t(canvasWidth);
            height = uint32_t(canvasHeight);
        }
        if (width < 1 || height < 1)
            return kZeroSize;
        // Also keeps the casts and products below in range: with at least one row the width is at
        // most 2^28, so the row size of width * 4 is at most 2^30.
        if (uint64_t(width) * height > kMaxPixels)
            return kOutOfRange;

        constexpr int32_t kBandRows = 128;
        const uint32_t rowBytes = width * 4;
        // For a resize the band is the whole canvas and the loop runs once, since resampling needs
        // all rows together. Otherwise a canvas of 300 rows is drawn as rows 0 to 128, 128 to 256
        // and 256 to 300.
        const int32_t bandRows = resize ? int32_t(canvasHeight) : kBandRows;
        const TRkPtr<CDbImage> whole =
            resize ? CDbImage::Create(canvas, root->GetCanvasColor()) : TRkPtr<CDbImage>();
        for (int32_t top = canvas.top; top < canvas.bottom; top += bandRows) {
            const IRect band{canvas.left, top, canvas.right, std::min(canvas.bottom, top + bandRows)};
            const TRkPtr<CDbImage> image = resize ? whole : CDbImage::Create(band, root->GetCanvasColor());
            {
                CRenderParams params(band, image, nullptr, nullptr, nullptr, 0, nullptr, 0, 255);
                root->RenderFrameForExport(params, frame);
            }
            if (!resize) {
                // The band is addressed in canvas coordinates, but the host's buffer starts at the
                // canvas's top row, hence the subtraction. The size_t product keeps the offset
                // from being computed in 32 bits.
                image->ReadPixels(band, pixels + size_t(top - canvas.top) * width, rowBytes, 0x00FFFFFF);
                // Asked after the band has been copied, so a cancelled call leaves the finished
                // rows in the host's buffer. For 300 rows the reports are 128, 256 and 300.
                if (progress && !progress->Continue(uint32_t(band.bottom - canvas.top), uint32_t(canvasHeight)))
                    return kCanceled;
            }
        }
        if (resize) {
            // Drawing counts as the first half and resampling as the second, so a resize reports
            // just twice. A cancel at the second report still answers kCanceled although the
            // pixels are already complete.
            if (progress && !progress->Continue(uint32_t(canvasHeight) / 2, uint32_t(canvasHeight)))
                return kCanceled;
            const IRect target{0, 0, int32_t(width), int32_t(height)};
            const TRkPtr<CDbImage> scaled =
                whole->CreateResampled(target, UImageUtils::GetResampleFlags(UImageUtils::kResampleExport));
            scaled->ReadPixels(target, pixels, rowBytes, 0x00FFFFFF);
            if (progress && !progress->Continue(uint32_t(canvasHeight), uint32_t(canvasHeight)))
                return kCanceled;
        }
        return kDone;
    } catch (...) {
        return kFailed;
    }
}

// --- the canvas -------------------------------------------------------------

int32_t LSImaging::GetCanvasRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    try {
        const TRkPtr<CDbDatabase> document = CurrentDocument();
        if (!document)
            return kNoDocument;
        const TRkPtr<CDbRootElem> root = document->GetRoot();
        // All four pointers are checked before any is written, so the caller does not get a partly
        // filled rectangle.
        if (!root || !left || !top || !right || !bottom)
            return kFailed;
        const FRect& canvas = root->GetCanvasRect();
        // Held to the int32 range first: the conversion of a larger float is
        // undefined.
        const auto whole = [](float v) {
            // True only for NaN, which clamp would pass through to the conversion.
            if (!(v == v))
                return int32_t(0);
            // Clamped as a double because 2147483647 has no exact float; the nearest one is
            // 2147483648, already out of range. The conversion then drops the fraction: 10.7 gives
            // 10 and -0.5 gives 0.
            return int32_t(std::clamp(double(v), -2147483648.0, 2147483647.0));
        };
        *left = whole(canvas.left);
        *top = whole(canvas.top);
        *right = whole(canvas.right);
        *bottom = whole(canvas.bottom);
        return kDone;
    } catch (...) {
        return kFailed;
    }
}

int32_t LSImaging::SetCanvasRect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    try {
        const TRkPtr<CDbDatabase> document = CurrentDocument();
        if (!document)
            return kNoDocument;
        FRect rect;
        if (!InsideCanvas(*document, left, top, right, bottom, rect))
            return kOutOfRange;
        // Changes the current document in place, unlike the transforms below, so its layers and
        // frames are not flattened.
        document->SetCanvasRect(rect);
        return kDone;
    } catch (...) {
        return kFailed;
    }
}

// --- transforms -------------------------------------------------------------

int32_t LSImaging::Resize(uint32_t width, uint32_t height) {
    // The result holds only frame 0, flattened; the other frames and the separate layers are gone
    // once the new document is installed.
    try {
        const TRkPtr<CDbDatabase> document = CurrentDocument();
        if (!document)
            return kNoDocument;
        if (width < 1 || height < 1)
            return kZeroSize;
        // Beyond the int32 range the far edges would turn negative.
        if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX))
            return kOutOfRange;
        // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass. 16384 x
        // 16384 is exactly the limit and is accepted.
        if (uint64_t(width) * height > kMaxPixels)
            return kOutOfRange;
        const IRect rect{0, 0, int32_t(width), int32_t(height)};
        // The same rectangle is the resampling target and the new canvas, so the picture fills the
        // new document exactly.
        TRkPtr<CDbImage> image = UImaging::RenderDocument(*document, &rect, 0, UImaging::kRenderPlain);
        InstallDocument(UImaging::RebuildDocument(std::move(image), *document, &rect));
        return kDone;
    } catch (...) {
        return kFailed;
    }
}

int32_t LSImaging::Rotate(int32_t degrees) {
    try {
        const TRkPtr<CDbDatabase> document = CurrentDocument();
        if (!document)
            return kNoDocument;
        TRkPtr<CDbImage> image = UImaging::RenderDocument(*document, nullptr, degrees, UImaging::kRenderRotated);
        // A copy, taken before the image is moved away. A turned picture can be larger than the
        // old canvas and start elsewhere, so its own bounds become the new canvas.
        const IRect bounds = image->GetPixelBounds();
        InstallDocument(UImaging::RebuildDocument(std::move(image), *document, &bounds));
        return kDone;
    } catch (...) {
        return kFailed;
    }
}

int32_t LSImaging::CorrectRedEye(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    try {
        const TRkPtr<CDbDatabase> document = CurrentDocument();
        if (!document)
            return kNoDocument;
        FRect checked;
        if (!InsideCanvas(*document, left, top, right, bottom, checked))
            return kOutOfRange;
        // Inside the canvas, so every edge is within the int32 range.
        const IRect rect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
        TRkPtr<CDbImage> image = UImaging::RenderDocument(*document, &rect, 0, UImaging::kRenderRedEye);
        // The rectangle limits only the correction. The image still covers the whole canvas, so
        // null is passed to keep the old canvas instead of cropping to the corrected area.
        InstallDocument(UImaging::RebuildDocument(std::move(image), *document, nullptr));
        return kDone;
    } catch (...) {
        return kFailed;
    }
}

int32_t LSImaging::Contrast(int32_t amount) { return Adjust(EAdjustment::kContrast, amount); }
int32_t LSImaging::Brightness(int32_t amount) { return Adjust(EAdjustment::kBrightness, amount); }
int32_t LSImaging::Sharpen(int32_t amount) { return Adjust(EAdjustment::kSharpen, amount); }

// The adjustments run through the effect interface, which is not offered
// yet: they answer 5 and the current document stays as it was.
int32_t LSImaging::Adjust(EAdjustment kind, int32_t amount) {
    try {
        const TRkPtr<CDbDatabase> document = CurrentDocument();
        if (!document)
            return kNoDocument;
        const bool inRange = kind == EAdjustment::kSharpen ? amount >= 1 && amount <= 10
                                                           : amount >= -100 && amount <= 100;
        if (!inRange)
            return kOutOfRange;
        return kFailed;
    } catch (...) {
        return kFailed;
    }
}

// --- rendering and rebuilding -----------------------------------------------

namespace UImaging {

// Draws the whole canvas at its own size first, whatever the mode, and then applies the one change
// asked for. A null rect skips the change in the plain and red-eye modes, which is how SaveImpl
// gets the canvas as it is. Throws without a root, or when the turned copy is not an image.
TRkPtr<CDbImage> RenderDocument(CDbDatabase& document, const IRect* rect, int32_t degrees, int32_t mode) {
    const TRkPtr<CDbRootElem> root = document.GetRoot();
    if (!root)
        throw EInternalError();
    IRect canvas;
    UGeom::FloatRectToIntRect(canvas, root->GetCanvasRect());
    TRkPtr<CDbImage> image = CDbImage::Create(canvas, root->GetCanvasColor());
    {
        CRenderParams params(canvas, image, nullptr, nullptr, nullptr, 0, nullptr, 0, 255);
        root->RenderFrameForExport(params, 0);
    }
    switch (mode) {
    case kRenderPlain:
        if (rect)
            image = image->CreateResampled(*rect, UImageUtils::GetResampleFlags(UImageUtils::kResampleExport));
        break;
    case kRenderRotated: {
        const IRect& b = image->GetPixelBounds();
        const double cx = (double(b.left) + double(b.right)) / 2.0;
        const double cy = (double(b.top) + double(b.bottom)) / 2.0;
        // Degrees to radians: 90 becomes about 1.571.
        const double a = double(degrees) * std::numbers::pi / 180.0;
        CMatrix3x3 matrix;
        matrix.SetIdentity();
        // Together these move the centre to the origin, turn, and move it back, so the centre
        // stays where it was. A canvas of 0,0 to 100,50 turned by 90 degrees about 50,25 covers x
        // 25 to 75 and y -25 to 75, which is why Rotate cannot reuse the old canvas.
        matrix.SetTranslation(cx, cy);
        matrix.PreRotate(a);
        matrix.PreTranslate(-cx, -cy);
        TRkPtr<CDbElement> clone = image->CloneTransformed(&matrix, kCloneFlags);
        // The clone comes back as a general element; anything but an image gives null here and is
        // thrown on below.
        TRkPtr<CDbImage> turned = TRkPtr<CDbImage>(dynamic_cast<CDbImage*>(clone.Get()));
        if (!turned)
            throw EInternalError();
        image = std::move(turned);
        break;
    }
    case kRenderRedEye:
        if (rect)
            image = image->CreateRedEyeCorrected(*rect);
        break;
    default:
        break;
    }
    return image;
}

// Only reads the old document and does not install the new one, so a throw at any step leaves the
// current document as it was. The image is taken over and ends up in the new document's single
// cel.
TRkPtr<CDbDatabase> RebuildDocument(TRkPtr<CDbImage> image, CDbDatabase& oldDocument, const IRect* rect) {
    const TRkPtr<CDbRootElem> oldRoot = oldDocument.GetRoot();
    if (!oldRoot || !image)
        throw EInternalError();
    FRect canvas = oldRoot->GetCanvasRect();
    // Puts swapped edges in order: left 10 and right 0 become 0 and 10.
    if (rect)
        canvas = FRect{float(std::min(rect->left, rect->right)), float(std::min(rect->top, rect->bottom)),
                       float(std::max(rect->left, rect->right)), float(std::max(rect->top, rect->bottom))};
    const CDbExportOptions options = CurrentOptions(oldDocument);
    const DbResolution resolution{72.0f, 0};
    TRkPtr<CDbDatabase> document =
        CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, oldRoot->GetCanvasColor());
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    if (!root)
        throw EInternalError();
    TRkPtr<CDbLayer> layer = CDbObjectFactory::GetInstance().NewLayer(0, 1.0, nullptr, 1, 1);
    // The layer gets its one frame before cel 0 is asked for, since that cel is where the image
    // goes.
    layer->SetFrameCount(1);
    layer->SetVisibleInAllFrames(1);
    const TRkPtr<CDbCel> cel = layer->GetCel(0);
    if (!cel)
        throw EInternalError();
    cel->InsertChildAt(std::move(image), CDbElement::kAppendIndex);
    // Moves the layer away, so the cel had to be fetched and filled before this.
    root->AddLayer(std::move(layer));
    // The settings come from whichever slot was current in the old document but are stored in slot
    // 0 of the new one.
    document->SetExportOptions(&options, 0);
    return document;
}

}  // namespace UImaging
