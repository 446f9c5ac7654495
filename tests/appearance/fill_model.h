#pragma once

#include <cmath>
#include <cstdint>

// An evaluation of the fill formulas in doubles, written from their
// definitions: the fill frame is solved as P - S = a (E - S) + sigma b (A -
// S), sigma the side of A against SE, rather than built from angles and
// inverted; the ramp lookup and channel mix are the lookup's own text.
namespace UFillModel {

struct Pt {
    double x;
    double y;
};

// (u, v) = (a W, z + b H) of pixel p in the frame of handles s, e, a; false
// when the handles span no frame (then the raw offset from S is used).
inline bool FrameOf(Pt s, Pt e, Pt third, Pt p, double width, double height, double z, double& u, double& v) {
    const double ex = e.x - s.x, ey = e.y - s.y;
    const double ax = third.x - s.x, ay = third.y - s.y;
    const double side = ax * -ey + ay * ex;
    const double det = ex * ay - ey * ax;
    if (side == 0.0 || det == 0.0 || !std::isfinite(det)) {
        u = p.x - s.x;
        v = p.y - s.y;
        return false;
    }
    const double dx = p.x - s.x, dy = p.y - s.y;
    const double a = (dx * ay - dy * ax) / det;
    const double b = (ex * dy - ey * dx) / det * (side > 0.0 ? 1.0 : -1.0);
    u = a * width;
    v = z + b * height;
    return true;
}

inline double Mirror(double t) {
    if (t < 0.0)
        t = -t;
    if (t > 1.0) {
        const double n = std::floor(t);
        t = std::fmod(n, 2.0) == 0.0 ? t - n : 1.0 - (t - n);
    }
    return t;
}

inline double Parameter(int kind, Pt s, Pt e, Pt third, Pt p) {
    const double dx = p.x - s.x, dy = p.y - s.y;
    const double ex = e.x - s.x, ey = e.y - s.y;
    const double el = std::hypot(ex, ey), d = std::hypot(dx, dy);
    const double a = ey == 0.0 ? 9999999.9 : dy / ey;
    const double b = ex == 0.0 ? 9999999.9 : dx / ex;
    double u = 0.0, v = 0.0;
    FrameOf(s, e, third, p, 100.0, 100.0, 0.0, u, v);
    double t = 0.0;
    bool mirrors = false;
    switch (kind) {
    case 2: t = (dx * ex + dy * ey) / (el * el); break;
    case 12: t = (dx * ex + dy * ey) / (el * el); mirrors = true; break;
    case 3: t = d / el; break;
    case 4: {
        const double pe = std::hypot(p.x - e.x, p.y - e.y);
        const double c = std::fmax(-1.0, std::fmin(1.0, (el * el + d * d - pe * pe) / (2.0 * el * d)));
        t = std::acos(c) * 0.31831015504887655;
        break;
    }
    case 5: t = std::fabs(std::sin(a) * (b - a) - std::cos(3 * b)) * 0.5; mirrors = true; break;
    case 14: t = std::fabs(std::sin(a) * (b - a) * (b - a) - std::cos(3 * b) * (b - a)) * 0.5; break;
    case 8:
        t = std::fabs(std::cos(3 * b * std::sin(std::sin(0.25) + b) * std::cos(a + b)) * std::sin(24 * a * b) *
                      (a + b * std::sin(a)) * 0.5);
        mirrors = true;
        break;
    case 7: t = std::fabs(u) * std::fabs(v) / 10000; mirrors = true; break;
    case 9: t = std::sqrt((u * u + v * v) * 0.0001); break;
    case 13: t = std::sqrt((u * u + v * v) * 0.0001); mirrors = true; break;
    case 10: t = std::fmax(std::fabs(u) * 0.01, std::fabs(v) * 0.01); break;
    default: return 0.0;
    }
    if (mirrors)
        t = Mirror(t);
    if (std::isnan(t))
        return 0.0;
    return std::fmin(1.0, std::fmax(0.0, t));
}

struct Stop {
    uint32_t colour;
    double position;
};

// The lookup at t of a ramp of at least one stop.
inline uint32_t Lookup(const Stop* stops, int n, double t) {
    if (stops[0].position > t)
        return stops[0].colour;
    if (stops[n - 1].position < t)
        return stops[n - 1].colour;
    Stop s0 = stops[0], s1 = stops[0];
    for (int i = 0; i + 1 < n && !(stops[i].position > t); ++i)
        s0 = stops[i], s1 = stops[i + 1];
    const double q = (t - s0.position) / (s1.position - s0.position) * 255.0;
    const long k = std::isfinite(q) ? long(std::trunc(q)) % 256 : 0;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const long ca = (s0.colour >> shift) & 0xFF, cb = (s1.colour >> shift) & 0xFF;
        const long mixed = (ca * 256 + 127 + (cb - ca) * k + (long)std::floor(cb * k / 256.0) -
                            (long)std::floor(ca * k / 256.0)) >> 8;
        out |= uint32_t(mixed & 0xFF) << shift;
    }
    return out;
}

}  // namespace UFillModel
