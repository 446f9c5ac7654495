/*
 * Checks rectangle fills and copies on 32-bit pixels, on bytes and on bytes with a step between
 * elements. Most buffers are prefilled with a guard value and then compared element by element, so
 * both a missing write and a write outside the rectangle show up. Pointers refer to the first
 * element of the rectangle, while strides are in bytes. Only the copy between two buffers takes
 * buffer rectangles and finds the starting elements from coordinates itself.
 */
#include "raster/pixel_rect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kGuard32 = 0xDEADBEEF;
constexpr uint8_t kGuard8 = 0xA5;

TEST(RectFill, WritesOnlyTheBlockAndLeavesRowGapsAlone) {
    // The list includes a block with no row gap (5 wide in rows of 5) and blocks with zero width
    // or zero height, which must leave every guard in place.
    constexpr struct {
        uint32_t width, height, rowPixels;
    } kCases[] = {{3, 2, 5}, {5, 3, 5}, {1, 1, 1}, {7, 4, 9}, {0, 3, 4}, {4, 0, 4}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.width * 100 + c.rowPixels);
        // One row more than the height is allocated, so a fill that runs past the last row hits
        // guards that are compared below.
        std::vector<uint32_t> block(c.rowPixels * (c.height + 1), kGuard32);
        // The corner (10, 20) must not shift the writes: block.data() already stands for that
        // corner, and the rectangle supplies only the size.
        UPixels::Fill32Rect({10, 20, int32_t(10 + c.width), int32_t(20 + c.height)}, block.data(),
                            c.rowPixels * 4, 0x80112233);
        for (uint32_t y = 0; y <= c.height; ++y)
            for (uint32_t x = 0; x < c.rowPixels; ++x)
                EXPECT_EQ(block[y * c.rowPixels + x],
                          (y < c.height && x < c.width) ? 0x80112233 : kGuard32);

        std::vector<uint8_t> bytes(c.rowPixels * (c.height + 1), kGuard8);
        UPixels::Fill8Rect({0, 0, int32_t(c.width), int32_t(c.height)}, bytes.data(), c.rowPixels,
                           0x3C);
        for (uint32_t y = 0; y <= c.height; ++y)
            for (uint32_t x = 0; x < c.rowPixels; ++x)
                EXPECT_EQ(bytes[y * c.rowPixels + x], (y < c.height && x < c.width) ? 0x3C : kGuard8);
    }
}

TEST(RectCopy, CopiesWidthElementsPerRowBetweenStrides) {
    // Widths around the unrolled step of eight.
    for (int32_t width : {1, 7, 8, 9, 17}) {
        SCOPED_TRACE(width);
        // The strides differ, so using one in place of the other would misplace the second and
        // third rows.
        const uint32_t sourceRow = 20, destinationRow = 25;
        std::vector<uint32_t> source(sourceRow * 3);
        // Multiplying by an odd constant modulo 2^32 gives each index a different word, so an
        // element copied from the wrong place cannot match.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint32_t(i * 2654435761u);
        std::vector<uint32_t> destination(destinationRow * 4, kGuard32);
        UPixels::Copy32Rect({0, 0, width, 3}, source.data(), sourceRow * 4, destination.data(),
                            destinationRow * 4);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < destinationRow; ++x)
                EXPECT_EQ(destination[y * destinationRow + x],
                          (y < 3 && x < uint32_t(width)) ? source[y * sourceRow + x] : kGuard32);

        std::vector<uint8_t> bytes(destinationRow * 4, kGuard8);
        const uint8_t* sourceBytes = reinterpret_cast<const uint8_t*>(source.data());
        // The same memory is now read as bytes: a source row is still 80 bytes long, but only the
        // first width bytes of it are copied.
        UPixels::Copy8Rect({0, 0, width, 3}, sourceBytes, sourceRow * 4, bytes.data(), destinationRow);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < destinationRow; ++x)
                EXPECT_EQ(bytes[y * destinationRow + x],
                          (y < 3 && x < uint32_t(width)) ? sourceBytes[y * sourceRow * 4 + x] : kGuard8);
    }
}

TEST(RectCopy, StridedCopyFromByteThreeExtractsAlpha) {
    // Pixels are stored little-endian, so byte 3 of each word is its alpha.
    const uint32_t pixels[2][3] = {{0x11223344, 0x80FFFFFF, 0x00000000},
                                   {0xFF000000, 0x7F010203, 0x01FEFEFE}};
    uint8_t plane[2][4];
    std::memset(plane, kGuard8, sizeof plane);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels);
    // Source elements are 4 bytes apart in rows of 12 bytes, while the plane is packed in rows of
    // 4. Three elements are copied per row, so the fourth byte must keep its guard.
    UPixels::CopyBytesStrided({0, 0, 3, 2}, bytes + 3, sizeof pixels[0], 4, &plane[0][0], 4, 1);
    const uint8_t want[2][4] = {{0x11, 0x80, 0x00, kGuard8}, {0xFF, 0x7F, 0x01, kGuard8}};
    EXPECT_EQ(std::memcmp(plane, want, sizeof want), 0);
}

// With a source step of 1 and a destination step of 2, element i lands at byte 2i and the odd
// bytes keep their zeros.
TEST(RectCopy, StridedCopyScattersIntoEveryOtherByte) {
    const uint8_t source[4] = {1, 2, 3, 4};
    uint8_t destination[8];
    std::memset(destination, 0, sizeof destination);
    UPixels::CopyBytesStrided({0, 0, 4, 1}, source, 4, 1, destination, 8, 2);
    const uint8_t want[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    EXPECT_EQ(std::memcmp(destination, want, sizeof want), 0);
}

TEST(RectCopy, CopyBetweenBuffersPlacesBothCornersInTheirBuffersCoordinates) {
    // Source buffer covers {100, 50, 110, 56}; destination {-4, -4, 4, 4}.
    std::vector<uint32_t> source(10 * 6);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint32_t(i);
    std::vector<uint32_t> destination(8 * 8, kGuard32);
    // The source point (107, 52) is column 7, row 2 of its buffer, index 27. The destination
    // corner (-1, 0) is column 3, row 4 of the 8 x 8 buffer.
    UPixels::Copy32Between({100, 50, 110, 56}, source.data(), 40, {-4, -4, 4, 4}, destination.data(),
                           32, {107, 52}, {-1, 0, 2, 2});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int dx = x - 3, dy = y - 4;  // relative to the destination rect's corner
            // Pixels hold their own index, so the 3 x 2 copy must read 27, 28, 29 and then 37, 38,
            // 39.
            const uint32_t want =
                (dx >= 0 && dx < 3 && dy >= 0 && dy < 2) ? uint32_t((2 + dy) * 10 + 7 + dx) : kGuard32;
            EXPECT_EQ(destination[y * 8 + x], want) << x << "," << y;
        }
}

}  // namespace
