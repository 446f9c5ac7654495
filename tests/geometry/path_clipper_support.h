#pragma once

#include <polyclipping/clipper.hpp>

#include <cmath>

// The area Clipper gives for a boolean of two sets of integer polygons,
// scaled down by `scale` in each direction.
inline double ClipperResultArea(const ClipperLib::Paths& a, const ClipperLib::Paths& b, ClipperLib::ClipType type,
                                ClipperLib::PolyFillType fill, double scale) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(a, ClipperLib::ptSubject, true);
    if (!b.empty())
        clipper.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    clipper.Execute(type, solution, fill, fill);
    double area = 0;
    for (const auto& path : solution)
        area += ClipperLib::Area(path);
    return std::fabs(area) / (scale * scale);
}
