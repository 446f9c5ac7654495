#pragma once

#include <cstdint>
#include <vector>

#include "appearance/bevel_effect.h"
#include "framework/geometry/geometry_types.h"

// A plain evaluation of the bevel family's drawing, written from its
// description step by step in doubles and whole grids, sharing nothing with
// the effect's code but the framework's integer arctangent, its rounding and
// the mask blur.
namespace UBevelModel {

struct SCell {
    int distance = 0;
    int dx = 0, dy = 0;
    int angle = 0;
};

// The map of a (w x h) straight-alpha pixel grid, one cell wider each side.
struct SMap {
    int width = 0, height = 0;
    bool outward = false;
    std::vector<SCell> cells;
    SCell& At(int c, int r) { return cells[size_t(r) * width + c]; }
};

constexpr int kUnreached = 32766;
constexpr int kExcluded = 32767;

SMap Classify(const std::vector<uint32_t>& pixels, int w, int h, bool outward, double threshold, bool bisect);
void Propagate(SMap& map, int reach, bool angles, bool bisect);
void Smooth(SMap& map, int radius);
int AngleByte(bool outward, int degrees);

// The result pixels over the affected rectangle (returned in rect).
std::vector<uint32_t> Draw(const CDbBevelEffect::SParams& p, const std::vector<uint32_t>& source,
                           const IRect& sourceRect, IRect& rect);

// The exact distance from each cell to the nearest edge cell of the
// classified map (brute force); -1 for markers and edge cells.
std::vector<double> ExactDistances(const SMap& classified);

}  // namespace UBevelModel
