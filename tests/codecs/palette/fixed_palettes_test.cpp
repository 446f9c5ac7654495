/*
 * Checks the fillers for a web table, a system table, a grey ramp and a uniform colour cube
 * against hand-worked entries. They write 32-bit ARGB words into the caller's array of 256, and
 * the ramp and the cube also return how many entries they filled. Positions are tested as well as
 * colours, because an indexed pixel refers to its colour by position. Where the whole content
 * matters, the entries go into a set, which ignores order and shows up duplicates by its size.
 */
#include "codecs/palette/fixed_palettes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Alpha is fixed at 255, so comparing whole words also checks that an entry is opaque. Channels
// must stay within 0 to 255, or they spill into their neighbour.
constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) { return 0xFF000000u | red << 16 | green << 8 | blue; }

TEST(FixedPaletteWeb, HoldsTheWebColoursThenRampsThenBlack) {
    uint32_t table[256];
    // Web colours run down from white with blue changing fastest: entry 1 is one step of 51 lower
    // in blue, entry 6 one step lower in green. Four ramps of ten follow, so 215 + 40 + 1 makes
    // 256.
    UExportPalette::FillWebTable(table);
    EXPECT_EQ(table[0], Rgb(255, 255, 255));
    EXPECT_EQ(table[1], Rgb(255, 255, 204));
    EXPECT_EQ(table[6], Rgb(255, 204, 255));
    EXPECT_EQ(table[214], Rgb(0, 0, 51));
    EXPECT_EQ(table[215], Rgb(238, 0, 0));
    EXPECT_EQ(table[224], Rgb(17, 0, 0));
    EXPECT_EQ(table[225], Rgb(0, 238, 0));
    EXPECT_EQ(table[235], Rgb(0, 0, 238));
    EXPECT_EQ(table[245], Rgb(238, 238, 238));
    EXPECT_EQ(table[254], Rgb(17, 17, 17));
    EXPECT_EQ(table[255], Rgb(0, 0, 0));
    // The first 215 are exactly the web-safe colours other than black.
    std::set<uint32_t> web;
    for (uint32_t r = 0; r <= 255; r += 51)
        for (uint32_t g = 0; g <= 255; g += 51)
            for (uint32_t b = 0; b <= 255; b += 51)
                if (r | g | b)
                    web.insert(Rgb(r, g, b));
    EXPECT_EQ(std::set<uint32_t>(table, table + 215), web);
    EXPECT_EQ(std::set<uint32_t>(table, table + 256).size(), 256u);
}

TEST(FixedPaletteSystem, HoldsTheFixedEntriesAndTheGridWalk) {
    uint32_t table[256];
    UExportPalette::FillSystemTable(table);
    EXPECT_EQ(table[0], Rgb(0, 0, 0));
    EXPECT_EQ(table[8], Rgb(192, 220, 192));
    EXPECT_EQ(table[9], Rgb(166, 202, 240));
    EXPECT_EQ(table[246], Rgb(255, 251, 240));
    EXPECT_EQ(table[255], Rgb(255, 255, 255));
    // Entries 7 and 248 are one grey, so the table has 255 distinct colours.
    EXPECT_EQ(table[7], Rgb(128, 128, 128));
    EXPECT_EQ(table[248], Rgb(128, 128, 128));
    EXPECT_EQ(std::set<uint32_t>(table, table + 256).size(), 255u);

    // Grid position p: R = {0,42,85,127,170,212,255}[p / 36],
    // G = {0,31,...,255}[p / 4 % 9], B = {0,85,170,255}[p % 4].
    EXPECT_EQ(table[10], Rgb(42, 63, 170)) << "position 46";
    // Positions 216 (255,0,0), 219 (255,0,255) and 248 (255,255,0) are
    // fixed colours and skipped, so position 250 lands at 10 + 204 - 3.
    EXPECT_EQ(table[211], Rgb(255, 255, 170)) << "position 250";
    const uint32_t inserted[6] = {Rgb(204, 204, 255), Rgb(255, 204, 255), Rgb(51, 255, 255),
                                  Rgb(102, 255, 255), Rgb(153, 255, 255), Rgb(204, 255, 255)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(table[212 + i], inserted[i]) << i;
    // Position 251 is white (skipped); the walk restarts at position 16.
    EXPECT_EQ(table[218], Rgb(0, 127, 0)) << "position 16";
    // Position 32 (0,255,0) and 35 (0,255,255) are skipped; 45 ends the walk.
    EXPECT_EQ(table[245], Rgb(42, 63, 85)) << "position 45";
    // Position 31 is 15 past the restart at entry 218, hence 233; 32 is skipped, so 33 takes 234.
    EXPECT_EQ(table[233], Rgb(0, 223, 255)) << "position 31";
    EXPECT_EQ(table[234], Rgb(0, 255, 85)) << "position 33";
}

TEST(FixedPaletteGreyRamp, MatchesHandValues) {
    // With three levels the middle is 127.5 and is stored as 128. Requests for 0 or 1 level are
    // raised to 2, white and black.
    constexpr struct {
        int32_t levels;
        int32_t count;
        uint32_t greys[4];
    } kCases[] = {{4, 4, {255, 170, 85, 0}}, {3, 3, {255, 128, 0}}, {2, 2, {255, 0}}, {1, 2, {255, 0}}, {0, 2, {255, 0}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.levels);
        uint32_t entries[256];
        ASSERT_EQ(UExportPalette::FillGreyRamp(c.levels, entries), c.count);
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ(entries[k], Rgb(c.greys[k], c.greys[k], c.greys[k])) << k;
    }
}

TEST(FixedPaletteGreyRamp, EveryLevelIsTheRoundedShareOfWhite) {
    // Going on to 300 covers the cap at 256 entries.
    for (int n = 2; n <= 300; ++n) {
        uint32_t entries[256];
        const int count = UExportPalette::FillGreyRamp(n, entries);
        ASSERT_EQ(count, n > 256 ? 256 : n);
        for (int k = 0; k < count; ++k) {
            // 255 (n-1-k) / (n-1) rounded, halves down for an even step count.
            const double exact = 255.0 * (count - 1 - k) / (count - 1);
            const uint32_t grey = entries[k] & 0xFF;
            EXPECT_LE(std::abs(double(grey) - exact), 0.5) << n << " " << k;
            EXPECT_EQ(entries[k], Rgb(grey, grey, grey));
        }
    }
}

TEST(FixedPaletteUniformCube, MatchesHandValues) {
    uint32_t entries[256];
    // The levels are 255, 127 and 0, and the index is 9r + 3g + b in steps down from white, so 13
    // = 9 + 3 + 1 is the middle grey. Half of 255 is cut to 127 here, while the grey ramp rounds
    // it to 128.
    ASSERT_EQ(UExportPalette::FillUniformCube(3, entries), 27);
    EXPECT_EQ(entries[0], Rgb(255, 255, 255));
    EXPECT_EQ(entries[1], Rgb(255, 255, 127));
    EXPECT_EQ(entries[3], Rgb(255, 127, 255));
    EXPECT_EQ(entries[13], Rgb(127, 127, 127));
    EXPECT_EQ(entries[26], Rgb(0, 0, 0));
    ASSERT_EQ(UExportPalette::FillUniformCube(6, entries), 216);
    EXPECT_EQ(entries[0], Rgb(255, 255, 255));
    EXPECT_EQ(entries[1], Rgb(255, 255, 204));
    EXPECT_EQ(entries[215], Rgb(0, 0, 0));
    // Six levels are the most that fit: 6 cubed is 216, but 7 cubed is 343, beyond 256 entries.
    EXPECT_EQ(UExportPalette::FillUniformCube(9, entries), 216) << "held to 6";
    EXPECT_EQ(UExportPalette::FillUniformCube(1, entries), 8) << "held to 2";
}

}  // namespace
