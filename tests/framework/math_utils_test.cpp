/*
 * Checks the UMath helpers: rounding, clamping to int32, interpolation, quadratic roots, integer
 * and vector angles, and opacity products. Hand-worked tables pin edge cases such as halves,
 * overflow, infinities and NaN, while sweeps and seeded random loops compare results with a
 * double-precision formula or with the equation itself. The angle sweeps take their expected value
 * from ReferenceDegrees and measure the error with CircleDistance, because the integer angles may
 * come back as -90 or 360 where the reference gives 270 or about 0. The tests share no state, so
 * they can run in any order.
 */
#include "framework/geometry/math_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The reference angle: atan2 in double precision, in degrees on 0..360.
double ReferenceDegrees(double x, double y) {
    // atan2 takes y first and gives negative angles below the x axis, so (0, -5) yields -90 and
    // becomes 270 here. The code under test answers -90 for that direction, which is why results
    // go through CircleDistance.
    double degrees = std::atan2(y, x) * 180.0 / std::numbers::pi;
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

// The distance of two angles on the circle, so that -90 matches 270 and 360
// matches 0.
double CircleDistance(double a, double b) {
    // fmod folds whole turns away and the minimum picks the shorter way round: 359 against 1 gives
    // d = 358, so the distance is 2.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

TEST(Rounding, HalfAwayFromZero) {
    // 2.5 separates this rule from round-half-to-even, which would give 2. 1e20 lies beyond int64,
    // so a detour through an integer type could not return it.
    constexpr struct { double in, want; } kCases[] = {
        {0.5, 1.0}, {-0.5, -1.0}, {1.49, 1.0}, {-1.49, -1.0}, {2.5, 3.0}, {-2.5, -3.0},
        {0.0, 0.0}, {1e20, 1e20}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(UMath::RoundHalfAway(c.in), c.want);
    }
}

TEST(Rounding, NearlyEqualIsStrict) {
    EXPECT_TRUE(UMath::NearlyEqual(1.0, 1.05, 0.1));
    // 1.0, 1.5 and 0.5 are exact in binary, so the difference equals the tolerance without
    // rounding error and really tests the boundary.
    EXPECT_FALSE(UMath::NearlyEqual(1.0, 1.5, 0.5)) << "a difference equal to the tolerance fails";
    EXPECT_EQ(UMath::Fabs(-3.0), 3.0);
    EXPECT_EQ(UMath::Square(-3.0), 9.0);
}

TEST(Rounding, ClampToInt32SaturatesAndTruncates) {
    // Converting a double whose truncated value does not fit int32 is undefined in C++, so the
    // range test has to come before the cast. The pairs around each limit show where saturation
    // starts: 2147483647.9 still truncates into range, 2147483648.0 does not.
    constexpr struct { double in; int32_t want; } kCases[] = {
        {1.9, 1},
        {-1.9, -1},
        {2147483647.9, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {kInf, INT32_MAX},
        {-kInf, INT32_MIN},
        {kNaN, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(UMath::ClampToInt32(c.in), c.want);
    }
}

TEST(Interpolation, LerpIntTruncatesTowardZero) {
    // t is held to 0..1, so -3.0 gives a and 7.0 gives b. The truncation applies to the final
    // value, not to the offset from a: {10, 0, 0.25} is 7.5 and gives 7. Over the full int32 range
    // at t = 0.5 the value is -0.5, which becomes 0.
    constexpr struct { int32_t a, b; double t; int32_t want; } kCases[] = {
        {-5, 5, 0.25, -2},  // -2.5 truncated toward zero
        {0, 10, 0.0, 0},
        {0, 10, -3.0, 0},
        {0, 10, 1.0, 10},
        {0, 10, 7.0, 10},
        {0, 10, 0.99, 9},
        {10, 0, 0.25, 7},
        // b - a overflows int32; computed in doubles it stays between them.
        {INT32_MIN, INT32_MAX, 0.5, 0},
        {INT32_MAX, INT32_MIN, 0.75, -1073741824}};  // -1073741824.25
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(UMath::LerpInt(c.a, c.b, c.t), c.want);
    }
    EXPECT_EQ(UMath::LerpInt(3, 9, kNaN), 3) << "NaN has no defined result; gives a";
}

TEST(QuadraticRoots, MatchesHandValues) {
    double roots[2] = {-7.0, -7.0};
    EXPECT_EQ(UMath::SolveQuadratic(0, 0, 5, roots), 0);
    // With b and c both zero the root 0 is reported once, unlike the double root of x^2 - 2x + 1
    // below, which fills both slots. The count is asserted before the array is read, so a wrong
    // count ends the test there.
    ASSERT_EQ(UMath::SolveQuadratic(1, 0, 0, roots), 1);
    EXPECT_EQ(roots[0], 0.0);
    ASSERT_EQ(UMath::SolveQuadratic(1, -3, 2, roots), 2);
    EXPECT_EQ(roots[0], 2.0);
    EXPECT_EQ(roots[1], 1.0);
    ASSERT_EQ(UMath::SolveQuadratic(0, 2, -3, roots), 1) << "linear";
    EXPECT_EQ(roots[0], 1.5);
    EXPECT_EQ(UMath::SolveQuadratic(1, 0, 1, roots), 0) << "x^2 + 1";
    ASSERT_EQ(UMath::SolveQuadratic(1, -2, 1, roots), 2) << "double root reported twice";
    EXPECT_EQ(roots[0], 1.0);
    EXPECT_EQ(roots[1], 1.0);
}

TEST(QuadraticRoots, AvoidCancellationForSmallRoots) {
    // x^2 - 1e8 x + 1: roots near 1e8 and 1e-8; the naive formula loses
    // the small one entirely.
    double roots[2];
    ASSERT_EQ(UMath::SolveQuadratic(1, -1e8, 1, roots), 2);
    // The roots multiply to c / a = 1, so the small one can be derived from the large one without
    // subtracting nearly equal numbers. A tolerance of 1e-20 on 1e-8 asks for about twelve correct
    // digits. The root of larger magnitude is expected first.
    EXPECT_NEAR(roots[0], 1e8, 1e-6);
    EXPECT_NEAR(roots[1], 1e-8, 1e-20);
    // Negative h takes the other branch: roots near -1e8 and -1e-8.
    ASSERT_EQ(UMath::SolveQuadratic(-2, -2e8, -2, roots), 2);
    EXPECT_NEAR(roots[0], -1e8, 1e-6);
    EXPECT_NEAR(roots[1], -1e-8, 1e-20);
}

TEST(QuadraticRoots, RootsSatisfyRandomEquations) {
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Gives -100.0 to 100.0 in steps of 0.1. The coarse steps let a == 0 turn up, so the
        // linear branch below can be reached too.
        return double(int32_t(seed >> 8) % 2001 - 1000) / 10.0;
    };
    for (int i = 0; i < 2000; ++i) {
        const double a = next(), b = next(), c = next();
        double roots[2];
        const int count = UMath::SolveQuadratic(a, b, c, roots);
        const double disc = b * b - 4 * a * c;
        SCOPED_TRACE(testing::Message() << a << " " << b << " " << c);
        if (a == 0.0) {
            EXPECT_EQ(count, b == 0.0 ? 0 : 1);
        } else {
            // Only zero against nonzero is compared, since a nonzero a can give one root (b = c =
            // 0) or two.
            EXPECT_EQ(count == 0, disc < 0.0);
        }
        for (int r = 0; r < count; ++r) {
            const double x = roots[r];
            // Rounding error grows with the size of the terms that cancel, so the tolerance
            // follows their sum. The added 1 keeps it above zero when all terms vanish.
            const double scale = std::fabs(a * x * x) + std::fabs(b * x) + std::fabs(c) + 1.0;
            EXPECT_NEAR(a * x * x + b * x + c, 0.0, 1e-9 * scale);
        }
    }
}

TEST(AtanTable, ConstantsFollowTheirFormula) {
    // base[i] = degrees(atan(i / 16)) * 2^24 + 2^23; the slope is the step
    // to the next base over 4096 fraction steps. The table is private; its
    // first entries show through the exact ratios i/16.
    for (uint32_t i = 0; i < 16; ++i) {
        // One degree is 2^24 here and the added 2^23 is half a degree, so dropping 24 bits rounds
        // to nearest: for i = 1, 3.58 + 0.5 = 4.08 gives 4.
        const double base = std::atan(i / 16.0) * 180.0 / std::numbers::pi * 16777216.0 + 8388608.0;
        SCOPED_TRACE(i);
        // a/b = i/16 gives r = i << 12 with no fraction: the result is
        // base[i] >> 24, the table angle rounded to the nearest degree.
        EXPECT_EQ(UMath::AtanTableDegrees(uint16_t(i * 1000), 16000), uint32_t(std::llround(base)) >> 24);
    }
}

TEST(AtanTable, RoundsToTheNearestDegree) {
    int checked = 0;
    for (uint32_t b = 1; b < 32768; b += 97) {
        // The step grows with b, which caps the work at roughly 300 numerators per denominator.
        // Stopping below b keeps the ratio under 1, inside the table.
        for (uint32_t a = 0; a < b; a += 1 + b / 300) {
            const double exact = std::atan(double(a) / b) * 180.0 / std::numbers::pi;
            const uint32_t got = UMath::AtanTableDegrees(uint16_t(a), uint16_t(b));
            SCOPED_TRACE(testing::Message() << a << "/" << b);
            // Interpolation and the 16-bit ratio cost well under 0.05 degrees,
            // so only angles that close to a half degree may round either way.
            const double half = std::fabs(exact - std::floor(exact) - 0.5);
            // half is the distance to the nearest half degree. An exact angle of 30.48 has half =
            // 0.02, so both 30 and 31 pass: 31 is 0.52 away, within 0.56.
            if (half > 0.05)
                ASSERT_EQ(got, uint32_t(std::lround(exact)));
            else
                ASSERT_NEAR(double(got), exact, 0.56);
            ++checked;
        }
    }
    // Guards against a change to the loop bounds that would leave the sweep passing with hardly
    // any ratios tested.
    EXPECT_GT(checked, 10000);
    EXPECT_EQ(UMath::AtanTableDegrees(5, 5), 45u) << "a >= b is outside the table";
    EXPECT_EQ(UMath::AtanTableDegrees(7, 0), 45u) << "b = 0 must not divide";
}

TEST(Atan2Degrees, MatchesHandValues) {
    // Two results leave the usual 0..359: straight down is -90, not 270, and (1000, -1) at 359.94
    // degrees rounds up to 360 instead of wrapping to 0.
    constexpr struct { int32_t x, y; int16_t want; } kCases[] = {
        {0, 0, 0},      {1, 1, 45},   {-1, 0, 180},  {0, -5, -90}, {1, -1, 315},
        {1000, -1, 360}, {0, 7, 90},  {5, 0, 0},     {-1, 1, 135}, {-1, -1, 225},
        {1, 2, 63},     {2, 1, 27}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(UMath::Atan2Degrees(c.x, c.y), c.want);
    }
}

TEST(Atan2Degrees, AgreesWithAtan2OverAGrid) {
    constexpr int32_t kScales[] = {1, 37, 4099, 65537};
    for (int32_t scale : kScales) {
        for (int32_t x = -60; x <= 60; ++x) {
            for (int32_t y = -60; y <= 60; ++y) {
                // Computed from the unscaled pair, since a common factor does not turn the vector.
                // The largest product, 60 * 65537 = 3932220, still fits int32.
                const double want = ReferenceDegrees(x, y);
                const int16_t got = UMath::Atan2Degrees(x * scale, y * scale);
                SCOPED_TRACE(testing::Message() << x * scale << "," << y * scale);
                ASSERT_GE(got, -90);
                ASSERT_LE(got, 360);
                const double half = std::fabs(want - std::floor(want) - 0.5);
                ASSERT_LE(CircleDistance(got, want), half > 0.05 ? 0.5 : 0.56);
            }
        }
    }
}

TEST(Atan2Degrees, ExtremeIntegersStayDefined) {
    // INT32_MIN has no positive counterpart in int32, so its magnitude needs a wider or unsigned
    // type; plain negation would overflow.
    constexpr struct { int32_t x, y; int16_t want; } kCases[] = {
        {INT32_MIN, 0, 180},
        {INT32_MIN, INT32_MIN, 225},
        {INT32_MAX, INT32_MAX, 45},
        {INT32_MIN, INT32_MAX, 135},
        {INT32_MAX, INT32_MIN, 315},
        {0, INT32_MIN, -90},
        {1, INT32_MAX, 90}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(UMath::Atan2Degrees(c.x, c.y), c.want);
    }
}

TEST(AngleDegrees, ScalesVectorsIntoIntegerRange) {
    // Rounding (0.001, 0.001) straight to integers would give (0, 0) and lose the direction, hence
    // the doubling. Where one component is too small to scale, the vector is rounded as it is:
    // (0.00001, 0.6) becomes (0, 1), so 90.
    constexpr struct { double dx, dy, want; const char* why; } kCases[] = {
        {0.001, 0.001, 45, "tiny vectors are doubled before rounding"},
        {0.002, 0.001, 27, "the ratio survives the doubling"},
        {3e6, 3e6, 45, "large vectors are halved"},
        {0.0, -1.0, -90, "negative y axis"},
        {6.123e-17, -1.0, -90, "a vector that rounds onto the axis"},
        {0.00001, 0.6, 90, "one component too small to scale"},
        {-0.4, 0.00001, 0, "too small to scale, and both round to 0"},
        {-2.0, 0.0, 180, "negative x axis"},
        {0.0, 0.0, 0, "no direction"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UMath::AngleDegrees(c.dx, c.dy), c.want);
    }
}

TEST(AngleDegrees, HugeInfiniteAndNaNComponentsStayDefined) {
    // One component past int32 with the other small passed the halving
    // loop unchanged and overflowed the conversion; infinities halved
    // forever. Both now keep the direction.
    constexpr struct { double dx, dy, want; } kCases[] = {
        {1e300, 1.0, 0},     {1.0, 1e300, 90},    {-1e300, 5.0, 180},  {3e9, 1e4, 0},
        {1e300, 1e300, 45},  {kInf, 0.0, 0},      {kInf, 5.0, 0},      {-kInf, kInf, 135},
        {kInf, -kInf, 315},  {5.0, -kInf, -90},   {kNaN, 1.0, 0},      {1.0, kNaN, 0}};
    // An infinite component outweighs a finite one, and two infinite ones give the diagonal of
    // their signs. NaN has no direction and yields 0, like the zero vector.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(UMath::AngleDegrees(c.dx, c.dy), c.want);
    }
}

TEST(AngleDegrees, AgreesWithAtan2ForRandomVectors) {
    uint32_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(int32_t(seed)) / 65536.0;  // about +-32768
    };
    for (int i = 0; i < 20000; ++i) {
        const double dx = next(), dy = next();
        const double want = ReferenceDegrees(dx, dy);
        SCOPED_TRACE(testing::Message() << dx << "," << dy);
        // Rounding the scaled vector to integers costs at most ~0.06 degrees
        // at a length of 1000.
        ASSERT_LE(CircleDistance(UMath::AngleDegrees(dx, dy), want), 0.62);
    }
}

// floor(a * b / 255), worked by hand.
TEST(MultiplyOpacities, TruncatesTheProduct) {
    // The rows rule out near misses: a shift by 8 in place of the division would turn 255 * 255
    // into 254, and rounding to nearest would turn 1 * 254 into 1.
    constexpr struct { uint8_t a, b, want; const char* why; } kCases[] = {
        {128, 128, 64, "64.25 truncates"},
        {128, 255, 128, "full override keeps the opacity"},
        {255, 255, 255, "opaque stays opaque"},
        {200, 128, 100, "100.39 truncates"},
        {254, 254, 253, "253.004 truncates"},
        {1, 254, 0, "0.996 truncates to 0"},
        {0, 255, 0, "transparent stays transparent"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UMath::MultiplyOpacities(c.a, c.b), c.want);
        EXPECT_EQ(UMath::MultiplyOpacities(c.b, c.a), c.want);
    }
}

}  // namespace
