#pragma once

#include "framework/geometry/geometry_types.h"

// The right-angle tests of a text's frame quad.
namespace UGeom {

// |cos| of the angle at p between a − p and b − p below 0.005; false when
// either side has no length.
bool IsRightAngleAt(const FPoint& p, const FPoint& a, const FPoint& b);
// Right angles at q0 (between q1 and q3) and at q2 (between q1 and q3).
bool IsQuadRectangular(const FPoint& q0, const FPoint& q1, const FPoint& q2, const FPoint& q3);

}  // namespace UGeom
