#include "raster/line_drawing.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "raster/pixel_adapters.h"
#include "raster/pixel_buffer.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

// The points a line covers by plain stepping: every point from the start
// until a step lands on the end (the start alone for a point line).
Points SteppedPoints(IPoint from, IPoint to) {
    Points points;
    CLinearIterator stepper(from, to);
    do {
        points.push_back({stepper.GetCurrent().x, stepper.GetCurrent().y});
        stepper.Next();
    } while (stepper.GetCurrent().x != to.x || stepper.GetCurrent().y != to.y);
    return points;
}

// Every pixel of a block of rect that is not the background, in reading
// order.
Points WrittenPoints(const IRect& rect, const std::vector<uint32_t>& block, uint32_t background) {
    Points points;
    const int32_t width = rect.right - rect.left;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            if (block[size_t(y - rect.top) * width + (x - rect.left)] != background)
                points.push_back({x, y});
    return points;
}

// Worked by hand from the stepping rule: error starts at ax - (ay >> 1)
// (steep) or ay - (ax >> 1) (shallow) with ax, ay the doubled deltas.
TEST(LinearIterator, VisitsTheHandWorkedPoints) {
    const struct {
        IPoint from, to;
        Points want;
        const char* why;
    } kCases[] = {
        {{0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}}, "horizontal, end left out"},
        {{3, 0}, {0, 0}, {{3, 0}, {2, 0}, {1, 0}}, "horizontal backwards"},
        {{0, 0}, {2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}, "steep: x follows when error >= 0"},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}, "diagonal takes the steep branch"},
        {{0, 0}, {-1, -3}, {{0, 0}, {0, -1}, {-1, -2}}, "steep up and left"},
        {{0, 0}, {3, 2}, {{0, 0}, {1, 1}, {2, 1}}, "shallow: y follows when error >= 0"},
        {{5, 5}, {5, 5}, {{5, 5}}, "a point line covers its point once"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SteppedPoints(c.from, c.to), c.want);
    }
}

TEST(LinearIterator, StepsPastThirtyBitDeltas) {
    // Doubling 2^30 in 32 bits would wrap to the most negative number and
    // turn this horizontal line steep.
    CLinearIterator stepper({0, 0}, {1073741824, 0});
    EXPECT_FALSE(stepper.IsSteep());
    EXPECT_EQ(stepper.GetStepsLeft(), 1073741824u);
    stepper.Next();
    EXPECT_EQ(stepper.GetCurrent().x, 1);
    EXPECT_EQ(stepper.GetCurrent().y, 0);

    // The whole 32-bit range in both directions.
    CLinearIterator across({INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN});
    EXPECT_EQ(across.GetStepsLeft(), 4294967295u);
    across.Skip(2147483648u);
    EXPECT_EQ(across.GetCurrent().x, 0);
    EXPECT_EQ(across.GetCurrent().y, -1);
    across.Skip(across.GetStepsLeft());
    EXPECT_EQ(across.GetCurrent().x, INT32_MAX);
    EXPECT_EQ(across.GetCurrent().y, INT32_MIN);
}

TEST(LinearIterator, SkipLandsWhereSteppingDoes) {
    std::mt19937 random(24);
    std::uniform_int_distribution<int32_t> coordinate(-40, 40);
    for (int trial = 0; trial < 300; ++trial) {
        const IPoint from = {coordinate(random), coordinate(random)};
        const IPoint to = {coordinate(random), coordinate(random)};
        const Points stepped = SteppedPoints(from, to);
        for (size_t k = 0; k < stepped.size(); ++k) {
            CLinearIterator skipper(from, to);
            skipper.Skip(k);
            ASSERT_EQ(std::make_pair(skipper.GetCurrent().x, skipper.GetCurrent().y), stepped[k])
                << from.x << "," << from.y << " -> " << to.x << "," << to.y << " step " << k;
            // And stepping on from there agrees too.
            skipper.Next();
            if (k + 1 < stepped.size()) {
                ASSERT_EQ(std::make_pair(skipper.GetCurrent().x, skipper.GetCurrent().y), stepped[k + 1]);
            }
        }
    }
}

TEST(LineDrawing, WritesTheLineUnblendedAndLeavesTheRest) {
    const IRect rect = {0, 0, 8, 8};
    std::vector<uint32_t> block(64, 0xFF00FF00);
    TPtrAdapter<uint32_t> target(rect, block.data(), 32);
    StLineDrawingProcessor lines;
    lines.AddLine({0, 0}, {2, 5}, 0x00203040);
    target.ModifyPixels(rect, lines);
    EXPECT_EQ(WrittenPoints(rect, block, 0xFF00FF00), (Points{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}));
    EXPECT_EQ(block[0], 0x00203040u);  // a transparent value lands as it is: no blending
}

// Lines through a buffer cut into tiles: each run writes its own part, and
// the result is the union of the stepped points inside the buffer.
TEST(LineDrawing, LinesAcrossRunsAreWrittenCompletely) {
    const IRect rect = {-3, -2, 1103, 620};  // tiles of 500 x 500: three columns, two rows
    std::mt19937 random(115);
    std::uniform_int_distribution<int32_t> x(-60, 1160), y(-40, 660);
    for (int trial = 0; trial < 20; ++trial) {
        CPixelBuffer buffer(rect, 0);
        StLineDrawingProcessor lines;
        std::set<std::pair<int32_t, int32_t>> want;
        for (int i = 0; i < 4; ++i) {
            const IPoint from = {x(random), y(random)};
            const IPoint to = {x(random), y(random)};
            lines.AddLine(from, to, 0xFFFFFFFF);
            for (const auto& p : SteppedPoints(from, to))
                if (p.first >= rect.left && p.first < rect.right && p.second >= rect.top && p.second < rect.bottom)
                    want.insert(p);
        }
        buffer.ModifyPixels(rect, lines);
        const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
        std::vector<uint32_t> pixels(size_t(width) * height);
        buffer.CopyPixelsOut(rect, pixels.data(), uint32_t(width) * 4);
        const Points written = WrittenPoints(rect, pixels, 0);
        const std::set<std::pair<int32_t, int32_t>> got(written.begin(), written.end());
        EXPECT_EQ(got, want);
    }
}

TEST(LineDrawing, ALongLineCostsOnlyTheRunItCrosses) {
    // From far outside to far outside: only the points inside the block are
    // stepped, and they are the horizontal line's own.
    const IRect rect = {0, 0, 16, 2};
    std::vector<uint32_t> block(32, 0);
    TPtrAdapter<uint32_t> target(rect, block.data(), 64);
    StLineDrawingProcessor lines;
    lines.AddLine({-2000000000, 1}, {2000000000, 1}, 7);
    lines.AddLine({5, -2000000000}, {5, 2000000000}, 9);
    target.ModifyPixels(rect, lines);
    for (int32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(block[size_t(x)], x == 5 ? 9u : 0u) << x;
        EXPECT_EQ(block[size_t(16 + x)], x == 5 ? 9u : 7u) << x;
    }
}

}  // namespace
