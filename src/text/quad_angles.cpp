/*
 * Measures squareness by the cosine of the angle, which does not depend on how long the sides are.
 */
#include "text/quad_angles.h"

#include <cmath>

namespace UGeom {

bool IsRightAngleAt(const FPoint& p, const FPoint& a, const FPoint& b) {
    const double ax = double(a.x) - p.x, ay = double(a.y) - p.y;
    const double bx = double(b.x) - p.x, by = double(b.y) - p.y;
    const double lengths = std::hypot(ax, ay) * std::hypot(bx, by);
    // Written as a negated test so that a NaN length also returns false.
    if (!(lengths > 0.0))
        return false;
    return std::fabs((ax * bx + ay * by) / lengths) < 0.005;
}

bool IsQuadRectangular(const FPoint& q0, const FPoint& q1, const FPoint& q2, const FPoint& q3) {
    return IsRightAngleAt(q0, q1, q3) && IsRightAngleAt(q2, q1, q3);
}

}  // namespace UGeom
