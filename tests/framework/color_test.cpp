/*
 * Checks colour conversions between packed RGB, HLS and HSV, and the byte products, luminance and
 * web-safe tests beside them. Large generated tables bound each channel of a conversion, while
 * small hand-worked tables pin chosen values and say why. Colours are 32-bit words with alpha in
 * the top byte; in HLS and HSV words hue comes next, then lightness or value, then saturation.
 */
#include "framework/geometry/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>

namespace {

struct ColorReferenceRow {
    uint32_t input;
    uint32_t lowest;   // each channel's lowest accepted value
    uint32_t highest;  // and its highest
};

// Generated at build time by tests/framework/data/gen_color_reference.py
// from Python's colorsys, and from the conversions' steps in binary64.
#include "framework/data/color_reference.inc"

using Conversion = uint32_t (*)(uint32_t);

// Converts each row's input and compares the result byte by byte. Comparing whole words would not
// do, since a high byte inside its range would hide a low byte outside it.
void ExpectWithinReference(Conversion convert, std::span<const ColorReferenceRow> rows) {
    // Guards against an empty or cut-off table, over which the loop would pass without checking
    // anything. A failure here leaves this helper, not the calling test.
    ASSERT_GT(rows.size(), 4000u);
    for (const ColorReferenceRow& row : rows) {
        const uint32_t got = convert(row.input);
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t value = (got >> shift) & 0xFF;
            const uint32_t lowest = (row.lowest >> shift) & 0xFF;
            const uint32_t highest = (row.highest >> shift) & 0xFF;
            if (value < lowest || value > highest) {
                ADD_FAILURE() << std::hex << "input 0x" << row.input << " gave 0x" << got
                              << ", byte at bit " << std::dec << shift << " outside " << lowest
                              << ".." << highest;
                // Stops at the first bad row, so a broken conversion gives one message and not
                // thousands.
                return;
            }
        }
    }
}

TEST(ColorHls, AgreesWithColorsys) {
    ExpectWithinReference(UColor::RgbToHls, kRgbToHlsReference);
    ExpectWithinReference(UColor::HlsToRgb, kHlsToRgbReference);
}

// One accepted value per input: the conversions' steps in binary64
// arithmetic, computed by Python (see the generator).
TEST(ColorHls, MatchesTheFormulaExactly) {
    // In these tables the lowest and highest values are meant to be equal, so the same range check
    // becomes a test for equality.
    ExpectWithinReference(UColor::RgbToHls, kRgbToHlsExact);
    ExpectWithinReference(UColor::HlsToRgb, kHlsToRgbExact);
}

// Inputs whose channel lands exactly on a whole number. Worked with Python's
// fractions: for 0xFF6641FF, L = 65/255, S = 1, so m2 = L * 2 = 26/51 and
// m1 = 0; blue's hue is 102 * 360 / 255 - 120 = 24 degrees, so blue is
// 26/51 * 24/60 * 255 = 52 = 0x34 exactly. Multiplying by a rounded 1/60
// instead of dividing by 60 lands just below, on 0x33; binary64 with the
// division gives 52.0 here as the exact value does.
TEST(ColorHls, WholeNumbersAreNotLostToRounding) {
    constexpr struct { uint32_t ahls, argb; } kCases[] = {
        {0xFF6641FF, 0xFF008234},
        {0xFF0D55FF, 0xFFAA3400},
        {0xFF1141FF, 0xFF823400},
        {0xFF117DFF, 0xFFFA6400},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.ahls);
        EXPECT_EQ(UColor::HlsToRgb(c.ahls), c.argb);
    }
}

TEST(ColorHsv, AgreesWithColorsys) {
    ExpectWithinReference(UColor::RgbToHsv, kRgbToHsvReference);
    ExpectWithinReference(UColor::HsvToRgb, kHsvToRgbReference);
}

// Hue runs over 0..255 in six sectors whose starts are 85 apart for red, green and blue. In the
// last row the result 0x0E80BF reads as hue 14, value 128, saturation 191.
TEST(ColorHsv, MatchesHandValues) {
    constexpr struct { uint32_t argb, ahsv; const char* why; } kCases[] = {
        {0xFFFF0000, 0xFF00FFFF, "red: hue 0, value 255, saturation 255"},
        {0xFF000000, 0xFF000000, "black keeps only the alpha"},
        {0x12000000, 0x12000000, "alpha of black kept"},
        {0x80808080, 0x80008000, "grey: value only"},
        {0xFF00FF00, 0xFF55FFFF, "green starts its sector at 85"},
        {0xFF0000FF, 0xFFAAFFFF, "blue at 170"},
        {0xFFFF00FF, 0xFFD5FFFF, "magenta: 255 - 42 = 213"},
        {0xFFFFFF00, 0xFF2AFFFF, "yellow: 42"},
        {0xFF804020, 0xFF0E80BF, "(64-32)*42/96 = 14, 96*255/128 = 191"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UColor::RgbToHsv(c.argb), c.ahsv);
    }
    // With saturation 0 the hue byte is ignored: 0x40123400 has hue 0x12 and value 0x34, and gives
    // 0x34 in all three channels.
    constexpr struct { uint32_t ahsv, argb; const char* why; } kBack[] = {
        {0xFF00FFFF, 0xFFFF0000, "red"},
        {0xFFFFFFFF, 0xFFFF0000, "hue 255 wraps to red"},
        {0x40123400, 0x40343434, "no saturation: grey of the value"},
        {0xFF55FFFF, 0xFF00FF00, "green"},
        // Sector 4 (170..211), offset 10: p = 0, t = (255 - 255*32/42)*255/255
        // = 255 - 194 = 61; (t, p, V).
        {0xFFB4FFFF, 0xFF3D00FF, "between blue and magenta"}};
    for (const auto& c : kBack) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UColor::HsvToRgb(c.ahsv), c.argb);
    }
}

// Fractions are cut off, not rounded: red's lightness of 127.5 is stored as 0x7F.
TEST(ColorHls, MatchesHandValues) {
    constexpr struct { uint32_t argb, ahls; const char* why; } kCases[] = {
        {0xFFFF0000, 0xFF007FFF, "red: L = 0.5 * 255 = 127.5"},
        {0x33FFFFFF, 0x3300FF00, "white: L 255, no saturation"},
        {0xFF000000, 0xFF000000, "black"},
        {0xFF0000FF, 0xFFAA7FFF, "blue: 240 / 360 * 255 = 170"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UColor::RgbToHls(c.argb), c.ahls);
    }
    EXPECT_EQ(UColor::HlsToRgb(0x7F00FF00), 0x7FFFFFFFu) << "no saturation: grey of L";
    // At full lightness both limits of the hue ramp, m1 and m2, are 1, so every channel is 1
    // whatever the hue.
    EXPECT_EQ(UColor::HlsToRgb(0xFF00FFFF), 0xFFFFFFFFu) << "L 1: white at any hue";
}

TEST(ColorHls, HueToValueBranches) {
    // m1 = 0.2, m2 = 0.8: rising to 60, flat to 180, falling to 240, then m1.
    constexpr struct { double hue, want; } kCases[] = {
        {0.0, 0.2},   {30.0, 0.5},  {60.0, 0.8},  {120.0, 0.8}, {210.0, 0.5},
        {240.0, 0.2}, {300.0, 0.2}, {360.0, 0.2}, {390.0, 0.5}, {-30.0, 0.2},
        {-330.0, 0.5}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.hue);
        EXPECT_NEAR(UColor::HueToValue(0.2, 0.8, c.hue), c.want, 1e-12);
    }
}

TEST(ColorWebSafe, MultiplesOf51) {
    // 0x33, 0x66 and 0x99 are 51, 102 and 153, all multiples of 51; 0x98 in the next line is 152,
    // and one such channel is enough to fail.
    EXPECT_FALSE(UColor::IsNonWebSafe(0x00336699));
    EXPECT_TRUE(UColor::IsNonWebSafe(0xFF336698));
    EXPECT_FALSE(UColor::IsNonWebSafe(0x12FFCC00)) << "alpha ignored";
    EXPECT_TRUE(UColor::IsNonWebSafe(0xFF01FF00));
    const uint32_t stored = 0xFF336699;
    EXPECT_FALSE(UColor::IsNonWebSafeAt(&stored));
}

// Goes through all 65536 pairs. No product lies halfway between two results, because 255 is odd,
// so the rounding of ties plays no part.
TEST(ColorProducts, MultiplyBytesIsRoundedDivisionBy255) {
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t want = uint32_t(std::lround(double(a) * b / 255.0));
            ASSERT_EQ(UColor::MultiplyBytes(uint8_t(a), uint8_t(b)), want) << a << "*" << b;
        }
    }
}

TEST(ColorProducts, LuminanceWeights) {
    // Weights that sum to 512 make a grey come back unchanged, as g * 512 / 512.
    static_assert(109 + 366 + 37 == 512);
    EXPECT_EQ(UColor::Luminance(255, 255, 255), 255);
    EXPECT_EQ(UColor::Luminance(0, 0, 0), 0);
    // The three single-channel results add up to only 254, so the weighted channels must be summed
    // before the division for white to reach 255.
    EXPECT_EQ(UColor::Luminance(255, 0, 0), 54);   // 27795 / 512
    EXPECT_EQ(UColor::Luminance(0, 255, 0), 182);  // 93330 / 512
    EXPECT_EQ(UColor::Luminance(0, 0, 255), 18);   // 9435 / 512
    for (uint32_t grey = 0; grey < 256; ++grey)
        ASSERT_EQ(UColor::Luminance(uint8_t(grey), uint8_t(grey), uint8_t(grey)), grey);
}

}  // namespace
