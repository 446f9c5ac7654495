/*
 * Writes a document as a GIF, either one image or an animation. WriteDocument settles options,
 * palette, transparency and size in the members, then hands a still image straight to WriteFrame
 * or leaves it to WriteAnimation to render the included frames, optimise them and pass them on.
 * WriteFrame maps pixels to palette indices and feeds the encoder. One CGifWriteContext serves the
 * whole file, so that the encoder knows which colour table the header holds. The rectangle, delay,
 * disposal and transparency members must be set before WriteFrame is called.
 */
#include "codecs/gif_codecs.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "codecs/export_writer.h"
#include "codecs/palette/export_preview.h"
#include "codecs/palette/indexed_image.h"
#include "codecs/palette/pixel_feeder.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_line_access.h"
#include "document/database.h"
#include "document/frame_info.h"
#include "document/render/render_params.h"
#include "document/root_elem.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/rk_stream.h"
#include "raster/resample_flags.h"

namespace {

using Options = CDbExportOptions;

constexpr bool IsPowerOfTwoCount(int32_t n) noexcept {
    return n == 2 || n == 4 || n == 8 || n == 16 || n == 32 || n == 64 || n == 128 || n == 256;
}

constexpr uint32_t kIndexCacheBits = 10;
constexpr size_t kIndexCacheSlots = size_t(1) << kIndexCacheBits;

// Cuts towards zero, 10.7 to 10, after limiting to the 16-bit range, as converting a float that
// int cannot hold is undefined. The negated comparison also sends NaN to -32768.
int32_t TruncateEdge(float value) noexcept {
    if (!(value > -32768.0f))
        return -32768;
    if (value > 32767.0f)
        return 32767;
    return int32_t(value);
}

}  // namespace

void CGifWriter::SetRectangle(const FRect& rect) noexcept {
    m_firstColumn = TruncateEdge(rect.left);
    m_firstRow = TruncateEdge(rect.top);
    m_endColumn = TruncateEdge(rect.right);
    m_endRow = TruncateEdge(rect.bottom);
}

// The defaults hold when there is no list, the list is too short, or the entry is not a frame
// record. A disposal of 0 is settled last: 2 with declared transparency, otherwise 1.
CGifWriter::CFrameSettings CGifWriter::FrameSettingsOf(int32_t frame, bool transparencyDeclared) const {
    CFrameSettings settings{kSingleImageDelay, kSingleImageDisposal, true};
    const IVector* list = m_options.frameList.Get();
    if (list && frame < list->GetCount())
        if (const TRkPtr<CDbFrameInfo> record = RkCast<CDbFrameInfo>(list->GetAt(frame))) {
            settings.delay = record->GetDelay();
            settings.disposal = record->GetDisposal();
            settings.included = record->GetIncluded() != 0;
        }
    if (settings.disposal == 0)
        settings.disposal = transparencyDeclared ? 2 : 1;
    return settings;
}

// Entries past the palette take the image's background; the slot just past
// the colours is a colour no picture is likely to hold, kept for pixels
// left transparent over the previous frame.
void CGifWriter::SetColourMap(CGifWriteContext& context, CDb8BitImage& image) {
    const int32_t paletteCount = image.GetPaletteCount();
    int32_t count = std::clamp(image.GetOutputPaletteSize(), 2, 256);
    CGifColourTable& map = context.frame.colours;
    const uint32_t background = image.GetBackground();
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t color = i < paletteCount ? image.GetPaletteColor(i) : background;
        map.red[i] = uint8_t(color >> 16);
        map.green[i] = uint8_t(color >> 8);
        map.blue[i] = uint8_t(color);
    }
    // Clear pixels need both flags. With the index at -1, WriteFrame sends transparent pixels
    // through the palette lookup like the others.
    if (!((m_options.flagsB & Options::kFlagAad) && (m_options.flagsA & Options::kFlagAac)))
        m_clearPixelIndex = -1;
    // With 5 colours, slot 5 lies inside the 8-entry table and costs nothing. With 8, the count
    // becomes 9 and the table 16 entries; if the preference keeps the count at 8, index 8 lies
    // beyond the table and StartFrame raises the code size to 4 once that index is the transparent
    // one.
    if (count < 256) {
        map.red[count] = kSpareSlotRgb[0];
        map.green[count] = kSpareSlotRgb[1];
        map.blue[count] = kSpareSlotRgb[2];
        // Strict decoders reject an index beyond the table; the table grows
        // to hold it unless the preference asks for the smaller file.
        if (!UPrefs::GetLiveBool(PrefKey(kPrefAnimGifDangerousOpt), false) && m_clearPixelIndex == count)
            ++count;
    }
    map.count = uint32_t(count);
    m_colourCount = count;
}

void CGifWriter::WriteDocument(CDbImage& image, CDbDatabase* document, CDbExportOptions& options,
                               IRkOutputStream& stream, CProgressIndicator* progress) {
    CDb8BitImage* indexed = dynamic_cast<CDb8BitImage*>(&image);
    if (!indexed || !document)
        throw EBadParam();
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    if (!root)
        throw EBadParam();
    const IRect& bounds = image.GetPixelBounds();
    m_rowLength = bounds.right - bounds.left;
    m_imageHeight = bounds.bottom - bounds.top;
    m_firstFrame = true;

    // The palette reduction and the frame previews work with this copy, so the caller's object is
    // not handed to them.
    m_options = options;
    if (m_options.format == Options::kFormatAnimatedGif && !(m_options.flagsB & Options::kPaletteCurrent)) {
        UExportColor::ReduceToIndexed(*indexed, m_options, document, nullptr);
        UExportColor::MakeExportPreview(*indexed, m_options, false, document, nullptr);
    }
    const int32_t frameCount = root->GetFrameCount();
    m_animation = frameCount > 1 && m_options.format == Options::kFormatAnimatedGif;
    m_interlace = (m_options.flagsA & Options::kFlagGfi) != 0;
    m_transparent = false;
    m_transparentIndex = -1;
    m_clearPixelIndex = -1;
    if (m_options.transparency == 1 || m_options.transparency == 2) {
        const int32_t index = indexed->GetTransparentIndex();
        if (index > 255)
            throw EBadParam();
        if (index >= 0) {
            m_transparent = true;
            m_transparentIndex = index;
        }
    }
    // Kept from before the spare slot can switch m_transparent on, so that disposal 0 becomes 2
    // for transparency the picture itself has and not for the spare index.
    const bool transparencyDeclared = m_transparent;
    if (m_transparent) {
        m_clearPixelIndex = m_transparentIndex;
    } else if (m_animation && (m_options.flagsB & Options::kFlagAad)) {
        const int32_t n = indexed->GetOutputPaletteSize();
        // Takes the index just past the palette for clear pixels. With 5 colours it fits the
        // 8-entry table and is declared from the first frame; with 8 it does not, so the first
        // frame goes without and WriteAnimation declares it afterwards. With 256 there is no byte
        // value left for it.
        m_clearPixelIndex = n;
        if (!IsPowerOfTwoCount(n)) {
            m_transparent = true;
            m_transparentIndex = n;
        }
        if (n >= 256)
            m_clearPixelIndex = -1;
    }

    CGifWriteContext context;
    // Must follow the choice above, because it reads m_clearPixelIndex and may withdraw it.
    SetColourMap(context, *indexed);
    SetRectangle(indexed->GetExportRect());
    if (m_endColumn <= m_firstColumn || m_endRow <= m_firstRow)
        throw EBadParam();
    context.frame.screenWidth = uint32_t(m_endColumn - m_firstColumn);
    context.frame.screenHeight = uint32_t(m_endRow - m_firstRow);
    m_previousDisposal = 1;

    if (!m_animation) {
        // A still image has no earlier frame to show through, so its transparent pixels are looked
        // up in the palette like the others.
        m_clearPixelIndex = -1;
        context.frame.left = context.frame.top = 0;
        context.frame.width = context.frame.screenWidth;
        context.frame.height = context.frame.screenHeight;
        m_delay = kSingleImageDelay;
        m_disposal = kSingleImageDisposal;
        WriteFrame(context, *indexed, stream, false);
        return;
    }
    m_interlace = false;
    WriteAnimation(context, *indexed, *document, stream, progress, transparencyDeclared);
}

// Draws one document frame at canvas size, resamples it to the size of given when scaled, and
// reduces it with m_options. The result takes over given's export rectangle, so that the frames
// line up pixel for pixel.
TRkPtr<CDb8BitImage> CGifWriter::RenderFrame(CDbDatabase& document, CDbRootElem& root, int32_t frame,
                                             CDb8BitImage& given, const CExportRectScale& scale, bool scaled,
                                             uint32_t background, CProgressIndicator* progress) {
    FRect canvas = root.GetCanvasRect();
    UGeom::RoundRectOut(canvas);
    const FRect exportRect = given.GetExportRect();
    // The export area in canvas coordinates, widened so that resampling and
    // anti-aliased edges see their neighbours.
    const double widen = scaled ? 3.0 : 1.0;
    // Export edges go back to canvas units: at scale 2 with offset 0, columns 10 to 50 become 5 to
    // 25, and widening by 3 makes that 2 to 28.
    FRect area{float(exportRect.left / scale.scaleX - scale.offsetX - widen),
               float(exportRect.top / scale.scaleY - scale.offsetY - widen),
               float(exportRect.right / scale.scaleX - scale.offsetX + widen),
               float(exportRect.bottom / scale.scaleY - scale.offsetY + widen)};
    UGeom::RoundRectOut(area);
    area.left = std::max(area.left, canvas.left);
    area.top = std::max(area.top, canvas.top);
    area.right = std::min(area.right, canvas.right);
    area.bottom = std::min(area.bottom, canvas.bottom);
    UGeom::RoundRectOut(area);

    IRect canvasPixels, areaPixels;
    UGeom::FloatRectToIntRect(canvasPixels, canvas);
    UGeom::FloatRectToIntRect(areaPixels, area);
    // The bitmap spans the whole canvas although drawing is limited to the area, because the
    // resampling below maps the full canvas onto given's bounds.
    TRkPtr<CDbImage> rendered = CDbImage::Create(canvasPixels, background);
    if (areaPixels.right > areaPixels.left && areaPixels.bottom > areaPixels.top) {
        CRenderParams params(areaPixels, rendered, nullptr, nullptr, progress, 0, nullptr, 1, 255);
        root.RenderFrameForExport(params, frame);
    }
    FRect blank{0.0f, 0.0f, float(canvasPixels.right - canvasPixels.left),
                float(canvasPixels.bottom - canvasPixels.top)};
    if (scaled) {
        const IRect& bounds = given.GetPixelBounds();
        rendered = rendered->CreateResampled(bounds, UImageUtils::GetResampleFlags(UImageUtils::kResampleExport));
        blank = FRect{0.0f, 0.0f, float(bounds.right - bounds.left), float(bounds.bottom - bounds.top)};
    }
    TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(blank, CPixelFeeder::CreateForImage(rendered));
    image->SetBackground(document.GetExportMatte().color);
    image->SetExportRect(&exportRect);
    UExportColor::MakeExportPreview(*image, m_options, false, &document, nullptr);
    return image;
}

void CGifWriter::WriteAnimation(CGifWriteContext& context, CDb8BitImage& image, CDbDatabase& document,
                                IRkOutputStream& stream, CProgressIndicator* progress, bool transparencyDeclared) {
    const TRkPtr<CDbRootElem> root = document.GetRoot();
    const FRect canvas = root->GetCanvasRect();
    const CExportRectScale scale = UExportColor::ComputeRectToImageScale(&canvas, &image);
    // RenderFrame divides by these scales; the negated form refuses NaN as well as zero and below.
    if (!(scale.scaleX > 0.0) || !(scale.scaleY > 0.0))
        throw EBadParam();
    const bool scaled = float(m_rowLength) != canvas.right - canvas.left ||
                        float(m_imageHeight) != canvas.bottom - canvas.top;
    const FRect givenRect = image.GetExportRect();
    const int32_t givenLeft = TruncateEdge(givenRect.left), givenTop = TruncateEdge(givenRect.top);
    const int32_t frameCount = root->GetFrameCount();
    const uint32_t background = document.GetExportMatte().isSet ? 0x00FFFFFFu : root->GetCanvasColor();
    // Every frame holds the shared palette's colours, but its own preview
    // may order them differently (sorting by use); indexes come from the
    // image whose palette is the colour map.
    m_paletteImage = &image;
    // Resets m_paletteImage when the method ends, by an exception too. The pointer does not own
    // the image, and a still image written later must use its own palette.
    struct CLookupScope {
        CDb8BitImage*& lookup;
        ~CLookupScope() { lookup = nullptr; }
    } lookupScope{m_paletteImage};

    // Frames marked as left out are dropped, but if none is included the last one is taken: three
    // excluded frames give {2}, so the file still has a picture.
    std::vector<int32_t> taken;
    for (int32_t frame = 0; frame < frameCount; ++frame)
        if (FrameSettingsOf(frame, transparencyDeclared).included || (frame == frameCount - 1 && taken.empty()))
            taken.push_back(frame);

    const int32_t loss = m_options.lossAmount;
    TRkPtr<CDb8BitImage> previous;
    TRkPtr<CDb8BitImage> pending;
    // Writing runs one step behind rendering, because the disposal of a frame can depend on the
    // one after it. Three frames take four steps: step 1 writes frame 0 with frame 1 at hand, and
    // step 3 writes frame 2 with next null.
    for (size_t step = 0; step <= taken.size(); ++step) {
        TRkPtr<CDb8BitImage> next;
        if (step < taken.size())
            next = RenderFrame(document, *root, taken[step], image, scale, scaled, background, progress);
        if (step == 0) {
            if (loss != 0)
                next->RemapLossyLZW(loss, m_colourCount, progress);
            pending = next;
            continue;
        }
        const CFrameSettings settings = FrameSettingsOf(taken[step - 1], transparencyDeclared);
        m_delay = settings.delay;
        m_disposal = settings.disposal;
        // Set anew on each pass, as the optimisation below may have narrowed it for the frame
        // before.
        SetRectangle(givenRect);
        context.frame.left = context.frame.top = 0;
        if (m_options.flagsA & Options::kFlagAac) {
            if (next && m_disposal == 2 && pending->IsOpaqueAreaCoveredBy(next.Get()))
                m_disposal = 1;
            if (previous || (m_options.flagsB & Options::kFlagAad)) {
                // After disposal 2 or 3 the screen no longer shows the previous picture, so there
                // is nothing to compare with and null is passed.
                if (m_previousDisposal >= 2)
                    pending->OptimizeAgainstPreviousFrame(nullptr, loss, m_colourCount, true);
                else
                    pending->OptimizeAgainstPreviousFrame(previous.Get(), loss, m_colourCount, m_disposal <= 1);
                SetRectangle(pending->GetExportRect());
                // Offsets count from the exported area: with givenLeft 10, a frame starting at
                // column 25 is placed at 15.
                context.frame.left = uint32_t(std::max(0, m_firstColumn - givenLeft));
                context.frame.top = uint32_t(std::max(0, m_firstRow - givenTop));
            }
        }
        // Held at 0 so that a reversed rectangle does not wrap to a huge unsigned size; WriteFrame
        // refuses a size of 0.
        context.frame.width = uint32_t(std::max(0, m_endColumn - m_firstColumn));
        context.frame.height = uint32_t(std::max(0, m_endRow - m_firstRow));
        WriteFrame(context, *pending, stream, false);
        previous = pending;
        m_firstFrame = false;
        m_previousDisposal = m_disposal;
        // The next frame goes over the trailer this one ended with.
        if (next) {
            const uint32_t position = stream.GetPosition();
            stream.SetPosition(position > 0 ? position - 1 : 0);
        }
        // From the second frame on, transparency is declared with the clear index even where the
        // first frame had none, as with 8 colours and index 8.
        if (m_clearPixelIndex >= 0) {
            m_transparent = true;
            m_transparentIndex = m_clearPixelIndex;
        }
        pending = next;
    }
}

void CGifWriter::WriteFrame(CGifWriteContext& context, CDb8BitImage& image, IRkOutputStream& stream, bool) {
    CDb8BitImage& palette = m_paletteImage ? *m_paletteImage : image;
    palette.EnsureHasher();
    CGifFrameSettings& settings = context.frame;
    settings.transparent = m_transparent;
    settings.transparentIndex = uint8_t(m_transparent ? m_transparentIndex : 0);
    settings.animation = m_animation;
    settings.firstFrame = m_firstFrame;
    settings.delay = uint16_t(std::clamp(m_delay, 0, 65535));
    settings.disposal = uint8_t(m_disposal & 7);
    settings.loopCount = m_options.loopCount;
    settings.interlaced = m_interlace;
    const uint32_t width = settings.width, height = settings.height;
    const IRect& bounds = image.GetPixelBounds();
    const int32_t imageWidth = bounds.right - bounds.left;
    // The rectangle must lie within the image and match the declared size, since the reads from
    // line and the writes to indices below are not checked again.
    if (width == 0 || height == 0 || m_firstColumn < 0 || m_firstRow < 0 || m_endColumn > imageWidth ||
        m_endRow > bounds.bottom - bounds.top || width != uint32_t(m_endColumn - m_firstColumn) ||
        height != uint32_t(m_endRow - m_firstRow))
        throw EBadParam();

    std::vector<uint32_t> line(static_cast<size_t>(imageWidth));
    // Interlaced rows are coded out of order, so the whole frame is held; otherwise one row is
    // reused.
    std::vector<uint8_t> indices(size_t(width) * (m_interlace ? height : 1));
    // The state copies the settings, so they must be complete by now. The header table is held by
    // reference, which lets a later frame compare its colours with those the first one wrote.
    const std::unique_ptr<CGifEncodeState> state(new (std::nothrow) CGifEncodeState(stream, settings, context.header));
    if (!state)
        ThrowOutOfMemory();
    const CImageLineAccessor accessor{TRkPtr<CDbImage>(&image)};
    bool finished = false;
    try {
        UGifEncode::StartFrame(*state);
        // The lookup answers the same index for the same colour, so answers
        // are kept in a small direct-mapped table (a palette has at most
        // 256 colours; dithered pixels repeat them).
        struct CachedIndex {
            uint32_t color;
            int32_t index;  // -1: empty slot
        };
        std::vector<CachedIndex> cache(kIndexCacheSlots, CachedIndex{0, -1});
        for (int32_t y = m_firstRow; y < m_endRow; ++y) {
            accessor.ReadLine(y, line.data(), 0, imageWidth);
            uint8_t* out = indices.data() + (m_interlace ? size_t(y - m_firstRow) * width : 0);
            for (int32_t x = m_firstColumn; x < m_endColumn; ++x) {
                const uint32_t color = line[size_t(x)];
                if ((color >> 24) == 0 && m_clearPixelIndex >= 0) {
                    *out++ = uint8_t(m_clearPixelIndex);
                    continue;
                }
                // The top 10 bits of the product pick one of 1024 slots. A colour landing on
                // another's slot replaces it, and a negative answer from FindIndex becomes index
                // 0.
                CachedIndex& slot = cache[(color * 0x9E3779B1u) >> (32 - kIndexCacheBits)];
                if (slot.index < 0 || slot.color != color)
                    slot = CachedIndex{color, std::max(0, palette.FindIndex(color))};
                *out++ = uint8_t(slot.index);
            }
            if (!m_interlace)
                UGifEncode::WriteRow(*state, indices.data());
        }
        if (m_interlace)
            UGifEncode::WriteFrame(*state, indices.data());
        // Set before FinishFrame, so that a failure inside it does not make the handler write the
        // ending a second time.
        finished = true;
        UGifEncode::FinishFrame(*state);
    } catch (...) {
        // The frame is closed whatever failed; the first failure is the one
        // that leaves.
        if (!finished)
            try {
                UGifEncode::FinishFrame(*state);
            } catch (...) {
            }
        throw;
    }
}
