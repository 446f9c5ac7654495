#pragma once

#include <cstdint>
#include <vector>

#include "framework/geometry/geometry_types.h"

// The drop shadow's pixels worked from its steps alone, in the plainest
// arithmetic: the silhouette's alpha, a brute-force tent sum along x then y
// (weights r + 1 - |d| over (r + 1)^2, truncated; values outside count 0),
// the offset, and one-pixel blends through the blend tests' model. Nothing
// here calls the effect or the mask code.
namespace UShadowModel {

struct Input {
    IRect bounds;                   // the source image's pixels
    std::vector<uint32_t> pixels;   // row by row over bounds
    uint32_t colour = 0xA5000000;
    int32_t blur = 4;
    int32_t dx = 4, dy = 4;
    bool knockOut = false;
};

struct Output {
    IRect bounds;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const;
};

// The tent blur of a plane of w x h values, out growing by r on every side.
std::vector<uint8_t> TentBlur(const std::vector<uint8_t>& in, int32_t w, int32_t h, int32_t r);

Output Evaluate(const Input& in);

}  // namespace UShadowModel
