/*
 * Writes small PNG pictures with private chunks before and behind the image data and checks what
 * CDbFileReader keeps of them: the object stream it collects, the tiles in its map, and the damage
 * that fails a read. Streams carry a numbered marker and tiles a single colour, so the value read
 * back tells which chunk was used. ReadPng has to succeed first; after that the collected stream
 * can be opened and its tags read in order.
 */
#include <string>

#include <gtest/gtest.h>

#include "framework/containers/vector.h"
#include "reader/png_read_support.h"
#include "support/object_stream_writer.h"

namespace {

constexpr uint32_t kNotMyType = 0x80041419;
constexpr uint32_t kDatabaseError = 0x80041412;

using Chunks = std::vector<CPngFixtureWriter::Chunk>;

Bytes Layered(Chunks before, Chunks after = {}) {
    CPngFixtureWriter png = SmallPicture();
    png.chunksBefore = std::move(before);
    png.chunksAfter = std::move(after);
    return png.Write();
}

Bytes Stream(int32_t marker) { return CObjectStreamWriter().Int("MRKi", marker).Get(); }

CPngFixtureWriter::Chunk StreamOf(const char* type, int32_t marker) { return StreamChunk(type, Stream(marker)); }

// The stream collected, inflated, by the marker it holds.
int32_t CollectedMarker(CDbFileReader& reader) {
    reader.OpenCollectedObjectStream();
    const DbTag tag = reader.ReadTag();
    EXPECT_EQ(tag, MakeDbTag("MRKi"));
    return reader.ReadInt(tag);
}

// The id becomes the key in the reader's tile map, and the lambda ignores its argument so that
// pixel 0 can stand for the whole tile.
CPngFixtureWriter::Chunk ColourTile(int32_t id, uint32_t colour) {
    return {"vkBT", CPngFixtureWriter::TileChunk(id, false, CPngFixtureWriter::ColourTileBytes([colour](uint32_t) { return colour; }))};
}

TEST(PrivateChunks, ObjectStreamPrecedence) {
    // The first two cases hold the same chunks in opposite order and both want marker 2, so the
    // type decides and not the position.
    const struct {
        Chunks before;
        Chunks after;
        int32_t want;
        const char* why;
    } cases[] = {
        {{StreamOf("vkBS", 1), StreamOf("vkTS", 2)}, {}, 2, "vkTS after vkBS wins"},
        {{StreamOf("vkTS", 2), StreamOf("vkBS", 1)}, {}, 2, "vkBS after vkTS is left"},
        {{StreamOf("vkBS", 1), StreamOf("vkBS", 3)}, {}, 1, "of two vkBS the first"},
        {{StreamOf("vkBS", 1)}, {StreamOf("vkTS", 4)}, 4, "a vkTS behind the image data still counts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CPngUnderTest png(Layered(c.before, c.after));
        ASSERT_EQ(png.Read(), 0u);
        EXPECT_EQ(CollectedMarker(png.Reader()), c.want);
    }
}

// Tiles follow the opposite rule to two vkBS streams: the second chunk with id 5 replaces the
// first and the map keeps one entry.
TEST(PrivateChunks, LaterTileOfOneIdWins) {
    CPngUnderTest png(Layered({ColourTile(5, 0xFF111111), ColourTile(5, 0xFF222222), StreamOf("vkBS", 1)}));
    ASSERT_EQ(png.Read(), 0u);
    const CDbTileMap& tiles = png.Reader().GetTileMap();
    ASSERT_EQ(tiles.size(), 1u);
    // GetTile charges the decoded pixels to a budget, here 1 MiB, which leaves ample room for a
    // tile of 65536 bytes.
    CDbMemoryBudget budget(1 << 20, "test");
    EXPECT_EQ(tiles.at(5)->GetTile(budget)->GetPixels()[0], 0xFF222222u);
}

TEST(PrivateChunks, TilesAreKeptOnlyForTheFlagsThatUseThem) {
    const Bytes file = Layered({ColourTile(1, 0xFF000000), StreamOf("vkBS", 1)});
    const struct {
        uint32_t flags;
        size_t tiles;
    } cases[] = {{0x004, 1}, {0x010, 1}, {0x100, 1}, {0x7FFFFCFF, 1}, {0x220, 0}, {0x200, 0}, {0x001, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        CPngUnderTest png(file);
        ASSERT_EQ(png.Read(c.flags), 0u);
        EXPECT_EQ(png.Reader().GetTileMap().size(), c.tiles);
        EXPECT_TRUE(png.Reader().HasObjectStream());
    }
}

// With 0x220 the tiles are not kept, so a bitmap that refers to one fails.
TEST(PrivateChunks, BitmapReferringToSkippedTileFails) {
    CObjectStreamWriter stream;
    stream.Begin("IMGv").Float("XLCf", 0).Float("YLCf", 0).Int("WPXi", 1).Int("HPXi", 1).Int("TSZi", 1);
    // The id 1 named here is that of the tile chunk in the same file, so the outcome depends on
    // whether the flags kept that chunk.
    stream.Begin("TILv").Int("TIDi", 1).End().End();
    const Bytes file = Layered({ColourTile(1, 0xFF00FF00), StreamChunk("vkBS", stream.Get())});
    for (uint32_t flags : {0x220u, 0x004u}) {
        SCOPED_TRACE(flags);
        CPngUnderTest png(file);
        ASSERT_EQ(png.Read(flags), 0u);
        png.Reader().OpenCollectedObjectStream();
        // This consumes the IMGv tag, leaving the reader inside the block where ReadImage starts.
        png.Reader().ReadTag();
        // Reading the file succeeds with both flags; the missing tile shows only when the bitmap
        // is read from the stream.
        if (flags == 0x220u) {
            EXPECT_THROW(png.Reader().ReadImage(), EDatabaseError);
        } else {
            EXPECT_EQ(png.Reader().ReadImage()->GetPixel(0, 0), 0xFF00FF00u);
        }
    }
}

TEST(PrivateChunks, FlagsZeroReadTheFlatPicture) {
    CPngUnderTest png(Layered({ColourTile(1, 0xFF000000), StreamOf("vkBS", 1)}));
    ASSERT_EQ(png.Read(0), 0u);
    EXPECT_FALSE(png.Reader().HasObjectStream());
    EXPECT_TRUE(png.Reader().GetTileMap().empty());
    ASSERT_TRUE(png.Reader().GetFlatImage());
    // This is the SmallPicture formula at x = 1, y = 1, so the ordinary image data was decoded and
    // not the black tile.
    EXPECT_EQ(png.Reader().GetFlatImage()->GetPixel(1, 1), 0xFF000000u | 40 << 16 | 90 << 8 | 7);
}

TEST(PrivateChunks, DamagedChunksFailAsNotOurs) {
    Bytes shortTile(40, 0);
    // The magic is the valid one, so the length of 40 bytes is the one thing wrong with this
    // chunk.
    CPngFixtureWriter::PutU32(shortTile, 0, 0xFACECAFE);
    const struct {
        Chunks chunks;
        const char* why;
    } cases[] = {
        {{{"vkBF", CPngFixtureWriter::HeaderRecord(0xFADECAFF)}}, "header magic"},
        {{{"vkBF", CPngFixtureWriter::HeaderRecord(0xFADECAFE, 71)}}, "header shorter than 72 bytes"},
        {{{"vkBT", CPngFixtureWriter::TileChunk(1, false, Bytes(65536, 0), 0xFACECAFD)}}, "tile magic"},
        {{{"vkBT", shortTile}}, "tile shorter than its 76-byte header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Chunks chunks = c.chunks;
        // A sound stream goes with each damaged chunk, so the failure cannot come from a file
        // without an object stream.
        chunks.push_back(StreamOf("vkBS", 1));
        CPngUnderTest png(Layered(chunks));
        EXPECT_EQ(png.Read(), kNotMyType);
    }
    // A longer header record is accepted: nothing in it is read.
    CPngUnderTest longer(Layered({{"vkBF", CPngFixtureWriter::HeaderRecord(0xFADECAFE, 80)}, StreamOf("vkBS", 1)}));
    EXPECT_EQ(longer.Read(), 0u);
}

// libpng only warns about a damaged ancillary chunk; a damaged private
// chunk fails the document.
TEST(PrivateChunks, CrcOfPrivateChunksIsChecked) {
    const Bytes plain = SmallPicture().Write();
    for (const char* type : {"vkBF", "vkBT", "vkBS", "vkTS"}) {
        SCOPED_TRACE(type);
        // The contents are well formed for each type, which leaves the checksum as the only reason
        // to fail.
        const Bytes data = std::string(type) == "vkBF" ? CPngFixtureWriter::HeaderRecord()
                           : std::string(type) == "vkBT" ? CPngFixtureWriter::TileChunk(1, true, Bytes(65536, 1))
                                                         : CPngFixtureWriter::Deflate(Stream(1));
        // The chunk is inserted into the finished file because its last argument asks for a wrong
        // CRC, which the normal writing path would not give.
        CPngUnderTest png(CPngFixtureWriter::InsertBefore(plain, "IDAT", CPngFixtureWriter::RawChunk(type, data, true)));
        EXPECT_EQ(png.Read(), kNotMyType);
    }
}

TEST(PrivateChunks, UnusedDamagedTileDoesNotFailTheFile) {
    CPngUnderTest png(Layered({{"vkBT", [] {
                                     Bytes data = CPngFixtureWriter::TileChunk(1, false, Bytes(65536, 0));
                                     // Of the 90 bytes 76 are the tile header, so the header
                                     // checks pass and 14 bytes of zlib data remain.
                                     data.resize(90);  // zlib data cut short
                                     return data;
                                 }()},
                               StreamOf("vkBS", 1)}));
    ASSERT_EQ(png.Read(), 0u);
    CDbMemoryBudget budget(1 << 20, "test");
    // Tiles are inflated on demand: the damage passes ReadPng unnoticed and is thrown by the first
    // GetTile.
    EXPECT_THROW(png.Reader().GetTileMap().at(1)->GetTile(budget), ENotMyType);
}

TEST(PrivateChunks, LayeredFileIsReadToItsEnd) {
    const Bytes file = Layered({StreamOf("vkBS", 1)}, {ColourTile(9, 0xFF123456)});
    CPngUnderTest png(file);
    ASSERT_EQ(png.Read(), 0u);
    EXPECT_EQ(png.Reader().GetTileMap().count(9), 1u) << "a tile behind the image data";
    // Cut just after the image data's header: the rest was never needed for
    // the picture, but the file is not whole.
    for (const auto& span : CPngFixtureWriter::Chunks(file))
        if (span.type == "IDAT") {
            // The 8 bytes are the chunk's length and type, so the copy ends before the first byte
            // of image data. The object stream ahead of it is complete, and the read must still
            // report a truncated file.
            CPngUnderTest cut(Bytes(file.begin(), file.begin() + long(span.offset + 8)));
            EXPECT_EQ(cut.Read(), kDatabaseError);
        }
}

}  // namespace
