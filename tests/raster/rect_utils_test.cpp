/*
 * Checks the tile iterator and the rectangle helpers for grid alignment, union, moving and
 * growing. The Walk helper runs the iterator and collects its tiles, which the tests compare with
 * rectangles worked out by hand. Many cases sit at the limits of int32, where edge arithmetic has
 * to end, clamp or throw instead of wrapping.
 */
#include "raster/rect_utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "framework/core/errors.h"
#include "raster/pixel_test_support.h"

namespace {

std::vector<IRect> Walk(const IRect& rect, uint32_t w, uint32_t h) {
    std::vector<IRect> tiles;
    CRectTileIterator walk;
    walk.Init(rect, w, h);
    // The order of calls matters: First comes before the first IsDone, so an empty rectangle ends
    // the loop before its tile is stored.
    for (IRect tile = walk.First(); !walk.IsDone(); tile = walk.Next()) {
        tiles.push_back(tile);
        // Stops a walk that fails to end, so the test fails on its tile count instead of filling
        // memory.
        if (tiles.size() > 1000)
            break;
    }
    return tiles;
}

TEST(RectTileWalk, VisitsRowsTopDownEachLeftToRightClippingTheLastTiles) {
    const IRect expected[] = {{0, 0, 4, 2}, {4, 0, 8, 2}, {8, 0, 10, 2},
                              {0, 2, 4, 3}, {4, 2, 8, 3}, {8, 2, 10, 3}};
    const std::vector<IRect> tiles = Walk({0, 0, 10, 3}, 4, 2);
    ASSERT_EQ(tiles.size(), std::size(expected));
    for (size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SameRect(tiles[i], expected[i]));
    }
}

// Tiles start at the rectangle's own corner, not at multiples of the tile size: -7 + 4 = -3 ends
// the first tile, and the last column starts at 1 and is clipped to 3.
TEST(RectTileWalk, TilesAreRelativeToTheRectangleCorner) {
    const std::vector<IRect> tiles = Walk({-7, 5, 3, 8}, 4, 2);
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_TRUE(SameRect(tiles[0], {-7, 5, -3, 7}));
    EXPECT_TRUE(SameRect(tiles[5], {1, 7, 3, 8}));
}

TEST(RectTileWalk, EmptyAndInvertedRectanglesYieldNothing) {
    constexpr IRect kCases[] = {{0, 0, 0, 5}, {0, 0, 5, 0}, kEmptyIRect, {3, 3, 1, 9}};
    for (const IRect& r : kCases)
        EXPECT_TRUE(Walk(r, 4, 2).empty());
}

TEST(RectTileWalk, EndsAtTheEdgesOfTheIntegerRange) {
    // A step past INT32_MAX must end the walk, not wrap around.
    const std::vector<IRect> tiles = Walk({INT32_MAX - 5, INT32_MAX - 3, INT32_MAX, INT32_MAX}, 4, 2);
    ASSERT_EQ(tiles.size(), 4u);
    // The second tile starts at INT32_MAX - 1, so adding the width of 4 would overflow; it is
    // clipped to one column instead.
    EXPECT_TRUE(SameRect(tiles[1], {INT32_MAX - 1, INT32_MAX - 3, INT32_MAX, INT32_MAX - 1}));
    EXPECT_TRUE(SameRect(tiles[3], {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX}));
}

TEST(RectTileWalk, RefusesAZeroTileSize) {
    CRectTileIterator walk;
    EXPECT_THROW(walk.Init({0, 0, 4, 4}, 0, 2), EBadParam);
    EXPECT_THROW(walk.Init({0, 0, 4, 4}, 2, 0), EBadParam);
}

// The left and top edges round down and the right and bottom edges round up, measured from the
// origin. With origin 10, the right edge 1000 is 990 from it, rounds up to 1000 and becomes 1010.
// With origin 0, left -501 goes to -1000, where truncation would give -500 and lose a column.
TEST(GridAlignment, GrowsToWholeCellsAnchoredAtTheOrigin) {
    constexpr struct {
        IRect rect;
        IPoint origin;
        IRect want;
    } kCases[] = {
        {{0, 0, 1, 1}, {0, 0}, {0, 0, 500, 100}},
        {{499, 99, 501, 101}, {0, 0}, {0, 0, 1000, 200}},
        {{510, 0, 1000, 100}, {10, 0}, {510, 0, 1010, 100}},
        // Left of and above the origin: floor division, not truncation.
        {{-1, -1, 0, 0}, {0, 0}, {-500, -100, 0, 0}},
        {{-501, 5, -499, 6}, {0, 0}, {-1000, 0, 0, 100}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rect.left);
        EXPECT_TRUE(SameRect(UGeom::AlignIntRectToGrid(c.rect, c.origin, 500, 100), c.want));
    }
}

TEST(GridAlignment, ClampsCellsThatReachPastTheIntegerRange) {
    // The left edge is 597 from the origin, so its cell starts at 500, which is INT32_MAX - 100.
    // The right edge is 600 from it and rounds up to 1000, past the range, so it is clamped to
    // INT32_MAX.
    const IRect got = UGeom::AlignIntRectToGrid({INT32_MAX - 3, 0, INT32_MAX, 1},
                                                {INT32_MAX - 600, 0}, 500, 1);
    EXPECT_TRUE(SameRect(got, {INT32_MAX - 100, 0, INT32_MAX, 1}));
}

TEST(GridAlignment, ZeroCellSizeIsRefused) {
    EXPECT_THROW(UGeom::AlignIntRectToGrid({0, 0, 4, 4}, {0, 0}, 0, 10), EBadParam);
    EXPECT_THROW(UGeom::AlignIntRectToGrid({0, 0, 4, 4}, {0, 0}, 10, 0), EBadParam);
}

TEST(RectUnion, EmptyOperandGivesWayToTheOther) {
    const IRect a = {0, 0, 4, 4};
    EXPECT_TRUE(SameRect(URect::Union(a, {2, 0, 6, 4}), {0, 0, 6, 4}));
    EXPECT_TRUE(SameRect(URect::Union(a, kEmptyIRect), a));
    // The second operand has zero width; if its corners counted, the result would reach to (5, 9).
    EXPECT_TRUE(SameRect(URect::Union({5, 5, 5, 9}, a), a));
}

TEST(RectMove, RefusesEdgesOutsideTheIntegerRange) {
    EXPECT_TRUE(SameRect(URect::Moved({0, 0, 4, 4}, 3, -2), {3, -2, 7, 2}));
    // The left edge would still fit, but the right edge 4 + INT32_MAX does not, so each edge has
    // to be checked.
    EXPECT_THROW(URect::Moved({0, 0, 4, 4}, INT32_MAX, 0), EBadParam);
    EXPECT_THROW(URect::Moved({INT32_MIN, 0, 4, 4}, -1, 0), EBadParam);
    EXPECT_TRUE(SameRect(URect::Grown({0, 0, 4, 4}, 2, 1), {-2, -1, 6, 5}));
    EXPECT_THROW(URect::Grown({0, 0, INT32_MAX - 1, 4}, 2, 0), EBadParam);
}

}  // namespace
