#pragma once

#include <cmath>
#include <random>

#include "geometry/path_engine.h"

// A polygon star-shaped about a random centre within 30 of `offset` on both
// axes: `vertices` at even angles, radii drawn from [20, 50] (so concave),
// as the union benchmark's operands are made.
inline void AddStarPolygon(EnginePath* path, std::mt19937& random, int vertices, double offset) {
    std::uniform_real_distribution<double> radius(20, 50), centre(-30, 30);
    const double cx = centre(random) + offset, cy = centre(random) + offset;
    for (int i = 0; i < vertices; ++i) {
        const double angle = 2 * M_PI * i / vertices, r = radius(random);
        const float x = float(cx + r * std::cos(angle)), y = float(cy + r * std::sin(angle));
        if (i == 0)
            UPathEngine::MoveTo(path, x, y);
        else
            UPathEngine::LineTo(path, x, y);
    }
    UPathEngine::ClosePath(path);
}
