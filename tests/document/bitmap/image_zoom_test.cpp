#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "framework/core/errors.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_test_support.h"
#include "document/bitmap/image_utils.h"

namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;
constexpr IRect kSmall = {0, 0, 3, 3};

TRkPtr<CDbImage> PatternImage(const IRect& rect) {
    TRkPtr<CDbImage> image = CDbImage::Create(rect, 0x00FFFFFF);
    WriteCoordinatePattern(*image, rect);
    return image;
}

// The block for rect after a zoomed copy into a block of kUntouched.
std::vector<uint32_t> Zoomed(const CDbImage& image, const IRect& rect, double zoom) {
    std::vector<uint32_t> block(size_t(rect.right - rect.left) * size_t(rect.bottom - rect.top), kUntouched);
    UImageUtils::CopyImageToBufferZoomed(image, rect, zoom, block.data(), uint32_t(rect.right - rect.left) * 4);
    return block;
}

// Source coordinates worked by hand for each destination pixel, row-major;
// -1 marks a pixel whose source lies outside the image (left untouched).
struct ZoomCase {
    const char* why;
    double zoom;
    IRect rect;
    std::vector<IPoint> sources;
};

const std::vector<ZoomCase>& HandCases() {
    static const std::vector<ZoomCase> cases = {
        {"zoom 1 is a plain copy; block pixels beyond the image stay", 1.0, {-1, 2, 2, 4},
         {{-1, -1}, {0, 2}, {1, 2}, {-1, -1}, {-1, -1}, {-1, -1}}},
        {"zoom 2 doubles every column and row", 2.0, {0, 0, 4, 4},
         {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0},
          {0, 1}, {0, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}}},
        {"zoom 0.5 takes every second column and row", 0.5, {0, 0, 2, 2}, {{0, 0}, {2, 0}, {0, 2}, {2, 2}}},
        {"x = -1 at zoom 2 samples column floor(-0.5) = -1, outside", 2.0, {-1, 0, 3, 1},
         {{-1, -1}, {0, 0}, {0, 0}, {1, 0}}},
        {"an offset rectangle at zoom 2 starts at half its corner", 2.0, {3, 5, 5, 6}, {{1, 2}, {2, 2}}},
        // 1 / 3.7 multiplied by 37 gives 9.999999999999998, where 37 / 3.7
        // would give 10: the reciprocal is multiplied.
        {"the reciprocal is multiplied, not divided", 3.7, {36, 0, 39, 1}, {{9, 0}, {9, 0}, {10, 0}}},
        {"a rectangle wholly beyond the image leaves the block", 2.0, {100, 100, 102, 101},
         {{-1, -1}, {-1, -1}}},
    };
    return cases;
}

TEST(ZoomedCopy, MatchesHandWorkedSources) {
    const TRkPtr<CDbImage> image = PatternImage({0, 0, 12, 3});
    for (const ZoomCase& c : HandCases()) {
        SCOPED_TRACE(c.why);
        const std::vector<uint32_t> block = Zoomed(*image, c.rect, c.zoom);
        ASSERT_EQ(block.size(), c.sources.size());
        for (size_t i = 0; i < block.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "destination pixel " << i);
            const IPoint s = c.sources[i];
            EXPECT_EQ(block[i], s.x < 0 ? kUntouched : CoordinatePixel(s.x, s.y));
        }
    }
}

// An image of several tiles in both directions (tiles are 500 wide), some
// written and some solid, sampled at zooms below and above 1 from
// rectangles that start before, inside and across the image. Each block
// pixel is checked against the sampling formula evaluated per pixel.
TEST(ZoomedCopy, SamplesAcrossWrittenAndSolidTiles) {
    const IRect bounds = {-20, 10, 1180, 1210};
    TRkPtr<CDbImage> image = CDbImage::Create(bounds, 0xFF336699);
    WriteCoordinatePattern(*image, {-20, 10, 480, 300});
    WriteCoordinatePattern(*image, {980, 400, 1180, 1210});
    ASSERT_GT(image->GetPixels().GetTileColumns(), 2);
    ASSERT_GT(image->GetPixels().GetTileRows(), 1);
    constexpr struct {
        double zoom;
        IRect rect;
    } kCases[] = {
        {0.37, {-30, 0, 460, 180}},   {2.5, {-80, 20, 90, 70}},    {2.5, {1180, 600, 1400, 700}},
        {0.5, {-15, 0, 600, 240}},    {3.7, {3500, 1000, 3800, 1200}}, {0.19, {-10, -10, 240, 100}},
        {1.25, {1200, 300, 1500, 420}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " left " << c.rect.left << " top " << c.rect.top);
        const std::vector<uint32_t> block = Zoomed(*image, c.rect, c.zoom);
        const double r = 1.0 / c.zoom;
        const int32_t width = c.rect.right - c.rect.left;
        size_t wrong = 0;
        for (int32_t y = c.rect.top; y < c.rect.bottom; ++y)
            for (int32_t x = c.rect.left; x < c.rect.right; ++x) {
                const int32_t sx = int32_t(std::floor(double(x) * r));
                const int32_t sy = int32_t(std::floor(double(y) * r));
                const bool inside = sx >= bounds.left && sx < bounds.right && sy >= bounds.top && sy < bounds.bottom;
                const uint32_t want = inside ? image->GetPixel(sx, sy) : kUntouched;
                if (block[size_t(y - c.rect.top) * size_t(width) + size_t(x - c.rect.left)] != want && wrong++ < 5)
                    ADD_FAILURE() << "at (" << x << ", " << y << ") from (" << sx << ", " << sy << ")";
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// Each destination row starts at its own row bytes; the padding between
// rows belongs to the caller and is never written.
TEST(ZoomedCopy, KeepsToTheRowsOfAPaddedBlock) {
    const TRkPtr<CDbImage> image = PatternImage(kSmall);
    constexpr uint32_t kRowPixels = 7;
    std::vector<uint32_t> block(kRowPixels * 4, kUntouched);
    UImageUtils::CopyImageToBufferZoomed(*image, {0, 0, 5, 4}, 1.5, block.data(), kRowPixels * 4);
    // Columns and rows 0..4 at zoom 1.5 sample 0, 0, 1, 2, 2 (x / 1.5 floored);
    // rows 0..3 sample 0, 0, 1, 2.
    constexpr int32_t kSamples[] = {0, 0, 1, 2, 2};
    for (int32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < kRowPixels; ++x) {
            const uint32_t got = block[size_t(y) * kRowPixels + x];
            EXPECT_EQ(got, x < 5 ? CoordinatePixel(kSamples[x], kSamples[y]) : kUntouched) << x << ", " << y;
        }
}

// A zoom so small that the reciprocal is huge: every position but 0 lies
// far beyond any image and must not wrap into it.
TEST(ZoomedCopy, HugeReciprocalsStayOutsideTheImage) {
    const TRkPtr<CDbImage> image = PatternImage({-2, -2, 3, 3});
    const std::vector<uint32_t> block = Zoomed(*image, {-2, -2, 3, 3}, 1e-300);
    for (size_t i = 0; i < block.size(); ++i)
        EXPECT_EQ(block[i], i == 12 ? CoordinatePixel(0, 0) : kUntouched) << i;
}

TEST(ZoomedCopy, RefusesBadZoomsAndBlocks) {
    const TRkPtr<CDbImage> image = PatternImage(kSmall);
    std::vector<uint32_t> block(16, kUntouched);
    constexpr double kZooms[] = {0.0, -1.0, -0.5, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 4e-324};
    for (const double zoom : kZooms) {
        SCOPED_TRACE(zoom);
        EXPECT_THROW(UImageUtils::CopyImageToBufferZoomed(*image, {0, 0, 4, 4}, zoom, block.data(), 16),
                     EBadParam);
    }
    constexpr struct {
        double zoom;
        bool nullBlock;
        uint32_t rowBytes;
    } kBlocks[] = {{2.0, true, 16}, {2.0, false, 12}, {2.0, false, 18}, {1.0, true, 16}, {1.0, false, 12}};
    for (const auto& b : kBlocks) {
        SCOPED_TRACE(testing::Message() << "zoom " << b.zoom << " row bytes " << b.rowBytes);
        EXPECT_THROW(UImageUtils::CopyImageToBufferZoomed(*image, {0, 0, 4, 4}, b.zoom,
                                                          b.nullBlock ? nullptr : block.data(), b.rowBytes),
                     EBadParam);
    }
    for (const uint32_t pixel : block)
        EXPECT_EQ(pixel, kUntouched);
    // An empty rectangle asks for nothing, so nothing is checked.
    EXPECT_NO_THROW(UImageUtils::CopyImageToBufferZoomed(*image, {2, 2, 2, 5}, 0.0, nullptr, 0));
}

}  // namespace
