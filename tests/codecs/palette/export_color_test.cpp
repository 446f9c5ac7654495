/*
 * Checks the colour arithmetic of palette export against results obtained another way: hand-worked
 * snap values, an exhaustive search over the 256 channel values, and a brute-force nearest search
 * over random palettes. The functions under test take plain ARGB words and the tests share no
 * mutable state, so they can run in any order.
 */
#include "codecs/palette/export_color.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Channel distances worked by hand against the multiples of 51.
constexpr struct {
    uint32_t color;
    int32_t tolerance;
    uint32_t want;
    const char* why;
} kSnapCases[] = {
    {0x80193366, 26, 0x80003366, "25 -> 0 inside 26, alpha kept"},
    {0xFF1A3366, 26, 0xFF333366, "26 -> 51 at distance 25"},
    {0xFF1A3366, 25, 0xFF1A3366, "distance 25 is not closer than 25"},
    {0xFF7F8000, 26, 0xFF669900, "127 -> 102, 128 -> 153"},
    {0xFFE6E5FF, 26, 0xFFFFCCFF, "230 -> 255, 229 -> 204"},
    {0xFF050505, 5, 0xFF050505, "tolerance 5 keeps a distance of 5"},
    {0xFF040506, 7, 0xFF000000, "all within 7"},
    {0xFF040510, 7, 0xFF040510, "one channel out keeps all three"},
    {0xFF336699, 0, 0xFF336699, "tolerance 0 snaps nothing"},
};

TEST(ExportColorSnap, MatchesHandValues) {
    for (const auto& c : kSnapCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UExportColor::SnapToWebSafe(c.color, c.tolerance), c.want);
    }
}

// 51 is odd, so no whole value lies midway between two levels: 25 is 25 away from 0 but 26 away
// from 51. The strict comparison below therefore never has a tie to settle.
TEST(ExportColorSnap, WebLevelIsTheNearestMultipleOf51) {
    for (int value = 0; value < 256; ++value) {
        int best = 0;
        for (int level = 0; level <= 255; level += 51)
            if (std::abs(value - level) < std::abs(value - best))
                best = level;
        EXPECT_EQ(UExportColor::WebSafeLevel(uint8_t(value)), best) << value;
    }
}

TEST(ExportColorNearest, MatchesBruteForceFirstOfEquals) {
    std::mt19937 random(73);
    for (int round = 0; round < 200; ++round) {
        uint32_t entries[40];
        const int count = 1 + int(random() % 40);
        // Odd rounds leave each RGB channel four levels, 64 colours in all, so entries often tie
        // and the lowest index has to win. Alpha stays fully random in both kinds of round.
        for (int i = 0; i < count; ++i)
            entries[i] = random() & (round % 2 ? 0xFFC0C0C0u : 0xFFFFFFFFu);  // coarse ones repeat
        const uint32_t color = random();
        int wantRgb = 0;
        int wantRgba = 0;
        // -1 means no entry has been looked at yet, so the first one is taken whatever its
        // distance.
        long bestRgb = -1;
        long bestRgba = -1;
        for (int i = 0; i < count; ++i) {
            long rgb = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                // Both channels become signed before the subtraction; unsigned values would wrap
                // when the entry is the larger.
                const long d = long(color >> shift & 0xFF) - long(entries[i] >> shift & 0xFF);
                rgb += d * d;
            }
            const long a = long(color >> 24) - long(entries[i] >> 24);
            if (bestRgb < 0 || rgb < bestRgb)
                bestRgb = rgb, wantRgb = i;
            if (bestRgba < 0 || rgb + a * a < bestRgba)
                bestRgba = rgb + a * a, wantRgba = i;
        }
        EXPECT_EQ(UExportColor::NearestRGB(color, entries, count), wantRgb);
        EXPECT_EQ(UExportColor::NearestRGBA(color, entries, count), wantRgba);
    }
    // An empty palette gives index 0, which a caller cannot tell from a match on the first entry,
    // so the count has to be checked separately.
    EXPECT_EQ(UExportColor::NearestRGB(0xFF123456, nullptr, 0), 0);
}

TEST(ExportColorLuminance, OrdersLightestFirst) {
    // (109 R + 366 G + 37 B) >> 9: pure green 182, pure red 54, pure blue 18.
    EXPECT_EQ(UExportColor::CompareLuminance(0xFF00FF00, 0xFFFF0000), -1);
    // The result is a sort order: blue (18) is darker than red (54), so 1 puts it after red.
    EXPECT_EQ(UExportColor::CompareLuminance(0xFF0000FF, 0xFFFF0000), 1);
    // (1, 0, 0) and (0, 0, 0) both give luminance 0.
    EXPECT_EQ(UExportColor::CompareLuminance(0xFF010000, 0x00000000), 0);
}

}  // namespace
