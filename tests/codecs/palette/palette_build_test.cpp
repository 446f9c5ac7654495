/*
 * Checks how an options record and an image's pixels become a finished palette. Most tests fill
 * the record, run the build and then look at both image and record, because the build writes its
 * choices back: type, colour limit, transparency and slots can differ from what was asked. Others
 * set a palette by hand and run a single stage, such as refinement, the popularity limit or the
 * slot sync. A recurring rule is that the extra transparent entry must fit inside the 256 places,
 * or index transparency is used instead. The last tests cover a cancelled build and random option
 * records.
 */
#include "codecs/palette/indexed_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "codecs/palette/fixed_palettes.h"
#include "codecs/palette/variance_quantizer.h"
#include "codecs/palette/palette_test_images.h"
#include "codecs/palette/palette_test_support.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

namespace {

using Entry = CDbExportPaletteEntry;
using palette_test::IndexedOver;
using palette_test::Lum;
using palette_test::PlainOptions;

// Returns opaque colours in the order drawn. A repeated draw is thrown away, so the loop runs
// until enough new ones have come, and the seed fixes the result from run to run.
std::vector<uint32_t> DistinctColors(int count, uint32_t seed) {
    std::set<uint32_t> seen;
    std::mt19937 random(seed);
    std::vector<uint32_t> colors;
    while (int(colors.size()) < count) {
        const uint32_t color = 0xFF000000u | (random() & 0xFFFFFF);
        if (seen.insert(color).second)
            colors.push_back(color);
    }
    return colors;
}

TEST(ExactPalette, DistinctColoursLightestFirst) {
    const std::vector<uint32_t> colors = DistinctColors(256, 7);
    // 37 shares no factor with 256, so the index visits all 256 colours, and 512 pixels show each
    // of them twice.
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 512; ++i)
        pixels.push_back(colors[size_t(i * 37 % 256)]);
    const TRkPtr<CDb8BitImage> image = IndexedOver(pixels, 32, 16);
    image->SetHasTransparentPixels(true);
    CDbExportOptions options = PlainOptions(CDbExportOptions::kPaletteExact, 2);
    // This limit does not bind an exact palette: all 256 colours stay, and the limit in the
    // options is raised to match.
    options.colorLimit = 100;
    image->BuildPalette(options, nullptr);
    ASSERT_EQ(image->GetPaletteCount(), 256);
    EXPECT_EQ(image->GetTransparency(), 1) << "no room for the extra entry";
    EXPECT_EQ(options.transparency, 1);
    EXPECT_EQ(options.colorLimit, 256);
    // Index transparency with no slot asking makes the entry nearest the
    // background (white, no room to append it) transparent.
    std::set<uint32_t> got;
    int transparent = -1;
    for (int i = 0; i < 256; ++i) {
        // Alpha is put back before the comparison, as one entry has lost it to transparency.
        got.insert(image->GetPaletteColor(i) | 0xFF000000u);
        if ((image->GetPaletteColor(i) >> 24) == 0)
            transparent = i;
    }
    EXPECT_EQ(got, std::set<uint32_t>(colors.begin(), colors.end()));
    ASSERT_GE(transparent, 0);
    EXPECT_EQ(palette_test::Distance(image->GetPaletteColor(transparent), 0xFFFFFF),
              palette_test::BruteNearestDistance(0xFFFFFFFFu, colors.data(), 256));
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(Lum(image->GetPaletteColor(i - 1)), Lum(image->GetPaletteColor(i)));
    EXPECT_FALSE(image->GetFeeder()->HasMoreRows());
}

TEST(ExactPalette, TooManyColoursFallBackToAdaptive) {
    const std::vector<uint32_t> pixels = DistinctColors(300, 8);
    const TRkPtr<CDb8BitImage> image = IndexedOver(pixels, 30, 10);
    CDbExportOptions options = PlainOptions(CDbExportOptions::kPaletteExact);
    options.colorLimit = 40;
    // Called directly, the exact build only reports that 300 colours do not fit. The switch to
    // adaptive is made by BuildPalette, which writes the new type and limit into the options.
    EXPECT_FALSE(image->BuildExactPalette(options));
    image->BuildPalette(options, nullptr);
    EXPECT_EQ(options.paletteType, CDbExportOptions::kPaletteAdaptive);
    EXPECT_EQ(options.colorLimit, 256);
    EXPECT_TRUE(image->IsAdaptive());
    // The quantiser may end with fewer entries than the limit, hence a range and not one number.
    EXPECT_LE(image->GetPaletteCount(), 256);
    EXPECT_GT(image->GetPaletteCount(), 200);
}

TEST(ExactPalette, TransparentPixelsOverAnOpaqueBackground) {
    // (s - g) a + 255 g + 128, then (t + (t >> 8)) >> 8: red 255 at alpha 128
    // over black is 128; blue 0 over blue 200 at alpha 128 is 100.
    const TRkPtr<CDb8BitImage> image = IndexedOver({0x80FF0000u, 0xFF000000u}, 2, 1);
    image->SetBackground(0xFF0000C8u);
    ASSERT_TRUE(image->BuildExactPalette(PlainOptions(6)));
    ASSERT_EQ(image->GetPaletteCount(), 2);
    EXPECT_EQ(image->GetPaletteColor(0), 0xFF800064u);
    EXPECT_EQ(image->GetPaletteColor(1), 0xFF000000u);
}

TEST(AdaptivePalette, OneColourIsPaddedWithWhite) {
    const TRkPtr<CDb8BitImage> image = IndexedOver(std::vector<uint32_t>(64, 0xFF6496C8u), 8, 8);
    CDbExportOptions options = PlainOptions(CDbExportOptions::kPaletteAdaptive);
    image->BuildPalette(options, nullptr);
    ASSERT_EQ(image->GetPaletteCount(), 2);
    // The box mean (12, 18, 24) maps to (99, 148, 197), refined onto the
    // image colour itself (squared distance 14, below 108); tolerance 3 does
    // not snap it (150 is 3 from 153).
    EXPECT_EQ(image->GetPaletteColor(0), 0xFF6496C8u);
    EXPECT_EQ(image->GetPaletteColor(1), 0xFFFFFFFFu);
    EXPECT_EQ(options.paletteCount, 2);
    EXPECT_EQ(options.colors[0], 0xFF6496C8u);
}

TEST(AdaptivePalette, SnapFlagUsesHalfTheTolerance) {
    const TRkPtr<CDb8BitImage> image = IndexedOver(std::vector<uint32_t>(64, 0xFF6496C8u), 8, 8);
    CDbExportOptions options = PlainOptions(CDbExportOptions::kPaletteAdaptive);
    options.flagsB = CDbExportOptions::kSnapToWeb;
    // Half of 14 is 7, and 100, 150 and 200 lie 2, 3 and 4 from the web values 102, 153 and 204,
    // so the whole colour moves.
    options.webSnapTolerance = 14;
    image->BuildPalette(options, nullptr);
    EXPECT_EQ(image->GetPaletteColor(0), 0xFF6699CCu) << "each channel within 7 of its web value";
}

TEST(AdaptivePalette, LockedSlotsStayAndForcedBlackAndWhiteAreReleased) {
    std::vector<uint32_t> pixels;
    // Red and green step by 12 over 20 columns and 20 rows, giving 400 different colours. That is
    // far above the limit of 16, so the colours that must survive have to hold their places.
    for (int i = 0; i < 400; ++i)
        pixels.push_back(0xFF000000u | uint32_t(i % 20 * 12) << 16 | uint32_t(i / 20 * 12) << 8 | 0x40);
    const TRkPtr<CDb8BitImage> image = IndexedOver(pixels, 20, 20);
    CDbExportOptions options = PlainOptions(CDbExportOptions::kPaletteAdaptive);
    // This format adds black and white as locked slots for the length of the build. Together with
    // the user's slot they take 3 of the 16 places.
    options.format = CDbExportOptions::kFormatBlackWhitePalette;
    options.colorLimit = 16;
    options.paletteCount = 1;
    options.colors[0] = 0xFF123456u;
    options.entries[0].flags = Entry::kLocked;
    image->BuildPalette(options, nullptr);
    const uint32_t* palette = image->GetPaletteColors();
    const int count = image->GetPaletteCount();
    EXPECT_LE(count, 16);
    for (uint32_t want : {0xFF123456u, 0xFFFFFFFFu, 0xFF000000u})
        EXPECT_NE(std::find(palette, palette + count, want), palette + count) << std::hex << want;
    // The argument is taken by reference because the index comes from its address, &c - palette. A
    // copy would have an address outside the palette.
    const int locked = int(std::count_if(palette, palette + count, [&](const uint32_t& c) {
        return (image->GetEntryState(int(&c - palette)).flags & Entry::kLocked) != 0;
    }));
    EXPECT_EQ(locked, 1) << "only the user's slot stays locked";
}

TEST(AdaptivePalette, PreferenceForcesBlackAndWhiteOverTheSnapFlag) {
    TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
    prefs->SetBool(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kPrefBlackAndWhiteForBrevant))), true);
    UPrefs::SetLivePrefs(prefs);
    const TRkPtr<CDb8BitImage> image = IndexedOver(std::vector<uint32_t>(64, 0xFF808080u), 8, 8);
    CDbExportOptions options = PlainOptions(CDbExportOptions::kPaletteAdaptive);
    options.flagsB = CDbExportOptions::kSnapToWeb;
    // The image is one grey and nothing snaps at tolerance 0, so black has to come from the
    // preference. White alone would prove less, since a one-colour palette is padded with it.
    options.webSnapTolerance = 0;
    image->BuildPalette(options, nullptr);
    // Live preferences are shared by the whole process, so they are cleared right after the build
    // to keep the setting out of later tests.
    UPrefs::SetLivePrefs(nullptr);
    const uint32_t* palette = image->GetPaletteColors();
    const int count = image->GetPaletteCount();
    EXPECT_NE(std::find(palette, palette + count, 0xFF000000u), palette + count);
    EXPECT_NE(std::find(palette, palette + count, 0xFFFFFFFFu), palette + count);
}

TEST(AdaptivePalette, RefinementPrefersWebSafeColoursWithinTheDistance) {
    const TRkPtr<CDb8BitImage> image = IndexedOver({0xFF000000u}, 1, 1);
    const uint32_t palette[2] = {0xFF646464u, 0xFFFFFFFFu};
    image->SetPalette(palette, 2);
    uint32_t best[256];
    // 0xFFFFF is 1048575, above the largest squared RGB distance 3 x 255 x 255 = 195075. It
    // therefore means that there is no best yet, and the cap of 108 decides first.
    std::fill(std::begin(best), std::end(best), 0xFFFFFu);
    CColorIndexCache cache;
    constexpr struct {
        uint32_t pixel, work;
        const char* why;
    } kSteps[] = {
        {0xFF6A6464u, 0xFF6A6464u, "distance 36 is below 108"},
        {0xFF6B6464u, 0xFF6A6464u, "49 is not below the best 36"},
        {0xFF666666u, 0xFF666666u, "a web-safe pixel wins at any distance below 108"},
        {0xFF646464u, 0xFF666666u, "a non-web pixel never replaces a web-safe colour"},
        {0xFF6E6464u, 0xFF666666u, "distance 100 below 108 but the work colour is web-safe"},
    };
    // The steps share the best distances and the work colour, so their order matters. Distances
    // run from the palette entry 0x646464, not from the work colour: 0x6B is 7 away, giving 49,
    // and 0x666666 gives 12. The entry's own colour, at distance 0, still cannot push out the
    // web-safe one.
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.why);
        image->RefineEntry(step.pixel, cache, best);
        EXPECT_EQ(image->GetWorkColor(0), step.work);
    }
    // The best distances are refilled so that only the cap, and no earlier step, can refuse the
    // pixel at distance 200.
    std::fill(std::begin(best), std::end(best), 0xFFFFFu);
    image->SetPalette(palette, 2);
    image->RefineEntry(0xFF6E6E64u, cache, best);  // 100 + 100: too far
    EXPECT_NE(image->GetWorkColor(0), 0xFF6E6E64u);
}

TEST(AlphaLevelPalette, LevelsTakeTheMostUsedColourAndAlphaPairs) {
    // Ten pixels at alpha 100, two at alpha 0 and 28 opaque ones share one RGB, so the two
    // coloured entries can differ only in alpha.
    std::vector<uint32_t> pixels(40, 0xFF3366CCu);
    std::fill(pixels.begin(), pixels.begin() + 10, 0x643366CCu);  // alpha 100: level 1 of 2
    std::fill(pixels.begin() + 10, pixels.begin() + 12, 0x003366CCu);
    const TRkPtr<CDb8BitImage> image = IndexedOver(pixels, 8, 5);
    CDbExportOptions options = PlainOptions(CDbExportOptions::kPaletteAdaptive, 3);
    options.flagsB = CDbExportOptions::kSnapToWeb;
    options.webSnapTolerance = 0;
    image->SetTransparency(3);
    // Two levels and the clear entry make three. The fully clear pixels end up as clear white,
    // whatever their RGB was.
    image->BuildAlphaLevelPalette(256, 2, options, nullptr);
    EXPECT_EQ(image->GetTransparency(), 3);
    EXPECT_TRUE(image->IsAlphaLevelPalette());
    ASSERT_EQ(image->GetPaletteCount(), 3);
    // Level q of L = 2 has alpha floor((255 q + 1 - 1) / 2): 127 and 255.
    EXPECT_EQ(image->GetPaletteColor(0), 0x00FFFFFFu);
    EXPECT_EQ(image->GetPaletteColor(1), 0x7F3366CCu);
    EXPECT_EQ(image->GetPaletteColor(2), 0xFF3366CCu);
}

TEST(AlphaLevelPalette, LevelCountsChooseTheTransparency) {
    const std::vector<uint32_t> pixels = DistinctColors(64, 3);
    constexpr struct {
        int levels, transparency;
    } kCases[] = {{0, 0}, {1, 2}, {2, 3}, {40, 3}};
    // No levels means no transparency, one level becomes the extra entry, and from two on the
    // alpha-level mode is used. The level count is read back only in that mode, where 40 is cut to
    // 15.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.levels);
        const TRkPtr<CDb8BitImage> image = IndexedOver(pixels, 8, 8);
        image->BuildAlphaLevelPalette(256, c.levels, PlainOptions(1), nullptr);
        EXPECT_EQ(image->GetTransparency(), c.transparency);
        if (c.transparency == 3) {
            EXPECT_EQ(image->GetAlphaLevels(), std::min(c.levels, 15));
        }
    }
}

TEST(PopularityLimit, MergesDropsAndKeepsTheMostUsed) {
    const TRkPtr<CDb8BitImage> image = IndexedOver({0xFF000000u}, 1, 1);
    const uint32_t palette[6] = {0xFF0000FFu, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF0000u, 0xFF111111u, 0xFF222222u};
    image->SetPalette(palette, 6);
    const int counts[6] = {5, 9, 3, 0, 7, 1};
    for (int i = 0; i < 6; ++i)
        image->GetEntryState(i).pixelCount = counts[i];
    image->GetEntryState(5).flags |= Entry::kLocked;
    image->GetEntryState(2).flags |= Entry::kLocked;
    // Merging the blues and dropping the unused red leaves four entries for three places. The two
    // locked ones take two, even though grey 0x222222 has a count of 1, and green with 9 beats
    // grey 0x111111 with 7 for the third.
    EXPECT_TRUE(image->LimitByPopularity(3));
    // Kept: blue (took the duplicate's lock), green, grey 11, grey 22
    // (locked); red is unused. The locked ones and the most used stay.
    ASSERT_EQ(image->GetPaletteCount(), 3);
    std::vector<uint32_t> got(image->GetPaletteColors(), image->GetPaletteColors() + 3);
    EXPECT_EQ(got, (std::vector<uint32_t>{0xFF0000FFu, 0xFF222222u, 0xFF00FF00u}));
    EXPECT_TRUE(image->IsLimited());
}

TEST(PopularityLimit, FitsWithoutDroppingAndSortsByCount) {
    const TRkPtr<CDb8BitImage> image = IndexedOver({0xFF000000u}, 1, 1);
    const uint32_t palette[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    image->SetPalette(palette, 3);
    for (int i = 0; i < 3; ++i)
        image->GetEntryState(i).pixelCount = i + 1;
    image->SetSortMode(2);
    // A limit of 0 does not empty the palette: nothing is dropped, the result is false, and the
    // entries are still sorted by mode 2, most used first.
    EXPECT_FALSE(image->LimitByPopularity(0));
    std::vector<uint32_t> got(image->GetPaletteColors(), image->GetPaletteColors() + 3);
    EXPECT_EQ(got, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));
    image->SetSortMode(1);
    image->SortPalette();
    got.assign(image->GetPaletteColors(), image->GetPaletteColors() + 3);
    EXPECT_EQ(got, (std::vector<uint32_t>{0xFF00FF00u, 0xFFFF0000u, 0xFF0000FFu})) << "luminance 182, 54, 18";
}

// With transparency 2 the extra entry needs a place inside the 256-entry
// palette: appending stops at 255 counted entries.
TEST(ExtraEntryRoom, AppendingStopsBelow255) {
    std::vector<uint32_t> colors = DistinctColors(256, 11);
    const TRkPtr<CDb8BitImage> image = IndexedOver({0xFF000000u}, 1, 1);
    image->SetTransparency(2);
    image->SetPalette(colors.data(), 255);
    CDbExportOptions options = PlainOptions(CDbExportOptions::kPaletteAdaptive, 2);
    options.paletteCount = 1;
    // This is the one colour missing from the palette, so the locked slot asks for a 256th counted
    // entry. Granting it would push the extra entry to index 256, outside the table, so the slot
    // is turned away.
    options.colors[0] = colors[255];
    options.entries[0].flags = Entry::kLocked;
    image->SyncOptionsPalette(options);
    EXPECT_EQ(image->GetPaletteCount(), 255);
    EXPECT_EQ(image->GetTransparentIndex(), 255);
    EXPECT_EQ(image->GetOutputPaletteSize(), 256);
    EXPECT_EQ(image->GetPaletteColor(255) >> 24, 0u);
    EXPECT_EQ(options.paletteCount, 255);

    // Entries without pixels are dropped as unused, so each gets a count of 1. Then just the limit
    // is at work: 256 asked, 255 kept.
    for (int i = 0; i < 255; ++i)
        image->GetEntryState(i).pixelCount = 1;
    image->LimitByPopularity(256);
    EXPECT_EQ(image->GetPaletteCount(), 255);
    EXPECT_EQ(image->GetTransparentIndex(), 255);
}

TEST(OptionsSync, TransparentSlotMarksEntriesBelow626) {
    constexpr struct {
        uint32_t slot;
        bool marks;
        const char* why;
    } kCases[] = {
        {0xFF7D6464u, true, "squared distance 625"},
        {0xFF7D6564u, false, "626: the slot colour is appended instead"},
    };
    // Red 0x64 to 0x7D is 25, squared 625, which is near enough to clear the alpha of the existing
    // entry. One more step in green makes 626, and that entry stays opaque.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDb8BitImage> image = IndexedOver({0xFF000000u}, 1, 1);
        const uint32_t palette[2] = {0xFF646464u, 0xFFFFFFFFu};
        image->SetTransparency(1);
        image->SetPalette(palette, 2);
        CDbExportOptions options = PlainOptions(0, 1);
        options.paletteCount = 1;
        options.colors[0] = c.slot;
        options.entries[0].flags = Entry::kTransparent;
        // In these cases the result is true when a colour was appended and false when an existing
        // entry was marked.
        EXPECT_EQ(image->SyncOptionsPalette(options), !c.marks);
        if (c.marks) {
            EXPECT_EQ(image->GetPaletteCount(), 2);
            EXPECT_EQ(image->GetPaletteColor(0), 0x00646464u);
        } else {
            ASSERT_EQ(image->GetPaletteCount(), 3);
            EXPECT_EQ(image->GetPaletteColor(0), 0xFF646464u);
            EXPECT_EQ(image->GetPaletteColor(2), c.slot & 0x00FFFFFFu);
        }
        // The slots are rewritten from the palette, so the colour that slot 0 asked for gives way
        // to entry 0 in both cases.
        EXPECT_EQ(options.colors[0], image->GetPaletteColor(0));
    }
}

TEST(OptionsSync, BackgroundGetsAnEntryBeyond625) {
    constexpr struct {
        uint32_t background;
        int count, transparent;
    } kCases[] = {{0x007D6464u, 2, 0}, {0x007D6564u, 3, 2}};
    // No slot asks here, so the entry nearest the background becomes the transparent one up to
    // distance 625. At 626 the background gets an entry of its own at index 2.
    for (const auto& c : kCases) {
        const TRkPtr<CDb8BitImage> image = IndexedOver({0xFF000000u}, 1, 1);
        const uint32_t palette[2] = {0xFF646464u, 0xFFFFFFFFu};
        image->SetTransparency(1);
        image->SetPalette(palette, 2);
        image->SetBackground(c.background);
        CDbExportOptions options = PlainOptions(0, 1);
        image->SyncOptionsPalette(options);
        EXPECT_EQ(image->GetPaletteCount(), c.count);
        EXPECT_EQ(image->GetTransparentIndex(), c.transparent);
        // The choice is written back as a flag on the options slot with the same index.
        EXPECT_TRUE(options.entries[c.transparent].flags & Entry::kTransparent);
    }
}

TEST(OptionsSync, StoredPaletteCountIsHeldToTheTable) {
    const TRkPtr<CDb8BitImage> image = IndexedOver({0xFF000000u}, 1, 1);
    CDbExportOptions options = PlainOptions(0, 2);
    // The stored count is cut to the 256 slots there are before any slot is read through it;
    // trusting 3000 would run past the arrays.
    options.paletteCount = 3000;
    image->BuildPalette(options, nullptr);
    EXPECT_EQ(image->GetPaletteCount(), 256);
    EXPECT_EQ(image->GetTransparency(), 1) << "no room for the extra entry";
}

TEST(FixedPaletteBuild, TablesAndRampsByType) {
    uint32_t table[256];
    UExportPalette::FillWebTable(table);
    const TRkPtr<CDb8BitImage> image = IndexedOver({0xFF000000u}, 1, 1);
    // One image goes through all four builds, so each has to replace the palette and the kind left
    // by the one before.
    CDbExportOptions options = PlainOptions(4);
    image->BuildPalette(options, nullptr);
    EXPECT_EQ(image->GetPaletteCount(), 256);
    EXPECT_TRUE(std::equal(table, table + 256, image->GetPaletteColors()));
    EXPECT_TRUE(image->IsGiven());
    options = PlainOptions(5, 2);
    image->BuildPalette(options, nullptr);
    EXPECT_EQ(image->GetTransparency(), 1) << "a full table leaves no room for the extra entry";
    EXPECT_EQ(image->GetPaletteColor(255), 0x00FFFFFFu) << "white, nearest the background, is transparent";

    options = PlainOptions(3);
    options.colorLimit = 4;
    image->BuildPalette(options, nullptr);
    std::vector<uint32_t> got(image->GetPaletteColors(), image->GetPaletteColors() + 4);
    EXPECT_EQ(got, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFAAAAAAu, 0xFF555555u, 0xFF000000u}));
    EXPECT_TRUE(image->IsGrey());

    options = PlainOptions(7);
    // A cube with 6 levels a side is the largest that fits in 256 places, since 7 levels would
    // need 343. The options then carry 216.
    options.colorLimit = 256;
    image->BuildPalette(options, nullptr);
    EXPECT_EQ(image->GetPaletteCount(), 216);
    EXPECT_EQ(options.colorLimit, 216) << "the limit follows a smaller fixed palette";
}

TEST(EditedColours, ReplaceInPaletteAndPixels) {
    const TRkPtr<CDb8BitImage> image = IndexedOver({0xFF000000u, 0xFF000000u}, 2, 1);
    const uint32_t palette[2] = {0xFF102030u, 0xFF405060u};
    image->SetPalette(palette, 2);
    // Each pixel gets one of the two palette colours, so the edit of entry 0 has to reach the
    // first pixel and leave the second, whose entry is not flagged as edited.
    image->FillRect(IRect{0, 0, 1, 1}, 0xFF102030u, 1);
    image->FillRect(IRect{1, 0, 2, 1}, 0xFF405060u, 1);
    image->GetEntryState(0).flags |= Entry::kEdited;
    image->GetEntryState(0).editedColor = 0xFFAABBCCu;
    image->GetEntryState(0).pixelCount = 1;
    image->ApplyEditedColors();
    EXPECT_EQ(image->GetPaletteColor(0), 0xFFAABBCCu);
    EXPECT_EQ(image->GetPixel(0, 0), 0xFFAABBCCu);
    EXPECT_EQ(image->GetPixel(1, 0), 0xFF405060u);
}

}  // namespace

namespace {

TEST(BuildPaletteTransparency, IndexBecomesExtraEntryForTransparentPixels) {
    constexpr struct {
        uint32_t background;
        bool transparentPixels, slotAsks;
        int want;
        const char* why;
    } kCases[] = {
        {0x00FFFFFFu, true, false, 2, "transparent pixels, no slot asks"},
        {0x00FFFFFFu, false, false, 1, "no transparent pixels met"},
        {0x80FFFFFFu, true, false, 1, "background alpha 128"},
        {0x00FFFFFFu, true, true, 1, "a slot asks for transparency"},
    };
    // Index transparency turns into the extra entry only when three things hold together:
    // transparent pixels were met, the background has alpha 0 and no slot asks. The other three
    // cases each break one of them.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDb8BitImage> image = IndexedOver({0xFF000000u, 0x00000000u}, 2, 1);
        image->SetBackground(c.background);
        image->SetHasTransparentPixels(c.transparentPixels);
        CDbExportOptions options = PlainOptions(CDbExportOptions::kPaletteGrey, 1);
        options.colorLimit = 8;
        options.paletteCount = 1;
        options.colors[0] = 0xFF000000u;
        options.entries[0].flags = c.slotAsks ? Entry::kTransparent : 0;
        image->BuildPalette(options, nullptr);
        EXPECT_EQ(image->GetTransparency(), c.want);
        if (c.want == 2) {
            // The limit of 8 includes the extra entry, so 7 greys take 0 to 6 and the background
            // takes 7.
            EXPECT_EQ(image->GetPaletteCount(), 7) << "one less for the extra entry";
            EXPECT_EQ(image->GetTransparentIndex(), 7);
            EXPECT_EQ(image->GetPaletteColor(7), c.background & 0x00FFFFFFu);
        }
    }
}

}  // namespace

namespace {

TEST(BuildPaletteFailure, ACancelPassesOnAndUndoesTheForcedSlots) {
    const TRkPtr<CDb8BitImage> image = IndexedOver(DistinctColors(64, 4), 8, 8);
    image->SetDirty(false);
    CDbExportOptions options = PlainOptions(CDbExportOptions::kPaletteAdaptive);
    options.format = CDbExportOptions::kFormatBlackWhitePalette;
    // The cancel comes part way, after black and white were appended and locked for the build. The
    // locks have to come off before the exception passes on, or the next build would take these
    // slots for the user's own locked colours.
    palette_test::CancelAfter progress(3);
    EXPECT_THROW(image->BuildPalette(options, &progress), EUserCanceled);
    EXPECT_TRUE(image->IsDirty());
    EXPECT_EQ(options.paletteCount, 2) << "black and white were appended";
    EXPECT_FALSE(options.entries[0].flags & Entry::kLocked);
    EXPECT_FALSE(options.entries[1].flags & Entry::kLocked);
    EXPECT_EQ(options.paletteBuilt, 0) << "not reported as built";
    // The quantiser keeps storage between calls, and adding pixels needs a run that was started
    // earlier. The refusal shows that the cancelled build left none open.
    UVarianceQuantizer::ColorMap map;
    const uint8_t value = 1;
    EXPECT_THROW(UVarianceQuantizer::Run(&value, &value, &value, 1, map, 2, 5, 2, UVarianceQuantizer::kModeAdd),
                 EBadParam)
        << "the quantiser's storage was released";
}

}  // namespace

namespace {

// Stored options are untrusted: any values give a palette inside the table
// and a remap of palette colours.
TEST(BuildPaletteHostileOptions, RandomRecordsStayInsideThePalette) {
    // The draws come in a fixed order from a fixed seed, so a failing round can be repeated.
    // Adding a draw changes all the records after it.
    std::mt19937 random(77);
    const std::vector<uint32_t> pixels = DistinctColors(300, 78);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const TRkPtr<CDb8BitImage> image = IndexedOver(pixels, 20, 15);
        image->SetBackground(random());
        image->SetHasTransparentPixels(random() % 2 != 0);
        CDbExportOptions options;
        // Taking 1 off the remainder lets format and type run from -1 to 8 and transparency from
        // -1 to 4, so negative values occur too.
        options.format = int32_t(random() % 10) - 1;
        options.paletteType = int32_t(random() % 10) - 1;
        options.transparency = int32_t(random() % 6) - 1;
        options.colorLimit = int16_t(random());
        options.levels = int16_t(random());
        options.paletteCount = int16_t(random());
        options.ditherMode = int32_t(random() % 4);
        options.ditherAmount = int16_t(random());
        options.webSnapTolerance = int16_t(random());
        options.lossAmount = int16_t(random());
        options.flagsA = uint8_t(random());
        options.flagsB = uint8_t(random());
        for (int i = 0; i < 256; ++i) {
            options.colors[i] = random();
            options.entries[i].flags = uint8_t(random());
            options.entries[i].editedColor = random();
        }
        // The later passes work with the options as the build left them and with each other's
        // results: dither, edited colours, popularity limit, frame comparison, lossy remap.
        image->BuildPalette(options, nullptr);
        const int count = image->GetPaletteCount();
        ASSERT_GE(count, 0);
        // This size counts the extra transparent entry as well, so it is a stricter bound than the
        // palette count alone.
        ASSERT_LE(image->GetOutputPaletteSize(), 256);
        ASSERT_LE(options.paletteCount, 256);
        image->Dither(options, nullptr);
        image->ApplyEditedColors();
        image->LimitByPopularity(options.colorLimit);
        ASSERT_LE(image->GetOutputPaletteSize(), 256);
        const int32_t transparent = image->GetTransparentIndex();
        ASSERT_LT(transparent, 256);
        // The temporary image lives until the end of this full expression, so the raw pointer
        // stays valid through the call. The palette size is asked for afresh, as the popularity
        // limit may have shrunk it.
        image->OptimizeAgainstPreviousFrame(palette_test::SourceImage(pixels, 20, 15).Get(), options.lossAmount,
                                            image->GetOutputPaletteSize(), random() % 2 != 0);
        image->RemapLossyLZW(options.lossAmount, image->GetOutputPaletteSize(), nullptr);
    }
}

}  // namespace
