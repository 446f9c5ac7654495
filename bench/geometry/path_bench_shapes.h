#pragma once

// The shapes the splitting benchmark and the result digests share: a regular
// n-gon visited a step at a time (a circle, a star) and n thin bars through
// one point.

#include <cmath>

#include "geometry/path_engine.h"

namespace path_bench {

using namespace UPathEngine;

// The vertices of a regular n-gon visited `step` at a time, the even ones at
// radius and the odd ones at oddRadius.
inline void AddPolygonStepping(EnginePath* path, int vertices, int step, double radius, double oddRadius) {
    for (int i = 0; i < vertices; ++i) {
        const double angle = 2 * M_PI * double(i) * step / vertices, r = i % 2 == 0 ? radius : oddRadius;
        const float x = float(r * std::cos(angle)), y = float(r * std::sin(angle));
        if (i == 0)
            MoveTo(path, x, y);
        else
            LineTo(path, x, y);
    }
    ClosePath(path);
}

inline void AddCircle(EnginePath* path, int vertices) { AddPolygonStepping(path, vertices, 1, 1000, 1000); }

inline void AddStar(EnginePath* path, int vertices) { AddPolygonStepping(path, vertices, (vertices - 1) / 2, 100, 100); }

inline void AddBars(EnginePath* path, int bars) {
    for (int i = 0; i < bars; ++i) {
        const double angle = M_PI * i / bars;
        const double ux = std::cos(angle) * 100, uy = std::sin(angle) * 100;
        const double vx = -std::sin(angle) * 2.5, vy = std::cos(angle) * 2.5;
        MoveTo(path, float(-ux - vx), float(-uy - vy));
        LineTo(path, float(ux - vx), float(uy - vy));
        LineTo(path, float(ux + vx), float(uy + vy));
        LineTo(path, float(-ux + vx), float(-uy + vy));
        ClosePath(path);
    }
}

}  // namespace path_bench
