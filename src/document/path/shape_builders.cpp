/*
 * Builds ellipses and rectangles as closed paths of one contour. Points are first computed in a
 * local array, then a path with an empty contour is created and the points are inserted into it.
 * Every shape is finished by PathOfPoints, which closes the contour, applies blend mode and
 * opacity from the preferences and lays out the fill handles. The handles come last because they
 * are derived from the bounds of the finished outline.
 */
#include "document/path/shape_builders.h"

#include <algorithm>
#include <cmath>

#include "document/element.h"
#include "document/look/path_look_factory.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/path_attributes.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "geometry/contour.h"

namespace {

// Coordinates arrive as doubles and become floats only here, so the callers' sums are rounded
// once, at the end.
CBezPt SmoothPoint(double px, double py, double ax, double ay, double sx, double sy) {
    CBezPt point;
    point.predecessor = {float(px), float(py)};
    point.anchor = {float(ax), float(ay)};
    point.successor = {float(sx), float(sy)};
    point.flags = CBezPt::kSmooth;
    return point;
}

// Both handles sit on the anchor, so the segment between two such points is a straight line.
CBezPt CornerPoint(double x, double y) {
    CBezPt point;
    point.predecessor = point.anchor = point.successor = {float(x), float(y)};
    return point;
}

// The points into the path's empty first contour, closed with merged ends;
// seeds derive from seedSource (seed 0 without one).
TRkPtr<CDbPath> PathOfPoints(TRkPtr<CDbPath> path, const CBezPt* points, int32_t count,
                             const uint32_t* seedSource) {
    // The path has to come with its contour already in place, as CreateWithEmptyContour provides
    // it; the pointer is used without a test.
    CContour& contour = *path->GetContour(0);
    contour.InsertBezPts(0, count, points, nullptr, path.Get(), nullptr, 0, seedSource);
    contour.SetClosed(true, true);
    UShapeBuilder::ApplyNewObjectDefaults(*path);
    // Has to follow the insertion of the points, since the default handles are laid out from the
    // element's bounds.
    UShapeBuilder::ResetFillShape(*path);
    path->SetSecondWordAttribute(1);
    return path;
}

}  // namespace

// Each handle runs along the side of the rectangle that its anchor touches. For a rectangle from
// (0, 0) to (200, 100) the centre is (100, 50), rx is about 55.2 and ry about 27.6, so the left
// point at (0, 50) has its handles at y 77.6 and 22.4.
void UShapeBuilder::BuildEllipsePoints(const FRect& rect, CBezPt (&points)[4]) {
    const double l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    const double rx = (r - l) * 0.5 * kCircleHandleRatio;
    const double ry = (b - t) * 0.5 * kCircleHandleRatio;
    points[0] = SmoothPoint(l, cy + ry, l, cy, l, cy - ry);
    points[1] = SmoothPoint(cx - rx, t, cx, t, cx + rx, t);
    points[2] = SmoothPoint(r, cy - ry, r, cy, r, cy + ry);
    points[3] = SmoothPoint(cx + rx, b, cx, b, cx - rx, b);
}

// For a rectangle of 200 by 100 the shorter side is 100, so roundness 0.5 gives a radius of 25 and
// roundness 1 gives 50. Roundness 3 would give 150 and is held to 50.
double UShapeBuilder::CornerRadius(const FRect& rect, double roundness) {
    const double side = std::min(std::fabs(double(rect.bottom) - rect.top), std::fabs(double(rect.right) - rect.left));
    const double radius = side * roundness / 2.0;
    // Written as a negated comparison so that NaN ends here as well: it fails every ordering test,
    // and a check for radius <= 0 would let it through.
    if (!(radius > 0.0))
        return 0.0;
    return std::min(radius, side / 2.0);
}

// Each corner lies between two points whose curved handles face each other, while the handles
// along the sides sit on their anchors and keep the sides straight. With 200 by 100 and roundness
// 0.5, rho is 25 and h about 13.8, so points[0] is at (25, 0) with its handle at x 11.2. The
// top-left corner is the segment from points[7] back to points[0] and appears only once the
// contour is closed.
void UShapeBuilder::BuildRoundRectPoints(const FRect& rect, double roundness, CBezPt (&points)[8]) {
    // In order, or the corners of an inverted rectangle would bulge
    // outwards past its edges.
    FRect ordered = rect;
    UGeom::NormalizeRect(ordered);
    const double l = ordered.left, t = ordered.top, r = ordered.right, b = ordered.bottom;
    const double rho = CornerRadius(rect, roundness);
    const double h = kCircleHandleRatio * rho;
    points[0] = SmoothPoint(l + rho - h, t, l + rho, t, l + rho, t);
    points[1] = SmoothPoint(r - rho, t, r - rho, t, r - rho + h, t);
    points[2] = SmoothPoint(r, t + rho - h, r, t + rho, r, t + rho);
    points[3] = SmoothPoint(r, b - rho, r, b - rho, r, b - rho + h);
    points[4] = SmoothPoint(r - rho + h, b, r - rho, b, r - rho, b);
    points[5] = SmoothPoint(l + rho, b, l + rho, b, l + rho - h, b);
    points[6] = SmoothPoint(l, b - rho + h, l, b - rho, l, b - rho);
    points[7] = SmoothPoint(l, t + rho, l, t + rho, l, t + rho - h);
}

void UShapeBuilder::ApplyNewObjectDefaults(CDbElement& element) {
    const CRkPrefs* prefs = UPrefs::GetShapeDefaultPrefs();
    const CRkString* modeKey = PrefKey(kPrefNewObjectBlendMode);
    const CRkString* opacityKey = PrefKey(kPrefNewObjectOpacity);
    // The embedded preferences carry neither key; an absent one means the
    // documented default (normal, fully opaque), not 0, which would make
    // every built shape invisible.
    const int32_t mode = prefs && prefs->ContainsKey(modeKey) ? prefs->GetLong(modeKey) : kDefaultNewObjectBlendMode;
    const double percent =
        prefs && prefs->ContainsKey(opacityKey) ? prefs->GetDouble(opacityKey) : kDefaultNewObjectOpacity;
    // Turns a percentage into the range of a byte: 50 gives 127.5 and so 128, while 150 gives 383
    // and is cut to 255 below. The limits have to be applied before the cast, as a double outside
    // the byte's range cannot be converted.
    const double rounded = UMath::RoundHalfAway(percent * 255.0 * 0.01);
    // A NaN from a preference file is no opacity at all.
    const double opacity = rounded >= 0.0 ? std::min(rounded, 255.0) : 0.0;
    element.SetBlendMode(uint8_t(mode & 0xFF));
    element.SetOpacity(uint8_t(opacity));
}

void UShapeBuilder::SetDefaultFillHandles(CDbElement& element, bool apply, FPoint& origin, FPoint& firstAxis,
                                          FPoint& secondAxis) {
    // Zeroed first, so that each early return below leaves the caller with defined points.
    origin = firstAxis = secondAxis = {0.0f, 0.0f};
    IDbPathAttrs* attrs = dynamic_cast<IDbPathAttrs*>(&element);
    if (attrs == nullptr)
        return;
    // The record holds the reference to the fill look, and parms is a plain pointer into that
    // look, so the record has to stay in scope while parms is used.
    CDbPathAttributes record;
    attrs->GetPathAttributes(record);
    // A path without a fill look gives a null pointer here, because dynamic_cast passes null
    // through, and then leaves by the test below.
    IDbStdFillParms* parms = dynamic_cast<IDbStdFillParms*>(record.fillLook.Get());
    IDbPathFillShape* shape = dynamic_cast<IDbPathFillShape*>(&element);
    if (parms == nullptr || shape == nullptr)
        return;
    FRect bounds = kEmptyFRect;
    element.GetBounds(CDbElement::kOwnBounds, bounds);
    parms->GetDefaultHandles(bounds, origin, firstAxis, secondAxis);
    // With apply false the handles are only reported to the caller and the element keeps its own.
    if (apply)
        shape->SetFillHandles(origin, firstAxis, secondAxis);
}

void UShapeBuilder::ResetFillShape(CDbElement& element) {
    FPoint origin, firstAxis, secondAxis;
    SetDefaultFillHandles(element, true, origin, firstAxis, secondAxis);
}

TRkPtr<CDbPath> BuildEllipsePath(const FRect& rect, const CDbPathAttributes* attributes) {
    CBezPt points[4];
    UShapeBuilder::BuildEllipsePoints(rect, points);
    TRkPtr<CDbPath> path = CDbPath::CreateWithEmptyContour(attributes, nullptr, nullptr);
    // The ellipse's seeds come from the list's own stamp.
    const uint32_t stamp = path->GetStamp();
    // The stamp was copied to a local because path is moved away in this same call.
    return PathOfPoints(std::move(path), points, 4, &stamp);
}

TRkPtr<CDbPath> BuildRectPath(const FRect& rect, double roundness, const CDbPathAttributes* attributes,
                              const uint32_t* stamp) {
    TRkPtr<CDbPath> path = CDbPath::CreateWithEmptyContour(attributes, stamp, nullptr);
    // Only an exact 0 gives the four-point form. A negative or NaN roundness takes the other route
    // with a radius of 0, where the eight points coincide in pairs at the corners.
    if (roundness == 0.0) {
        const CBezPt corners[4] = {CornerPoint(rect.left, rect.top), CornerPoint(rect.right, rect.top),
                                   CornerPoint(rect.right, rect.bottom), CornerPoint(rect.left, rect.bottom)};
        return PathOfPoints(std::move(path), corners, 4, stamp);
    }
    CBezPt points[8];
    UShapeBuilder::BuildRoundRectPoints(rect, roundness, points);
    return PathOfPoints(std::move(path), points, 8, stamp);
}
