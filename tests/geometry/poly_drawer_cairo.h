#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/geometry/geometry_types.h"

// The shapes both fills are compared on, and cairo's anti-aliased even-odd
// fill of them: an independent rasteriser measuring true coverage.
namespace UCairoFill {

using Polygon = std::vector<FPoint>;

// Coverage bytes of a w x h A8 surface, row after row.
inline std::vector<uint8_t> Fill(const Polygon& polygon, int32_t width, int32_t height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_move_to(cr, polygon[0].x, polygon[0].y);
    for (size_t i = 1; i < polygon.size(); ++i)
        cairo_line_to(cr, polygon[i].x, polygon[i].y);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> bytes(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bytes[size_t(y) * size_t(width) + size_t(x)] = data[y * stride + x];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return bytes;
}

inline Polygon Circle(double cx, double cy, double radius, int32_t vertices, double wave = 0.0,
                      int32_t waves = 0) {
    Polygon polygon;
    for (int32_t i = 0; i < vertices; ++i) {
        const double angle = 2.0 * M_PI * i / vertices;
        const double r = radius + wave * std::sin(waves * angle);
        polygon.push_back({float(cx + r * std::cos(angle)), float(cy + r * std::sin(angle))});
    }
    return polygon;
}

// A star of the given points drawn as one self-crossing line (every second
// tip), so its centre is covered twice.
inline Polygon Star(double cx, double cy, double radius, int32_t tips) {
    Polygon polygon;
    for (int32_t i = 0; i < tips; ++i) {
        const double angle = -M_PI / 2 + 2.0 * M_PI * ((2 * i) % tips) / tips;
        polygon.push_back({float(cx + radius * std::cos(angle)), float(cy + radius * std::sin(angle))});
    }
    return polygon;
}

}  // namespace UCairoFill
