/*
 * Checks a buffer of pixels cut into tiles: how the tiles are sized, how walks deliver runs, and
 * how fills, block transfers and copies change pixels while handles share storage. Many tests
 * first let CCoordinateWriter give pixels a value made from their position, which also ends the
 * solid state of the tiles it touches. GetPixel, a recording reader or CopyPixelsOut then shows
 * which pixels changed, moved or stayed. Rectangles are half-open, so right and bottom are the
 * first coordinates outside.
 */
#include "raster/pixel_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "framework/core/errors.h"
#include "raster/pixel_test_support.h"
#include "raster/rect_utils.h"

namespace {

// Writes pixel (x, y) = x * 65536 + y over every run.
class CCoordinateWriter : public TPixelWriter {
public:
    // Pixel (600, 4) becomes 600 * 65536 + 4 = 39321604. Negative coordinates wrap as unsigned
    // values, and the expectations use the same formula, so they still match. No old pixel is
    // read, which is what lets this writer serve OverwritePixels as well as ModifyPixels.
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override {
        ++calls;
        for (int32_t y = run.top; y < run.bottom; ++y)
            for (int32_t x = run.left; x < run.right; ++x)
                *UPixels::ElementAt(first, rowBytes, x - run.left, y - run.top) =
                    uint32_t(x) * 65536u + uint32_t(y);
        return true;
    }
    // Counts runs, one per tile touched, so tests can tell how many tiles a walk reached.
    int calls = 0;
};

TEST(PixelBufferTiling, FollowsTheWidthAndAreaRule) {
    // The cases follow one pattern: the tile width is the smaller of the width and 500, and the
    // tile height is the smaller of the height and 250000 / tile width, rounded down. A width of
    // 300 gives 833 rows per tile, so 2000 rows need 3 tiles. The last case is 1200 x 900 and
    // shows that only the size counts, not the origin.
    constexpr struct {
        IRect rect;
        uint32_t tileWidth, tileHeight;
        int32_t columns, rows;
    } kCases[] = {
        {{0, 0, 1000, 800}, 500, 500, 2, 2},
        {{0, 0, 300, 2000}, 300, 833, 1, 3},
        {{0, 0, 1, 300000}, 1, 250000, 1, 2},
        {{0, 0, 1, 1}, 1, 1, 1, 1},
        {{0, 0, 499, 10}, 499, 10, 1, 1},
        {{0, 0, 500, 501}, 500, 500, 1, 2},
        {{0, 0, 501, 1}, 500, 1, 2, 1},
        {{-5, -7, 1195, 893}, 500, 500, 3, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.rect.right << "x" << c.rect.bottom);
        const CPixelBuffer buffer(c.rect, 0);
        EXPECT_EQ(buffer.GetTileWidth(), c.tileWidth);
        EXPECT_EQ(buffer.GetTileHeight(), c.tileHeight);
        EXPECT_EQ(buffer.GetTileColumns(), c.columns);
        EXPECT_EQ(buffer.GetTileRows(), c.rows);
        // The first tile holds its full tile area even when later tiles are cut by the bounds.
        EXPECT_EQ(buffer.GetTile(0, 0).pixelCount, c.tileWidth * c.tileHeight);
    }
}

TEST(PixelBufferTiling, EmptyRectanglesHaveNoTiles) {
    // One side of zero is enough: the second rectangle is 100 high but has no width.
    constexpr IRect kCases[] = {{0, 0, 0, 0}, {5, 5, 5, 100}, kEmptyIRect};
    for (const IRect& rect : kCases) {
        const CPixelBuffer buffer(rect, 0);
        EXPECT_TRUE(buffer.IsEmpty());
        EXPECT_EQ(buffer.GetTileColumns(), 0);
        EXPECT_EQ(buffer.GetTileRows(), 0);
        EXPECT_THROW(buffer.GetTile(0, 0), EOutOfBounds);
        CRecordingReader reader;
        // The walk rectangle contains the first two cases' coordinates, so the missing runs come
        // from the buffer being empty, not from clipping.
        buffer.VisitPixels({-100, -100, 100, 100}, reader);
        EXPECT_TRUE(reader.runs.empty());
    }
    const CPixelBuffer empty;
    EXPECT_TRUE(SameRect(empty.GetBounds(), {0, 0, 0, 0}));
}

// In 32 bits the first width would wrap to -1 and the second product to 0, both of which could
// pass for small. The cap is 65536 x 16384 = 2^30 pixels; one more row makes 2^30 + 65536 and is
// refused.
TEST(PixelBufferTiling, RefusesAbsurdSizesInsteadOfWrapping) {
    // Widths or products that wrap 32 bits must not give a small buffer.
    constexpr IRect kCases[] = {
        {INT32_MIN, 0, INT32_MAX, 1},     // width 2^32 - 1
        {0, 0, 65536, 65536},             // 2^32 pixels
        {0, 0, 1 << 16, (1 << 14) + 1},   // just above the cap
    };
    for (const IRect& rect : kCases)
        EXPECT_THROW(CPixelBuffer(rect, 0), EOutOfMem);
    // At the cap a solid buffer costs only its tile records.
    const CPixelBuffer largest({0, 0, 1 << 16, 1 << 14}, 7);
    // The last pixel lies in the last tile, so the grid has to reach the far corner.
    EXPECT_EQ(largest.GetPixel((1 << 16) - 1, (1 << 14) - 1), 7u);
}

TEST(PixelBufferVisit, FreshBufferGivesOneUniformRunPerTileInRowOrder) {
    // The grid starts at the bounds' corner, not at multiples of 500: from (10, 20) the seams lie
    // at x = 510 and y = 520. The second row of tiles is cut after 300 rows by the bottom at 820.
    const CPixelBuffer buffer({10, 20, 1010, 820}, 0x12345678);
    CRecordingReader reader;
    buffer.VisitPixels({0, 0, 5000, 5000}, reader);
    const IRect expected[] = {{10, 20, 510, 520}, {510, 20, 1010, 520},
                              {10, 520, 510, 820}, {510, 520, 1010, 820}};
    ASSERT_EQ(reader.runs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SameRect(reader.runs[i].rect, expected[i]));
        EXPECT_TRUE(reader.runs[i].uniform);
        EXPECT_EQ(reader.runs[i].first, nullptr);
        EXPECT_EQ(reader.runs[i].rowBytes, 0u);
        EXPECT_EQ(reader.runs[i].value, 0x12345678u);
    }
}

TEST(PixelBufferVisit, WrittenTileGivesAddressedRunWithTransparentWhiteValue) {
    CPixelBuffer buffer({0, 0, 1000, 10}, 0);
    CCoordinateWriter writer;
    // Lies wholly in the second tile, columns 500 to 999, so one run is enough and the first tile
    // stays solid.
    buffer.ModifyPixels({600, 3, 700, 5}, writer);
    EXPECT_EQ(writer.calls, 1);
    CRecordingReader reader;
    // Straddles the seam at 500: columns 498 and 499 come from the solid tile, 500 to 601 from the
    // written one.
    buffer.VisitPixels({498, 4, 602, 6}, reader);
    ASSERT_EQ(reader.runs.size(), 2u);
    EXPECT_TRUE(reader.runs[0].uniform);
    EXPECT_TRUE(SameRect(reader.runs[0].rect, {498, 4, 500, 6}));
    const RecordedRun& run = reader.runs[1];
    EXPECT_FALSE(run.uniform);
    // A run with an address carries this fixed value whatever its pixels hold; here they are
    // coordinates and zeros.
    EXPECT_EQ(run.value, 0x00FFFFFFu);
    // The row length is that of the tile, 500 pixels or 2000 bytes, not of the run, which is 102
    // pixels wide. Stepping by the run's width would land in the wrong row.
    EXPECT_EQ(run.rowBytes, 500u * 4);
    EXPECT_TRUE(SameRect(run.rect, {500, 4, 602, 6}));
    // Pixel (601, 4) is one pixel right of (600, 4) in the run's first row.
    EXPECT_EQ(*UPixels::ElementAt(run.first, run.rowBytes, 101, 0), 601u * 65536 + 4);
    EXPECT_EQ(*UPixels::ElementAt(run.first, run.rowBytes, 100, 1), 0u);  // (600, 5) untouched
}

TEST(PixelBufferVisit, StopsWhenTheProcessorAnswersFalse) {
    class CStopAtOnce : public TPixelReader {
    public:
        bool Process(const IRect&, const uint32_t*, uint32_t, bool, uint32_t) override {
            ++calls;
            return false;
        }
        int calls = 0;
    } reader;
    // This buffer has four tiles, so a walk that ignored the answer would call four times.
    const CPixelBuffer buffer({0, 0, 1000, 1000}, 0);
    buffer.VisitPixels({0, 0, 1000, 1000}, reader);
    EXPECT_EQ(reader.calls, 1);
}

TEST(PixelBufferPixels, GetPixelRefusesThePixelsPastTheFarEdges) {
    const CPixelBuffer buffer({-3, -2, 5, 4}, 0xAB);
    EXPECT_EQ(buffer.GetPixel(-3, -2), 0xABu);
    EXPECT_EQ(buffer.GetPixel(4, 3), 0xABu);
    // The first two points sit exactly on right and bottom. For the last, INT32_MAX - (-3) does
    // not fit in 32 bits, so a range check that subtracts in int32_t before comparing would
    // overflow.
    constexpr IPoint kOutside[] = {{5, 0}, {0, 4}, {-4, 0}, {0, -3}, {INT32_MAX, INT32_MIN}};
    for (const IPoint& p : kOutside)
        EXPECT_THROW(buffer.GetPixel(p.x, p.y), EOutOfBounds);
}

TEST(PixelBufferSharing, OneWriteDetachesOnlyThatHandleAndThatTile) {
    CPixelBuffer original({0, 0, 1000, 800}, 0xFF0000FF);
    // Give every tile pixel storage, then share the buffer.
    CCoordinateWriter writer;
    // Without this step the tiles would be solid and hold no storage whose sharing could be
    // compared below.
    original.ModifyPixels(original.GetBounds(), writer);
    CPixelBuffer copy(original);
    EXPECT_TRUE(copy.SharesImplementationWith(original));

    // Pixel (700, 600) lies in column 1, row 1 of the 500 x 500 tiles.
    copy.FillRect({700, 600, 701, 601}, 0xDEADBEEF);
    EXPECT_FALSE(copy.SharesImplementationWith(original));
    EXPECT_EQ(copy.GetPixel(700, 600), 0xDEADBEEFu);
    EXPECT_EQ(original.GetPixel(700, 600), 700u * 65536 + 600);
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 2; ++column) {
            SCOPED_TRACE(column + 2 * row);
            const bool written = column == 1 && row == 1;
            // Sharing has two levels. The write gives the copy an implementation of its own, yet
            // the three tiles it did not touch still share their pixel storage with the original;
            // only the written tile is duplicated.
            EXPECT_EQ(copy.GetTile(column, row).storage.SharesWith(original.GetTile(column, row).storage),
                      !written);
        }
}

// A writer that writes every pixel may get fresh storage for whole tiles:
// what it writes must come out everywhere, the shared original keep its
// pixels, and a tile it covers only in part keep the pixels around the run.
TEST(PixelBufferModify, OverwritingWalkWritesEveryPixelAndLeavesTheSharedOriginal) {
    CPixelBuffer original({0, 0, 1000, 800}, 0xFF0000FF);
    CCoordinateWriter writer;
    original.ModifyPixels(original.GetBounds(), writer);
    // Tiles of 500 x 500: the bottom row of tiles is cut by the bounds.
    CPixelBuffer copy(original);
    CCoordinateWriter again;
    // The rectangle spans all four tiles, the bottom two only for their 300 visible rows, and each
    // must still end up with storage of its own.
    copy.OverwritePixels({0, 0, 1000, 800}, again);
    EXPECT_EQ(again.calls, 4);
    for (int32_t column = 0; column < 2; ++column) {
        EXPECT_FALSE(copy.GetTile(column, 0).storage.SharesWith(original.GetTile(column, 0).storage));
        EXPECT_FALSE(copy.GetTile(column, 1).storage.SharesWith(original.GetTile(column, 1).storage));
    }
    // Steps of 7 and 13 sample the area at varying places in the tiles instead of reading all
    // 800000 pixels. Both buffers hold the same formula, so it is the sharing checks above that
    // prove separation; these prove that no pixel was left unwritten.
    for (int32_t y = 0; y < 800; y += 7)
        for (int32_t x = 0; x < 1000; x += 13) {
            ASSERT_EQ(copy.GetPixel(x, y), uint32_t(x) * 65536u + uint32_t(y));
            ASSERT_EQ(original.GetPixel(x, y), uint32_t(x) * 65536u + uint32_t(y));
        }

    // Solid tiles and a run inside one tile: the colour stays around it.
    CPixelBuffer solid({0, 0, 1000, 800}, 0xFF0000FF);
    CCoordinateWriter inner;
    // Cuts through two tiles, columns 100 to 499 of the first and 500 to 599 of the second. The
    // pixels read below just left of and just under the run would differ if fresh storage were
    // handed out without the old colour.
    solid.OverwritePixels({100, 100, 600, 200}, inner);
    EXPECT_EQ(solid.GetPixel(100, 100), 100u * 65536 + 100);
    EXPECT_EQ(solid.GetPixel(599, 199), 599u * 65536 + 199);
    EXPECT_EQ(solid.GetPixel(99, 100), 0xFF0000FFu);
    EXPECT_EQ(solid.GetPixel(100, 200), 0xFF0000FFu);
    EXPECT_EQ(solid.GetPixel(999, 799), 0xFF0000FFu);
    // A whole tile of a solid buffer is written in full.
    CCoordinateWriter whole;
    solid.OverwritePixels({500, 0, 1000, 500}, whole);
    EXPECT_EQ(solid.GetPixel(500, 0), 500u * 65536);
    EXPECT_EQ(solid.GetPixel(999, 499), 999u * 65536 + 499);
    // One row below the rectangle begins the next tile, which no walk has reached.
    EXPECT_EQ(solid.GetPixel(999, 500), 0xFF0000FFu);
}

// The fill processor through a write walk, with the stores chosen from the
// rectangle and with each kind forced: the rectangle's pixels take the
// colour and every other keeps its own, over rectangles covering whole
// tiles, cutting them, reaching past the bounds and starting at odd pixels.
TEST(PixelBufferModify, FillProcessorWritesTheRectangleWithEitherStores) {
    // 1440 x 1300 pixels from an odd, negative corner, which makes three columns and three rows of
    // tiles, the last ones cut.
    const IRect bounds = {-37, 11, 1403, 1311};
    CPixelBuffer original(bounds, 0);
    CCoordinateWriter writer;
    original.ModifyPixels(bounds, writer);
    const int64_t width = URect::Width(bounds), height = URect::Height(bounds);
    std::mt19937 random(82);
    for (int trial = 0; trial < 14; ++trial) {
        IRect rect;
        if (trial == 0) {
            rect = bounds;
        } else if (trial == 1) {
            // Reaches past all four sides; ModifyPixels clips this, where FillRect would throw.
            rect = {bounds.left - 5, bounds.top - 9, bounds.right + 3, bounds.bottom + 1};
        } else {
            std::uniform_int_distribution<int32_t> x(bounds.left - 20, bounds.right + 20);
            std::uniform_int_distribution<int32_t> y(bounds.top - 20, bounds.bottom + 20);
            const int32_t x0 = x(random), x1 = x(random), y0 = y(random), y1 = y(random);
            // The + 1 keeps the rectangle non-empty when two draws coincide: 30 and 30 give 30 to
            // 31. Draws go up to 20 pixels outside, so a rectangle may even miss the buffer, and
            // then no pixel may change.
            rect = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
        }
        // Every third trial uses a colour whose four bytes are equal, the others a drawn one, so
        // fills of both kinds are covered.
        const uint32_t colour = trial % 3 == 0 ? 0x5A5A5A5Au : uint32_t(random());
        SCOPED_TRACE(trial);
        // Only this processor receives the rectangle and can pick its stores from the size; the
        // next two have the kind fixed for them.
        CFillPixelsProcessor chosen(rect, colour);
        CFillPixelsProcessor cached(colour, UMem::FillStores::kCached);
        CFillPixelsProcessor streamed(colour, UMem::FillStores::kStreaming);
        for (TPixelWriter* fill : {static_cast<TPixelWriter*>(&chosen), static_cast<TPixelWriter*>(&cached),
                                   static_cast<TPixelWriter*>(&streamed)}) {
            // A fresh copy per processor puts the coordinates back, so a fill cannot pass on the
            // strength of the one before it.
            CPixelBuffer buffer(original);
            buffer.ModifyPixels(rect, *fill);
            std::vector<uint32_t> out(size_t(width * height));
            buffer.CopyPixelsOut(bounds, out.data(), uint32_t(width * 4));
            int64_t wrong = 0;
            for (int32_t py = bounds.top; py < bounds.bottom; ++py)
                for (int32_t px = bounds.left; px < bounds.right; ++px) {
                    // The unclipped rectangle can be used here because px and py already stay
                    // within the bounds.
                    const bool inside = px >= rect.left && px < rect.right && py >= rect.top && py < rect.bottom;
                    const uint32_t want = inside ? colour : uint32_t(px) * 65536u + uint32_t(py);
                    // Adds 1 for a wrong pixel, so a broken fill gives one failure with a count
                    // rather than up to 1872000 messages.
                    wrong += out[size_t((py - bounds.top) * width + (px - bounds.left))] != want;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(PixelBufferSharing, AssignedHandleSeesNoLaterWriteOfTheOther) {
    CPixelBuffer a({0, 0, 10, 10}, 1);
    CPixelBuffer b;
    b = a;
    a.FillRect({0, 0, 1, 1}, 2);
    EXPECT_EQ(b.GetPixel(0, 0), 1u);
    b = b;  // self-assignment keeps the pixels
    EXPECT_EQ(b.GetPixel(5, 5), 1u);
    // Swap exchanges the contents: a now shows the value 1 that b had kept, and b the 2 written
    // through a.
    a.Swap(b);
    EXPECT_EQ(a.GetPixel(0, 0), 1u);
    EXPECT_EQ(b.GetPixel(0, 0), 2u);
}

// What counts is the visible part of a tile. Filling (500, 500) to (1000, 800) covers 300 of the
// last tile's 500 rows, but the others lie outside the bounds, so the tile turns solid. In the
// solid cases the untouched pixel belongs to a neighbouring tile, in the others to the same tile
// just beside the fill.
TEST(PixelBufferFill, PartialFillLeavesTheOldValueAndWholeFillMakesTheTileSolid) {
    // 1000 x 800: tiles {0..500} x {0..500}, edge tiles reach past the bounds.
    constexpr struct {
        IRect fill;
        int32_t column, row;
        bool solid;
        IPoint untouched;
        const char* why;
    } kCases[] = {
        {{0, 0, 499, 500}, 0, 0, false, {499, 0}, "one column short"},
        {{0, 0, 500, 500}, 0, 0, true, {500, 0}, "the whole tile"},
        {{500, 500, 1000, 800}, 1, 1, true, {499, 500}, "an edge tile up to the far edges"},
        {{500, 500, 1000, 799}, 1, 1, false, {500, 799}, "an edge tile one row short"},
        {{1, 0, 500, 500}, 0, 0, false, {0, 0}, "not from the tile's corner"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CPixelBuffer buffer({0, 0, 1000, 800}, 0x0A0A0A0A);
        CCoordinateWriter writer;
        buffer.ModifyPixels(buffer.GetBounds(), writer);  // nothing solid any more
        buffer.FillRect(c.fill, 0x55);
        const CPixelBufferTile& tile = buffer.GetTile(c.column, c.row);
        EXPECT_EQ(tile.IsSolid(), c.solid);
        // A tile that turns solid must also give up its storage, since its colour alone now
        // describes it.
        EXPECT_EQ(tile.storage.IsEmpty(), c.solid);
        EXPECT_EQ(buffer.GetPixel(c.fill.left, c.fill.top), 0x55u);
        EXPECT_EQ(buffer.GetPixel(c.fill.right - 1, c.fill.bottom - 1), 0x55u);
        const IPoint p = c.untouched;
        EXPECT_EQ(buffer.GetPixel(p.x, p.y), uint32_t(p.x) * 65536u + uint32_t(p.y));
    }
}

TEST(PixelBufferFill, PartialFillOfASolidTileKeepsItsColourAround) {
    CPixelBuffer buffer({0, 0, 20, 20}, 0x0A0A0A0A);
    // A solid tile has no pixels to change, so it first needs storage holding its colour
    // everywhere; the neighbour and the last corner read below show that it was filled.
    buffer.FillRect({5, 5, 6, 6}, 0x55);
    EXPECT_FALSE(buffer.GetTile(0, 0).IsSolid());
    EXPECT_EQ(buffer.GetPixel(5, 5), 0x55u);
    EXPECT_EQ(buffer.GetPixel(6, 5), 0x0A0A0A0Au);
    EXPECT_EQ(buffer.GetPixel(19, 19), 0x0A0A0A0Au);
}

TEST(PixelBufferFill, EmptyRectangleDoesNothingEvenOutsideAndOutsideOneThrows) {
    CPixelBuffer buffer({0, 0, 10, 10}, 3);
    const CPixelBuffer shared(buffer);
    // No width, so nothing is done, although the position lies outside; the test for emptiness
    // must come before the one for bounds.
    buffer.FillRect({100, 100, 100, 200}, 9);
    buffer.FillRect(kEmptyIRect, 9);
    EXPECT_TRUE(buffer.SharesImplementationWith(shared));  // not even detached
    EXPECT_THROW(buffer.FillRect({5, 5, 11, 6}, 9), EOutOfBounds);
    EXPECT_THROW(buffer.FillRect({-1, 0, 1, 1}, 9), EOutOfBounds);
    // The refused fills must not have separated the handles either, so the bounds have to be
    // checked before detaching.
    EXPECT_TRUE(buffer.SharesImplementationWith(shared));
    EXPECT_EQ(buffer.GetPixel(5, 5), 3u);
}

TEST(PixelBufferModify, RectangleOutsideTheBoundsDetachesNothing) {
    CPixelBuffer buffer({0, 0, 10, 10}, 3);
    const CPixelBuffer shared(buffer);
    CCoordinateWriter writer;
    // Starts at x = 10, the first column outside, so the clipped rectangle is empty. Unlike
    // FillRect, the walk does not throw here.
    buffer.ModifyPixels({10, 0, 20, 10}, writer);
    EXPECT_EQ(writer.calls, 0);
    EXPECT_TRUE(buffer.SharesImplementationWith(shared));
}

TEST(PixelBufferBlocks, SetAndCopyOutRoundTripAcrossTiles) {
    CPixelBuffer buffer({-100, 0, 900, 600}, 0);
    // The grid starts at x = -100, which puts the seams at x = 400 and y = 500, both inside this
    // rectangle.
    const IRect rect = {350, 450, 460, 560};  // crosses all four tiles
    const uint32_t rowPixels = 113;            // rows longer than the rectangle
    std::vector<uint32_t> block(rowPixels * 110);
    // Multiplying by an odd number and keeping 32 bits gives distinct indices distinct values, so
    // a pixel from the wrong place cannot match by chance.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint32_t(i * 2654435761u);
    buffer.SetPixels(rect, block.data(), rowPixels * 4);
    EXPECT_EQ(buffer.GetPixel(350, 450), block[0]);
    // The last pixel of the rectangle is at 109 * 113 + 109 = 12426, reached with the block's row
    // length rather than the rectangle's 110.
    EXPECT_EQ(buffer.GetPixel(459, 559), block[109 * rowPixels + 109]);
    EXPECT_EQ(buffer.GetPixel(349, 450), 0u);

    // The three spare pixels at the end of each row must keep this filler, which shows that
    // CopyPixelsOut writes no further than the rectangle.
    std::vector<uint32_t> out(rowPixels * 110, 0xCCCCCCCC);
    buffer.CopyPixelsOut(rect, out.data(), rowPixels * 4);
    for (uint32_t y = 0; y < 110; ++y)
        for (uint32_t x = 0; x < rowPixels; ++x)
            ASSERT_EQ(out[y * rowPixels + x], x < 110 ? block[y * rowPixels + x] : 0xCCCCCCCC)
                << x << "," << y;
}

TEST(PixelBufferBlocks, CopyOutOfSolidTilesFillsTheBlock) {
    const CPixelBuffer buffer({0, 0, 600, 3}, 0x77);
    std::vector<uint32_t> out(6 * 2, 0);
    // Takes three pixels from each side of the seam at 500, with tight rows of 6 * 4 = 24 bytes.
    // Both tiles are solid and have no pixels to copy from, so their colour itself must be written
    // over the zeros.
    buffer.CopyPixelsOut({497, 1, 503, 3}, out.data(), 24);
    for (uint32_t value : out)
        EXPECT_EQ(value, 0x77u);
}

TEST(PixelBufferBlocks, RefusesBadBlocksAndRectanglesOutside) {
    CPixelBuffer buffer({0, 0, 10, 10}, 0);
    uint32_t block[4 * 10] = {};
    EXPECT_THROW(buffer.SetPixels({0, 0, 4, 4}, nullptr, 16), EBadParam);
    // Four pixels need 16 bytes per row, so 15 is too short; 18 would be long enough but is no
    // multiple of 4.
    EXPECT_THROW(buffer.SetPixels({0, 0, 4, 4}, block, 15), EBadParam);
    EXPECT_THROW(buffer.SetPixels({0, 0, 4, 4}, block, 18), EBadParam);  // not whole pixels
    EXPECT_THROW(buffer.CopyPixelsOut({0, 0, 4, 4}, nullptr, 16), EBadParam);
    EXPECT_THROW(buffer.CopyPixelsOut({0, 0, 4, 4}, block, 12), EBadParam);
    // From here the block is acceptable and the rectangle is not: its right edge is 11 in a buffer
    // ending at 10.
    EXPECT_THROW(buffer.SetPixels({7, 0, 11, 4}, block, 16), EOutOfBounds);
    EXPECT_THROW(buffer.CopyPixelsOut({0, -1, 4, 3}, block, 16), EOutOfBounds);
    buffer.SetPixels({50, 50, 50, 60}, nullptr, 0);  // empty: nothing, no checks
    EXPECT_EQ(buffer.GetPixel(0, 0), 0u);
}

// The processors guard their block themselves, without a buffer around them. In the last case the
// width is 2^32 - 1 pixels, or 2^34 - 4 bytes; cut to 32 bits that is 0xFFFFFFFC, exactly the row
// length passed, so the comparison must be made in a wider type to refuse it.
TEST(PixelBufferBlocks, ProcessorsRefuseRunsOutsideTheirBlock) {
    uint32_t block[4] = {};
    CSetPixelsProcessor setter(block, {0, 0, 2, 2}, 8);
    CCopyPixelsProcessor copier(block, {0, 0, 2, 2}, 8);
    EXPECT_THROW(setter.Process({1, 1, 3, 2}, block, 8), EBadParam);
    EXPECT_THROW(copier.Process({-1, 0, 1, 1}, block, 8, false, 0), EBadParam);
    // Row bytes are compared unsigned: a huge width is never "small enough".
    EXPECT_THROW(CSetPixelsProcessor(block, {INT32_MIN, 0, INT32_MAX, 1}, 0xFFFFFFFC), EBadParam);
}

TEST(PixelBufferCopy, CopiesBetweenBuffersAndKeepsSolidTilesSolid) {
    CPixelBuffer source({0, 0, 1000, 500}, 0x99);
    CCoordinateWriter writer;
    source.ModifyPixels({0, 0, 500, 500}, writer);  // left tile written, right one solid
    CPixelBuffer destination({1000, 0, 2000, 500}, 0);
    // Both grids start at their own left edge, so the seam at 500 in the source meets the one at
    // 1500 in the destination. The solid source tile therefore covers a whole destination tile,
    // which can stay solid and take over its colour.
    destination.CopyToBuffer(source, {0, 0, 1000, 500}, {1000, 0, 2000, 500});
    // The value still names the source position (123, 45), which proves where the pixel came from.
    EXPECT_EQ(destination.GetPixel(1000 + 123, 45), 123u * 65536 + 45);
    EXPECT_EQ(destination.GetPixel(1999, 499), 0x99u);
    EXPECT_FALSE(destination.GetTile(0, 0).IsSolid());
    EXPECT_TRUE(destination.GetTile(1, 0).IsSolid());
}

TEST(PixelBufferCopy, CopyFromItselfReadsThePixelsAsTheyWereBeforeTheCall) {
    // Overlapping rectangles of one buffer, across tiles: a naive copy would
    // read pixels it has already overwritten (or tiles it has replaced).
    CPixelBuffer buffer({0, 0, 1200, 700}, 0);
    CCoordinateWriter writer;
    // Leaves a mix behind: the first tile column fully written, the second in part, and the third
    // solid.
    buffer.ModifyPixels({0, 0, 600, 700}, writer);
    // Shares its tiles with buffer at first, so it is a valid reference only as long as the copy
    // below detaches before writing.
    const CPixelBuffer before(buffer);
    buffer.CopyToBuffer(buffer, {0, 0, 1000, 600}, {100, 50, 1100, 650});
    for (int32_t y = 0; y < 700; y += 7)
        for (int32_t x = 0; x < 1200; x += 11) {
            // Pixel (110, 56), for example, must now hold what (10, 6) held: 10 * 65536 + 6 =
            // 655366. Pixels outside the destination are checked as well and must be unchanged.
            const bool moved = x >= 100 && x < 1100 && y >= 50 && y < 650;
            const uint32_t want = moved ? before.GetPixel(x - 100, y - 50) : before.GetPixel(x, y);
            ASSERT_EQ(buffer.GetPixel(x, y), want) << x << "," << y;
        }
}

TEST(PixelBufferCopy, RefusesUnequalSizesEvenWhenBothAreEmpty) {
    CPixelBuffer a({0, 0, 10, 10}, 0);
    const CPixelBuffer b({0, 0, 10, 10}, 1);
    // Both rectangles are empty, but 5 rows are not 6, so sizes have to be compared before the
    // shortcut for empty copies.
    EXPECT_THROW(a.CopyToBuffer(b, {0, 0, 0, 5}, {0, 0, 0, 6}), EOutOfBounds);
    EXPECT_THROW(a.CopyToBuffer(b, {0, 0, 4, 4}, {0, 0, 4, 5}), EOutOfBounds);
    // Here the sizes agree and the destination ends at 12, past the bounds; the next call does the
    // same with the source, starting at -1.
    EXPECT_THROW(a.CopyToBuffer(b, {0, 0, 4, 4}, {8, 8, 12, 12}), EOutOfBounds);
    EXPECT_THROW(a.CopyToBuffer(b, {-1, 0, 3, 4}, {0, 0, 4, 4}), EOutOfBounds);
    a.CopyToBuffer(b, {0, 0, 0, 5}, {100, 100, 100, 105});  // equal and empty: nothing
    EXPECT_EQ(a.GetPixel(0, 0), 0u);
}

TEST(PixelBufferGeometry, OffsetMovesBoundsAndGridTogether) {
    CPixelBuffer buffer({0, 0, 1000, 10}, 0);
    buffer.FillRect({0, 0, 1, 1}, 5);
    // The pixel written at (0, 0) goes to (-250, 7), and the seam between the tiles from x = 500
    // to x = 250, so the runs below meet at 250. A grid left in place would split them elsewhere.
    buffer.Offset(-250, 7);
    EXPECT_TRUE(SameRect(buffer.GetBounds(), {-250, 7, 750, 17}));
    EXPECT_EQ(buffer.GetPixel(-250, 7), 5u);
    CRecordingReader reader;
    buffer.VisitPixels({0, 0, 1000, 1000}, reader);
    ASSERT_EQ(reader.runs.size(), 2u);
    EXPECT_TRUE(SameRect(reader.runs[0].rect, {0, 7, 250, 17}));
    EXPECT_TRUE(SameRect(reader.runs[1].rect, {250, 7, 750, 17}));
    // The left edge would still fit, but 750 + INT32_MAX does not. The refusal must come before
    // any edge is moved, as the unchanged bounds below show.
    EXPECT_THROW(buffer.Offset(INT32_MAX, 0), EBadParam);
    EXPECT_TRUE(SameRect(buffer.GetBounds(), {-250, 7, 750, 17}));
}

}  // namespace
