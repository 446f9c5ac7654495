#pragma once

#include <cstdint>

// Plain brute-force references for the palette tests.
namespace palette_test {

inline long Distance(uint32_t a, uint32_t b) {
    long sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const long d = long(a >> shift & 0xFF) - long(b >> shift & 0xFF);
        sum += d * d;
    }
    return sum;
}

// The first entry of least squared RGB distance over the whole palette.
inline int BruteNearest(uint32_t color, const uint32_t* palette, int count) {
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (Distance(color, palette[i]) < Distance(color, palette[best]))
            best = i;
    return best;
}

inline long BruteNearestDistance(uint32_t color, const uint32_t* palette, int count) {
    return Distance(color, palette[BruteNearest(color, palette, count)]);
}

}  // namespace palette_test
