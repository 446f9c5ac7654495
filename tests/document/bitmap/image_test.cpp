/*
 * Pins down how an image stores, reads, changes and copies its pixels, without rendering it. Reads
 * differ in what they give past the bounds: a colour from the caller, the nearest edge pixel, or
 * an untouched buffer. Changes are checked through pixels, bounds, tiles and, on a recording
 * image, the invalidations it collects, while blended colours are compared with UBlendModel. Some
 * tests also compare pixel storage, since an operation with nothing to do must leave the shared
 * storage alone. The trimming tests publish a threshold in the live preferences, and their fixture
 * withdraws it afterwards.
 */
#include "document/bitmap/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/prefs/prefs.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"
#include "document/bitmap/image_test_support.h"
#include "raster/mask.h"
#include "raster/pixel_test_support.h"

namespace {

// Transparent white, which GetPixel also answers for positions outside an image.
constexpr uint32_t kClear = 0x00FFFFFF;

class ImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
};

// The expected result of one unmasked blend; with the defaults, a normal blend at full opacity.
uint32_t Over(uint32_t destination, uint32_t source, uint8_t mode = 0, uint8_t opacity = 255) {
    UBlendModel::PixelCase c;
    c.mode = mode;
    c.source = source;
    c.destination = destination;
    c.opacity = opacity;
    return UBlendModel::Evaluate(c);
}

// True when no tile has pixels of its own and all tiles share the one colour. That is how the
// tests tell a replaced image from one that was blended pixel by pixel.
bool AllTilesSolid(const CPixelBuffer& pixels, uint32_t colour) {
    for (int32_t row = 0; row < pixels.GetTileRows(); ++row)
        for (int32_t column = 0; column < pixels.GetTileColumns(); ++column) {
            const CPixelBufferTile& tile = pixels.GetTile(column, row);
            if (!tile.IsSolid() || tile.value != colour)
                return false;
        }
    return true;
}

// The cases cover zero width, zero height, both, and a rectangle whose right edge lies left of its
// left edge. The exception is caught by hand so that its error code can be checked as well as its
// type.
TEST_F(ImageTest, EmptyRectanglesAreRefusedAsOutOfMemory) {
    constexpr IRect kCases[] = {{0, 0, 0, 0}, {5, 5, 5, 9}, {5, 5, 9, 5}, {9, 0, 5, 4}, kEmptyIRect};
    for (const IRect& rect : kCases) {
        try {
            CDbImage::Create(rect, kClear);
            ADD_FAILURE() << "created over an empty rectangle";
        } catch (const EZelErr& error) {
            EXPECT_EQ(error.GetCode(), 0x80040002u);
        }
    }
}

TEST_F(ImageTest, NewImagesAreSolidAndCostNoPixels) {
    // These 30000 by 30000 pixels would take 3.6 billion bytes if stored singly, so the test is
    // practical just because a fresh image keeps one colour per tile.
    TRkPtr<CDbImage> image = CDbImage::Create({-15000, -15000, 15000, 15000}, 0x80102030);
    EXPECT_TRUE(AllTilesSolid(image->GetPixels(), 0x80102030));
    EXPECT_EQ(image->GetPixel(14999, -15000), 0x80102030u);
    EXPECT_FALSE(image->HasFloatingPixels());
    EXPECT_FALSE(image->GetPixelMask());
    EXPECT_FALSE(image->GetAttachedElement());
    // Beyond what a pixel buffer holds: refused before any allocation.
    EXPECT_THROW(CDbImage::Create({0, 0, 100000, 100000}, kClear), EOutOfMem);
}

// Right and bottom edges are exclusive: 12 is the last column and 21 the last row, so 13 and 22
// already lie outside. The extreme coordinates check that the bounds test copes with the ends of
// the int32_t range.
TEST_F(ImageTest, GetPixelAnswersTransparentWhiteOutside) {
    const IRect rect = {10, 20, 13, 22};
    TRkPtr<CDbImage> image = CDbImage::Create(rect, kClear);
    WriteCoordinatePattern(*image, rect);
    const struct {
        int32_t x, y;
        uint32_t want;
    } kCases[] = {
        {10, 20, CoordinatePixel(10, 20)}, {12, 21, CoordinatePixel(12, 21)}, {13, 20, kClear},
        {10, 22, kClear}, {9, 20, kClear}, {10, 19, kClear}, {INT32_MIN, INT32_MAX, kClear},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(image->GetPixel(c.x, c.y), c.want) << c.x << "," << c.y;
}

// The two calls differ just outside the image: ReadPixels writes the given colour there,
// CopyPixelsOut leaves the caller's buffer as it was. The rectangles miss the image, overlap a
// corner, overhang both sides and match it exactly.
TEST_F(ImageTest, ReadsFillOutsideAndCopiesLeaveItAlone) {
    const IRect rect = {0, 0, 3, 2};
    TRkPtr<CDbImage> image = CDbImage::Create(rect, kClear);
    WriteCoordinatePattern(*image, rect);
    const struct {
        IRect rect;
    } kCases[] = {{{10, 10, 13, 12}}, {{-1, -1, 2, 1}}, {{2, 1, 5, 4}}, {{-2, 0, 5, 2}}, {{0, 0, 3, 2}}};
    constexpr uint32_t kSentinel = 0x12345678, kOutside = 0xFE000001;
    for (const auto& c : kCases) {
        const int32_t width = c.rect.right - c.rect.left, height = c.rect.bottom - c.rect.top;
        // Both buffers start out filled with the sentinel, so a position that CopyPixelsOut
        // skipped can be told from one it filled.
        std::vector<uint32_t> read(size_t(width) * height, kSentinel), copied = read;
        // The stride is given in bytes, so the width in pixels is multiplied by 4.
        image->ReadPixels(c.rect, read.data(), uint32_t(width) * 4, kOutside);
        image->CopyPixelsOut(c.rect, copied.data(), uint32_t(width) * 4);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const int32_t ix = c.rect.left + x, iy = c.rect.top + y;
                const bool inside = ix >= 0 && ix < 3 && iy >= 0 && iy < 2;
                const size_t i = size_t(y) * width + x;
                EXPECT_EQ(read[i], inside ? CoordinatePixel(ix, iy) : kOutside) << ix << "," << iy;
                EXPECT_EQ(copied[i], inside ? CoordinatePixel(ix, iy) : kSentinel) << ix << "," << iy;
            }
    }
}

TEST_F(ImageTest, EdgeExtendedReadsRepeatTheNearestEdgePixel) {
    const IRect bounds = {4, 7, 6, 10};  // 2 x 3
    TRkPtr<CDbImage> image = CDbImage::Create(bounds, kClear);
    WriteCoordinatePattern(*image, bounds);
    const IRect kCases[] = {
        {2, 6, 7, 12},    // around it
        {0, 0, 2, 3},     // above and left of it
        {8, 8, 11, 9},    // right of it
        {4, 12, 6, 14},   // below it
        {5, 8, 6, 9},     // inside
        {3, 8, 9, 9},     // one row through it
    };
    for (const IRect& rect : kCases) {
        const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
        std::vector<uint32_t> block(size_t(width) * height, 0);
        image->ReadPixelsEdgeExtended(rect, block.data(), uint32_t(width) * 4);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Clamping the position gives the nearest edge pixel, with 1 taken off the
                // exclusive right and bottom edges. For the first rectangle, (2, 6) is left of and
                // above the image and reads (4, 7), while (6, 11) reads (5, 9). This also covers
                // rectangles that miss the image entirely.
                const int32_t sx = std::clamp(rect.left + x, bounds.left, bounds.right - 1);
                const int32_t sy = std::clamp(rect.top + y, bounds.top, bounds.bottom - 1);
                EXPECT_EQ(block[size_t(y) * width + x], CoordinatePixel(sx, sy))
                    << rect.left << "," << rect.top << " at " << x << "," << y;
            }
    }
}

// With a single pixel, all four edges coincide and the nine positions clamp to the same place.
TEST_F(ImageTest, EdgeExtendedReadOfOnePixel) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 1, 1}, 0xFF336699);
    std::vector<uint32_t> block(9, 0);
    image->ReadPixelsEdgeExtended({-1, -1, 2, 2}, block.data(), 12);
    EXPECT_EQ(block, std::vector<uint32_t>(9, 0xFF336699));
}

TEST_F(ImageTest, EdgeExtendedReadOfAnEmptyImageThrows) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, 0x00000000);
    // Create refuses empty rectangles, so an empty image has to be made by trimming away a fully
    // transparent one.
    ASSERT_TRUE(image->TrimTransparentMargins());
    std::vector<uint32_t> block(4, 7);
    // There is no edge pixel to repeat. The exception must come before the buffer is touched,
    // which the remaining sevens prove.
    EXPECT_THROW(image->ReadPixelsEdgeExtended({0, 0, 2, 2}, block.data(), 8), EOutOfBounds);
    EXPECT_EQ(block, std::vector<uint32_t>(4, 7));
}

TEST_F(ImageTest, WritesClipToTheBounds) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, kClear);
    const uint32_t source[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The source block starts at (-1, -1), so its first row and first column are cut off. Image
    // pixel (0, 0) takes the middle value 5, and the next row starts with 8, one full source row
    // of 12 bytes further on.
    image->WritePixels({-1, -1, 2, 2}, source, 12);
    EXPECT_EQ(PixelsOf(*image, {0, 0, 2, 2}), (std::vector<uint32_t>{5, 6, 8, 9}));
    image->WritePixels({5, 5, 8, 8}, source, 12);  // outside: nothing
    EXPECT_EQ(PixelsOf(*image, {0, 0, 2, 2}), (std::vector<uint32_t>{5, 6, 8, 9}));
}

// An alpha of 1 already counts as not transparent. The bounds are asked for between the writes, so
// an answer left over from before a write would be noticed.
TEST_F(ImageTest, OpaqueBoundsFollowWrites) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 20, 10}, kClear);
    EXPECT_TRUE(UGeom::IntRectIsEmpty(image->GetOpaqueBounds()));
    const uint32_t pixel = 0x01000000;
    image->WritePixels({3, 4, 4, 5}, &pixel, 4);
    EXPECT_TRUE(SameRect(image->GetOpaqueBounds(), {3, 4, 4, 5}));
    image->FillRect({10, 0, 12, 2}, 0xFF000000, 1);
    // The union of both areas: columns 3 to 11 and rows 0 to 4, with the edges 12 and 5 exclusive.
    EXPECT_TRUE(SameRect(image->GetOpaqueBounds(), {3, 0, 12, 5}));
}

TEST_F(ImageTest, ReadsWithFloatingPixelsCompositeThem) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 1}, 0xFF0000FF);
    image->SetFloatingPixels(CPixelBuffer({2, 0, 6, 1}, 0x80FF0000));
    ASSERT_TRUE(image->HasFloatingPixels());
    std::vector<uint32_t> block(6, 0);
    // Columns 2 and 3 hold floating pixels over the image, columns 4 and 5 floating pixels past
    // it. The latter blend with the outside colour passed here, not with transparent black.
    image->ReadPixelsWithFloating({0, 0, 6, 1}, block.data(), 24, kClear);
    const uint32_t blended = Over(0xFF0000FF, 0x80FF0000);
    const uint32_t onClear = Over(kClear, 0x80FF0000);
    EXPECT_EQ(block, (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF, blended, blended, onClear, onClear}));
    // Plain reads and the image itself ignore them.
    EXPECT_EQ(PixelsOf(*image, {0, 0, 4, 1}), std::vector<uint32_t>(4, 0xFF0000FF));
}

// A large copy shares every tile; writing one pixel detaches one tile.
TEST_F(ImageTest, CopiesShareTilesUntilWritten) {
    const IRect rect = {0, 0, 3000, 2000};
    TRkPtr<CDbImage> source = CDbImage::Create(rect, kClear);
    source->FillRect(rect, 0x80808080, 0);  // blended, so every tile holds pixels
    TRkPtr<CDbImage> copy = CDbImage::CreateCopy(*source);
    const uint32_t red = 0xFFFF0000;
    // With tiles of 500 pixels, this position falls into tile column 1234 / 500 = 2 and row 1500 /
    // 500 = 3, on the first line of that tile.
    copy->WritePixels({1234, 1500, 1235, 1501}, &red, 4);
    EXPECT_EQ(source->GetPixel(1234, 1500), Over(kClear, 0x80808080));
    EXPECT_EQ(copy->GetPixel(1234, 1500), red);
    const CPixelBuffer& a = source->GetPixels();
    const CPixelBuffer& b = copy->GetPixels();
    int detached = 0;
    for (int32_t row = 0; row < a.GetTileRows(); ++row)
        for (int32_t column = 0; column < a.GetTileColumns(); ++column) {
            // Solid tiles would prove nothing about shared pixels, so the source must have none
            // before storage is compared.
            ASSERT_FALSE(a.GetTile(column, row).IsSolid());
            if (!a.GetTile(column, row).storage.SharesWith(b.GetTile(column, row).storage))
                ++detached;
        }
    // Six columns by four rows of tiles, of which 23 must still be shared after the write.
    EXPECT_EQ(a.GetTileColumns() * a.GetTileRows(), 24);
    EXPECT_EQ(detached, 1);
}

TEST_F(ImageTest, CopiesCarryMaskFloatingPixelsAndOpaqueBounds) {
    TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 8, 8}, kClear);
    source->FillRect({2, 2, 4, 4}, 0xFF000000, 1);
    // Asks for the opaque bounds before copying, so that the source has already worked them out
    // when the copy is made.
    source->GetOpaqueBounds();
    source->SetPixelMask(CDbMask::Create({1, 1, 5, 5}, 200));
    source->SetFloatingPixels(CPixelBuffer({0, 0, 2, 2}, 0xFF00FF00));
    TRkPtr<CDbImage> copy = CDbImage::CreateCopy(*source);
    ASSERT_TRUE(copy->GetPixelMask());
    // The mask becomes an object of its own with equal contents, so changing the copy's mask
    // leaves the source alone. The pixel storage, in contrast, is shared until one side is
    // written.
    EXPECT_NE(copy->GetPixelMask().Get(), source->GetPixelMask().Get());
    EXPECT_TRUE(copy->GetPixelMask()->Equals(source->GetPixelMask().Get()));
    EXPECT_TRUE(copy->HasFloatingPixels());
    EXPECT_TRUE(SameRect(copy->GetOpaqueBounds(), {2, 2, 4, 4}));
    EXPECT_TRUE(copy->GetPixels().SharesImplementationWith(source->GetPixels()));
}

TEST_F(ImageTest, FillRect) {
    // The last tile column is 200 pixels wide and the last row 100 high, so a fill of the whole
    // image also has to treat cut-off tiles as fully covered.
    const IRect bounds = {0, 0, 1200, 600};  // 3 x 2 tiles of 500 x 500
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 600, 600}, 100);
    // A fill can keep tiles solid if it covers the whole image, has no mask and does not depend on
    // what was there before: an opaque colour in normal mode, or replace mode with any alpha. The
    // last case stays solid because nothing is filled.
    const struct {
        IRect rect;
        uint32_t colour;
        uint8_t mode;
        bool masked;
        bool solid;        // every tile solid afterwards
        bool invalidates;
        const char* why;
    } kCases[] = {
        {bounds, 0x80FF0000, 0, false, false, true, "translucent normal fill blends"},
        {{-5, -5, 2000, 2000}, 0xFFFF0000, 0, false, true, true, "opaque normal fill replaces"},
        {bounds, 0x40123456, 1, false, true, true, "replace mode replaces whatever the alpha"},
        {{10, 10, 20, 20}, 0x40123456, 1, false, false, true, "a partial replacement blends"},
        {bounds, 0xFFFF0000, 0, true, false, true, "a mask weights the fill"},
        {{1200, 0, 1300, 600}, 0xFFFF0000, 0, false, true, false, "outside: nothing"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CRecordingImage> image = CRecordingImage::Create(bounds, 0xFF0000FF);
        image->FillRect(c.rect, c.colour, c.mode, c.masked ? mask.Get() : nullptr);
        EXPECT_EQ(image->invalidations, c.invalidates ? std::vector<uint32_t>{3} : std::vector<uint32_t>{});
        if (c.solid) {
            // After a fill that missed the image the tiles must still have the original blue,
            // otherwise they must have the fill colour.
            EXPECT_TRUE(AllTilesSolid(image->GetPixels(), c.invalidates ? c.colour : 0xFF0000FF));
        } else {
            EXPECT_FALSE(AllTilesSolid(image->GetPixels(), image->GetPixel(0, 0)));
        }
        // Cuts the rectangle to the image as FillRect does, because the second case reaches beyond
        // it on all sides.
        IRect part = c.rect;
        UGeom::IntersectIntRect(part, bounds);
        // The points include both ends of the image, one inside the small rectangle, and the last
        // pixel under the mask next to the first column beyond it.
        for (const IPoint p : {IPoint{0, 0}, IPoint{15, 15}, IPoint{599, 599}, IPoint{600, 0}, IPoint{1199, 599}}) {
            const bool inside = p.x >= part.left && p.x < part.right && p.y >= part.top && p.y < part.bottom;
            UBlendModel::PixelCase blend;
            blend.mode = c.mode;
            blend.constantSource = true;
            blend.source = c.colour;
            blend.destination = 0xFF0000FF;
            blend.hasMask = c.masked;
            // Beyond its own bounds a mask counts as 0, so the masked fill leaves the original
            // colour from column 600 on.
            blend.mask = (p.x < 600 && p.y < 600) ? 100 : 0;
            const uint32_t want = inside ? UBlendModel::Evaluate(blend) : 0xFF0000FF;
            EXPECT_EQ(image->GetPixel(p.x, p.y), want) << p.x << "," << p.y;
        }
    }
}

// The new bounds are the union of old bounds and rectangle, so more than the rectangle is filled:
// asking for {3, 0, 4, 1} also adds column 2 and the second row. A rectangle that is empty or
// already inside changes nothing, even if an empty one lies elsewhere.
TEST_F(ImageTest, GrowToInclude) {
    const IRect bounds = {0, 0, 2, 2};
    const struct {
        IRect rect;
        IRect want;
    } kCases[] = {
        {{0, 0, 1, 1}, bounds},
        {bounds, bounds},
        {{5, 5, 5, 9}, bounds},
        {{3, 0, 4, 1}, {0, 0, 4, 2}},
        {{-2, -1, -1, 0}, {-2, -1, 2, 2}},
    };
    for (const auto& c : kCases) {
        TRkPtr<CDbImage> image = CDbImage::Create(bounds, kClear);
        WriteCoordinatePattern(*image, bounds);
        // Held to compare storage afterwards: a call with nothing to add must not rebuild the
        // pixels.
        const CPixelBuffer before = image->GetPixels();
        image->GrowToInclude(c.rect, 0xFF00FF00);
        EXPECT_TRUE(SameRect(image->GetPixelBounds(), c.want));
        if (SameRect(c.want, bounds)) {
            EXPECT_TRUE(image->GetPixels().SharesImplementationWith(before));
            continue;
        }
        for (int32_t y = c.want.top; y < c.want.bottom; ++y)
            for (int32_t x = c.want.left; x < c.want.right; ++x) {
                const bool old = x >= 0 && x < 2 && y >= 0 && y < 2;
                EXPECT_EQ(image->GetPixel(x, y), old ? CoordinatePixel(x, y) : 0xFF00FF00u) << x << "," << y;
            }
    }
}

class ImageTrim : public ImageTest {
protected:
    // Published preferences outlive a test, so they are withdrawn here. Otherwise the threshold
    // would reach later tests that trim and expect 0.
    void TearDown() override { UPrefs::SetLivePrefs(nullptr); }
    static void SetThreshold(int32_t threshold) {
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetLongByName(u"PixelTrimThreshold", threshold);
        UPrefs::SetLivePrefs(prefs);
    }
};

TEST_F(ImageTrim, CutsToThePixelsAboveTheThreshold) {
    // A pixel counts when its alpha is above the threshold, not equal to it, so at threshold 2 the
    // painted pixel of alpha 2 goes as well. In the fourth case the pixels span columns 11 to 13
    // and rows 11 to 12, giving {11, 11, 14, 13}. In the fifth they touch all four edges, so there
    // is nothing to cut.
    const struct {
        int32_t threshold;  // -1: no preferences published (reads 0)
        std::vector<IPoint> painted;  // pixels of alpha 2 in a 6 x 5 image at (10, 10)
        bool changes;
        IRect want;
    } kCases[] = {
        {-1, {}, false, {10, 10, 16, 15}},  // threshold 0: the alpha-1 background stays
        {1, {}, true, {0, 0, 0, 0}},
        {2, {{11, 12}}, true, {0, 0, 0, 0}},
        {1, {{11, 12}, {13, 11}}, true, {11, 11, 14, 13}},
        {1, {{10, 12}, {15, 11}, {12, 10}, {12, 14}}, false, {10, 10, 16, 15}},
        {300, {{10, 12}}, true, {0, 0, 0, 0}},  // past the byte range: nothing passes
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.threshold);
        if (c.threshold >= 0)
            SetThreshold(c.threshold);
        else
            UPrefs::SetLivePrefs(nullptr);
        const IRect bounds = {10, 10, 16, 15};
        TRkPtr<CDbImage> image = CDbImage::Create(bounds, 0x01FFFFFF);
        for (const IPoint p : c.painted) {
            // The column is stored in the colour, so a trim that shifted the pixels sideways would
            // be caught by the reads at the end.
            const uint32_t pixel = 0x02000000u | uint32_t(p.x);
            image->WritePixels({p.x, p.y, p.x + 1, p.y + 1}, &pixel, 4);
        }
        const CPixelBuffer before = image->GetPixels();
        EXPECT_EQ(image->TrimTransparentMargins(), c.changes);
        EXPECT_TRUE(SameRect(image->GetPixelBounds(), c.changes ? c.want : bounds));
        if (!c.changes) {
            // A trim that returns false must leave the very same storage behind, not an equal
            // rebuilt one.
            EXPECT_TRUE(image->GetPixels().SharesImplementationWith(before));
        }
        // After everything was cut away the painted pixels are gone, so there is nothing to read
        // back.
        if (!UGeom::IntRectIsEmpty(image->GetPixelBounds())) {
            for (const IPoint p : c.painted)
                EXPECT_EQ(image->GetPixel(p.x, p.y), 0x02000000u | uint32_t(p.x));
        }
    }
}

TEST_F(ImageTrim, AnEmptiedImageReadsTransparentEverywhere) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 3, 3}, 0x00000000);
    ASSERT_TRUE(image->TrimTransparentMargins());
    EXPECT_TRUE(UGeom::IntRectIsEmpty(image->GetPixelBounds()));
    EXPECT_EQ(image->GetPixel(0, 0), kClear);
    EXPECT_EQ(PixelsOf(*image, {0, 0, 2, 1}), std::vector<uint32_t>(2, kClear));
    EXPECT_FALSE(image->TrimTransparentMargins());  // nothing more to cut
    // An empty image contributes nothing to the union: the result is exactly the requested
    // rectangle and does not stretch back to (0, 0).
    image->GrowToInclude({1, 1, 2, 2}, 0xFF000000);
    EXPECT_TRUE(SameRect(image->GetPixelBounds(), {1, 1, 2, 2}));
    EXPECT_EQ(image->GetPixel(1, 1), 0xFF000000u);
}

TEST_F(ImageTest, TrimmedCopies) {
    TRkPtr<CDbImage> clear = CDbImage::Create({0, 0, 4, 4}, 0x10FFFFFF);
    // The alpha equals the threshold and so does not pass. With no pixel left, the answer is a
    // null pointer rather than an empty image.
    EXPECT_FALSE(clear->CreateTrimmedCopy(0x10));
    EXPECT_TRUE(clear->CreateTrimmedCopy(0x0F));  // every pixel passes: the bounds stay

    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, kClear);
    image->FillRect({1, 2, 3, 3}, 0xFF123456, 1);
    TRkPtr<CDbImage> copy = image->CreateTrimmedCopy(0);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(SameRect(copy->GetPixelBounds(), {1, 2, 3, 3}));
    EXPECT_EQ(copy->GetPixel(2, 2), 0xFF123456u);
    // The trimming happens on the copy, and the source keeps its full bounds.
    EXPECT_TRUE(SameRect(image->GetPixelBounds(), {0, 0, 4, 4}));
    EXPECT_TRUE(SameRect(copy->GetOpaqueBounds(), {1, 2, 3, 3}));
}

TEST_F(ImageTest, MergingFloatingPixels) {
    // Floating pixels that miss the image stay floating. If they overlap it, even partly, they are
    // merged and removed as a whole, and the part beyond the edge is dropped.
    const struct {
        IRect floating;
        bool merges;
    } kCases[] = {{{10, 0, 12, 2}, false}, {{2, 1, 6, 3}, true}, {{0, 0, 4, 2}, true}};
    for (const auto& c : kCases) {
        TRkPtr<CRecordingImage> image = CRecordingImage::Create({0, 0, 4, 2}, 0xFF0000FF);
        image->SetFloatingPixels(CPixelBuffer(c.floating, 0x80FF0000));
        image->MergeFloatingPixels();
        EXPECT_EQ(image->HasFloatingPixels(), !c.merges);
        // Merging does not grow the image, although the second rectangle reaches past its right
        // and bottom edges.
        EXPECT_TRUE(SameRect(image->GetPixelBounds(), {0, 0, 4, 2}));
        // Merging itself reports no change, so the recorder stays empty even where pixels were
        // blended.
        EXPECT_TRUE(image->invalidations.empty());
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const bool under = x >= c.floating.left && x < c.floating.right && y >= c.floating.top &&
                                   y < c.floating.bottom;
                EXPECT_EQ(image->GetPixel(x, y), under ? Over(0xFF0000FF, 0x80FF0000) : 0xFF0000FFu);
            }
        // What lay outside the image is gone: growing shows fill, not floating pixels.
        if (c.merges) {
            image->GrowToInclude({0, 0, 6, 3}, kClear);
            EXPECT_EQ(image->GetPixel(5, 2), kClear);
        }
    }
}

TEST_F(ImageTest, PixelMasksAreCutToTheImage) {
    const IRect bounds = {0, 0, 10, 10};
    // A mask inside the image is stored as the same object, without a copy. One that overhangs is
    // replaced by a cut copy, and one that merely touches the right edge at column 10 shares no
    // pixel with the image and is dropped.
    const struct {
        IRect mask;
        bool stored;
        bool sameObject;
        IRect want;
    } kCases[] = {
        {{2, 2, 5, 5}, true, true, {2, 2, 5, 5}},
        {{0, 0, 10, 10}, true, true, bounds},
        {{-3, 8, 4, 14}, true, false, {0, 8, 4, 10}},
        {{10, 0, 12, 10}, false, false, {}},
        {{-5, -5, 20, 20}, true, false, bounds},
        // An empty rectangle lies inside any other: the empty mask is kept
        // (it hides the image; no mask would show it whole).
        {{3, 3, 3, 7}, true, true, {3, 3, 3, 7}},
        {{4, 6, 9, 6}, true, true, {4, 6, 9, 6}},
    };
    for (const auto& c : kCases) {
        TRkPtr<CDbImage> image = CDbImage::Create(bounds, kClear);
        TRkPtr<CDbMask> mask = CDbMask::Create(c.mask, 0);
        std::vector<uint8_t> values;
        // Since 7 is odd, the values repeat after 256 positions and not earlier, so a cut taken at
        // the wrong offset reads different numbers. Empty masks get no values.
        for (int32_t i = 0; i < (c.mask.right - c.mask.left) * (c.mask.bottom - c.mask.top); ++i)
            values.push_back(uint8_t(i * 7));
        mask->SetValues(c.mask, values.data(), uint32_t(c.mask.right - c.mask.left));
        // Gives the mask an edge kind that the cut copy has to take over along with the values.
        mask->SetShiftState(CDbMask::kEdgeBlurred, 3, 4);
        image->SetPixelMask(mask);
        TRkPtr<CDbMask> stored = image->GetPixelMask();
        ASSERT_EQ(bool(stored), c.stored);
        if (!stored)
            continue;
        EXPECT_EQ(stored.Get() == mask.Get(), c.sameObject);
        EXPECT_TRUE(SameRect(stored->GetBounds(), c.want));
        EXPECT_EQ(stored->GetEdgeKind(), uint32_t(CDbMask::kEdgeBlurred));
        for (int32_t y = c.want.top; y < c.want.bottom; ++y)
            for (int32_t x = c.want.left; x < c.want.right; ++x) {
                uint8_t got = 0, want = 0;
                // Image and mask use the same coordinates, so the stored mask must agree with the
                // original at the same position, not relative to its own new corner.
                stored->GetValues({x, y, x + 1, y + 1}, &got, 1);
                mask->GetValues({x, y, x + 1, y + 1}, &want, 1);
                EXPECT_EQ(got, want);
            }
    }
    TRkPtr<CDbImage> image = CDbImage::Create(bounds, kClear);
    image->SetPixelMask(CDbMask::Create({1, 1, 2, 2}, 9));
    // Passing null removes a mask that was set before.
    image->SetPixelMask(nullptr);
    EXPECT_FALSE(image->GetPixelMask());
}

}  // namespace
