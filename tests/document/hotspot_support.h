#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "document/behavior.h"
#include "document/hotspot.h"
#include "document/render/render_params.h"
#include "framework/geometry/matrix.h"
#include "geometry/contour.h"

// Behaviours for tests: a plain one and a popup menu, each counting how
// often it was copied and remembering what it was copied from.
template <class Base>
class TFakeBehavior final : public Base {
public:
    static TRkPtr<TFakeBehavior> Create(int32_t frame = 0) {
        return RkAdopt(new (std::nothrow) TFakeBehavior(frame));
    }
    TRkPtr<CDbBehavior> Clone() const override {
        ++clones;
        TRkPtr<TFakeBehavior> copy = Create(m_frame);
        copy->copiedFrom = this;
        return copy;
    }
    int32_t GetFrameNumber() const override { return m_frame; }
    mutable int32_t clones = 0;
    const TFakeBehavior* copiedFrom = nullptr;

private:
    explicit TFakeBehavior(int32_t frame) : m_frame(frame) {}
    int32_t m_frame;
};
using CPlainBehavior = TFakeBehavior<CDbBehavior>;
using CMenuBehavior = TFakeBehavior<CDbPopupMenu>;

// Render options with a pick tolerance of their own.
class CToleranceOptions final : public CRkObject, public IRenderOptions {
public:
    static TRkPtr<CToleranceOptions> Create(double tolerance) {
        return RkAdopt(new (std::nothrow) CToleranceOptions(tolerance));
    }
    double GetPickTolerance() const override { return m_tolerance; }
    int32_t GetMode() const override { return 0; }

private:
    explicit CToleranceOptions(double tolerance) : m_tolerance(tolerance) {}
    double m_tolerance;
};

// A closed polygon of corner points.
inline TRkPtr<CContour> Polygon(std::initializer_list<FPoint> points) {
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    bool first = true;
    for (const FPoint& point : points) {
        if (first)
            contour->MoveTo(point);
        else
            contour->LineTo(point);
        first = false;
    }
    contour->SetClosed(true, true);
    return contour;
}

inline std::vector<FPoint> AnchorsOf(const CContour& contour) {
    std::vector<CBezPt> points(size_t(contour.GetPointCount()));
    contour.GetBezPts(0, contour.GetPointCount(), points.data());
    std::vector<FPoint> anchors;
    for (const CBezPt& point : points)
        anchors.push_back(point.anchor);
    return anchors;
}

// The area of a polygon of anchors (shoelace), unsigned.
inline double PolygonArea(const std::vector<FPoint>& points) {
    double twice = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const FPoint& a = points[i];
        const FPoint& b = points[(i + 1) % points.size()];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::fabs(twice) / 2.0;
}

inline CMatrix3x3 Translation(double dx, double dy) {
    CMatrix3x3 matrix;
    matrix.SetTranslation(dx, dy);
    return matrix;
}

inline CMatrix3x3 Rotation(double degrees) {
    CMatrix3x3 matrix;
    matrix.SetRotation(degrees * M_PI / 180.0);
    return matrix;
}

// The bounds of the rectangle's corners through the matrix, from the
// matrix's definition x' = x m00 + y m10 + m20, y' = x m01 + y m11 + m21.
inline FRect TransformedCornerBounds(const FRect& rect, const CMatrix3x3& m) {
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const FPoint& p : {FPoint{rect.left, rect.top}, FPoint{rect.right, rect.top},
                            FPoint{rect.right, rect.bottom}, FPoint{rect.left, rect.bottom}}) {
        const double x = p.x * m.m00 + p.y * m.m10 + m.m20;
        const double y = p.x * m.m01 + p.y * m.m11 + m.m21;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    return {float(left), float(top), float(right), float(bottom)};
}
