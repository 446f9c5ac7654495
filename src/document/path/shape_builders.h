#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "geometry/bez_point.h"

class CDbElement;
class CDbPath;
struct CDbPathAttributes;

// The ordinary shapes as path elements: an ellipse inscribed in a
// rectangle, and a rectangle with square or rounded corners. Each path has
// one closed contour, the new-object blend mode and opacity, its fill
// handles laid out for its fill look and type word 1. Allocation failures
// throw EOutOfMem.

// A quarter circle of radius r is one cubic with handles k * r long.
constexpr double kCircleHandleRatio = 0.55229187012;

// Four smooth points, left, top, right, bottom.
TRkPtr<CDbPath> BuildEllipsePath(const FRect& rect, const CDbPathAttributes* attributes);
// Four corner points (left, top), (right, top), (right, bottom),
// (left, bottom) when roundness is exactly 0; otherwise the eight points of
// BuildRoundRectPoints. stamp, when given, replaces the tick-count stamp.
TRkPtr<CDbPath> BuildRectPath(const FRect& rect, double roundness, const CDbPathAttributes* attributes,
                              const uint32_t* stamp);

namespace UShapeBuilder {

// The ellipse's four points; all arithmetic in doubles.
void BuildEllipsePoints(const FRect& rect, CBezPt (&points)[4]);
// Corner radius rho = min(|b - t|, |r - l|) * roundness / 2, held to
// 0..min / 2 so that no corner passes the middle of a side (a roundness
// outside 0..1, or NaN, would fold the outline over itself).
double CornerRadius(const FRect& rect, double roundness);
// The rounded rectangle's eight points, starting after the top-left corner
// of the rectangle put in order.
void BuildRoundRectPoints(const FRect& rect, double roundness, CBezPt (&points)[8]);
// What a key absent from the shape-default preferences stands for.
constexpr int32_t kDefaultNewObjectBlendMode = 0;
constexpr double kDefaultNewObjectOpacity = 100.0;
// Blend mode and opacity from the shape-default preferences, read on every
// call ("NewObjectBlendMode" low byte; "NewObjectOpacity" percent of 255,
// rounded half away from zero and held to 0 .. 255; an absent key gives the
// default above).
void ApplyNewObjectDefaults(CDbElement& element);
// Lays the element's fill handles out for its fill look when that look
// places handles by kind (IDbStdFillParms); otherwise nothing changes. The
// three points receive the handles, (0, 0) when none were placed.
void SetDefaultFillHandles(CDbElement& element, bool apply, FPoint& origin, FPoint& firstAxis,
                           FPoint& secondAxis);
void ResetFillShape(CDbElement& element);

}  // namespace UShapeBuilder
