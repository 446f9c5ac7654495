/*
 * Checks the two steps that turn one row of a device-independent bitmap into 32-bit pixels with
 * alpha in the top byte. CheckDibRowFormat validates the header and derives a row format, and
 * ConvertDibRow then reads the bytes by that format alone. Convert runs both steps on a short
 * literal row, with headers built by Header and masks added by SetMasks. Expected pixels are
 * worked out by hand, except for the sweep over 16-bit values, which uses a separate formula.
 * Every converted pixel is expected to be opaque.
 */
#include "raster/dib_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/code_of.h"
#include "framework/core/errors.h"

namespace {

platform::BitmapInfo Header(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0) {
    // Zeroing the whole block matters: the masks, the colour table and clrUsed all start at 0, and
    // the test with an index past the table relies on reading a zero entry.
    platform::BitmapInfo info = {};
    info.header.size = 40;
    info.header.width = width;
    info.header.height = height;
    info.header.planes = 1;
    info.header.bitCount = bits;
    info.header.compression = compression;
    return info;
}

void SetMasks(platform::BitmapInfo& info, uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t masks[3] = {red, green, blue};
    // Bit-field bitmaps keep three 32-bit masks where the colour table would start, in the order
    // red, green, blue. They take the place of the first three 4-byte entries.
    std::memcpy(info.colors, masks, sizeof masks);
}

std::vector<uint32_t> Convert(const platform::BitmapInfo& info, const std::vector<uint8_t>& row) {
    const DibRowFormat format = CheckDibRowFormat(info);
    std::vector<uint8_t> padded = row;
    // Tests list only the bytes that matter, and the rest of the row is filled with zeros up to
    // the stride the format asks for.
    padded.resize(format.rowBytes, 0);
    // The prefill has alpha 0xDE while expected pixels have 0xFF, so a pixel the conversion never
    // writes cannot pass.
    std::vector<uint32_t> pixels(size_t(format.width), 0xDEADBEEF);
    ConvertDibRow(format, padded.data(), pixels.data());
    return pixels;
}

// The 16-bit rule written out: 5 bits expand as floor(c * 255 / 31), the six
// green bits of 5-6-5 as floor(g * 255 / 63).
uint32_t Expected16(uint32_t v, bool green6) {
    // In 5-6-5 the red field starts at bit 11, one higher than in 5-5-5, because green takes an
    // extra bit. For 0x07E0 as 5-6-5, red and blue are 0 and green is 63, which gives 0xFF00FF00.
    const uint32_t r = green6 ? v >> 11 : (v >> 10) & 0x1F;
    const uint32_t g = green6 ? (v >> 5) & 0x3F : (v >> 5) & 0x1F;
    const uint32_t b = v & 0x1F;
    // The result is cut off, not rounded: a 5-bit 16 gives 16 * 255 / 31 = 131.6, so 131.
    const auto expand = [](uint32_t c, double max) { return uint32_t(std::floor(c * 255.0 / max)); };
    return 0xFF000000u | (expand(r, 31) << 16) | (expand(g, green6 ? 63 : 31) << 8) | expand(b, 31);
}

}  // namespace

TEST(DibRowFormat, RefusesWhatItCannotConvert) {
    const auto bitFields24 = [] {
        platform::BitmapInfo info = Header(1, 1, 24, 3);
        // The masks are valid ones, so the refusal must come from combining bit fields with 24
        // bits.
        SetMasks(info, 0xFF0000, 0xFF00, 0xFF);
        return info;
    };
    // Each case breaks a rule at or near its edge. The most negative height has no positive
    // counterpart in 32 bits, 65537 is one past 65536, and 17 colours are one more than 4 bits can
    // index.
    const struct { platform::BitmapInfo info; const char* why; } kCases[] = {
        {Header(0, 5, 32), "no width"},
        {Header(5, 0, 32), "no height"},
        {Header(-1, 5, 32), "negative width"},
        {Header(1, INT32_MIN, 32), "the most negative height"},
        {Header(65537, 1, 32), "width past the platform's side"},
        {Header(1, 1, 2), "2 bits"},
        {Header(1, 1, 0), "0 bits"},
        {Header(1, 1, 15), "15 bits"},
        {Header(1, 1, 8, 1), "RLE8"},
        {Header(1, 1, 4, 2), "RLE4"},
        {bitFields24(), "bit fields on 24 bits"},
        {[] { auto i = Header(1, 1, 4); i.header.clrUsed = 17; return i; }(), "17 entries for 4 bits"},
        {[] { auto i = Header(1, 1, 8); i.header.clrUsed = 257; return i; }(), "257 entries for 8 bits"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CodeOf([&] { CheckDibRowFormat(c.info); }), EBadParam::kCode);
    }
    // The height of -1 is accepted on purpose: in this format a negative height means that the
    // rows are stored top down.
    for (uint16_t bits : {1, 4, 8, 16, 24, 32})
        EXPECT_EQ(CodeOf([&] { CheckDibRowFormat(Header(1, -1, bits)); }), 0u) << bits;
}

TEST(DibRowConversion, OneBitIgnoresTheTable) {
    platform::BitmapInfo info = Header(10, 1, 1);
    info.colors[0] = {0, 0, 255, 0};  // red for clear
    info.colors[1] = {255, 0, 0, 0};  // blue for set
    // The highest bit is the leftmost pixel. 0xA5 is 10100101, which gives the first eight pixels,
    // and 0x80 gives the last two, white and black. The red and blue table entries must not show
    // up.
    const std::vector<uint32_t> got = Convert(info, {0xA5, 0x80});
    const uint32_t W = 0xFFFFFFFF, K = 0xFF000000;
    EXPECT_EQ(got, (std::vector<uint32_t>{W, K, W, K, K, W, K, W, W, K}));
}

TEST(DibRowConversion, IndexedPixelsReadTheTable) {
    platform::BitmapInfo info = Header(3, 1, 8);
    info.header.clrUsed = 2;
    // Table entries are stored blue, green, red, so this one reads as 0xFF102030. Its fourth byte,
    // 0x99, must not reach the alpha.
    info.colors[0] = {0x30, 0x20, 0x10, 0x99};
    info.colors[1] = {0x60, 0x50, 0x40, 0x00};
    EXPECT_EQ(Convert(info, {1, 0, 200}), (std::vector<uint32_t>{0xFF405060, 0xFF102030, 0xFF000000}))
        << "an index past the table reads the zeroed block: opaque black";

    // clrUsed stays 0 here and entry 15 is still readable, so zero stands for the full table of
    // 16. The low nibble of the second byte lies past the width of 3 and is not read.
    platform::BitmapInfo nibbles = Header(3, 1, 4);
    nibbles.colors[2] = {3, 2, 1, 0};
    nibbles.colors[15] = {0xFF, 0xEE, 0xDD, 0};
    EXPECT_EQ(Convert(nibbles, {0x2F, 0x20}), (std::vector<uint32_t>{0xFF010203, 0xFFDDEEFF, 0xFF010203}))
        << "high nibble first";
}

TEST(DibRowConversion, SixteenBitsMatchTheFormulaForEveryValue) {
    platform::BitmapInfo rgb555 = Header(1, 1, 16);
    platform::BitmapInfo fields565 = Header(1, 1, 16, platform::kBiBitFields);
    SetMasks(fields565, 0xF800, 0x07E0, 0x001F);
    platform::BitmapInfo fields555 = Header(1, 1, 16, platform::kBiBitFields);
    SetMasks(fields555, 0xFFFF7C00, 0x03E0, 0x001F);  // only the low 16 bits count
    const DibRowFormat f555 = CheckDibRowFormat(rgb555);
    const DibRowFormat f565 = CheckDibRowFormat(fields565);
    const DibRowFormat g555 = CheckDibRowFormat(fields555);
    for (uint32_t v = 0; v < 65536; ++v) {
        // Pixels are stored low byte first, and a row with a single 16-bit pixel is padded to 4
        // bytes.
        const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), 0, 0};
        uint32_t a = 0, b = 0, c = 0;
        ConvertDibRow(f555, bytes, &a);
        ConvertDibRow(f565, bytes, &b);
        ConvertDibRow(g555, bytes, &c);
        ASSERT_EQ(a, Expected16(v, false)) << v;
        ASSERT_EQ(b, Expected16(v, true)) << v;
        ASSERT_EQ(c, Expected16(v, false)) << v;
    }
    // These literals check known colours without Expected16, so a mistake shared by the formula
    // and the conversion would still show.
    EXPECT_EQ(Convert(fields565, {0xFF, 0xFF}), std::vector<uint32_t>{0xFFFFFFFF});
    EXPECT_EQ(Convert(fields565, {0xE0, 0x07}), std::vector<uint32_t>{0xFF00FF00});
    EXPECT_EQ(Convert(rgb555, {0x00, 0x7C}), std::vector<uint32_t>{0xFFFF0000});
    EXPECT_EQ(Convert(rgb555, {0xFF, 0x7F}), std::vector<uint32_t>{0xFFFFFFFF});
}

// Masks other than 5-5-5 and 5-6-5 are read by their own positions.
TEST(DibRowConversion, OtherMasksAreReadWhereTheyLie) {
    platform::BitmapInfo fields444 = Header(2, 1, 16, platform::kBiBitFields);
    SetMasks(fields444, 0x0F00, 0x00F0, 0x000F);
    // 0x0F80: red 15 -> 255, green 8 -> floor(8 * 255 / 15) = 136, blue 0.
    EXPECT_EQ(Convert(fields444, {0x80, 0x0F, 0x0F, 0x00}), (std::vector<uint32_t>{0xFFFF8800, 0xFF0000FF}));

    platform::BitmapInfo bgr565 = Header(1, 1, 16, platform::kBiBitFields);
    // The field widths match 5-6-5 but red and blue have changed places, so treating a format as
    // 5-6-5 has to depend on where the masks lie and not on their widths.
    SetMasks(bgr565, 0x001F, 0x07E0, 0xF800);
    EXPECT_EQ(Convert(bgr565, {0x1F, 0x00}), std::vector<uint32_t>{0xFFFF0000}) << "red in the low bits";

    platform::BitmapInfo ten = Header(1, 1, 32, platform::kBiBitFields);
    SetMasks(ten, 0x3FF00000, 0x000FFC00, 0x000003FF);
    // red 1023 -> 255, green 512 -> floor(512 * 255 / 1023) = 127, blue 0.
    const uint32_t v = (1023u << 20) | (512u << 10);
    EXPECT_EQ(Convert(ten, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}),
              std::vector<uint32_t>{0xFFFF7F00});

    platform::BitmapInfo noBlue = Header(1, 1, 16, platform::kBiBitFields);
    // A mask without bits has a largest value of 0, so the usual scaling by 255 / max would divide
    // by zero. Blue must come out as 0.
    SetMasks(noBlue, 0xF800, 0x07E0, 0);
    EXPECT_EQ(Convert(noBlue, {0xFF, 0xFF}), std::vector<uint32_t>{0xFFFFFF00}) << "a zero mask reads 0";
}

TEST(DibRowConversion, TrueColourIsOpaque) {
    // Bytes run blue, green, red, so 01 02 03 becomes 0x030201. The second pixel starts right
    // after the third byte, with no gap between pixels.
    EXPECT_EQ(Convert(Header(2, 1, 24), {0x01, 0x02, 0x03, 0xFF, 0x00, 0x80}),
              (std::vector<uint32_t>{0xFF030201, 0xFF8000FF}));
    EXPECT_EQ(Convert(Header(2, 1, 32), {0x01, 0x02, 0x03, 0x00, 0xFF, 0x00, 0x80, 0x7F}),
              (std::vector<uint32_t>{0xFF030201, 0xFF8000FF}))
        << "the fourth byte, alpha 0 or not, is ignored";
}
