#include "framework/geometry/math_utils.h"

#include <cmath>

namespace {

// base[i] = degrees(atan(i / 16)) * 2^24 + 2^23: the angle at the start of
// each sixteenth of the ratio range, with half a degree added so the final
// shift by 24 rounds to the nearest degree.
constexpr uint32_t kAtanBase[16] = {
    8388608,   68389542,  127926546, 186556858, 243877696, 299540828, 353261819, 404823782,
    454076210, 500929980, 545349835, 587345552, 626962845, 664274723, 699373771, 732365571};
// slope[i] = (base[i + 1] - base[i]) / 4096 rounded, base[16] = 45 * 2^24 + 2^23:
// the growth per step of the 12 low fraction bits.
constexpr uint32_t kAtanSlope[16] = {
    14649, 14535, 14314, 13994, 13590, 13115, 12588, 12025,
    11439, 10845, 10253, 9672,  9109,  8569,  8055,  7568};

// |value| without the overflow of negating INT32_MIN.
uint32_t Magnitude(int32_t value) {
    return value < 0 ? 0u - uint32_t(value) : uint32_t(value);
}

}  // namespace

namespace UMath {

double Fabs(double value) {
    return std::fabs(value);
}

double Square(double value) {
    return value * value;
}

double RoundHalfAway(double value) {
    return value >= 0.0 ? std::floor(value + 0.5) : std::ceil(value - 0.5);
}

bool NearlyEqual(double a, double b, double tolerance) {
    return std::fabs(a - b) < tolerance;
}

int32_t ClampToInt32(double value) {
    if (std::isnan(value))
        return 0;
    if (value <= -2147483649.0)
        return INT32_MIN;
    if (value >= 2147483648.0)
        return INT32_MAX;
    return int32_t(value);
}

int32_t LerpInt(int32_t a, int32_t b, double t) {
    if (t <= 0.0 || std::isnan(t))
        return a;
    if (t >= 1.0)
        return b;
    return ClampToInt32((double(b) - double(a)) * t + double(a));
}

uint8_t MultiplyOpacities(uint8_t a, uint8_t b) { return uint8_t(uint32_t(a) * b / 255); }

int32_t ClampPercent(int32_t value) { return value < 0 ? 0 : value > 100 ? 100 : value; }

uint8_t PercentToByte(int32_t percent) { return uint8_t(ClampPercent(percent) * 255 / 100); }

bool IsNonNegative(int32_t value) { return value >= 0; }

int SolveQuadratic(double a, double b, double c, double roots[2]) {
    if (a == 0.0) {
        if (b == 0.0)
            return 0;
        roots[0] = -c / b;
        return 1;
    }
    double h = -0.5 * b;
    const double disc = h * h - a * c;
    if (disc < 0.0)
        return 0;
    const double s = std::sqrt(disc);
    // Work with h >= 0 so that h + s never cancels.
    if (h < 0.0) {
        h = -h;
        a = -a;
        c = -c;
    }
    const double q = h + s;
    if (q == 0.0) {
        roots[0] = 0.0;
        return 1;
    }
    roots[0] = q / a;
    roots[1] = c / q;
    return 2;
}

uint32_t AtanTableDegrees(uint16_t a, uint16_t b) {
    if (a >= b)
        return 45;
    // a/b with 16 fraction bits: the top 4 pick the segment, the low 12
    // interpolate in it.
    const uint32_t ratio = (uint32_t(a) << 16) / b;
    const uint32_t segment = ratio >> 12;
    const uint32_t fraction = ratio & 0xFFF;
    return (kAtanSlope[segment] * fraction + kAtanBase[segment]) >> 24;
}

int16_t Atan2Degrees(int32_t x, int32_t y) {
    if (y == 0)
        return x >= 0 ? 0 : 180;
    if (x == 0)
        return y > 0 ? 90 : -90;
    uint32_t ax = Magnitude(x);
    uint32_t ay = Magnitude(y);
    // Bring both below the table's 15-bit operand range, keeping the ratio.
    for (uint32_t bits = ax | ay; bits >= 32767; bits >>= 1) {
        ax >>= 1;
        ay >>= 1;
    }
    int32_t angle;
    if (ax == ay)
        angle = 45;
    else if (ax > ay)
        angle = int32_t(AtanTableDegrees(uint16_t(ay), uint16_t(ax)));
    else
        angle = 90 - int32_t(AtanTableDegrees(uint16_t(ax), uint16_t(ay)));
    if (x < 0)
        angle = 180 - angle;
    if (y < 0)
        angle = 360 - angle;
    return int16_t(angle);
}

double AngleDegrees(double dx, double dy) {
    if (std::isnan(dx) || std::isnan(dy))
        return 0.0;
    // Halving an infinity never ends; only its direction matters.
    if (std::isinf(dx) || std::isinf(dy)) {
        dx = std::isinf(dx) ? std::copysign(1.0, dx) : 0.0;
        dy = std::isinf(dy) ? std::copysign(1.0, dy) : 0.0;
    }
    while (std::fabs(dx) > 32000.0 && std::fabs(dy) > 32000.0) {
        dx *= 0.5;
        dy *= 0.5;
    }
    if (std::fabs(dx) > 0.0001 && std::fabs(dy) > 0.0001) {
        while (std::fabs(dx) < 1000.0 && std::fabs(dy) < 1000.0) {
            dx *= 2.0;
            dy *= 2.0;
        }
    }
    // One huge component next to a small one passes the loop above; scale
    // both until the larger fits int32, which keeps the direction.
    while (std::fabs(dx) >= 2147483647.0 || std::fabs(dy) >= 2147483647.0) {
        dx *= 0.5;
        dy *= 0.5;
    }
    const int32_t x = int32_t(RoundHalfAway(dx));
    const int32_t y = int32_t(RoundHalfAway(dy));
    return double(Atan2Degrees(x, y));
}

}  // namespace UMath
