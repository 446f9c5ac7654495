#include "raster/motion_blur.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/core/errors.h"

namespace {

// angle mod 360 in 0 .. 359, negative angles counted up from 360.
int32_t NormalisedAngle(int32_t angle) {
    const int32_t rest = angle % 360;
    return rest < 0 ? rest + 360 : rest;
}

// trunc(k cos theta) or trunc(k sin theta) as of the exact angle: at 30, 60
// and their mirrors k cos or k sin is a whole number for even k, which the
// double misses by an ulp to either side, so values that near one count as
// it.
int64_t StepOffset(double offset) {
    const double whole = std::round(offset);
    return int64_t(std::abs(offset - whole) < 1e-9 ? whole : std::trunc(offset));
}

}  // namespace

void MotionBlurBlock(const uint32_t* in, uint32_t* out, int32_t width, int32_t height, int32_t angle,
                     double distance) {
    if (std::isnan(distance) || width < 0 || height < 0)
        throw EBadParam();
    const size_t count = size_t(width) * size_t(height);
    if (distance < 0) {
        std::copy(in, in + count, out);
        return;
    }
    const double theta = NormalisedAngle(angle) * (1.0 / 360.0) * (2.0 * std::numbers::pi);
    const double cosine = std::cos(theta), sine = std::sin(theta);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Samples leave the block within 1.5 * (width + height) steps,
            // so an infinite distance ends too.
            uint64_t sums[4] = {0, 0, 0, 0};
            uint64_t samples = 0;
            for (int64_t k = 0; double(k) <= distance; ++k) {
                const int64_t sx = x + StepOffset(double(k) * cosine);
                const int64_t sy = y - StepOffset(double(k) * sine);
                if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                    break;
                const uint32_t pixel = in[size_t(sy) * size_t(width) + size_t(sx)];
                ++samples;
                if (pixel >> 24 == 0)
                    continue;
                for (int c = 0; c < 4; ++c)
                    sums[c] += (pixel >> (24 - 8 * c)) & 0xFF;
            }
            uint32_t result = 0;
            for (int c = 0; c < 4; ++c)
                result |= uint32_t(std::min<uint64_t>(sums[c] / samples, 255)) << (24 - 8 * c);
            out[size_t(y) * size_t(width) + size_t(x)] = result;
        }
}
