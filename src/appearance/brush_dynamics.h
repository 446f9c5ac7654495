#pragma once

#include <cstdint>

// The generator behind every brush variation: Park-Miller with multiplier
// 48271 and modulus 2^31 - 1 by Schrage's method (44488 = m div a, 3399 =
// m mod a); a result of 0 or below gets 2^31 - 1 added. Seeds come from the
// path, so a path renders the same way every time. 0 and 2^31 - 1 both lead
// to 2^31 - 1, which stays there; strokes drawn from those seeds vary by a
// constant, as stored artwork was drawn.
namespace UBrushRandom {

constexpr int32_t kModulus = 2147483647;

constexpr int32_t Next(int32_t seed) {
    const int64_t s = seed;
    int64_t next = 48271 * (s % 44488) - 3399 * (s / 44488);
    if (next <= 0)
        next += kModulus;
    return int32_t(next);
}

}  // namespace UBrushRandom

namespace UBrushAmounts {

// A per-mille field as a byte; values from a document above 1000 are read
// as 1000, so the byte never wraps.
constexpr int32_t PerMilleByte(uint32_t perMille) { return int32_t((perMille < 1000 ? perMille : 1000) * 255 / 1000); }

}  // namespace UBrushAmounts
