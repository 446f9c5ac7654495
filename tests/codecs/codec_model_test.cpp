// Compares the codec interfaces and the JPEG block stages with the cases of
// an independent model (tests/data/codec_model/README.md gives the format).
#include <cmath>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/gif_codecs.h"
#include "codecs/jpeg_codecs.h"
#include "codecs/jpeg_quantise.h"
#include "codecs/jpeg_rgb_output.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "framework/core/interned_string.h"
#include "framework/streams/rk_stream.h"
#include "framework/temp_folder.h"

namespace {

using UJpegQuantise::kBlockSize;

// The space after the kind belongs to the match, so a longer word with the same start is not
// taken, and the search at position 0 looks at the line's beginning only. An absent file or kind
// fails the test; otherwise the callers' loops would run zero times and pass.
std::vector<std::string> CasesOfKind(const std::string& kind) {
    std::ifstream file(LARKSPIRE_CODEC_MODEL_CASES);
    EXPECT_TRUE(file) << "no model cases at " << LARKSPIRE_CODEC_MODEL_CASES;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (line.rfind(kind + " ", 0) == 0)
            lines.push_back(line.substr(kind.size() + 1));
    EXPECT_FALSE(lines.empty()) << "no " << kind << " cases";
    return lines;
}

// Reads numbers, so T must not be a byte type: the stream would take a uint8_t as a single
// character. When input runs out the remaining values are 0 and the stream stays failed, which
// callers can test once after several reads.
template <class T>
std::vector<T> Read(std::istringstream& in, size_t count) {
    std::vector<T> values(count);
    for (T& value : values)
        in >> value;
    return values;
}

TEST(CodecModel, FactorsOfEveryPosition) {
    for (const std::string& line : CasesOfKind("factor")) {
        SCOPED_TRACE(line.substr(0, 12));
        std::istringstream in(line);
        int32_t multiplier = 0, fraction = 0, marked = 0;
        in >> multiplier >> fraction >> marked;
        const std::vector<int32_t> want = Read<int32_t>(in, kBlockSize);
        // The position k runs over the whole block, and the expected factors stand in the same
        // order in the case line.
        for (int k = 0; k < kBlockSize; ++k)
            EXPECT_EQ(UJpegQuantise::FactorAt(k, marked != 0, multiplier, fraction), want[k]) << "k " << k;
    }
}

TEST(CodecModel, ScalarQuantisation) {
    for (const std::string& line : CasesOfKind("scalar")) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        int32_t dct = 0, step = 0, factor = 0, want = 0;
        in >> dct >> step >> factor >> want;
        EXPECT_EQ(UJpegQuantise::QuantiseCoefficient(dct, step, factor), want);
    }
}

TEST(CodecModel, BlocksTransformAndQuantiseAlike) {
    for (const std::string& line : CasesOfKind("block")) {
        std::istringstream in(line);
        int32_t multiplier = 0, fraction = 0, marked = 0;
        in >> multiplier >> fraction >> marked;
        SCOPED_TRACE(line.substr(0, 40));
        std::vector<int32_t> samples = Read<int32_t>(in, kBlockSize);
        const std::vector<int32_t> wantDct = Read<int32_t>(in, kBlockSize);
        const std::vector<uint16_t> steps = Read<uint16_t>(in, kBlockSize);
        const std::vector<int32_t> wantStored = Read<int32_t>(in, kBlockSize);
        // A failed stream stays failed, so this one check covers the four blocks read above.
        ASSERT_TRUE(in);
        // The samples are centred on zero before the transform, as JPEG does: 0 becomes -128 and
        // 255 becomes 127.
        for (int32_t& sample : samples)
            sample -= 128;
        int32_t dct[kBlockSize];
        UJpegQuantise::ForwardDct(samples.data(), dct);
        int16_t stored[kBlockSize];
        // Takes the coefficients just computed, not the model's, so an error in the transform can
        // show up in both comparisons below.
        UJpegQuantise::QuantiseBlock(dct, steps.data(), marked != 0, multiplier, fraction, stored);
        for (int k = 0; k < kBlockSize; ++k) {
            EXPECT_EQ(dct[k], wantDct[k]) << "DCT at k " << k;
            EXPECT_EQ(stored[k], wantStored[k]) << "stored at k " << k;
        }
    }
}

TEST(CodecModel, DecoderColourConversions) {
    for (const char* kind : {"grey", "cmyk"}) {
        const bool ink = std::string(kind) == "cmyk";
        for (const std::string& line : CasesOfKind(kind)) {
            SCOPED_TRACE(line);
            std::istringstream in(line);
            // Read as int and narrowed afterwards, since the file gives the bytes as decimal
            // numbers. Ink cases have four components and grey ones a single one.
            const std::vector<int> input = Read<int>(in, ink ? 4 : 1);
            const std::vector<int> want = Read<int>(in, 3);
            uint8_t bytes[4] = {};
            for (size_t i = 0; i < input.size(); ++i)
                bytes[i] = uint8_t(input[i]);
            uint8_t rgb[3];
            // The last argument makes this a row of one pixel, so three output bytes are enough.
            UJpegRgbOutput::ConvertRowToRgb(ink ? JCS_CMYK : JCS_GRAYSCALE, bytes, rgb, 1);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(rgb[c], want[c]);
        }
    }
}

TEST(CodecModel, ExtensionsOfBothReaders) {
    const TRkPtr<IReader> gif = CGifReader::Create();
    const TRkPtr<IReader> jpeg = CJpegReader::Create();
    for (const std::string& line : CasesOfKind("ext")) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        size_t count = 0;
        in >> count;
        // Names are stored as a count and numeric code units, so an empty name or one with spaces
        // still fits on a line split at blanks.
        const std::vector<uint32_t> units = Read<uint32_t>(in, count);
        int wantGif = 0, wantJpeg = 0;
        in >> wantGif >> wantJpeg;
        ASSERT_TRUE(in);
        const std::u16string name(units.begin(), units.end());
        EXPECT_EQ(gif->AcceptsExtension(name.c_str()), wantGif != 0);
        EXPECT_EQ(jpeg->AcceptsExtension(name.c_str()), wantJpeg != 0);
    }
}

// Reads nothing from its stream: answers a white image of the set size.
class CSizedReader final : public CRkObject, public IReader {
public:
    static TRkPtr<CSizedReader> Create() { return RkAdopt(new (std::nothrow) CSizedReader()); }
    uint16_t GetFormatId() const override { return 9; }
    TRkPtr<CRkString> GetFileFilter() const override { return CRkString::GetEmpty(); }
    TRkPtr<CRkString> GetDisplayName() const override { return CRkString::GetEmpty(); }
    uint32_t GetTypeCode() const override { return 0; }
    TRkPtr<CDbDatabase> ImportDocument(IRkInputStream&, uint32_t, uint32_t, uint32_t,
                                       CProgressIndicator*) override {
        return nullptr;
    }
    bool AcceptsExtension(const char16_t*) const override { return false; }
    bool AcceptsTypeCode(uint32_t) const override { return false; }
    // The size is taken from the fields at the time of the call, so a test has to set them before
    // it asks for the image.
    TRkPtr<CDbImage> ReadImage(IRkInputStream&, const FRect&) override {
        return CDbImage::Create(IRect{0, 0, width, height}, 0xFFFFFFFF);
    }
    bool CanReadImages() const override { return true; }
    int32_t width = 1, height = 1;
};

TEST(CodecModel, ImagesFitIntoBoxesByOneAxis) {
    CTestFolder folder;
    // The reader ignores the content, so one byte will do; the folder is declared first and
    // outlives the loop that uses the path.
    const std::u16string path = Wide(folder.WriteFile("image.bin", "x"));
    for (const std::string& line : CasesOfKind("fit")) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        int32_t width = 0, height = 0, maxWidth = 0, maxHeight = 0;
        double wantWidth = 0, wantHeight = 0;
        in >> width >> height >> maxWidth >> maxHeight >> wantWidth >> wantHeight;
        ASSERT_TRUE(in);
        const TRkPtr<CSizedReader> reader = CSizedReader::Create();
        reader->width = width;
        reader->height = height;
        // CSizedReader doesn't define this method, so the call runs the inherited fitting code on
        // the plain image that its ReadImage supplies.
        const TRkPtr<CDbImage> image = reader->ReadImageTransformed(path.c_str(), maxWidth, maxHeight);
        ASSERT_TRUE(image);
        const IRect& bounds = image->GetPixelBounds();
        // The model gives the scaled size exactly; pixels cover it to within one.
        EXPECT_LE(std::abs((bounds.right - bounds.left) - wantWidth), 1.0);
        EXPECT_LE(std::abs((bounds.bottom - bounds.top) - wantHeight), 1.0);
    }
}

}  // namespace
