/*
 * Checks how tiled colour images and tiled masks are read from a tagged object stream. A test
 * writes a small block with CObjectStreamWriter, wraps it in a CBlockUnderTest together with a map
 * of stored tiles, and calls Read with the reader method it wants to exercise. Good blocks are
 * checked by sampling pixels, bounds and fields. Bad blocks go mostly through CodeOf, which turns
 * the thrown EZelErr into a code to compare. Tiles come either as a plain value inside the block
 * or as an id looked up in the tile map.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "raster/mask.h"
#include "reader/png_read_support.h"
#include "support/object_stream_writer.h"

namespace {

// Expected when the block itself is wrong: tile count, tile size, unknown id, wrong kind of tile,
// or too many pixels.
constexpr uint32_t kDatabaseError = 0x80041412;
// Expected when a stored tile is found by its id but its data does not inflate to a full tile.
constexpr uint32_t kNotMyType = 0x80041419;

// One block of a stream read through a reader whose tile map is given.
class CBlockUnderTest {
public:
    CBlockUnderTest(const CObjectStreamWriter& writer, CDbTileMap tiles = {}, const CDbReadLimits& limits = {})
        : m_bytes(writer.Get()), m_memory(m_bytes.data(), m_bytes.size()), m_reader(m_memory) {
        // The limits go in before the stream is opened, so they are already in place when the open
        // call sets up the read.
        m_reader.SetReadLimits(limits);
        // The budgets are those of a container read; an empty file makes none.
        m_reader.OpenObjectStream(m_memory, tiles, CDbFileReader::kReadForHosts);
    }
    // Reads the first tag and hands the reader to the block reader.
    template <class F>
    auto Read(F read) {
        // The block readers start after their opening tag, so it has to be consumed here first.
        // The stream is not rewound, so a block object serves for one read.
        m_reader.ReadTag();
        return read(m_reader);
    }
    CDbFileReader& Reader() { return m_reader; }

private:
    // Declaration order matters: m_memory is built from the data of m_bytes, and m_reader from
    // m_memory. Reordering these would construct one from a member that does not exist yet.
    Bytes m_bytes;
    CMemInputChannel m_memory;
    CDbFileReader m_reader;
};

// Returns 0 when nothing is thrown, so a comparison with an error code also fails if a malformed
// block is read successfully. Exceptions of other types pass through to the test framework.
template <class F>
uint32_t CodeOf(F work) {
    try {
        work();
    } catch (const EZelErr& error) {
        return error.GetCode();
    }
    return 0;
}

// The callback receives the index of the pixel within the tile. The false flag marks colour data;
// byte tiles for masks are created with true.
TRkPtr<CDbStoredTile> StoredColourTile(uint32_t (*colour)(uint32_t)) {
    return CDbStoredTile::Create(false, CPngFixtureWriter::Deflate(CPngFixtureWriter::ColourTileBytes(colour)));
}

// "IMGv" with the given tile entries ("TMCi" colours unless ids are given).
CObjectStreamWriter ImageBlock(double x, double y, int32_t w, int32_t h, int32_t s, const std::vector<uint32_t>& colours,
                               double xOffset = 0.0, const std::vector<int32_t>& ids = {}) {
    CObjectStreamWriter writer;
    writer.Begin("IMGv").Float("XLCf", x).Float("YLCf", y).Int("WPXi", w).Int("HPXi", h).Int("TSZi", s);
    // A zero offset leaves the field out altogether, so the default case also covers a block
    // without it.
    if (xOffset != 0.0)
        writer.Float("XOFf", xOffset);
    writer.Begin("TILv");
    // The order of entries is the order of grid cells, row by row. The cast lets colours with a
    // high alpha travel as signed integers.
    for (uint32_t colour : colours)
        writer.Int("TMCi", int32_t(colour));
    for (int32_t id : ids)
        writer.Int("TIDi", id);
    // The first End closes the tile list, the second the image block.
    writer.End().End();
    return writer;
}

auto ReadImageOf = [](CDbFileReader& reader) { return reader.ReadImage(); };
auto ReadMaskOf = [](CDbFileReader& reader) { return reader.ReadTiledMask(); };

// 300 x 200 at (10, 20) in tiles of 128: a grid of 3 x 2 from (10, 20) to
// (394, 276); each tile's colour shows where its cell landed.
TEST(TiledImage, GridOfWholeTilesAndTheImageInsideIt) {
    const std::vector<uint32_t> colours = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
    // An offset of 5 moves only the left edge of the bounds, from 10 to 15. The right edge stays
    // at 310 and the tile grid still starts at x = 10, so the same pixel checks hold for both
    // passes.
    for (double offset : {0.0, 5.0}) {
        SCOPED_TRACE(offset);
        CBlockUnderTest block(ImageBlock(10, 20, 300, 200, 128, colours, offset));
        const TRkPtr<CDbImage> image = block.Read(ReadImageOf);
        const IRect bounds = image->GetPixelBounds();
        EXPECT_EQ(bounds.left, offset == 0.0 ? 10 : 15);
        EXPECT_EQ(bounds.top, 20);
        EXPECT_EQ(bounds.right, 310);
        EXPECT_EQ(bounds.bottom, 220);
        // Cell (c, r) covers x from 10 + 128 c, y from 20 + 128 r.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                // Samples 20 pixels inside each cell. The furthest sample is (286, 168), within
                // the last pixel (309, 219), so the clamp matters only if the sizes are changed.
                const int32_t x = std::min(10 + 128 * c + 20, 309), y = std::min(20 + 128 * r + 20, 219);
                EXPECT_EQ(PixelAt(*image, x, y), colours[size_t(r * 3 + c)]) << c << "," << r;
            }
        // Cell (1, 1) starts at 10 + 128 = 138 and 20 + 128 = 148 and has index 1 * 3 + 1 = 4. One
        // step up or left must give a neighbour's colour, which catches a grid shifted by one
        // pixel.
        EXPECT_EQ(PixelAt(*image, 138, 148), colours[4]) << "first pixel of cell (1, 1)";
        EXPECT_EQ(PixelAt(*image, 138, 147), colours[1]) << "last row of cell (1, 0)";
        EXPECT_EQ(PixelAt(*image, 137, 148), colours[3]) << "last column of cell (0, 1)";
    }
}

TEST(TiledImage, StoredTilePixelsLandRowByRowWithStrideOfTheTileSize) {
    // Pixel i of the stored tile is 0xFF000000 + i: with s = 3 the image
    // pixel (x, y) is tile pixel y * 3 + x, not y * 128 + x.
    CDbTileMap tiles;
    tiles[7] = StoredColourTile([](uint32_t i) { return 0xFF000000u + i; });
    CBlockUnderTest block(ImageBlock(0, 0, 3, 3, 3, {}, 0.0, {7}), tiles);
    const TRkPtr<CDbImage> image = block.Read(ReadImageOf);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(*image, x, y), 0xFF000000u + uint32_t(y * 3 + x));
}

TEST(TiledImage, StoredBytesAreArgbBigEndian) {
    CDbTileMap tiles;
    // The four bytes all differ, so swapped channels or a colour scaled by its alpha would change
    // the result.
    tiles[1] = StoredColourTile([](uint32_t) { return 0x80102030u; });
    CBlockUnderTest block(ImageBlock(0, 0, 1, 1, 1, {}, 0.0, {1}), tiles);
    EXPECT_EQ(PixelAt(*block.Read(ReadImageOf), 0, 0), 0x80102030u);
}

TEST(TiledImage, OneColourTileNeedsNoChunk) {
    CBlockUnderTest block(ImageBlock(0, 0, 4, 4, 4, {0xFF0000FF}));
    const TRkPtr<CDbImage> image = block.Read(ReadImageOf);
    EXPECT_EQ(PixelAt(*image, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(*image, 3, 3), 0xFF0000FFu);
}

TEST(TiledImage, RepeatedReferencesShareOneInflatedTile) {
    CDbTileMap tiles;
    tiles[3] = StoredColourTile([](uint32_t i) { return 0xFF000000u | i; });
    CBlockUnderTest block(CObjectStreamWriter().Begin("TILv").Int("TIDi", 3).Int("TIDi", 3).End(), tiles);
    const TRkPtr<IVector> list = block.Read([](CDbFileReader& reader) { return reader.ReadTileList(); });
    ASSERT_EQ(list->GetCount(), 2);
    // Compares the pointers, not the contents: two separately inflated copies would hold equal
    // pixels and still fail here.
    EXPECT_EQ(list->GetAt(0).Get(), list->GetAt(1).Get());
}

TEST(TiledImage, ElementValues) {
    CObjectStreamWriter writer;
    writer.Begin("IMGv").Float("XLCf", 0).Float("YLCf", 0).Int("WPXi", 2).Int("HPXi", 2).Int("TSZi", 2);
    // Opacity is stored in thousandths, so 500 stands for one half.
    writer.Bool("VISb", false).Int("BLDi", 0x1234).Int("OPAi", 500).String("OBNs", u"Bitmap 1");
    writer.Begin("DTAv").Begin("DCEv").String("DCKs", u"Key").String("DCVs", u"Value").End().End();
    writer.Begin("TILv").Int("TMCi", 0x7F00FF00).End().End();
    CBlockUnderTest block(writer);
    const TRkPtr<CDbImage> image = block.Read(ReadImageOf);
    EXPECT_FALSE(image->IsVisible());
    EXPECT_EQ(image->GetBlendMode(), 0x34) << "the low byte";
    EXPECT_EQ(image->GetOpacity(), 128) << "0.5 x 255 = 127.5, away from zero";
    ASSERT_TRUE(image->GetName());
    EXPECT_EQ(std::u16string(image->GetName()->View()), u"Bitmap 1");
    ASSERT_TRUE(image->GetDictionary());
    EXPECT_EQ(std::u16string(image->GetDictionary()->GetStringByName(u"Key")->View()), u"Value");

    // This block leaves out visibility, opacity and dictionary, so the checks below show what the
    // reader fills in.
    CBlockUnderTest plain(ImageBlock(0, 0, 1, 1, 1, {0xFF000000}));
    const TRkPtr<CDbImage> defaults = plain.Read(ReadImageOf);
    EXPECT_TRUE(defaults->IsVisible());
    EXPECT_EQ(defaults->GetOpacity(), 255);
    EXPECT_TRUE(defaults->GetDictionary()) << "an absent dictionary is an empty one";
}

TEST(TiledImage, MalformedBlocksFail) {
    CDbTileMap byteTiles;
    // 65,536 bytes is also the length of a colour tile, 128 x 128 pixels of 4 bytes. The length
    // therefore cannot give the mismatch away; only the kind flag can.
    byteTiles[1] = CDbStoredTile::Create(true, CPngFixtureWriter::Deflate(Bytes(65536, 3)));
    // Several cases are wrong in one respect only. In the 32-bit range case, 4000 / 4 = 1000 tiles
    // is the right count, but 2147483000 + 4000 exceeds 2147483647.
    const struct {
        CObjectStreamWriter block;
        CDbTileMap tiles;
        const char* why;
    } cases[] = {
        {ImageBlock(10, 20, 300, 200, 128, std::vector<uint32_t>(5, 0xFF000000)), {}, "5 tiles where the grid needs 6"},
        {ImageBlock(10, 20, 300, 200, 128, std::vector<uint32_t>(7, 0xFF000000)), {}, "7 tiles"},
        {ImageBlock(0, 0, 4, 4, 0, {0xFF000000}), {}, "tile size 0"},
        {ImageBlock(0, 0, 4, 4, -1, {0xFF000000}), {}, "negative tile size"},
        {ImageBlock(0, 0, 129, 1, 129, {0xFF000000}), {}, "tile size 129 reads past a tile"},
        {ImageBlock(0, 0, 0x7FFFFFFF, 1, 0x7FFFFFFF, {0xFF000000}), {}, "tile size 2^31 - 1 with one tile"},
        {ImageBlock(0, 0, 0, 4, 4, {0xFF000000}), {}, "empty image"},
        {ImageBlock(0, 0, 4, 4, 4, {}, 0.0, {9}), {}, "unknown tile id"},
        {ImageBlock(0, 0, 4, 4, 4, {}, 0.0, {1}), byteTiles, "a byte tile in a bitmap"},
        {ImageBlock(2147483000.0, 0, 4000, 4, 4, std::vector<uint32_t>(1000, 0)), {}, "grid past the 32-bit range"},
        {CObjectStreamWriter().Begin("IMGv").Float("XLCf", 0).Float("YLCf", 0).Int("WPXi", 1).Int("HPXi", 1).End(), {},
         "no tile size or tile list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CBlockUnderTest block(c.block, c.tiles);
        EXPECT_EQ(CodeOf([&] { block.Read(ReadImageOf); }), kDatabaseError);
    }
}

// A few hundred bytes of references to one tile describe 20,000 x 20,000
// pixels (1.6 GB): refused by the pixel limit before any pixel is made.
TEST(TiledImage, PixelLimitRefusesHugeBitmapsFromFewBytes) {
    CDbTileMap tiles;
    tiles[1] = StoredColourTile([](uint32_t) { return 0xFF00FF00u; });
    // Rounds up to 157 tiles a side, so 157 * 157 = 24,649 references match the grid and the read
    // is not refused for a wrong tile count.
    const int32_t across = (20000 + 127) / 128;
    CBlockUnderTest block(ImageBlock(0, 0, 20000, 20000, 128, {}, 0.0, std::vector<int32_t>(size_t(across * across), 1)),
                          tiles);
    // Caught by hand instead of through CodeOf, because a wrong tile count gives the same code.
    // Only the word "limit" in the message shows which check refused the block.
    try {
        block.Read(ReadImageOf);
        FAIL() << "the bitmap was made";
    } catch (const EZelErr& error) {
        EXPECT_EQ(error.GetCode(), kDatabaseError);
        ASSERT_TRUE(error.GetInfo());
        EXPECT_NE(std::u16string(error.GetInfo()->View()).find(u"limit"), std::u16string::npos);
    }
}

TEST(TiledImage, DamagedStoredTileFailsWhenUsed) {
    const struct {
        Bytes data;
        const char* why;
    } cases[] = {
        {Bytes{1, 2, 3, 4, 5}, "not zlib data"},
        {CPngFixtureWriter::Deflate(Bytes(1000, 1)), "inflates to 1,000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CDbTileMap tiles;
        // Creating the tile lies outside CodeOf, so damaged data must be accepted here and refused
        // only by the read. The second case is valid zlib data but too short, and fails although
        // the image needs just one pixel.
        tiles[1] = CDbStoredTile::Create(false, c.data);
        CBlockUnderTest block(ImageBlock(0, 0, 1, 1, 1, {}, 0.0, {1}), tiles);
        EXPECT_EQ(CodeOf([&] { block.Read(ReadImageOf); }), kNotMyType);
    }
}

// Counterpart of ImageBlock for masks: entries are single mask values or tile ids, and the block
// carries no position.
CObjectStreamWriter MaskBlock(int32_t w, int32_t h, int32_t s, const std::vector<int32_t>& values,
                              const std::vector<int32_t>& ids = {}) {
    CObjectStreamWriter writer;
    writer.Begin("MSKv").Int("WPXi", w).Int("HPXi", h).Int("TSZi", s).Begin("TILv");
    for (int32_t value : values)
        writer.Int("TMMi", value);
    for (int32_t id : ids)
        writer.Int("TIDi", id);
    writer.End().End();
    return writer;
}

// 100 x 100 in tiles of 64: 2 x 2 cells, tile r * 2 + c at (64 c, 64 r).
TEST(TiledMask, CellsInRowOrder) {
    CBlockUnderTest block(MaskBlock(100, 100, 64, {10, 20, 30, 40}));
    const TRkPtr<CDbMask> mask = block.Read(ReadMaskOf);
    const IRect bounds = mask->GetBounds();
    EXPECT_EQ(bounds.right, 100);
    EXPECT_EQ(bounds.bottom, 100);
    // First and last pixel of each cell. Cells in the right column and bottom row are cut at 100,
    // so their last pixel has a 99 in it.
    const struct { int32_t x, y; uint8_t want; } points[] = {{0, 0, 10}, {63, 63, 10}, {64, 0, 20}, {99, 63, 20},
                                                           {0, 64, 30}, {63, 99, 30}, {64, 64, 40}, {99, 99, 40}};
    for (const auto& p : points) {
        // Zero is none of the wanted values, so a call that leaves the buffer untouched fails the
        // check.
        uint8_t value = 0;
        mask->GetValues(IRect{p.x, p.y, p.x + 1, p.y + 1}, &value, 1);
        EXPECT_EQ(value, p.want) << p.x << "," << p.y;
    }
}

TEST(TiledMask, StoredByteTileRowsHaveStrideOfTheTileSize) {
    CDbTileMap tiles;
    Bytes content(65536);
    // Neighbouring values differ, which exposes a wrong stride. Pixel (0, 1) must be byte 5, value
    // 66; a stride of 256 would fetch byte 256, value 1.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 13 + 1);
    tiles[5] = CDbStoredTile::Create(true, CPngFixtureWriter::Deflate(content));
    CBlockUnderTest block(MaskBlock(5, 4, 5, {}, {5}), tiles);
    const TRkPtr<CDbMask> mask = block.Read(ReadMaskOf);
    uint8_t values[20];
    mask->GetValues(IRect{0, 0, 5, 4}, values, 5);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(values[i], uint8_t(i * 13 + 1)) << i;
}

TEST(TiledMask, MalformedBlocksFail) {
    // In the two wrapping cases the list holds exactly the wrapped number of tiles, one and none,
    // so a count multiplied in 32 bits would accept them.
    const struct {
        CObjectStreamWriter block;
        const char* why;
    } cases[] = {
        {MaskBlock(100, 100, 64, {1, 2, 3}), "3 tiles where 4 are needed"},
        {MaskBlock(100, 100, 257, {1}), "tile size 257"},
        {MaskBlock(100, 100, 0, {1}), "tile size 0"},
        {MaskBlock(0, 100, 64, {1}), "no width"},
        {MaskBlock(0x7FFFFFFF, 0x7FFFFFFF, 1, {1}), "(2^31 - 1)^2 tiles, which wraps to 1 in 32 bits"},
        {MaskBlock(1 << 24, 1 << 24, 256, {}), "65,536^2 tiles, which wraps to 0 in 32 bits"},
        {MaskBlock(4, 4, 4, {}, {42}), "unknown tile id fails instead of reading as no mask"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CBlockUnderTest block(c.block);
        EXPECT_EQ(CodeOf([&] { block.Read(ReadMaskOf); }), kDatabaseError);
    }
    // Count and size are right here; only the entry kind is wrong. MaskBlock cannot write a colour
    // entry, so the block is built by hand.
    CObjectStreamWriter colourInMask;
    colourInMask.Begin("MSKv").Int("WPXi", 1).Int("HPXi", 1).Int("TSZi", 1).Begin("TILv").Int("TMCi", 1).End().End();
    CBlockUnderTest block(colourInMask);
    EXPECT_EQ(CodeOf([&] { block.Read(ReadMaskOf); }), kDatabaseError);
}

TEST(TiledMask, DocumentMaskIsMovedToItsFlooredCorner) {
    CObjectStreamWriter writer;
    // The negative value tells flooring from truncation: -2.2 must become -3, not -2. With a 4 x 2
    // mask the far corner is then (7, -1).
    writer.Begin("MJPv").Float("LFTf", 3.7).Float("TOPf", -2.2);
    // The finished mask block is inserted as raw bytes inside the still open outer block. Building
    // the string from a range keeps any zero bytes.
    const Bytes mask = MaskBlock(4, 2, 4, {200}).Get();
    writer.Raw(std::string(mask.begin(), mask.end())).End();
    CBlockUnderTest block(writer);
    const TRkPtr<CDbMask> moved = block.Read([](CDbFileReader& reader) { return reader.ReadDocumentMask(); });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->GetBounds().left, 3);
    EXPECT_EQ(moved->GetBounds().top, -3);
    EXPECT_EQ(moved->GetBounds().right, 7);
    EXPECT_EQ(moved->GetBounds().bottom, -1);

    // A document mask block without a mask inside must raise an error, not return null.
    CBlockUnderTest missing(CObjectStreamWriter().Begin("MJPv").Float("LFTf", 1).End());
    EXPECT_EQ(CodeOf([&] { missing.Read([](CDbFileReader& reader) { return reader.ReadDocumentMask(); }); }),
              kDatabaseError);
}

}  // namespace
