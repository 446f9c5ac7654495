/*
 * Checks the path code's numeric helpers against values known beforehand: the cubic and quadratic
 * root solvers, the cube root, and the conversion of four control points to polynomial
 * coefficients. The solvers return a count and write to a caller's float array, so the tests check
 * both, including what is left in slots past the count. The tests share no state and can run in
 * any order.
 */
#include "geometry/path_numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace UPathEngine;

namespace {

// Expected roots found independently by Newton polishing from a grid of
// starts in double precision (python3), or by hand where marked.
TEST(CubicRoots, FindsAllRealRoots) {
    const struct {
        double a, b, c, d;
        int count;
        // Ascending, and as long as count, because the loop below indexes it by the number of
        // roots returned.
        std::vector<float> sorted;
        const char* why;
    } kCases[] = {
        {1, -6, 11, -6, 3, {1, 2, 3}, "cos(phi) = 0"},
        {1, -8, 19, -12, 3, {1, 3, 4}, "cos(phi) < 0: needs the two-argument arc tangent"},
        {1, 0, -7, 6, 3, {-3, 1, 2}, "cos(phi) < 0, a negative root"},
        {2, -3, -11, 6, 3, {-2, 0.5f, 3}, "leading coefficient not 1"},
        {1, -3, 3, -1, 3, {1, 1, 1}, "triple root: D = 0 by hand"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        float roots[3] = {};
        // Stops here on a wrong count, since the comparison below would then read slots that hold
        // no root.
        ASSERT_EQ(SolveCubic(c.a, c.b, c.c, c.d, roots), c.count);
        std::vector<float> got(roots, roots + c.count);
        std::sort(got.begin(), got.end());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.sorted[i], 1e-5);
    }
}

TEST(CubicRoots, OneRealRootCarriesTheComplexPair) {
    // x^3 - 8 = (x - 2)(x^2 + 2x + 4): the pair is -1 +- i sqrt(3).
    float roots[3] = {};
    // The count is 1 although all three slots are written, so only the count tells a real root
    // from the pair's parts.
    ASSERT_EQ(SolveCubic(1, 0, 0, -8, roots), 1);
    EXPECT_NEAR(roots[0], 2, 1e-6);
    EXPECT_NEAR(roots[1], -1, 1e-6);
    EXPECT_NEAR(roots[2], std::sqrt(3.0), 1e-6);
}

TEST(CubicRoots, DegenerateLeadsFallToTheQuadratic) {
    // Starts from 9 so that the 0 expected in the last slot must have been written by the solver.
    float roots[3] = {9, 9, 9};
    ASSERT_EQ(SolveCubic(0, 1, -3, 2, roots), 2);
    EXPECT_EQ(std::min(roots[0], roots[1]), 1.0f);
    EXPECT_EQ(std::max(roots[0], roots[1]), 2.0f);
    EXPECT_EQ(roots[2], 0.0f);
    // A leading coefficient below 1e-20 of the others counts as 0.
    ASSERT_EQ(SolveCubic(1e-30, 1, -3, 2, roots), 2);
    EXPECT_EQ(std::min(roots[0], roots[1]), 1.0f);
}

TEST(CubicRoots, ZeroConstantPutsZeroFirst) {
    float roots[3] = {9, 9, 9};
    // x^3 - x^2 = x^2 (x - 1): 0, then the quadratic's 1 and 0.
    ASSERT_EQ(SolveCubic(1, -1, 0, 0, roots), 3);
    EXPECT_EQ(roots[0], 0.0f);
    EXPECT_EQ(roots[1], 1.0f);
    EXPECT_EQ(roots[2], 0.0f);
}

TEST(CubicRoots, NonFiniteInputGivesNoUsableRoot) {
    float roots[3] = {};
    const int count = SolveCubic(1, NAN, 2, 3, roots);
    // Comparisons with NaN are false, so a NaN root passes; only a root strictly between 0 and 1
    // fails.
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(roots[i] > 0.0f && roots[i] < 1.0f);
}

TEST(QuadraticRoots, MatchesHandValues) {
    constexpr struct {
        double a, b, c;
        int count;
        // Slot contents in fixed order, not always roots. For 1, -3, 2: q = (3 + 1) / 2 = 2, so
        // q/a = 2 comes first, then c/q = 1.
        float first, second;
        const char* why;
    } kCases[] = {
        {1, -2, 1, 2, 1, 1, "double root reported twice"},
        {1, 0, 1, 0, 0, 1, "no real root: real and imaginary parts"},
        {1, -3, 2, 2, 2, 1, "q = 2: q/a then c/q"},
        {0, 2, -4, 1, 2, 0, "linear: only c/q"},
        {0, 0, 1, 0, 0, 0, "constant: nothing"},
        {1e-25, 1, -1, 1, 1, 0, "the huge root beyond 5e19 is left out"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        float roots[2] = {7, 7};
        ASSERT_EQ(SolveQuadratic(c.a, c.b, c.c, roots), c.count);
        EXPECT_NEAR(roots[0], c.first, 1e-6);
        EXPECT_NEAR(roots[1], c.second, 1e-6);
    }
}

TEST(CubeRootValue, KeepsTheSign) {
    constexpr struct {
        double x, want;
    } kCases[] = {{27, 3}, {-8, -2}, {1, 1}, {-1, -1}, {0, 0}, {1e-30, 1e-10}, {1.0000003, 1.0000001}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        // The tolerance is relative: 1e-19 for the root 1e-10, and none for 0, which must be
        // exact.
        EXPECT_NEAR(CubeRoot(c.x), c.want, 1e-9 * std::fabs(c.want));
    }
}

TEST(PowerBasis, ReproducesTheCubic) {
    // (0,0) (1,3) (2,3) (3,0): x = 3t exactly; y = 9t - 9t^2 by hand.
    double x[4], y[4];
    // Coefficients come highest power first, so index 0 belongs to t^3 and index 3 is the start
    // point.
    CubicCoefficients({{0, 0}, {1, 3}, {2, 3}, {3, 0}}, x, y);
    EXPECT_DOUBLE_EQ(x[0], 0);
    EXPECT_DOUBLE_EQ(x[1], 0);
    EXPECT_DOUBLE_EQ(x[2], 3);
    EXPECT_DOUBLE_EQ(x[3], 0);
    EXPECT_DOUBLE_EQ(y[0], 0);
    // From the y values 0, 3, 3: 3 * (0 - 2 * 3 + 3) = -9.
    EXPECT_DOUBLE_EQ(y[1], -9);
    EXPECT_DOUBLE_EQ(y[2], 9);
    EXPECT_DOUBLE_EQ(y[3], 0);
}

}  // namespace
