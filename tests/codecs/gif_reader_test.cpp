/*
 * Feeds GIF bytes to the GIF reader and checks the document or image that comes out. Import runs
 * the reader, then ImagesOf collects the pixels from the first normal layer and OptionsOf asks the
 * document for its export settings. Files made with giflib give known colours, and hand-built ones
 * supply the sizes and damage a proper encoder would not write. A file that cannot be read shows
 * as a null document, not as an exception.
 */
#include "codecs/gif_codecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codecs/gif_test_bytes.h"
#include "codecs/giflib_fixture.h"
#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/frame_info.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/rk_stream.h"
#include "raster/pixel_buffer.h"
#include "raster/pixel_processor.h"

namespace {

using gif_bytes::Bytes;
using gif_bytes::Cat;
using gif_bytes::Screen;

// A null result means the file was refused, so tests check the pointer before they use it.
TRkPtr<CDbDatabase> Import(const Bytes& bytes) {
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), 0);
    return CGifReader::Create()->ImportDocument(*stream, 0, 0, 0, nullptr);
}

CDbExportOptions OptionsOf(const CDbDatabase& document) {
    // The document writes into a default-made object, so a field it does not set shows the
    // default.
    CDbExportOptions options;
    document.ApplyExportOptions(&options, 0);
    return options;
}

// Lists the images frame by frame in child order. A frame with an empty cel adds nothing, so the
// count may be lower than the frame count; a child that is not an image would appear as a null
// pointer.
std::vector<TRkPtr<CDbImage>> ImagesOf(const CDbDatabase& document) {
    const TRkPtr<CDbLayer> layer = document.GetRoot()->GetFirstNormalLayer();
    std::vector<TRkPtr<CDbImage>> images;
    for (int32_t frame = 0; frame < document.GetRoot()->GetFrameCount(); ++frame) {
        const TRkPtr<CDbCel> cel = layer->GetCel(frame);
        for (int32_t i = 0; i < cel->GetChildCount(); ++i)
            images.push_back(TRkPtr<CDbImage>(dynamic_cast<CDbImage*>(cel->GetChildAt(i).Get())));
    }
    return images;
}

// The entry must exist and be a CDbFrameInfo, as the cast is used without a check.
int32_t DisposalOf(const CDbExportOptions& options, int32_t frame) {
    return dynamic_cast<CDbFrameInfo*>(options.frameList->GetAt(frame).Get())->GetDisposal();
}

// Makes full-size frames over four colours, looping 3 times. Pixel i of frame f has index (i + f)
// % 4, so each frame is the one before shifted by one pixel, and the delays are 10, 20, 30 and so
// on.
gif_fixture::File Animation(int frames, int width = 4, int height = 4) {
    gif_fixture::File file;
    file.screenWidth = width;
    file.screenHeight = height;
    file.global.rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    file.loopCount = 3;
    for (int f = 0; f < frames; ++f) {
        gif_fixture::Frame frame;
        frame.width = width;
        frame.height = height;
        frame.delay = 10 * (f + 1);
        for (int i = 0; i < width * height; ++i)
            frame.indices.push_back(uint8_t((i + f) % 4));
        file.frames.push_back(frame);
    }
    return file;
}


// A w x h frame at (x, y) of index 0 throughout: clear, then end (the rest
// of the frame is 0 with warnings), at code size 2.
Bytes Frame(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    // Positions and sizes are stored low byte first. The data bytes 0x44 0x01 hold the codes 4, 0
    // and 5, so only the first pixel is really coded.
    return {0x2C, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), uint8_t(w), uint8_t(w >> 8),
            uint8_t(h), uint8_t(h >> 8), 0x00, 0x02, 0x02, 0x44, 0x01, 0x00};
}


TEST(GifImport, PixelsAreTheGiflibIndicesThroughThePalette) {
    std::mt19937 random(8);
    for (const bool transparent : {false, true}) {
        // 37 x 23 is a multiple of 8 in neither direction, and interlacing makes the reader put
        // the rows back in order.
        gif_fixture::File file = Animation(1, 37, 23);
        file.frames[0].interlaced = true;
        file.frames[0].transparent = transparent ? 2 : -1;
        // With 851 random pixels index 2 is sure to be used, which matters because an unused
        // transparent index is not reported.
        for (auto& index : file.frames[0].indices)
            index = uint8_t(random() % 4);
        const TRkPtr<CDbDatabase> document = Import(gif_fixture::Encode(file));
        ASSERT_TRUE(document);
        const std::vector<TRkPtr<CDbImage>> images = ImagesOf(*document);
        ASSERT_EQ(images.size(), 1u);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                const uint8_t index = file.frames[0].indices[size_t(y) * 37 + x];
                const uint8_t* rgb = &file.global.rgb[3 * index];
                // A transparent pixel keeps its colour and loses only its alpha: index 2 is (70,
                // 80, 90) and must read 0x0046505A.
                const uint32_t alpha = transparent && index == 2 ? 0 : 0xFF000000u;
                ASSERT_EQ(images[0]->GetPixel(x, y), alpha | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
            }
        const CDbExportOptions options = OptionsOf(*document);
        EXPECT_EQ(options.format, CDbExportOptions::kFormatGif);
        EXPECT_EQ(options.transparency, transparent ? 2 : 0);
        EXPECT_EQ(options.loopCount, 3);
        EXPECT_NE(options.flagsA & CDbExportOptions::kOptimizePalette, 0);
        EXPECT_EQ(DisposalOf(options, 0), 1);
    }
}

TEST(GifImport, AnimationsBecomeFramesOfOneLayer) {
    gif_fixture::File file = Animation(3);
    file.frames[1].disposal = 0;
    // A smaller frame keeps its own size in the file; its index list is cut to 2 x 2 = 4 to match.
    file.frames[1].width = file.frames[1].height = 2;
    file.frames[1].indices.resize(4);
    file.frames[1].disposal = 2;
    file.frames[2].disposal = 0;
    const TRkPtr<CDbDatabase> document = Import(gif_fixture::Encode(file));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->GetRoot()->GetFrameCount(), 3);
    EXPECT_TRUE(document->GetRoot()->GetFirstNormalLayer()->GetName()->View() == u"GIF");
    EXPECT_EQ(ImagesOf(*document).size(), 3u);
    const CDbExportOptions options = OptionsOf(*document);
    EXPECT_EQ(options.format, CDbExportOptions::kFormatAnimatedGif);
    EXPECT_EQ(options.transparency, 2);
    EXPECT_EQ(options.loopCount, 3);
    EXPECT_NE(options.flagsA & CDbExportOptions::kOptimizePalette, 0);
    ASSERT_EQ(options.frameList->GetCount(), 3);
    EXPECT_EQ(DisposalOf(options, 0), 1);  // first disposal 0 is recorded as 1
    EXPECT_EQ(DisposalOf(options, 1), 1);  // disposal 2, then a full opaque frame
    // The last frame keeps its disposal of 0; the change to 1 is made for the first frame.
    EXPECT_EQ(DisposalOf(options, 2), 0);
}

TEST(GifImport, UnusedTransparentIndexGivesNoTransparency) {
    gif_fixture::File file = Animation(1);
    file.frames[0].transparent = 3;
    // Leaves indices 0 to 2 only. The control block still names index 3, so the result must depend
    // on the pixels and not on that flag.
    for (auto& index : file.frames[0].indices)
        index = index % 3;
    const TRkPtr<CDbDatabase> document = Import(gif_fixture::Encode(file));
    ASSERT_TRUE(document);
    EXPECT_EQ(OptionsOf(*document).transparency, 0);
}

TEST(GifImport, DamagedLaterFramesEndTheListKeepingWhatWasRead) {
    const Bytes whole = gif_fixture::Encode(Animation(2));
    // Cut inside the second frame's data.
    const Bytes cut(whole.begin(), whole.end() - 6);
    const TRkPtr<CDbDatabase> document = Import(cut);
    ASSERT_TRUE(document);
    EXPECT_EQ(ImagesOf(*document).size(), 1u);
    EXPECT_EQ(OptionsOf(*document).loopCount, 3);
}

TEST(GifImport, FramesAndTheCanvas) {
    // The screen is 4 x 4. A later frame at 10 with size 2 reaches 10 + 2 = 12, which becomes the
    // new right and bottom edge. The frames column counts images, so a first frame without area is
    // not in it.
    const struct { Bytes file; size_t frames; FRect canvas; const char* why; } kCases[] = {
        {Screen(Frame(10, 10, 2, 2)), 1, {0, 0, 4, 4}, "a first frame off the screen is cut to it"},
        {Screen(Cat({Frame(0, 0, 1, 1), Frame(10, 10, 2, 2)})), 2, {0, 0, 12, 12}, "a later one widens the canvas"},
        {Screen(Cat({Frame(0, 0, 1, 1), Frame(65535, 65535, 1, 1)})), 1, {0, 0, 4, 4},
         "a later frame beyond 32,767 ends the list"},
        {Screen(Cat({Frame(0, 0, 1, 1), Frame(0, 0, 0, 0), Frame(0, 0, 1, 1)})), 2, {0, 0, 4, 4},
         "a frame without area is passed over"},
        {Screen(Cat({Frame(0, 0, 0, 0), Frame(0, 0, 1, 1)})), 1, {0, 0, 4, 4},
         "a first frame without area stays an empty frame"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbDatabase> document = Import(c.file);
        ASSERT_TRUE(document);
        EXPECT_EQ(ImagesOf(*document).size(), c.frames);
        const FRect& canvas = document->GetRoot()->GetCanvasRect();
        EXPECT_EQ(canvas.right, c.canvas.right);
        EXPECT_EQ(canvas.bottom, c.canvas.bottom);
    }
}

TEST(GifImport, HostileFilesGiveNoDocument) {
    Bytes hugeScreen = Screen(Frame(0, 0, 1, 1));
    // Bytes 6 to 9 are the screen's width and height, and 0xFFFF in both is 65535.
    hugeScreen[6] = hugeScreen[7] = hugeScreen[8] = hugeScreen[9] = 0xFF;
    const struct { Bytes file; const char* why; } kCases[] = {
        {{'P', 'N', 'G', 0, 0, 0, 0}, "not a GIF"},
        {{}, "empty"},
        {Screen(Frame(0, 0, 65535, 65535)), "65535 x 65535 frame from 30 bytes"},
        {hugeScreen, "a 65535 x 65535 screen"},
    };
    // The sizes are only declared, with hardly any data behind them, so they must be refused by
    // the numbers alone.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(Import(c.file));
    }
}

TEST(GifReadImage, FirstFrameOrAPlaceholder) {
    const TRkPtr<IReader> reader = CGifReader::Create();
    const Bytes good = gif_fixture::Encode(Animation(2));
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(good.data(), uint32_t(good.size()), 0);
    // The rectangle plays no part when the file can be read: the image is 4 wide, not 1.
    const TRkPtr<CDbImage> image = reader->ReadImage(*stream, FRect{0, 0, 1, 1});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetBounds().right, 4);
    EXPECT_EQ(image->GetPixel(1, 0), 0xFF28323Cu);  // index 1: (40, 50, 60)

    const Bytes bad = {'x', 'y'};
    const TRkPtr<CRkInputStream> badStream = CRkInputStream::CreateFromMemory(bad.data(), 2, 0);
    // This call reports failure as null, while ReadImage answers the same bytes with a white
    // image.
    EXPECT_FALSE(reader->ReadImageWithOptions(*badStream, nullptr, nullptr, nullptr));
    // The placeholder covers the rectangle in whole pixels: 0.5 goes down to 0, 2.5 goes up to 3,
    // and 3.0 stays 3.
    const TRkPtr<CDbImage> white = reader->ReadImage(*badStream, FRect{0.5f, 0.5f, 2.5f, 3.0f});
    ASSERT_TRUE(white);
    EXPECT_EQ(white->GetBounds().left, 0);
    EXPECT_EQ(white->GetBounds().right, 3);
    EXPECT_EQ(white->GetBounds().bottom, 3);
    EXPECT_EQ(white->GetPixel(0, 0), 0xFFFFFFFFu);
}

// Pixels of the image's rectangle that sit in tiles holding pixel memory;
// solid tiles come as uniform runs.
struct CStoredPixelCounter final : TPixelReader {
    uint64_t stored = 0;
    // Returns true for each run so that the visit goes on to the end of the bounds.
    bool Process(const IRect& run, const uint32_t*, uint32_t, bool uniform, uint32_t) override {
        if (!uniform)
            stored += uint64_t(run.right - run.left) * uint64_t(run.bottom - run.top);
        return true;
    }
};

uint64_t StoredPixels(const CDbImage& image) {
    CStoredPixelCounter counter;
    // Visits the full bounds, so the total stands for the whole image.
    image.GetPixels().VisitPixels(image.GetPixels().GetBounds(), counter);
    return counter.stored;
}

// A frame's data ending early leaves index 0 for the rest of the frame;
// those pixels must be filled rather than converted one by one, so a few
// bytes declaring a huge frame cost no memory for its pixels. The frame:
// clear (4), index 1, end (5) at three bits each, 100 001 101 least
// significant bit first: 0x4C 0x01, then a 4 x 4 giflib frame declared
// three times as tall.
TEST(GifImport, RowsPastTheDataAreFilledAndKeepNoPixelMemory) {
    const uint16_t side = 4000;
    // The flag 0x40 in the descriptor's packed byte marks an interlaced frame.
    const auto onePixelThenEnd = [](uint16_t w, uint16_t h, bool interlaced) {
        return Bytes{0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                     uint8_t(interlaced ? 0x40 : 0), 0x02, 0x02, 0x4C, 0x01, 0x00};
    };
    gif_fixture::File small = Animation(1);
    Bytes tall = gif_fixture::Encode(small);
    // The image descriptor: 0x2C, left and top 0, width and height 4.
    const Bytes descriptor = {0x2C, 0, 0, 0, 0, 4, 0, 4, 0};
    const auto at = std::search(tall.begin(), tall.end(), descriptor.begin(), descriptor.end());
    // Must hold before the write below, which would otherwise go past the end.
    ASSERT_NE(at, tall.end());
    // Offset 7 is the low byte of the height, after the separator, left, top and width. The screen
    // size is left at 4 x 4, so only the frame grows.
    at[7] = 12;
    const uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu;
    const struct { bool interlaced; const char* why; } kCases[] = {
        {false, "one pixel, then the end"},
        {true, "interlaced, the same"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbDatabase> document = Import(Screen(onePixelThenEnd(side, side, c.interlaced)));
        ASSERT_TRUE(document);
        const std::vector<TRkPtr<CDbImage>> images = ImagesOf(*document);
        ASSERT_EQ(images.size(), 1u);
        const CDbImage& image = *images[0];
        EXPECT_EQ(image.GetBounds().right, side);
        EXPECT_EQ(image.GetBounds().bottom, side);
        EXPECT_EQ(image.GetPixel(0, 0), white);
        // The samples lie beside the coded pixel, at the row's end, in the next row, in row 4,
        // where the second interlace pass begins, in the middle and in the last corner.
        for (const auto& [x, y] : {std::pair{1, 0}, {side - 1, 0}, {0, 1}, {side - 1, 1}, {0, 4}, {side / 2, side / 2},
                                   {side - 1, side - 1}})
            EXPECT_EQ(image.GetPixel(x, y), black) << x << ", " << y;
        // Only the tiles of the first row hold pixels: 500 x 500 tiles at
        // most, so 4000 x 500 of the 16 million.
        EXPECT_LE(StoredPixels(image), uint64_t(side) * 500);
    }
    // The 4 x 12 frame: giflib's rows, then index 0.
    const TRkPtr<CDbDatabase> document = Import(tall);
    ASSERT_TRUE(document);
    // The list is a temporary, but the pointer taken from it keeps the image alive.
    const TRkPtr<CDbImage> image = ImagesOf(*document)[0];
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 4; ++x) {
            // Rows 4 to 11 have no data and take index 0, which is (10, 20, 30), so they must read
            // 0xFF0A141E. The image keeps all 12 rows although the screen has 4.
            const uint8_t index = y < 4 ? small.frames[0].indices[size_t(y) * 4 + x] : 0;
            const uint8_t* rgb = &small.global.rgb[3 * index];
            ASSERT_EQ(image->GetPixel(x, y), 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2])
                << x << ", " << y;
        }
}

// Many frames of new colours: the palette stops at 256.
TEST(GifImport, PaletteNeverPassesItsSize) {
    gif_fixture::File file;
    file.screenWidth = file.screenHeight = 16;
    // Colour k starts with 21 * k modulo 256. As 21 is odd, the 256 values all differ, so one such
    // table already reaches the limit.
    for (int i = 0; i < 768; ++i)
        file.global.rgb.push_back(uint8_t(i * 7));
    for (int f = 0; f < 3; ++f) {
        gif_fixture::Frame frame;
        frame.width = frame.height = 16;
        for (int i = 0; i < 768; ++i)
            frame.local.rgb.push_back(uint8_t(i * 7 + f * 3 + 1));
        // Uses each index once, so no colour of the table can be left out as unused.
        for (int i = 0; i < 256; ++i)
            frame.indices.push_back(uint8_t(i));
        file.frames.push_back(frame);
    }
    const TRkPtr<CDbDatabase> document = Import(gif_fixture::Encode(file));
    ASSERT_TRUE(document);
    // Only the upper bound is checked, not how many colours were kept.
    EXPECT_LE(OptionsOf(*document).paletteCount, 256);
}

}  // namespace
