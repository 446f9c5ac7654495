/*
 * Builds the sources for the fitting tests and measures the results. Polyline turns a list of
 * positions into a contour with traceable seeds, and DistanceOracle, DenseLength and SameContour
 * judge the contour that comes back from a fit. ScopedFitPrefs supplies the live preferences that
 * the fit reads, so it must be alive while the fit runs. Positions are held in double but stored
 * in contours as float, and exact comparisons have to narrow them first.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "contour_test_support.h"
#include "framework/geometry/geometry.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "geometry/apu_path.h"
#include "geometry/baz_info.h"
#include "geometry/contour.h"
#include "geometry/contour_list.h"
#include "geometry/path_distance.h"

struct XY {
    double x;
    double y;
};

// A polyline of corner points, point i with seed i + 1 and, when given,
// pressure pressures[i].
inline TRkPtr<CContour> Polyline(const std::vector<XY>& points, bool closed,
                                 const std::vector<uint8_t>& pressures = {}) {
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    for (size_t i = 0; i < points.size(); ++i) {
        const CBezPt corner = Corner(float(points[i].x), float(points[i].y));
        // When pressures are given there must be at least one per point, as the index is not
        // checked.
        const CBazInfo sample = pressures.empty() ? kDefaultBazInfo : Pressure(pressures[i]);
        // Points go in one at a time at the end so that each gets its own seed. Seeds are 16 bits
        // wide and wrap: point 65535 gets 0, so they identify points only in shorter polylines.
        contour->InsertBezPts(int32_t(i), 1, &corner, pressures.empty() ? nullptr : &sample, nullptr, nullptr,
                              uint16_t(i + 1), nullptr);
    }
    contour->SetClosed(closed, false);
    return contour;
}

inline std::vector<XY> CirclePoints(int32_t count, double radius) {
    std::vector<XY> points;
    for (int32_t i = 0; i < count; ++i) {
        // Index 0 gives exactly (radius, 0), and the full turn is left out because it would repeat
        // it.
        const double angle = 2.0 * M_PI * i / count;
        points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return points;
}

// Exact length of the polyline through the float positions the contour
// stores.
inline double PolylineLength(const std::vector<XY>& points, bool closed) {
    double length = 0.0;
    const size_t n = points.size();
    // Four points give four sides when closed and three when open. Adding on the left instead of
    // computing n - 1 keeps an empty open list from wrapping the unsigned size.
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
        const XY& a = points[i];
        const XY& b = points[(i + 1) % n];
        length += std::hypot(double(float(b.x)) - double(float(a.x)), double(float(b.y)) - double(float(a.y)));
    }
    return length;
}

// The curve's length by the cubic formula at 4096 steps per segment.
inline double DenseLength(const CContour& contour) {
    double length = 0.0;
    for (int32_t i = 0; i < contour.GetSegmentCount(); ++i) {
        CBezCubic c;
        contour.GetSegmentInfo(i, &c, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Restarts at each segment's own beginning, so no distance between segments is added.
        double px = c.p0.x, py = c.p0.y;
        for (int32_t k = 1; k <= 4096; ++k) {
            const double t = k / 4096.0, s = 1.0 - t;
            const double x = s * s * s * c.p0.x + 3 * s * s * t * c.c1.x + 3 * s * t * t * c.c2.x + t * t * t * c.p1.x;
            const double y = s * s * s * c.p0.y + 3 * s * s * t * c.c1.y + 3 * s * t * t * c.c2.y + t * t * t * c.p1.y;
            length += std::hypot(x - px, y - py);
            px = x;
            py = y;
        }
    }
    return length;
}

// Distances from points to a contour, measured by the path engine on the
// contour's own segments.
class DistanceOracle {
public:
    explicit DistanceOracle(const CContour& contour) {
        TRkPtr<CContourList> list = CContourList::CreateWithStamp(nullptr);
        // Works on a clone, so the list built here does not share the caller's contour.
        list->AppendContour(contour.Clone());
        m_path = list->MakeApuPath(contour.IsClosed());
    }
    double To(const XY& point) const {
        FPoint hint = {float(point.x), float(point.y)};
        return UPathEngine::DistanceToPoint(m_path->GetPath(), float(point.x), float(point.y), hint);
    }
    // Measures one way only, from the given points to the curve, and returns 0 for an empty list.
    double Farthest(const std::vector<XY>& points) const {
        double farthest = 0.0;
        for (const XY& p : points)
            farthest = std::max(farthest, To(p));
        return farthest;
    }

private:
    TRkPtr<CApuPath> m_path;
};

// Publishes live preferences with the five fitting values (the embedded
// defaults unless changed) and "BezInterpMaxErr" 8; undone at destruction.
struct FitPrefs {
    double tolerance = 1.0;
    double tightest = 0.001;
    // Added to the tolerance after a round that changes the length too much, so it has to be
    // negative to tighten the fit.
    double step = -0.5;
    // A fraction of the source length: 0.02 accepts a change of 2 percent.
    double lengthFraction = 0.02;
    double cornerAngle = 70.0;
};

class ScopedFitPrefs {
public:
    explicit ScopedFitPrefs(const FitPrefs& values) {
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetDoubleByName(UPrefKeys::GetName(kPrefBezFitTolerance2), values.tolerance);
        prefs->SetDoubleByName(UPrefKeys::GetName(kPrefBezFitExtraTightTolerance), values.tightest);
        prefs->SetDoubleByName(UPrefKeys::GetName(kPrefBezFitExtraTightToleranceStep), values.step);
        prefs->SetDoubleByName(UPrefKeys::GetName(kPrefBezFitMaxPctLenDiff), values.lengthFraction);
        prefs->SetDoubleByName(UPrefKeys::GetName(kPrefBezFitCornerAngle), values.cornerAngle);
        prefs->SetLongByName(UPrefKeys::GetName(kPrefBezInterpMaxErr), 8);
        UPrefs::SetLivePrefs(prefs);
        // The interpolation limit is remembered outside the preferences, so it has to be dropped
        // whenever they change; otherwise an earlier value could outlive them.
        UBazInfo::ForgetMaxInterpolationError();
    }
    ~ScopedFitPrefs() {
        // Clears the live preferences instead of restoring earlier ones. Scopes therefore must not
        // nest: the end of an inner one also removes the outer one's values.
        UPrefs::SetLivePrefs(nullptr);
        UBazInfo::ForgetMaxInterpolationError();
    }
    ScopedFitPrefs(const ScopedFitPrefs&) = delete;
    ScopedFitPrefs& operator=(const ScopedFitPrefs&) = delete;
};

// Compares the point count, the closed flag and the three positions of each point. Seeds,
// pressures and key flags may differ.
inline bool SameContour(const CContour& a, const CContour& b) {
    if (a.GetPointCount() != b.GetPointCount() || a.IsClosed() != b.IsClosed())
        return false;
    for (int32_t i = 0; i < a.GetPointCount(); ++i) {
        const CBezPt& p = a.GetPoint(i)->GetBezPt();
        const CBezPt& q = b.GetPoint(i)->GetBezPt();
        if (!UGeom::PointsEqual(p.anchor, q.anchor) || !UGeom::PointsEqual(p.predecessor, q.predecessor) ||
            !UGeom::PointsEqual(p.successor, q.successor))
            return false;
    }
    return true;
}
