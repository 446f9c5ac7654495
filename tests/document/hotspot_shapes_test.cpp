/*
 * Puts hotspots through creation, changes of shape, moves, overlay drawing, hit tests, link points
 * and the search for a popup menu. The table tests make fresh hotspots for each row and compare
 * what is read back, so nothing carries over between rows. Two kinds of state do matter: a hotspot
 * caches its overlay path until it moves or is invalidated, and the fill look comes from a factory
 * installed through a static call and shared by the tests, which has to be put back once replaced.
 */
#include "document/hotspot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "document/bounds_support.h"
#include "document/cel.h"
#include "document/hotspot_support.h"
#include "document/look/brush_look.h"
#include "document/look/path_look_factory.h"
#include "document/look_factory_fake.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/layer.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "document/slice.h"
#include "framework/containers/vector.h"
#include "framework/geometry/geometry.h"

namespace {

FRect AreaOf(CDbElement& element) { return BoundsOf(element, CDbElement::kOwnBounds); }

// The shape is set after creation, so the area may differ from the rectangle given: as an ellipse,
// {0, 0, 10, 30} ends up as {-5, 5, 15, 25}. An even square such as {10, 20, 20, 30} keeps its
// area under the shapes used here.
TRkPtr<CDbURL> Hotspot(const FRect& rect, int32_t shape = CDbURL::kRectangle) {
    TRkPtr<CDbURL> hotspot = CDbURL::CreateFromRect(rect);
    hotspot->SetShape(shape);
    return hotspot;
}

TEST(HotspotCreation, OriginFlooredFarEdgesCeiled) {
    const struct { FRect given; FRect want; const char* why; } kCases[] = {
        {{10.4f, 20.6f, 30.2f, 40.0f}, {10, 20, 31, 40}, "x 10, y 20, width |31 - 10| = 21, height 20"},
        {{30.2f, 40.0f, 10.4f, 20.6f}, {10, 20, 31, 40}, "reversed: put in order first"},
        {{-1.5f, -2.5f, 1.5f, 2.5f}, {-2, -3, 2, 3}, "negative edges floor and ceil away from the inside"},
        {{5, 5, 5, 5}, {5, 5, 5, 5}, "a point stays a point"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbURL> hotspot = CDbURL::CreateFromRect(c.given);
        ExpectFRect(AreaOf(*hotspot), c.want);
        // These are the defaults later tests lean on: no polygon held, no text and no link, and
        // the colour the overlay is then filled with.
        EXPECT_EQ(hotspot->GetShape(), CDbURL::kRectangle);
        EXPECT_EQ(hotspot->GetColor(), 0xFF00FFFFu);
        EXPECT_EQ(hotspot->GetTypeCode(), 6945u);
        EXPECT_EQ(hotspot->GetPolygon(), nullptr);
        EXPECT_EQ(hotspot->GetFirstText(), nullptr);
        EXPECT_EQ(hotspot->GetLinkedObject(), nullptr);
    }
}

TEST(HotspotShape, EllipsesAreCirclesOfTheSameCentre) {
    // The far edges are the rounded corner plus 2r, not edges rounded on their own. In the second
    // row the left edge becomes -3 and the right one -3 + 16 = 13, although 5.5 + 8 = 13.5 would
    // round to 14; the circle may therefore sit up to half a unit off the old centre.
    const struct { FRect area; FRect want; const char* why; } kCases[] = {
        {{0, 0, 10, 30}, {-5, 5, 15, 25}, "r = int(40 / 4 + 0.5) = 10 about (5, 15)"},
        {{0, 0, 11, 20}, {-3, 2, 13, 18}, "r = int(31 / 4 + 0.5) = 8: x = 5.5 - 8 = -2.5 rounds to -3"},
        {{0, 0, 1, 0}, {1, 0, 1, 0}, "r = int(0.75) = 0: x = 0 + 0.5 - 0 = 0.5 rounds to 1, side 0"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbURL> hotspot = Hotspot(c.area, CDbURL::kEllipse);
        EXPECT_EQ(hotspot->GetShape(), CDbURL::kEllipse);
        ExpectFRect(AreaOf(*hotspot), c.want);
    }
}

TEST(HotspotShape, PolygonsComeFromTheOutlineAndHoldCornersOnly) {
    TRkPtr<CDbURL> rect = Hotspot({5, 5, 15, 25});
    rect->SetShape(CDbURL::kPolygon);
    ASSERT_TRUE(rect->GetPolygon());
    const std::vector<FPoint> anchors = AnchorsOf(*rect->GetPolygon());
    ASSERT_EQ(anchors.size(), 4u);
    EXPECT_EQ(anchors[2].x, 15);
    EXPECT_EQ(anchors[2].y, 25);
    EXPECT_TRUE(rect->GetPolygon()->IsClosed());
    ExpectFRect(AreaOf(*rect), {5, 5, 15, 25});

    TRkPtr<CDbURL> circle = Hotspot({0, 0, 20, 20}, CDbURL::kEllipse);
    circle->SetShape(CDbURL::kPolygon);
    ASSERT_TRUE(circle->GetPolygon());
    EXPECT_TRUE(circle->GetPolygon()->AreAllPointsPlain());
    const std::vector<FPoint> ring = AnchorsOf(*circle->GetPolygon());
    EXPECT_GE(ring.size(), 8u);
    // The coarsely flattened circle of radius 10: every corner on it, the
    // area between the inscribed octagon's (2 sqrt(2) r^2) and the circle's.
    for (const FPoint& p : ring)
        EXPECT_NEAR(std::hypot(p.x - 10.0, p.y - 10.0), 10.0, 0.05);
    // In numbers the area lies between 282.84 and 314.16. The 0.01 forgives float rounding at the
    // lower end; the upper end needs no slack, because the polygon's straight sides cut inside the
    // circle.
    EXPECT_GE(PolygonArea(ring), 2.0 * std::sqrt(2.0) * 100.0 - 0.01);
    EXPECT_LE(PolygonArea(ring), M_PI * 100.0);
}

TEST(HotspotShape, APolygonIsHeldOnlyUnderThePolygonShape) {
    TRkPtr<CDbURL> hotspot = Hotspot({0, 0, 10, 10});
    hotspot->SetPolygon(Polygon({{0, 0}, {30, 0}, {0, 30}}).Get());
    EXPECT_EQ(hotspot->GetShape(), CDbURL::kPolygon);
    ExpectFRect(AreaOf(*hotspot), {0, 0, 30, 30});
    // Leaving the polygon shape drops the contour, so going back builds the
    // outline of the area the hotspot has now, not the old triangle.
    hotspot->SetShape(CDbURL::kRectangle);
    EXPECT_EQ(hotspot->GetPolygon(), nullptr);
    hotspot->SetSize({8, 4});
    hotspot->SetShape(CDbURL::kPolygon);
    ASSERT_TRUE(hotspot->GetPolygon());
    EXPECT_EQ(AnchorsOf(*hotspot->GetPolygon()).size(), 4u);
    ExpectFRect(AreaOf(*hotspot), {0, 0, 8, 4});
    // A polygon held stays when the polygon shape is asked again.
    TRkPtr<CContour> held = hotspot->GetPolygon();
    hotspot->SetShape(CDbURL::kPolygon);
    EXPECT_EQ(hotspot->GetPolygon().Get(), held.Get());
    // Null turns it into the rectangle of its bounds; null again changes nothing.
    hotspot->SetPolygon(nullptr);
    EXPECT_EQ(hotspot->GetShape(), CDbURL::kRectangle);
    EXPECT_EQ(hotspot->GetPolygon(), nullptr);
    hotspot->SetPolygon(nullptr);
    ExpectFRect(AreaOf(*hotspot), {0, 0, 8, 4});
}

TEST(HotspotShape, SetPolygonCopiesAndFlattensCurves) {
    TRkPtr<CContour> curved = CContour::CreateSized(0);
    curved->MoveTo({0, 0});
    curved->CurveTo({0, 20}, {20, 20}, {20, 0});
    curved->SetClosed(true, true);
    TRkPtr<CDbURL> hotspot = Hotspot({0, 0, 1, 1});
    hotspot->SetPolygon(curved.Get());
    ASSERT_TRUE(hotspot->GetPolygon());
    EXPECT_NE(hotspot->GetPolygon().Get(), curved.Get());
    EXPECT_TRUE(hotspot->GetPolygon()->AreAllPointsPlain());
    EXPECT_FALSE(curved->AreAllPointsPlain());
    // The curve peaks at y = 15 (3/4 of the control height).
    const FRect area = AreaOf(*hotspot);
    // The side edges are exact because they are the curve's two ends, which flattening keeps. The
    // peak may fall between two of the new corners, so the bottom is allowed to miss 15 by 0.1.
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.right, 20);
    EXPECT_NEAR(area.bottom, 15, 0.1);
}

TEST(HotspotMove, MovesAreRoundedForEveryShape) {
    // The corner's landing place is rounded and the whole area then shifts by the difference, so
    // the size is kept. Rounding the move itself would differ: in the second row 10 - 0.5 = 9.5
    // rounds to 10 and x stays, whereas -0.5 on its own would round to -1 and give 9.
    const struct { int32_t shape; double dx, dy; FRect want; const char* why; } kCases[] = {
        {CDbURL::kRectangle, 0.4, 0.6, {10, 21, 20, 31}, "(10.4, 20.6) rounds to (10, 21): a move of (0, 1)"},
        {CDbURL::kRectangle, -0.5, 0.5, {10, 21, 20, 31}, "(9.5, 20.5): halves away from zero"},
        {CDbURL::kRectangle, -10.5, -20.5, {-1, -1, 9, 9}, "(-0.5, -0.5) rounds to (-1, -1)"},
        {CDbURL::kEllipse, 2.5, -2.5, {13, 18, 23, 28}, "the circle moves alike: (12.5, 17.5) to (13, 18)"},
        {CDbURL::kPolygon, 2.4, 3.5, {12, 24, 22, 34}, "the polygon moves by the rounded (2, 4)"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbURL> hotspot = Hotspot({10, 20, 20, 30}, c.shape);
        hotspot->Offset(c.dx, c.dy, 0);
        ExpectFRect(AreaOf(*hotspot), c.want);
        if (c.shape == CDbURL::kPolygon) {
            FRect bounds = kEmptyFRect;
            hotspot->GetPolygon()->GetBounds(nullptr, bounds);
            ExpectFRect(bounds, c.want);
        }
        // The overlay follows the area.
        ExpectFRect(BoundsOf(*hotspot->GetOverlayPath(), CDbElement::kOwnBounds), c.want);
    }
}

TEST(HotspotMove, ACachedOverlayMovesWithTheHotspot) {
    TRkPtr<CDbURL> hotspot = Hotspot({0, 0, 10, 10}, CDbURL::kPolygon);
    // A polygon's overlay draws the hotspot's own contour, so shifting that contour in place could
    // move a path handed out earlier. The move has to yield a new path and leave this one reading
    // {0, 0, 10, 10}.
    TRkPtr<CDbPath> before = hotspot->GetOverlayPath();
    hotspot->Offset(3, 4, 0);
    TRkPtr<CDbPath> after = hotspot->GetOverlayPath();
    EXPECT_NE(before.Get(), after.Get());
    ExpectFRect(BoundsOf(*before, CDbElement::kOwnBounds), {0, 0, 10, 10});
    ExpectFRect(BoundsOf(*after, CDbElement::kOwnBounds), {3, 4, 13, 14});
}

TEST(HotspotOverlay, AHotspotDrawsCyanAt153WithABlackPencil) {
    // Has to exist before the overlay is first asked for: the path is built by that call and then
    // cached, and the factory counts the solid fills it is asked to make.
    CRecordingLookFactory looks;
    TRkPtr<CDbURL> hotspot = Hotspot({0, 0, 10, 10});
    TRkPtr<CDbPath> overlay = hotspot->GetOverlayPath();
    EXPECT_EQ(overlay->GetOpacity(), 153);
    EXPECT_EQ(overlay->GetBlendMode(), 0);
    EXPECT_EQ(overlay->GetWordAttribute(), CDbPath::kPlaceInside);
    EXPECT_EQ(overlay->GetFillColor(), 0xFF00FFFFu);
    EXPECT_EQ(overlay->GetStrokeColor(), 0xFF000000u);
    EXPECT_EQ(looks.solidCalls, 1);
    // The hard one-pixel pencil, not anti-aliased.
    const auto* pencil = dynamic_cast<const CDbBrushPathLook*>(overlay->GetStrokeLook().Get());
    ASSERT_NE(pencil, nullptr);
    EXPECT_EQ(pencil->GetInternalName().Get(), CRkString::FromLiteral(u"bn_1-Pixel").Get());
    EXPECT_EQ(pencil->GetParms().antiAliased, 0);
    EXPECT_EQ(pencil->GetParms().tip.diameter, 1);
    EXPECT_EQ(overlay->GetFillLook().Get(), looks.lastSolid.Get());
    // Cached: asked again, nothing is built.
    EXPECT_EQ(hotspot->GetOverlayPath().Get(), overlay.Get());
    EXPECT_EQ(looks.solidCalls, 1);
    // A colour shows once the hotspot is invalidated.
    hotspot->SetColor(0xFF112233);
    EXPECT_EQ(hotspot->GetOverlayPath()->GetFillColor(), 0xFF00FFFFu);
    hotspot->Invalidate(CDbElement::kInvalidateBoth);
    EXPECT_EQ(hotspot->GetOverlayPath()->GetFillColor(), 0xFF112233u);
}

TEST(HotspotOverlay, ShapesGiveTheirOutline) {
    const struct { int32_t shape; size_t points; const char* why; } kCases[] = {
        {CDbURL::kRectangle, 4, "four corners"},
        {CDbURL::kEllipse, 4, "four smooth points"},
        {7, 4, "an unknown shape draws the rectangle"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // In a 20 by 20 square the circle has r = int(40 / 4 + 0.5) = 10 and fills the same area,
        // so one expected rectangle serves the three rows.
        TRkPtr<CDbURL> hotspot = Hotspot({0, 0, 20, 20}, c.shape);
        TRkPtr<CDbPath> overlay = hotspot->GetOverlayPath();
        ASSERT_EQ(overlay->GetContourCount(), 1);
        EXPECT_EQ(size_t(overlay->GetContour(0)->GetPointCount()), c.points);
        ExpectFRect(BoundsOf(*overlay, CDbElement::kOwnBounds), {0, 0, 20, 20});
    }
    // The polygon's contour itself is drawn.
    TRkPtr<CDbURL> polygon = Hotspot({0, 0, 1, 1});
    polygon->SetPolygon(Polygon({{0, 0}, {30, 0}, {0, 30}}).Get());
    EXPECT_EQ(polygon->GetOverlayPath()->GetContour(0).Get(), polygon->GetPolygon().Get());
}

// The pencil is made by the brush looks themselves; the fill comes from
// the fill factory, the looks' own when none replaced it.
TEST(HotspotOverlay, TheFillComesFromTheFillFactory) {
    const TRkPtr<CDbPath> filled = Hotspot({0, 0, 10, 10})->GetOverlayPath();
    const auto* solid = dynamic_cast<const IDbStdFillParms*>(filled->GetFillLook().Get());
    ASSERT_NE(solid, nullptr);
    CDbStdFillParms parms;
    solid->GetFillParms(parms);
    EXPECT_EQ(parms.fillKind, 0);
    // SetFactory answers the factory it replaces, and null leaves none installed. The next overlay
    // needs a fresh hotspot, since a cached path would not ask for a fill again. The old factory
    // goes back before the checks, so later tests find it whatever these say.
    IDbPathLookFactory* installed = UDbPathLooks::SetFactory(nullptr);
    TRkPtr<CDbPath> overlay = Hotspot({0, 0, 10, 10})->GetOverlayPath();
    UDbPathLooks::SetFactory(installed);
    EXPECT_NE(dynamic_cast<const CDbBrushPathLook*>(overlay->GetStrokeLook().Get()), nullptr);
    EXPECT_EQ(overlay->GetFillLook(), nullptr);
    // The pencil strokes inside, so the overlay's bounds are its outline's.
    ExpectFRect(BoundsOf(*overlay, CDbElement::kOwnBounds), {0, 0, 10, 10});
}

TEST(HotspotHits, TheBoundsGrowByTheTolerance) {
    // Null options mean a tolerance of 5, so the rectangle {0, 0, 10, 10} is tested as {-5, -5,
    // 15, 15}. The grown corners stay square: (-4, -4) is 5.66 from the hotspot's corner, more
    // than 5, and still hits.
    const struct { FRect area; const IRenderOptions* options; int32_t shape; bool want; const char* why; } kCases[] = {
        {{14, 5, 14, 5}, nullptr, CDbURL::kRectangle, true, "4 from the right edge, tolerance 5"},
        {{15, 5, 15, 5}, nullptr, CDbURL::kRectangle, true, "exactly 5: edges included"},
        {{15.5f, 5, 15.5f, 5}, nullptr, CDbURL::kRectangle, false, "5.5 away"},
        {{-4, -4, -4, -4}, nullptr, CDbURL::kRectangle, true, "diagonally within the grown corner"},
        {{20, 20, 30, 30}, nullptr, CDbURL::kRectangle, false, "an area beyond"},
        {{14, 5, 14, 5}, nullptr, CDbURL::kEllipse, false, "other shapes without a record: the area itself"},
        {{9, 5, 9, 5}, nullptr, CDbURL::kEllipse, true, "inside the circle's bounds"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbURL> hotspot = Hotspot({0, 0, 10, 10}, c.shape);
        EXPECT_EQ(hotspot->HitTest(c.area, nullptr, nullptr, c.options, 0, 0), c.want);
    }
    TRkPtr<CToleranceOptions> tight = CToleranceOptions::Create(1.0);
    EXPECT_FALSE(Hotspot({0, 0, 10, 10})->HitTest({12, 5, 12, 5}, nullptr, nullptr, tight.Get(), 0, 0));
    EXPECT_TRUE(Hotspot({0, 0, 10, 10})->HitTest({11, 5, 11, 5}, nullptr, nullptr, tight.Get(), 0, 0));
}

TEST(HotspotHits, HiddenHotspotsAreNotHitAndHitsAreRecorded) {
    TRkPtr<CDbURL> hotspot = Hotspot({0, 0, 10, 10});
    TRkPtr<CDbCel> cel = CDbCel::Create(nullptr);
    TRkPtr<CPickInfo> record = CPickInfo::Create(cel, nullptr, 0, nullptr)->PushLevel(hotspot);
    TRkPtr<IVector> result = CVector::CreateEmpty();
    EXPECT_TRUE(hotspot->HitTest({5, 5, 5, 5}, result.Get(), record.Get(), nullptr, 0, 0));
    ASSERT_EQ(result->GetCount(), 1);
    EXPECT_EQ(result->GetAt(0).Get(), static_cast<IRkObject*>(record.Get()));
    // Without a record the answer is still true, but there is nothing to add, so the result keeps
    // its one entry.
    EXPECT_TRUE(hotspot->HitTest({5, 5, 5, 5}, result.Get(), nullptr, nullptr, 0, 0));
    EXPECT_EQ(result->GetCount(), 1);
    hotspot->SetVisible(false);
    EXPECT_FALSE(hotspot->HitTest({5, 5, 5, 5}, result.Get(), record.Get(), nullptr, 0, 0));

    TRkPtr<CDbURL> circle = Hotspot({0, 0, 10, 10}, CDbURL::kEllipse);
    TRkPtr<IVector> circleHits = CVector::CreateEmpty();
    // With a record a circle asks its overlay path instead of testing its bounds. The record was
    // made for the rectangle above; only the answer and the number of entries are checked, so it
    // serves here too.
    EXPECT_TRUE(circle->HitTest({5, 5, 5, 5}, circleHits.Get(), record.Get(), nullptr, 0, 0));
    EXPECT_EQ(circleHits->GetCount(), 1);
}

TEST(HotspotLinks, AnchorsByShape) {
    // Rectangles and circles have their anchor 5 right of and 10 below the top left corner. With a
    // height of 20 that happens to be the middle, but the step does not depend on the height.
    EXPECT_EQ(Hotspot({10, 20, 30, 40})->GetLinkAnchor().x, 15);
    EXPECT_EQ(Hotspot({10, 20, 30, 40})->GetLinkAnchor().y, 30);
    const FPoint circle = Hotspot({0, 0, 20, 20}, CDbURL::kEllipse)->GetLinkAnchor();
    EXPECT_EQ(circle.x, 5);
    EXPECT_EQ(circle.y, 10);
    TRkPtr<CDbURL> triangle = Hotspot({0, 0, 1, 1});
    triangle->SetPolygon(Polygon({{5, 0}, {10, 10}, {0, 10}}).Get());
    EXPECT_EQ(triangle->GetLinkAnchor().x, 0);
    EXPECT_EQ(triangle->GetLinkAnchor().y, 10);
    // Equal x: the first met.
    TRkPtr<CDbURL> square = Hotspot({0, 0, 1, 1});
    square->SetPolygon(Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}).Get());
    EXPECT_EQ(square->GetLinkAnchor().y, 0);
}

TEST(HotspotLinks, ControlPointsReachAtLeast100) {
    // The control points lie level with their ends, at the larger of 100 and 0.75 times the
    // horizontal gap. The first goes right and the second left whichever side the target is on:
    // for -400 the ends are at 5 and -395, so c1.x is 305 and c2.x is -695, and the curve loops
    // back.
    const struct { float toLeft; double offset; const char* why; } kCases[] = {
        {400, 300.0, "400 apart: 0.75 x 400"}, {40, 100.0, "40 apart: at least 100"}, {-400, 300.0, "leftwards"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbURL> from = Hotspot({0, 0, 10, 10});  // centre (5, 5)
        // The target is only 10 high, so its anchor, 10 below the top, falls on the bottom edge.
        TRkPtr<CDbURL> to = Hotspot({c.toLeft, 0, c.toLeft + 10, 10});  // anchor (toLeft + 5, 10)
        FPoint start, c1, c2, end;
        CDbURL::GetLinkCurve(*from, to.Get(), start, c1, c2, end);
        EXPECT_EQ(start.x, 5);
        EXPECT_EQ(start.y, 5);
        EXPECT_EQ(end.x, c.toLeft + 5);
        EXPECT_EQ(end.y, 10);
        EXPECT_EQ(c1.x, float(5 + c.offset));
        EXPECT_EQ(c1.y, 5);
        EXPECT_EQ(c2.x, float(c.toLeft + 5 - c.offset));
        EXPECT_EQ(c2.y, 10);
    }
    // The -1 values show what stays untouched: without a target just start is written, the centre
    // (5, 10). A caller that may pass null has to set the other three points itself or leave them
    // unread.
    FPoint start, c1{-1, -1}, c2{-1, -1}, end{-1, -1};
    CDbURL::GetLinkCurve(*Hotspot({0, 0, 10, 20}), nullptr, start, c1, c2, end);
    EXPECT_EQ(start.y, 10);
    EXPECT_EQ(c1.x, -1);
    EXPECT_EQ(c2.x, -1);
    EXPECT_EQ(end.x, -1);
}

TEST(HotspotBehaviours, TheFirstPopupMenuIsFound) {
    TRkPtr<CDbURL> hotspot = Hotspot({0, 0, 1, 1});
    EXPECT_EQ(hotspot->GetPopupMenu(), nullptr);
    TRkPtr<IVector> behaviours = CVector::CreateEmpty();
    behaviours->Append(TRkPtr<IRkObject>(CPlainBehavior::Create()));
    TRkPtr<CMenuBehavior> menu = CMenuBehavior::Create();
    // The plain behaviour ahead of it is passed over; of the two menus the earlier in the list is
    // the answer, so the order of these calls counts.
    behaviours->Append(TRkPtr<IRkObject>(menu));
    behaviours->Append(TRkPtr<IRkObject>(CMenuBehavior::Create()));
    hotspot->SetBehaviors(behaviours);
    EXPECT_EQ(hotspot->GetPopupMenu().Get(), static_cast<CDbPopupMenu*>(menu.Get()));
}

}  // namespace
