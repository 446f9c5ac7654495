#pragma once

#include <cstdint>

// Counts as documents may store them and what a brush look keeps: the tip
// and dash counts held to the 64 and 3 slots the stroker indexes, 64
// variants at most, a diameter of at least 1.
struct BrushCountCase {
    const char* why;
    uint16_t diameter, tipCount, variantCount;
    uint32_t dashCount;
    uint16_t wantDiameter, wantTips, wantVariants;
    uint32_t wantDashes;
};

inline constexpr BrushCountCase kBrushCountCases[] = {
    {"diameter 0", 0, 1, 15, 0, 1, 1, 15, 0},
    {"tipCount 0", 1, 0, 15, 0, 1, 1, 15, 0},
    {"tipCount 65", 1, 65, 15, 0, 1, 64, 15, 0},
    {"tipCount 65535", 1, 65535, 15, 0, 1, 64, 15, 0},
    {"dashCount 4", 1, 1, 15, 4, 1, 1, 15, 3},
    {"dashCount 0xFFFFFFFF", 1, 1, 15, 0xFFFFFFFF, 1, 1, 15, 3},
    {"variantCount 200", 1, 1, 200, 0, 1, 1, 64, 0},
    {"all in range", 7, 64, 64, 3, 7, 64, 64, 3},
};
