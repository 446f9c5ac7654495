/*
 * Builds platform bitmaps from DIB bytes, converts them to images and compares sizes and pixels
 * with values worked by hand, with the cases of a model and with what ImageMagick decodes.
 * Fixture() describes a DIB, Make() hands its header and bits to the platform, and Converted()
 * runs the conversion and reads the pixels back from the top row. A CBitmapHolder owns a bitmap
 * for the length of a test, and CodeOf turns a thrown refusal into a code to compare. The last
 * test checks the sizes of drawing surfaces and of the bitmaps behind them.
 */
#include "document/bitmap/image_utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/bitmap/dib_model_cases.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_test_support.h"
#include "framework/code_of.h"
#include "framework/core/errors.h"
#include "raster/drawing_dc.h"
#include "platform/last_error.h"
#include "raster/gdi_guard.h"
#include "support/dib_fixture_writer.h"
#include "support/image_magick.h"

namespace {

// Deletes the bitmap when the test is done with it.
struct CBitmapHolder {
    // Takes over the handle, which may be null: a bitmap the platform refused can be held too.
    // Each handle belongs in one holder only, since a copy would delete it a second time.
    explicit CBitmapHolder(platform::HBitmap made) : bitmap(made) {}
    ~CBitmapHolder() {
        if (bitmap) {
            // A failed deletion fails the test. It has to be EXPECT, because ASSERT returns from
            // the function and cannot be used in a destructor.
            EXPECT_TRUE(platform::DeleteObject(bitmap));
        }
    }
    platform::HBitmap bitmap;
};

// Gives null when the platform refuses the DIB; otherwise the caller must delete the bitmap.
platform::HBitmap Make(const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits) {
    return platform::CreateBitmapFromDib(info.data(), info.size(), bits.data(), bits.size());
}

platform::HBitmap Make(const DibFixture& dib) { return Make(dib.Info(), dib.Bits()); }

// Checks on the way what every converted image shares: its corner at 0, 0, visible, blend mode 0,
// full opacity and no mask. If the conversion throws, width and height keep the values the caller
// gave them.
std::vector<uint32_t> Converted(platform::HBitmap bitmap, int32_t& width, int32_t& height) {
    TRkPtr<CDbImage> image = UImageUtils::CreateImageFromBitmap(bitmap);
    const IRect bounds = image->GetPixelBounds();
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_TRUE(image->IsVisible());
    EXPECT_EQ(image->GetBlendMode(), 0);
    EXPECT_EQ(image->GetOpacity(), 255);
    EXPECT_EQ(image->GetPixelMask().Get(), nullptr);
    // Right and bottom are the size only because the corner is at 0, 0, as checked above.
    width = bounds.right;
    height = bounds.bottom;
    return PixelsOf(*image, bounds);
}

// The height is compared without its sign, which in a DIB only tells the order of the rows: a
// fixture of height -1 gives an image 1 high.
std::vector<uint32_t> Converted(const DibFixture& dib) {
    CBitmapHolder held(Make(dib));
    EXPECT_NE(held.bitmap, nullptr) << "last error " << platform::GetLastError();
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels = Converted(held.bitmap, width, height);
    EXPECT_EQ(width, dib.width);
    EXPECT_EQ(height, std::abs(dib.height));
    return pixels;
}

// A positive height means the scan lines are given from the bottom up, a negative one from the top
// down. The lines hold pixel bytes only, without padding: three pixels of 24 bits are 9 bytes.
DibFixture Fixture(int32_t width, int32_t height, uint16_t bits, std::vector<std::vector<uint8_t>> scanLines,
                   std::vector<uint32_t> colours = {}, uint32_t compression = 0) {
    DibFixture dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = bits;
    dib.compression = compression;
    dib.scanLines = std::move(scanLines);
    dib.colours = std::move(colours);
    // Only depths up to 8 bits count their colours as a table. For 16 bits with compression 3 the
    // same list holds the three channel masks.
    if (bits <= 8)
        dib.clrUsed = uint32_t(dib.colours.size());
    return dib;
}

}  // namespace

// Worked by hand from the conversion table; red, green and blue are written
// as the DIB's blue, green, red bytes.
TEST(ImageFromBitmap, FixturesGiveTheExpectedArgb) {
    // Pixels are 0xAARRGGBB. In the first case 0xA0 is 1010 0000 in binary, so its three pixels
    // are set, clear, set: white, black, white, though its table says red and green. In the 5-5-5
    // case the bytes 0x00, 0x7C form the word 0x7C00, the low byte first: all five red bits.
    const uint32_t W = 0xFFFFFFFF, K = 0xFF000000, R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;
    const struct { DibFixture dib; std::vector<uint32_t> want; const char* why; } kCases[] = {
        {Fixture(3, -1, 1, {{0xA0}}, {0xFF0000, 0x00FF00}), {W, K, W}, "1 bit: set white, clear black, table or not"},
        {Fixture(3, 1, 8, {{2, 0, 1}}, {0x000000, 0x123456, 0xFF8000}), {0xFFFF8000, K, 0xFF123456},
         "8 bits through the palette"},
        {Fixture(3, -1, 16, {{0x00, 0x7C, 0xE0, 0x03, 0x10, 0x00}}), {R, G, 0xFF000083},
         "16 bits 5-5-5: blue 16 is floor(16 * 255 / 31) = 131"},
        {Fixture(2, -1, 16, {{0xFF, 0xFF, 0xE0, 0x07}}, {0xF800, 0x07E0, 0x001F}, 3), {W, G}, "16 bits 5-6-5"},
        {Fixture(3, 2, 24, {{0, 0, 255, 0, 0, 255, 0, 0, 255}, {255, 0, 0, 0, 255, 0, 0, 0, 0}}), {B, G, K, R, R, R},
         "24 bits bottom-up: the red first scan line lands in row 1"},
        {Fixture(2, -1, 32, {{0x10, 0x20, 0x30, 0x00, 0xFF, 0xFF, 0xFF, 0x00}}), {0xFF302010, W},
         "32 bits with alpha 0 come out opaque"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Converted(c.dib), c.want);
    }
}

TEST(ImageFromBitmap, WhatCannotBeConvertedIsBadParam) {
    // The platform does make a bitmap without area, so the refusal has to come from the
    // conversion. The handle is asserted first, because a null one gives the same code and would
    // hide a failure to create it.
    DibFixture empty = Fixture(0, 5, 24, {});
    const std::vector<uint8_t> info = empty.Info();
    CBitmapHolder noArea(platform::CreateBitmapFromDib(info.data(), info.size(), nullptr, 0));
    ASSERT_NE(noArea.bitmap, nullptr);
    EXPECT_EQ(CodeOf([&] { UImageUtils::CreateImageFromBitmap(noArea.bitmap); }), EBadParam::kCode) << "0 x 5";

    // 0x1B is 00 01 10 11 in binary, one pixel for each of the four table entries. The DIB is well
    // formed; only its depth is refused.
    CBitmapHolder twoBit(Make(Fixture(4, 1, 2, {{0x1B}}, {0, 0x555555, 0xAAAAAA, 0xFFFFFF})));
    ASSERT_NE(twoBit.bitmap, nullptr);
    EXPECT_EQ(CodeOf([&] { UImageUtils::CreateImageFromBitmap(twoBit.bitmap); }), EBadParam::kCode) << "2 bits";

    EXPECT_EQ(CodeOf([] { UImageUtils::CreateImageFromBitmap(nullptr); }), EBadParam::kCode) << "no bitmap";
    // Not put in a holder: the bitmap is deleted right here, and the holder's own deletion would
    // then fail.
    platform::HBitmap stale = Make(Fixture(1, 1, 24, {{1, 2, 3}}));
    ASSERT_TRUE(platform::DeleteObject(stale));
    EXPECT_EQ(CodeOf([&] { UImageUtils::CreateImageFromBitmap(stale); }), EBadParam::kCode) << "stale handle";
}

// A bitmap still selected into a DC is described but gives no rows; its
// stale row buffer must not pass for its pixels.
TEST(ImageFromBitmap, AnUndeliveredRowIsAnError) {
    CBitmapHolder held(Make(Fixture(2, 2, 24, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})));
    platform::HDc dc = platform::CreateCompatibleDC(nullptr);
    {
        // The inner block ends the selection before the bitmap is converted again. It also lets
        // the holder delete the bitmap at the end, which fails while a DC still has it selected.
        CSelectObjectGuard selected(dc, held.bitmap);
        EXPECT_EQ(CodeOf([&] { UImageUtils::CreateImageFromBitmap(held.bitmap); }), EBadParam::kCode);
    }
    int32_t width = 0, height = 0;
    // The same bitmap converts once it is free, so the refusal came from the selection. Its second
    // scan line is the top row: the bytes 7, 8, 9 are blue, green, red and give 0xFF090807.
    EXPECT_EQ(Converted(held.bitmap, width, height), (std::vector<uint32_t>{0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}));
    EXPECT_TRUE(platform::DeleteDC(dc));
}

TEST(ImageFromBitmap, AFreshScreenBitmapIsOpaqueBlack) {
    // Nothing is drawn on the bitmap before it is converted, so both pixels show its initial
    // content with the alpha set to 255.
    CBitmapHolder held(platform::CreateCompatibleBitmap(platform::GetScreenDC(), 2, 1));
    int32_t width = 0, height = 0;
    EXPECT_EQ(Converted(held.bitmap, width, height), (std::vector<uint32_t>{0xFF000000, 0xFF000000}));
}

// The independent model's cases: a refusal by the platform (no bitmap) or
// by the conversion (EBadParam) both count as refused.
TEST(ImageFromBitmap, AgreesWithTheModel) {
    for (const UDibModelCases::CDibCase& c : UDibModelCases::DibCases()) {
        SCOPED_TRACE(c.name);
        CBitmapHolder held(Make(c.info, c.bits));
        if (held.bitmap == nullptr) {
            // A bitmap the platform does not make passes only if the model refuses the case too.
            EXPECT_TRUE(c.refused) << "the platform refused it";
            continue;
        }
        uint32_t code = 0;
        int32_t width = 0, height = 0;
        std::vector<uint32_t> pixels;
        // The lambda fills pixels, width and height by reference. A code of 0 means that nothing
        // was thrown, and only then are they compared.
        code = CodeOf([&] { pixels = Converted(held.bitmap, width, height); });
        if (c.refused) {
            EXPECT_EQ(code, EBadParam::kCode);
            continue;
        }
        ASSERT_EQ(code, 0u);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(pixels, c.pixels);
    }
}

// Seeded random DIBs of every convertible depth, written as .bmp files and
// decoded by ImageMagick. One-bit tables are black and white (the conversion
// does not read them); ImageMagick widens 5- and 6-bit channels by its own
// rounding, so 16-bit channels agree within one.
TEST(ImageFromBitmap, AgreesWithImageMagickOnRandomDibs) {
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    // mkdtemp writes the name it chose over the six X's, so this must be a writable array and not
    // a pointer to a literal.
    char folder[] = "/tmp/dib_im_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    std::mt19937 random(6427);
    // Eight formats over 24 rounds, so each is tried three times. Those with compression 3 bring
    // their own channel masks, once 5-6-5 and once 5-5-5.
    const struct { uint16_t bits; uint32_t compression; std::vector<uint32_t> masks; } kFormats[] = {
        {1, 0, {}}, {4, 0, {}}, {8, 0, {}}, {16, 0, {}}, {16, 3, {0xF800, 0x07E0, 0x001F}},
        {16, 3, {0x7C00, 0x03E0, 0x001F}}, {24, 0, {}}, {32, 0, {}}};
    for (int32_t round = 0; round < 24; ++round) {
        const auto& format = kFormats[size_t(round) % std::size(kFormats)];
        const int32_t width = std::uniform_int_distribution<int32_t>(1, 37)(random);
        const int32_t rows = std::uniform_int_distribution<int32_t>(1, 9)(random);
        const bool bottomUp = random() & 1;
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << format.bits << " bits, " << width << " x "
                                        << rows << (bottomUp ? " bottom-up" : " top-down"));
        // Fixture() counts the colours before the table is filled below, so clrUsed stays 0 for
        // palette depths. In a DIB that stands for the full table of 2^bits entries, which is what
        // the loop supplies; every random index is therefore valid.
        DibFixture dib = Fixture(width, bottomUp ? rows : -rows, format.bits, {}, format.masks, format.compression);
        if (format.bits == 1)
            dib.colours = {0x000000, 0xFFFFFF};
        else if (format.bits <= 8)
            for (uint32_t i = 0; i < (1u << format.bits); ++i)
                dib.colours.push_back(random() & 0xFFFFFF);
        // Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, and (20 + 7) / 8 = 3 bytes.
        const size_t lineBytes = (size_t(width) * format.bits + 7) / 8;
        for (int32_t r = 0; r < rows; ++r) {
            std::vector<uint8_t> line(lineBytes);
            for (uint8_t& byte : line)
                byte = uint8_t(random());
            dib.scanLines.push_back(line);
        }
        const std::string bmp = dir + "/case.bmp", rgb = dir + "/case.rgb";
        dib.WriteBmp(bmp);
        // The rgb: format is bare red, green, blue bytes from the top row, without a header. Alpha
        // is switched off because the fourth byte of the 32-bit pixels is random here and the
        // conversion ignores it.
        const std::string command = "convert " + bmp + " -alpha off -depth 8 rgb:" + rgb;
        std::string errors;
        ASSERT_EQ(RunImageMagick(command, &errors), 0) << command << "\n" << errors;
        std::ifstream decoded(rgb, std::ios::binary);
        const std::vector<uint8_t> want((std::istreambuf_iterator<char>(decoded)), std::istreambuf_iterator<char>());
        const std::vector<uint32_t> got = Converted(dib);
        // Must come before the loop, which reads three bytes of want for each pixel.
        ASSERT_EQ(want.size(), got.size() * 3);
        // A 5-bit 16 is 16 * 255 / 31 = 131.6: the conversion cuts it to 131, rounding gives 132.
        // Other depths must match exactly.
        const int32_t slack = format.bits == 16 ? 1 : 0;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i] >> 24, 0xFFu) << i;
            for (int32_t channel = 0; channel < 3; ++channel) {
                // Shifts of 16, 8 and 0 take red, green and blue, in the order of the decoded
                // bytes.
                const int32_t ours = int32_t((got[i] >> (16 - 8 * channel)) & 0xFF);
                ASSERT_LE(std::abs(ours - int32_t(want[i * 3 + size_t(channel)])), slack)
                    << "pixel " << i << " channel " << channel;
            }
        }
    }
    // Every round writes over the same two files, so removing them once empties the folder; rmdir
    // removes only an empty one.
    std::remove((dir + "/case.bmp").c_str());
    std::remove((dir + "/case.rgb").c_str());
    rmdir(folder);
}

TEST(DrawingSurface, SizesAgreeWithTheModel) {
    for (const UDibModelCases::CSurfaceCase& c : UDibModelCases::SurfaceCases()) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.minimumSize ? " at least 128" : ""));
        TRkPtr<CRkDrawingDC> surface;
        const uint32_t code =
            CodeOf([&] { surface = CRkDrawingDC::Create(c.width, c.height, platform::GetScreenDC(), c.minimumSize); });
        if (c.refused) {
            EXPECT_EQ(code, EBadParam::kCode);
            continue;
        }
        ASSERT_EQ(code, 0u);
        EXPECT_EQ(surface->GetWidth(), c.wantWidth);
        EXPECT_EQ(surface->GetHeight(), c.wantHeight);
        // The surface's bitmap must be the one selected into its DC, or drawing would go elsewhere
        // than GetBitmap() shows.
        EXPECT_EQ(platform::GetCurrentBitmap(surface->GetDC()), surface->GetBitmap());
        platform::BitmapPixels pixels;
        ASSERT_TRUE(platform::GetBitmapPixels(surface->GetBitmap(), pixels));
        // The size is read again from the bitmap itself, so a surface that only reports the wanted
        // size does not pass. The depth must be 32 bits in every case.
        EXPECT_EQ(pixels.width, c.wantWidth);
        EXPECT_EQ(pixels.height, c.wantHeight);
        EXPECT_EQ(pixels.bitCount, 32);
    }
}
