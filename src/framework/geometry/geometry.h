#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"

// Points, rectangles, quads and segments. Float rectangles that are inverted
// (left > right or top > bottom, kEmptyFRect among them) count as nothing;
// integer rectangles have exclusive right and bottom. Arithmetic is done in
// doubles; results are stored back as floats. Functions named "in place"
// change their first rectangle; nothing here allocates or throws.
namespace UGeom {

// Float rectangles and points.

// True when top > bottom or left > right; equal edges still count.
bool RectIsInverted(const FRect& rect);

// Left and top floored; right and bottom = left and top plus the rounded
// width and height (the size is rounded, not the far edge). Each value
// saturates at the int32 range, NaN becoming 0.
void FloatRectToIntRect(IRect& out, const FRect& rect);
// The same rule written back as floats, in place.
void SnapRectToPixels(FRect& rect);
// In place: left and top floored, right and bottom raised to whole pixels.
void RoundRectOut(FRect& rect);
// In place: moves each edge inwards by dx or dy; negative values grow it.
void InsetRect(FRect& rect, double dx, double dy);
// In place: swaps coordinates so that left <= right and top <= bottom.
void NormalizeRect(FRect& rect);
void RectFromPoints(FRect& out, double x0, double y0, double x1, double y1);

// Edges included; an inverted rectangle contains nothing.
bool RectContainsPoint(const FRect& rect, const FPoint& point);
// Edges included; false when rect is inverted. Other is not tested, so the
// empty rectangle lies inside every rectangle that is not inverted.
bool RectContainsRect(const FRect& rect, const FRect& other);

// In place. Disjoint operands give an inverted result (not the canonical
// empty value); an inverted operand gives kEmptyFRect.
void IntersectRect(FRect& rect, const FRect& other);
// True when the intersection is not inverted: touching edges intersect.
bool RectsIntersect(const FRect& a, const FRect& b);
// Exact comparison; a NaN coordinate makes them unequal.
bool RectsEqual(const FRect& a, const FRect& b);
// In place; an inverted operand is nothing, so uniting with it gives the
// other operand.
void UnionRect(FRect& rect, const FRect& other);
// In place: an inverted rectangle becomes the point, else it grows to it.
void RectIncludePointExact(FRect& rect, const FPoint& point);
// The same with the point widened to the square of the given radius.
void RectIncludePoint(FRect& rect, const FPoint& point, double radius);

// Exact equality of both coordinates (so NaN never equals).
inline bool PointsEqual(const FPoint& a, const FPoint& b) { return a.x == b.x && a.y == b.y; }
// Both coordinates rounded half away from zero, in place.
void RoundPoint(FPoint& point);
// Exact comparison of x, then y; a NaN coordinate always differs.
bool PointsDiffer(const FPoint& a, const FPoint& b);
double VectorLength(double dx, double dy);
double PointDistance(const FPoint& a, const FPoint& b);
// out = origin + distance * (dx, dy) / |(dx, dy)|; a zero direction gives
// the origin.
void PointAlongVector(double dx, double dy, double distance, double originX, double originY,
                      FPoint& out);

// Integer rectangles.

bool IntRectsEqual(const IRect& a, const IRect& b);
// True when top >= bottom or left >= right.
bool IntRectIsEmpty(const IRect& rect);
// Width times height in 64 bits, saturating; 0 when empty.
int64_t IntRectArea(const IRect& rect);
// In place: left and top become the larger, right and bottom the smaller of
// the two; no emptiness test (disjoint operands leave an empty rectangle).
void ClipIntRect(IRect& rect, const IRect& other);
// out = rect clipped to other; rect and other unchanged.
void IntersectIntRectCopy(IRect& out, const IRect& rect, const IRect& other);
// In place. Disjoint operands may give an empty rectangle other than
// kEmptyIRect; an empty operand gives kEmptyIRect.
void IntersectIntRect(IRect& rect, const IRect& other);
// The square around the rectangle's middle c = (left + (right - left) / 2,
// top + (bottom - top) / 2) of half-side d = floor(hypot(right - cx,
// bottom - cy)) + 1 (1 when both are 0, the other + 1 when one is 0): the
// disc a spin about c sweeps. Edges saturate at the int32 range.
IRect CircumscribedSquare(const IRect& rect);
// In place: an empty rect takes other, an empty other leaves rect as it is,
// otherwise the smallest rectangle holding both.
void UnionIntRect(IRect& rect, const IRect& other);
// True when inner is empty or lies wholly inside outer (edges included).
bool IntRectContainsIntRect(const IRect& outer, const IRect& inner);
// True when the intersection is not empty; neither operand changes.
bool IntRectsIntersect(const IRect& a, const IRect& b);
// In place: left and top become the point, width and height are kept (the
// far edges saturate at the int32 range).
void MoveIntRectTo(IRect& rect, const IPoint& point);
void IntRectFromCorners(IRect& out, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void IntRectToFloat(FRect& out, const IRect& rect);

// Quads, corners in the order (left, top), (right, top), (right, bottom),
// (left, bottom).

// Starts from kEmptyFRect and includes the four corners.
void QuadBounds(const FQuad& quad, FRect& out);
void ZeroQuad(FQuad& quad);
// True when p1, p2 and p3 equal p0 exactly.
bool QuadIsSinglePoint(const FQuad& quad);
// Shoelace formula; the sign gives the winding (positive when the corners
// run clockwise on screen, y growing downwards).
double QuadSignedArea(const FQuad& quad);
// All four turns of the same sign or zero; a collapsed quad counts as convex.
bool QuadIsConvex(const FQuad& quad);
// An axis-aligned rectangle within the tolerance, in the corner order above
// and not mirrored.
bool QuadIsUprightRect(const FQuad& quad, double tolerance);

// Segments.

// 1 or -1 for the two sides of the line p0-p1; for a collinear p2: -1 when
// it lies behind p0, 1 beyond p1, 0 on the segment.
int Orientation(const FPoint& p0, const FPoint& p1, const FPoint& p2);
// Touching ends and collinear overlap count as intersecting.
bool SegmentsIntersect(const FPoint& a0, const FPoint& a1, const FPoint& b0, const FPoint& b1);
// Both ends inside (edges included) or the segment crosses an edge.
bool SegmentTouchesRect(const FPoint& p0, const FPoint& p1, const FRect& rect);
// Distance from p to the segment a-b; nearest, when given, receives the
// closest point of the segment.
double DistanceToSegment(const FPoint& a, const FPoint& b, const FPoint& p,
                         FPoint* nearest = nullptr);
// p2 lies near the line p0-p1: the cross product below |p1 - p0|^2 times
// tolerance percent. False when any two of the points are equal.
bool IsNearlyCollinear(const FPoint& p0, const FPoint& p1, const FPoint& p2,
                       double tolerancePercent);
// IsNearlyCollinear and p2 inside the box spanned by p0 and p1.
bool IsPointOnSegment(const FPoint& p0, const FPoint& p1, const FPoint& p2,
                      double tolerancePercent);

}  // namespace UGeom
