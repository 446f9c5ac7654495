/*
 * Checks how a bitmap image behaves as a document element: its bounds, hit tests, pixel
 * selections, drags, clones, rendering and use as a coverage mask. An image holds its main pixels,
 * an optional pixel mask that marks the selection, and optional floating pixels lifted out of the
 * main ones. Many tests follow how these three move together, separate and merge again. Pick
 * records decide whether a selection call is aimed at the image under test. Expected blends come
 * from the pixel evaluator, and the blending tables must be set up before the first test runs.
 */
#include "document/bitmap/image.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/cel.h"
#include "document/element_fakes.h"
#include "document/layer.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "framework/prefs/prefs.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"
#include "document/bitmap/image_test_support.h"
#include "raster/mask.h"

namespace {

// Transparent white. Pixels are compared exactly, so a cleared pixel with alpha 0 but other colour
// values would fail the tests.
constexpr uint32_t kClear = 0x00FFFFFF;

class ImageElement : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
    // The live preferences are shared by the whole process, so a trim threshold set by one test
    // must not stay for the next.
    void TearDown() override { UPrefs::SetLivePrefs(nullptr); }

    // A record whose innermost container is element.
    static TRkPtr<CPickInfo> PickOf(TRkPtr<CDbElement> element) {
        return CPickInfo::Create(CDbCel::Create(nullptr), nullptr, 0, nullptr)->PushLevel(std::move(element));
    }
    // A pixel mask over rect, every value 255.
    static TRkPtr<CDbMask> FullMask(const IRect& rect) { return CDbMask::Create(rect, 255); }
};

void ExpectIRect(const IRect& got, const IRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

// Starts from the empty rectangle, so that no value from an earlier query can pass for a result.
FRect BoundsOf(CDbElement& element, int32_t kind) {
    FRect rect = kEmptyFRect;
    element.GetBounds(kind, rect);
    return rect;
}

// Both kinds of bounds give the pixel rectangle unchanged, with right and bottom exclusive:
// columns 2 to 6 give a right edge of 7.
TEST_F(ImageElement, BoundsAreThePixelBounds) {
    TRkPtr<CDbImage> image = CDbImage::Create({2, 3, 7, 9}, 0xFF000000);
    for (int32_t kind : {0, 1}) {
        const FRect b = BoundsOf(*image, kind);
        EXPECT_EQ(b.left, 2.0f);
        EXPECT_EQ(b.top, 3.0f);
        EXPECT_EQ(b.right, 7.0f);
        EXPECT_EQ(b.bottom, 9.0f);
    }
    EXPECT_TRUE(image->IsImage());
    // Trimmed to nothing: no bounds at all.
    TRkPtr<CDbImage> empty = CDbImage::Create({0, 0, 2, 2}, kClear);
    // Trimming a fully transparent image succeeds and leaves it without any pixels; its bounds
    // then come back inverted and not as an empty rectangle at the old place.
    ASSERT_TRUE(empty->TrimTransparentMargins());
    EXPECT_TRUE(UGeom::RectIsInverted(BoundsOf(*empty, 0)));
}

// Whole-pixel moves round halves away from zero; the element's own part of
// the move (here the mask that follows) gets the unrounded values.
TEST_F(ImageElement, OffsetMovesByRoundedWholePixels) {
    constexpr struct {
        double dx, dy;
        int32_t x, y;
    } kCases[] = {{0.4, -0.4, 0, 0}, {0.5, -0.5, 1, -1}, {-1.5, 2.49, -2, 2}, {3.0, 0.0, 3, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dx);
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, 0xFF112233);
        WriteCoordinatePattern(*image, {0, 0, 4, 4});
        // The pixel mask and the floating pixels lie in the image's own coordinates, so they have
        // to move by the same whole pixels as the main ones or the selection would slip off its
        // content.
        image->SetPixelMask(CDbMask::Create({1, 1, 3, 3}, 200));
        CPixelBuffer floating({1, 1, 2, 2}, 0xFF00FF00);
        image->SetFloatingPixels(floating);
        TRkPtr<CFakeElement> follower = CFakeElement::Create({0, 0, 1, 1});
        image->SetMask(follower, CDbElement::kMaskFollows, false);
        image->Offset(c.dx, c.dy, 0);
        ExpectIRect(image->GetPixelBounds(), {c.x, c.y, 4 + c.x, 4 + c.y});
        ExpectIRect(image->GetPixelMask()->GetBounds(), {1 + c.x, 1 + c.y, 3 + c.x, 3 + c.y});
        ExpectIRect(image->GetFloatingPixels().GetBounds(), {1 + c.x, 1 + c.y, 2 + c.x, 2 + c.y});
        // The pattern gives pixels a value derived from their position, so finding the value of
        // (2, 3) at the shifted place proves that the content moved with the bounds.
        EXPECT_EQ(image->GetPixel(2 + c.x, 3 + c.y), CoordinatePixel(2, 3));
        // The following mask moves by 0.4 where the pixels move by 0, because it is an element of
        // its own and gets the raw move.
        EXPECT_FLOAT_EQ(follower->OwnRect().left, float(c.dx));
        EXPECT_FLOAT_EQ(follower->OwnRect().top, float(c.dy));
    }
}

// A pixel counts as hit when its alpha weighted by the opacity is at least 16. Opaque black at
// opacity 15 gives 15 and misses, while at opacity 16 it hits.
TEST_F(ImageElement, PointHitTestWeighsAlphaByOpacity) {
    // Products Mul8(alpha, opacity): 255*15 -> 15, 255*16 -> 16,
    // 128*32 -> (4224 + 16) >> 8 = 16, 120*32 -> (3968 + 15) >> 8 = 15.
    constexpr struct {
        uint32_t pixel;
        uint8_t opacity;
        FPoint point;
        bool hit;
    } kCases[] = {
        {0xFF000000, 15, {1.5f, 1.5f}, false}, {0xFF000000, 16, {1.5f, 1.5f}, true},
        {0x80000000, 32, {1.5f, 1.5f}, true},  {0x78000000, 32, {1.5f, 1.5f}, false},
        {0xFF000000, 255, {4.5f, 1.0f}, false},  // outside the bounds
        {0xFF000000, 255, {4.0f, 1.0f}, false},  // on the right edge: the pixel beyond is empty
        {0xFF000000, 255, {0.0f, 0.0f}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pixel);
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, c.pixel);
        image->SetOpacity(c.opacity);
        TRkPtr<IVector> hits = CVector::CreateEmpty();
        TRkPtr<CFakeElement> record = CFakeElement::Create();
        EXPECT_EQ(image->HitTestPixel(c.point, hits.Get(), record.Get()), c.hit);
        EXPECT_EQ(hits->GetCount(), c.hit ? 1 : 0);
        // Without a record the answer is the same but nothing is appended, so the count stays
        // where the first call left it.
        EXPECT_EQ(image->HitTestPixel(c.point, hits.Get(), nullptr), c.hit);
        EXPECT_EQ(hits->GetCount(), c.hit ? 1 : 0);
    }
}

// Only a point with the pixel flag goes through the pixel; the rest is the
// element's bounds test.
TEST_F(ImageElement, HitTestUsesThePixelForFlaggedPoints) {
    // Opacity 15 puts the pixel just below the hit limit, so the same point misses with the flag
    // and hits by bounds without it. The third row keeps the flag but covers an area of one unit
    // and is no point, so it falls back to the bounds test and hits.
    constexpr struct {
        FRect area;
        uint32_t flags;
        bool hit;
    } kCases[] = {
        {{1, 1, 1, 1}, CDbImage::kHitPointThroughPixel, false},  // product 15
        {{1, 1, 1, 1}, 0, true},
        {{1, 1, 2, 2}, CDbImage::kHitPointThroughPixel, true},
        {{9, 9, 9, 9}, 0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, 0xFF000000);
        image->SetOpacity(15);
        TRkPtr<IVector> hits = CVector::CreateEmpty();
        const TRkPtr<CPickInfo> record = PickOf(image);
        EXPECT_EQ(image->HitTest(c.area, hits.Get(), record.Get(), nullptr, c.flags, 0), c.hit);
        ASSERT_EQ(hits->GetCount(), c.hit ? 1 : 0);
        if (c.hit) {
            EXPECT_EQ(hits->GetAt(0).Get(), static_cast<IRkObject*>(record.Get()));
        }
    }
}

// A selection call first looks at what the pick is aimed at. Without a pick, or with one aimed at
// another image, CopySelection returns null; aimed at this image with nothing selected, it returns
// the image itself and not a copy.
TEST_F(ImageElement, SelectionNeedsThePickToAimAtTheImage) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, 0xFF0000FF);
    TRkPtr<CDbImage> other = CDbImage::Create({0, 0, 4, 4}, 0xFF0000FF);
    const TRkPtr<CPickInfo> mine = PickOf(image);
    const TRkPtr<CPickInfo> theirs = PickOf(other);
    EXPECT_EQ(image->CopySelection(nullptr, false, 0xFFFF0000), nullptr);
    EXPECT_EQ(image->CopySelection(theirs.Get(), false, 0xFFFF0000), nullptr);
    EXPECT_EQ(image->CopySelection(mine.Get(), false, 0xFFFF0000).Get(), image.Get());
    EXPECT_FALSE(image->HasPartSelection(mine.Get(), 1));
    // A part selection needs all three: a pixel mask, a pick aimed at this image and a nonzero
    // second argument. The next three checks vary the last two in turn.
    image->SetPixelMask(FullMask({1, 1, 3, 3}));
    EXPECT_TRUE(image->HasPartSelection(mine.Get(), 1));
    EXPECT_FALSE(image->HasPartSelection(mine.Get(), 0));
    EXPECT_FALSE(image->HasPartSelection(theirs.Get(), 1));
    // Not aimed at: a clone; aimed at without selection: nothing.
    TRkPtr<CDbElement> clone = image->CloneWithContext(theirs.Get(), nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone.Get(), image.Get());
    EXPECT_EQ(other->CloneWithContext(theirs.Get(), nullptr), nullptr);
}

// Erasing the selection: a hard mask whose values are the pixels' alpha
// fills plainly; a soft one blends the colour in through the mask (mode 1).
TEST_F(ImageElement, CopySelectionErasesTheSelectedPixels) {
    for (uint8_t value : {uint8_t(255), uint8_t(100)}) {
        SCOPED_TRACE(int(value));
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, 0xFF0000FF);
        image->SetPixelMask(CDbMask::Create({1, 1, 3, 3}, value));
        TRkPtr<CDbImage> erased = RkCast<CDbImage>(image->CopySelection(PickOf(image).Get(), false, 0xFFFF0000));
        ASSERT_NE(erased, nullptr);
        ASSERT_NE(erased.Get(), image.Get());
        UBlendModel::PixelCase c;
        c.mode = 1;
        c.constantSource = true;
        c.source = 0xFFFF0000;
        c.destination = 0xFF0000FF;
        // With 255 the mask equals the alpha of the opaque pixels, so the expected value is an
        // unmasked fill. With 100 it differs, and the expected value is red blended over blue
        // through mask 100.
        c.hasMask = value != 255;
        c.mask = value;
        EXPECT_EQ(erased->GetPixel(1, 1), UBlendModel::Evaluate(c));
        EXPECT_EQ(erased->GetPixel(0, 0), 0xFF0000FFu);
        // The erasing is done on a copy; the source image keeps its pixels.
        EXPECT_EQ(image->GetPixel(1, 1), 0xFF0000FFu);
    }
}

TEST_F(ImageElement, CloneWithContextHoldsTheSelectedPixels) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, 0xFF0000FF);
    WriteCoordinatePattern(*image, {0, 0, 4, 4});
    image->SetPixelMask(FullMask({1, 2, 3, 4}));
    TRkPtr<CDbImage> part = RkCast<CDbImage>(image->CloneWithContext(PickOf(image).Get(), nullptr));
    ASSERT_NE(part, nullptr);
    // The part takes the bounds of the selection and stays at its old place, so pixel (2, 3) is
    // found under the same coordinates as in the whole image.
    ExpectIRect(part->GetPixelBounds(), {1, 2, 3, 4});
    EXPECT_EQ(part->GetPixel(2, 3), CoordinatePixel(2, 3));
    // A selection over transparent pixels yields nothing.
    TRkPtr<CDbImage> clear = CDbImage::Create({0, 0, 4, 4}, kClear);
    clear->SetPixelMask(CDbMask::Create({1, 1, 2, 2}, 0));
    // The mask is set to 9, so the selection itself is not empty; the null result comes from the
    // pixels beneath it, which are all transparent.
    clear->GetPixelMask()->FillRect({1, 1, 2, 2}, 9);
    EXPECT_EQ(clear->CloneWithContext(PickOf(clear).Get(), nullptr), nullptr);
}

// Floating needs a pixel mask as a precondition and throws without one. The exception is caught by
// hand because its code is checked too.
TEST_F(ImageElement, FloatSelectionWithoutMaskIsAnInternalError) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, 0xFF000000);
    try {
        image->FloatSelection(true);
        FAIL() << "no throw";
    } catch (const EInternalError& e) {
        EXPECT_EQ(uint32_t(e.GetCode()), 0x80040014u);
    }
}

// A soft selection lifts each pixel weighted by its mask value and leaves
// the rest behind; the new pixel mask is the lifted alpha.
TEST_F(ImageElement, FloatSelectionWeighsByTheMask) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 3, 1}, 0xFF204060);
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, 3, 1}, 0);
    // One value for each case: not selected, partly selected and fully selected.
    const uint8_t values[3] = {0, 128, 255};
    mask->SetValues({0, 0, 3, 1}, values, 3);
    image->SetPixelMask(mask);
    image->FloatSelection(true);
    ASSERT_TRUE(image->HasFloatingPixels());
    // The pixel with mask value 0 is left out, so the floating buffer starts at x = 1 and not at
    // the mask's left edge 0.
    ExpectIRect(image->GetFloatingPixels().GetBounds(), {1, 0, 3, 1});
    for (int32_t x = 1; x < 3; ++x) {
        SCOPED_TRACE(x);
        // The lifted pixel is the original colour drawn through the mask onto transparent white.
        // What stays behind is the reverse: transparent white drawn through the same mask value
        // onto the original. For x = 1 the mask value is 128, so both results hold part of the
        // pixel.
        UBlendModel::PixelCase lift;
        lift.mode = 1;
        lift.hasMask = true;
        lift.mask = values[x];
        lift.source = 0xFF204060;
        lift.destination = kClear;
        const uint32_t lifted = UBlendModel::Evaluate(lift);
        EXPECT_EQ(image->GetFloatingPixels().GetPixel(x, 0), lifted);
        UBlendModel::PixelCase erase = lift;
        erase.constantSource = true;
        erase.source = kClear;
        erase.destination = 0xFF204060;
        EXPECT_EQ(image->GetPixels().GetPixel(x, 0), UBlendModel::Evaluate(erase));
        uint8_t alpha = 0;
        image->GetPixelMask()->GetValues({x, 0, x + 1, 1}, &alpha, 1);
        // The selection is rebuilt from what was really lifted, so the new mask matches the
        // floating pixels' alpha and not simply the old mask values.
        EXPECT_EQ(alpha, lifted >> 24);
    }
    // The pixel outside the selection keeps its exact value and does not go through a blend.
    EXPECT_EQ(image->GetPixels().GetPixel(0, 0), 0xFF204060u);
}

// A drag of a selection: duplicate 0 cuts and leaves transparent white,
// duplicate 1 copies; a second drag moves only what floats.
TEST_F(ImageElement, SelectionDragsMoveFloatingPixels) {
    for (bool duplicate : {false, true}) {
        SCOPED_TRACE(duplicate);
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 6, 6}, 0xFF0000FF);
        WriteCoordinatePattern(*image, {0, 0, 6, 6});
        image->SetPixelMask(FullMask({1, 1, 3, 3}));
        FRect touched = kEmptyFRect;
        TRkPtr<CDbImage> first = RkCast<CDbImage>(
            image->CloneTranslated(PickOf(image).Get(), 1, {2.7f, 1.2f}, duplicate, touched));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(touched.left, 1.0f);
        EXPECT_EQ(touched.top, 1.0f);
        EXPECT_EQ(touched.right, 5.0f);
        EXPECT_EQ(touched.bottom, 4.0f);
        ExpectIRect(first->GetFloatingPixels().GetBounds(), {3, 2, 5, 4});
        ExpectIRect(first->GetPixelMask()->GetBounds(), {3, 2, 5, 4});
        // Cutting leaves a hole of transparent white at the old place, while duplicating leaves
        // the main pixels as they were.
        EXPECT_EQ(first->GetPixels().GetPixel(1, 1), duplicate ? CoordinatePixel(1, 1) : kClear);
        EXPECT_EQ(first->GetFloatingPixels().GetPixel(3, 2), CoordinatePixel(1, 1));
        // The original is untouched.
        EXPECT_EQ(image->GetPixel(1, 1), CoordinatePixel(1, 1));
        EXPECT_FALSE(image->HasFloatingPixels());

        // Kept so that the main pixels can be compared after the second drag. That drag passes
        // false for duplicate, yet must not cut again, since the selection is already floating.
        const CPixelBuffer mainAfterFirst = first->GetPixels();
        TRkPtr<CDbImage> second = RkCast<CDbImage>(
            first->CloneTranslated(PickOf(first).Get(), 1, {-1.0f, 0.0f}, false, touched));
        ASSERT_NE(second, nullptr);
        ExpectIRect(second->GetFloatingPixels().GetBounds(), {2, 2, 4, 4});
        EXPECT_EQ(second->GetFloatingPixels().GetPixel(2, 2), CoordinatePixel(1, 1));
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(second->GetPixels().GetPixel(x, y), mainAfterFirst.GetPixel(x, y)) << x << "," << y;
        // Deselecting merges what floats and drops the selection.
        second->Deselect();
        // The selection came from (1, 1) and moved by (2, 1) and then by (-1, 0), so it merges
        // into the main pixels at (2, 2).
        EXPECT_FALSE(second->HasFloatingPixels());
        EXPECT_EQ(second->GetPixelMask(), nullptr);
        EXPECT_EQ(second->GetPixel(2, 2), CoordinatePixel(1, 1));
    }
}

// Without a selection the drag moves the whole image; aimed at the image it
// grows back over the old place, opaque white when the image is the mask of
// an element whose outside counts as covered.
TEST_F(ImageElement, WholeImageDragGrowsOverTheOldPlace) {
    for (bool outsideCovered : {false, true}) {
        SCOPED_TRACE(outsideCovered);
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, 0xFF0000FF);
        TRkPtr<CFakeElement> owner = CFakeElement::Create({0, 0, 2, 2});
        owner->SetMask(image, CDbElement::kMaskActive | (outsideCovered ? CDbElement::kMaskOutsideCovered : 0),
                       false);
        // The pick goes through the owner and then its mask level to the image, so that the drag
        // can see whether the image is a mask whose outside counts as covered.
        const TRkPtr<CPickInfo> pick =
            CPickInfo::Create(CDbCel::Create(nullptr), nullptr, 0, nullptr)->PushLevel(owner)->PushMaskLevel(image);
        // Starts as a valid rectangle, so the inverted result shows that a whole image drag resets
        // the touched area and does not leave it alone.
        FRect touched = {1, 1, 1, 1};
        TRkPtr<CDbImage> moved = RkCast<CDbImage>(image->CloneTranslated(pick.Get(), 0, {3.0f, 0.0f}, true, touched));
        ASSERT_NE(moved, nullptr);
        EXPECT_TRUE(UGeom::RectIsInverted(touched));
        // The moved pixels cover {3, 0, 5, 2}; together with the old place {0, 0, 2, 2} this gives
        // {0, 0, 5, 2}. The uncovered part on the left is filled according to the owner's mask
        // flag.
        ExpectIRect(moved->GetPixelBounds(), {0, 0, 5, 2});
        EXPECT_EQ(moved->GetPixel(3, 1), 0xFF0000FFu);
        EXPECT_EQ(moved->GetPixel(0, 0), outsideCovered ? 0xFFFFFFFFu : kClear);
    }
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, 0xFF0000FF);
    FRect touched;
    // Without a pick the image does not grow back and only moves. Here the offset is rounded, so
    // (0.4, 0.6) becomes (0, 1), unlike in a selection drag, which drops the fraction.
    TRkPtr<CDbImage> moved = RkCast<CDbImage>(image->CloneTranslated(nullptr, 0, {0.4f, 0.6f}, true, touched));
    ExpectIRect(moved->GetPixelBounds(), {0, 1, 2, 3});
}

TEST_F(ImageElement, DrawIntoCompositesThePlainPixels) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, 0x80FF0000);
    // Drawing an image into itself changes nothing. Blending the half transparent red over itself
    // would raise its alpha above 0x80.
    image->DrawInto(*image, nullptr, 0);
    EXPECT_EQ(image->GetPixel(0, 0), 0x80FF0000u);
    // The floating square reaches past the image and overlaps it only at (1, 1). That is the one
    // green pixel the target gets, and (2, 2) stays blue.
    CPixelBuffer floating({1, 1, 3, 3}, 0xFF00FF00);
    image->SetFloatingPixels(floating);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 3, 3}, 0xFF0000FF);
    image->DrawInto(*target, nullptr, 0);
    UBlendModel::PixelCase c;
    c.source = 0x80FF0000;
    c.destination = 0xFF0000FF;
    EXPECT_EQ(target->GetPixel(0, 0), UBlendModel::Evaluate(c));
    // Merged floating pixels, and only over the image.
    EXPECT_EQ(target->GetPixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(target->GetPixel(2, 2), 0xFF0000FFu);
    // The merge is made for the drawing alone; the source goes on floating its pixels.
    EXPECT_TRUE(image->HasFloatingPixels());
}

// Every clip shows the floating pixels (merged) and no pixel mask.
TEST_F(ImageElement, RenderImageIsThePlainPictureUnderEveryClip) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, 0xFF0000FF);
    image->SetFloatingPixels(CPixelBuffer({1, 1, 2, 2}, 0xFF00FF00));
    image->SetPixelMask(FullMask({0, 0, 2, 2}));
    const FRect whole = {0, 0, 4, 4};
    const FRect part = {1, 0, 3, 2};
    const FRect wider = {-1, 0, 3, 2};
    // No clip and a clip equal to the bounds both give the whole image, and a smaller clip crops
    // it. The last clip reaches one column past the left edge, and the result takes the clip's
    // size and does not stop at the image.
    constexpr IRect kWant[] = {{0, 0, 4, 4}, {0, 0, 4, 4}, {1, 0, 3, 2}, {-1, 0, 3, 2}};
    const FRect* clips[] = {nullptr, &whole, &part, &wider};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TRkPtr<CDbImage> rendered = image->RenderImage(nullptr, 0, clips[i]);
        ASSERT_NE(rendered, nullptr);
        ExpectIRect(rendered->GetPixelBounds(), kWant[i]);
        EXPECT_FALSE(rendered->HasFloatingPixels());
        EXPECT_EQ(rendered->GetPixelMask(), nullptr);
        EXPECT_EQ(rendered->GetPixel(1, 1), 0xFF00FF00u);
        EXPECT_EQ(rendered->GetPixel(2, 1), 0xFF0000FFu);
        // In the first three results x = -1 is outside the bounds, and reading there gives
        // transparent white. In the last it is a real column, which must be filled with the same
        // value.
        EXPECT_EQ(rendered->GetPixel(-1, 1), kClear);
    }
    EXPECT_TRUE(image->HasFloatingPixels());
    EXPECT_NE(image->GetPixelMask(), nullptr);
    TRkPtr<CDbImage> own = image->RenderOwnImage(nullptr, 0);
    EXPECT_EQ(own->GetPixel(1, 1), 0xFF00FF00u);
}

TEST_F(ImageElement, CloneWithFlagsTrimsByThePreference) {
    TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
    // The threshold is inclusive: alpha 0x0A, which is 10, is trimmed, and alpha 0x0B, which is
    // 11, stays. Only the inner rectangle is therefore left in the clone, while the source keeps
    // its full size.
    prefs->SetLongByName(u"PixelTrimThreshold", 10);
    UPrefs::SetLivePrefs(prefs);
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 5, 5}, 0x0A000000);
    image->FillRect({1, 2, 3, 4}, 0x0B000000, 1);
    TRkPtr<CDbImage> clone = RkCast<CDbImage>(image->CloneWithFlags(nullptr));
    ASSERT_NE(clone, nullptr);
    ExpectIRect(clone->GetPixelBounds(), {1, 2, 3, 4});
    ExpectIRect(image->GetPixelBounds(), {0, 0, 5, 5});
}

// The hidden mask is not collected, neither while the image is visible nor once it is hidden
// itself. A hidden image adds exactly one entry, its own.
TEST_F(ImageElement, HiddenImagesCollectThemselvesOnly) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 2}, 0xFF000000);
    TRkPtr<CFakeElement> mask = CFakeElement::Create();
    mask->SetVisible(false);
    image->SetMask(mask, CDbElement::kMaskActive, false);
    TRkPtr<IVector> hidden = CVector::CreateEmpty();
    image->CollectHidden(*hidden);
    EXPECT_EQ(hidden->GetCount(), 0);
    image->SetVisible(false);
    image->CollectHidden(*hidden);
    ASSERT_EQ(hidden->GetCount(), 1);
    EXPECT_EQ(hidden->GetAt(0).Get(), static_cast<IRkObject*>(image.Get()));
}

// Copies and moves; the other matrices wait for the resampling copies.
TEST_F(ImageElement, TransformedClonesOfMoves) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 4, 4}, kClear);
    image->FillRect({1, 1, 3, 2}, 0xFF123456, 1);
    image->SetFloatingPixels(CPixelBuffer({0, 0, 1, 1}, 0xFF00FF00));
    // Flags 4 without a matrix give a full copy that still floats its pixels. Adding 2 trims by
    // the main pixels alone: the green floating pixel at (0, 0) does not count, and {1, 1, 3, 2}
    // is left.
    TRkPtr<CDbImage> copy = RkCast<CDbImage>(image->CloneTransformed(nullptr, 4));
    EXPECT_TRUE(copy->HasFloatingPixels());
    ExpectIRect(copy->GetPixelBounds(), {0, 0, 4, 4});
    TRkPtr<CDbImage> trimmed = RkCast<CDbImage>(image->CloneTransformed(nullptr, 6));
    ExpectIRect(trimmed->GetPixelBounds(), {1, 1, 3, 2});
    CMatrix3x3 move;
    move.SetTranslation(0.4, 0.6);
    // A move merges the floating pixels first, so the green one ends up in the main pixels at (0,
    // 1). The translation (0.4, 0.6) rounds to (0, 1).
    TRkPtr<CDbImage> moved = RkCast<CDbImage>(image->CloneTransformed(&move, 0));
    ExpectIRect(moved->GetPixelBounds(), {0, 1, 4, 5});
    EXPECT_FALSE(moved->HasFloatingPixels());
    EXPECT_EQ(moved->GetPixel(0, 1), 0xFF00FF00u);
    EXPECT_EQ(moved->GetPixel(2, 2), 0xFF123456u);
    move.SetTranslation(-2.5, 3.0);
    // With flags 2 the move also trims, but after the merge, so the green pixel now counts. The
    // content {0, 0, 3, 2} moved by the rounded (-3, 3) gives {-3, 3, 0, 5}.
    moved = RkCast<CDbImage>(image->CloneTransformed(&move, 2));
    ExpectIRect(moved->GetPixelBounds(), {-3, 3, 0, 5});
    // Scalings are resampled (flags 0: the cubic kernel) onto the scaled
    // bounds.
    CMatrix3x3 scale;
    scale.SetScale(2.0, 2.0);
    TRkPtr<CDbImage> doubled = RkCast<CDbImage>(image->CloneTransformed(&scale, 0));
    ExpectIRect(doubled->GetPixelBounds(), {0, 0, 8, 8});
}

TEST_F(ImageElement, CoverageMaskFromThePixels) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 2, 1}, 0xFF808080);
    const uint32_t second = 0x80FFFFFF;
    image->WritePixels({1, 0, 2, 1}, &second, 4);
    // The floating pixel lies at x = 2, just past the image's right edge, and still counts as
    // covered in every mode below. DrawInto, in contrast, leaves out floating pixels beyond the
    // image.
    image->SetFloatingPixels(CPixelBuffer({2, 0, 3, 1}, 0xFFFFFFFF));
    const FRect area = {-1, 0, 3, 1};
    // Luma of grey 128: (512 * 128) >> 9 = 128, times 255 -> 128; of white
    // at alpha 128: 255 * 128 -> 128.
    constexpr struct {
        uint32_t mode;
        uint8_t want[4];
    } kCases[] = {{0, {0, 128, 128, 255}}, {1, {0, 255, 128, 255}}, {0x20, {255, 128, 128, 255}},
                  {0x21, {255, 255, 128, 255}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        TRkPtr<CDbMask> coverage = image->RenderCoverageMask(&area, c.mode, 0, nullptr);
        ASSERT_NE(coverage, nullptr);
        ExpectIRect(coverage->GetBounds(), {-1, 0, 3, 1});
        uint8_t values[4] = {};
        coverage->GetValues({-1, 0, 3, 1}, values, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(values[i], c.want[i]) << i;
    }
    EXPECT_FALSE(image->IsCoverageMasked(0));
}

}  // namespace
