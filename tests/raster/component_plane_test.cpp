/*
 * Checks a plane of bytes addressed by absolute coordinates: clipped reads and writes, visiting,
 * copy-on-write, equality, scaled sampling, moving and size limits. Rectangles are half-open, so
 * right and bottom are excluded, and a plane's bounds need not start at zero. Most tests build a
 * small plane, run one operation and compare the whole destination, which checks the bytes that
 * must stay alone as well as those that change. The tests share no state, so they can run in any
 * order.
 */
#include "raster/component_plane.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/core/errors.h"
#include "raster/pixel_test_support.h"

namespace {

// Destinations are filled with this byte before a read. It must differ from the values a test
// expects the read to write, or a skipped byte would look like a written one.
constexpr uint8_t kGuard = 0xA5;

// A plane whose value at (x, y) is (x * 16 + y) & 0xFF.
CCompPlane Numbered(const IRect& rect) {
    // The numbers are written through FillRect, one 1 x 1 rectangle at a time, so the tests that
    // use this helper also depend on FillRect hitting the right cell.
    CCompPlane plane(rect, 0);
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x) {
            // While x and y both lie in 0 to 15, the high nibble is x and the low nibble is y, so
            // a wrong byte tells which cell it came from: (3, 5) gives 53, which is 0x35.
            const uint8_t v = uint8_t(x * 16 + y);
            plane.FillRect({x, y, x + 1, y + 1}, v);
        }
    return plane;
}

TEST(PlaneValues, FilledReadPutsTheOutsideValueAroundTheInside) {
    const CCompPlane plane({0, 0, 4, 4}, 9);
    uint8_t block[6][6];
    std::memset(block, kGuard, sizeof block);
    // The read starts one cell up and left of the plane, so the plane's (0, 0) lands at
    // block[1][1] and its 4 x 4 cells fill indexes 1 to 4 both ways.
    plane.GetValuesFilled({-1, -1, 5, 5}, &block[0][0], 6, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 4;
            EXPECT_EQ(block[y][x], inside ? 9 : 0) << x << "," << y;
        }
}

TEST(PlaneValues, FilledReadCoversEveryBandShape) {
    // Rectangles reaching out of one, two or all sides, or missing the plane.
    constexpr IRect kCases[] = {{2, 2, 9, 5},  {-3, 3, 4, 12}, {1, -2, 8, 9}, {12, 12, 15, 14},
                                {-5, -5, 0, 0}, {3, 3, 5, 5}, {0, 4, 10, 6}};
    // The plane starts at (1, 2) and not at the origin, so code that mixes up absolute and
    // plane-relative coordinates fails. One of the rectangles, {3, 3, 5, 5}, lies wholly inside
    // and needs no filling.
    const IRect bounds = {1, 2, 7, 8};
    const CCompPlane plane = Numbered(bounds);
    for (const IRect& r : kCases) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        // Each row of the block is 3 bytes longer than the rectangle is wide. A read that ignores
        // the row stride, or fills up to it, damages this padding.
        const int32_t w = r.right - r.left, h = r.bottom - r.top, rowBytes = w + 3;
        std::vector<uint8_t> block(size_t(rowBytes) * h, kGuard);
        plane.GetValuesFilled(r, block.data(), uint32_t(rowBytes), 0xEE);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < rowBytes; ++x) {
                const int32_t px = r.left + x, py = r.top + y;
                const bool inBlock = x < w;
                const bool inPlane = px >= bounds.left && px < bounds.right && py >= bounds.top && py < bounds.bottom;
                // Padding keeps the guard, cells in the plane carry their number, and the rest of
                // the rectangle gets 0xEE, the outside value passed to the read.
                const uint8_t want = !inBlock ? kGuard : inPlane ? uint8_t(px * 16 + py) : 0xEE;
                ASSERT_EQ(block[size_t(y) * rowBytes + x], want) << x << "," << y;
            }
    }
}

TEST(PlaneValues, PlainReadLeavesBytesOutsideTheBoundsAlone) {
    const CCompPlane plane({0, 0, 2, 2}, 3);
    uint8_t block[9];
    std::memset(block, kGuard, sizeof block);
    plane.GetValues({-1, -1, 2, 2}, block, 3);
    // Row 0 and column 0 of the block stand for y = -1 and x = -1, so these five bytes keep the
    // guard. This is where the plain read differs from the filled one.
    const uint8_t want[9] = {kGuard, kGuard, kGuard, kGuard, 3, 3, kGuard, 3, 3};
    EXPECT_EQ(std::memcmp(block, want, 9), 0);
}

TEST(PlaneValues, SetValuesWritesOnlyThePartInside) {
    CCompPlane plane({0, 0, 3, 3}, 0);
    const uint8_t source[4] = {1, 2, 3, 4};
    // Only (2, 2) of the 2 x 2 source rectangle is inside. It takes source[0], which is 1, and
    // shows up at index 2 * 3 + 2 = 8 of the full read.
    plane.SetValues({2, 2, 4, 4}, source, 2);
    uint8_t all[9];
    plane.GetValues({0, 0, 3, 3}, all, 3);
    const uint8_t want[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(all, want, 9), 0);
}

TEST(PlaneVisit, OneRunOverTheClippedPartNeverUniform) {
    class CRecorder : public TValueReader {
    public:
        bool Process(const IRect& run, const uint8_t* first, uint32_t rowBytes, bool uniform, uint8_t) override {
            runs.push_back(run);
            firsts.push_back(first);
            // The parameter hides the member of the same name, so this-> is needed for the value
            // to be kept.
            this->rowBytes = rowBytes;
            // The flag accumulates over runs, so one uniform run is remembered even if a later one
            // is not.
            sawUniform |= uniform;
            return true;
        }
        std::vector<IRect> runs;
        std::vector<const uint8_t*> firsts;
        uint32_t rowBytes = 0;
        bool sawUniform = false;
    } recorder;
    const CCompPlane plane({10, 20, 15, 24}, 1);
    // Columns 12 to 100 clip to 12 to 15 and rows 0 to 22 clip to 20 to 22, which gives the single
    // expected run.
    plane.VisitValues({12, 0, 100, 22}, recorder);
    // This rectangle only touches the plane's corner at (10, 20), and since right and bottom are
    // excluded the two have no cell in common.
    plane.VisitValues({0, 0, 10, 20}, recorder);  // outside: no run
    ASSERT_EQ(recorder.runs.size(), 1u);
    EXPECT_TRUE(SameRect(recorder.runs[0], {12, 20, 15, 22}));
    // The stride is the plane's full width of 5, not the run's width of 3, because the reader gets
    // a pointer into the plane's own bytes.
    EXPECT_EQ(recorder.rowBytes, 5u);
    EXPECT_EQ(recorder.firsts[0], plane.GetValuesData() + 2);
    // Every byte of this plane is 1, and the run is still not reported as uniform.
    EXPECT_FALSE(recorder.sawUniform);
}

TEST(PlaneSharing, CopiesShareBytesUntilOneWrites) {
    CCompPlane a({0, 0, 4, 4}, 7);
    const CCompPlane b(a);
    EXPECT_TRUE(a.SharesStorageWith(b));
    a.FillRect({10, 10, 20, 20}, 1);  // outside: no detach
    EXPECT_TRUE(a.SharesStorageWith(b));
    // The write gives a its own bytes first. Without that, b would also read 1 at (1, 1).
    a.FillRect({1, 1, 2, 2}, 1);
    EXPECT_FALSE(a.SharesStorageWith(b));
    uint8_t va = 0, vb = 0;
    a.GetValues({1, 1, 2, 2}, &va, 1);
    b.GetValues({1, 1, 2, 2}, &vb, 1);
    EXPECT_EQ(va, 1);
    EXPECT_EQ(vb, 7);
}

TEST(PlaneEquality, ComparesBoundsThenBytes) {
    const CCompPlane a({0, 0, 3, 3}, 5);
    CCompPlane separate({0, 0, 3, 3}, 5);
    EXPECT_FALSE(a.SharesStorageWith(separate));
    EXPECT_TRUE(a.Equals(separate));
    separate.FillRect({2, 2, 3, 3}, 6);
    EXPECT_FALSE(a.Equals(separate));
    CCompPlane moved(a);
    // The bytes stay the same and only the bounds shift, so this inequality can come from the
    // bounds alone.
    moved.Offset(1, 0);
    EXPECT_FALSE(a.Equals(moved));
    // Empty planes still compare their bounds, so two planes without a byte can differ.
    EXPECT_FALSE(CCompPlane().Equals(CCompPlane({5, 5, 5, 5}, 0)));
    // With equal empty bounds there are no bytes left to compare, so the fill values 0 and 1 play
    // no part.
    EXPECT_TRUE(CCompPlane({5, 5, 5, 5}, 0).Equals(CCompPlane({5, 5, 5, 5}, 1)));
}

TEST(PlaneSampling, ScaleRepeatsOrSkipsColumnsAndRows) {
    const CCompPlane plane = Numbered({0, 0, 8, 8});
    // The rectangle is in scaled coordinates, and a sample at x reads column floor(x / scale). At
    // scale 2, x from 6 to 9 reads columns 3, 3, 4, 4, and y = 9 reads row 4.
    constexpr struct {
        double scale;
        IRect rect;
        int32_t columns[4];
        int32_t row;
    } kCases[] = {
        {2.0, {0, 0, 4, 1}, {0, 0, 1, 1}, 0},
        {0.5, {0, 0, 4, 1}, {0, 2, 4, 6}, 0},
        {1.0, {3, 5, 7, 6}, {3, 4, 5, 6}, 5},
        {2.0, {6, 9, 10, 10}, {3, 3, 4, 4}, 4},
        {3.0, {0, 0, 4, 1}, {0, 0, 0, 1}, 0},  // 1/3: floor(0.333 * i)
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.scale);
        uint8_t out[4] = {kGuard, kGuard, kGuard, kGuard};
        plane.SampleValues(c.rect, c.scale, out, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], uint8_t(c.columns[i] * 16 + c.row)) << i;
    }
}

TEST(PlaneSampling, SamplesOutsideThePlaneLeaveTheirBytes) {
    const CCompPlane plane = Numbered({2, 0, 4, 2});
    uint8_t out[2][4];
    std::memset(out, kGuard, sizeof out);
    // Scale 0.5 reads columns 0, 2, 4, 6 and rows 0, 2: only (2, 0) exists.
    plane.SampleValues({0, 0, 4, 2}, 0.5, &out[0][0], 4);
    // Output column 1 reads plane column 2 and gets 2 * 16 + 0 = 32. Output column 2 would read
    // column 4, which is the excluded right edge, and output row 1 would read row 2, the excluded
    // bottom edge.
    const uint8_t want[2][4] = {{kGuard, 2 * 16, kGuard, kGuard}, {kGuard, kGuard, kGuard, kGuard}};
    EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);
    // Nonsense scales read nothing.
    // The smallest subnormal has an infinite inverse: 0 * inf would be NaN.
    for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::denorm_min()}) {
        // The buffer still holds the result of the valid call, so comparing with the same expected
        // bytes shows whether a refused scale changed one.
        plane.SampleValues({0, 0, 4, 2}, scale, &out[0][0], 4);
        EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);
    }
}

TEST(PlaneGeometry, MoveToKeepsTheSizeAndTheBytes) {
    CCompPlane plane = Numbered({0, 0, 2, 2});
    plane.MoveTo(-10, 30);
    EXPECT_TRUE(SameRect(plane.GetBounds(), {-10, 30, -8, 32}));
    uint8_t v = 0;
    // The cell at (-9, 31) was (1, 1) before the move, so it must still hold 17.
    plane.GetValues({-9, 31, -8, 32}, &v, 1);
    EXPECT_EQ(v, 1 * 16 + 1);
    // A left edge at INT32_MAX plus the width of 2 does not fit in 32 bits. The check after it
    // shows that a refused move leaves the old bounds in place.
    EXPECT_THROW(plane.MoveTo(INT32_MAX, 0), EBadParam);
    EXPECT_TRUE(SameRect(plane.GetBounds(), {-10, 30, -8, 32}));
}

TEST(PlaneSizes, RefusesPlanesThatWouldWrapOrExceedTheCap) {
    // The first width is 2^32 - 1, which does not fit an int32_t. The second is 65536 * 16385
    // bytes, one row more than 2^30. In the third, both sides are 2^32 - 1, and their product
    // would wrap to 1 in 32 bits.
    constexpr IRect kCases[] = {{INT32_MIN, 0, INT32_MAX, 2}, {0, 0, 1 << 16, (1 << 14) + 1},
                                {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
    for (const IRect& rect : kCases)
        EXPECT_THROW(CCompPlane(rect, 0), EOutOfMem);
    // An empty plane is allowed, unlike the refused sizes above, but it has no bytes, so callers
    // must expect a null data pointer.
    const CCompPlane empty(kEmptyIRect, 3);
    EXPECT_EQ(empty.GetValuesData(), nullptr);
}

}  // namespace
