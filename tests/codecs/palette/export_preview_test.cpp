/*
 * Exercises export preview from option clean-up through palette reduction to the measured file
 * size, on small generated images and documents. The measuring tests install a writer lookup for
 * the length of a scope and look at what fake writers were asked to do, while the JPEG test
 * installs the real writer. Pixel tests feed seeded pictures through a feeder and compare what the
 * image shows with its palette or its source. The animation tests build one-row frames and check
 * the single palette made for them, together with the options fields and progress texts left
 * behind.
 */
#include "codecs/palette/export_preview.h"

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/jpeg_codecs.h"
#include "codecs/jpeg_test_streams.h"
#include "codecs/jpeg_test_support.h"
#include "codecs/palette/export_color.h"
#include "codecs/palette/indexed_image.h"
#include "codecs/palette/pixel_feeder.h"
#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "framework/containers/progress.h"
#include "codecs/recording_writer.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/files/file.h"
#include "framework/files/file_path.h"

namespace {

// Returns a copy of the path as text, so a test can still look for the file on disk after the
// object that owned it is gone.
std::string SystemPath(const CRkFile& file) {
    char path[4096];
    EXPECT_EQ(UFileSys::ToSystemPath(file.GetPath()->GetText(), path, int32_t(sizeof path)), 0u);
    return path;
}

TRkPtr<CDbDatabase> Document(float width, float height) {
    const FRect canvas{0, 0, width, height};
    const DbResolution resolution{72.0f, 0};
    return CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, 0xFFFFFFFF);
}

TEST(ExportPreviewOptions, NormalisationFollowsFormatTypeAndAmount) {
    struct CCase {
        int32_t format, paletteType, transparency, ditherAmount, paletteCount;
        int32_t wantTransparency, wantType, wantColorMode, wantDitherMode, wantLimit;
    };
    // Each row holds five inputs and then five expected results. In the last but one, a palette
    // count of 1 turns type 0 into type 1 and raises the limit from 32 to 128; in the last, a
    // count of 2 is enough to leave both alone.
    const CCase cases[] = {
        // transparency 3 keeps only for adaptive alpha-level palettes
        {0, 1, 3, 50, 10, 2, 1, 0, 1, 32},
        {2, 1, 3, 50, 10, 3, 1, 0, 1, 32},
        {2, 3, 3, 50, 10, 2, 3, 0, 1, 32},
        // and 2 becomes 3 there
        {2, 1, 2, 50, 10, 3, 1, 0, 1, 32},
        {0, 1, 2, 50, 10, 2, 1, 0, 1, 32},
        // JPEG is full colour; amount 0 means no dithering
        {1, 1, 0, 0, 10, 0, 1, 1, 0, 32},
        // a custom palette of fewer than 2 colours becomes adaptive 128
        {0, 0, 0, 50, 1, 0, 1, 0, 1, 128},
        {0, 0, 0, 50, 2, 0, 0, 0, 1, 32},
    };
    for (const CCase& c : cases) {
        // The normaliser changes the options in place, so each case needs a fresh object.
        CDbExportOptions options;
        options.format = c.format;
        options.paletteType = c.paletteType;
        options.transparency = c.transparency;
        options.ditherAmount = int16_t(c.ditherAmount);
        // Dither mode 1, colour mode 0 and limit 32 are the same going into every case. A
        // different value in the expected columns is therefore a change made by the normaliser.
        options.ditherMode = 1;
        options.colorMode = 0;
        options.paletteCount = int16_t(c.paletteCount);
        options.colorLimit = 32;
        UExportColor::NormalizePreviewOptions(options);
        SCOPED_TRACE(testing::Message() << "format " << c.format << " type " << c.paletteType << " transparency "
                                        << c.transparency);
        EXPECT_EQ(options.transparency, c.wantTransparency);
        EXPECT_EQ(options.paletteType, c.wantType);
        EXPECT_EQ(options.colorMode, c.wantColorMode);
        EXPECT_EQ(options.ditherMode, c.wantDitherMode);
        EXPECT_EQ(options.colorLimit, c.wantLimit);
    }
}

// The member order matters: the scope is given the address of the lookup, so the lookup has to be
// built before it and destroyed after it.
struct CMeasureFixture {
    CRecordingLookup lookup;
    CLookupScope scope{&lookup};
    TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 8, 8});
    TRkPtr<CDbDatabase> document = Document(8, 8);
    CDbExportOptions options;
    CFakeWriter& Gif() { return static_cast<CFakeWriter&>(*lookup.gif.Get()); }
    CFakeWriter& Jpeg() { return static_cast<CFakeWriter&>(*lookup.jpeg.Get()); }
    // Measuring skips a dirty image, so without this the writers would never be called.
    CMeasureFixture() { image->SetDirty(false); }
};

TEST(ExportMeasure, EachWriterKindIsMeasuredOnceThroughItsStream) {
    struct CCase {
        int32_t format;
        bool gifWriter;
        bool keepsFile;
    };
    // Formats 0 and 4 go to the GIF writer, 1 and 7 to the JPEG one. Of these four only 4 leaves
    // its output behind as a file.
    const CCase cases[] = {{0, true, false}, {4, true, true}, {1, false, false}, {7, false, false}};
    for (const CCase& c : cases) {
        CMeasureFixture f;
        f.options.format = c.format;
        CFakeWriter& writer = c.gifWriter ? f.Gif() : f.Jpeg();
        // A new image reports a size of -1. The first call replaces that with the writer's 1234
        // bytes, and the second finds the size known, which is why the write count stays at 1.
        writer.bytes = 1234;
        UExportColor::MeasureExportSize(*f.image, f.options, f.document.Get(), nullptr);
        EXPECT_EQ(f.image->GetEncodedSize(), 1234) << c.format;
        // Measuring again writes nothing.
        UExportColor::MeasureExportSize(*f.image, f.options, f.document.Get(), nullptr);
        EXPECT_EQ(writer.writes, 1) << c.format;
        EXPECT_EQ(bool(f.image->GetTempFile()), c.keepsFile) << c.format;
        if (c.keepsFile) {
            const std::string path = SystemPath(*f.image->GetTempFile());
            EXPECT_EQ(std::filesystem::file_size(path), 1234u);
            // Another format drops the kept file.
            f.options.format = 0;
            // Back to -1, the unmeasured state, so that the next call does its work again instead
            // of relying on the known size.
            f.image->SetEncodedSize(-1);
            UExportColor::MeasureExportSize(*f.image, f.options, f.document.Get(), nullptr);
            EXPECT_FALSE(f.image->GetTempFile());
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

TEST(ExportMeasure, NothingIsWrittenForADirtyImageOrWithoutADocument) {
    CMeasureFixture f;
    // Each of the two calls lacks exactly one precondition: the first has a document but a dirty
    // image, the second a clean image but no document. Either alone must be enough to stop the
    // write.
    f.image->SetDirty(true);
    UExportColor::MeasureExportSize(*f.image, f.options, f.document.Get(), nullptr);
    f.image->SetDirty(false);
    UExportColor::MeasureExportSize(*f.image, f.options, nullptr, nullptr);
    EXPECT_EQ(f.Gif().writes, 0);
    EXPECT_EQ(f.image->GetEncodedSize(), -1);
}

TEST(ExportMeasure, AFailedWriteLeavesNoSizeAndIsReported) {
    for (const int32_t format : {0, 1, 4}) {
        CMeasureFixture f;
        f.options.format = format;
        CFakeWriter& writer = format == 1 ? f.Jpeg() : f.Gif();
        // The writer is set to a nonzero byte count so that the 0 checked below can only come from
        // the handling of the failure.
        writer.bytes = 100;
        writer.failure = 0x80030070;
        try {
            UExportColor::MeasureExportSize(*f.image, f.options, f.document.Get(), nullptr);
            // The error code is checked only in the catch block, so a normal return has to be
            // flagged here.
            ADD_FAILURE() << "the failure was swallowed for format " << format;
        } catch (const EZelErr& error) {
            EXPECT_EQ(error.GetCode(), 0x80030070u);
        }
        // A failed write leaves 0, not the -1 of an image that was never measured, so the two
        // states stay distinguishable.
        EXPECT_EQ(f.image->GetEncodedSize(), 0) << format;
        EXPECT_FALSE(f.image->GetTempFile()) << format;
    }
}

TEST(ExportMeasure, AKeptFileGoesWithTheImage) {
    // Declared outside the block because it is needed after the fixture, and the image with it,
    // has been destroyed.
    std::string path;
    {
        CMeasureFixture f;
        f.options.format = CDbExportOptions::kFormatAnimatedGif;
        f.Gif().bytes = 10;
        UExportColor::MeasureExportSize(*f.image, f.options, f.document.Get(), nullptr);
        ASSERT_TRUE(f.image->GetTempFile());
        path = SystemPath(*f.image->GetTempFile());
        // Shows that the file really existed; without this the check after the block would also
        // pass if nothing had ever been written.
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The engine's JPEG writer, found through the lookup as the engine does.
class CJpegLookup final : public IWriterLookup {
public:
    // Only id 1 is answered, and every other id gets null. The test also uses this same writer
    // directly to produce its reference bytes.
    TRkPtr<IWriter> GetWriter(uint16_t id) override { return id == 1 ? writer : nullptr; }
    TRkPtr<IWriter> writer = CJpegWriter::Create();
};

TEST(ExportPreview, AJpegPreviewShowsTheDecodedFileAndItsSize) {
    CJpegLookup lookup;
    CLookupScope scope(&lookup);
    const UJpegTest::CImage source = UJpegTest::MakeTestImage(24, 16, 3);
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 24, 16});
    // Packs three bytes per pixel into opaque ARGB words: bytes 10, 20, 30 become 0xFF0A141E.
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < size_t(24) * 16; ++i)
        pixels.push_back(0xFF000000u | uint32_t(source.rgb[3 * i]) << 16 | uint32_t(source.rgb[3 * i + 1]) << 8 |
                         source.rgb[3 * i + 2]);
    image->WritePixels(IRect{0, 0, 24, 16}, pixels.data(), 24 * 4);
    image->SetPreviewWanted(true);
    const TRkPtr<CDbDatabase> document = Document(24, 16);
    CDbExportOptions options;
    options.format = CDbExportOptions::kFormatJpeg;
    options.jpegQuality = 30;
    // The same write into memory, decoded by djpeg, is what the preview shows.
    const TZelPtr<CVectorZelStream> host = CVectorZelStream::Create();
    const TRkPtr<CRkOutputStream> memory = CRkOutputStream::CreateFromStream(host.Get(), 1);
    // The reference write gets its own copy, so nothing it may do to the options can influence the
    // preview run.
    CDbExportOptions copy = options;
    // This has to come before the preview is made. Afterwards the image holds the decoded picture,
    // and writing it would compress the same content a second time.
    lookup.writer->WriteDocument(*image, document.Get(), copy, *memory, nullptr);
    UExportColor::MakeExportPreview(*image, options, false, document.Get(), nullptr);
    EXPECT_EQ(options.colorMode, 1);
    EXPECT_EQ(image->GetEncodedSize(), int32_t(host->bytes.size()));
    EXPECT_FALSE(image->IsDirty());
    EXPECT_EQ(image->GetGeneration(), 1);
    std::vector<uint32_t> shown(24 * 16);
    image->CopyPixelsOut(IRect{0, 0, 24, 16}, shown.data(), 24 * 4);
    // The checks above need no outside tool and have already run; only the pixel comparison is
    // skipped.
    if (!UJpegTest::HaveDjpeg())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    const UJpegTest::CImage decoded = UJpegTest::DecodeWithDjpeg(host->bytes);
    // The loop reads three bytes for each pixel, so a wrong size has to end the test here.
    ASSERT_EQ(decoded.rgb.size(), size_t(24) * 16 * 3);
    for (size_t i = 0; i < shown.size(); ++i) {
        const uint32_t expected = 0xFF000000u | uint32_t(decoded.rgb[3 * i]) << 16 |
                                  uint32_t(decoded.rgb[3 * i + 1]) << 8 | decoded.rgb[3 * i + 2];
        ASSERT_EQ(shown[i], expected) << i;
    }
}

// A seeded picture of many colours as a feeder's source.
TRkPtr<CDbImage> ManyColours(int32_t width, int32_t height, uint32_t seed, uint32_t alpha = 0xFF) {
    const TRkPtr<CDbImage> image = CDbImage::Create(IRect{0, 0, width, height}, 0);
    std::vector<uint32_t> pixels(size_t(width) * height);
    // Red grows from left to right, green from top to bottom, and blue is seeded noise. At width
    // 64, x = 32 gives red 127. In the 64 by 48 picture no two pixels share both red and green, so
    // it has 3072 colours, far above any palette limit.
    std::mt19937 random(seed);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = alpha << 24 | uint32_t(x * 255 / width) << 16 |
                                             uint32_t(y * 255 / height) << 8 | uint32_t(random() & 0xFF);
    image->WritePixels(image->GetPixelBounds(), pixels.data(), uint32_t(width) * 4);
    return image;
}

// The rows come back without padding, so index y * width + x addresses a pixel relative to the top
// left corner of the bounds.
std::vector<uint32_t> PixelsOf(const CDbImage& image) {
    const IRect& bounds = image.GetPixelBounds();
    std::vector<uint32_t> pixels(size_t(bounds.right - bounds.left) * (bounds.bottom - bounds.top));
    image.CopyPixelsOut(bounds, pixels.data(), uint32_t(bounds.right - bounds.left) * 4);
    return pixels;
}

TEST(ExportPreview, APaletteExportHoldsOnlyPaletteColoursWithinTheLimit) {
    struct CCase {
        int32_t paletteType;
        int16_t limit;
        int16_t listed;  // colours in the options' list
        int32_t atMost;
    };
    // A custom palette without colours becomes adaptive with at most 128.
    const CCase cases[] = {{1, 256, 0, 256}, {1, 16, 0, 16}, {0, 16, 0, 128}};
    for (const CCase& c : cases) {
        const TRkPtr<CDbImage> source = ManyColours(64, 48, 5);
        const TRkPtr<CDb8BitImage> image =
            CDb8BitImage::CreateBlank(FRect{0, 0, 64, 48}, CPixelFeeder::CreateForImage(source));
        CDbExportOptions options;
        options.format = CDbExportOptions::kFormatGif;
        options.colorMode = 0;
        options.paletteType = c.paletteType;
        options.colorLimit = c.limit;
        options.paletteCount = c.listed;
        options.ditherAmount = 0;
        options.transparency = 0;
        UExportColor::MakeExportPreview(*image, options, false, nullptr, nullptr);
        SCOPED_TRACE(testing::Message() << "type " << c.paletteType << " limit " << c.limit);
        EXPECT_FALSE(image->IsDirty());
        const int32_t count = image->GetPaletteCount();
        // A single entry is what a failed build leaves behind, so more than one shows that a
        // palette was really made.
        EXPECT_GT(count, 1);
        EXPECT_LE(count, c.atMost);
        const std::set<uint32_t> palette(image->GetPaletteColors(), image->GetPaletteColors() + count);
        for (const uint32_t pixel : PixelsOf(*image))
            ASSERT_TRUE(palette.count(pixel)) << std::hex << pixel;
        // Every options slot the palette came from is marked used.
        for (int32_t i = 0; i < count; ++i) {
            // The slot may lie outside 0 to 255, in which case there is no options entry to look
            // up.
            const int16_t slot = image->GetSourceSlot(i);
            if (slot >= 0 && slot < 256) {
                EXPECT_EQ(options.entries[slot].flags & CDbExportPaletteEntry::kUnused, 0);
            }
        }
    }
}

TEST(ExportPreview, AFullColourJpegOfPartlyTransparentPixelsOverNoBackgroundIsOpaqueInItsOwnColours) {
    const TRkPtr<CDbImage> source = ManyColours(20, 10, 2, 0x80);
    const TRkPtr<CDb8BitImage> image =
        CDb8BitImage::CreateBlank(FRect{0, 0, 20, 10}, CPixelFeeder::CreateForImage(source));
    // A background with alpha 0 counts as none. Pixels must keep their own channels and only gain
    // full alpha, so 0x80112233 becomes 0xFF112233 and is not lightened towards white.
    image->SetBackground(0x00FFFFFF);
    CDbExportOptions options;
    options.format = CDbExportOptions::kFormatJpeg;
    UExportColor::MakeExportPreview(*image, options, false, nullptr, nullptr);
    // Full colour output has no palette, and the options must agree with the image about that.
    EXPECT_EQ(image->GetPaletteCount(), 0);
    EXPECT_EQ(options.paletteCount, 0);
    const std::vector<uint32_t> shown = PixelsOf(*image);
    const std::vector<uint32_t> original = PixelsOf(*source);
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], original[i] | 0xFF000000u) << i;
}

// A document of frames, each one image of the given colours in a row.
TRkPtr<CDbDatabase> FramesDocument(const std::vector<std::vector<uint32_t>>& frames, int32_t width) {
    const TRkPtr<CDbDatabase> document = Document(float(width), 1);
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    // The frames have to exist before the loop asks the layer for their cels.
    root->SetFrameCount(int32_t(frames.size()));
    const TRkPtr<CDbLayer> layer = root->GetFirstNormalLayer();
    for (size_t f = 0; f < frames.size(); ++f) {
        const TRkPtr<CDbImage> image = CDbImage::Create(IRect{0, 0, width, 1}, 0xFFFFFFFF);
        // The tests pass rows exactly as long as the width, so a frame holds its listed colours
        // and nothing else. The exact palette check depends on that.
        image->WritePixels(IRect{0, 0, int32_t(frames[f].size()), 1}, frames[f].data(),
                           uint32_t(frames[f].size()) * 4);
        layer->GetCel(int32_t(f))->InsertChildAt(image, CDbElement::kAppendIndex);
    }
    return document;
}

// Three frames of 100 colours each, none shared.
std::vector<std::vector<uint32_t>> ThreeFramesOfColours(int32_t perFrame) {
    // Red separates the frames (0, 80, 160) and green counts in steps of 2, so colour 5 of frame 1
    // is 0xFF500A40. perFrame must not exceed 128, or green would spill over into the red bits.
    std::vector<std::vector<uint32_t>> frames(3);
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t i = 0; i < perFrame; ++i)
            frames[size_t(f)].push_back(0xFF000000u | uint32_t(f * 80) << 16 | uint32_t(i * 2) << 8 | 0x40);
    return frames;
}

TEST(ExportAnimationPalette, ExactPalettesUpTo256ColoursAndAdaptiveBeyond) {
    struct CCase {
        int32_t perFrame;
        bool exact;
    };
    // Three frames of 40 give 120 colours, which fit into 256 entries; three of 100 give 300,
    // which do not.
    for (const CCase c : {CCase{40, true}, CCase{100, false}}) {
        const auto frames = ThreeFramesOfColours(c.perFrame);
        const TRkPtr<CDbDatabase> document = FramesDocument(frames, c.perFrame);
        const TRkPtr<CDb8BitImage> image =
            CDb8BitImage::CreateBlank(FRect{0, 0, float(c.perFrame), 1}, CPixelFeeder::Create(0));
        CDbExportOptions options;
        options.format = CDbExportOptions::kFormatAnimatedGif;
        options.paletteType = CDbExportOptions::kPaletteExact;
        // 64 is below both colour totals. The exact palette has to ignore it and keep all 120, and
        // the adaptive fallback has to replace it with 256, which is why more than 64 entries are
        // expected there.
        options.colorLimit = 64;
        options.transparency = 0;
        UExportColor::ReduceToIndexed(*image, options, document.Get(), nullptr);
        SCOPED_TRACE(testing::Message() << 3 * c.perFrame << " colours");
        EXPECT_NE(options.flagsB & CDbExportOptions::kPaletteCurrent, 0);
        const int32_t count = image->GetPaletteCount();
        const std::set<uint32_t> palette(image->GetPaletteColors(), image->GetPaletteColors() + count);
        if (c.exact) {
            // Every colour of every frame, each once.
            std::set<uint32_t> all;
            for (const auto& frame : frames)
                all.insert(frame.begin(), frame.end());
            EXPECT_EQ(palette, all);
        } else {
            EXPECT_EQ(options.colorLimit, 256);
            EXPECT_LE(count, 256);
            EXPECT_GT(count, 64);
        }
    }
}

// A progress that fails with the given error at the first check.
class CFailingProgress final : public CProgressIndicator {
public:
    explicit CFailingProgress(uint32_t code) : CProgressIndicator(false, 0, 1000000, 0), m_code(code) {}
    // Throws on the very first call, so the build is broken off as soon as it polls for
    // cancellation. Any code other than the out-of-memory one is reported as a cancel.
    void CheckCancel() override {
        if (m_code == EOutOfMem::kCode)
            throw EOutOfMem();
        throw EUserCanceled();
    }

private:
    uint32_t m_code;
};

TEST(ExportAnimationPalette, AFailedAdaptiveBuildIsReportedAndLeavesOneBlackEntry) {
    for (const uint32_t code : {EOutOfMem::kCode, EUserCanceled::kCode}) {
        const TRkPtr<CDbDatabase> document = FramesDocument(ThreeFramesOfColours(30), 30);
        const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 30, 1}, CPixelFeeder::Create(0));
        CDbExportOptions options;
        options.format = CDbExportOptions::kFormatAnimatedGif;
        options.paletteType = CDbExportOptions::kPaletteAdaptive;
        CFailingProgress progress(code);
        try {
            UExportColor::ReduceToIndexed(*image, options, document.Get(), &progress);
            ADD_FAILURE() << "the failure was reported as success";
        } catch (const EZelErr& error) {
            EXPECT_EQ(error.GetCode(), code);
        }
        // After a failure the image must still count as unfinished: it stays dirty and the palette
        // is not flagged as current. The one black entry keeps the palette from being empty.
        EXPECT_TRUE(image->IsDirty());
        ASSERT_EQ(image->GetPaletteCount(), 1);
        EXPECT_EQ(image->GetPaletteColor(0), 0xFF000000u);
        EXPECT_EQ(options.flagsB & CDbExportOptions::kPaletteCurrent, 0);
    }
}

// Records every text it is shown.
class CTextRecorder final : public CProgressIndicator {
public:
    CTextRecorder() : CProgressIndicator(false, 0, 1000000, 0) {}
    void Update() override {
        // Update may come many times with the same text, so only a change from the last one is
        // stored: A, A, B gives two entries. The text can also be absent, hence the null test
        // first.
        if (GetText() && (texts.empty() || texts.back() != GetText()->GetText()))
            texts.emplace_back(GetText()->GetText());
    }
    std::vector<std::u16string> texts;
};

// Three frames of 30 colours each reduced to one palette of the type and
// limit, the progress texts recorded.
struct CAnimationRun {
    TRkPtr<CDbDatabase> document = FramesDocument(ThreeFramesOfColours(30), 30);
    TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 30, 1}, CPixelFeeder::Create(0));
    CDbExportOptions options;
    CTextRecorder progress;
    // The whole reduction runs in the constructor, so the tests only read results. An exception
    // from it ends the test before any check is reached.
    CAnimationRun(int32_t paletteType, int16_t limit) {
        options.format = CDbExportOptions::kFormatAnimatedGif;
        options.paletteType = paletteType;
        options.colorLimit = limit;
        options.transparency = 0;
        options.ditherAmount = 0;
        options.ditherMode = 0;
        UExportColor::ReduceToIndexed(*image, options, document.Get(), &progress);
    }
};

TEST(ExportAnimationPalette, AFixedPaletteBeyondTheLimitIsCutToTheColoursAllFramesUse) {
    // The web palette has 216 colours, six levels in each of three channels, so a limit of 16
    // forces a cut. The cut has to choose among those colours and not mix new ones, which the
    // IsWebSafe check below confirms.
    CAnimationRun run(CDbExportOptions::kPaletteWeb, 16);
    const CDbExportOptions& options = run.options;
    const TRkPtr<CDb8BitImage>& image = run.image;
    const CTextRecorder& progress = run.progress;
    EXPECT_NE(options.flagsB & CDbExportOptions::kPaletteCurrent, 0);
    EXPECT_EQ(options.builtPaletteType, CDbExportOptions::kPaletteWeb);
    const int32_t count = image->GetPaletteCount();
    EXPECT_GT(count, 1);
    EXPECT_LE(count, 16);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_TRUE(UExportColor::IsWebSafe(image->GetPaletteColor(i))) << std::hex << image->GetPaletteColor(i);
    // One text per frame, numbered from 1.
    ASSERT_EQ(progress.texts.size(), 3u);
    // The space in front of the digit makes sure the whole number is compared, so a text ending in
    // 11 would not pass for 1.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(progress.texts[i].substr(progress.texts[i].size() - 2), u" " + std::u16string(1, char16_t(u'1' + i)));
}

TEST(ExportAnimationPalette, TheSharedAdaptivePaletteNumbersEveryFrame) {
    // A limit of 300 is brought down to 255 here, while the switch from an exact to an adaptive
    // palette tested above ends at 256.
    CAnimationRun run(CDbExportOptions::kPaletteAdaptive, 300);
    const CDbExportOptions& options = run.options;
    const TRkPtr<CDb8BitImage>& image = run.image;
    const CTextRecorder& progress = run.progress;
    EXPECT_EQ(options.colorLimit, 255);
    EXPECT_LE(image->GetPaletteCount(), 255);
    // i + 1 for frame i, not half of it.
    ASSERT_EQ(progress.texts.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(progress.texts[i].back(), char16_t(u'1' + i));
}

TEST(ExportAnimationPalette, OtherFormatsOnlyLoseTheCurrentFlag) {
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 4, 4});
    CDbExportOptions options;
    options.format = CDbExportOptions::kFormatGif;
    // This is the only flag set, so a result of 0 shows it was cleared. The null document and the
    // palette count of 0 show that no reduction takes place for this format.
    options.flagsB = CDbExportOptions::kPaletteCurrent;
    UExportColor::ReduceToIndexed(*image, options, nullptr, nullptr);
    EXPECT_EQ(options.flagsB, 0);
    EXPECT_EQ(image->GetPaletteCount(), 0);
}

}  // namespace
