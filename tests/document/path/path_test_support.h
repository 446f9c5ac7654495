/*
 * Builds small paths for tests and reads their geometry back for checking. Polygons go in through
 * MoveTo, LineTo and ClosePath on a path created with one fixed stamp, and points come back out
 * one at a time through the contours. The expectation helpers compare floats exactly, so expected
 * values must be representable without rounding.
 */
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "document/path/path.h"
#include "framework/geometry/geometry_types.h"
#include "geometry/bez_point.h"
#include "geometry/contour.h"

// A path of one polygon per entry, each poured in through the path's sink.
inline TRkPtr<CDbPath> PolygonPath(std::initializer_list<std::initializer_list<FPoint>> polygons, bool closed,
                                   const CDbPathAttributes* attributes = nullptr) {
    const uint32_t stamp = 5;
    TRkPtr<CDbPath> path = CDbPath::Create(attributes, &stamp);
    for (const auto& polygon : polygons) {
        bool first = true;
        for (const FPoint& point : polygon) {
            // MoveTo keeps a polygon from being joined by a line to the one before it.
            if (first)
                path->MoveTo(point);
            else
                path->LineTo(point);
            first = false;
        }
        if (closed)
            path->ClosePath();
    }
    return path;
}

// RectPath(0, 0, 10, 20) pours in (0,0), (10,0), (10,20), (0,20) and then closes.
inline TRkPtr<CDbPath> RectPath(float left, float top, float right, float bottom,
                                const CDbPathAttributes* attributes = nullptr) {
    return PolygonPath({{{left, top}, {right, top}, {right, bottom}, {left, bottom}}}, true, attributes);
}

// Neither index is checked here, so the caller must name an existing contour and point.
inline CBezPt PointOf(const CDbPath& path, int32_t contour, int32_t index) {
    CBezPt point;
    path.GetContour(contour)->GetBezPts(index, 1, &point);
    return point;
}

// The anchors of every contour, x and y.
inline std::vector<std::vector<FPoint>> AnchorsOf(const CDbPath& path) {
    std::vector<std::vector<FPoint>> result;
    for (int32_t c = 0; c < path.GetContourCount(); ++c) {
        std::vector<FPoint> anchors;
        for (int32_t i = 0; i < path.GetContour(c)->GetPointCount(); ++i)
            anchors.push_back(PointOf(path, c, i).anchor);
        result.push_back(anchors);
    }
    return result;
}

// There is no tolerance, and a NaN on either side fails.
inline void ExpectPoint(const FPoint& actual, float x, float y) {
    EXPECT_EQ(actual.x, x);
    EXPECT_EQ(actual.y, y);
}

inline void ExpectRect(const FRect& actual, float left, float top, float right, float bottom) {
    EXPECT_EQ(actual.left, left);
    EXPECT_EQ(actual.top, top);
    EXPECT_EQ(actual.right, right);
    EXPECT_EQ(actual.bottom, bottom);
}
