/*
 * Turns a GIF stream into images, and for a full import into a document with its frames, their
 * timing and a palette for export. ReadFrames does the work for ImportDocument and
 * ReadImageWithOptions, while QueryImageSize stops after the header. One CGifDecodeState runs
 * through the stream, so a descriptor must be read before its palette is built and its rows
 * decoded, and that frame finished before the next descriptor. A failure in the first frame
 * rejects the file; a later one ends the list with the frames read so far.
 */
#include "codecs/gif_codecs.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "codecs/gif_lzw_decoder.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_line_access.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/frame_info.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/streams/resources.h"
#include "framework/streams/rk_stream.h"

namespace {

// Largest document side: the document's rectangles are 16-bit.
constexpr int32_t kMaxDocumentSide = 32767;

// The frame's colours as 0xAARRGGBB: table entries opaque, the transparent
// index with alpha 0 (its colour kept), entries past the table opaque black.
struct CFramePalette {
    uint32_t colour[256];
};

// Fills all 256 entries, so a decoded byte can index the palette without a range check. It must
// run between one ReadImageDescriptor and the next, since colours and transparency are those of
// the last descriptor read.
CFramePalette BuildFramePalette(const CGifDecodeState& state) {
    const CGifColourTable& table = UGifDecode::GetColourTable(state);
    CFramePalette palette;
    for (uint32_t i = 0; i < 256; ++i)
        palette.colour[i] = 0xFF000000u | uint32_t(table.red[i]) << 16 | uint32_t(table.green[i]) << 8 | table.blue[i];
    if (UGifDecode::HasTransparency(state))
        palette.colour[UGifDecode::GetTransparentIndex(state) & 0xFF] &= 0x00FFFFFF;
    return palette;
}

struct CDecodedFrame {
    TRkPtr<CDbImage> image;
    uint32_t highestIndex = 0;
    bool anyTransparent = false;
};

CDecodedFrame DecodeFrame(CGifDecodeState& state, const CFramePalette& palette) {
    CDecodedFrame result;
    // A frame without area has no image; only its data is passed over.
    if (state.m_width == 0 || state.m_height == 0) {
        UGifDecode::SkipFrameData(state);
        return result;
    }
    const int32_t left = int32_t(state.m_left), top = int32_t(state.m_top);
    const int32_t width = int32_t(state.m_width), height = int32_t(state.m_height);
    // Past the end of the frame's data every index is 0. The image starts
    // as that colour (solid tiles, no pixel memory) and those rows are left
    // as they are: a few bytes declaring a huge frame must not make us
    // convert and store every pixel of it.
    const uint32_t fill = palette.colour[0];
    result.image = CDbImage::Create(IRect{left, top, left + width, top + height}, fill);
    CImageLineAccessor lines(result.image);
    std::vector<uint32_t> row;
    try {
        row.resize(size_t(width));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    for (int32_t y = 0; y < height; ++y) {
        if (UGifDecode::IsFillRow(state)) {
            // The filled rows hold index 0, so they count as transparent when entry 0 is.
            // highestIndex needs no update, as it starts at 0.
            result.anyTransparent |= (fill >> 24) == 0;
            // Once a plain frame's data has ended, the rows below are fill as well, so one skip
            // finishes it. Interlaced rows are stored in another order: with data for just the
            // first pass of 16 rows, rows 0 and 8 hold pixels and those between are fill, so the
            // loop goes on.
            if (!state.m_interlaced) {
                UGifDecode::SkipFrameData(state);
                break;
            }
            UGifDecode::ReadRow(state);
            continue;
        }
        const uint8_t* indices = UGifDecode::ReadRow(state);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t colour = palette.colour[indices[x]];
            result.highestIndex = std::max<uint32_t>(result.highestIndex, indices[x]);
            result.anyTransparent |= (colour >> 24) == 0;
            row[size_t(x)] = colour;
        }
        lines.WriteLine(y, row.data(), 0, width);
    }
    return result;
}

// Adds the colours 0..highest not yet held, while fewer than 256 are.
void AddPaletteColours(CDbExportOptions& options, const CFramePalette& palette, uint32_t highest,
                       bool withTransparent) {
    // Colours are compared with their alpha and repeats are dropped: entries red, red, blue with
    // highest 2 add two colours. highest comes from byte indices, so i stays within the palette.
    for (uint32_t i = 0; i <= highest && options.paletteCount < CDbExportOptions::kPaletteSize; ++i) {
        const uint32_t colour = palette.colour[i];
        if ((colour >> 24) == 0 && !withTransparent)
            continue;
        const int32_t count = options.paletteCount;
        if (std::find(options.colors, options.colors + count, colour) == options.colors + count)
            options.colors[options.paletteCount++] = colour;
    }
    options.colorLimit = options.paletteCount;
}

FRect ScreenRect(const CGifDecodeState& state) {
    return FRect{0.0f, 0.0f, float(state.m_screenWidth), float(state.m_screenHeight)};
}

}  // namespace

TRkPtr<IReader> CGifReader::Create() { return RkAdopt(new (std::nothrow) CGifReader()); }

TRkPtr<CRkString> CGifReader::GetFileFilter() const { return UImageCodecs::GifFilter(); }

TRkPtr<CRkString> CGifReader::GetDisplayName() const { return URkResource::LoadString(nullptr, kDisplayNameId); }

bool CGifReader::AcceptsExtension(const char16_t* fileName) const {
    return UImageCodecs::EndsWithNoCase(fileName, u".gif");
}

// Once the first record is in, frames and records run in step, entry i of one describing entry i
// of the other. The first image may be null, later ones not. With firstOnly the records stay
// empty.
std::vector<TRkPtr<CDbImage>> CGifReader::ReadFrames(IRkInputStream& stream,
                                                     std::vector<TRkPtr<CDbFrameInfo>>& records,
                                                     CDbExportOptions& options, int32_t& loopCount, bool firstOnly,
                                                     FRect& screen) {
    std::vector<TRkPtr<CDbImage>> frames;
    stream.SetPosition(0);
    CGifDecodeState state(stream);
    CDecodedFrame first;
    CFramePalette palette;
    uint32_t firstDisposal = 0, firstDelay = 0;
    try {
        UGifDecode::ReadHeader(state);
        screen = ScreenRect(state);
        UGifDecode::ReadImageDescriptor(state);
        palette = BuildFramePalette(state);
        // This is provisional: the 2 stays if the first frame really shows a transparent pixel and
        // goes back to 0 after decoding if not.
        if (UGifDecode::HasTransparency(state))
            options.transparency = 2;
        firstDelay = UGifDecode::GetDelay(state);
        firstDisposal = UGifDecode::GetDisposal(state);
        // Disposal 0 is stored as 1 for the first frame. Later frames keep their 0, which
        // CGifWriter settles in FrameSettingsOf.
        if (firstDisposal == 0)
            firstDisposal = 1;
        // The count is taken once, so a loop block counts if it stands ahead of the first image;
        // without one the value stays -1.
        loopCount = UGifDecode::GetLoopCount(state);
        first = DecodeFrame(state, palette);
    } catch (const EOutOfMem&) {
        throw;
    } catch (const EZelErr&) {
        throw ENotMyType();
    }
    if (!first.anyTransparent)
        options.transparency = 0;
    options.paletteCount = 0;
    if (first.image)
        AddPaletteColours(options, palette, first.highestIndex, first.anyTransparent);
    options.paletteType = CDbExportOptions::kPaletteCustom;
    options.ditherMode = 0;
    frames.push_back(first.image);
    if (firstOnly)
        return frames;
    records.push_back(CDbFrameInfo::Create(int32_t(firstDisposal), int32_t(firstDelay), 1, nullptr, 0));

    // The document rectangle the frames so far make, held within 32,767.
    IRect document{0, 0, int32_t(state.m_screenWidth), int32_t(state.m_screenHeight)};
    uint64_t pixels = uint64_t(state.m_width) * state.m_height;
    while (frames.size() < kMaxFrames) {
        try {
            UGifDecode::ReadImageDescriptor(state);
        } catch (const EOutOfMem&) {
            throw;
        } catch (const EZelErr&) {
            // This is also the normal way out, as the trailer makes ReadImageDescriptor throw.
            // Damage between frames ends the same way, with the frames before it kept.
            break;
        }
        // A frame without area holds no image: pass over it.
        if (state.m_width == 0 || state.m_height == 0) {
            UGifDecode::SkipFrameData(state);
            continue;
        }
        const int32_t right = int32_t(state.m_left + state.m_width), bottom = int32_t(state.m_top + state.m_height);
        // The declared area is added before decoding, so a frame that breaks the total is not
        // decoded at all. A frame at left 32,000 with width 1,000 ends at 33,000, beyond 32,767,
        // and likewise stops the reading with the earlier frames kept.
        pixels += uint64_t(state.m_width) * state.m_height;
        if (right > kMaxDocumentSide || bottom > kMaxDocumentSide || pixels > kMaxTotalPixels)
            break;
        const CFramePalette framePalette = BuildFramePalette(state);
        const uint32_t disposal = UGifDecode::GetDisposal(state), delay = UGifDecode::GetDelay(state);
        CDecodedFrame frame;
        try {
            frame = DecodeFrame(state, framePalette);
        } catch (const EOutOfMem&) {
            throw;
        } catch (const EZelErr&) {
            break;
        }
        document.right = std::max(document.right, right);
        document.bottom = std::max(document.bottom, bottom);
        // Nothing of the previous frame can show through a full opaque one.
        if (state.m_left == 0 && state.m_top == 0 && state.m_width >= state.m_screenWidth &&
            state.m_height >= state.m_screenHeight && !frame.anyTransparent) {
            // records.back() still belongs to the frame before, as the new record is added further
            // down. Its disposal becomes 1, whatever it was, and its delay and other values are
            // carried over.
            const TRkPtr<CDbFrameInfo> previous = records.back();
            records.back() = CDbFrameInfo::Create(1, previous->GetDelay(), previous->GetIncluded(),
                                                  previous->GetName(), previous->GetExtraFlag());
        }
        frames.push_back(frame.image);
        records.push_back(CDbFrameInfo::Create(int32_t(disposal), int32_t(delay), 1, nullptr, 0));
        AddPaletteColours(options, framePalette, frame.highestIndex, false);
    }
    return frames;
}

// Gives null for a stream that cannot be read as a GIF, but lets EOutOfMem through, so a caller
// can tell the two apart.
TRkPtr<CDbDatabase> CGifReader::ImportDocument(IRkInputStream& stream, uint32_t, uint32_t, uint32_t,
                                               CProgressIndicator*) {
    try {
        std::vector<TRkPtr<CDbFrameInfo>> records;
        CDbExportOptions options;
        int32_t loopCount = -1;
        FRect screen;
        const std::vector<TRkPtr<CDbImage>> frames = ReadFrames(stream, records, options, loopCount, false, screen);
        if (frames.empty())
            return nullptr;
        // The first frame's bounds are left out: it is cut to the screen.
        FRect canvas = screen;
        // Frames after the first have an image, since those without area were passed over, so no
        // null test is needed. On a screen 100 wide, a frame at left 90 with width 20 widens the
        // canvas to 110.
        for (size_t i = 1; i < frames.size(); ++i) {
            const IRect& bounds = frames[i]->GetBounds();
            canvas.left = std::min(canvas.left, float(bounds.left));
            canvas.top = std::min(canvas.top, float(bounds.top));
            canvas.right = std::max(canvas.right, float(bounds.right));
            canvas.bottom = std::max(canvas.bottom, float(bounds.bottom));
        }
        options.flagsA &= uint8_t(~CDbExportOptions::kOptimizePalette);
        if (frames.size() > 1) {
            options.format = CDbExportOptions::kFormatAnimatedGif;
            // ReadFrames chose 0 from the first frame's pixels alone; later frames may still hold
            // transparent ones, so an animation is set to 2.
            if (options.transparency == 0)
                options.transparency = 2;
        }
        const DbResolution resolution{72.0f, 0};
        const TRkPtr<CDbDatabase> document = CDbDatabase::CreateDocument(&canvas, &resolution, TRkPtr<CRkDict>(), 0x00FFFFFF);
        const TRkPtr<CDbRootElem> root = document->GetRoot();
        TRkPtr<CDbLayer> layer = root->GetFirstNormalLayer();
        if (!layer) {
            layer = CDbLayer::Create(URkResource::LoadString(nullptr, 10511), 1, 1);
            root->AddLayer(layer);
        }
        options.ChoosePaletteFromColors();
        const TRkPtr<IVector> frameList = CVector::Create(int32_t(records.size()), 8);
        for (const TRkPtr<CDbFrameInfo>& record : records)
            frameList->Append(record);
        // CGifWriter looks up delay, disposal and inclusion in this list by frame number, so its
        // order must be that of the frames.
        options.frameList = frameList;
        options.loopCount = loopCount;
        // A first frame without area stays an empty frame.
        if (frames.size() == 1) {
            if (frames[0])
                layer->GetCel(0)->InsertChildAt(frames[0], CDbElement::kAppendIndex);
        } else {
            root->SetFrameCount(int32_t(frames.size()));
            static const TRkPtr<CRkString> kLayerName = CRkString::FromLiteral(u"GIF");
            layer->SetName(kLayerName);
            layer->SetLockedAllCels(0);
            for (size_t i = 0; i < frames.size(); ++i)
                if (frames[i])
                    layer->GetCel(int32_t(i))->InsertChildAt(frames[i], CDbElement::kAppendIndex);
        }
        document->SetExportOptions(&options, 0);
        return document;
    } catch (const EOutOfMem&) {
        throw;
    } catch (const EZelErr&) {
        return nullptr;
    }
}

// When the header cannot be read, size is left as it was, so callers must look at readable first.
void CGifReader::QueryImageSize(const char16_t* path, FPoint& size, bool& readable, uint32_t, bool& secondFlag) {
    readable = false;
    secondFlag = false;
    const TRkPtr<CRkInputStream> stream =
        CRkInputStream::CreateFromFile(path, UImageCodecs::kGifFormatId, CRkInputStream::kDefaultFileBuffer);
    try {
        CGifDecodeState state(*stream);
        UGifDecode::ReadHeader(state);
        size = FPoint{float(state.m_screenWidth), float(state.m_screenHeight)};
        readable = true;
    } catch (const EZelErr&) {
    }
}

// The options argument is not filled; ReadFrames works on a scratch object. front() is valid
// because ReadFrames returns at least one entry or throws, though that entry is null for a first
// frame without area.
TRkPtr<CDbImage> CGifReader::ReadImageWithOptions(IRkInputStream& stream, CImageResolution*, CDbExportOptions*,
                                                  CProgressIndicator*) {
    std::vector<TRkPtr<CDbFrameInfo>> records;
    CDbExportOptions scratch;
    int32_t loopCount = -1;
    FRect screen;
    try {
        return ReadFrames(stream, records, scratch, loopCount, true, screen).front();
    } catch (const EOutOfMem&) {
        throw;
    } catch (const EZelErr&) {
        return nullptr;
    }
}

// A stream that yields no image gives an opaque white one over bounds rounded outward, so edges
// 0.5 and 10.2 become 0 and 11. EOutOfMem still reaches the caller.
TRkPtr<CDbImage> CGifReader::ReadImage(IRkInputStream& stream, const FRect& bounds) {
    if (TRkPtr<CDbImage> image = ReadImageWithOptions(stream, nullptr, nullptr, nullptr))
        return image;
    const FRect outward{std::floor(bounds.left), std::floor(bounds.top), std::ceil(bounds.right),
                        std::ceil(bounds.bottom)};
    IRect rect;
    UGeom::FloatRectToIntRect(rect, outward);
    return CDbImage::Create(rect, 0xFFFFFFFF);
}
