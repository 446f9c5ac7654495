#pragma once

// The picture the raster and filter benchmarks blur: 4000 x 3000,
// photograph-like (smooth colour ramps, mostly opaque, with transparent and
// noisy patches), built once.

#include <cstdint>
#include <random>
#include <vector>

namespace UBenchPicture {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

inline const std::vector<uint32_t>& Photo() {
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(static_cast<size_t>(kPixels));
        std::mt19937 random(5);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t noise = random() & 15;
                const uint32_t alpha = (x / 500 + y / 500) % 5 == 0 ? 0 : 255;
                p[size_t(y) * kWidth + x] = alpha << 24 | ((x / 16 + noise) & 0xFF) << 16 |
                                            ((y / 12 + noise) & 0xFF) << 8 | ((x + y) / 28 & 0xFF);
            }
        return p;
    }();
    return pixels;
}

}  // namespace UBenchPicture
