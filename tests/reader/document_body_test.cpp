/*
 * Checks how the reader treats the items of a document's body: small object streams are written,
 * read back, and judged by the error code and the values found on the root. Body() puts the
 * required items and a test's own items in one VEKv block and wraps it as a file, which CReadFile
 * reads, giving the code, the document and the reader. Tests that vary the canvas, its colour or
 * the frame count mostly fill a FixtureDocument and pass it through FileOf. A test must know that
 * the code is 0 before it uses the document, because a failed read leaves it null.
 */
#include <string>

#include <gtest/gtest.h>

#include "document/export/export_options.h"
#include "document/export_options_holder.h"
#include "document/frame_info.h"
#include "document/path_attributes.h"
#include "framework/containers/dict.h"
#include "framework/containers/unique_name.h"
#include "raster/mask.h"
#include "raster/pixel_buffer.h"
#include "reader/document_read_support.h"

namespace {

// A body of the required items plus what more writes.
template <class F>
std::vector<uint8_t> Body(F more, const std::string& without = "") {
    // The items of more follow the required ones inside the same block, so a test can write a
    // required tag a second time, as ValuesReachTheRoot does with RESf and RSUi. The tag in
    // without goes to RequiredBodyItems, which leaves that item out.
    CObjectStreamWriter out;
    out.Begin("VEKv");
    RequiredBodyItems(out, without);
    more(out);
    out.End();
    return FileOfStream(out.Get());
}
std::vector<uint8_t> Body() {
    return Body([](CObjectStreamWriter&) {});
}

// The loop drops one required tag at a time, so a failure can be put down to that tag alone;
// SCOPED_TRACE adds the tag to the failure message.
TEST(DocumentBody, EachRequiredItemMissingFails) {
    for (const char* tag : {"WIDf", "HITf", "RESf", "RSUi", "BGCi"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(CReadFile(Body([](CObjectStreamWriter&) {}, tag)).code, kDatabaseErrorCode);
    }
    // Guards the loop above: if a body with nothing missing failed too, the five failures would
    // prove nothing.
    EXPECT_EQ(CReadFile(Body()).code, 0u);
    // ABCi stands at the top level with no VEKv around it, so the stream is well formed but holds
    // no body.
    EXPECT_EQ(CReadFile(FileOfStream(CObjectStreamWriter().Int("ABCi", 1).Get())).code, kDatabaseErrorCode)
        << "no root block";
}

// The grid block as a whole is optional, since other bodies here open without it, but a GRDv block
// with four of its five values fails the read.
TEST(DocumentBody, GridNeedsAllFiveValues) {
    const char* tags[] = {"GOXf", "GOYf", "GSXf", "GSYf", "GCLi"};
    // The pass with -1 matches no index, so it writes the complete block and is the one that goes
    // on to check the values.
    for (int missing = -1; missing < 5; ++missing) {
        SCOPED_TRACE(missing);
        CReadFile read(Body([&](CObjectStreamWriter& out) {
            // The values differ so that a swap would show: 1.5 + i gives 1.5, 2.5, 3.5 and 4.5 for
            // the first four tags, and index 4 is the integer colour.
            out.Begin("GRDv");
            for (int i = 0; i < 5; ++i)
                if (i != missing)
                    i == 4 ? out.Int(tags[i], 0x11223344) : out.Float(tags[i], 1.5 + i);
            out.End();
        }));
        if (missing >= 0) {
            EXPECT_EQ(read.code, kDatabaseErrorCode);
            // There is no document after a failed read, so this must skip the GetRoot() call
            // below.
            continue;
        }
        ASSERT_EQ(read.code, 0u);
        FPoint origin, spacing;
        uint32_t colour = 0;
        read.document->GetRoot()->GetGrid(&origin, &spacing, &colour);
        EXPECT_EQ(origin.x, 1.5f);
        EXPECT_EQ(origin.y, 2.5f);
        EXPECT_EQ(spacing.x, 3.5f);
        EXPECT_EQ(spacing.y, 4.5f);
        EXPECT_EQ(colour, 0x11223344u);
    }
}

// The width is kept when the left edge moves, whichever comes first.
TEST(DocumentBody, CanvasLeftBeforeOrAfterWidth) {
    for (bool leftFirst : {true, false}) {
        SCOPED_TRACE(leftFirst);
        // The required items are written by hand here because Body() would put the left and top
        // edges after the width and height in both rounds.
        CObjectStreamWriter out;
        out.Begin("VEKv");
        if (leftFirst)
            out.Float("XLCf", 10).Float("YLCf", -4);
        out.Float("WIDf", 100).Float("HITf", 30).Float("RESf", 72).Int("RSUi", 0).Int("BGCi", -1);
        if (!leftFirst)
            out.Float("XLCf", 10).Float("YLCf", -4);
        out.End();
        CReadFile read(FileOfStream(out.Get()));
        ASSERT_EQ(read.code, 0u);
        const FRect canvas = read.document->GetRoot()->GetCanvasRect();
        // Left 10 and width 100 give right 110; top -4 and height 30 give bottom 26. If a later
        // XLCf moved the left edge alone, right would stay at 100.
        EXPECT_EQ(canvas.left, 10.0f);
        EXPECT_EQ(canvas.top, -4.0f);
        EXPECT_EQ(canvas.right, 110.0f);
        EXPECT_EQ(canvas.bottom, 26.0f);
    }
}

// The renderer's new image of the canvas is all solid tiles: what the read
// pays for is its tile records, tiles at most 500 wide and 250,000 pixels
// over the canvas rounded outwards. A canvas past the image's 2^30 pixels
// cannot be opened at any limit.
TEST(DocumentBody, CanvasImageChargesItsTileRecords) {
    // The limits below are multiples of the record's real size, so the cases still hold when
    // CPixelBufferTile gains or loses a field.
    constexpr int64_t kRecord = sizeof(CPixelBufferTile);
    const int64_t kDefault = CDbReadLimits{}.maxPixelBytes;
    // Pairs of cases sit on both sides of a limit, which shows that a charge equal to the limit
    // passes and one byte less fails. The tile counts are rounded up: 32768 / 500 is 65.5, so 66
    // tiles a side, and 1073741824 / 500 is 2147483.6, so 2,147,484 columns.
    const struct {
        double left, width, height;
        int64_t limit;
        bool reads;
        const char* why;
    } kCases[] = {{0, 100, 80, kRecord, true, "one tile at the limit"},
                  {0, 100, 80, kRecord - 1, false, "one tile, one byte short"},
                  {0, 1000, 10, 2 * kRecord, true, "two columns of 500"},
                  {0.5, 1000, 10, 2 * kRecord, false, "1001 pixels cover 0.5 .. 1000.5: three columns"},
                  {0.5, 1000, 10, 3 * kRecord, true, "three columns at the limit"},
                  {0, 32768, 32768, 66 * 66 * kRecord, true, "2^30 pixels in 66 x 66 tiles of 500 x 500"},
                  {0, 32768, 32768, 66 * 66 * kRecord - 1, false, "66 x 66 tiles, one byte short"},
                  {0, 1073741824, 1, 2147484 * kRecord, true, "2^30 x 1 in 2,147,484 tiles of 500 x 1"},
                  {0, 1073741824, 1, 2147484 * kRecord - 1, false, "2,147,484 tiles, one byte short"},
                  {0, 32768, 32769, kDefault, false, "one row past 2^30 pixels"},
                  {0, 64000, 64000, kDefault, false, "4,096,000,000 pixels"},
                  {0, 3e9, 48, kDefault, false, "a side past the 32-bit range"},
                  {0, 1e38, 1e38, kDefault, false, "sides that narrow to infinity"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        FixtureDocument fixture;
        fixture.left = c.left;
        fixture.width = c.width;
        fixture.height = c.height;
        CDbReadLimits limits;
        limits.maxPixelBytes = c.limit;
        CReadFile read(FileOf(fixture), CDbFileReader::kReadForHosts, limits);
        EXPECT_EQ(read.code, c.reads ? 0u : kDatabaseErrorCode);
        EXPECT_EQ(read.document != nullptr, c.reads);
        if (c.reads) {
            // In the cases that read, the limit is exactly the expected charge. Comparing it with
            // the used amount also shows that the fixture's other content adds nothing to this
            // budget.
            EXPECT_EQ(read.reader.GetPixelBudget().GetUsed(), c.limit);
        }
    }
}

// The top byte is the alpha. When it is zero the stored colour is dropped and the root holds
// 0x00FFFFFF, white with the alpha still zero; an alpha of 1, as in 0x01000000, is enough to keep
// the stored value.
TEST(DocumentBody, CanvasColourWithoutAlphaIsWhite) {
    constexpr struct { uint32_t stored, want; } kCases[] = {
        {0x00123456, 0x00FFFFFF}, {0x00000000, 0x00FFFFFF}, {0xFF123456, 0xFF123456}, {0x01000000, 0x01000000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        FixtureDocument fixture;
        fixture.canvasColor = c.stored;
        CReadFile read(FileOf(fixture));
        ASSERT_EQ(read.code, 0u);
        EXPECT_EQ(read.document->GetRoot()->GetCanvasColor(), c.want);
    }
}

TEST(DocumentBody, ValuesReachTheRoot) {
    CReadFile read(Body([](CObjectStreamWriter& out) {
        // RESf and RSUi were already written by the required items, so the values 28.5 and 1
        // expected below also show that the later item wins.
        out.Float("RESf", 28.5).Int("RSUi", 1).Int("RQNi", 0x1234).Int("OSBi", 2).Int("OSAi", 3);
        out.String("LXDs", u"out").String("LXFs", u"page");
        out.Begin("GDSv").Int("ABCi", 1).End();
        // The mask's place comes from the outer block and its size from the inner one: left 5 plus
        // width 2 gives right 7, and top 6 plus height 3 gives bottom 9.
        out.Begin("MJPv").Float("LFTf", 5).Float("TOPf", 6);
        out.Begin("MSKv").Int("WPXi", 2).Int("HPXi", 3).Int("TSZi", 4).Begin("TILv").Int("TMMi", 0x7F).End().End();
        out.End();
    }));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbRootElem> root = read.document->GetRoot();
    EXPECT_EQ(root->GetResolution().value, 28.5f);
    EXPECT_EQ(root->GetResolution().units, 1u);
    EXPECT_EQ(root->GetRootUniqueName(), GetUniqueName(0x1234));
    EXPECT_EQ(root->GetOnionSkinBefore(), 2);
    EXPECT_EQ(root->GetOnionSkinAfter(), 3);
    EXPECT_EQ(root->GetExportFolder(), Text(u"out"));
    EXPECT_EQ(root->GetExportFileName(), Text(u"page"));
    // Both start at 9 so that the zeros expected below must have been written by GetGuideSettings.
    // The GDSv block holds no item but ABCi, so the settings come out as zero.
    uint8_t guideFlag = 9;
    uint32_t guideWord = 9;
    root->GetGuideSettings(&guideFlag, &guideWord);
    EXPECT_EQ(guideFlag, 0);
    EXPECT_EQ(guideWord, 0u);
    const TRkPtr<CDbMask> mask = root->GetSelectiveJpegMask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetBounds().left, 5);
    EXPECT_EQ(mask->GetBounds().top, 6);
    EXPECT_EQ(mask->GetBounds().right, 7);
    EXPECT_EQ(mask->GetBounds().bottom, 9);
    // The mask of the MJPv block must not turn up as the stored mask as well, which is a separate
    // field of the root.
    EXPECT_FALSE(root->GetStoredMask());
}

TEST(DocumentBody, TextChunksBecomeTheMetadata) {
    // The PNG is put together by hand because a text chunk has to stand beside the object stream,
    // which goes deflated into the vkBS chunk.
    CPngFixtureWriter png = CPngFixtureWriter::Rgba(1, 1, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    png.textsBefore.push_back({"Title", "Tide"});
    CObjectStreamWriter out;
    out.Begin("VEKv");
    RequiredBodyItems(out).End();
    png.chunksBefore.push_back({"vkBS", CPngFixtureWriter::Deflate(out.Get())});
    CReadFile read(png.Write());
    ASSERT_EQ(read.code, 0u);
    EXPECT_EQ(read.document->GetRoot()->GetMetadata()->GetStringByName(u"Title"), Text(u"Tide"));
}

// Zero, negative counts and 32768 upwards are refused. An accepted count must reach both the root
// and its first layer, because the two are expected to agree on the number of frames.
TEST(DocumentBody, FrameCountOutsideItsRangeFails) {
    constexpr struct { int32_t count; uint32_t code; } kCases[] = {
        {0, kDatabaseErrorCode}, {-1, kDatabaseErrorCode}, {32768, kDatabaseErrorCode},
        {int32_t(0x7FFFFFFF), kDatabaseErrorCode}, {1, 0}, {5, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.count);
        FixtureDocument fixture;
        fixture.frameCount = c.count;
        CReadFile read(FileOf(fixture));
        EXPECT_EQ(read.code, c.code);
        // The refused counts leave no document, and the values are compared just for the accepted
        // ones.
        if (read.document) {
            EXPECT_EQ(read.document->GetRoot()->GetFrameCount(), c.count);
            EXPECT_EQ(LayerAt(*read.document, 0)->GetFrameCount(), c.count);
        }
    }
}

// Frames cost a cel or a frame state each, so their number is a reading
// limit: 20,000 frames of the two default layers pass 30,000 frames.
TEST(DocumentBody, FramesPastTheLimitFail) {
    // The two layers count separately: 2 x 20,000 is 40,000, which is over 30,000 and fails, while
    // a limit of exactly 40,000 passes.
    FixtureDocument fixture;
    fixture.frameCount = 20000;
    CDbReadLimits limits;
    limits.maxLayerFrames = 30000;
    CReadFile read(FileOf(fixture), CDbFileReader::kReadForHosts, limits);
    EXPECT_EQ(read.code, kDatabaseErrorCode);
    limits.maxLayerFrames = 40000;
    EXPECT_EQ(CReadFile(FileOf(fixture), CDbFileReader::kReadForHosts, limits).code, 0u);
}

// The stream is inflated once to measure it and once per pass; the budget
// counts them all.
TEST(DocumentBody, InflationBudgetCountsEveryPass) {
    CObjectStreamWriter out;
    out.Begin("ZSLv").End().Begin("ZEPv").End().Begin("VEKv");
    RequiredBodyItems(out).End();
    // This is the size of the stream before it is deflated, the amount that one inflation adds to
    // the budget.
    const int64_t size = int64_t(out.Get().size());
    const uint32_t libraries = CDbFileReader::kReadForHosts | CDbFileReader::kReadStyleLibrary |
                               CDbFileReader::kReadEffectLibrary;
    CDbReadLimits limits;
    // A read for hosts alone inflates twice, once to measure and once for the body. The two
    // libraries add a pass each, so the same file then needs four times the size and fails with a
    // budget of two.
    limits.maxInflatedBytes = size * 2;
    EXPECT_EQ(CReadFile(FileOfStream(out.Get()), CDbFileReader::kReadForHosts, limits).code, 0u);
    EXPECT_EQ(CReadFile(FileOfStream(out.Get()), libraries, limits).code, kDatabaseErrorCode);
    limits.maxInflatedBytes = size * 4;
    EXPECT_EQ(CReadFile(FileOfStream(out.Get()), libraries, limits).code, 0u);
}

// The stream has a ZSLv block but no ZEPv. Asking for the style library therefore works, and
// adding the effect library to the flags fails the read instead of giving an empty library.
TEST(DocumentBody, LibraryPassNeedsItsBlock) {
    CObjectStreamWriter out;
    out.Begin("ZSLv").End().Begin("VEKv");
    RequiredBodyItems(out).End();
    const uint32_t style = CDbFileReader::kReadForHosts | CDbFileReader::kReadStyleLibrary;
    EXPECT_EQ(CReadFile(FileOfStream(out.Get()), style).code, 0u);
    EXPECT_EQ(CReadFile(FileOfStream(out.Get()), style | CDbFileReader::kReadEffectLibrary).code,
              kDatabaseErrorCode);
}

// Of the stored default path attributes, mask 501 takes all but the two
// colours, which keep the database's "not set".
TEST(DocumentBody, DefaultPathAttributesLeaveTheColoursUnset) {
    CReadFile read(Body());
    ASSERT_EQ(read.code, 0u);
    for (int32_t i : {0, 1}) {
        const CDbPathAttributes& attributes = read.document->GetDefaultPathAttributes(i);
        EXPECT_EQ(attributes.brushColor, CDbDatabase::kUnsetColor);
        EXPECT_EQ(attributes.fillColor, CDbDatabase::kUnsetColor);
    }
    // 501 is 111110101 in binary, so two of its nine bits are clear. Changing the mask would
    // change which stored attributes replace the database's own.
    EXPECT_EQ(CDbDatabase::kReaderAttributeMask, 501u);
}

// Frame records in a list: (name, delay, disposal, included). The database
// cuts a frame list to the document's frames, so the bodies have three.
void WriteFrames(CObjectStreamWriter& out, int count, const char16_t* prefix) {
    // Frame i is named prefix plus its digit and gets delay 10 + i and disposal i; frame 1 is the
    // one left out of the export. The name has room for one digit, so count should stay at 10 or
    // below.
    out.Begin("FNLv");
    for (int i = 0; i < count; ++i) {
        out.Begin("FNMv").String("OBNs", prefix + std::u16string(1, char16_t(u'0' + i)));
        out.Int("FNDi", 10 + i).Int("FNPi", i).Bool("VISb", i != 1).End();
    }
    out.End();
}

// Returns a filled copy, so the options can be checked without holding on to the slot.
CDbExportOptions SlotZero(const CDbDatabase& document) {
    CDbExportOptions options;
    document.GetExportSlot(0)->GetOptions(options);
    return options;
}

// Three sources compete here. The quality 20 of EXSv beats the 10 of EXPv, the body's FLPi of 5
// beats the 3 inside the block, and the body's two frames replace the block's single one.
TEST(DocumentBodyExport, SecondSettingsWinWithTheBodysFrames) {
    CReadFile read(Body([](CObjectStreamWriter& out) {
        // With three frames in the document, the list of two is installed whole.
        out.Int("FRCi", 3);
        out.Begin("EXPv").Int("JPQi", 10).End();
        out.Begin("EXSv").Int("JPQi", 20).Int("FLPi", 3);
        WriteFrames(out, 1, u"own");
        out.End();
        WriteFrames(out, 2, u"body");
        out.Int("FLPi", 5);
    }));
    ASSERT_EQ(read.code, 0u);
    const CDbExportOptions options = SlotZero(*read.document);
    EXPECT_EQ(options.jpegQuality, 20);
    EXPECT_EQ(options.loopCount, 5);
    ASSERT_TRUE(options.frameList);
    ASSERT_EQ(options.frameList->GetCount(), 2);
    const auto second = RkCast<CDbFrameInfo>(options.frameList->GetAt(1));
    EXPECT_EQ(second->GetName(), Text(u"body1"));
    EXPECT_EQ(second->GetDelay(), 11);
    EXPECT_EQ(second->GetDisposal(), 1);
    EXPECT_EQ(second->GetIncluded(), 0);
    EXPECT_EQ(RkCast<CDbFrameInfo>(options.frameList->GetAt(0))->GetIncluded(), 1);
}

// With EXPv alone the order of preference turns round: a frame list inside the block is kept over
// the body's, and the body's list is used when the block has none, as the second read shows.
TEST(DocumentBodyExport, FirstSettingsKeepTheirOwnFrames) {
    CReadFile read(Body([](CObjectStreamWriter& out) {
        out.Int("FRCi", 3);
        out.Begin("EXPv").Int("JPQi", 10).Int("FLPi", 3);
        WriteFrames(out, 1, u"own");
        out.End();
        WriteFrames(out, 2, u"body");
    }));
    ASSERT_EQ(read.code, 0u);
    const CDbExportOptions options = SlotZero(*read.document);
    EXPECT_EQ(options.jpegQuality, 10);
    EXPECT_EQ(options.loopCount, 3) << "FLPi absent from the body: the block's own";
    ASSERT_TRUE(options.frameList);
    ASSERT_EQ(options.frameList->GetCount(), 1);
    EXPECT_EQ(RkCast<CDbFrameInfo>(options.frameList->GetAt(0))->GetName(), Text(u"own0"));

    CReadFile bodyFrames(Body([](CObjectStreamWriter& out) {
        out.Int("FRCi", 3);
        out.Begin("EXPv").Int("JPQi", 10).End();
        WriteFrames(out, 2, u"body");
    }));
    ASSERT_EQ(bodyFrames.code, 0u);
    ASSERT_TRUE(SlotZero(*bodyFrames.document).frameList);
    EXPECT_EQ(SlotZero(*bodyFrames.document).frameList->GetCount(), 2);
}

TEST(DocumentBodyExport, EmptyFrameListIsNoFrameList) {
    // The list block is there but holds no FNMv record, and the result is a null list rather than
    // a list of length zero.
    CReadFile read(Body([](CObjectStreamWriter& out) { out.Begin("FNLv").Int("ABCi", 1).End(); }));
    ASSERT_EQ(read.code, 0u);
    EXPECT_FALSE(SlotZero(*read.document).frameList);
}

}  // namespace
