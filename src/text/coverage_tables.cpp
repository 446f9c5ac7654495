/*
 * Holds the ready-made coverage ramps and bit counts, and computes a ramp for other factors from a
 * cubic curve with two adjustable inner levels.
 */
#include "text/coverage_tables.h"

#include <algorithm>
#include <cmath>

namespace UTextCoverage {

const uint8_t kLinear[17] = {255, 240, 224, 208, 192, 176, 160, 144, 128, 112, 96, 80, 64, 48, 32, 16, 0};
const uint8_t kCurve[17] = {255, 255, 248, 238, 216, 194, 167, 150, 128, 106, 84, 62, 40, 18, 8, 0, 0};
const uint8_t kNibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Each quarter of the bytes repeats the one before with 0, 1, 1 or 2 more.
const uint8_t kByteBits[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
};

std::vector<uint8_t> MakeCubicTable(int32_t factor, int32_t level1, int32_t level2) {
    const int32_t n = factor * factor;
    std::vector<uint8_t> table(size_t(n) + 1);
    for (int32_t k = 0; k <= n; ++k) {
        const double t = double(k) / n;
        const double u = 1.0 - t;
        // At factor 4 with levels 192 and 64, k = 8 gives 31.875 + 72 + 24 = 127.875, stored as
        // 127.
        const double value = 255.0 * u * u * u + 3.0 * level1 * u * u * t + 3.0 * level2 * u * t * t;
        // Held to the range before the cast, since converting a double outside it to uint8_t is
        // undefined.
        table[size_t(k)] = uint8_t(std::clamp(std::trunc(value), 0.0, 255.0));
    }
    return table;
}

}  // namespace UTextCoverage
