/*
 * Tests two ways of moving mask values as runs of bytes: an accessor that reads and writes a piece
 * of one row or column at a given place, and an enumerator that walks a region in reading order
 * and remembers where it stopped. Both run on masks whose values spell out their own position, so
 * a wrong row, column or start shows up as a wrong byte. The accessor takes lines and starts
 * relative to the mask's corner, while the enumerator's region is in the mask's own coordinates.
 * Runs reaching past the far edge are shortened and the returned count says by how much; bad
 * arguments to the accessor throw.
 */
#include "raster/mask_line_access.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/core/errors.h"
#include "raster/mask.h"

namespace {

// A mask over rect whose value at (x, y) is 16 * (y - top) + (x - left).
TRkPtr<CDbMask> CountingMask(const IRect& rect) {
    // Values stay distinct as long as the mask is at most 16 wide and 16 high: 23 can only be row
    // 1, column 7.
    TRkPtr<CDbMask> mask = CDbMask::Create(rect, 0);
    const int32_t width = rect.right - rect.left;
    std::vector<uint8_t> values;
    for (int32_t y = 0; y < rect.bottom - rect.top; ++y)
        for (int32_t x = 0; x < width; ++x)
            values.push_back(uint8_t(16 * y + x));
    mask->SetValues(rect, values.data(), uint32_t(width));
    return mask;
}

// ReadLine takes the line, the offset into the caller's block, the block and its size, then the
// start and count along the line. It returns how many values it stored, and 0, not an error, when
// the line or the start lies past the mask.
TEST(MaskLineAccess, RowsAreCutAtTheFarEdge) {
    CMaskLineAccessor accessor(CountingMask({0, 0, 8, 4}));
    const struct {
        int32_t line, start, count, want;
    } kCases[] = {
        {2, 5, 10, 3},  // columns 5-7 of row 2
        {2, 0, 8, 8},
        {0, 7, 1, 1},
        {4, 5, 10, 0},  // past the last row
        {2, 8, 3, 0},   // past the last column
        {2, 3, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.line << " " << c.start << " " << c.count);
        // The filler 0xEE (238) is above the mask's largest value, 16 * 3 + 7 = 55, so a byte
        // written beyond the returned count cannot go unnoticed.
        std::vector<uint8_t> buffer(16, 0xEE);
        EXPECT_EQ(accessor.ReadLine(c.line, 0, buffer.data(), 16, c.start, c.count), c.want);
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_EQ(buffer[size_t(i)], i < c.want ? uint8_t(16 * c.line + c.start + i) : 0xEE) << i;
    }
}

TEST(MaskLineAccess, OffsetMaskAndDestinationOffset) {
    CMaskLineAccessor accessor(CountingMask({-20, 7, -12, 11}));
    uint8_t buffer[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(accessor.ReadLine(1, 2, buffer, 6, 4, 10), 4);
    const uint8_t want[6] = {0, 0, 20, 21, 22, 23};
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), std::vector<uint8_t>(want, want + 6));
}

TEST(MaskLineAccess, VerticalLinesAreColumnsInConsecutiveBytes) {
    CMaskLineAccessor accessor(CountingMask({0, 0, 8, 4}));
    // From here the line number picks a column and start and count run down the rows, so the read
    // below begins at row 1 of column 6 and finds 3 of the 9 values.
    accessor.SetVertical(true);
    uint8_t buffer[8] = {};
    EXPECT_EQ(accessor.ReadLine(6, 0, buffer, 8, 1, 9), 3);
    EXPECT_EQ(buffer[0], 16 + 6);
    EXPECT_EQ(buffer[1], 32 + 6);
    EXPECT_EQ(buffer[2], 48 + 6);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(accessor.ReadLine(8, 0, buffer, 8, 0, 4), 0);  // past the last column

    const uint8_t column[4] = {1, 2, 3, 4};
    // WriteLine has no block offset, and it follows the vertical setting too: the four values go
    // down column 0 and are read back the same way.
    EXPECT_EQ(accessor.WriteLine(0, column, 4, 0, 4), 4);
    EXPECT_EQ(accessor.ReadLine(0, 0, buffer, 8, 0, 4), 4);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), std::vector<uint8_t>(column, column + 4));
}

TEST(MaskLineAccess, WritesLandInTheirRow) {
    TRkPtr<CDbMask> mask = CountingMask({0, 0, 8, 4});
    CMaskLineAccessor accessor(mask);
    const uint8_t values[5] = {200, 201, 202, 203, 204};
    // The fifth value, 204, has no column left and is dropped. The check below reads the mask
    // itself, so the accessor must write through to the mask it was given and not to a copy.
    EXPECT_EQ(accessor.WriteLine(3, values, 5, 4, 5), 4);  // cut at column 8
    uint8_t row[8] = {};
    mask->GetValues({0, 3, 8, 4}, row, 8);
    const uint8_t want[8] = {48, 49, 50, 51, 200, 201, 202, 203};
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), std::vector<uint8_t>(want, want + 8));
}

// The block's size is compared with the run as cut by the mask, not with the count asked for, and
// a refusal comes before anything is copied: the buffer must still hold its nines afterwards.
TEST(MaskLineAccess, RunsThatDoNotFitTheCallersBlockAreRefused) {
    TRkPtr<CDbMask> mask = CountingMask({0, 0, 8, 4});
    CMaskLineAccessor accessor(mask);
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_THROW(accessor.ReadLine(1, 0, buffer, 3, 0, 4), EBadParam);   // 4 values, room for 3
    EXPECT_THROW(accessor.ReadLine(1, 2, buffer, 4, 0, 3), EBadParam);   // offset leaves room for 2
    EXPECT_THROW(accessor.ReadLine(1, 5, buffer, 4, 0, 1), EBadParam);   // offset past the block
    EXPECT_THROW(accessor.ReadLine(1, -1, buffer, 4, 0, 1), EBadParam);
    EXPECT_THROW(accessor.ReadLine(1, 0, nullptr, 4, 0, 1), EBadParam);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{9, 9, 9, 9}));
    // 10 values from column 5 shrink to columns 5 to 7, so room for 3 is enough.
    EXPECT_EQ(accessor.ReadLine(1, 0, buffer, 3, 5, 10), 3);  // cut to 3 by the mask: fits
    EXPECT_THROW(accessor.WriteLine(1, buffer, 2, 0, 3), EBadParam);
    uint8_t row[8] = {};
    mask->GetValues({0, 1, 8, 2}, row, 8);
    EXPECT_EQ(row[0], 16);  // the refused write changed nothing
}

// Coordinates below zero throw, whereas those past the far edge just give 0 values. An accessor
// constructed without a mask refuses reads and writes alike.
TEST(MaskLineAccess, NegativeCoordinatesAndMissingMasksAreRefused) {
    CMaskLineAccessor accessor(CountingMask({0, 0, 8, 4}));
    uint8_t buffer[8] = {};
    EXPECT_THROW(accessor.ReadLine(-1, 0, buffer, 8, 0, 2), EBadParam);
    EXPECT_THROW(accessor.ReadLine(0, 0, buffer, 8, -1, 2), EBadParam);
    EXPECT_THROW(accessor.ReadLine(0, 0, buffer, 8, 0, -2), EBadParam);
    CMaskLineAccessor empty;
    EXPECT_THROW(empty.ReadLine(0, 0, buffer, 8, 0, 2), EBadParam);
    EXPECT_THROW(empty.WriteLine(0, buffer, 8, 0, 2), EBadParam);
}

TEST(MaskValueEnumerator, ReadsInReadingOrderAcrossRows) {
    TRkPtr<CDbMask> mask = CountingMask({0, 0, 3, 2});
    TRkPtr<ICompEnumerator> values = mask->CreateCompEnumerator({0, 0, 3, 2});
    // The second read joins the last value of row 0 with the first of row 1, and the empty one
    // shows that a read past the end returns 0.
    const std::vector<std::vector<uint8_t>> kWant = {{0, 1}, {2, 16}, {17, 18}, {}};
    for (const auto& want : kWant) {
        uint8_t buffer[2] = {0xEE, 0xEE};
        EXPECT_EQ(values->ReadValues(2, buffer), int32_t(want.size()));
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(buffer[i], want[i]);
    }
}

// A count of 0 returns 0 without moving on, so a return of 0 marks the end only if something was
// asked for.
TEST(MaskValueEnumerator, CountsTable) {
    // A 3 x 2 region read with different counts: what each read returns.
    const struct {
        std::vector<int32_t> counts, want;
    } kCases[] = {
        {{2, 2, 2, 2}, {2, 2, 2, 0}},
        {{6, 1}, {6, 0}},
        {{10}, {6}},
        {{1, 1, 1, 5}, {1, 1, 1, 3}},
        {{0, 3, 0, 3, 1}, {0, 3, 0, 3, 0}},
    };
    for (const auto& c : kCases) {
        TRkPtr<CDbMask> mask = CountingMask({0, 0, 3, 2});
        TRkPtr<ICompEnumerator> values = mask->CreateCompEnumerator({0, 0, 3, 2});
        std::vector<uint8_t> all;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            // One byte more than asked for serves as a guard behind the run, and keeps the buffer
            // non-empty for a count of 0.
            std::vector<uint8_t> buffer(size_t(c.counts[i]) + 1, 0xEE);
            EXPECT_EQ(values->ReadValues(c.counts[i], buffer.data()), c.want[i]) << i;
            EXPECT_EQ(buffer.back(), 0xEE);  // never past the count
            all.insert(all.end(), buffer.begin(), buffer.begin() + c.want[i]);
        }
        // However the reads are split, the joined values must be the same six.
        EXPECT_EQ(all, (std::vector<uint8_t>{0, 1, 2, 16, 17, 18}));
    }
}

TEST(MaskValueEnumerator, RowsOfTheRoundedRegion) {
    // {0.5, 0.5, 2.2, 2.2} rounds out to columns and rows 0 .. 2 of a mask at
    // (10, 20).
    TRkPtr<CDbMask> mask = CountingMask({10, 20, 18, 24});
    // The mask's corner at (10, 20) is part of these coordinates: left 10.5 goes down to 10 and
    // right 12.2 up to 13, three columns, and the rows likewise.
    TRkPtr<ICompEnumerator> values = mask->CreateCompEnumerator({10.5f, 20.5f, 12.2f, 22.2f});
    for (uint8_t row = 0; row < 3; ++row) {
        uint8_t buffer[3] = {};
        ASSERT_EQ(values->ReadRow(buffer), 3);
        for (uint8_t column = 0; column < 3; ++column)
            EXPECT_EQ(buffer[column], 16 * row + column);
    }
    uint8_t buffer[3] = {};
    EXPECT_EQ(values->ReadRow(buffer), 0);
}

// Cutting follows the rounding out: left 6.5 and top 3.5 give columns 6 and 7 of row 3, so 2
// values. Edges of 1e30 fit no 32-bit integer and must still select the whole mask, and a region
// of no width gives nothing.
TEST(MaskValueEnumerator, RegionsAreCutToTheMask) {
    TRkPtr<CDbMask> mask = CountingMask({0, 0, 8, 4});
    const struct {
        FRect rect;
        int32_t total;
    } kCases[] = {
        {{-5.0f, -5.0f, 2.0f, 1.0f}, 2},
        {{6.5f, 3.5f, 100.0f, 100.0f}, 2},
        {{20.0f, 0.0f, 30.0f, 4.0f}, 0},
        {{3.0f, 1.0f, 3.0f, 3.0f}, 0},
        {{-1e30f, -1e30f, 1e30f, 1e30f}, 32},
    };
    for (const auto& c : kCases) {
        TRkPtr<ICompEnumerator> values = mask->CreateCompEnumerator(c.rect);
        std::vector<uint8_t> buffer(64);
        EXPECT_EQ(values->ReadValues(64, buffer.data()), c.total);
    }
}

// ReadRow reads as many values as the region is wide from wherever the last read stopped; it does
// not move to a row start first. After one value it returns 1, 2 and 16, and then only 17 and 18
// are left.
TEST(MaskValueEnumerator, ReadRowAfterAPartialReadCrossesIntoTheNextRow) {
    TRkPtr<CDbMask> mask = CountingMask({0, 0, 3, 2});
    TRkPtr<ICompEnumerator> values = mask->CreateCompEnumerator({0, 0, 3, 2});
    uint8_t buffer[3] = {};
    EXPECT_EQ(values->ReadValues(1, buffer), 1);
    EXPECT_EQ(values->ReadRow(buffer), 3);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), (std::vector<uint8_t>{1, 2, 16}));
    EXPECT_EQ(values->ReadRow(buffer), 2);
}

// The enumerator counts as one owner of the mask, so the mask outlives the caller's own pointer
// for as long as the enumerator exists, and that reference is given back when it goes.
TEST(MaskValueEnumerator, HoldsItsMask) {
    TRkPtr<CDbMask> mask = CountingMask({0, 0, 3, 2});
    const uint32_t before = mask->GetRefCount();
    TRkPtr<ICompEnumerator> values = mask->CreateCompEnumerator({0, 0, 3, 2});
    EXPECT_EQ(mask->GetRefCount(), before + 1);
    values = nullptr;
    EXPECT_EQ(mask->GetRefCount(), before);
}

}  // namespace
