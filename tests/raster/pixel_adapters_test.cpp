/*
 * Checks how runs of pixels travel between raw memory blocks, tiled buffers and the processors
 * that read or write them. The raw block tests look at clipping and addressing with one block. The
 * source adapter tests walk a destination and, for its runs, hand over the matching part of a
 * source, with CCopyOp recording what arrives and copying it. Its answer travels back through both
 * walks, so a false ends them, while a destination tile the source does not meet just makes no
 * call.
 */
#include "raster/pixel_adapters.h"

#include <gtest/gtest.h>

#include <vector>

#include "raster/pixel_buffer.h"
#include "raster/pixel_test_support.h"

namespace {

// Copies the source run into the destination, counting calls; answers false
// from call number stopAfter on.
class CCopyOp : public TPixelSourceToDestination {
public:
    explicit CCopyOp(int stopAfter = 1 << 30) : m_stopAfter(stopAfter) {}
    bool Process(const IRect& run, const uint32_t* source, uint32_t sourceRowBytes, bool uniform,
                 uint32_t value, uint32_t* destination, uint32_t destinationRowBytes) override {
        runs.push_back({run, source, sourceRowBytes, uniform, value});
        for (int32_t y = run.top; y < run.bottom; ++y)
            for (int32_t x = run.left; x < run.right; ++x) {
                // Both addresses point at the run's top-left pixel, so offsets count from the run
                // and not from the buffer. A uniform run has to be copied from value, as its
                // source address may be null.
                const int64_t dx = x - run.left, dy = y - run.top;
                *UPixels::ElementAt(destination, destinationRowBytes, dx, dy) =
                    uniform ? value : *UPixels::ElementAt(source, sourceRowBytes, dx, dy);
            }
        // The run is recorded and copied before the answer is given, so stopAfter = 1 still writes
        // one run and then stops.
        return int(runs.size()) < m_stopAfter;
    }
    std::vector<RecordedRun> runs;

private:
    int m_stopAfter;
};

// Right and bottom edges are exclusive: the first rectangle ends at (10, 10), where the block
// starts, and the second starts at x = 13, where the block ends. Touching is not overlapping.
TEST(RawBlockVisit, DisjointRectangleMakesNoCall) {
    uint32_t pixels[6] = {};
    const TConstPtrAdapter<> block({10, 10, 13, 12}, pixels, 12);
    CRecordingReader reader;
    block.VisitPixels({0, 0, 10, 10}, reader);
    block.VisitPixels({13, 10, 20, 12}, reader);
    block.VisitPixels(kEmptyIRect, reader);
    EXPECT_TRUE(reader.runs.empty());
}

TEST(RawBlockVisit, OverlapMakesOneCallAtTheClippedCorner) {
    // A 3 x 2 block in rows of 5 pixels (20 bytes).
    uint32_t pixels[10];
    for (uint32_t i = 0; i < 10; ++i)
        pixels[i] = 0xFF000000 | i;
    const TConstPtrAdapter<> block({10, 10, 13, 12}, pixels, 20);
    CRecordingReader reader;
    block.VisitPixels({11, 11, 40, 40}, reader);
    ASSERT_EQ(reader.runs.size(), 1u);
    const RecordedRun& run = reader.runs[0];
    EXPECT_TRUE(SameRect(run.rect, {11, 11, 13, 12}));
    EXPECT_EQ(run.first, pixels + 5 + 1);  // one row of 20 bytes, one pixel of 4
    EXPECT_EQ(run.rowBytes, 20u);
    EXPECT_FALSE(run.uniform);
    EXPECT_EQ(run.value, pixels[6]);
}

// Rows take 16 bytes, or 4 pixels, though the block is 3 wide. Row 2, columns 1 and 2 are
// therefore elements 2 * 4 + 1 = 9 and 10, while element 11 is row padding and must stay 0.
TEST(RawBlockModify, WritesOnlyTheClippedPart) {
    uint32_t pixels[3 * 4] = {};
    TPtrAdapter<> block({0, 0, 3, 3}, pixels, 16);
    const uint32_t source[2] = {7, 8};
    CSetPixelsProcessor setter(source, {1, 2, 3, 3}, 8);
    block.ModifyPixels({1, 2, 3, 3}, setter);
    const uint32_t want[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(pixels[i], want[i]) << i;
}

TEST(SourceAdapter, CombinesEachPixelWithTheSamePixelOfTheDestination) {
    // A raw block straddling two tiles of a 600-wide buffer (tiles 500 wide).
    CPixelBuffer destination({0, 0, 600, 2}, 0x00FFFFFF);
    std::vector<uint32_t> pixels(4 * 2);
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000 + i;
    const TConstPtrAdapter<> source({498, 0, 502, 2}, pixels.data(), 16);
    CCopyOp op;
    UPixels::ProcessSourceIntoDestination(IRect{0, 0, 600, 2}, source, destination, op);
    ASSERT_EQ(op.runs.size(), 2u);  // one per destination tile the block meets
    EXPECT_TRUE(SameRect(op.runs[0].rect, {498, 0, 500, 2}));
    EXPECT_TRUE(SameRect(op.runs[1].rect, {500, 0, 502, 2}));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 496; x < 504; ++x) {
            // The loop goes two pixels past the block on both sides, so a write outside it shows.
            // Inside, (500, 1) maps to element 1 * 4 + 500 - 498 = 6.
            const bool inside = x >= 498 && x < 502;
            EXPECT_EQ(destination.GetPixel(x, y),
                      inside ? pixels[size_t(y * 4 + x - 498)] : 0x00FFFFFFu)
                << x << "," << y;
        }
}

TEST(SourceAdapter, SourceOutsideTheRunLeavesItAndGoesOn) {
    CPixelBuffer destination({0, 0, 1000, 1}, 0x11111111);
    uint32_t pixel = 0xFF00FF00;
    const TConstPtrAdapter<> source({700, 0, 701, 1}, &pixel, 4);
    CCopyOp op;
    UPixels::ProcessSourceIntoDestination(IRect{0, 0, 1000, 1}, source, destination, op);
    // The first tile got no source run, yet the walk went on to the second.
    ASSERT_EQ(op.runs.size(), 1u);
    EXPECT_EQ(destination.GetPixel(700, 0), 0xFF00FF00u);
    EXPECT_EQ(destination.GetPixel(699, 0), 0x11111111u);
    EXPECT_EQ(destination.GetPixel(10, 0), 0x11111111u);
}

TEST(SourceAdapter, SolidSourceTileArrivesAsUniformRunWithoutAddress) {
    const CPixelBuffer source({0, 0, 4, 4}, 0x80402010);
    std::vector<uint32_t> pixels(16, 0);
    TPtrAdapter<> destination({0, 0, 4, 4}, pixels.data(), 16);
    CCopyOp op;
    UPixels::ProcessSourceIntoDestination(IRect{1, 1, 3, 3}, source, destination, op);
    ASSERT_EQ(op.runs.size(), 1u);
    EXPECT_TRUE(op.runs[0].uniform);
    EXPECT_EQ(op.runs[0].first, nullptr);
    EXPECT_EQ(op.runs[0].rowBytes, 0u);
    EXPECT_EQ(op.runs[0].value, 0x80402010u);
    // Element 5 is (1, 1), the run's first pixel: 1 * 4 + 1. Element 0 lies outside the requested
    // rectangle and keeps its 0.
    EXPECT_EQ(pixels[5], 0x80402010u);
    EXPECT_EQ(pixels[0], 0u);
}

TEST(SourceAdapter, FalseOnTheFirstRunStopsBothWalks) {
    // Destination of four tiles, shared with a second handle: tiles the walk
    // never reaches must be neither detached nor written.
    CPixelBuffer destination({0, 0, 1000, 800}, 0x01010101);
    const CPixelBuffer other(destination);
    const CPixelBuffer source({0, 0, 1000, 800}, 0xFFFFFFFF);
    CCopyOp op(1);
    UPixels::ProcessSourceIntoDestination(IRect{0, 0, 1000, 800}, source, destination, op);
    EXPECT_EQ(op.runs.size(), 1u);
    // The one run was written before the stop, so this tile now holds written pixels, while the
    // second handle still reads the old colour at (0, 0).
    EXPECT_FALSE(destination.GetTile(0, 0).IsSolid());
    for (auto [c, r] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
        const CPixelBufferTile& tile = destination.GetTile(c, r);
        EXPECT_TRUE(tile.IsSolid());
        EXPECT_EQ(tile.value, 0x01010101u);
    }
    EXPECT_EQ(destination.GetPixel(600, 0), 0x01010101u);
    EXPECT_EQ(other.GetPixel(0, 0), 0x01010101u);
}

}  // namespace
