#include "codecs/palette/export_preview.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/jpeg_codecs.h"
#include "codecs/jpeg_test_streams.h"
#include "codecs/jpeg_test_support.h"
#include "codecs/palette/indexed_image.h"
#include "codecs/recording_writer.h"
#include "document/database.h"
#include "document/export/export_options.h"
#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/files/file.h"
#include "framework/files/file_path.h"

namespace {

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
        CDbExportOptions options;
        options.format = c.format;
        options.paletteType = c.paletteType;
        options.transparency = c.transparency;
        options.ditherAmount = int16_t(c.ditherAmount);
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

struct CMeasureFixture {
    CRecordingLookup lookup;
    CLookupScope scope{&lookup};
    TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 8, 8});
    TRkPtr<CDbDatabase> document = Document(8, 8);
    CDbExportOptions options;
    CFakeWriter& Gif() { return static_cast<CFakeWriter&>(*lookup.gif.Get()); }
    CFakeWriter& Jpeg() { return static_cast<CFakeWriter&>(*lookup.jpeg.Get()); }
    CMeasureFixture() { image->SetDirty(false); }
};

TEST(ExportMeasure, EachWriterKindIsMeasuredOnceThroughItsStream) {
    struct CCase {
        int32_t format;
        bool gifWriter;
        bool keepsFile;
    };
    const CCase cases[] = {{0, true, false}, {4, true, true}, {1, false, false}, {7, false, false}};
    for (const CCase& c : cases) {
        CMeasureFixture f;
        f.options.format = c.format;
        CFakeWriter& writer = c.gifWriter ? f.Gif() : f.Jpeg();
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
            f.image->SetEncodedSize(-1);
            UExportColor::MeasureExportSize(*f.image, f.options, f.document.Get(), nullptr);
            EXPECT_FALSE(f.image->GetTempFile());
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

TEST(ExportMeasure, NothingIsWrittenForADirtyImageOrWithoutADocument) {
    CMeasureFixture f;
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
        writer.bytes = 100;
        writer.failure = 0x80030070;
        try {
            UExportColor::MeasureExportSize(*f.image, f.options, f.document.Get(), nullptr);
            ADD_FAILURE() << "the failure was swallowed for format " << format;
        } catch (const EZelErr& error) {
            EXPECT_EQ(error.GetCode(), 0x80030070u);
        }
        EXPECT_EQ(f.image->GetEncodedSize(), 0) << format;
    }
}

// The engine's JPEG writer, found through the lookup as the engine does.
class CJpegLookup final : public IWriterLookup {
public:
    TRkPtr<IWriter> GetWriter(uint16_t id) override { return id == 1 ? writer : nullptr; }
    TRkPtr<IWriter> writer = CJpegWriter::Create();
};

TEST(ExportPreview, AJpegPreviewShowsTheDecodedFileAndItsSize) {
    CJpegLookup lookup;
    CLookupScope scope(&lookup);
    const UJpegTest::CImage source = UJpegTest::MakeTestImage(24, 16, 3);
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 24, 16});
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
    CDbExportOptions copy = options;
    lookup.writer->WriteDocument(*image, document.Get(), copy, *memory, nullptr);
    UExportColor::MakeExportPreview(*image, options, false, document.Get(), nullptr);
    EXPECT_EQ(options.colorMode, 1);
    EXPECT_EQ(image->GetEncodedSize(), int32_t(host->bytes.size()));
    EXPECT_FALSE(image->IsDirty());
    EXPECT_EQ(image->GetGeneration(), 1);
    std::vector<uint32_t> shown(24 * 16);
    image->CopyPixelsOut(IRect{0, 0, 24, 16}, shown.data(), 24 * 4);
    if (!UJpegTest::HaveDjpeg())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    const UJpegTest::CImage decoded = UJpegTest::DecodeWithDjpeg(host->bytes);
    ASSERT_EQ(decoded.rgb.size(), size_t(24) * 16 * 3);
    for (size_t i = 0; i < shown.size(); ++i) {
        const uint32_t expected = 0xFF000000u | uint32_t(decoded.rgb[3 * i]) << 16 |
                                  uint32_t(decoded.rgb[3 * i + 1]) << 8 | decoded.rgb[3 * i + 2];
        ASSERT_EQ(shown[i], expected) << i;
    }
}

TEST(ExportPreview, ThePalettePathWaitsForThePaletteBuilding) {
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 4, 4});
    CDbExportOptions options;
    options.format = CDbExportOptions::kFormatGif;
    options.colorMode = 0;
    EXPECT_THROW(UExportColor::MakeExportPreview(*image, options, false, nullptr, nullptr), EInternalError);
}

}  // namespace
