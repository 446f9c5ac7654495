/*
 * Checks access to an image by single rows or columns through a line accessor, and by whole rows
 * through a pixel enumerator. The accessor tests fix how line, start and count are measured from
 * the image's corner, how a request is clipped and which arguments throw. The enumerator tests
 * call ReadRow until it returns 0, over rectangles that reach past the image, are empty or span
 * several batches. Patterned images hold a value derived from the position, so a read from the
 * wrong place shows as a wrong value.
 */
#include "document/bitmap/image_line_access.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/core/errors.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_test_support.h"

namespace {

constexpr uint32_t kClear = 0x00FFFFFF;

// Line and start count from the corner of the bounds, not from coordinate 0. The image is 8 by 4,
// so row 2 from column 5 has 8 - 5 = 3 pixels left of the 10 asked for, and column 7 from row 1
// has 4 - 1 = 3. A line or start just past the end yields 0 rather than an exception.
TEST(ImageLineAccess, ReadsRowsAndColumns) {
    const IRect bounds = {100, 50, 108, 54};
    TRkPtr<CDbImage> image = CDbImage::Create(bounds, kClear);
    WriteCoordinatePattern(*image, bounds);
    CImageLineAccessor accessor;
    accessor.ConstructFromImage(image);
    const struct {
        bool vertical;
        int32_t line, start, count, want;
    } kCases[] = {
        {false, 2, 5, 10, 3}, {false, 0, 0, 8, 8}, {false, 4, 0, 8, 0}, {false, 1, 8, 2, 0},
        {true, 7, 1, 9, 3},   {true, 0, 0, 4, 4},  {true, 8, 0, 4, 0},  {true, 3, 2, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.line << " " << c.start << " " << c.count);
        accessor.SetVertical(c.vertical);
        // Twelve entries exceed the largest count of 10, so the tail must keep its filler even
        // where the request is clipped.
        std::vector<uint32_t> buffer(12, 0xEEEEEEEE);
        EXPECT_EQ(accessor.ReadLine(c.line, buffer.data(), c.start, c.count), c.want);
        for (int32_t i = 0; i < 12; ++i) {
            const int32_t x = bounds.left + (c.vertical ? c.line : c.start + i);
            const int32_t y = bounds.top + (c.vertical ? c.start + i : c.line);
            EXPECT_EQ(buffer[size_t(i)], i < c.want ? CoordinatePixel(x, y) : 0xEEEEEEEE) << i;
        }
    }
}

TEST(ImageLineAccess, WritesInvalidateEveryTime) {
    TRkPtr<CRecordingImage> image = CRecordingImage::Create({0, 0, 4, 3}, kClear);
    CImageLineAccessor accessor(image);
    const uint32_t row[4] = {1, 2, 3, 4};
    // Start moves the place in the image, not in the source: row[0] lands in column 1, and the
    // fourth value falls off the right edge.
    EXPECT_EQ(accessor.WriteLine(1, row, 1, 4), 3);
    EXPECT_EQ(PixelsOf(*image, {0, 1, 4, 2}), (std::vector<uint32_t>{kClear, 1, 2, 3}));
    accessor.SetVertical(true);
    EXPECT_EQ(accessor.WriteLine(0, row, 0, 3), 3);
    EXPECT_EQ(PixelsOf(*image, {0, 0, 1, 3}), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(accessor.WriteLine(9, row, 0, 3), 0);  // nothing written, still invalidated
    EXPECT_EQ(image->invalidations, (std::vector<uint32_t>{3, 3, 3}));
}

// Negative arguments throw, unlike positions past the far edge, which are clipped to a count of 0.
TEST(ImageLineAccess, AccessWithoutAnImageOrWithNegativeCoordinatesIsRefused) {
    uint32_t buffer[4] = {};
    CImageLineAccessor empty;
    EXPECT_THROW(empty.ReadLine(0, buffer, 0, 4), EBadParam);
    EXPECT_THROW(empty.WriteLine(0, buffer, 0, 4), EBadParam);
    CImageLineAccessor accessor(CDbImage::Create({0, 0, 4, 4}, kClear));
    EXPECT_THROW(accessor.ReadLine(-1, buffer, 0, 4), EBadParam);
    EXPECT_THROW(accessor.ReadLine(0, buffer, -1, 4), EBadParam);
    EXPECT_THROW(accessor.ReadLine(0, buffer, 0, -4), EBadParam);
}

// Collects rows until ReadRow returns 0. The buffer has one spare element behind the row, which
// must keep its filler.
std::vector<std::vector<uint32_t>> AllRows(IPixelEnumerator& rows, int32_t width) {
    std::vector<std::vector<uint32_t>> all;
    std::vector<uint32_t> row(size_t(width) + 1, 0xEEEEEEEE);
    while (int32_t got = rows.ReadRow(row.data())) {
        EXPECT_EQ(got, width);
        EXPECT_EQ(row.back(), 0xEEEEEEEE);  // never past the row
        all.emplace_back(row.begin(), row.begin() + width);
    }
    return all;
}

TEST(PixelEnumerator, DeliversTheOutsideColourPastTheImage) {
    const IRect bounds = {0, 0, 3, 2};
    TRkPtr<CDbImage> image = CDbImage::Create(bounds, kClear);
    WriteCoordinatePattern(*image, bounds);
    // Five columns from -1 to 3 make 5 * 4 = 20 bytes a row. Of rows 1 to 3 just row 1 lies in the
    // image, whose bottom edge 2 is exclusive.
    TRkPtr<IPixelEnumerator> rows = UImageUtils::CreatePixelEnumerator(image, {-1, 1, 4, 4}, 0, 0xAB000000);
    EXPECT_EQ(rows->GetRowBytes(), 20u);
    const uint32_t o = 0xAB000000;
    const std::vector<std::vector<uint32_t>> want = {
        {o, CoordinatePixel(0, 1), CoordinatePixel(1, 1), CoordinatePixel(2, 1), o},
        {o, o, o, o, o},
        {o, o, o, o, o},
    };
    EXPECT_EQ(AllRows(*rows, 5), want);
    uint32_t row[5];
    EXPECT_EQ(rows->ReadRow(row), 0);
}

TEST(PixelEnumerator, FlattensOverACheckerboardAnchoredAtTheOrigin) {
    // A transparent image at (6, 0): with squares of 4, columns 6 and 7 lie in
    // the square starting at 4 (grey), columns 8 to 11 in the next (white).
    TRkPtr<CDbImage> image = CDbImage::Create({6, 0, 10, 1}, 0x00000000);
    const uint32_t opaque = 0xFF102030;
    image->WritePixels({9, 0, 10, 1}, &opaque, 4);
    TRkPtr<IPixelEnumerator> rows = CDbImagePixelEnumerator::Create(image, {6, 0, 10, 1}, 4, kClear);
    // The transparent pixels take the colour of their square, while the opaque one in column 9
    // hides the board.
    EXPECT_EQ(AllRows(*rows, 4),
              (std::vector<std::vector<uint32_t>>{{0xFFDFDFDF, 0xFFDFDFDF, 0xFFFFFFFF, 0xFF102030}}));
}

TEST(PixelEnumerator, RewindStartsAgainAfterSeveralBatches) {
    // Rows of 8192 pixels come two to a batch; each row has its own colour.
    const IRect bounds = {0, 0, 8192, 5};
    TRkPtr<CDbImage> image = CDbImage::Create(bounds, kClear);
    for (int32_t y = 0; y < 5; ++y)
        image->FillRect({0, y, 8192, y + 1}, 0xFF000000u + uint32_t(y), 1);
    TRkPtr<IPixelEnumerator> rows = UImageUtils::CreatePixelEnumerator(image, bounds, 0, kClear);
    std::vector<uint32_t> row(8192);
    // Three rows end in the middle of the second batch (rows 2 and 3). Rewind must drop the row
    // still waiting there, or the next read would deliver row 3 instead of row 0.
    for (int32_t y = 0; y < 3; ++y) {
        ASSERT_EQ(rows->ReadRow(row.data()), 8192);
        EXPECT_EQ(row[0], 0xFF000000u + uint32_t(y));
    }
    rows->Rewind();
    for (int32_t y = 0; y < 5; ++y) {
        ASSERT_EQ(rows->ReadRow(row.data()), 8192);
        EXPECT_EQ(row[8191], 0xFF000000u + uint32_t(y)) << y;
    }
    EXPECT_EQ(rows->ReadRow(row.data()), 0);
}

// A width of 0 ends the enumeration at once although the rectangle is 5 rows high. The widest
// rectangle spans 2^32 - 1 columns, more than an int32_t holds, and must be refused when the
// enumerator is created.
TEST(PixelEnumerator, EmptyAndOversizedRectangles) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, kClear);
    TRkPtr<IPixelEnumerator> rows = UImageUtils::CreatePixelEnumerator(image, {0, 0, 0, 5}, 0, kClear);
    uint32_t row[2];
    EXPECT_EQ(rows->GetRowBytes(), 0u);
    EXPECT_EQ(rows->ReadRow(row), 0);
    EXPECT_THROW(UImageUtils::CreatePixelEnumerator(image, {INT32_MIN, 0, INT32_MAX, 1}, 0, kClear), EOutOfMem);
    EXPECT_THROW(UImageUtils::CreatePixelEnumerator(nullptr, {0, 0, 1, 1}, 0, kClear), EBadParam);
}

// The enumerator owns one reference to the image for as long as it lives, so a caller may let go
// of its own while rows are still being read.
TEST(PixelEnumerator, HoldsItsImage) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, kClear);
    const uint32_t before = image->GetRefCount();
    TRkPtr<IPixelEnumerator> rows = UImageUtils::CreatePixelEnumerator(image, {0, 0, 2, 2}, 0, kClear);
    EXPECT_EQ(image->GetRefCount(), before + 1);
    rows = nullptr;
    EXPECT_EQ(image->GetRefCount(), before);
}

}  // namespace
