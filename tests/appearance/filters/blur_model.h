#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "framework/geometry/geometry_types.h"

// The blur filters' pixels worked from their steps alone, in the plainest
// arithmetic (brute-force neighbourhoods with clamped coordinates, Gaussian
// weights straight from exp in doubles, the average by its definition).
// Nothing here calls the filters, the convolution engine or the raster
// Gaussian.
namespace UBlurModel {

struct Picture {
    IRect bounds;
    std::vector<uint32_t> pixels;  // row by row over bounds
    uint32_t At(int32_t x, int32_t y) const;
    uint32_t& At(int32_t x, int32_t y);
};

// Random straight-alpha pixels: a third opaque, a third transparent (with
// random colour, which the convolution counts), the rest partial.
Picture RandomPicture(const IRect& bounds, std::mt19937& random);

// The n x n convolution over rect (inside bounds): each channel
// clamp(trunc(sum k c / divisor) - offset, 0, 255), neighbours clamped to
// the edge; pixels outside rect keep the source.
Picture Convolve(const Picture& source, const IRect& rect, const std::vector<int32_t>& kernel, int32_t n,
                 int32_t divisor, int32_t offset, bool withAlpha);

// The separable Gaussian of sigma over P = rect cut to the bounds, grown by
// ceil(3 sigma) and cut again: rows then columns, windows cut to P, weights
// exp(-d^2 / (2 sigma^2)), alpha over the window, colour over the window's
// pixels of alpha > 0 (0 when none), each rounded half up.
Picture Gaussian(const Picture& source, const IRect& rect, double sigma);

// The fill of the largest radii: over the box of the pixels whose alpha
// exceeds threshold, every pixel becomes the alpha-weighted average colour
// (each channel sum(c a) / sum(a), truncated) made opaque.
Picture AverageFill(const Picture& source, uint8_t threshold);

}  // namespace UBlurModel
