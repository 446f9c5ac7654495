/*
 * Round-trips GIF files through giflib entirely in memory. Encode turns a File into bytes: it
 * builds giflib's saved-image list, lets EGifSpew write it through WriteBytes, and then releases
 * what giflib leaves behind. Decode goes the other way, with ReadBytes feeding DGifSlurp from a
 * Source, and copies the result into a File before closing the decoder. Both directions share the
 * same conventions: an empty Palette means no colour table, and -1 means no transparent index or
 * no loop count. Failures from giflib surface as std::runtime_error.
 */
#pragma once

// giflib as the independent side of the GIF tests: it writes GIFs from
// index frames and decodes GIF bytes back into them, all in memory.

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace gif_fixture {

struct Palette {
    std::vector<uint8_t> rgb;  // 3 bytes an entry
    size_t Count() const { return rgb.size() / 3; }
};

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    Palette local;                 // empty: the global table
    std::vector<uint8_t> indices;  // width x height, display order
    int transparent = -1;          // giflib's NO_TRANSPARENT_COLOR when -1
    // Delay is in hundredths of a second and disposal is the GIF disposal code; both pass through
    // unchanged.
    int delay = 0, disposal = 0;
};

struct File {
    int screenWidth = 0, screenHeight = 0;
    Palette global;
    std::vector<Frame> frames;
    // Negative leaves the loop extension out. Zero is written, and players take it as repeat
    // forever.
    int loopCount = -1;
};

inline ColorMapObject* MakeMap(const Palette& palette) {
    int size = 2;
    // GifMakeMapObject accepts only powers of two, so 5 colours grow to a table of 8, with the
    // last three left black.
    while (size_t(size) < palette.Count())
        size *= 2;
    std::vector<GifColorType> colours(size_t(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.Count(); ++i)
        colours[i] = GifColorType{palette.rgb[3 * i], palette.rgb[3 * i + 1], palette.rgb[3 * i + 2]};
    return GifMakeMapObject(size, colours.data());
}

inline int WriteBytes(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    // giflib takes any count other than n as a failed write.
    return n;
}

// The file as giflib writes it.
inline std::vector<uint8_t> Encode(const File& file) {
    std::vector<uint8_t> bytes;
    int error = 0;
    // The address of bytes becomes gif->UserData, which WriteBytes casts back, so the vector must
    // stay in place until EGifSpew is done.
    GifFileType* gif = EGifOpen(&bytes, WriteBytes, &error);
    if (!gif)
        throw std::runtime_error("EGifOpen");
    gif->SWidth = file.screenWidth;
    gif->SHeight = file.screenHeight;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = 0;
    gif->SColorMap = file.global.Count() ? MakeMap(file.global) : nullptr;
    if (file.loopCount >= 0) {
        // The count is stored low byte first in 16 bits: 258 becomes 2, 1. Higher bits are
        // dropped.
        const uint8_t netscape[3] = {1, uint8_t(file.loopCount), uint8_t(file.loopCount >> 8)};
        GifAddExtensionBlock(&gif->ExtensionBlockCount, &gif->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                             (GifByteType*)"NETSCAPE2.0");
        GifAddExtensionBlock(&gif->ExtensionBlockCount, &gif->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                             (GifByteType*)netscape);
    }
    for (const Frame& frame : file.frames) {
        SavedImage image{};
        image.ImageDesc = GifImageDesc{frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                                       frame.local.Count() ? MakeMap(frame.local) : nullptr};
        // The extra byte keeps the request above zero for a frame without indices.
        image.RasterBits = static_cast<GifByteType*>(malloc(frame.indices.size() + 1));
        // EGifSpew takes the raster in display order and interlaces it itself.
        const std::vector<uint8_t>& stored = frame.indices;
        std::memcpy(image.RasterBits, stored.data(), stored.size());
        // GifMakeSavedImage copies the colour map and width x height raster bytes, so indices must
        // hold at least that many. It may also move the image array, so saved is good only until
        // the next frame is added.
        SavedImage* saved = GifMakeSavedImage(gif, &image);
        // The loop blocks move to the first image so that they are written ahead of it. Clearing
        // the gif's own list leaves one owner and keeps them from being written again as trailing
        // extensions.
        if (&file.frames.front() == &frame && file.loopCount >= 0) {
            saved->ExtensionBlockCount = gif->ExtensionBlockCount;
            saved->ExtensionBlocks = gif->ExtensionBlocks;
            gif->ExtensionBlockCount = 0;
            gif->ExtensionBlocks = nullptr;
        }
        GraphicsControlBlock control{frame.disposal, false, frame.delay, frame.transparent};
        // Appended after any loop blocks already on the image, so the application block and its
        // continuation stay adjacent.
        EGifGCBToSavedExtension(&control, gif, gif->ImageCount - 1);
        free(image.RasterBits);
        if (image.ImageDesc.ColorMap)
            GifFreeMapObject(image.ImageDesc.ColorMap);
    }
    // EGifSpew closes the file but leaves the saved images to us.
    SavedImage* images = gif->SavedImages;
    // Count and map are read out beforehand because a successful EGifSpew frees gif.
    const int imageCount = gif->ImageCount;
    ColorMapObject* screenMap = gif->SColorMap;
    const int status = EGifSpew(gif);
    if (screenMap)
        GifFreeMapObject(screenMap);
    for (int i = 0; i < imageCount; ++i) {
        if (images[i].ImageDesc.ColorMap)
            GifFreeMapObject(images[i].ImageDesc.ColorMap);
        free(images[i].RasterBits);
        GifFreeExtensions(&images[i].ExtensionBlockCount, &images[i].ExtensionBlocks);
    }
    free(images);
    // Checked only after the maps, rasters and extensions are released, so the throw does not skip
    // that.
    if (status != GIF_OK)
        throw std::runtime_error("EGifSpew");
    return bytes;
}

// A read cursor over bytes it does not own; position never passes the end.
struct Source {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

inline int ReadBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* source = static_cast<Source*>(gif->UserData);
    const size_t available = source->bytes->size() - source->position;
    // Near the end the read comes up short: with 10 bytes, position 8 and n = 4, it copies 2 and
    // returns 2, which giflib reports as a read error.
    const size_t take = size_t(n) < available ? size_t(n) : available;
    std::memcpy(out, source->bytes->data() + source->position, take);
    source->position += take;
    return int(take);
}

// A null map gives an empty palette. Padding added by MakeMap comes back as real entries, so 5
// colours return as 8.
inline Palette ToPalette(const ColorMapObject* map) {
    Palette palette;
    if (map)
        for (int i = 0; i < map->ColorCount; ++i)
            palette.rgb.insert(palette.rgb.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return palette;
}

// The file as giflib reads it; frames' indices in display order.
inline File Decode(const std::vector<uint8_t>& bytes) {
    Source source{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadBytes, &error);
    if (!gif)
        throw std::runtime_error("DGifOpen");
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        throw std::runtime_error("DGifSlurp");
    }
    File file;
    file.screenWidth = gif->SWidth;
    file.screenHeight = gif->SHeight;
    file.global = ToPalette(gif->SColorMap);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        Frame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.interlaced = image.ImageDesc.Interlace;
        frame.local = ToPalette(image.ImageDesc.ColorMap);
        // DGifSlurp hands interlaced rasters back in display order.
        const size_t size = size_t(frame.width) * frame.height;
        frame.indices.assign(image.RasterBits, image.RasterBits + size);
        GraphicsControlBlock control{};
        // Without a graphics control block the Frame defaults stay, including -1 for transparent.
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            frame.transparent = control.TransparentColor;
            frame.delay = control.DelayTime;
            frame.disposal = control.DisposalMode;
        }
        // The loop count sits in the block after the application block, so the scan stops one
        // short of the end. Bytes 2, 1 give 2 | 1 << 8 = 258, and a later match replaces an
        // earlier one.
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && image.ExtensionBlocks[e + 1].ByteCount == 3)
                file.loopCount = image.ExtensionBlocks[e + 1].Bytes[1] | image.ExtensionBlocks[e + 1].Bytes[2] << 8;
        }
        file.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    return file;
}

}  // namespace gif_fixture
