/*
 * Tests the JPEG writer and reader against each other and against libjpeg's own tools. Pictures
 * built from fixed seeds go through ToDbImage and Write to become file bytes, which come back
 * through Decoded, ReadBack or djpeg, so a test can compare pixels, quantization tables or header
 * fields. For the reader, LibjpegFile makes files with chosen sampling, density and scan type, and
 * ReadWithOptions returns the image with the settings recovered from the file. Tests that compare
 * with djpeg skip themselves when it is not installed. The rest covers failing streams, damaged or
 * oversized files, and import into a document.
 */
#include "codecs/jpeg_codecs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/jpeg_quality.h"
#include "codecs/jpeg_test_streams.h"
#include "codecs/jpeg_test_support.h"
#include "codecs/libjpeg_fixture.h"
#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/streams/rk_stream.h"
#include "framework/temp_folder.h"
#include "raster/mask.h"

namespace {

using namespace UJpegTest;

// Packs each RGB triple into one 32-bit value with alpha in the top byte, so 10, 20, 30 becomes
// 0xFF0A141E. Alpha is always 255, which keeps the writer's compositing over white out of the
// tests that compare with the source.
TRkPtr<CDbImage> ToDbImage(const CImage& source) {
    const TRkPtr<CDbImage> image =
        CDbImage::Create(IRect{0, 0, int32_t(source.width), int32_t(source.height)}, 0);
    std::vector<uint32_t> pixels(size_t(source.width) * source.height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(source.rgb[3 * i]) << 16 | uint32_t(source.rgb[3 * i + 1]) << 8 |
                    source.rgb[3 * i + 2];
    // The last argument is the row stride in bytes: four per pixel without padding, as the vector
    // is packed.
    image->WritePixels(image->GetPixelBounds(), pixels.data(), source.width * 4);
    return image;
}

// The pixels as RGB; fails the test when one is not opaque.
CImage ToRgb(const CDbImage& image) {
    const IRect& bounds = image.GetPixelBounds();
    CImage result{uint32_t(bounds.right - bounds.left), uint32_t(bounds.bottom - bounds.top), {}};
    std::vector<uint32_t> pixels(size_t(result.width) * result.height);
    image.CopyPixelsOut(bounds, pixels.data(), result.width * 4);
    for (const uint32_t pixel : pixels) {
        // EXPECT and not ASSERT, because ASSERT compiles only in functions returning void. A
        // transparent pixel fails the test and the conversion carries on.
        EXPECT_EQ(pixel >> 24, 0xFFu);
        result.rgb.push_back(uint8_t(pixel >> 16));
        result.rgb.push_back(uint8_t(pixel >> 8));
        result.rgb.push_back(uint8_t(pixel));
    }
    return result;
}

// Goes through the tested reader, with no outside tool. When the reader gives no image the result
// is a 0 x 0 picture without pixels, which SameImage rejects.
CImage Decoded(const std::vector<uint8_t>& file) {
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(file.data(), uint32_t(file.size()), 1);
    const TRkPtr<CDbImage> image = CJpegReader::Create()->ReadImage(*stream, FRect{});
    return image ? ToRgb(*image) : CImage{};
}

// Runs the writer over a stream held in memory. The flush count and the bytes are taken while the
// output stream still exists, so the writer itself must have flushed; data left waiting for the
// stream's destructor would be absent from the result.
std::vector<uint8_t> Write(CDbImage& image, CDbExportOptions& options, CDbDatabase* document = nullptr) {
    const TZelPtr<CVectorZelStream> host = CVectorZelStream::Create();
    const TRkPtr<CRkOutputStream> stream = CRkOutputStream::CreateFromStream(host.Get(), 1);
    CJpegWriter::Create()->WriteDocument(image, document, options, *stream, nullptr);
    EXPECT_GE(host->flushes, 1);
    return host->bytes;
}

// Leaves the other settings at their defaults. An out-of-range quality passes through unchanged,
// so the writer's own limits are what gets tested.
CDbExportOptions OptionsAt(int16_t quality) {
    CDbExportOptions options;
    options.jpegQuality = quality;
    return options;
}

// libjpeg's copy of table 0 back in zigzag order.
std::vector<uint16_t> ZigzagTable0(const CReadBack& file) {
    // kZigzagToNatural gives row * 8 + column for a zigzag position: position 1 reads natural
    // index 1, position 2 reads index 8.
    std::vector<uint16_t> zigzag(64);
    for (int z = 0; z < 64; ++z)
        zigzag[size_t(z)] = file.tables[0][UJpegQuality::kZigzagToNatural[z]];
    return zigzag;
}

// Exact comparison without tolerance. Two empty pictures count as different, so a test cannot pass
// because both decoders failed.
bool SameImage(const CImage& a, const CImage& b) {
    return a.width == b.width && a.height == b.height && a.rgb == b.rgb && !a.rgb.empty();
}

TEST(JpegWriter, FilesAtSeveralQualitiesDecodeWithDjpegAsTheReaderReadsThem) {
    if (!HaveDjpeg())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    // Neither 61 nor 45 is a multiple of 8, so the picture covers the last block of each row and
    // column only in part.
    const CImage source = MakeTestImage(61, 45, 7);
    const TRkPtr<CDbImage> image = ToDbImage(source);
    for (const int16_t quality : {10, 50, 90}) {
        CDbExportOptions options = OptionsAt(quality);
        const std::vector<uint8_t> file = Write(*image, options);
        const CImage djpeg = DecodeWithDjpeg(file);
        ASSERT_EQ(djpeg.width, 61u);
        // Both decoders read the same file and must agree bit for bit. The comparison with the
        // source below has to allow for coding loss, and its 15 dB must be reachable at quality 10
        // too.
        EXPECT_TRUE(SameImage(Decoded(file), djpeg)) << quality;
        EXPECT_GT(Psnr(djpeg, source, [](uint32_t, uint32_t) { return true; }, true), 15.0) << quality;
    }
    // The stated luminance steps at quality 50.
    CDbExportOptions options = OptionsAt(50);
    const std::vector<uint16_t> table = ZigzagTable0(ReadBack(Write(*image, options)));
    const std::vector<uint16_t> first(table.begin(), table.begin() + 8);
    EXPECT_EQ(first, (std::vector<uint16_t>{18, 14, 14, 19, 15, 19, 28, 18}));
}

// cjpeg, libjpeg-turbo's own writer, over the same picture as a PPM.
std::vector<uint8_t> WriteWithCjpeg(const CImage& source, const std::string& arguments) {
    CTestFolder folder;
    // A binary PPM header ends with one whitespace character after the maximum value, and the raw
    // RGB bytes follow directly.
    std::string ppm = "P6 " + std::to_string(source.width) + " " + std::to_string(source.height) + " 255\n";
    ppm.append(source.rgb.begin(), source.rgb.end());
    const std::string path = folder.WriteFile("in.ppm", ppm);
    // The quotes keep a path with spaces as one argument. Error text is discarded, so a missing
    // cjpeg shows up through the exit status. The folder object has to outlive the pipe, since
    // cjpeg reads its input from there.
    FILE* pipe = popen(("cjpeg " + arguments + " '" + path + "' 2>/dev/null").c_str(), "r");
    std::vector<uint8_t> bytes;
    if (pipe == nullptr)
        return bytes;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    // A partial file from a failed run must not pass for output, so a non-zero exit status gives
    // the same empty vector as a pipe that did not open.
    if (pclose(pipe) != 0)
        bytes.clear();
    return bytes;
}

// A photograph-like picture: smooth colour waves with mild seeded grain.
CImage MakeSmoothImage(uint32_t width, uint32_t height, uint32_t seed) {
    CImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-5, 5);
    const double phase = double(seed);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Each channel has its own pair of frequencies: c = 0 uses 0.05 across and 0.07
                // down, c = 2 uses 0.09 and 0.04. The colours therefore vary apart from each other
                // and the chroma planes get real content.
                const double wave = std::sin(x * (0.05 + 0.02 * c) + phase) * std::cos(y * (0.07 - 0.015 * c) - phase);
                // The wave lies in -1..1, so the value is 38..218 before the grain and 33..223
                // after it. The clamp below does nothing with these constants; it matters once
                // they are raised.
                const int value = int(128 + 90 * wave) + grain(random);
                image.rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(std::clamp(value, 0, 255));
            }
    return image;
}

TEST(JpegWriter, QualityNinetyIsAsFaithfulAsCjpegAtNinety) {
    if (!HaveDjpeg())
        GTEST_SKIP() << "djpeg and cjpeg (libjpeg-turbo-progs) are not installed";
    const auto all = [](uint32_t, uint32_t) { return true; };
    for (const uint32_t seed : {1u, 2u, 3u}) {
        const CImage source = MakeSmoothImage(160, 120, seed);
        CDbExportOptions options = OptionsAt(90);
        const double ours = Psnr(DecodeWithDjpeg(Write(*ToDbImage(source), options)), source, all, true);
        // Quality 90 is coded without subsampling: like for like against
        // cjpeg without it, and never much worse than its subsampled default.
        const std::vector<uint8_t> full = WriteWithCjpeg(source, "-quality 90 -sample 1x1");
        const std::vector<uint8_t> halved = WriteWithCjpeg(source, "-quality 90");
        // WriteWithCjpeg returns nothing when cjpeg fails, so that case stops here and does not go
        // on to a meaningless PSNR.
        ASSERT_FALSE(full.empty() || halved.empty());
        // With full chroma in both files the difference is bounded on both sides, 0.5 dB each way.
        // The check against the subsampled file is one-sided, because being better than it is
        // fine.
        EXPECT_NEAR(ours, Psnr(DecodeWithDjpeg(full), source, all, true), 0.5) << "seed " << seed;
        EXPECT_GT(ours, Psnr(DecodeWithDjpeg(halved), source, all, true) - 0.5) << "seed " << seed;
    }
}

TEST(JpegWriter, SettingsTheOptionsChoose) {
    const TRkPtr<CDbImage> image = ToDbImage(MakeTestImage(24, 20, 3));
    struct CCase {
        int16_t quality;
        int16_t subsampling;
        uint8_t flagsA;
        // Luma sampling factor read back from the file: 2 means the chroma is subsampled, 1 means
        // it is not.
        int lumaFactor;
        uint16_t firstStep;  // table 0, zigzag position 0
        bool progressive;
    };
    // The cases around 85 show that subsampling needs both the option and a quality of at most 85:
    // 85 with the option gives factor 2, while 86 with it and 85 without it give 1.
    const CCase cases[] = {
        // A fresh record: quality 80, sequential, no subsampling.
        {80, 0, CDbExportOptions::kDefaultFlagsA, 1, 6, false},
        {0, 0, 0, 1, 126, false},    // held to quality 1
        {250, 0, 0, 1, 1, false},    // held to quality 100
        {85, 1, 0, 2, 4, false},     // subsampled up to 85
        {86, 1, 0, 1, 4, false},
        {85, 0, 0, 1, 4, false},
        {60, 0, CDbExportOptions::kProgressiveJpeg, 1, 16, true},
    };
    for (const CCase& c : cases) {
        CDbExportOptions options;
        options.jpegQuality = c.quality;
        options.jpegSubsampling = c.subsampling;
        options.flagsA = c.flagsA;
        const CReadBack file = ReadBack(Write(*image, options));
        ASSERT_TRUE(file.ok) << c.quality;
        EXPECT_EQ(file.lumaFactor, c.lumaFactor) << c.quality;
        EXPECT_EQ(ZigzagTable0(file)[0], c.firstStep) << c.quality;
        EXPECT_EQ(file.progressive, c.progressive) << c.quality;
    }
    CDbExportOptions fresh;
    EXPECT_EQ(fresh.jpegQuality, 80);
    // The cases above look at the first entry alone; this checks that a quality held to 100 gives
    // a step of 1 at all 64 positions.
    CDbExportOptions top = OptionsAt(250);
    const std::vector<uint16_t> ones = ZigzagTable0(ReadBack(Write(*image, top)));
    EXPECT_EQ(ones, std::vector<uint16_t>(64, 1));
}

TEST(JpegWriter, PartlyTransparentPixelsAreCompositedOverWhite) {
    struct CCase {
        uint32_t pixel;
        // Expected mix of the colour and white, weighted by alpha out of 255. For 0x80FF0000 alpha
        // is 128, so red stays 255 and the other channels become 255 - 128 = 127. With alpha 0 the
        // colour bits drop out and 0x00123456 gives white.
        uint8_t rgb[3];
        int tolerance;
    };
    // Flat greys code exactly at quality 100; red passes YCbCr and may be
    // off by one.
    const CCase cases[] = {
        {0x00123456, {255, 255, 255}, 0},
        {0x80000000, {127, 127, 127}, 0},
        {0x80FF0000, {255, 127, 127}, 1},
        {0xFF404040, {64, 64, 64}, 0},
    };
    for (const CCase& c : cases) {
        const TRkPtr<CDbImage> image = CDbImage::Create(IRect{0, 0, 16, 16}, c.pixel);
        CDbExportOptions options = OptionsAt(100);
        const CImage decoded = Decoded(Write(*image, options));
        // Stops when decoding gave nothing, which keeps the indexing below in range. The picture
        // is one flat colour, so its first pixel stands for the rest.
        ASSERT_EQ(decoded.rgb.size(), 16u * 16 * 3);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(decoded.rgb[size_t(ch)], c.rgb[ch], c.tolerance) << std::hex << c.pixel;
    }
}

TEST(JpegWriter, DensityFromTheDocumentsResolution) {
    const TRkPtr<CDbImage> image = CDbImage::Create(IRect{0, 0, 8, 8}, 0xFF808080);
    const FRect canvas{0, 0, 8, 8};
    struct CCase {
        float value;
        uint32_t units;
        int density;
    };
    // With unit 1 the value counts per centimetre and is multiplied by 2.54: 28.35 gives 72.009,
    // stored as 72, and 118.11 gives 299.9994, stored as 299. The fraction is dropped, not
    // rounded. With unit 0 the value is used as it stands.
    const CCase cases[] = {{28.35f, 1, 72}, {300.0f, 0, 300}, {118.11f, 1, 299}, {72.0f, 0, 72}};
    for (const CCase& c : cases) {
        const DbResolution resolution{c.value, c.units};
        const TRkPtr<CDbDatabase> document = CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, 0xFFFFFFFF);
        CDbExportOptions options;
        const CReadBack file = ReadBack(Write(*image, options, document.Get()));
        // Unit 1 in a JFIF header means dots per inch, whichever unit the document used.
        EXPECT_EQ(file.densityUnit, 1);
        EXPECT_EQ(file.xDensity, c.density) << c.value;
        EXPECT_EQ(file.yDensity, c.density) << c.value;
    }
    CDbExportOptions options;
    // Without a document there is no resolution to take, and the density falls back to 72.
    const CReadBack alone = ReadBack(Write(*image, options));
    EXPECT_EQ(alone.xDensity, 72);
}

TEST(JpegWriter, StreamFailuresCarryTheStreamsStatus) {
    const TRkPtr<CDbImage> image = ToDbImage(MakeTestImage(200, 150, 4));
    // One limit stops the writer at the start, the other partway through. The picture has to code
    // to more than 4096 bytes, which the quality of 100 helps with; a smaller file would finish
    // and reach ADD_FAILURE.
    for (const int64_t failAfter : {int64_t(0), int64_t(4096)}) {
        const TZelPtr<CVectorZelStream> host = CVectorZelStream::Create();
        host->failAfter = failAfter;
        const TRkPtr<CRkOutputStream> stream = CRkOutputStream::CreateFromStream(host.Get(), 1);
        CDbExportOptions options = OptionsAt(100);
        try {
            CJpegWriter::Create()->WriteDocument(*image, nullptr, options, *stream, nullptr);
            ADD_FAILURE() << "the write succeeded";
        } catch (const EZelErr& error) {
            // The stream's own code must arrive unchanged. An exception unrelated to EZelErr is
            // not caught here and fails the test as well.
            EXPECT_EQ(error.GetCode(), 0x80030070u);
        }
    }
}

// A document whose selective mask is painted over the left half.
TRkPtr<CDbDatabase> HalfPaintedDocument(int32_t width, int32_t height) {
    const FRect canvas{0, 0, float(width), float(height)};
    const DbResolution resolution{72.0f, 0};
    const TRkPtr<CDbDatabase> document = CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, 0xFFFFFFFF);
    const TRkPtr<CDbMask> mask = CDbMask::Create(IRect{0, 0, width, height}, 0);
    // The right edge is exclusive: for width 96 this paints x = 0..47 and leaves the rest of the
    // mask at 0.
    mask->FillRect(IRect{0, 0, width / 2, height}, 255);
    document->GetRoot()->SetSelectiveJpegMask(mask);
    return document;
}

TEST(JpegWriter, SelectiveQualityCodesThePaintedAreaAtItsQuality) {
    const CImage source = MakeTestImage(96, 48, 9);
    const TRkPtr<CDbImage> image = ToDbImage(source);
    // The painted edge at x = 48 is a multiple of both 8 and 16, so no block, subsampled or not,
    // spans the two areas and each half's PSNR reflects one quality.
    const TRkPtr<CDbDatabase> document = HalfPaintedDocument(96, 48);
    const auto left = [](uint32_t x, uint32_t) { return x < 48; };
    struct CCase {
        int16_t quality;
        int16_t selective;
        uint16_t firstStep;  // the higher quality's table
        bool paintedBetter;
    };
    // The file carries the table of the better of the two qualities, starting with 6 for 80 and 2
    // for 90, and the other area is coded more coarsely. The cases run both ways round: first the
    // painted area is the worse one, then the better one.
    const CCase cases[] = {{80, 20, 6, false}, {40, 90, 2, true}};
    for (const CCase& c : cases) {
        CDbExportOptions options = OptionsAt(c.quality);
        options.selectiveEnabled = 1;
        options.selectiveQuality = c.selective;
        const std::vector<uint8_t> file = Write(*image, options, document.Get());
        EXPECT_EQ(ZigzagTable0(ReadBack(file))[0], c.firstStep);
        const CImage decoded = Decoded(file);
        const double painted = Psnr(decoded, source, left, true);
        const double rest = Psnr(decoded, source, left, false);
        // The margin of 3 dB keeps a small difference in content between the two halves from
        // deciding the result.
        if (c.paintedBetter)
            EXPECT_GT(painted, rest + 3.0);
        else
            EXPECT_LT(painted, rest - 3.0);
    }
    // Equal qualities, or no document, write exactly what no selection writes.
    CDbExportOptions plain = OptionsAt(70);
    // Uses the same document, mask included, so the selective options are the one thing that sets
    // the next file apart.
    const std::vector<uint8_t> reference = Write(*image, plain, document.Get());
    CDbExportOptions same = OptionsAt(70);
    same.selectiveEnabled = 1;
    same.selectiveQuality = 70;
    EXPECT_EQ(Write(*image, same, document.Get()), reference);
    CDbExportOptions noDocument = OptionsAt(70);
    noDocument.selectiveEnabled = 1;
    noDocument.selectiveQuality = 10;
    // Both sides leave the document out, so nothing taken from it, such as the density, can affect
    // the comparison.
    EXPECT_EQ(Write(*image, noDocument), Write(*image, plain));
}

std::vector<uint8_t> LibjpegFile(const CLibjpegFixture& fixture) {
    std::vector<uint8_t> pixels(size_t(fixture.width) * fixture.height * size_t(fixture.components));
    std::mt19937 random(11);
    // A ramp of 7 per sample that wraps at 256, plus 0..31 of noise: sample 40 is 280 + noise,
    // which wraps to 24..55. The wraps give hard edges, and the fixed seed gives equal fixtures
    // equal pixels.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 7 + (random() & 31)) & 0xFF);
    return WriteWithLibjpeg(fixture, pixels);
}

// What one read yields. The image is null when the file could not be read, so tests check it
// before relying on the other fields.
struct CReadResult {
    TRkPtr<CDbImage> image;
    CDbExportOptions options;
    CImageResolution resolution;
};

// The image is the return value while resolution and options are filled through pointers, so one
// call serves the tests of pixels, density and settings. Exceptions pass through to the test.
CReadResult ReadWithOptions(const std::vector<uint8_t>& file) {
    CReadResult result;
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(file.data(), uint32_t(file.size()), 1);
    result.image = CJpegReader::Create()->ReadImageWithOptions(*stream, &result.resolution, &result.options, nullptr);
    return result;
}

TEST(JpegReader, ReadsBaselineProgressiveSubsampledAndGreyFilesAsDjpegDoes) {
    if (!HaveDjpeg())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    struct CCase {
        const char* name;
        int components;
        J_COLOR_SPACE space;
        int h, v;
        bool progressive;
        // Expected jpegSubsampling: 1 when the luma factor exceeds 1 in either direction, 4:2:2
        // included, otherwise 0.
        int16_t permission;
    };
    const CCase cases[] = {
        {"4:4:4", 3, JCS_YCbCr, 1, 1, false, 0}, {"4:2:0", 3, JCS_YCbCr, 2, 2, false, 1},
        {"4:2:2", 3, JCS_YCbCr, 2, 1, false, 1}, {"progressive 4:2:0", 3, JCS_YCbCr, 2, 2, true, 1},
        {"grey", 1, JCS_GRAYSCALE, 1, 1, false, 0},
    };
    for (const CCase& c : cases) {
        CLibjpegFixture fixture;
        // 37 x 29 is a whole number of neither 8 nor 16 pixel units, so each sampling layout has
        // partial units at the right and bottom edges that must be cut correctly.
        fixture.width = 37;
        fixture.height = 29;
        fixture.components = c.components;
        // The samples handed to libjpeg are single greys or RGB triples; libjpeg converts RGB to
        // fileSpace itself.
        fixture.inSpace = c.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        fixture.fileSpace = c.space;
        fixture.lumaH = c.h;
        fixture.lumaV = c.v;
        fixture.progressive = c.progressive;
        const std::vector<uint8_t> file = LibjpegFile(fixture);
        const CReadResult read = ReadWithOptions(file);
        ASSERT_TRUE(read.image) << c.name;
        // Equality is exact, so chroma upsampling and colour conversion must give the same bytes
        // as djpeg's.
        EXPECT_TRUE(SameImage(ToRgb(*read.image), DecodeWithDjpeg(file))) << c.name;
        EXPECT_EQ(read.options.jpegSubsampling, c.permission) << c.name;
        EXPECT_EQ((read.options.flagsA & CDbExportOptions::kProgressiveJpeg) != 0, c.progressive) << c.name;
        EXPECT_EQ(read.options.format, CDbExportOptions::kFormatJpeg);
        EXPECT_EQ(read.options.colorMode, 1);
    }
}

TEST(JpegReader, EstimatesTheQualityItsWriterUsed) {
    const TRkPtr<CDbImage> image = ToDbImage(MakeTestImage(16, 16, 5));
    // The round trip must hold for each quality from 1 to 100, so no two of them may share a
    // luminance table. The tables depend on the quality and not on the pixels, which is why a 16 x
    // 16 picture is enough.
    for (int16_t quality = 1; quality <= 100; ++quality) {
        CDbExportOptions options = OptionsAt(quality);
        EXPECT_EQ(ReadWithOptions(Write(*image, options)).options.jpegQuality, quality);
    }
}

TEST(JpegReader, DensityBecomesTheResolution) {
    struct CCase {
        int unit;
        uint16_t density;
        float resolution;
    };
    // Dots per inch (unit 1) are taken over within limits: 11 is kept, while 10 and 3000 fall back
    // to 72. Unit 2, per centimetre, is not converted, and unit 0 states just an aspect ratio;
    // both give 72.
    const CCase cases[] = {{1, 300, 300.0f}, {1, 3000, 72.0f}, {1, 10, 72.0f}, {1, 11, 11.0f}, {2, 300, 72.0f},
                           {0, 300, 72.0f}};
    for (const CCase& c : cases) {
        CLibjpegFixture fixture;
        fixture.width = fixture.height = 8;
        fixture.densityUnit = c.unit;
        fixture.density = c.density;
        const CReadResult read = ReadWithOptions(LibjpegFile(fixture));
        ASSERT_TRUE(read.image);
        EXPECT_EQ(read.resolution.dotsPerInch, c.resolution) << c.unit << " " << c.density;
        EXPECT_EQ(read.resolution.reserved, 0u);
    }
}

TEST(JpegReader, EmptyCutAndDamagedFiles) {
    const TRkPtr<CDbImage> source = ToDbImage(MakeTestImage(40, 40, 6));
    CDbExportOptions options = OptionsAt(75);
    const std::vector<uint8_t> file = Write(*source, options);
    // An empty file gives a null image, not an exception.
    EXPECT_FALSE(ReadWithOptions({}).image);
    // Cut inside the scan: an image of the whole size still comes.
    const std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() * 2 / 3));
    const CReadResult partial = ReadWithOptions(cut);
    ASSERT_TRUE(partial.image);
    EXPECT_EQ(partial.image->GetPixelBounds().right, 40);
    // Every cut, and seeded mutations, read cleanly or give no image.
    for (size_t length = 0; length < file.size(); length += 7) {
        const CReadResult read = ReadWithOptions(std::vector<uint8_t>(file.begin(), file.begin() + long(length)));
        if (read.image) {
            EXPECT_TRUE(read.image->GetPixelBounds().right == 40 && read.image->GetPixelBounds().bottom == 40);
        }
    }
    std::mt19937 random(1234);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> damaged = file;
        // Overwrites one to four bytes. Positions may repeat and a new value may equal the old
        // one, so some trials change less. The fixed seed makes a failing trial repeatable.
        for (int flips = 1 + int(random() % 4); flips > 0; --flips)
            damaged[random() % damaged.size()] = uint8_t(random());
        try {
            const CReadResult read = ReadWithOptions(damaged);
            if (read.image) {
                // The damage can hit the frame size itself, so 40 x 40 is not demanded; what must
                // hold is an origin at 0, 0 and a picture that is not empty.
                const IRect& bounds = read.image->GetPixelBounds();
                EXPECT_TRUE(bounds.left == 0 && bounds.top == 0 && bounds.right > 0 && bounds.bottom > 0);
            }
        } catch (const EOutOfMem&) {
            // A damaged size beyond the pixel budget.
        }
    }
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(text.data(), uint32_t(text.size()), 1);
    // Data that is no JPEG at all gives a null document, again without an exception.
    EXPECT_FALSE(CJpegReader::Create()->ImportDocument(*stream, 0, 0, 0, nullptr));
}

// The file with its frame size patched to width x height.
std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> file, uint16_t width, uint16_t height) {
    // Finds the first frame header marker. Two length bytes and one precision byte follow it, then
    // height and width with the high byte first, so width 40000 is stored as 0x9C, 0x40. The loop
    // bound keeps i + 8 inside the file. Without a marker the file comes back unchanged.
    for (size_t i = 0; i + 9 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC1 || file[i + 1] == 0xC2)) {
            file[i + 5] = uint8_t(height >> 8);
            file[i + 6] = uint8_t(height);
            file[i + 7] = uint8_t(width >> 8);
            file[i + 8] = uint8_t(width);
            break;
        }
    return file;
}

TEST(JpegReader, SizesBeyondThePixelBudgetFailBeforeDecoding) {
    const TRkPtr<CDbImage> source = ToDbImage(MakeTestImage(16, 16, 2));
    CDbExportOptions options = OptionsAt(75);
    const std::vector<uint8_t> file = Write(*source, options);
    // 40000 x 8 is just 320,000 pixels but has one very long side; 20000 x 20000 is 400 million
    // pixels. Both must throw, although the data behind the header is still that of a 16 x 16
    // picture.
    for (const auto& size : {std::pair<uint16_t, uint16_t>{40000, 8}, {20000, 20000}}) {
        const std::vector<uint8_t> huge = WithFrameSize(file, size.first, size.second);
        EXPECT_THROW(ReadWithOptions(huge), EOutOfMem);
        // ReadWithOptions used a stream of its own, so the import needs another one that starts at
        // the first byte.
        const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(huge.data(), uint32_t(huge.size()), 1);
        EXPECT_THROW(CJpegReader::Create()->ImportDocument(*stream, 0, 0, 0, nullptr), EOutOfMem);
    }
    // Within the budget a larger frame than the data holds still reads.
    EXPECT_TRUE(ReadWithOptions(WithFrameSize(file, 64, 48)).image);
}

TEST(JpegReader, ImportsAOneLayerDocumentKeepingTheEstimatedSettings) {
    CLibjpegFixture fixture;
    fixture.width = 30;
    fixture.height = 20;
    // These settings come back in the checks below: 2 x 2 sampling as jpegSubsampling 1, the scan
    // type as the progressive flag, and the density as the document's resolution.
    fixture.lumaH = fixture.lumaV = 2;
    fixture.progressive = true;
    fixture.densityUnit = 1;
    fixture.density = 150;
    const std::vector<uint8_t> file = LibjpegFile(fixture);
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(file.data(), uint32_t(file.size()), 1);
    const TRkPtr<CDbDatabase> document = CJpegReader::Create()->ImportDocument(*stream, 0, 0, 0, nullptr);
    ASSERT_TRUE(document);
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    EXPECT_EQ(root->GetCanvasRect().right, 30.0f);
    EXPECT_EQ(root->GetCanvasRect().bottom, 20.0f);
    EXPECT_EQ(document->GetResolution().value, 150.0f);
    // One normal layer beside the web layer.
    EXPECT_EQ(root->GetLayerCount(), root->GetWebLayerIndex() >= 0 ? 2 : 1);
    const TRkPtr<CDbLayer> layer = root->GetFirstNormalLayer();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetCelCount(), 1);
    EXPECT_EQ(layer->GetCel(0)->GetChildCount(), 1);
    CDbExportOptions options;
    // Takes the settings from the document, so they must have been stored with it. A fresh record
    // has quality 80, which the 100 expected below cannot be mistaken for.
    document->ApplyExportOptions(&options, 0);
    EXPECT_EQ(options.format, CDbExportOptions::kFormatJpeg);
    EXPECT_EQ(options.jpegSubsampling, 1);
    EXPECT_NE(options.flagsA & CDbExportOptions::kProgressiveJpeg, 0);
    // libjpeg's quality-100 tables are all ones.
    EXPECT_EQ(options.jpegQuality, 100);
}

TEST(JpegReader, ReadsIntoAnImageAtAPositionCutToTheImage) {
    const CImage source = MakeTestImage(12, 10, 8);
    CDbExportOptions options = OptionsAt(90);
    const std::vector<uint8_t> file = Write(*ToDbImage(source), options);
    const CImage whole = Decoded(file);
    ASSERT_EQ(whole.width, 12u);
    // The background is white with alpha 0 and decoded pixels have alpha 255, so an untouched
    // pixel differs even from a decoded white one.
    const TRkPtr<CDbImage> target = CDbImage::Create(IRect{0, 0, 16, 14}, 0x00FFFFFF);
    // Truncation toward zero matters for the negative offset: rounding down would turn -2.7 into
    // -3 and lose a third column.
    const TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(file.data(), uint32_t(file.size()), 1);
    // Truncated: the rows go to (-2, 6), the first two columns fall off.
    CJpegReader::ReadIntoImage(*stream, *target, FPoint{-2.7f, 6.9f}, nullptr);
    std::vector<uint32_t> pixels(16 * 14);
    target->CopyPixelsOut(IRect{0, 0, 16, 14}, pixels.data(), 16 * 4);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 16; ++x) {
            // Maps a target pixel back to the source: target (0, 6) shows source (2, 0). As x
            // starts at 0, sx is at least 2 and needs no lower check. The picture would reach row
            // 15 of a target with 14 rows, so its last two rows fall off too, and columns 10 to 15
            // keep the background.
            const int sx = x + 2, sy = y - 6;
            uint32_t expected = 0x00FFFFFF;
            if (sx < 12 && sy >= 0 && sy < 10) {
                const uint8_t* rgb = whole.rgb.data() + (size_t(sy) * 12 + size_t(sx)) * 3;
                expected = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            }
            EXPECT_EQ(pixels[size_t(y) * 16 + size_t(x)], expected) << x << "," << y;
        }
    // Damage ends the read quietly; an empty stream writes nothing.
    const std::vector<uint8_t> none;
    const TRkPtr<CRkInputStream> empty = CRkInputStream::CreateFromMemory(none.data(), 0, 1);
    EXPECT_NO_THROW(CJpegReader::ReadIntoImage(*empty, *target, FPoint{0, 0}, nullptr));
}

}  // namespace
