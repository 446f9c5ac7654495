/*
 * Pins the right-angle test at one corner and the rectangle test for four corners in order, with
 * points on a circle of radius 100 and hand-worked quads.
 */
#include "text/quad_angles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TextQuadAngles, RightAngleWithinTheCosineTolerance) {
    // |cos| < 0.005 is about 0.2865 degrees either side of 90.
    const auto at = [](double degrees) {
        const double r = degrees * M_PI / 180.0;
        return FPoint{float(100.0 * std::cos(r)), float(100.0 * std::sin(r))};
    };
    // The cosine is about 0.00489 in size at 90.28 degrees and 0.00524 at 90.3, so the limit falls
    // between them. 270 passes because the sign does not count.
    constexpr struct { double degrees; bool right; } kCases[] = {
        {90.0, true}, {90.28, true}, {89.72, true}, {90.3, false}, {89.7, false}, {45.0, false}, {270.0, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(UGeom::IsRightAngleAt({0, 0}, {100, 0}, at(c.degrees)), c.right);
    }
    EXPECT_FALSE(UGeom::IsRightAngleAt({5, 5}, {5, 5}, {5, 9})) << "a side without length";
}

TEST(TextQuadAngles, QuadRectangularAtItsOppositeCorners) {
    EXPECT_TRUE(UGeom::IsQuadRectangular({0, 0}, {10, 0}, {10, 5}, {0, 5}));
    // A rotated rectangle.
    EXPECT_TRUE(UGeom::IsQuadRectangular({0, 0}, {30, 40}, {-10, 70}, {-40, 30}));
    // At q0 the sides (10, 0) and (2, 5) give a cosine of 20 / 53.9, about 0.37.
    EXPECT_FALSE(UGeom::IsQuadRectangular({0, 0}, {10, 0}, {12, 5}, {2, 5})) << "a parallelogram";
    EXPECT_FALSE(UGeom::IsQuadRectangular({0, 0}, {10, 0}, {10, 10}, {1, 10})) << "right at q0 only";
}

}  // namespace
