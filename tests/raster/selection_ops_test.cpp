/*
 * Checks selection changes on small masks whose results can be worked out by hand. The threshold
 * processors are first run alone on single values; the other tests go through ModifySelection,
 * which combines a blur radius derived from mode and amount, a cut to 0 or 255 and, in some cases,
 * a second blur. A blur extends the bounds by its radius on each side, so the bounds reveal the
 * radius and the values reveal the cut. Two tests build their expectation with CreateBlurred, so
 * they check the sequence of steps and not the blur itself.
 */
#include "raster/selection_ops.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "raster/mask_test_support.h"
#include "raster/pixel_test_support.h"

namespace {

// Values are 0 outside and 255 inside, with right and bottom exclusive: {1, 1, 3, 3} sets a 2 x 2
// square.
TRkPtr<CDbMask> Square(const IRect& bounds, const IRect& inside) {
    TRkPtr<CDbMask> mask = CDbMask::Create(bounds, 0);
    mask->FillRect(inside, 255);
    return mask;
}

// The values sit on and beside each bound to fix which side it belongs to. At 10, expand gives 0
// because it needs more than its level, while contract gives 255 because it accepts its level. The
// border includes both ends, so 20 passes and 21 does not.
TEST(SelectionThresholds, ProcessorsCutAtTheirBounds) {
    constexpr struct {
        uint8_t v;
        uint8_t expand10, contract10, border10to20;
    } kCases[] = {{0, 0, 0, 0}, {10, 0, 255, 255}, {11, 255, 255, 255}, {9, 0, 0, 0},
                  {20, 255, 255, 255}, {21, 255, 255, 0}, {255, 255, 255, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.v));
        // Process writes its result over its input, so each processor needs its own copy of the
        // value.
        uint8_t a = c.v, b = c.v, d = c.v;
        StExpandOrMaskAreaOrSmoothProcessor expand(10);
        StContractProcessor contract(10);
        StBorderProcessor border(10, 20);
        expand.Process({0, 0, 1, 1}, &a, 1);
        contract.Process({0, 0, 1, 1}, &b, 1);
        border.Process({0, 0, 1, 1}, &d, 1);
        EXPECT_EQ(a, c.expand10);
        EXPECT_EQ(b, c.contract10);
        EXPECT_EQ(d, c.border10to20);
    }
}

TEST(SelectionModes, MaskAreaThresholdsWithoutBlurOrGrowth) {
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 2, 1}, 100);
    mask->FillRect({1, 0, 2, 1}, 200);
    // The level 127 lies between 100 and 200, so one value falls on each side. The amount 9 has no
    // effect on the bounds in this mode.
    TRkPtr<CDbMask> cut = mask->ModifySelection(9, CDbMask::kSelectionMaskArea, 127);
    EXPECT_TRUE(SameRect(cut->GetBounds(), {0, 0, 2, 1}));
    const std::vector<uint8_t> want = {0, 255};
    EXPECT_EQ(ValuesOf(*cut), want);
    EXPECT_EQ(ValuesOf(*mask), (std::vector<uint8_t>{100, 200}));  // the receiver is unchanged
}

TEST(SelectionModes, ExpandWithAmountZeroStillBlursByOne) {
    TRkPtr<CDbMask> mask = Square({0, 0, 4, 4}, {1, 1, 3, 3});
    TRkPtr<CDbMask> grown = mask->ModifySelection(0, CDbMask::kSelectionExpand, 0);
    EXPECT_TRUE(SameRect(grown->GetBounds(), {-1, -1, 5, 5}));
    // Level 0 keeps every value the radius-1 tent reaches: the square grows
    // by one pixel in each direction (corners included, weight 1/16).
    const std::vector<uint8_t> values = ValuesOf(*grown);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Array position 0 is mask coordinate -1, so positions 1 to 4 are coordinates 0 to 3:
            // the square at 1 and 2 plus one pixel on each side.
            const bool reached = x >= 1 && x <= 4 && y >= 1 && y <= 4;
            EXPECT_EQ(values[size_t(y * 6 + x)], reached ? 255 : 0) << x << "," << y;
        }
}

TEST(SelectionModes, HardBorderAtLevelZeroKeepsEverything) {
    // A single selected pixel at (2, 2) cannot reach the corners of the grown mask with radius 3.
    // Those values stay 0 and must still come out as 255, which shows that level 0 includes zero
    // itself.
    TRkPtr<CDbMask> mask = Square({0, 0, 5, 5}, {2, 2, 3, 3});
    TRkPtr<CDbMask> border = mask->ModifySelection(5, CDbMask::kSelectionHardBorder, 0);
    // Radius trunc(5 * 0.6) = 3, no second blur.
    EXPECT_TRUE(SameRect(border->GetBounds(), {-3, -3, 8, 8}));
    for (uint8_t v : ValuesOf(*border))
        EXPECT_EQ(v, 255);
    EXPECT_EQ(border->GetEdgeKind(), uint32_t(CDbMask::kEdgeBlurred));
}

TEST(SelectionModes, ContractAtLevelZeroKeepsOnlyFullValues) {
    TRkPtr<CDbMask> mask = Square({0, 0, 7, 7}, {1, 1, 6, 6});
    TRkPtr<CDbMask> shrunk = mask->ModifySelection(1, CDbMask::kSelectionContract, 0);
    // Radius 1: a value stays 255 only where the whole 3 x 3 tent lies on 255.
    TRkPtr<CDbMask> blurred = mask->CreateBlurred(1, 1);
    const std::vector<uint8_t> before = ValuesOf(*blurred);
    const std::vector<uint8_t> after = ValuesOf(*shrunk);
    ASSERT_EQ(before.size(), after.size());
    int kept = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        // Comparing with the blur shows that level 0 is not used as a plain lower bound here:
        // partial values such as 254 must also become 0.
        EXPECT_EQ(after[i], before[i] == 255 ? 255 : 0) << i;
        kept += after[i] == 255;
    }
    EXPECT_EQ(kept, 9);  // the inner 3 x 3 of the 5 x 5 square
}

TEST(SelectionModes, SecondBlurFollowsTheReceiversEdge) {
    TRkPtr<CDbMask> mask = Square({0, 0, 30, 30}, {8, 8, 22, 22});
    // The different x and y radii make a swap of the two visible in the bounds.
    mask->SetShiftState(CDbMask::kEdgeBlurred, 3, 4);
    TRkPtr<CDbMask> smooth = mask->ModifySelection(5, CDbMask::kSelectionSmooth, 0);
    // Blurred by trunc(5 * 1.6) = 8, cut at 127, then blurred by (3, 4).
    TRkPtr<CDbMask> step = mask->CreateBlurred(8, 8);
    StExpandOrMaskAreaOrSmoothProcessor cut(127);
    step->ModifyValues(step->GetBounds(), cut);
    TRkPtr<CDbMask> want = step->CreateBlurred(3, 4);
    // The first blur gives {-8, -8, 38, 38}; the second adds 3 on the left and right and 4 at the
    // top and bottom.
    EXPECT_TRUE(SameRect(smooth->GetBounds(), {-11, -12, 41, 42}));
    EXPECT_TRUE(smooth->Equals(want.Get()));
    EXPECT_EQ(smooth->GetEdgeXRadius(), 3);
    EXPECT_EQ(smooth->GetEdgeYRadius(), 4);

    mask->SetShiftState(CDbMask::kEdgeShifted, 0, 0);
    TRkPtr<CDbMask> shifted = mask->ModifySelection(5, CDbMask::kSelectionSmooth, 0);
    EXPECT_TRUE(SameRect(shifted->GetBounds(), {-9, -9, 39, 39}));  // 8, then (1, 1)

    mask->SetShiftState(CDbMask::kEdgeHard, 0, 0);
    TRkPtr<CDbMask> hard = mask->ModifySelection(5, CDbMask::kSelectionSmooth, 0);
    // A hard edge gets no second blur, so the growth is the first radius of 8 alone.
    EXPECT_TRUE(SameRect(hard->GetBounds(), {-8, -8, 38, 38}));
}

// Reads the radius from the growth of the bounds, so the level 100 does not matter. The masks are
// fresh, with no edge state set, so smooth grows by its first radius only; soft border blurs twice
// even so.
TEST(SelectionModes, RadiiPerMode) {
    constexpr struct {
        uint32_t mode;
        int32_t amount;
        int32_t grownBy;
        const char* why;
    } kCases[] = {
        {CDbMask::kSelectionExpand, 5, 6, "trunc(5 * 1.2) = 6"},
        {CDbMask::kSelectionContract, 5, 5, "the amount"},
        {CDbMask::kSelectionSoftBorder, 5, 3 + 3, "trunc(5 * 0.6) = 3, twice"},
        {CDbMask::kSelectionSmooth, 3, 4, "trunc(3 * 1.6) = 4"},
        {CDbMask::kSelectionHardBorder, 1, 1, "trunc(0.6) = 0, at least 1"},
        {CDbMask::kSelectionMaskArea, 7, 0, "no blur"},
        {17, -3, 1, "unknown mode: max(amount, 1), blur only"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbMask> mask = Square({0, 0, 20, 20}, {5, 5, 15, 15});
        TRkPtr<CDbMask> result = mask->ModifySelection(c.amount, c.mode, 100);
        EXPECT_TRUE(SameRect(result->GetBounds(), {-c.grownBy, -c.grownBy, 20 + c.grownBy, 20 + c.grownBy}));
    }
}

TEST(SelectionModes, HugeAmountsSaturateAndClampToTheMask) {
    // amount * 1.2 and * 1.6 pass the 32-bit range; the radius saturates and
    // the blur clamps it to the 3 x 3 mask, so both blur by 3. The tent of
    // radius 3 over the full square, worked in python, peaks at 99 in the
    // middle: above 50 it is this 5 x 5 shape, and nothing reaches 127.
    const char* const kAbove50 =
        "........."
        "........."
        "...###..."
        "..#####.."
        "..#####.."
        "..#####.."
        "...###..."
        "........."
        ".........";
    constexpr struct {
        uint32_t mode;
        uint8_t level;
        bool any;
    } kCases[] = {{CDbMask::kSelectionExpand, 50, true}, {CDbMask::kSelectionSmooth, 0, false}};
    // Expand cuts at the given level, 50. Smooth is given level 0 but must come out all zero,
    // which shows that it cuts at 127: a cut at 0 would keep the pixels the blur reached.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 3, 3}, 255);
        TRkPtr<CDbMask> result = mask->ModifySelection(INT32_MAX, c.mode, c.level);
        // Growing 3 x 3 by 3 on each side gives 9 x 9, the 81 values that the string above lists
        // row by row.
        EXPECT_TRUE(SameRect(result->GetBounds(), {-3, -3, 6, 6}));
        const std::vector<uint8_t> values = ValuesOf(*result);
        ASSERT_EQ(values.size(), 81u);
        for (size_t i = 0; i < 81; ++i)
            EXPECT_EQ(values[i], c.any && kAbove50[i] == '#' ? 255 : 0) << i;
    }
}

}  // namespace
