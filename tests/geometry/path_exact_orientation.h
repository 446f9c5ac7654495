#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

// Orientation decided exactly for points given as doubles (every float is
// one): each difference and product is split into its rounded value and its
// exact error, and the sign of the resulting expansion decides.
namespace ExactSign {

// a + b as its rounded value and the exact error.
inline std::pair<double, double> TwoSum(double a, double b) {
    const double sum = a + b;
    const double bPart = sum - a;
    return {sum, (a - (sum - bPart)) + (b - bPart)};
}

// a * b as its rounded value and the exact error (no underflow at these
// magnitudes).
inline std::pair<double, double> TwoProduct(double a, double b) {
    const double product = a * b;
    return {product, std::fma(a, b, -product)};
}

// The exact sign of a sum of doubles: the terms are grown into an expansion
// of nonoverlapping components of increasing magnitude, whose largest
// nonzero component outweighs all the others.
template <size_t N>
inline int SignOfSum(const std::array<double, N>& terms) {
    std::array<double, N + 1> partials{};
    size_t used = 0;
    for (double x : terms) {
        size_t kept = 0;
        for (size_t i = 0; i < used; ++i) {
            double y = partials[i];
            if (std::fabs(x) < std::fabs(y))
                std::swap(x, y);
            const double high = x + y;
            const double low = y - (high - x);
            if (low != 0)
                partials[kept++] = low;
            x = high;
        }
        partials[kept++] = x;
        used = kept;
    }
    for (size_t i = used; i-- > 0;)
        if (partials[i] != 0)
            return partials[i] > 0 ? 1 : -1;
    return 0;
}

// The sign of (b - a) x (p - a): positive with p to the left of a->b.
inline int Orientation(double ax, double ay, double bx, double by, double px, double py) {
    const auto [x1, x1e] = TwoSum(bx, -ax);
    const auto [y1, y1e] = TwoSum(py, -ay);
    const auto [y2, y2e] = TwoSum(by, -ay);
    const auto [x2, x2e] = TwoSum(px, -ax);
    std::array<double, 16> terms{};
    size_t count = 0;
    auto add = [&](double a, double b, double sign) {
        const auto [product, error] = TwoProduct(a, b);
        terms[count++] = sign * product;
        terms[count++] = sign * error;
    };
    for (const double a : {x1, x1e})
        for (const double b : {y1, y1e})
            add(a, b, 1);
    for (const double a : {y2, y2e})
        for (const double b : {x2, x2e})
            add(a, b, -1);
    return SignOfSum(terms);
}

// The segments p0-p1 and q0-q1 cross properly: each one's ends lie strictly
// on both sides of the other's line. Touching at an end or along a line is
// not a crossing.
inline bool CrossProperly(double p0x, double p0y, double p1x, double p1y, double q0x, double q0y, double q1x,
                          double q1y) {
    return Orientation(p0x, p0y, p1x, p1y, q0x, q0y) * Orientation(p0x, p0y, p1x, p1y, q1x, q1y) < 0 &&
           Orientation(q0x, q0y, q1x, q1y, p0x, p0y) * Orientation(q0x, q0y, q1x, q1y, p1x, p1y) < 0;
}

}  // namespace ExactSign
