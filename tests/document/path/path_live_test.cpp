/*
 * Drives a path through its live states, in which new points are painted straight into a live
 * image, and checks what remains once the state ends. A test begins a live stroke or a live edit
 * over a rectangle, adds points, and then either ends the drawing, quickly or with a full rebuild,
 * or renders the path while still live. The stroke look is shared between the fixture and the
 * path, so its counters and recorded calls show which painting the path asked for. Results are
 * read back from pixels, from the rectangle handed out and from the path's masked image cache.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "document/bitmap/image.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/path/path_look_fakes.h"
#include "document/path/path_paint_fakes.h"
#include "document/path/path_test_support.h"
#include "document/path_attributes.h"
#include "document/render/render_params.h"
#include "framework/core/errors.h"
#include "geometry/contour.h"

namespace {

// Pixels are compared as 32-bit values with alpha in the top byte, so both colours are fully
// opaque. The second is the blue that a live dot leaves; finding it after an end shows that live
// pixels were kept and not painted again.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kLiveDot = 0xFF0000FF;

// Both handles sit on the anchor, so the segments between such points are straight and their
// bounds are simply those of the anchors.
CBezPt Corner(float x, float y) {
    CBezPt point;
    point.predecessor = point.anchor = point.successor = {x, y};
    return point;
}

// The stroke look is created before the constructor body runs and is then handed to the path.
// Tests keep using this same object to set its answers and read its counters, so replacing the
// path, as one test does, cuts that link.
struct LivePath {
    TRkPtr<CBandStrokeLook> stroke = CBandStrokeLook::Create(2.0);
    TRkPtr<CDbPath> path;

    explicit LivePath(bool withFill = false) {
        CDbPathAttributes attributes;
        attributes.brushLook = stroke;
        if (withFill) {
            attributes.fillLook = CDbFillPathLook::CreateSolid();
            attributes.fillColor = kRed;
        }
        path = CDbPath::Create(&attributes);
    }
    // Points (10 + 5 i, 20) for i below count, each with duration 100.
    void AddPoints(int32_t count) {
        // The index restarts at 0 on each call, so a second call would add points at x = 10, 15
        // and so on again. No live state is required: several tests call this first to give the
        // path ordinary geometry.
        for (int32_t i = 0; i < count; ++i) {
            FRect touched;
            path->AddLiveStrokePoint(Corner(float(10 + 5 * i), 20.0f), {32, 100, 255}, touched, nullptr);
        }
    }
};

// The bounds of the pixels with alpha, found by looking at every pixel.
IRect ScanAlphaBounds(const CDbImage& image) {
    const IRect& all = image.GetPixelBounds();
    // Starts inverted, so the first pixel found sets all four sides, and an image without alpha
    // returns this inverted rectangle. Right and bottom are exclusive: a single pixel at (10, 20)
    // gives {10, 20, 11, 21}.
    IRect found = {all.right, all.bottom, all.left, all.top};
    for (int32_t y = all.top; y < all.bottom; ++y)
        for (int32_t x = all.left; x < all.right; ++x)
            if (image.GetPixel(x, y) >> 24) {
                found.left = std::min(found.left, x), found.top = std::min(found.top, y);
                found.right = std::max(found.right, x + 1), found.bottom = std::max(found.bottom, y + 1);
            }
    return found;
}

TEST(LiveStroke, NeedsAStrokeLook) {
    TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10);
    // The path has no stroke look to draw with, so beginning reports false and must leave no
    // half-started state behind: no live image and no flag.
    EXPECT_FALSE(path->BeginLiveStroke({0, 0, 50, 50}));
    EXPECT_EQ(path->GetLiveState(), CDbPath::kLiveNone);
    EXPECT_FALSE(path->GetLiveImage());
    EXPECT_FALSE(path->GetLiveStrokeFlag());
}

TEST(LiveStroke, TenPointsThenAQuickEndHandsOutThePaintedPixels) {
    LivePath live;
    live.stroke->timeFlow = true;
    live.path->SetOpacity(200);
    live.path->SetBlendMode(3);
    EXPECT_TRUE(live.path->BeginLiveStroke({0, 0, 100, 50}));
    EXPECT_EQ(live.stroke->beginCalls, 1);
    EXPECT_EQ(live.path->GetLiveState(), CDbPath::kLiveStroke);
    EXPECT_TRUE(live.path->GetLiveStrokeFlag());
    // Before there is a single point, the effect bounds are already the live rectangle, not the
    // empty geometry.
    FRect bounds;
    live.path->GetBounds(CDbElement::kEffectBounds, bounds);
    ExpectRect(bounds, 0, 0, 100, 50);

    live.AddPoints(10);
    // The first point counts as a segment too, so ten points give ten calls and not nine.
    EXPECT_EQ(live.stroke->liveSegments, 10);
    EXPECT_EQ(live.path->GetPointCount(), 10);

    FRect rect;
    // The second argument asks for the quick end. The image passes to the caller, and the path
    // gives up its own reference and its live state.
    TRkPtr<CDbImage> image = live.path->EndLiveDrawing(rect, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(live.stroke->clearCacheCalls, 1);
    EXPECT_EQ(live.path->GetLiveState(), CDbPath::kLiveNone);
    EXPECT_FALSE(live.path->GetLiveImage());
    // One dot per point: (10, 20) .. (55, 20).
    const IRect scanned = ScanAlphaBounds(*image);
    ExpectRect(rect, float(scanned.left), float(scanned.top), float(scanned.right), float(scanned.bottom));
    // The last dot is at x = 10 + 5 * 9 = 55, and the exclusive right side makes that 56; the
    // single row of dots gives 20 to 21.
    ExpectRect(rect, 10, 20, 56, 21);
    // The image carries the path's opacity and blend mode as properties; the scanned pixels come
    // from the dots alone.
    EXPECT_EQ(image->GetOpacity(), 200);
    EXPECT_EQ(image->GetBlendMode(), 3);
}

TEST(LiveStroke, ARestAddsToTheLastSampleWrappingAt16Bits) {
    LivePath live;
    live.path->BeginLiveStroke({0, 0, 100, 50});
    live.AddPoints(2);
    FRect touched;
    live.path->AdvanceLiveStroke(70000, touched);
    ASSERT_EQ(live.stroke->livePointSteps.size(), 1u);
    // The look receives the full step of 70000; the wrapping applies to the duration stored in the
    // sample.
    EXPECT_EQ(live.stroke->livePointSteps[0], 70000u);
    CBazInfo samples[64];
    uint16_t seed = 0;
    const TRkPtr<CContour> contour = live.path->GetContour(0);
    // The call returns how many samples it wrote, and the last of them is the one that took the
    // rest.
    const int32_t count = contour->GetPointBazInfos(1, samples, &seed);
    // 100 + 70000 mod 65536 = 100 + 4464.
    EXPECT_EQ(samples[count - 1].duration, 4564);
    // The first point keeps its own duration, so the rest is not spread over the stroke.
    contour->GetPointBazInfos(0, samples, &seed);
    EXPECT_EQ(samples[0].duration, 100);
}

TEST(LiveStroke, BeginningAgainEndsTheStrokeInProgress) {
    LivePath live;
    live.path->BeginLiveStroke({0, 0, 10, 10});
    live.path->BeginLiveStroke({0, 0, 20, 20});
    // The first begin had nothing to end. The second ends the first stroke, and the live edit
    // below ends the second, which gives one cache clearing each.
    EXPECT_EQ(live.stroke->clearCacheCalls, 1);
    live.path->BeginLiveEdit({0, 0, 30, 30});
    EXPECT_EQ(live.stroke->clearCacheCalls, 2);
    EXPECT_EQ(live.path->GetLiveState(), CDbPath::kLiveEdit);
    FRect bounds;
    live.path->GetBounds(CDbElement::kEffectBounds, bounds);
    ExpectRect(bounds, 0, 0, 30, 30);
}

TEST(LiveDrawing, EndingWithoutALiveStateHandsOutNothing) {
    LivePath live;
    live.AddPoints(2);
    TRkPtr<CDbImage> cached = CDbImage::Create({0, 0, 4, 4}, kRed);
    // This image is planted so that its survival can be checked: an end without a live state must
    // leave the masked rendering alone.
    live.path->SetCachedImage(cached, -1);
    // Filled with ordinary values beforehand, so an inverted result proves that the call wrote to
    // it.
    FRect rect = {1, 2, 3, 4};
    EXPECT_FALSE(live.path->EndLiveDrawing(rect, false));
    EXPECT_TRUE(UGeom::RectIsInverted(rect));
    EXPECT_EQ(live.path->GetMaskedImageCache().Get(), cached.Get());
    EXPECT_EQ(live.stroke->clearCacheCalls, 0);
}

// A quick end of a live edit keeps the live pixels: no look is asked to
// rebuild, whatever it would answer.
TEST(LiveDrawing, AQuickEndOfALiveEditKeepsItsPixels) {
    LivePath live;
    live.stroke->fullRender = true;
    live.path->BeginLiveEdit({0, 0, 100, 50});
    live.AddPoints(3);
    // Points added during a live edit join the geometry but are not drawn as live segments, which
    // is why the rectangle below stays inverted.
    EXPECT_EQ(live.stroke->liveSegments, 0);
    FRect rect;
    TRkPtr<CDbImage> image = live.path->EndLiveDrawing(rect, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixelBounds().right, 100);
    EXPECT_TRUE(UGeom::RectIsInverted(rect)) << "nothing was painted into it";
    EXPECT_FALSE(live.path->GetMaskedImageCache());
    // Ending a live edit leaves the look's cache alone, unlike ending a live stroke.
    EXPECT_EQ(live.stroke->clearCacheCalls, 0);
}

TEST(LiveDrawing, AFullEndRebuildsTheRenderingsReusingLivePixelsThatCoverThem) {
    for (bool coversAll : {true, false}) {
        SCOPED_TRACE(coversAll ? "the live image covers the stroke" : "it does not");
        LivePath live(true);
        live.AddPoints(3);
        live.path->GetContour(0)->SetClosed(true, false);
        // The painted bounds reach x = 33. A live image 100 wide contains them; one 12 wide does
        // not.
        live.path->BeginLiveStroke(coversAll ? FRect{0, 0, 100, 50} : FRect{0, 0, 12, 50});
        FRect touched;
        live.path->AddLiveStrokePoint(Corner(30, 40), {32, 0, 255}, touched, nullptr);
        // Forgets renderings made so far, so that whatever is recorded below comes from the end
        // itself.
        live.stroke->renderModes.clear();
        FRect rect;
        TRkPtr<CDbImage> image = live.path->EndLiveDrawing(rect, false);
        ASSERT_TRUE(image);
        // The painted bounds without effects, rounded out: the geometry
        // {10, 20, 30, 40} grown by the stroke's 3.
        ExpectRect(rect, 7, 17, 33, 43);
        TRkPtr<CDbImage> cache = live.path->GetMaskedImageCache();
        ASSERT_TRUE(cache);
        EXPECT_EQ(cache->GetPixelBounds().left, 7);
        EXPECT_EQ(cache->GetPixelBounds().bottom, 43);
        // Live pixels come along only when they cover the bounds; otherwise
        // the stroke is painted again.
        EXPECT_EQ(live.stroke->renderModes.empty(), coversAll);
        // The dot's exact blue at the last point survives only when live pixels were copied; a
        // repainted stroke leaves something else there.
        EXPECT_EQ(cache->GetPixel(30, 40) == kLiveDot, coversAll);
        EXPECT_EQ(image.Get() != cache.Get(), true);
    }
}

TEST(LiveDrawing, ALookAskingForARebuildGetsTheRebuiltImage) {
    LivePath live(true);
    live.stroke->fullRender = true;
    live.AddPoints(3);
    live.path->BeginLiveStroke({0, 0, 100, 50});
    FRect rect;
    TRkPtr<CDbImage> image = live.path->EndLiveDrawing(rect, true);
    ASSERT_TRUE(image);
    // Even a quick end gives way to the look here: the image is cut to the painted rectangle
    // instead of keeping the live width of 100, and the masked cache is filled.
    EXPECT_EQ(image->GetPixelBounds().left, int32_t(rect.left));
    EXPECT_EQ(image->GetPixelBounds().right, int32_t(rect.right));
    EXPECT_TRUE(live.path->GetMaskedImageCache());
}

TEST(LiveDrawing, AFailureStillEndsTheLiveState) {
    LivePath live;
    live.AddPoints(3);
    live.path->BeginLiveStroke({0, 0, 12, 50});
    // Set after the live stroke has begun, so the error arises in the end. The points at x = 15
    // and 20 lie outside the live image, so the stroke has to be painted again and cannot be
    // reused.
    live.stroke->failWith = 0x80040002;
    FRect rect;
    EXPECT_THROW(live.path->EndLiveDrawing(rect, false), EZelErr);
    EXPECT_EQ(live.path->GetLiveState(), CDbPath::kLiveNone);
    EXPECT_FALSE(live.path->GetLiveImage());
}

// While editing live, an edit reports what the looks paint for the touched
// points and their neighbours, and drops only the masked rendering.
TEST(LiveDrawing, EditsInALiveEditReportThePaintedAreaOfTheirPoints) {
    LivePath live;
    live.AddPoints(5);
    live.path->BeginLiveEdit({0, 0, 100, 50});
    FRect rect = kEmptyFRect;
    // One point from index 2 is widened by a neighbour on both sides: the look is asked with start
    // 2 - 1 = 1 and count 1 + 2 = 3.
    live.path->CalcDirtyRect(*live.path->GetContour(0), 2, 1, &rect);
    ASSERT_EQ(live.stroke->controlCalls.size(), 1u);
    EXPECT_EQ(live.stroke->controlCalls[0], (std::vector<int32_t>{1, 3, int32_t(CDbPath::kPlaceCentred)}));
    ExpectRect(rect, 1, 3, 2, 4);
    // At the start of an open contour the neighbour before is the start.
    live.path->CalcDirtyRect(*live.path->GetContour(0), 0, 2, &rect);
    // The start cannot go below 0, yet the count is still widened by two: 2 + 2 = 4.
    EXPECT_EQ(live.stroke->controlCalls[1], (std::vector<int32_t>{0, 4, int32_t(CDbPath::kPlaceCentred)}));
}

TEST(LiveRender, AnOpaqueLiveStrokeCompositesThroughItsLook) {
    for (uint8_t opacity : {uint8_t(255), uint8_t(128)}) {
        SCOPED_TRACE(int(opacity));
        LivePath live;
        live.path->SetOpacity(opacity);
        live.path->BeginLiveStroke({0, 0, 100, 50});
        live.AddPoints(1);
        // The target begins as transparent white, so a result of pure blue shows that its colour
        // did not leak into the blend.
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 100, 50}, 0x00FFFFFF);
        CRenderParams params({0, 0, 100, 50}, target, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
        live.path->Render(params);
        // The look's own compositing is used at full opacity; at 128 the path blends the live
        // image without it.
        EXPECT_EQ(live.stroke->compositeMasked.size(), opacity == 255 ? 1u : 0u);
        const uint32_t pixel = target->GetPixel(10, 20);
        // At 128 the dot is blended at half its alpha: 255 * 128 / 255.
        EXPECT_EQ(pixel >> 24, opacity);
        EXPECT_EQ(pixel & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(target->GetPixel(11, 20) >> 24, 0u);
    }
}

TEST(LiveRender, ALiveEditRepaintsWithinTheRectangle) {
    LivePath live(true);
    // Replaces the fixture's path with a rectangle that has no looks. The mask below then sets
    // just the fill look and its colour.
    live.path = RectPath(10, 10, 30, 30, nullptr);
    CDbPathAttributes attributes;
    attributes.fillLook = CDbFillPathLook::CreateSolid();
    attributes.fillColor = kRed;
    live.path->SetPathAttributes(attributes, CDbPathAttributes::kFillLook | CDbPathAttributes::kFillColor, 0);
    live.path->BeginLiveEdit({0, 0, 40, 40});
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 40, 40}, 0x00FFFFFF);
    // The drawn rectangle ends at x = 20 while the path spans 10 to 30. So x = 15 is in both, 25
    // is in the path alone and 5 is in the drawn rectangle alone.
    CRenderParams params({0, 0, 20, 40}, target, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    live.path->Render(params);
    EXPECT_EQ(target->GetPixel(15, 15), kRed);
    EXPECT_EQ(target->GetPixel(25, 15) >> 24, 0u) << "outside the rectangle drawn";
    EXPECT_EQ(target->GetPixel(5, 15) >> 24, 0u);
    live.path->SetVisible(false);
    TRkPtr<CDbImage> hidden = CDbImage::Create({0, 0, 40, 40}, 0x00FFFFFF);
    // Here the whole image is drawn, so an empty pixel at (15, 15) can come from the path being
    // hidden and not from clipping.
    CRenderParams hiddenParams({0, 0, 40, 40}, hidden, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    live.path->Render(hiddenParams);
    EXPECT_EQ(hidden->GetPixel(15, 15) >> 24, 0u);
}

}  // namespace
