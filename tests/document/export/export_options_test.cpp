/*
 * Checks the export options record: its defaults, what Reset and copying keep, how a palette is
 * chosen from colours, how it is sorted, and what Reset does to a slice record. The helpers
 * WithColors and WithSlots fill a record for the palette tests, which then call one method and
 * read the public fields back. colors and entries are parallel arrays joined by index, and
 * paletteCount says how many slots are in use. The live preferences are shared state that a record
 * reads while it is constructed, so they have to be published first.
 */
#include "document/export/export_options.h"

#include <vector>

#include <gtest/gtest.h>

#include "framework/containers/vector.h"
#include "framework/prefs/prefs.h"

namespace {

// Publishes preferences for one test and takes them back after it.
class CLivePrefsScope {
public:
    // The destructor publishes null instead of what was live before, so two scopes must not be
    // nested: closing the inner one would leave the outer test without preferences.
    explicit CLivePrefsScope(TRkPtr<CRkPrefs> prefs) { UPrefs::SetLivePrefs(std::move(prefs)); }
    ~CLivePrefsScope() { UPrefs::SetLivePrefs(nullptr); }
};

TEST(ExportOptionsRecord, FreshRecordHasTheDefaults) {
    const CDbExportOptions options;
    EXPECT_EQ(options.format, 0);
    EXPECT_EQ(options.colorMode, 0);
    EXPECT_EQ(options.paletteType, 1);
    EXPECT_EQ(options.colorLimit, 128);
    EXPECT_EQ(options.levels, 6);
    EXPECT_EQ(options.ditherMode, 0);
    EXPECT_EQ(options.ditherAmount, 100);
    EXPECT_EQ(options.transparency, 0);
    EXPECT_EQ(options.paletteCount, 0);
    // This test publishes no preferences, so the tolerance shows its fallback of 14.
    EXPECT_EQ(options.webSnapTolerance, 14);
    EXPECT_EQ(options.jpegQuality, 80);
    EXPECT_EQ(options.selectiveQuality, 90);
    EXPECT_EQ(options.selectiveKeepsText, 1);
    EXPECT_EQ(options.selectiveKeepsButtons, 0);
    EXPECT_EQ(options.scalePercent, 100);
    EXPECT_EQ(options.flagsA, 0x96);
    EXPECT_EQ(options.flagsB, 0x07);
    EXPECT_EQ(options.frameList, nullptr);
    EXPECT_EQ(options.reservedText[0], 0);
    for (int i = 0; i < CDbExportOptions::kPaletteSize; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(options.colors[i], 0xFFFFFFFFu);
        EXPECT_EQ(options.entries[i].editedColor, 0xFFFFFFFFu);
        EXPECT_EQ(options.entries[i].flags, 0);
        EXPECT_EQ(options.entries[i].pixelCount, 0);
        EXPECT_EQ(options.entries[i].slotNumber, 0);
    }
}

TEST(ExportOptionsRecord, WebSnapToleranceComesFromThePreferences) {
    TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
    prefs->SetLongByName(u"MirelleRange", 20);
    // The scope has to open before the record is constructed, because construction picks up the
    // tolerance from the live preferences.
    CLivePrefsScope scope(prefs);
    EXPECT_EQ(CDbExportOptions().webSnapTolerance, 20);
}

TEST(ExportOptionsRecord, ResetKeepsSlotStateBeyondItsFlags) {
    CDbExportOptions options;
    // The braces fill editedColor, pixelCount, slotNumber and flags in that order. All eight flag
    // bits start set so that each cleared one shows.
    options.entries[3] = {0xFF102030, 77, 5, 0xFF};
    options.flagsB = 0xF8;
    options.jpegQuality = 10;
    options.Reset();
    // Edited, locked and transparent go; the count, number and other bits stay.
    EXPECT_EQ(options.entries[3].editedColor, 0xFFFFFFFFu);
    EXPECT_EQ(options.entries[3].pixelCount, 77);
    EXPECT_EQ(options.entries[3].slotNumber, 5);
    EXPECT_EQ(options.entries[3].flags, 0xF8);
    // Flags B: bits 0-2 set, 3-4 cleared, 5-7 kept.
    EXPECT_EQ(options.flagsB, 0xE7);
    EXPECT_EQ(options.jpegQuality, 80);
    // Clear goes further than Reset: it also zeroes the pixel count and drops flag bits 3 and 4,
    // taking 0xF8 to 0xE0 while bits 5 to 7 stay.
    options.entries[3].Clear();
    EXPECT_EQ(options.entries[3].flags, 0xE0);
    EXPECT_EQ(options.entries[3].pixelCount, 0);
}

TEST(ExportOptionsRecord, CopySharesTheFrameList) {
    CDbExportOptions options;
    options.frameList = CVector::CreateEmpty();
    options.colors[9] = 0xFF123456;
    options.entries[9].slotNumber = 9;
    CDbExportOptions copy;
    copy = options;
    // Assignment shares one list object, so a change made to the list through either record shows
    // in both.
    EXPECT_EQ(copy.frameList.Get(), options.frameList.Get());
    EXPECT_EQ(copy.colors[9], 0xFF123456u);
    EXPECT_EQ(copy.entries[9].slotNumber, 9);
}

// A custom-palette record holding the colours.
CDbExportOptions WithColors(const std::vector<uint32_t>& colors) {
    // ChoosePaletteFromColors acts on a record whose colorMode and paletteType are both 0, and
    // colorMode is 0 by default. Clearing both flag fields lets a test compare the exact bits the
    // call sets. Callers must pass at most 256 colours, since the loop does not check the array
    // bound.
    CDbExportOptions options;
    options.paletteType = 0;
    options.flagsA = 0;
    options.flagsB = 0;
    for (size_t i = 0; i < colors.size(); ++i)
        options.colors[i] = colors[i];
    options.paletteCount = int16_t(colors.size());
    return options;
}

TEST(ExportOptionsChoosePalette, PicksFromTheColours) {
    // Channels run 1, 17, 33 and so on up to 145. These greys must not be web-safe, or the web
    // palette would be chosen before the ramp.
    std::vector<uint32_t> greys;
    for (uint32_t v = 0; v < 10; ++v)
        greys.push_back(0xFF000000 | (v * 0x101010u + 0x010101u));  // 0x01 is no multiple of 51
    // Channels are 3v + 1, from 1 to 208, so they fit a byte and none is a multiple of 51. Seventy
    // entries exceed the floor of 64, so the limit becomes the count.
    std::vector<uint32_t> many_greys;
    for (uint32_t v = 0; v < 70; ++v)
        many_greys.push_back(0xFF000000 | (v * 0x030303u + 0x010101u));
    // Web-safe colours, whose channels are multiples of 51 (0x33), win over greys, and greys win
    // over the exact palette. 0xFF333333 with 0xFF666666 is both web-safe and grey and gets type
    // 7. In the last row 0xFF101010 is grey, but 0xFF123456 is neither, and that one colour
    // decides for the whole palette.
    const struct {
        std::vector<uint32_t> colors;
        int32_t type;
        int32_t limit;
        int32_t dither_mode;
        int32_t dither_amount;
        bool snap;
        const char* why;
    } kCases[] = {
        {{}, 7, 216, 1, 100, false, "no colours: web palette with dithering"},
        {{0xFF336699, 0x00000000, 0xFFFFFFFF}, 7, 216, 1, 100, false, "all web-safe, alpha ignored"},
        {{0xFF333333, 0xFF666666}, 7, 216, 1, 100, false, "web-safe greys are web"},
        {greys, 3, 64, 0, 0, false, "ten greys: a ramp of at least 64"},
        {many_greys, 3, 70, 0, 0, false, "seventy greys: a ramp of seventy"},
        {{0xFF123456, 0xFF101010}, 6, 256, 0, 0, true, "anything else: exact with web snapping"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CDbExportOptions options = WithColors(c.colors);
        options.ChoosePaletteFromColors();
        EXPECT_EQ(options.paletteType, c.type);
        EXPECT_EQ(options.colorLimit, c.limit);
        EXPECT_EQ(options.ditherMode, c.dither_mode);
        // The record starts with an amount of 100, so the 0 expected for the ramps and the exact
        // palette must be written by the call.
        EXPECT_EQ(options.ditherAmount, c.dither_amount);
        // Both flag fields started at 0, so equality also shows that no other bit was set.
        EXPECT_EQ(options.flagsA, CDbExportOptions::kOptimizePalette);
        EXPECT_EQ(options.flagsB, c.snap ? CDbExportOptions::kSnapToWeb : 0);
    }
}

TEST(ExportOptionsChoosePalette, LeavesOtherModesAlone) {
    // Pass 0 makes colorMode nonzero, pass 1 paletteType. Either is enough to stop the call:
    // 0xFF123456 would otherwise give a limit of 256, not the default 128.
    for (int which : {0, 1}) {
        CDbExportOptions options = WithColors({0xFF123456});
        (which == 0 ? options.colorMode : options.paletteType) = 1;
        options.ChoosePaletteFromColors();
        EXPECT_EQ(options.colorLimit, 128);
        EXPECT_EQ(options.flagsA, 0);
    }
}

TEST(ExportOptionsChoosePalette, WalksNoFurtherThanThePalette) {
    CDbExportOptions options = WithColors(std::vector<uint32_t>(256, 0xFF010101));
    // The count claims 32767 slots while 256 exist, so the walk has to be capped by the palette
    // size. The 256 colours are identical, which shows that the limit counts slots, not distinct
    // colours.
    options.paletteCount = 0x7FFF;
    options.ChoosePaletteFromColors();
    EXPECT_EQ(options.paletteType, 3);
    EXPECT_EQ(options.colorLimit, 256);  // max(256, 64), not the stored count
}

// A palette slot as the sort tables write it. The field order matters because the rows use
// positional braces, and it differs from the order in the real entry.
struct Slot {
    uint32_t color;
    int16_t number;
    int32_t pixels;
    uint8_t flags;
    uint32_t edited;
};

CDbExportOptions WithSlots(const std::vector<Slot>& slots, int32_t mode) {
    CDbExportOptions options;
    for (size_t i = 0; i < slots.size(); ++i) {
        options.colors[i] = slots[i].color;
        // Rearranges the fields into the entry's own order: edited colour, pixel count, slot
        // number, flags.
        options.entries[i] = {slots[i].edited, slots[i].pixels, slots[i].number, slots[i].flags};
    }
    options.paletteCount = int16_t(slots.size());
    options.sortMode = mode;
    return options;
}

// Reads the first count slots whatever paletteCount says, so a test can also look at slots the
// sort must leave alone.
std::vector<int16_t> NumbersOf(const CDbExportOptions& options, int count) {
    std::vector<int16_t> numbers;
    for (int i = 0; i < count; ++i)
        numbers.push_back(options.entries[i].slotNumber);
    return numbers;
}

TEST(ExportOptionsSortPalette, OrdersByTheSortMode) {
    constexpr uint8_t kUnused = CDbExportPaletteEntry::kUnused;
    constexpr uint8_t kEdited = CDbExportPaletteEntry::kEdited;
    // Luminances by (109 R + 366 G + 37 B) >> 9: grey v gives v; pure green
    // 0xFF00FF00 gives 182; pure red 54; pure blue 18.
    const struct {
        // Slots are given as they stand before the sort; want lists their numbers afterwards.
        // Outside mode 0 the numbers just label the starting position. In the edited row black
        // counts as white, 255 against 128 for the grey, so slot 0 stays first.
        std::vector<Slot> slots;
        int32_t mode;
        std::vector<int16_t> want;
        const char* why;
    } kCases[] = {
        {{{0, 3, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 2, 0, 0, 0}}, 0, {1, 2, 3}, "slot numbers ascending"},
        {{{0, 3, 0, 0, 0}, {0, 1, 0, 0, 0}}, 9, {1, 3}, "an unknown mode sorts as mode 0"},
        {{{0xFF646464, 0, 0, 0, 0}, {0xFFC8C8C8, 1, 0, 0, 0}, {0xFF646464, 2, 0, 0, 0}}, 1, {1, 0, 2},
         "lightest first, equal luminance keeps its order"},
        {{{0xFFFF0000, 0, 0, 0, 0}, {0xFF0000FF, 1, 0, 0, 0}, {0xFF00FF00, 2, 0, 0, 0}}, 1, {2, 0, 1},
         "green, red, blue"},
        {{{0xFF000000, 0, 0, kEdited, 0xFFFFFFFF}, {0xFF808080, 1, 0, 0, 0}}, 1, {0, 1},
         "an edited slot sorts by its edited colour"},
        {{{0xFFFFFFFF, 0, 0, kUnused, 0}, {0xFF000000, 1, 0, 0, 0}, {0xFF808080, 2, 0, 0, 0}}, 1, {2, 1, 0},
         "unused slots sink behind the used ones"},
        {{{0, 0, 5, 0, 0}, {0, 1, 50, 0, 0}, {0, 2, 5, 0, 0}, {0, 3, 9, 0, 0}}, 2, {1, 3, 0, 2},
         "pixel counts descending, ties kept"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CDbExportOptions options = WithSlots(c.slots, c.mode);
        options.SortPalette();
        const std::vector<int16_t> got = NumbersOf(options, int(c.slots.size()));
        EXPECT_EQ(got, c.want);
        // The colour moved with its entry (slot numbers are unique here).
        for (size_t i = 0; i < got.size(); ++i)
            for (const Slot& slot : c.slots) {
                // The comparison uses the slot's original colour, so an edited slot must keep its
                // own word in colors: 0xFF000000 stays although it sorted as white.
                if (slot.number == got[i]) {
                    EXPECT_EQ(options.colors[i], slot.color);
                }
            }
    }
}

TEST(ExportOptionsSortPalette, TouchesOnlyTheUsedSlots) {
    CDbExportOptions options = WithSlots({{0, 5, 0, 0, 0}, {0, 4, 0, 0, 0}, {0, 3, 0, 0, 0}}, 0);
    // Slots 0 and 1 are in use now: 5, 4, 3 becomes 4, 5, 3, where a sort of all three would give
    // 3, 4, 5.
    options.paletteCount = 2;
    options.SortPalette();
    EXPECT_EQ(NumbersOf(options, 3), (std::vector<int16_t>{4, 5, 3}));

    options.paletteCount = 1;
    // Slot 1 holds 5, so a sort that reached past the single used slot would move the 9.
    options.entries[0].slotNumber = 9;
    options.SortPalette();
    EXPECT_EQ(options.entries[0].slotNumber, 9);

    // A stored count past the palette sorts the 256 slots and nothing else.
    CDbExportOptions whole;
    // The numbers start fully reversed, 255 down to 0, so each slot has to move.
    for (int i = 0; i < 256; ++i)
        whole.entries[i].slotNumber = int16_t(255 - i);
    whole.paletteCount = 0x7FFF;
    // sortMode is left at its default, and the expected order shows that the default sorts by slot
    // number.
    whole.SortPalette();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(whole.entries[i].slotNumber, i);
}

TEST(SliceExportInfo, ResetKeepsWhatItDoesNotReset) {
    CDbSliceExportInfo slice;
    EXPECT_EQ(slice.lssValue, 3);
    EXPECT_EQ(slice.nysFlag, 1);
    EXPECT_EQ(slice.sixthFlag, 1);
    EXPECT_EQ(slice.trmFlag, 1);
    EXPECT_EQ(slice.xadFlag, 1);
    EXPECT_EQ(slice.xtmFlag, 0);
    EXPECT_EQ(slice.htmlTemplateName, nullptr);
    // These two codes and noHtmFlag survive Reset, while lssValue goes from 9 back to 3, which
    // proves that Reset did its work.
    slice.sliceNamingCodes[5] = 7;
    slice.frameNamingCodes[1] = 8;
    slice.noHtmFlag = 1;
    slice.lssValue = 9;
    slice.Reset();
    EXPECT_EQ(slice.sliceNamingCodes[5], 7);
    EXPECT_EQ(slice.frameNamingCodes[1], 8);
    EXPECT_EQ(slice.noHtmFlag, 1);
    EXPECT_EQ(slice.lssValue, 3);
}

}  // namespace
