#pragma once

#include <cstdint>
#include <vector>

#include "raster/mask.h"

// Every value of a mask, row-major over its bounds.
inline std::vector<uint8_t> ValuesOf(const CDbMask& mask) {
    const IRect b = mask.GetBounds();
    std::vector<uint8_t> values(size_t(b.right - b.left) * size_t(b.bottom - b.top));
    mask.GetValues(b, values.data(), uint32_t(b.right - b.left));
    return values;
}
