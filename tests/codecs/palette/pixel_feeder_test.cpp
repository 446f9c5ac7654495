/*
 * Checks the rows a pixel feeder hands out from its two sources, an in-memory image and a rendered
 * document. A Begin call picks the rectangle and direction, then ReadRow delivers one row at a
 * time and returns its pixel count, or 0 when no row is left. The document tests attach a database
 * to the feeder first, mostly through a scope object.
 */
#include "codecs/palette/pixel_feeder.h"

#include <gtest/gtest.h>

#include <vector>

#include "codecs/palette/palette_test_images.h"
#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "document/root_fakes.h"
#include "raster/compositing_tables.h"

namespace {

std::vector<uint32_t> Numbered(int width, int height) {
    std::vector<uint32_t> pixels;
    // Each value carries its own row-major index, so a pixel read back tells where it came from:
    // in a 5-wide image 0x0B is 11, row 2, column 1.
    for (int i = 0; i < width * height; ++i)
        pixels.push_back(0xFF000000u | uint32_t(i));
    return pixels;
}

TEST(PixelFeederImage, RowsInBothDirections) {
    const TRkPtr<CPixelFeeder> feeder = CPixelFeeder::CreateForImage(palette_test::SourceImage(Numbered(5, 4), 5, 4));
    // The fractional edges come out as columns 1 to 3 and rows 1 to 2, so the first pixel is 1 * 5
    // + 1 = 6.
    IPixelEnumerator* rows = feeder->BeginTopDown(FRect{1, 1, 4.9f, 3.5f});
    // The enumerator is the feeder itself, so the later BeginBottomUp restarts this same object.
    EXPECT_EQ(rows, static_cast<IPixelEnumerator*>(feeder.Get()));
    EXPECT_EQ(rows->GetRowBytes(), 3u) << "pixels, not bytes";
    std::vector<uint32_t> row(3);
    ASSERT_EQ(rows->ReadRow(row.data()), 3);
    EXPECT_EQ(row, (std::vector<uint32_t>{0xFF000006u, 0xFF000007u, 0xFF000008u}));
    ASSERT_EQ(rows->ReadRow(row.data()), 3);
    EXPECT_EQ(row[0], 0xFF00000Bu);
    EXPECT_FALSE(feeder->HasMoreRows());
    EXPECT_EQ(rows->ReadRow(row.data()), 0);
    rows->Rewind();
    ASSERT_EQ(rows->ReadRow(row.data()), 3);
    EXPECT_EQ(row[0], 0xFF000006u);

    // Bottom-up starts at row 3, where column 3 is 3 * 5 + 3 = 0x12. Columns 5 and 6 lie past the
    // image's right edge.
    rows = feeder->BeginBottomUp(FRect{3, 2, 7, 4});
    row.resize(4);
    ASSERT_EQ(rows->ReadRow(row.data()), 4);
    EXPECT_EQ(row, (std::vector<uint32_t>{0xFF000012u, 0xFF000013u, 0x00FFFFFFu, 0x00FFFFFFu}))
        << "outside the image reads blank";
    ASSERT_EQ(rows->ReadRow(row.data()), 4);
    EXPECT_EQ(row[0], 0xFF00000Du);
    EXPECT_EQ(rows->ReadRow(row.data()), 0);
}

class PixelFeederRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
    void SetUp() override {
        m_root = MakeRoot(m_strings);
        m_root->SetCanvasColor(0xFF336699u);
        m_database = CDbDatabase::Create(m_root);
    }
    // Declared first, so it is destroyed after the root and database pointers.
    CRootStrings m_strings;
    TRkPtr<CDbRootElem> m_root;
    TRkPtr<CDbDatabase> m_database;
};

TEST_F(PixelFeederRender, BandsOfAtMost128Rows) {
    const TRkPtr<CPixelFeeder> feeder = CPixelFeeder::Create(0);
    CPixelFeederDatabaseScope scope(feeder.Get(), m_database.Get());
    EXPECT_EQ(feeder->GetCanvasColor(), 0xFF336699u);
    IPixelEnumerator* rows = feeder->BeginTopDown(FRect{0, 0, 10, 300});
    std::vector<uint32_t> row(10);
    std::vector<std::pair<int, int>> bands;
    while (rows->ReadRow(row.data()) == 10) {
        // The band is looked at after each read, and a changed top marks a new one. 300 rows split
        // into 128, 128 and 44.
        if (bands.empty() || bands.back().first != feeder->GetBandTop())
            bands.push_back({feeder->GetBandTop(), feeder->GetBandBottom()});
        EXPECT_EQ(row[9], 0xFF336699u) << "an empty frame is the canvas colour";
    }
    EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{0, 128}, {128, 256}, {256, 300}}));
    EXPECT_EQ(feeder->GetRenderedBandCount(), 3);

    rows = feeder->BeginBottomUp(FRect{0, 0, 10, 300});
    // The first band is already set before any read, and it is taken from the bottom: 300 - 128 =
    // 172. The short band therefore comes last, at the top.
    EXPECT_EQ(feeder->GetBandTop(), 172);
    EXPECT_EQ(feeder->GetBandBottom(), 300);
    int count = 0;
    while (rows->ReadRow(row.data()) == 10)
        ++count;
    EXPECT_EQ(count, 300);
    EXPECT_EQ(feeder->GetBandTop(), 0);
    EXPECT_EQ(feeder->GetBandBottom(), 44);
}

TEST_F(PixelFeederRender, RendersTheFrameAtCanvasPositions) {
    // Feeder rectangles are relative to the canvas's top-left.
    m_root->SetCanvasRect(FRect{-20, 50, 80, 350});
    // Document x 5 is 25 from the canvas left of -20, which is column 3 of a rectangle starting at
    // 22. Document y 200 is 150 from the canvas top, which is row 50 of one starting at 100.
    TRkPtr<CDbImage> dot = CDbImage::Create(IRect{5, 200, 6, 201}, 0xFFFF0000u);
    m_root->GetLayerAt(0)->GetCel(0)->InsertChildAt(dot, CDbElement::kAppendIndex);
    const TRkPtr<CPixelFeeder> feeder = CPixelFeeder::Create(0);
    std::vector<uint32_t> row(8);
    {
        CPixelFeederDatabaseScope scope(feeder.Get(), m_database.Get());
        IPixelEnumerator* rows = feeder->BeginTopDown(FRect{22, 100, 30, 160});
        // Here y counts in document coordinates; the 51st read leaves the dot's row in the buffer.
        for (int y = 150; y <= 200; ++y)
            ASSERT_EQ(rows->ReadRow(row.data()), 8);
        EXPECT_EQ(row[3], 0xFFFF0000u);
        EXPECT_EQ(row[2], 0xFF336699u);
    }
    EXPECT_EQ(feeder->ReadRow(row.data()), 0) << "no document: nothing";
}

TEST_F(PixelFeederRender, ExplicitMatteMakesTheCanvasWhite) {
    const CDbExportMatte matte{0xFF00FF00u, 1};
    m_database->SetExportMatte(&matte);
    const TRkPtr<CPixelFeeder> feeder = CPixelFeeder::Create(0);
    feeder->SetDatabase(m_database.Get());
    EXPECT_EQ(feeder->GetCanvasColor(), 0x00FFFFFFu);
    // No scope is used here, so the database is detached by hand.
    feeder->SetDatabase(nullptr);
}

}  // namespace
