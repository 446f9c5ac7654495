// Every file of PngSuite read as a plain PNG, its bitmap compared pixel for
// pixel with libpng's own decode of the same file.

#include <png.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "framework/prefs/prefs.h"
#include "reader/png_read_support.h"

namespace {

// Names starting with 'x' are the broken files, the others the valid ones. A folder that cannot be
// opened gives an empty list, which the callers catch by checking the count.
std::vector<std::string> SuiteFiles(bool broken) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(LARKSPIRE_PNGSUITE_DIR)) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            // The length is tested first, because for a name of fewer than four characters size()
            // - 4 would wrap round and compare would throw.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 && (name[0] == 'x') == broken)
                names.push_back(name);
        }
        closedir(folder);
    }
    // readdir promises no order, so sorting keeps runs comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened yields no bytes rather than an error; the read that follows then
// has to fail the test.
Bytes Load(const std::string& name) {
    std::ifstream in(std::string(LARKSPIRE_PNGSUITE_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CReference {
    uint32_t width = 0, height = 0;
    bool hasGamma = false;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row-major
};

// An error callback of libpng must not return. This one drops the message and jumps back to the
// setjmp in RawDecode.
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The io pointer holds the file and the offset reached so far. When fewer than n bytes are left,
// png_error jumps away, so the copy below is not reached.
void ReadMemory(png_structp png, png_bytep data, size_t n) {
    auto* at = static_cast<std::pair<const Bytes*, size_t>*>(png_get_io_ptr(png));
    if (at->second + n > at->first->size())
        png_error(png, "short");
    std::copy_n(at->first->data() + at->second, n, data);
    at->second += n;
}

// The file's samples as libpng stores them, with no transformation but the
// de-interlacing, turned into pixels by the PNG format's rules: samples of
// fewer than 8 bits scaled by 255 / (2^depth - 1), 16-bit samples their
// high byte, grey spread to the three colours, palette entries looked up,
// and tRNS compared with the samples at their full depth.
CReference RawDecode(const Bytes& file) {
    CReference ref;
    std::pair<const Bytes*, size_t> at{&file, 0};
    std::vector<Bytes> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 on the direct call and 1 when Fail jumps back here. The empty reference
    // returned then has width 0, so the caller's size check stops the test as well.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng cannot read the file";
        return {};
    }
    png_set_read_fn(png, &at, ReadMemory);
    png_read_info(png, info);
    // This has to come before png_read_update_info, so that libpng merges the Adam7 passes and
    // png_read_image delivers complete rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    double gamma = 0.0;
    ref.hasGamma = png_get_gAMA(png, info, &gamma) != 0;
    // Rows stay packed as in the file: 32 grey pixels of 1 bit take 4 bytes, not 32. The sample
    // lambda unpacks them.
    rows.assign(height, Bytes(png_get_rowbytes(png, info)));
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows)
        pointers.push_back(row.data());
    png_read_image(png, pointers.data());
    png_colorp palette = nullptr;
    int paletteCount = 0;
    png_get_PLTE(png, info, &palette, &paletteCount);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    const bool keyed = png_get_tRNS(png, info, &alphas, &alphaCount, &key) != 0;
    // The palette, the alpha table and the key belong to libpng's structures, so they are copied
    // before png_destroy_read_struct frees them.
    const std::vector<png_color> colours(palette, palette + paletteCount);
    const Bytes alphaTable(alphas ? alphas : nullptr, alphas ? alphas + alphaCount : nullptr);
    const png_color_16 transparent = keyed && key ? *key : png_color_16{};
    png_destroy_read_struct(&png, &info, nullptr);

    // A palette image has one sample per pixel, the index, although its colour has three parts.
    const int channels = type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_PALETTE ? 1
                         : type == PNG_COLOR_TYPE_GRAY_ALPHA                          ? 2
                         : type == PNG_COLOR_TYPE_RGB                                 ? 3
                                                                                      : 4;
    auto sample = [&](const Bytes& row, uint32_t index) -> uint32_t {
        if (depth == 16)
            return uint32_t(row[2 * index]) << 8 | row[2 * index + 1];
        if (depth == 8)
            return row[index];
        // The leftmost sample sits in the highest bits. With depth 2 and index 5, bit is 10, so
        // byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
        const uint32_t bit = index * uint32_t(depth);
        return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    };
    // A 4-bit 9 becomes 9 * 255 / 15 = 153, a 2-bit 1 becomes 85, and a 16-bit 0x1234 becomes
    // 0x12.
    auto to8 = [&](uint32_t v) -> uint32_t { return depth == 16 ? v >> 8 : depth == 8 ? v : v * 255 / ((1u << depth) - 1); };
    ref.width = width;
    ref.height = height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Just the first channels entries are filled, so the branches below must not read past
            // them.
            uint32_t s[4];
            for (int c = 0; c < channels; ++c)
                s[c] = sample(rows[y], x * uint32_t(channels) + uint32_t(c));
            uint32_t a = 255, r, g, b;
            if (type == PNG_COLOR_TYPE_PALETTE) {
                // An index beyond the palette counts as black instead of reading outside the
                // vector.
                const png_color entry = s[0] < colours.size() ? colours[s[0]] : png_color{0, 0, 0};
                r = entry.red, g = entry.green, b = entry.blue;
                // tRNS may list fewer entries than the palette; the indices it leaves out keep
                // alpha 255.
                if (s[0] < alphaTable.size())
                    a = alphaTable[s[0]];
            } else if (channels <= 2) {
                r = g = b = to8(s[0]);
                if (channels == 2)
                    a = to8(s[1]);
                else if (keyed && s[0] == transparent.gray)
                    a = 0;
            } else {
                r = to8(s[0]), g = to8(s[1]), b = to8(s[2]);
                if (channels == 4)
                    a = to8(s[3]);
                else if (keyed && s[0] == transparent.red && s[1] == transparent.green && s[2] == transparent.blue)
                    a = 0;
            }
            ref.pixels.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    return ref;
}

// libpng's simplified API, 8-bit BGRA with straight alpha.
std::vector<uint32_t> SimplifiedDecode(const Bytes& file) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    // A failure here or in the finishing call gives an empty vector, which cannot equal the bitmap
    // of a picture with pixels.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    // Bytes B, G, R, A: read back as little-endian words, 0xAARRGGBB.
    for (uint32_t& p : pixels) {
        // Going through single bytes gives the same 0xAARRGGBB value whatever the byte order of
        // the host.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
        p = uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
    }
    return pixels;
}

// Gamma correction is left off so every file compares with the samples as
// stored; gamma has its own test.
class PngSuite : public testing::Test {
protected:
    void SetUp() override {
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetBoolByName(u"IgnorePNGGammaOnRead", true);
        UPrefs::SetLivePrefs(prefs);
    }
    // The live preferences are shared by the whole process, so they are cleared to keep the gamma
    // setting out of later tests.
    void TearDown() override { UPrefs::SetLivePrefs(nullptr); }
};

std::vector<uint32_t> BitmapOf(const CDbImage& image, uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    // The last argument is the row stride in bytes, four for each pixel, so the rows lie without
    // gaps like those of CReference.
    image.CopyPixelsOut(IRect{0, 0, int32_t(width), int32_t(height)}, pixels.data(), width * 4);
    return pixels;
}

TEST_F(PngSuite, ValidFilesEqualLibpngsDecode) {
    const std::vector<std::string> names = SuiteFiles(false);
    // The exact count keeps the test from passing over an empty or incomplete folder.
    ASSERT_EQ(names.size(), 161u);
    int simplified = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Bytes file = Load(name);
        // The reader gets its own copy, since file is decoded twice more below.
        CPngUnderTest png(file);
        ASSERT_EQ(png.Read(), 0u);
        const TRkPtr<CDbImage> image = png.Reader().GetFlatImage();
        ASSERT_TRUE(image);
        const CReference ref = RawDecode(file);
        const IRect bounds = image->GetPixelBounds();
        // Sizes are asserted before the pixels are copied, because BitmapOf takes its rectangle
        // from the reference and not from the image.
        ASSERT_EQ(bounds.right - bounds.left, int32_t(ref.width));
        ASSERT_EQ(bounds.bottom - bounds.top, int32_t(ref.height));
        const std::vector<uint32_t> ours = BitmapOf(*image, ref.width, ref.height);
        EXPECT_EQ(ours, ref.pixels);
        // Without gAMA the simplified API gives the stored samples too.
        if (!ref.hasGamma) {
            const std::vector<uint32_t> simple = SimplifiedDecode(file);
            // Byte 24 is the bit depth in IHDR: 8 signature bytes, 4 of length, 4 of type, then 4
            // each for width and height. Files of 16 bits are left out because the simplified API
            // takes them as linear light by default and converts them.
            if (file[24] != 16) {
                EXPECT_EQ(ours, simple);
                ++simplified;
            }
        }
    }
    // This fails if the conditions above ever skip nearly all files, which would otherwise leave
    // the second comparison unnoticed as dead.
    EXPECT_GE(simplified, 15);
}

TEST_F(PngSuite, BrokenFilesFailCleanly) {
    const std::vector<std::string> names = SuiteFiles(true);
    ASSERT_EQ(names.size(), 14u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CPngUnderTest png(Load(name));
        const uint32_t code = png.Read();
        // Either code will do, since damage may show as a file of the wrong kind or as broken
        // data. Another exception type than EZelErr would escape Read and fail the test.
        EXPECT_TRUE(code == ENotMyType::kCode || code == EDatabaseError::kCode) << std::hex << code;
        EXPECT_FALSE(png.Reader().GetFlatImage());
    }
}

}  // namespace
