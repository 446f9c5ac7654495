/*
 * Measures distances to line segments, and paints a stroke with nothing more than that distance,
 * so that painting tests can say pixel by pixel what must appear. SegmentsOf reads a contour list
 * into plain segments, SegmentDistance measures from a pixel centre to one of them, and the stroke
 * look's Render paints where that distance is small enough. The look also stands in for a real
 * stroke in the other calls of the path look interface: it hands back answers that the test sets
 * in its public fields and notes the arguments it was given.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/look/base_look.h"
#include "document/look/path_look.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "geometry/contour_list.h"
#include "geometry/point_enumeration.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

// Distance from (px, py) to the segment a-b, in double, by projection
// clamped to the ends; the tests' own, independent of the library's.
inline double SegmentDistance(double ax, double ay, double bx, double by, double px, double py) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // A segment of no length would divide by zero, so it is measured from its one point, a.
    double t = length2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0.0;
    // Beyond an end the nearest point is that end. For a (0, 0), b (10, 0) and the point (13, 4),
    // t is 1.3, cut to 1, and the distance is 5 rather than the 4 to the endless line.
    t = std::clamp(t, 0.0, 1.0);
    const double nx = ax + t * dx - px, ny = ay + t * dy - py;
    return std::sqrt(nx * nx + ny * ny);
}

struct TestSegment {
    double ax, ay, bx, by;
};

// The flattened segments of a list, as the tests' oracle reads them.
inline std::vector<TestSegment> SegmentsOf(const CContourList& contours) {
    std::vector<TestSegment> segments;
    const TRkPtr<IDbSegEnumeration> walk = contours.GetDbSegEnumeration();
    while (walk->HasMore()) {
        CRealPt start, end;
        walk->Next(nullptr, start, end);
        segments.push_back({start.x, start.y, end.x, end.y});
    }
    return segments;
}

// A stroke look for painting tests: Render lays an opaque band of
// halfWidth on both sides of the outline (every pixel whose centre lies
// within halfWidth of a segment), whatever the placement, as a brush laid
// centred would; Composite blends through the mask in normal mode. Live
// drawing paints one pixel at the newest anchor. Every call is recorded.
class CBandStrokeLook final : public CDbBaseLook, public IDbPathLook {
public:
    static TRkPtr<CBandStrokeLook> Create(double halfWidth) {
        return RkAdopt(new (std::nothrow) CBandStrokeLook(halfWidth));
    }

    double halfWidth;
    // The flags from here to beginAnswer are handed back unchanged by the getters and
    // BeginLiveStroke; a test sets them before it paints.
    bool antiAliased = false;
    bool timeFlow = false;
    bool fullRender = false;
    bool covers = false;
    bool beginAnswer = true;
    // Thrown by Render and Composite when not 0.
    uint32_t failWith = 0;
    // Entries are added before failWith is thrown, so a failing Render or Composite is recorded
    // too.
    std::vector<uint32_t> renderModes;
    std::vector<bool> renderClipped;
    std::vector<bool> compositeMasked;
    std::vector<uint32_t> livePointSteps;
    int32_t liveSegments = 0;
    int32_t beginCalls = 0;
    int32_t clearCacheCalls = 0;
    // Each GetControlBounds call: first, count, mode.
    std::vector<std::vector<int32_t>> controlCalls;
    std::vector<uint32_t> coverModes;

    bool IsEqual(const IDbLook* other) const override { return other == this; }
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3*, uint32_t) const override {
        // The clone is the same object, whatever the matrix, so calls made through it land in the
        // same records.
        return TRkPtr<IDbLook>(const_cast<CBandStrokeLook*>(this));
    }

    bool HasTimeFlow() const override { return timeFlow; }
    bool IsAntiAliased() const override { return antiAliased; }
    void Composite(CDbImage& source, CDbMask* mask, CDbImage& target, const FRect& area) override {
        compositeMasked.push_back(mask != nullptr);
        if (failWith != 0)
            ThrowIfError(failWith);
        const IRect rect = URect::FromFloat(area);
        if (mask != nullptr)
            UImageUtils::BlendImageWithMask(source, target, *mask, rect, 255, 0);
        else
            UImageUtils::BlendImageNoMask(source, target, rect, 255, 0);
    }
    bool NeedsFullRender() const override { return fullRender; }
    void Render(const CContourList& contours, uint32_t colour, CDbImage& target, const CDbTexture*, const FPoint*,
                FRect*, const FRect* clip, uint32_t mode, CProgressIndicator*) override {
        renderModes.push_back(mode);
        renderClipped.push_back(clip != nullptr);
        if (failWith != 0)
            ThrowIfError(failWith);
        const std::vector<TestSegment> segments = SegmentsOf(contours);
        const IRect bounds = target.GetPixelBounds();
        // Measured at the pixel centre. With halfWidth 5 and an edge at x = 50, columns 45 to 54
        // are painted: centre 45.5 is 4.5 away, centre 44.5 is 5.5 away.
        const auto near = [&](int32_t x, int32_t y) {
            return std::any_of(segments.begin(), segments.end(), [&](const TestSegment& s) {
                return SegmentDistance(s.ax, s.ay, s.bx, s.by, x + 0.5, y + 0.5) <= halfWidth;
            });
        };
        // Painted in runs of a row.
        for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
            int32_t x = bounds.left;
            while (x < bounds.right) {
                if (!near(x, y)) {
                    ++x;
                    continue;
                }
                // end is one past the last painted column, which is what the half-open rectangle
                // needs and where the scan goes on.
                int32_t end = x + 1;
                while (end < bounds.right && near(end, y))
                    ++end;
                target.FillRect({x, y, end, y + 1}, colour, 1);
                x = end;
            }
        }
    }
    bool IsFill() const override { return false; }
    // This look answers false to IsFill, so filling has nothing to do.
    void FillImage(TRkPtr<CDbMask>, IDbPathFillShape*, uint32_t, CDbImage&, const CDbTexture*, const FPoint*,
                   FRect*, const FRect*, uint32_t) override {}
    bool BeginLiveStroke(const CContourList&, uint32_t) override {
        ++beginCalls;
        return beginAnswer;
    }
    void ClearCache() override { ++clearCacheCalls; }
    void DrawLiveSegment(const CContourList& contours, CDbImage& scratch, const CDbTexture*, const FPoint&,
                         FRect& touched) override {
        ++liveSegments;
        // The list needs a contour with at least one point here; an empty one would give index -1.
        const TRkPtr<CContour> last = contours.GetContour(contours.GetContourCount() - 1);
        CBezPt point;
        last->GetBezPts(last->GetPointCount() - 1, 1, &point);
        // Rounds down, since a cast alone would put -0.5 in pixel 0 instead of pixel -1.
        const int32_t x = int32_t(std::floor(point.anchor.x)), y = int32_t(std::floor(point.anchor.y));
        scratch.FillRect({x, y, x + 1, y + 1}, 0xFF0000FF, 1);
        touched = {float(x), float(y), float(x + 1), float(y + 1)};
    }
    void DrawLivePoint(const CContourList&, uint32_t step, CDbImage&, const CDbTexture*, const FPoint&,
                       FRect& touched) override {
        livePointSteps.push_back(step);
        touched = kEmptyFRect;
    }
    void GetPaintBounds(const CContourList& contours, FRect& rect, uint32_t) override {
        FRect geometry;
        contours.GetBounds(nullptr, geometry);
        // A negative inset grows the rectangle, by one unit more than the band reaches: a square
        // from 50 to 150 with halfWidth 5 becomes 44 to 156.
        UGeom::InsetRect(geometry, -(halfWidth + 1.0), -(halfWidth + 1.0));
        // The caller's rectangle is grown, not replaced, so what an earlier look put there stays.
        UGeom::UnionRect(rect, geometry);
    }
    void GetControlBounds(const CContour& contour, FRect& rect, int32_t first, int32_t count,
                          uint32_t mode) override {
        controlCalls.push_back({first, count, int32_t(mode)});
        // The answer encodes the call, so a test can tell whose rectangle it got: first 2 and
        // count 3 give {2, 3, 3, 4}.
        rect = {float(first), float(count), float(first + 1), float(count + 1)};
        (void)contour;
    }
    void GrowRectByOutset(FRect&, uint32_t) override {}
    bool CoversAnyPixel(const CContourList&, const FRect&, uint32_t mode) override {
        coverModes.push_back(mode);
        return covers;
    }
    double GetOutset() const override { return halfWidth; }

private:
    explicit CBandStrokeLook(double width) : CDbBaseLook(nullptr, nullptr, nullptr, 0), halfWidth(width) {}
};
