/*
 * Checks what a path paints, by drawing small shapes into images and comparing single pixels with
 * values worked out from geometry. The tests go from the choice of stroke placement, through fill
 * and stroke painted together, alone and through clip masks, to the plain one-pixel outline and
 * the coverage mask. Expected pixels come from the distance between a pixel's centre and the
 * outline, not from the code under test. Images start as transparent white, so an alpha of 0 means
 * that nothing was painted there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "document/bitmap/image.h"
#include "document/look/brush_look.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/path/path_look_fakes.h"
#include "document/path/path_paint_fakes.h"
#include "document/path/path_test_support.h"
#include "document/path_attributes.h"
#include "document/render/render_params.h"
#include "framework/core/errors.h"
#include "raster/line_drawing.h"
#include "raster/mask.h"

namespace {

// Colours hold alpha in the top byte, then red, green and blue, which is why the tests read a
// pixel's alpha with a shift by 24.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Reads one mask value through a rectangle of one pixel. The coverage test also asks at places
// outside its shape, such as (12, 5), and expects 0 there.
uint8_t MaskValue(const CDbMask& mask, int32_t x, int32_t y) {
    uint8_t value = 0;
    mask.GetValuesFilled({x, y, x + 1, y + 1}, &value, 1, 0);
    return value;
}

TRkPtr<CDbBrushPathLook> BrushOfDiameter(uint16_t diameter) {
    CDbBrushParms parms;
    // The defaults go in first, as setting them later would overwrite the diameter.
    parms.SetDefaults();
    parms.tip.diameter = diameter;
    return CDbBrushPathLook::Create(nullptr, nullptr, nullptr, parms, 0);
}

// The placement a path paints with, from its shape, stored placement, type
// word and brush.
TEST(StrokePlacement, EffectiveFromShapeTypeWordAndBrush) {
    constexpr uint32_t kInside = CDbPath::kPlaceInside, kCentred = CDbPath::kPlaceCentred,
                       kOutside = CDbPath::kPlaceOutside;
    // Neighbouring rows differ in few inputs, so a failure points at one rule. The last four show
    // that moving a centred stroke inside takes type word 1 and a diameter of 1 together: the same
    // word with diameter 2, or the same diameter with word 0, leaves it centred.
    const struct { bool closed; bool stroke; uint32_t placement; uint32_t typeWord; uint16_t diameter;
                   uint32_t want; const char* why; } kCases[] = {
        {false, true, kOutside, 0, 10, kCentred, "an open path strokes centred"},
        {true, false, kOutside, 0, 10, kCentred, "no stroke look: centred"},
        {true, true, kOutside, 0, 10, kOutside, "closed: the stored placement"},
        {true, true, kInside, 1, 10, kInside, "inside stays inside"},
        {true, true, kCentred, 1, 1, kInside, "a built shape's one-pixel brush goes inside"},
        {true, true, kCentred, 1, 2, kCentred, "a wider brush stays centred"},
        {true, true, kCentred, 0, 1, kCentred, "without type word 1 it stays centred"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CDbPathAttributes attributes;
        if (c.stroke)
            attributes.brushLook = BrushOfDiameter(c.diameter);
        attributes.strokePlacement = c.placement;
        TRkPtr<CDbPath> path = PolygonPath({{{0, 0}, {10, 0}, {10, 10}}}, c.closed, &attributes);
        // The type word is not part of the attribute record, so it has to be set on the finished
        // path.
        path->SetSecondWordAttribute(c.typeWord);
        EXPECT_EQ(path->GetEffectiveStrokePlacement(), c.want);
    }
}

// A 100 x 100 square with a red solid fill and a blue 10-pixel band
// stroke, painted into a 200 x 200 image. Every pixel is checked against
// where its centre lies: inside the square, and within 5 of the outline.
TEST(PathPainting, PlacementKeepsOneSideOfTheStrokeAndFillOnTopFlipsTheOrder) {
    // Three placements times two paint orders give six pictures, each on a fresh path and image so
    // that no paint carries over.
    for (uint32_t placement : {CDbPath::kPlaceInside, CDbPath::kPlaceCentred, CDbPath::kPlaceOutside}) {
        for (bool fillOnTop : {false, true}) {
            SCOPED_TRACE(testing::Message() << "placement " << placement << " fill on top " << fillOnTop);
            CDbPathAttributes attributes;
            attributes.fillLook = CDbFillPathLook::CreateSolid();
            attributes.fillColor = kRed;
            attributes.brushLook = CBandStrokeLook::Create(5.0);
            attributes.brushColor = kBlue;
            attributes.strokePlacement = placement;
            attributes.fillOverStroke = fillOnTop ? 1 : 0;
            TRkPtr<CDbPath> path = RectPath(50, 50, 150, 150, &attributes);
            TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 200, 200}, 0x00FFFFFF);
            path->DrawIntoImage(image.Get(), nullptr);

            int32_t wrong = 0;
            for (int32_t y = 0; y < 200; ++y) {
                for (int32_t x = 0; x < 200; ++x) {
                    const double cx = x + 0.5, cy = y + 0.5;
                    // Centres lie on halves and the edges on whole numbers, so no centre falls on
                    // the outline and the strict comparisons leave no pixel undecided.
                    const bool inside = cx > 50 && cx < 150 && cy > 50 && cy < 150;
                    // The distance is to the four sides as segments, so the band is round outside
                    // a corner. Pixel (46, 46) has its centre 3.5 off both ways, about 4.95 from
                    // the corner, and is in; (45, 46) is about 5.7 away and is out.
                    const double d = std::min({SegmentDistance(50, 50, 150, 50, cx, cy),
                                               SegmentDistance(150, 50, 150, 150, cx, cy),
                                               SegmentDistance(150, 150, 50, 150, cx, cy),
                                               SegmentDistance(50, 150, 50, 50, cx, cy)});
                    const bool band = d <= 5.0;
                    // Half of the band is dropped unless the stroke is centred. Pixel (47, 100),
                    // 2.5 outside the left edge, is stroked when centred or outside; pixel (52,
                    // 100), 2.5 inside it, when centred or inside.
                    const bool stroked = placement == CDbPath::kPlaceInside    ? band && inside
                                         : placement == CDbPath::kPlaceOutside ? band && !inside
                                                                               : band;
                    const uint32_t pixel = image->GetPixel(x, y);
                    bool ok;
                    // This case must come before the stroke: with the fill on top, red hides
                    // whatever part of the band lies inside, so a stroke placed inside does not
                    // show at all.
                    if (fillOnTop && inside)
                        ok = pixel == kRed;
                    else if (stroked)
                        ok = pixel == kBlue;
                    else if (inside)
                        ok = pixel == kRed;
                    else
                        ok = (pixel >> 24) == 0;
                    // Each wrong pixel is counted, but just the first five are printed, or a
                    // shifted band would flood the log.
                    if (!ok && ++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << pixel;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The same square with the library's own hard 10-pixel brush: whatever
// the brush lays, what shows keeps to the placement's side of the outline
// and within the brush's reach of it (half the tip centred; an inside or
// outside stroke is laid at double width and kept on its side).
TEST(PathPainting, ARealBrushKeepsToThePlacementsSide) {
    for (uint32_t placement : {CDbPath::kPlaceInside, CDbPath::kPlaceCentred, CDbPath::kPlaceOutside}) {
        SCOPED_TRACE(testing::Message() << "placement " << placement);
        CDbBrushParms parms;
        parms.SetDefaults();
        parms.tip.diameter = 10;
        parms.tip.variantCount = 1;
        parms.dashCount = 0;
        CDbPathAttributes attributes;
        attributes.fillLook = CDbFillPathLook::CreateSolid();
        attributes.fillColor = kRed;
        attributes.brushLook = CDbBrushPathLook::Create(nullptr, nullptr, nullptr, parms, 0);
        attributes.brushColor = kBlue;
        attributes.strokePlacement = placement;
        TRkPtr<CDbPath> path = RectPath(50, 50, 150, 150, &attributes);
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 200, 200}, 0x00FFFFFF);
        path->DrawIntoImage(image.Get(), nullptr);
        // Half of the tip is 5 and the doubled width reaches 10; both get 1.5 more for the pixels
        // that the brush's edge touches.
        const double reach = placement == CDbPath::kPlaceCentred ? 6.5 : 11.5;
        int32_t inside = 0, outside = 0, far = 0;
        for (int32_t y = 0; y < 200; ++y) {
            for (int32_t x = 0; x < 200; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                const bool in = cx > 50 && cx < 150 && cy > 50 && cy < 150;
                const uint32_t pixel = image->GetPixel(x, y);
                // Inside, the fill has made everything red, so a pixel of another colour carries
                // stroke, blended ones included. Outside there is no fill and a little alpha is
                // enough.
                const bool stroked = in ? pixel != kRed : (pixel >> 24) != 0;
                if (!stroked)
                    continue;
                ++(in ? inside : outside);
                const double d = std::min({std::fabs(cx - 50), std::fabs(cx - 150), std::fabs(cy - 50),
                                           std::fabs(cy - 150)});
                // Adds 1 for a stroked pixel beyond the reach, 0 otherwise.
                far += d > reach;
            }
        }
        EXPECT_EQ(far, 0);
        // Each comparison works both ways: the side the placement allows must show some stroke,
        // and the other side must have none.
        EXPECT_EQ(inside > 0, placement != CDbPath::kPlaceOutside);
        EXPECT_EQ(outside > 0, placement != CDbPath::kPlaceInside);
    }
}

// A path made without attributes has no looks, so drawing it must leave the image as it was. A
// null image is an error even though this path would paint nothing.
TEST(PathPainting, NothingToPaintAndNoImage) {
    TRkPtr<CDbPath> path = RectPath(2, 2, 8, 8);
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 10, 10}, 0x00FFFFFF);
    path->DrawIntoImage(image.Get(), nullptr);
    // Whole pixels are compared, not just alpha, so a change to the colour of a transparent pixel
    // would show too.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(image->GetPixel(x, y), 0x00FFFFFFu);
    try {
        path->DrawIntoImage(nullptr, nullptr);
        // Reached when the call returns normally; without this line a missing error would pass
        // unnoticed.
        FAIL() << "a null image was drawn into";
    } catch (const EZelErr& error) {
        EXPECT_EQ(error.GetCode(), 0x80040014u);
    }
}

// The fill alone and the stroke alone, through the params' clip mask over
// the left half of the target.
TEST(PathPainting, FillAloneAndStrokeAloneThroughTheClip) {
    for (bool strokeAlone : {false, true}) {
        SCOPED_TRACE(strokeAlone ? "stroke alone" : "fill alone");
        CDbPathAttributes attributes;
        attributes.fillLook = CDbFillPathLook::CreateSolid();
        attributes.fillColor = kRed;
        attributes.brushLook = CBandStrokeLook::Create(2.0);
        attributes.brushColor = kBlue;
        TRkPtr<CDbPath> path = RectPath(10, 10, 30, 30, &attributes);
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 40, 40}, 0x00FFFFFF);
        // The clip is 255 over columns 0 to 19 of the 40-pixel target, so the right half of the
        // square is cut off.
        CRenderParams params({0, 0, 40, 40}, target, CDbMask::Create({0, 0, 20, 40}, 255), nullptr, nullptr, 0,
                             nullptr, 0, 0);
        // The path has both looks in both rounds; the method called decides which of them paints.
        if (strokeAlone)
            path->RenderIntoClip(params);
        else
            path->RenderNormalBlend(params);
        // (15, 20) lies inside, 5 from the outline; (10, 20) on the left
        // edge; (25, 20) inside but outside the clip.
        EXPECT_EQ(target->GetPixel(15, 20), strokeAlone ? 0x00FFFFFFu : kRed);
        // The centre (10.5, 20.5) is 0.5 inside the left edge, so it belongs to the fill and also
        // to the band of 2.
        EXPECT_EQ(target->GetPixel(10, 20), strokeAlone ? kBlue : kRed);
        EXPECT_EQ(target->GetPixel(25, 20) >> 24, 0u);
        // Just past the right edge, within 2 of it, but outside the clip: neither round may paint
        // here.
        EXPECT_EQ(target->GetPixel(30, 20) >> 24, 0u);
    }
}

// A stroke kept inside, through a caller's clip over the left half: both
// masks apply.
TEST(PathPainting, PlacementMaskAndClipMaskBothApply) {
    CDbPathAttributes attributes;
    attributes.brushLook = CBandStrokeLook::Create(2.0);
    attributes.brushColor = kBlue;
    attributes.strokePlacement = CDbPath::kPlaceInside;
    TRkPtr<CDbPath> path = RectPath(10, 10, 30, 30, &attributes);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 40, 40}, 0x00FFFFFF);
    TRkPtr<CDbMask> clip = CDbMask::Create({0, 0, 20, 40}, 255);
    // The clip goes in as an argument here, while the mask that keeps the stroke inside has to
    // come from the path; a pixel shows where both let it through.
    path->RenderStroke(*target, clip.Get(), {0, 0, 40, 40}, nullptr);
    const struct { int32_t x, y; bool blue; const char* why; } kPixels[] = {
        {10, 20, true, "inside the left edge"},     {11, 20, true, "centre 1.5 from it"},
        {9, 20, false, "outside the left edge"},    {12, 20, false, "centre 2.5 from it"},
        {15, 10, true, "inside the top edge"},      {15, 9, false, "outside the top edge"},
        {25, 10, false, "inside but not in the clip"}, {29, 20, false, "the right edge is not in the clip"},
    };
    for (const auto& p : kPixels) {
        SCOPED_TRACE(p.why);
        EXPECT_EQ(target->GetPixel(p.x, p.y) == kBlue, p.blue);
        // Being other than blue is not enough: a half-blended pixel would pass the check above, so
        // alpha must be 0 as well.
        if (!p.blue) {
            EXPECT_EQ(target->GetPixel(p.x, p.y) >> 24, 0u);
        }
    }
}

// An end is rounded down to its pixel, so (0.7, 5.2) to (0.2, 9.9) is the line (0, 5) to (0, 9).
// The dirty rectangle spans those pixels with right and bottom excluded, as the line stops before
// its last pixel. A side of no length is widened to one pixel, which gives {0, 5, 1, 9}; when both
// sides have none, the rectangle stays empty although the line is still added.
TEST(PlainOutline, SegmentsBecomeOnePixelLines) {
    const struct { FPoint from, to; bool added; IPoint lineFrom, lineTo; bool area; IRect dirty; const char* why; }
        kCases[] = {
            {{0.7f, 5.2f}, {0.2f, 9.9f}, true, {0, 5}, {0, 9}, true, {0, 5, 1, 9}, "vertical: one pixel wide"},
            {{2.5f, 3.5f}, {7.9f, 3.1f}, true, {2, 3}, {7, 3}, true, {2, 3, 7, 4}, "horizontal: one pixel high"},
            {{1.5f, 1.5f}, {6.5f, 4.5f}, true, {1, 1}, {6, 4}, true, {1, 1, 6, 4}, "diagonal: its box"},
            {{-5.0f, 1.0f}, {-3.0f, 4.0f}, false, {0, 0}, {0, 0}, false, {}, "left of the clip: nothing"},
            {{3.2f, 4.1f}, {3.7f, 4.9f}, true, {3, 4}, {3, 4}, false, {}, "one pixel: a line but no area"},
        };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbPath> path = PolygonPath({{c.from, c.to}}, false);
        StLineDrawingProcessor lines;
        IRect dirty;
        EXPECT_EQ(path->CollectPlainLines({0, 0, 20, 20}, lines, dirty), c.added);
        // Fatal on a mismatch, because the checks below read the first line.
        ASSERT_EQ(lines.GetLines().size(), c.added ? 1u : 0u);
        if (c.added) {
            EXPECT_EQ(lines.GetLines()[0].from.x, c.lineFrom.x);
            EXPECT_EQ(lines.GetLines()[0].from.y, c.lineFrom.y);
            EXPECT_EQ(lines.GetLines()[0].to.x, c.lineTo.x);
            EXPECT_EQ(lines.GetLines()[0].to.y, c.lineTo.y);
            EXPECT_EQ(lines.GetLines()[0].value, 0xFF000000u);
        }
        // Checked in each case: where no area is expected, the rectangle must be empty after the
        // call.
        EXPECT_EQ(!UGeom::IntRectIsEmpty(dirty), c.area);
        if (c.area) {
            EXPECT_EQ(dirty.left, c.dirty.left);
            EXPECT_EQ(dirty.top, c.dirty.top);
            EXPECT_EQ(dirty.right, c.dirty.right);
            EXPECT_EQ(dirty.bottom, c.dirty.bottom);
        }
    }
}

TEST(PlainOutline, RenderPlainDrawsTheLineUpToItsEnd) {
    TRkPtr<CDbPath> path = PolygonPath({{{0.7f, 5.2f}, {0.2f, 9.9f}}}, false);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 20, 20}, 0x00FFFFFF);
    CRenderParams params({0, 0, 20, 20}, target, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    path->RenderPlain(params);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The line runs from (0, 5) to (0, 9) and leaves out its end, so rows 5 to 8 of column
            // 0 are black and row 9 keeps the background.
            const bool onLine = x == 0 && y >= 5 && y < 9;
            EXPECT_EQ(target->GetPixel(x, y), onLine ? 0xFF000000u : 0x00FFFFFFu);
        }
    }
}

// Ends far off the canvas still draw their part inside the target; a NaN
// end has no pixel and draws nothing.
TEST(PlainOutline, FarAndNaNEnds) {
    // The first start, -1e30, fits no 32-bit pixel coordinate, so the line has to be cut to the
    // target before its ends become pixels. The second contour would run along row 1 if its NaN
    // were taken for a number.
    TRkPtr<CDbPath> path = PolygonPath({{{-1e30f, 5.5f}, {10.5f, 5.5f}}, {{NAN, 1.0f}, {5.0f, 1.0f}}}, false);
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 20, 20}, 0x00FFFFFF);
    CRenderParams params({0, 0, 20, 20}, target, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    path->RenderPlain(params);
    for (int32_t x = 0; x < 20; ++x) {
        SCOPED_TRACE(x);
        // The end at 10.5 is in pixel 10, which is left out, so columns 0 to 9 are drawn.
        EXPECT_EQ(target->GetPixel(x, 5), x < 10 ? 0xFF000000u : 0x00FFFFFFu);
        EXPECT_EQ(target->GetPixel(x, 1), 0x00FFFFFFu);
    }
}

// A 10 x 10 square: its anti-aliased fill mask is exactly 255 inside and 0
// outside, and a feather of 1 is the tent (1 2 1) / 4 along x, then y.
TEST(CoverageMask, FillAreaFeatheredUnlessAskedPlain) {
    // The values are read at pixels (5, 5), (0, 5), (-1, 5) and (-1, -1). With feather 1, the
    // pixel just inside the edge has (0 + 2 * 255 + 255) / 4 = 191 and the one just outside 255 /
    // 4 = 63. The corner takes the tent a second time, along y, with 63 as its one neighbour that
    // is not 0: 63 / 4 = 15. Each division rounds down. With a fill look and mode 0, the value
    // comes from the painted colour instead of the shape.
    const struct { bool fill; uint8_t feather; uint32_t fillColour; uint32_t mode; uint8_t centre, at05, atMinus15,
                   corner; const char* why; } kCases[] = {
        {false, 0, kRed, 0x00, 255, 255, 0, 0, "no looks: the fill area in any mode"},
        {true, 0, kRed, 0x01, 255, 255, 0, 0, "the shape, no feather"},
        {true, 1, kRed, 0x01, 255, 191, 63, 15, "feather 1: floor(765/4), floor(255/4), floor(63/4)"},
        {true, 1, kRed, 0x11, 255, 255, 0, 0, "mode bit 4: unfeathered"},
        {true, 0, 0xFF000000, 0x00, 0, 0, 0, 0, "the painted pixels: a black fill has luminance 0"},
        {true, 0, 0xFFFFFFFF, 0x00, 255, 255, 0, 0, "the painted pixels: white"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CDbPathAttributes attributes;
        if (c.fill) {
            CDbStdFillParms parms;
            parms.feather = c.feather;
            attributes.fillLook = CDbFillPathLook::Create(nullptr, nullptr, nullptr, parms, 0);
            attributes.fillColor = c.fillColour;
        }
        TRkPtr<CDbPath> path = RectPath(0, 0, 10, 10, &attributes);
        TRkPtr<CDbMask> mask = path->GetMaskedCoverage(nullptr, c.mode, 0, nullptr);
        // Stops the case here, as the mask is dereferenced below.
        ASSERT_TRUE(mask);
        EXPECT_EQ(MaskValue(*mask, 5, 5), c.centre);
        EXPECT_EQ(MaskValue(*mask, 0, 5), c.at05);
        EXPECT_EQ(MaskValue(*mask, -1, 5), c.atMinus15);
        EXPECT_EQ(MaskValue(*mask, -1, -1), c.corner);
        // Pixel 10 is the first one right of the square, the mirror of pixel -1, so the feather
        // must give the same value on both sides.
        EXPECT_EQ(MaskValue(*mask, 10, 5), c.atMinus15);
        // A feather of 1 spreads by one pixel, so two pixels further out nothing is left.
        EXPECT_EQ(MaskValue(*mask, 12, 5), 0);
    }
}

}  // namespace
