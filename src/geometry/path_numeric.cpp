#include "geometry/path_numeric.h"

#include <algorithm>
#include <cmath>

namespace UPathEngine {
namespace {

constexpr double kCubicCutoff = 1e20;
constexpr double kQuadraticCutoff = 5e19;
constexpr double kHalfSqrt3 = 0.8660254037844386;

// abs(9 s1 + 3 s2 + s3) -> inside: true exactly when no two signs oppose.
constexpr bool kInsideBySigns[14] = {true,  true, false, true,  true, false, false,
                                     false, false, true, true,  false, true, true};

}  // namespace

void CubicCoefficients(const EngineCubic& cubic, double x[4], double y[4]) {
    x[3] = cubic.p0.x;
    x[2] = 3.0 * (double(cubic.c1.x) - cubic.p0.x);
    x[1] = 3.0 * (double(cubic.c2.x) - cubic.c1.x) - x[2];
    x[0] = double(cubic.p3.x) - x[1] - x[2] - x[3];
    y[3] = cubic.p0.y;
    y[2] = 3.0 * (double(cubic.c1.y) - cubic.p0.y);
    y[1] = 3.0 * (double(cubic.c2.y) - cubic.c1.y) - y[2];
    y[0] = double(cubic.p3.y) - y[1] - y[2] - y[3];
}

int16_t CrossSign(float ax, float ay, float bx, float by) {
    const double cross = double(bx) * ay - double(ax) * by;
    return int16_t(cross > 0.0 ? 1 : (cross < 0.0 ? -1 : 0));
}

bool IsInTriangle(FPoint a, FPoint b, FPoint c, FPoint p) {
    const int s1 = CrossSign(c.x - a.x, c.y - a.y, p.x - a.x, p.y - a.y);
    const int s2 = CrossSign(b.x - c.x, b.y - c.y, p.x - c.x, p.y - c.y);
    const int s3 = CrossSign(a.x - b.x, a.y - b.y, p.x - b.x, p.y - b.y);
    return kInsideBySigns[std::abs(9 * s1 + 3 * s2 + s3)];
}

// Cardano with the trigonometric form for three real roots. With p = b/a,
// q = c/a, r = d/a and s = p/3 the cubic becomes y^3 + 3Q y + 2R in y = x + s.
int16_t SolveCubic(double a, double b, double c, double d, float roots[3]) {
    const double limit = kCubicCutoff * std::fabs(a);
    if (a == 0.0 || std::fabs(b) > limit || std::fabs(c) > limit || std::fabs(d) > limit) {
        roots[2] = 0.0f;
        return SolveQuadratic(b, c, d, roots);
    }
    if (d == 0.0) {
        roots[0] = 0.0f;
        return int16_t(1 + SolveQuadratic(a, b, c, roots + 1));
    }
    const double p = b / a;
    const double q = c / a;
    const double r = d / a;
    const double s = p / 3.0;
    const double bigQ = (q - p * s) / 3.0;
    const double bigR = s * s * s + (r - q * s) / 2.0;
    const double discriminant = bigQ * bigQ * bigQ + bigR * bigR;
    if (discriminant < 0.0) {
        // Three real roots. The angle needs both signs of the cosine: a
        // one-argument arc tangent folds cos < 0 onto the mirrored cubic.
        const double m = std::sqrt(-bigQ);
        const double cosPhi = bigR / (bigQ * m);
        const double phi = std::atan2(std::sqrt(std::max(0.0, 1.0 - cosPhi * cosPhi)), cosPhi);
        const double cosThird = std::cos(phi / 3.0);
        const double sinThird = std::sin(phi / 3.0);
        roots[0] = float(2.0 * m * cosThird - s);
        roots[1] = float(2.0 * m * (-0.5 * cosThird - kHalfSqrt3 * sinThird) - s);
        roots[2] = float(2.0 * m * (-0.5 * cosThird + kHalfSqrt3 * sinThird) - s);
        return 3;
    }
    if (discriminant == 0.0) {
        const double u = CubeRoot(-bigR);
        roots[0] = float(2.0 * u - s);
        roots[1] = float(-u - s);
        roots[2] = float(-u - s);
        return 3;
    }
    // One real root (also where NaN made every comparison fail).
    const double root = std::sqrt(discriminant);
    const double bigA = CubeRoot(-bigR + root);
    const double bigB = CubeRoot(-bigR - root);
    roots[0] = float(bigA + bigB - s);
    roots[1] = float(-(bigA + bigB) / 2.0 - s);
    roots[2] = float(kHalfSqrt3 * (bigA - bigB));
    return 1;
}

int16_t SolveQuadratic(double a, double b, double c, float roots[2]) {
    roots[0] = 0.0f;
    roots[1] = 0.0f;
    const double h = -b / 2.0;
    const double discriminant = h * h - a * c;
    if (discriminant < 0.0) {
        roots[0] = float(h / a);
        roots[1] = float(std::sqrt(-discriminant) / a);
        return 0;
    }
    // q carries the larger-magnitude root times a; c/q gives the other
    // without cancellation.
    const double q = h >= 0.0 ? h + std::sqrt(discriminant) : h - std::sqrt(discriminant);
    int16_t count = 0;
    if (a != 0.0 && std::fabs(q / a) < kQuadraticCutoff)
        roots[count++] = float(q / a);
    if (q != 0.0 && std::fabs(c / q) < kQuadraticCutoff)
        roots[count++] = float(c / q);
    return count;
}

double CubeRoot(double x) {
    if (x == 0.0)
        return 0.0;
    const double magnitude = std::fabs(x);
    if (magnitude == 1.0)
        return x;
    double y = std::fabs(magnitude - 1.0) <= 1e-6 ? 1.0 + (magnitude - 1.0) / 3.0
                                                   : std::exp(std::log(magnitude) / 3.0);
    y = (2.0 * y + magnitude / (y * y)) / 3.0;
    return x < 0.0 ? -y : y;
}

}  // namespace UPathEngine
