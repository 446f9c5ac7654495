#pragma once

#include <cstdint>

// A 16-byte identifier: a 32-bit field, two 16-bit fields, then eight bytes.
// Compared as four 32-bit words.
struct RkGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};
static_assert(sizeof(RkGuid) == 16);
