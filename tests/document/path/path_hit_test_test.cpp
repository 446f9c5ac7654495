/*
 * Checks when a point or a rectangle hits a path: through its outline, its filled area, its stroke
 * or the painted pixels of a cached rendering. Fixed squares and a single line pin down one rule
 * at a time. The last test asks HitTest about random polygons and compares it with a reference
 * answer worked out by the geometric helpers at the top. Queries too close to a limit for rounding
 * to be ruled out are left out of that comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/path/path_paint_fakes.h"
#include "document/path/path_test_support.h"
#include "document/path_attributes.h"
#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/layer.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "framework/core/interned_string.h"
#include "document/render/render_params.h"
#include "framework/containers/vector.h"

namespace {

// Supplies just the two settings the tests vary, fixed at creation: the pick tolerance, and the
// mode, where 1 makes HitTest consider the outline alone.
class CTestOptions final : public CRkObject, public IRenderOptions {
public:
    static TRkPtr<CTestOptions> Create(double tolerance, int32_t mode) {
        return RkAdopt(new (std::nothrow) CTestOptions(tolerance, mode));
    }
    double GetPickTolerance() const override { return m_tolerance; }
    int32_t GetMode() const override { return m_mode; }

private:
    CTestOptions(double tolerance, int32_t mode) : m_tolerance(tolerance), m_mode(mode) {}
    double m_tolerance;
    int32_t m_mode;
};

// A rectangle of zero size stands for a point. The difference matters: a point hits the outline
// from within the tolerance, while a rectangle with a real extent has to touch it.
FRect PointArea(double x, double y) { return {float(x), float(y), float(x), float(y)}; }

// Even-odd ray casting: crossings of the ray from p towards +x.
bool InsideEvenOdd(const std::vector<FPoint>& polygon, double px, double py) {
    bool inside = false;
    const size_t n = polygon.size();
    // j trails i by one and starts at the last corner, so the closing edge is tested as well.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = polygon[i].x, yi = polygon[i].y, xj = polygon[j].x, yj = polygon[j].y;
        // Comparing with > on both ends counts a corner lying exactly at py for only one of two
        // edges that pass through it. It also skips horizontal edges, so the division by yi - yj
        // cannot be by zero. For the square 0 to 100 and the point (50, 50), only the edge at x =
        // 100 lies to the right: one crossing, inside.
        if ((yi > py) != (yj > py) && px < xj + (py - yj) * (xi - xj) / (yi - yj))
            inside = !inside;
    }
    return inside;
}

double DistanceToOutline(const std::vector<FPoint>& polygon, double px, double py) {
    double best = INFINITY;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const FPoint& a = polygon[i];
        // The modulo joins the last corner to the first, so the closing edge counts as outline.
        const FPoint& b = polygon[(i + 1) % polygon.size()];
        best = std::min(best, SegmentDistance(a.x, a.y, b.x, b.y, px, py));
    }
    return best;
}

// Liang-Barsky: whether any part of a-b lies in the closed rectangle.
bool SegmentMeetsRect(const FPoint& a, const FPoint& b, const FRect& r) {
    // t0 and t1 bound the part of the segment still inside, as fractions of the way from a to b.
    // Each side of the rectangle can only narrow that range.
    double t0 = 0.0, t1 = 1.0;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(a.x) - r.left, double(r.right) - a.x, double(a.y) - r.top, double(r.bottom) - a.y};
    for (int k = 0; k < 4; ++k) {
        // The segment runs parallel to this side, so it lies either wholly outside it, when q is
        // negative, or is not limited by it. Skipping the rest also avoids dividing by zero.
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        // A negative p means the segment enters across this side, otherwise it leaves. For (0, 0)
        // to (0, 100) and a rectangle from y = 40 to 41 around x = 0, t0 becomes 0.4 and t1 0.41,
        // so they meet.
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // Equality counts, so a segment that only touches an edge or a corner meets the rectangle.
    return t0 <= t1;
}

TRkPtr<CDbPath> PathOfPolygon(const std::vector<FPoint>& polygon, const CDbPathAttributes* attributes) {
    const uint32_t stamp = 9;
    TRkPtr<CDbPath> path = CDbPath::Create(attributes, &stamp);
    // The polygon must have at least one point, since the first is read without a check.
    path->MoveTo(polygon[0]);
    for (size_t i = 1; i < polygon.size(); ++i)
        path->LineTo(polygon[i]);
    path->ClosePath();
    return path;
}

TEST(OutlineHit, ToleranceFromTheOptionsOrFive) {
    TRkPtr<CDbPath> path = PolygonPath({{{0, 0}, {0, 100}}}, false);
    // The limit is inclusive: exactly 5 away hits, 5.01 misses. Beyond the end of the line the
    // distance to the end point counts, so y = 105 hits as well.
    EXPECT_TRUE(path->HitTestOutline(PointArea(5.0, 50), nullptr));
    EXPECT_FALSE(path->HitTestOutline(PointArea(5.01, 50), nullptr));
    EXPECT_TRUE(path->HitTestOutline(PointArea(0, 105.0), nullptr));
    EXPECT_TRUE(path->HitTest(PointArea(-5.0, 50), nullptr, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(path->HitTest(PointArea(-5.01, 50), nullptr, nullptr, nullptr, 0, 0));
    const TRkPtr<CTestOptions> options = CTestOptions::Create(2.0, 0);
    EXPECT_TRUE(path->HitTestOutline(PointArea(2.0, 50), options.Get()));
    EXPECT_FALSE(path->HitTestOutline(PointArea(2.5, 50), options.Get()));
    // A rectangle hits when a segment touches it.
    EXPECT_TRUE(path->HitTestOutline({-1, 40, 1, 41}, nullptr));
    // The rectangle is only 1 away from the line, well within 5, but the tolerance is not applied
    // to rectangles.
    EXPECT_FALSE(path->HitTestOutline({1, 40, 3, 41}, nullptr));
    path->SetVisible(false);
    EXPECT_FALSE(path->HitTestOutline(PointArea(1, 50), nullptr));
    EXPECT_FALSE(path->HitTest(PointArea(1, 50), nullptr, nullptr, nullptr, 0, 0));
}

// A square 0..100 without looks: its area counts only when asked for with
// flag bit 3 or for a record inside a mask.
TEST(PathHit, ClosedAreaOfAPathWithoutFill) {
    TRkPtr<CDbPath> path = RectPath(0, 0, 100, 100);
    // The square's outline is at least 40 away from here, so a hit can only come from the area.
    const FRect middle = {40, 40, 41, 41};
    EXPECT_FALSE(path->HitTest(middle, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_TRUE(path->HitTest(middle, nullptr, nullptr, nullptr, 0x08, 0));
    EXPECT_TRUE(path->HitTest(PointArea(3, 40), nullptr, nullptr, nullptr, 0, 0)) << "the outline within 5";
    EXPECT_FALSE(path->HitTest({3, 40, 4, 41}, nullptr, nullptr, nullptr, 0, 0)) << "a rectangle must touch it";

    TRkPtr<CPickInfo> cel = CPickInfo::Create(nullptr, nullptr, -1, nullptr);
    TRkPtr<CPickInfo> asMask = cel->PushMaskLevel(path);
    TRkPtr<IVector> hits = CVector::Create(0, 4);
    // The flags are 0, so it is the mask level in the record that makes the area count.
    EXPECT_TRUE(path->HitTest(middle, hits.Get(), asMask.Get(), nullptr, 0, 0));
    ASSERT_EQ(hits->GetCount(), 1);
    // What lands in the list is the record passed in, not the path.
    EXPECT_EQ(hits->GetAt(0).Get(), static_cast<IRkObject*>(asMask.Get()));
    TRkPtr<CPickInfo> plain = cel->PushLevel(path);
    EXPECT_FALSE(path->HitTest(middle, hits.Get(), plain.Get(), nullptr, 0, 0));
    // A miss must leave the list as it was, so the count is still 1 from the hit before.
    EXPECT_EQ(hits->GetCount(), 1);
}

TEST(PathHit, InsideOnlyPointsAndPlainMode) {
    CDbPathAttributes attributes;
    attributes.fillLook = CDbFillPathLook::CreateSolid();
    TRkPtr<CDbPath> path = RectPath(0, 0, 100, 100, &attributes);
    EXPECT_TRUE(path->HitTest(PointArea(50, 50), nullptr, nullptr, nullptr, 0x01, 0));
    // Just outside: the outline would be near, but only the area counts.
    EXPECT_FALSE(path->HitTest(PointArea(102, 50), nullptr, nullptr, nullptr, 0x01, 0));
    // The same point, 2 to the right of the edge, hits once flag bit 0 is gone, because the
    // outline is then tested with its tolerance of 5.
    EXPECT_TRUE(path->HitTest(PointArea(102, 50), nullptr, nullptr, nullptr, 0, 0));
    // Plain mode tests the outline only.
    const TRkPtr<CTestOptions> plain = CTestOptions::Create(5.0, 1);
    // The middle of the filled square hit above; in mode 1 the fill no longer counts and the
    // outline is 50 away.
    EXPECT_FALSE(path->HitTest(PointArea(50, 50), nullptr, nullptr, plain.Get(), 0, 0));
    EXPECT_TRUE(path->HitTest(PointArea(3, 50), nullptr, nullptr, plain.Get(), 0, 0));
}

// With a masked rendering at hand a point hits only painted pixels (alpha
// times opacity at least 16), else the outline.
TEST(PathHit, APointHitsThePaintedPixelsOfTheMaskedRendering) {
    CDbPathAttributes attributes;
    attributes.fillLook = CDbFillPathLook::CreateSolid();
    TRkPtr<CDbPath> path = RectPath(0, 0, 100, 100, &attributes);
    // The rendering starts fully transparent, with alpha 0. One pixel is then made opaque and
    // another gets alpha 0x0F, which is 15 and so just below the limit of 16.
    TRkPtr<CDbImage> rendering = CDbImage::Create({0, 0, 100, 100}, 0x00FFFFFF);
    rendering->FillRect({50, 50, 51, 51}, 0xFF00FF00, 1);
    rendering->FillRect({60, 50, 61, 51}, 0x0F00FF00, 1);
    path->SetCachedImage(rendering, -1);
    EXPECT_TRUE(path->HitTest(PointArea(50.5, 50.5), nullptr, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(path->HitTest(PointArea(60.5, 50.5), nullptr, nullptr, nullptr, 0, 0)) << "alpha 15";
    EXPECT_FALSE(path->HitTest(PointArea(30.5, 50.5), nullptr, nullptr, nullptr, 0, 0)) << "inside, unpainted";
    // This pixel is unpainted too, but the left edge is 3.5 away, within the tolerance of 5.
    EXPECT_TRUE(path->HitTest(PointArea(3.5, 50.5), nullptr, nullptr, nullptr, 0, 0)) << "the outline";
    // A rectangle still asks the looks.
    EXPECT_TRUE(path->HitTest({30, 50, 31, 51}, nullptr, nullptr, nullptr, 0, 0));
}

TEST(PathHit, TheStrokeIsAskedWithItsEffectivePlacement) {
    CDbPathAttributes attributes;
    TRkPtr<CBandStrokeLook> stroke = CBandStrokeLook::Create(3.0);
    stroke->covers = true;
    attributes.brushLook = stroke;
    attributes.strokePlacement = CDbPath::kPlaceOutside;
    TRkPtr<CDbPath> path = RectPath(0, 0, 100, 100, &attributes);
    // The path has no fill and the point is 50 away from the outline, so this hit can only come
    // from the stroke look.
    EXPECT_TRUE(path->HitTest(PointArea(50, 50), nullptr, nullptr, nullptr, 0, 0));
    ASSERT_EQ(stroke->coverModes.size(), 1u);
    EXPECT_EQ(stroke->coverModes[0], CDbPath::kPlaceOutside);
    // Beyond the painted bounds the looks are not asked.
    EXPECT_FALSE(path->HitTest(PointArea(150, 50), nullptr, nullptr, nullptr, 0, 0));
    // The count is still 1, which shows that the bounds ruled out the point before the look was
    // asked.
    EXPECT_EQ(stroke->coverModes.size(), 1u);
}

// Random polygons (self-crossing ones too) anywhere on a 64,000-pixel
// canvas with a solid fill: a point hits when one of the four pixel centres
// the fill tests (its pixel's and those right, below and below-right) lies
// inside by the even-odd rule while the point lies in the bounds, or when
// the outline comes within 5. A rectangle hits when it lies in the bounds
// and a pixel centre of its rounded-out columns and rows (right and bottom
// included) is inside, or when a segment meets it.
TEST(PathHit, MatchesRayCastingOnRandomPolygons) {
    // The seed is fixed so that a failing shape and query can be reproduced by running the test
    // again.
    std::mt19937 random(20261227);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    CDbPathAttributes attributes;
    attributes.fillLook = CDbFillPathLook::CreateSolid();
    int32_t checked = 0, hits = 0;
    for (int32_t shape = 0; shape < 60; ++shape) {
        const double cx = 64000.0 * unit(random), cy = 64000.0 * unit(random);
        const double radius = 5.0 + 400.0 * unit(random);
        // Gives 3 to 9 corners.
        const int32_t count = 3 + int32_t(unit(random) * 7);
        std::vector<FPoint> polygon;
        for (int32_t i = 0; i < count; ++i) {
            // The angles are not sorted, so edges may cross. Corners lie between a fifth of the
            // radius and the full radius from the centre.
            const double angle = 2.0 * M_PI * unit(random), r = radius * (0.2 + 0.8 * unit(random));
            polygon.push_back({float(cx + r * std::cos(angle)), float(cy + r * std::sin(angle))});
        }
        TRkPtr<CDbPath> path = PathOfPolygon(polygon, &attributes);
        double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
        for (const FPoint& p : polygon) {
            l = std::min(l, double(p.x)), r = std::max(r, double(p.x));
            t = std::min(t, double(p.y)), b = std::max(b, double(p.y));
        }
        for (int32_t q = 0; q < 80; ++q) {
            // Queries reach 12 beyond the bounds on each side, more than the tolerance of 5, so
            // clear misses outside occur too.
            const double px = l - 12.0 + (r - l + 24.0) * unit(random);
            const double py = t - 12.0 + (b - t + 24.0) * unit(random);
            const bool isPoint = q % 2 == 0;
            const double w = isPoint ? 0.0 : 0.5 + 5.0 * unit(random), h = isPoint ? 0.0 : 0.5 + 5.0 * unit(random);
            const FRect area = {float(px), float(py), float(px + w), float(py + h)};
            bool ambiguous = false;
            bool want = false;
            // From here on the reference reads area, not px and py. Near 64,000 a float moves in
            // steps of 1/256, and both sides must judge the same rounded position.
            const bool inBounds = area.left <= r && area.right >= l && area.top <= b && area.bottom >= t;
            const int32_t x0 = int32_t(std::floor(area.left)), y0 = int32_t(std::floor(area.top));
            // The loops below include x1 and y1, so a point covers two columns and two rows, the
            // four centres. A rectangle from 10.2 to 12.4 covers columns 10 to 13.
            const int32_t x1 = isPoint ? x0 + 1 : int32_t(std::ceil(area.right));
            const int32_t y1 = isPoint ? y0 + 1 : int32_t(std::ceil(area.bottom));
            if (inBounds) {
                for (int32_t y = y0; y <= y1 && !want; ++y)
                    for (int32_t x = x0; x <= x1 && !want; ++x) {
                        // Noted before the inside test, so that a centre lying almost on the
                        // outline spoils the query even when it is the one that ends the loops.
                        ambiguous |= DistanceToOutline(polygon, x + 0.5, y + 0.5) < 1e-3;
                        want = InsideEvenOdd(polygon, x + 0.5, y + 0.5);
                    }
            }
            if (isPoint) {
                // The outline distance applies outside the bounds too: a point 3 left of the
                // polygon's leftmost corner still hits.
                const double d = DistanceToOutline(polygon, area.left, area.top);
                ambiguous |= std::fabs(d - 5.0) < 1e-3;
                want = want || d <= 5.0;
            } else {
                for (size_t i = 0; i < polygon.size() && !want; ++i)
                    want = SegmentMeetsRect(polygon[i], polygon[(i + 1) % polygon.size()], area);
            }
            if (ambiguous)
                continue;
            ++checked;
            hits += want;
            ASSERT_EQ(path->HitTest(area, nullptr, nullptr, nullptr, 0, 0), want)
                << "shape " << shape << " query " << q << " at " << area.left << "," << area.top << " size " << w
                << " x " << h;
        }
    }
    // Both answers were exercised.
    EXPECT_GT(hits, checked / 5);
    // With 4,000 queries checked, the hits have to lie strictly between 800 and 3,200. An answer
    // that was nearly always the same would prove little.
    EXPECT_LT(hits, checked * 4 / 5);
}

}  // namespace
