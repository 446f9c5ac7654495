/*
 * Works out containment, clipping, unions, rounding and distances for points, rectangles and
 * quads, with no state of its own. Float and integer rectangles share ClipEdges and GrowEdges but
 * differ on emptiness: a float one drops out only when its edges are inverted, so zero width still
 * counts, while an integer one needs a positive width and height. Differences are taken in double
 * or 64 bits and narrowed when the result is stored. The segment tests build on one another, from
 * Orientation through SegmentsIntersect to SegmentTouchesRect.
 */
#include "framework/geometry/geometry.h"

#include <algorithm>
#include <cmath>

#include "framework/geometry/math_utils.h"

namespace {

struct SnappedEdges {
    double left, top, right, bottom;
};

// Floors the near edges and rounds the size, so a rectangle keeps its pixel
// width however its left edge falls.
SnappedEdges SnapEdges(const FRect& rect) {
    const double left = std::floor(double(rect.left));
    const double top = std::floor(double(rect.top));
    // The right edge comes from the snapped left edge plus the rounded width, not from its own
    // value: 1.75 to 4.25 gives left 1, width floor(2.5 + 0.5) = 3 and right 4.
    const double width = std::floor(double(rect.right) - double(rect.left) + 0.5);
    const double height = std::floor(double(rect.bottom) - double(rect.top) + 0.5);
    return {left, top, left + width, top + height};
}

int32_t SaturateInt32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The edge arithmetic shared by float and integer rectangles.
template <class Rect>
void ClipEdges(Rect& rect, const Rect& other) {
    // Disjoint inputs are not caught here; they come out with left beyond right or top beyond
    // bottom, which the intersection tests then look for.
    rect.left = std::max(rect.left, other.left);
    rect.top = std::max(rect.top, other.top);
    rect.right = std::min(rect.right, other.right);
    rect.bottom = std::min(rect.bottom, other.bottom);
}

template <class Rect>
void GrowEdges(Rect& rect, const Rect& other) {
    // Callers sort out empty rectangles first, as the coordinates of one would otherwise widen the
    // result.
    rect.left = std::min(rect.left, other.left);
    rect.top = std::min(rect.top, other.top);
    rect.right = std::max(rect.right, other.right);
    rect.bottom = std::max(rect.bottom, other.bottom);
}

double Cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

}  // namespace

namespace UGeom {

bool RectIsInverted(const FRect& rect) {
    return rect.top > rect.bottom || rect.left > rect.right;
}

void FloatRectToIntRect(IRect& out, const FRect& rect) {
    const SnappedEdges edges = SnapEdges(rect);
    out.left = UMath::ClampToInt32(edges.left);
    out.top = UMath::ClampToInt32(edges.top);
    out.right = UMath::ClampToInt32(edges.right);
    out.bottom = UMath::ClampToInt32(edges.bottom);
}

void SnapRectToPixels(FRect& rect) {
    const SnappedEdges edges = SnapEdges(rect);
    rect = {float(edges.left), float(edges.top), float(edges.right), float(edges.bottom)};
}

// Unlike SnapRectToPixels, this always covers the original area, so the size may grow: 1.75 to
// 4.25 becomes 1 to 5.
void RoundRectOut(FRect& rect) {
    rect.left = std::floor(rect.left);
    rect.top = std::floor(rect.top);
    rect.right = std::ceil(rect.right);
    rect.bottom = std::ceil(rect.bottom);
}

// Negative amounts grow the rectangle. An inset of more than half the size leaves the edges
// inverted, as nothing is clamped.
void InsetRect(FRect& rect, double dx, double dy) {
    rect.left = float(rect.left + dx);
    rect.top = float(rect.top + dy);
    rect.right = float(rect.right - dx);
    rect.bottom = float(rect.bottom - dy);
}

void NormalizeRect(FRect& rect) {
    if (rect.left > rect.right)
        std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom)
        std::swap(rect.top, rect.bottom);
}

void RectFromPoints(FRect& out, double x0, double y0, double x1, double y1) {
    out.left = float(std::min(x0, x1));
    out.top = float(std::min(y0, y1));
    out.right = float(std::max(x0, x1));
    out.bottom = float(std::max(y0, y1));
}

bool RectContainsPoint(const FRect& rect, const FPoint& point) {
    if (RectIsInverted(rect))
        return false;
    return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y &&
           point.y <= rect.bottom;
}

bool RectContainsRect(const FRect& rect, const FRect& other) {
    if (RectIsInverted(rect))
        return false;
    return other.left >= rect.left && other.right <= rect.right && other.top >= rect.top &&
           other.bottom <= rect.bottom;
}

void IntersectRect(FRect& rect, const FRect& other) {
    // Only inverted inputs give kEmptyFRect. Valid but disjoint ones keep the crossed edges of the
    // clip, so test the result with RectIsInverted rather than against the constant.
    if (RectIsInverted(rect) || RectIsInverted(other)) {
        rect = kEmptyFRect;
        return;
    }
    ClipEdges(rect, other);
}

bool RectsIntersect(const FRect& a, const FRect& b) {
    FRect copy = a;
    IntersectRect(copy, b);
    // Touching counts as intersecting: 0..5 and 5..9 clip to 5..5, which is not inverted.
    // IntRectsIntersect says no in the same case.
    return !RectIsInverted(copy);
}

bool RectsEqual(const FRect& a, const FRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void UnionRect(FRect& rect, const FRect& other) {
    // An inverted side adds nothing to the union; if both are inverted, rect ends up as a copy of
    // other.
    if (RectIsInverted(rect)) {
        rect = other;
        return;
    }
    if (RectIsInverted(other))
        return;
    GrowEdges(rect, other);
}

void RectIncludePointExact(FRect& rect, const FPoint& point) {
    RectIncludePoint(rect, point, 0.0);
}

void RectIncludePoint(FRect& rect, const FPoint& point, double radius) {
    // Each candidate is rounded to a float before it is compared.
    const FRect square = {float(point.x - radius), float(point.y - radius),
                          float(point.x + radius), float(point.y + radius)};
    if (RectIsInverted(rect)) {
        rect = square;
        return;
    }
    GrowEdges(rect, square);
}

bool PointsDiffer(const FPoint& a, const FPoint& b) { return !(a.x == b.x) || !(a.y == b.y); }

void RoundPoint(FPoint& point) {
    point.x = float(UMath::RoundHalfAway(point.x));
    point.y = float(UMath::RoundHalfAway(point.y));
}

double VectorLength(double dx, double dy) {
    // hypot avoids the overflow or underflow that squaring the components could cause.
    return std::hypot(dx, dy);
}

double PointDistance(const FPoint& a, const FPoint& b) {
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// Moves from the origin by distance in the direction of (dx, dy), whose own length does not
// matter. A zero vector has no direction and gives the origin.
void PointAlongVector(double dx, double dy, double distance, double originX, double originY,
                      FPoint& out) {
    const double length = std::hypot(dx, dy);
    if (length == 0.0) {
        out = {float(originX), float(originY)};
        return;
    }
    // Scale the larger component and derive the smaller by the ratio, which
    // stays below 1 and keeps an axis-aligned direction exact.
    double stepX;
    double stepY;
    if (std::fabs(dx) >= std::fabs(dy)) {
        stepX = distance * dx / length;
        stepY = stepX * (dy / dx);
    } else {
        // For (3, 4) and distance 10, stepY = 10 * 4 / 5 = 8 and stepX = 8 * 3 / 4 = 6.
        stepY = distance * dy / length;
        stepX = stepY * (dx / dy);
    }
    out = {float(originX + stepX), float(originY + stepY)};
}

bool IntRectsEqual(const IRect& a, const IRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IntRectIsEmpty(const IRect& rect) {
    return rect.top >= rect.bottom || rect.left >= rect.right;
}

int64_t IntRectArea(const IRect& rect) {
    if (IntRectIsEmpty(rect))
        return 0;
    // Each side is below 2^32, so the unsigned product cannot wrap.
    const uint64_t area = (uint64_t(int64_t(rect.right) - rect.left)) *
                          uint64_t(int64_t(rect.bottom) - rect.top);
    // The product can still exceed the signed range, since two sides near 2^32 give almost 2^64,
    // so it is capped before the cast.
    return int64_t(std::min<uint64_t>(area, INT64_MAX));
}

void ClipIntRect(IRect& rect, const IRect& other) { ClipEdges(rect, other); }

void IntersectIntRectCopy(IRect& out, const IRect& rect, const IRect& other) {
    // out is written before other is read, so the two must not be the same object; out may be rect
    // itself.
    out = rect;
    ClipIntRect(out, other);
}

void IntersectIntRect(IRect& rect, const IRect& other) {
    if (IntRectIsEmpty(rect) || IntRectIsEmpty(other)) {
        rect = kEmptyIRect;
        return;
    }
    ClipIntRect(rect, other);
}

IRect CircumscribedSquare(const IRect& rect) {
    // 64 bits: the half differences of int32 edges need 33.
    const int64_t cx = rect.left + (int64_t(rect.right) - rect.left) / 2;
    const int64_t cy = rect.top + (int64_t(rect.bottom) - rect.top) / 2;
    const int64_t dx = rect.right - cx, dy = rect.bottom - cy;
    // d is half the diagonal, rounded down, plus 1. For 0, 0, 6, 8 the centre is (3, 4), d = 5 + 1
    // = 6 and the result is -3, -2, 9, 10. A single point keeps d = 1.
    int64_t d = 1;
    if (dx == 0 && dy != 0)
        d = dy + 1;
    else if (dy == 0 && dx != 0)
        d = dx + 1;
    else if (dx != 0)
        d = int64_t(std::floor(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy)))) + 1;
    const auto edge = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    return {edge(cx - d), edge(cy - d), edge(cx + d), edge(cy + d)};
}

void UnionIntRect(IRect& rect, const IRect& other) {
    if (IntRectIsEmpty(rect))
        rect = other;
    else if (!IntRectIsEmpty(other))
        GrowEdges(rect, other);
}

bool IntRectContainsIntRect(const IRect& outer, const IRect& inner) {
    // An empty inner rectangle counts as contained wherever it lies, even when outer is empty too.
    return IntRectIsEmpty(inner) || (inner.left >= outer.left && inner.top >= outer.top &&
                                     inner.right <= outer.right && inner.bottom <= outer.bottom);
}

bool IntRectsIntersect(const IRect& a, const IRect& b) {
    IRect copy = a;
    IntersectIntRect(copy, b);
    return !IntRectIsEmpty(copy);
}

void MoveIntRectTo(IRect& rect, const IPoint& point) {
    const int64_t width = int64_t(rect.right) - rect.left;
    const int64_t height = int64_t(rect.bottom) - rect.top;
    // At the top of the range the far edge stops instead of wrapping, so the size shrinks: width
    // 20 moved to x = 2147483640 ends at 2147483647, which leaves 7.
    rect = {point.x, point.y, SaturateInt32(point.x + width), SaturateInt32(point.y + height)};
}

void IntRectFromCorners(IRect& out, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    out = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

void IntRectToFloat(FRect& out, const IRect& rect) {
    // A float holds whole numbers exactly only up to 2^24, so larger edges may be rounded.
    out = {float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)};
}

void QuadBounds(const FQuad& quad, FRect& out) {
    // The start value has to be inverted, so that RectIncludePoint replaces it with the first
    // corner instead of stretching from it.
    out = kEmptyFRect;
    for (const FPoint& corner : quad.p)
        RectIncludePoint(out, corner, 0.0);
}

void ZeroQuad(FQuad& quad) {
    for (FPoint& corner : quad.p)
        corner = {0.0f, 0.0f};
}

bool QuadIsSinglePoint(const FQuad& quad) {
    for (int i = 1; i < 4; ++i) {
        if (quad.p[i].x != quad.p[0].x || quad.p[i].y != quad.p[0].y)
            return false;
    }
    return true;
}

double QuadSignedArea(const FQuad& quad) {
    double twice = 0.0;
    for (int i = 0; i < 4; ++i) {
        const FPoint& a = quad.p[i];
        const FPoint& b = quad.p[(i + 1) % 4];
        // Shoelace sum, whose sign gives the winding: (0,0), (1,0), (1,1), (0,1) adds up to 2 and
        // returns 1, and the reverse order returns -1.
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return 0.5 * twice;
}

bool QuadIsConvex(const FQuad& quad) {
    bool anyPositive = false;
    bool anyNegative = false;
    for (int i = 0; i < 4; ++i) {
        const FPoint& a = quad.p[i];
        const FPoint& b = quad.p[(i + 1) % 4];
        const FPoint& c = quad.p[(i + 2) % 4];
        const double turn = Cross(double(b.x) - a.x, double(b.y) - a.y, double(c.x) - b.x,
                                  double(c.y) - b.y);
        // A convex outline turns one way at all its corners. Straight corners give 0 and set
        // neither flag, so a quad collapsed to a line passes, while one that crosses itself turns
        // both ways and fails.
        anyPositive = anyPositive || turn > 0.0;
        anyNegative = anyNegative || turn < 0.0;
    }
    return !(anyPositive && anyNegative);
}

bool QuadIsUprightRect(const FQuad& quad, double tolerance) {
    const FPoint* p = quad.p;
    // The corners must run around the rectangle from p[0], the one with the smallest x and y. The
    // last two comparisons refuse mirrored and half-turned quads and take no tolerance.
    return std::fabs(double(p[0].y) - p[1].y) <= tolerance &&
           std::fabs(double(p[2].y) - p[3].y) <= tolerance &&
           std::fabs(double(p[0].x) - p[3].x) <= tolerance &&
           std::fabs(double(p[1].x) - p[2].x) <= tolerance && p[0].x <= p[1].x &&
           p[0].y <= p[3].y;
}

int Orientation(const FPoint& p0, const FPoint& p1, const FPoint& p2) {
    const double d1x = double(p1.x) - p0.x;
    const double d1y = double(p1.y) - p0.y;
    const double d2x = double(p2.x) - p0.x;
    const double d2y = double(p2.y) - p0.y;
    if (d1x * d2y > d1y * d2x)
        return 1;
    if (d1x * d2y < d1y * d2x)
        return -1;
    // The points are in line from here on, and the result tells where p2 lies. With p0 = (0,0) and
    // p1 = (4,0), x = -1 is behind p0 and gives -1, x = 6 is past p1 and gives 1, and x = 2 is
    // between them and gives 0.
    if (d1x * d2x < 0.0 || d1y * d2y < 0.0)
        return -1;
    if (d2x * d2x + d2y * d2y > d1x * d1x + d1y * d1y)
        return 1;
    return 0;
}

bool SegmentsIntersect(const FPoint& a0, const FPoint& a1, const FPoint& b0, const FPoint& b1) {
    // A positive product puts both ends of b on the same side of a. Segments in one line work too:
    // 0..4 and 5..7 give 1 * 1, a miss.
    if (Orientation(a0, a1, b0) * Orientation(a0, a1, b1) > 0)
        return false;
    // The first test only shows that b reaches the line through a, so the same is asked with the
    // roles swapped. Touching ends count as a hit.
    return Orientation(b0, b1, a0) * Orientation(b0, b1, a1) <= 0;
}

bool SegmentTouchesRect(const FPoint& p0, const FPoint& p1, const FRect& rect) {
    // A segment wholly inside crosses no side, so the loop below would miss it.
    if (RectContainsPoint(rect, p0) && RectContainsPoint(rect, p1))
        return true;
    const FPoint corners[4] = {
        {rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
        {rect.left, rect.bottom}};
    for (int i = 0; i < 4; ++i) {
        if (SegmentsIntersect(p0, p1, corners[i], corners[(i + 1) % 4]))
            return true;
    }
    return false;
}

double DistanceToSegment(const FPoint& a, const FPoint& b, const FPoint& p, FPoint* nearest) {
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double wx = double(p.x) - a.x;
    const double wy = double(p.y) - a.y;
    const double along = dx * wx + dy * wy;
    const double lengthSquared = dx * dx + dy * dy;
    // A zero-length segment has along = 0 and ends here, at its one point.
    if (along <= 0.0) {
        if (nearest)
            *nearest = a;
        return PointDistance(a, p);
    }
    // along is the projection of p times the segment's length, so comparing it with the squared
    // length finds points past b without a root or a division.
    if (along >= lengthSquared) {
        if (nearest)
            *nearest = b;
        return PointDistance(b, p);
    }
    const double fraction = along / lengthSquared;
    if (nearest)
        *nearest = {float(a.x + fraction * dx), float(a.y + fraction * dy)};
    // The cross product over the length is the perpendicular distance. For (0,0) to (10,0) and p =
    // (4,3), fraction is 0.4, nearest is (4,0) and the distance is 30 / 10 = 3.
    return std::fabs(Cross(wx, wy, dx, dy)) / std::sqrt(lengthSquared);
}

bool IsNearlyCollinear(const FPoint& p0, const FPoint& p1, const FPoint& p2,
                       double tolerancePercent) {
    const auto same = [](const FPoint& a, const FPoint& b) { return a.x == b.x && a.y == b.y; };
    if (same(p1, p0) || same(p2, p0) || same(p1, p2))
        return false;
    const double d1x = double(p1.x) - p0.x;
    const double d1y = double(p1.y) - p0.y;
    const double d2x = double(p2.x) - p0.x;
    const double d2y = double(p2.y) - p0.y;
    // Dividing both sides by the length of p0-p1 shows the rule: p2 must be closer to the line
    // than tolerancePercent of that length. With length 10 and 2 percent the limit is 0.2. The
    // comparison is strict, so a tolerance of 0 refuses even exact alignment.
    return std::fabs(d1x * d2y - d2x * d1y) < (d1x * d1x + d1y * d1y) * tolerancePercent * 0.01;
}

bool IsPointOnSegment(const FPoint& p0, const FPoint& p1, const FPoint& p2,
                      double tolerancePercent) {
    if (!IsNearlyCollinear(p0, p1, p2, tolerancePercent))
        return false;
    const auto between = [](float value, float end0, float end1) {
        return std::min(end0, end1) <= value && value <= std::max(end0, end1);
    };
    // The collinear test covers the whole infinite line; this box check keeps p2 between the ends.
    return between(p2.x, p0.x, p1.x) && between(p2.y, p0.y, p1.y);
}

}  // namespace UGeom
