/*
 * Checks how a canvas is scaled into a thumbnail square and how a thumbnail gets its pixels from
 * one colour, an image or a mask. ComputeFit is given a size, the layers list fit reads it from
 * the live preferences, and the fixed fit works without that preference; each answers false when
 * the canvas has no area. The holder cases create a holder for a rectangle and read it back
 * through GetImage, comparing what the source does not cover with the background. Live preferences
 * are shared state, so the size is set through scope objects.
 */
#include "document/thumbnail_holder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "document/bitmap/image.h"
#include "document/bounds_support.h"
#include "document/thumbnail_support.h"
#include "raster/mask.h"

namespace {

// Sides and scales worked by hand: the longer side fills the square, the
// shorter one is s * short / long rounded half away from zero, at least 2.
TEST(ThumbnailFit, FitsTheCanvasIntoTheSquare) {
    // For 64 x 21 at 32 the short side is 32 * 21 / 64 = 10.5, which gives 11, while 19 gives 9.5
    // and so 10. The 1000 x 1 sliver comes to 0.048 and is raised to 2, but its scale stays 48 /
    // 1000 from the longer side. The size is limited to 2 to 200 first, so 500 gives a scale of
    // 200 / 64.
    const struct {
        FRect canvas;
        int32_t size;
        FRect rect;
        double scale;
        const char* why;
    } kCases[] = {
        {{0, 0, 400, 100}, 48, {0, 0, 48, 12}, 48.0 / 400, "landscape"},
        {{0, 0, 100, 400}, 48, {0, 0, 12, 48}, 48.0 / 400, "portrait"},
        {{0, 0, 1000, 1}, 48, {0, 0, 48, 2}, 48.0 / 1000, "a sliver is raised to 2"},
        {{0, 0, 1, 1000}, 48, {0, 0, 2, 48}, 48.0 / 1000, "a standing sliver too"},
        {{0, 0, 64, 64}, 500, {0, 0, 200, 200}, 200.0 / 64, "cut to 200"},
        {{0, 0, 64, 64}, 1, {0, 0, 2, 2}, 2.0 / 64, "raised to 2"},
        {{0, 0, 64, 64}, -7, {0, 0, 2, 2}, 2.0 / 64, "negative raised to 2"},
        {{0, 0, 400, 200}, 32, {0, 0, 32, 16}, 32.0 / 400, "the layers list's 400 x 200"},
        {{0, 0, 64, 21}, 32, {0, 0, 32, 11}, 32.0 / 64, "10.5 rounds up"},
        {{0, 0, 64, 19}, 32, {0, 0, 32, 10}, 32.0 / 64, "9.5 rounds up"},
        {{0, 0, 64, 20.9f}, 32, {0, 0, 32, 10}, 32.0 / 64, "10.45 rounds down"},
        {{-10, 20, 90, 70}, 40, {0, 0, 40, 20}, 40.0 / 100, "offset canvas"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbDatabase> database = MakeCanvasDocument(c.canvas);
        CThumbnailHolder::SFit fit;
        ASSERT_TRUE(CThumbnailHolder::ComputeFit(c.size, *database, fit));
        ExpectFRect(fit.rect, c.rect);
        EXPECT_DOUBLE_EQ(fit.scale, c.scale);
        // The rectangle starts at 0, 0 wherever the canvas lies; the canvas's own corner is handed
        // out separately as the origin.
        EXPECT_EQ(fit.origin.x, c.canvas.left);
        EXPECT_EQ(fit.origin.y, c.canvas.top);
    }
}

// A canvas without area would divide by zero (an infinite scale that no
// later conversion can take): no fit.
TEST(ThumbnailFit, RefusesACanvasWithoutArea) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The fourth canvas is reversed and has a negative width. NaN compares false with everything,
    // so a plain test for a width of 0 or less would let it through.
    const FRect kCanvases[] = {{0, 0, 0, 0}, {0, 0, 100, 0}, {0, 0, 0, 100}, {10, 10, 5, 50},
                               {0, 0, nan, 10}, {0, 0, 10, inf}, {-inf, 0, inf, 10}};
    // With a usable size set, the layers list fit can fail only because of the canvas and not for
    // want of a preference.
    CThumbnailSizeScope size(48);
    for (const FRect& canvas : kCanvases) {
        SCOPED_TRACE(testing::Message() << canvas.left << " " << canvas.top << " " << canvas.right << " "
                                        << canvas.bottom);
        TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 10, 10});
        database->GetRoot()->SetCanvasRect(canvas);
        CThumbnailHolder::SFit fit;
        EXPECT_FALSE(CThumbnailHolder::ComputeFit(48, *database, fit));
        FRect rect = kEmptyFRect;
        EXPECT_FALSE(CThumbnailHolder::GetLayersListFit(*database, &rect, nullptr, nullptr));
        EXPECT_FALSE(CThumbnailHolder::GetFixedFit(*database, &rect, nullptr, nullptr));
        ExpectFRect(rect, kEmptyFRect);
    }
}

TEST(ThumbnailFit, LayersListSizeComesFromThePreference) {
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({5, 6, 405, 106});
    FRect rect;
    FPoint origin;
    double scale = 0;
    {
        // Without the key the layers list has no fit, but the fixed one still works with 32: 32 /
        // 400 = 0.08, and 100 * 0.08 = 8 for the height.
        CThumbnailSizeScope absent(nullptr);
        EXPECT_FALSE(CThumbnailHolder::GetLayersListFit(*database, &rect, &origin, &scale));
        ASSERT_TRUE(CThumbnailHolder::GetFixedFit(*database, &rect, &origin, &scale));
        ExpectFRect(rect, {0, 0, 32, 8});
        EXPECT_DOUBLE_EQ(scale, 0.08);
        EXPECT_EQ(origin.x, 5.0f);
        EXPECT_EQ(origin.y, 6.0f);
    }
    {
        // ComputeFit raises a size of 1 to 2, but as a preference 1 means no layers list fit. The
        // outputs may be null, for a caller that only asks whether there is a fit.
        CThumbnailSizeScope one(1);
        EXPECT_FALSE(CThumbnailHolder::GetLayersListFit(*database, &rect, &origin, &scale));
        EXPECT_TRUE(CThumbnailHolder::GetFixedFit(*database, nullptr, nullptr, nullptr));
    }
    {
        CThumbnailSizeScope fortyEight(48);
        // 48 / 400 = 0.12, so the height is 100 * 0.12 = 12.
        ASSERT_TRUE(CThumbnailHolder::GetLayersListFit(*database, &rect, nullptr, &scale));
        ExpectFRect(rect, {0, 0, 48, 12});
        EXPECT_DOUBLE_EQ(scale, 0.12);
        EXPECT_TRUE(CThumbnailHolder::GetLayersListFit(*database, nullptr, nullptr, nullptr));
    }
    // No live preferences at all reads as an absent key.
    UPrefs::SetLivePrefs(nullptr);
    EXPECT_FALSE(CThumbnailHolder::GetLayersListFit(*database, &rect, &origin, &scale));
}

TEST(ThumbnailHolder, HasRectComparesExactly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TRkPtr<CThumbnailHolder> holder = CThumbnailHolder::Create(0x12345678, {0.0f, 0.0f, 48.0f, 12.0f});
    EXPECT_TRUE(holder->HasRect({0.0f, 0.0f, 48.0f, 12.0f}));
    // Negative zero equals zero as a number though its bytes differ, so the sides must be compared
    // as floats. The next line allows no tolerance, not even for the smallest step above 12.
    EXPECT_TRUE(holder->HasRect({-0.0f, -0.0f, 48.0f, 12.0f}));
    EXPECT_FALSE(holder->HasRect({0.0f, 0.0f, 48.0f, 12.000001f}));
    EXPECT_FALSE(holder->HasRect({0.0f, 0.0f, 12.0f, 48.0f}));
    TRkPtr<CThumbnailHolder> odd = CThumbnailHolder::Create(0, {nan, 0.0f, 1.0f, 1.0f});
    // NaN is not equal to itself, so this holder does not match even the rectangle it was made
    // with.
    EXPECT_FALSE(odd->HasRect({nan, 0.0f, 1.0f, 1.0f}));
}

TEST(ThumbnailHolder, OneColourKeepsNoPixels) {
    TRkPtr<CThumbnailHolder> holder = CThumbnailHolder::Create(0x80FF0000, {0, 0, 4, 3});
    // The colour and the rectangle are enough to build the 4 x 3 image when it is asked for.
    EXPECT_FALSE(holder->HasPixels());
    TRkPtr<CDbImage> image = holder->GetImage();
    EXPECT_EQ(image->GetPixelBounds().right, 4);
    EXPECT_EQ(image->GetPixelBounds().bottom, 3);
    for (uint32_t pixel : AllPixels(*image))
        ASSERT_EQ(pixel, 0x80FF0000u);
}

// Only the part of the image inside the rectangle lands; the rest of the
// rectangle is transparent white.
TEST(ThumbnailHolder, FromImageKeepsThePartInsideTheRectangle) {
    TRkPtr<CDbImage> image = CDbImage::Create({-2, 1, 3, 6}, 0x00FFFFFF);
    for (int32_t y = 1; y < 6; ++y)
        for (int32_t x = -2; x < 3; ++x) {
            // Each pixel carries its own position, x + 2 in red and y in green, so a shifted or
            // transposed copy would show.
            const uint32_t pixel = 0xFF000000u | uint32_t((x + 2) << 16) | uint32_t(y << 8) | 0x7Fu;
            image->WritePixels({x, y, x + 1, y + 1}, &pixel, 4);
        }
    TRkPtr<CThumbnailHolder> holder = CThumbnailHolder::CreateFromImage(*image, {0, 0, 4, 4});
    EXPECT_TRUE(holder->HasPixels());
    EXPECT_EQ(holder->GetColour(), 0x00FFFFFFu);
    TRkPtr<CDbImage> out = holder->GetImage();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The image spans x -2 to 2 and y 1 to 5, the rectangle 0 to 3 both ways. They share x
            // 0 to 2 and y 1 to 3, so column 3 and row 0 keep the background.
            const bool inside = x < 3 && y >= 1;
            const uint32_t want = inside ? 0xFF000000u | uint32_t((x + 2) << 16) | uint32_t(y << 8) | 0x7Fu
                                         : 0x00FFFFFFu;
            EXPECT_EQ(out->GetPixel(x, y), want);
        }
    // An image wholly outside gives a transparent thumbnail.
    TRkPtr<CDbImage> away = CDbImage::Create({100, 100, 110, 110}, 0xFF00FF00);
    for (uint32_t pixel : AllPixels(*CThumbnailHolder::CreateFromImage(*away, {0, 0, 4, 4})->GetImage()))
        ASSERT_EQ(pixel, 0x00FFFFFFu);
}

TEST(ThumbnailHolder, FromMaskShowsValuesAsGreysOverBlack) {
    TRkPtr<CDbMask> mask = CDbMask::Create({1, 1, 3, 5}, 0);
    const uint8_t values[] = {0, 1, 128, 200, 254, 255, 7, 64};
    // The values fill the mask row by row, two to a row, for y 1 to 4. The rectangle ends before y
    // 3, so the last four values must not appear.
    mask->SetValues({1, 1, 3, 5}, values, 2);
    TRkPtr<CDbImage> out = CThumbnailHolder::CreateFromMask(*mask, {0, 0, 3, 3})->GetImage();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            uint32_t want = 0xFF000000;
            if (x >= 1 && y >= 1) {
                // At (2, 2) the index is 1 * 2 + 1 = 3, value 200 or 0xC8, so the pixel is
                // 0xFFC8C8C8.
                const uint32_t v = values[(y - 1) * 2 + (x - 1)];
                want = 0xFF000000u | (v << 16) | (v << 8) | v;
            }
            EXPECT_EQ(out->GetPixel(x, y), want);
        }
    // Without overlap a mask gives opaque black, where an image gives transparent white. The mask
    // is filled with 255 so that any value let in would show as white.
    TRkPtr<CDbMask> outside = CDbMask::Create({10, 10, 20, 20}, 255);
    for (uint32_t pixel : AllPixels(*CThumbnailHolder::CreateFromMask(*outside, {0, 0, 3, 3})->GetImage()))
        ASSERT_EQ(pixel, 0xFF000000u);
}

}  // namespace
