/*
 * Checks how an export-settings block is read into option, slice and matte records. Each test
 * passes a body to ReadBlock, which wraps the items in an EXPv block, reads it back and returns
 * the records with the result code. Items are matched by tag, and several values change on the
 * way: counts are clamped, small codes are mapped, and palette type and levels are worked out from
 * two items together. Items with unknown tags are skipped.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "document/export/export_options.h"
#include "framework/code_of.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "reader/file_reader.h"
#include "reader/stream_fixture.h"

namespace {

constexpr uint32_t kDatabaseError = 0x80041412;

// The matte starts with values that an empty block does not leave behind, so a cleared matte and
// an untouched one can be told apart.
struct ReadResult {
    CDbExportOptions options;
    CDbSliceExportInfo slice;
    CDbExportMatte matte{0x12345678, 1};
    uint32_t code = 0;
};

// An export-settings block of the items the body writes, read into fresh
// records, then the item after the block.
ReadResult ReadBlock(const std::function<void(CObjectStreamWriter&)>& items, bool withMatte = true) {
    CObjectStreamWriter writer;
    writer.Begin("EXPv");
    items(writer);
    // A marker behind the block: if the reader stopped early or read too far, 0x2A would not come
    // next.
    writer.End().Int("OPAi", 0x2A);
    CStreamUnderTest stream(writer.Get(), EStreamForm::kDeflated);
    stream.Open();
    CDbFileReader& reader = stream.Reader();
    ReadResult result;
    // ReadTag has to take EXPv off the stream first, as ReadExportSettings starts behind the tag.
    // When reading fails, the marker check is not reached and the error arrives as result.code.
    result.code = CodeOf([&] {
        reader.ReadTag();
        reader.ReadExportSettings(result.options, result.slice, withMatte ? &result.matte : nullptr);
        // The block ended at its own brace.
        EXPECT_EQ(reader.ReadInt(reader.ReadTag()), 0x2A);
    });
    return result;
}

TEST(ExportSettingsReader, EmptyBlockKeepsTheDefaultsAndClearsTheMatte) {
    const ReadResult result = ReadBlock([](CObjectStreamWriter&) {});
    ASSERT_EQ(result.code, 0u);
    EXPECT_EQ(result.options.paletteType, 1);
    EXPECT_EQ(result.options.flagsA, 0x96);
    EXPECT_EQ(result.matte.color, 0xFFFFFFFFu);
    EXPECT_EQ(result.matte.isSet, 0);
}

TEST(ExportSettingsReader, DitherSettingTable) {
    // 0 to 2 are modes in their own right, with an amount of 100. 6 and 80 are themselves the
    // amount and the mode is 1, while 3, 5 and -1 fall back to mode 0. The cut to 16 bits comes
    // before this choice: 0x10050 becomes 0x50 = 80 and gives mode 1, amount 80.
    constexpr struct {
        int32_t stored;
        int32_t mode;
        int32_t amount;
    } kCases[] = {{0, 0, 100}, {1, 1, 100}, {2, 2, 100}, {3, 0, 100}, {5, 0, 100}, {6, 1, 6},
                  {80, 1, 80}, {-1, 0, 100}, {0x10050, 1, 80}};  // the last: the low 16 bits count
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        const ReadResult result = ReadBlock([&](CObjectStreamWriter& w) { w.Int("PLDi", c.stored); });
        ASSERT_EQ(result.code, 0u);
        EXPECT_EQ(result.options.ditherMode, c.mode);
        EXPECT_EQ(result.options.ditherAmount, c.amount);
    }
}

TEST(ExportSettingsReader, FormatTable) {
    // 5 and 6 are not kept but read as 0 and 1, while 7 is kept. 8 and the largest int32_t, both
    // above 7, give 0.
    constexpr struct {
        int32_t stored;
        int32_t want;
    } kCases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 0}, {6, 1}, {7, 7}, {8, 0}, {0x7FFFFFFF, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        const ReadResult result = ReadBlock([&](CObjectStreamWriter& w) { w.Int("FMTi", c.stored); });
        ASSERT_EQ(result.code, 0u);
        EXPECT_EQ(result.options.format, c.want);
    }
}

TEST(ExportSettingsReader, UniformPaletteTakesItsLevelsFromTheCount) {
    // For type 2 the count becomes the number of levels if it lies in 1 to 6: 4 gives 4 levels,
    // while 0 and 7 give 6. A count of exactly 6 also turns type 2 into type 7. Type 1 ignores the
    // count and has 6 levels. paletteCount keeps the stored count in each row.
    constexpr struct {
        int32_t type;
        int32_t count;
        int32_t want_type;
        int32_t want_levels;
    } kCases[] = {{2, 6, 7, 6}, {2, 4, 2, 4}, {2, 1, 2, 1}, {2, 7, 2, 6}, {2, 0, 2, 6}, {1, 4, 1, 6}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.count);
        const ReadResult result = ReadBlock([&](CObjectStreamWriter& w) {
            // The type is not yet known when the count arrives, so the levels can be settled only
            // once both items are in.
            w.Int("PLNi", c.count).Int("PLTi", c.type);  // the order does not matter
        });
        ASSERT_EQ(result.code, 0u);
        EXPECT_EQ(result.options.paletteType, c.want_type);
        EXPECT_EQ(result.options.levels, c.want_levels);
        EXPECT_EQ(result.options.paletteCount, c.count);
    }
}

TEST(ExportSettingsReader, StoredCountsStayInsideThePalette) {
    // The value is cut to 16 signed bits first and clamped to 0 to 256 after that. The other order
    // would turn 0x10005 into 256 instead of 5.
    constexpr struct {
        const char* tag;
        int32_t stored;
        int32_t want;
    } kCases[] = {// the stored field is 16 bits wide: 0x10005 is 5
                  {"PLNi", 0x7FFF, 256}, {"PLNi", 300, 256}, {"PLNi", -5, 0}, {"PLNi", 0x10005, 5},
                  {"PLNi", 256, 256},    {"PLRi", 0x7FFF, 256}, {"PLRi", -1, 0}, {"PLRi", 64, 64}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.tag << " " << c.stored);
        const ReadResult result = ReadBlock([&](CObjectStreamWriter& w) { w.Int(c.tag, c.stored); });
        ASSERT_EQ(result.code, 0u);
        EXPECT_EQ(std::string(c.tag) == "PLNi" ? result.options.paletteCount : result.options.colorLimit, c.want);
    }
}

TEST(ExportSettingsReader, PaletteNamesAtMost256SlotsAndEditsStayOnTheLast) {
    const ReadResult result = ReadBlock([](CObjectStreamWriter& w) {
        w.Int("PLNi", 3);
        w.Begin("PALv");
        // Were this flag applied to slot 0, the flags compared below would hold kEdited as well as
        // kLocked.
        w.Bool("CLMb", true);  // before any slot: skipped
        for (int k = 0; k < 300; ++k) {
            // There are 300 colours for 256 slots: k = 255 fills the last one and later colours
            // are dropped. The current slot then stays at 255, so edits that follow still land
            // inside the array.
            w.Int("FCLi", int32_t(0xFF000000u | uint32_t(k)));
            if (k == 0)
                w.Int("BCLi", int32_t(0xFF0000FFu)).Bool("CLLb", true);
        }
        // These follow the 300th colour, 44 past the last slot.
        w.Int("BCLi", int32_t(0xFFABCDEFu)).Bool("CLMb", true).Bool("CLLb", true).Bool("CLTb", true);
        w.End();
    });
    ASSERT_EQ(result.code, 0u);
    const CDbExportOptions& options = result.options;
    EXPECT_EQ(options.paletteCount, 256);
    EXPECT_EQ(options.colors[0], 0xFF000000u);
    EXPECT_EQ(options.colors[255], 0xFF0000FFu);  // the 256th colour, not the 300th
    EXPECT_EQ(options.entries[0].editedColor, 0xFF0000FFu);
    // BCLi set the edited colour of this entry without setting kEdited; that flag comes from CLMb.
    EXPECT_EQ(options.entries[0].flags, CDbExportPaletteEntry::kLocked);
    EXPECT_EQ(options.entries[255].editedColor, 0xFFABCDEFu);
    EXPECT_EQ(options.entries[255].flags, CDbExportPaletteEntry::kEdited | CDbExportPaletteEntry::kLocked |
                                               CDbExportPaletteEntry::kTransparent);
    EXPECT_EQ(options.entries[254].flags, 0);
}

TEST(ExportSettingsReader, PaletteWithoutSlotsKeepsTheStoredCount) {
    const ReadResult result = ReadBlock([](CObjectStreamWriter& w) {
        // With no FCLi before it, BCLi has no slot to go to and is dropped: entry 0 keeps
        // 0xFFFFFFFF and the count stays at the stored 3.
        w.Int("PLNi", 3).Begin("PALv").Int("BCLi", 5).End();
    });
    ASSERT_EQ(result.code, 0u);
    EXPECT_EQ(result.options.paletteCount, 3);
    EXPECT_EQ(result.options.entries[0].editedColor, 0xFFFFFFFFu);

    const ReadResult named = ReadBlock([](CObjectStreamWriter& w) {
        w.Begin("PALv").Int("FCLi", 1).Bool("CLTb", true).Int("FCLi", 2).End().Int("PLNi", 9);
    });
    ASSERT_EQ(named.code, 0u);
    EXPECT_EQ(named.options.paletteCount, 2);  // the slots named win over PLNi
    EXPECT_EQ(named.options.entries[0].flags, CDbExportPaletteEntry::kTransparent);
}

TEST(ExportSettingsReader, FlagsAndTheirBits) {
    const ReadResult result = ReadBlock([](CObjectStreamWriter& w) {
        w.Bool("PLOb", false).Bool("JPPb", true).Bool("CNSb", false).Bool("AACb", false).Int("CLPi", 50);
        w.Int("LRTi", 4).Bool("APSb", false).Bool("APLb", false);
    });
    ASSERT_EQ(result.code, 0u);
    // 0x96 without bits 4, 1 and 7, with bits 5, 0 and 3.
    EXPECT_EQ(result.options.flagsA, 0x04 | 0x20 | 0x01 | 0x08);
    EXPECT_EQ(result.options.flagsB, 0x01);
    EXPECT_EQ(result.options.scalePercent, 50);
    EXPECT_EQ(result.options.cropTop, 4);
}

TEST(ExportSettingsReader, ScalarFieldsOfBothRecords) {
    const ReadResult result = ReadBlock([](CObjectStreamWriter& w) {
        w.Int("JPQi", 0x5A).Int("JSQi", 0x64).Bool("JSEb", true).Bool("JSTb", false).Int("FLPi", -1);
        w.Int("XSZi", 0x140).Int("YSZi", 0xF0).Int("PTNi", 2).Int("ASTi", 0x20).Int("GLTi", 5);
        w.Int("LSSi", 7).Bool("NYSb", false).Bool("TRMb", false).Int("MCCi", 3).Int("NMMi", 99);
        w.Text("QQQi", "1").Begin("ZZZv").Int("PLNi", 1).End();  // unknown: skipped whole
    });
    ASSERT_EQ(result.code, 0u);
    const CDbExportOptions& o = result.options;
    EXPECT_EQ(o.jpegQuality, 90);
    EXPECT_EQ(o.selectiveQuality, 100);
    EXPECT_EQ(o.selectiveEnabled, 1);
    EXPECT_EQ(o.selectiveKeepsText, 0);
    EXPECT_EQ(o.loopCount, -1);
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 240);
    EXPECT_EQ(o.flagsA & CDbExportOptions::kScaleGiven, CDbExportOptions::kScaleGiven);
    EXPECT_EQ(o.transparency, 2);
    EXPECT_EQ(o.webSnapTolerance, 32);
    EXPECT_EQ(o.lossAmount, 5);
    EXPECT_EQ(o.mccValue, 3);
    // ZZZv holds a PLNi of 1: had the reader gone into the unknown block, the count here would be
    // 1.
    EXPECT_EQ(o.paletteCount, 0);
    EXPECT_EQ(result.slice.lssValue, 7);
    EXPECT_EQ(result.slice.nysFlag, 0);
    EXPECT_EQ(result.slice.trmFlag, 0);
}

TEST(ExportSettingsReader, SliceFlagsReadTheirOwnWay) {
    // XTMi takes exactly one digit: an empty text and 10 are errors rather than false and true.
    // xtm is compared just for the rows that succeed.
    constexpr struct {
        const char* text;
        bool ok;
        int xtm;
    } kCases[] = {{"1", true, 1}, {"0", true, 0}, {"10", false, 0}, {"", false, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const ReadResult result = ReadBlock([&](CObjectStreamWriter& w) { w.Text("XTMi", c.text); });
        EXPECT_EQ(result.code, c.ok ? 0u : kDatabaseError);
        if (c.ok) {
            EXPECT_EQ(result.slice.xtmFlag, c.xtm);
        }
    }
    for (bool stored : {false, true}) {
        const ReadResult result = ReadBlock([&](CObjectStreamWriter& w) { w.Bool("HTMb", stored); });
        ASSERT_EQ(result.code, 0u);
        // The record holds the opposite of the stored item, so HTMb true gives 0.
        EXPECT_EQ(result.slice.noHtmFlag, stored ? 0 : 1);
    }
}

TEST(ExportSettingsReader, TemplateNameAndTexts) {
    const ReadResult renamed = ReadBlock([](CObjectStreamWriter& w) {
        w.String("HTTs", u"Halvenmere 3").String("LXDs", u"lxd").String("EFXs", u".gif");
    });
    ASSERT_EQ(renamed.code, 0u);
    EXPECT_TRUE(renamed.slice.htmlTemplateName->View() == u"Halvenmere");
    EXPECT_TRUE(renamed.slice.lxdText->View() == u"lxd");
    EXPECT_TRUE(renamed.slice.efxText->View() == u".gif");

    // A trailing number is not dropped in general: the 3 above goes, this 4 stays.
    const ReadResult kept = ReadBlock([](CObjectStreamWriter& w) { w.String("HTTs", u"Halvenmere 4"); });
    EXPECT_TRUE(kept.slice.htmlTemplateName->View() == u"Halvenmere 4");
}

TEST(ExportSettingsReader, NamingCodesFillInOrderUpToTheirCount) {
    const ReadResult result = ReadBlock([](CObjectStreamWriter& w) {
        w.Begin("NM4v");
        // Eight codes are offered and the first six are compared. Each is followed by an NMFi of
        // 100; were those counted as slice codes, index 1 would hold 100 instead of 2.
        for (int i = 1; i <= 8; ++i)
            w.Int("NM4i", i).Int("NMFi", 100);  // a frame code inside the slice list is skipped
        w.End();
        w.Begin("NMFv").Int("NMFi", 11).Int("NMFi", 12).Int("NMFi", 13).End();
    });
    ASSERT_EQ(result.code, 0u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(result.slice.sliceNamingCodes[i], i + 1);
    EXPECT_EQ(result.slice.frameNamingCodes[0], 11);
    EXPECT_EQ(result.slice.frameNamingCodes[1], 12);
}

TEST(ExportSettingsReader, MatteColourGoesToTheCallersRecord) {
    const ReadResult result = ReadBlock([](CObjectStreamWriter& w) { w.Int("FCLi", int32_t(0x00FFFFFFu)); });
    ASSERT_EQ(result.code, 0u);
    EXPECT_EQ(result.matte.color, 0x00FFFFFFu);
    EXPECT_EQ(result.matte.isSet, 1);
    EXPECT_EQ(result.options.colors[0], 0xFFFFFFFFu);  // not a palette colour outside PALv

    // With a null matte the colour item is read and dropped rather than refused.
    const ReadResult without = ReadBlock([](CObjectStreamWriter& w) { w.Int("FCLi", 5); }, false);
    EXPECT_EQ(without.code, 0u);
    EXPECT_EQ(without.matte.color, 0x12345678u);  // untouched
}

}  // namespace
