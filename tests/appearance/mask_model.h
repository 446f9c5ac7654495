#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "appearance/shadow_model.h"
#include "framework/geometry/geometry_types.h"
#include "raster/blend_pixel_evaluator.h"

// 8-bit planes with bounds, and the selection and set operations written
// from their rules in plain loops: 0 outside a plane, the tent blur growing
// the bounds by the radius, thresholds per value. Nothing here calls the
// mask code.
namespace UMaskModel {

struct Plane {
    IRect bounds{};
    std::vector<uint8_t> values;
    int32_t Width() const { return bounds.right - bounds.left; }
    int32_t Height() const { return bounds.bottom - bounds.top; }
    uint8_t At(int32_t x, int32_t y) const {
        if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom)
            return 0;
        return values[size_t(y - bounds.top) * size_t(Width()) + size_t(x - bounds.left)];
    }
};

inline Plane Filled(const IRect& bounds, uint8_t value) {
    Plane p{bounds, {}};
    p.values.assign(size_t(p.Width()) * size_t(p.Height()), value);
    return p;
}

inline Plane Blur(const Plane& in, int32_t r) {
    r = std::clamp(r, 0, 1024);
    Plane out{{in.bounds.left - r, in.bounds.top - r, in.bounds.right + r, in.bounds.bottom + r}, {}};
    out.values = UShadowModel::TentBlur(in.values, in.Width(), in.Height(), r);
    return out;
}

template <class Rule>
Plane Cut(Plane p, Rule rule) {
    for (uint8_t& v : p.values)
        v = rule(v) ? 255 : 0;
    return p;
}

// Modes 1 (contract), 4 (hard border) and 5 (threshold) of the selection
// change, for a plane whose edge setting is none.
inline Plane ModifySelection(const Plane& in, int32_t amount, int mode, uint8_t tol) {
    if (mode == 5)
        return Cut(in, [&](uint8_t v) { return v > tol; });
    if (mode == 1)
        return Cut(Blur(in, std::max(amount, 1)), [&](uint8_t v) { return v >= 255 - tol; });
    const int32_t r = std::max(int32_t(0.6 * amount), 1);
    return Cut(Blur(in, r), [&](uint8_t v) { return v >= tol && v <= 255 - tol; });
}

template <class Op>
Plane Combine(const Plane& a, const Plane& b, Op op) {
    const IRect u{std::min(a.bounds.left, b.bounds.left), std::min(a.bounds.top, b.bounds.top),
                  std::max(a.bounds.right, b.bounds.right), std::max(a.bounds.bottom, b.bounds.bottom)};
    Plane out = Filled(u, 0);
    for (int32_t y = u.top; y < u.bottom; ++y)
        for (int32_t x = u.left; x < u.right; ++x)
            out.values[size_t(y - u.top) * size_t(out.Width()) + size_t(x - u.left)] =
                uint8_t(op(uint32_t(a.At(x, y)), uint32_t(b.At(x, y))));
    return out;
}

inline Plane Intersect(const Plane& a, const Plane& b) {
    return Combine(a, b, [](uint32_t x, uint32_t y) { return UBlendModel::Mul8(x, y); });
}

inline Plane Subtract(const Plane& a, const Plane& b) {
    return Combine(a, b, [](uint32_t x, uint32_t y) { return x > y ? x - y : 0u; });
}

inline Plane Moved(Plane p, int32_t dx, int32_t dy) {
    p.bounds = {p.bounds.left + dx, p.bounds.top + dy, p.bounds.right + dx, p.bounds.bottom + dy};
    return p;
}

// One constant-colour fill of a pixel through a mask value.
inline uint32_t Fill(uint32_t pixel, uint32_t colour, uint8_t mode, uint8_t mask) {
    UBlendModel::PixelCase c;
    c.mode = mode;
    c.constantSource = true;
    c.hasMask = true;
    c.source = colour;
    c.destination = pixel;
    c.mask = mask;
    return UBlendModel::Evaluate(c);
}

// A pixel drawn over another at full opacity, normal mode.
inline uint32_t Draw(uint32_t pixel, uint32_t source) {
    UBlendModel::PixelCase c;
    c.source = source;
    c.destination = pixel;
    return UBlendModel::Evaluate(c);
}

}  // namespace UMaskModel
