#include "appearance/pattern_tiling.h"

#include <cmath>

namespace UPattern {

int32_t TileIndex(double offset, int32_t size) {
    if (size <= 1 || !std::isfinite(offset))
        return 0;
    // The remainder in doubles: exact for integers, and no conversion of a
    // far offset can overflow.
    double index = std::fmod(std::floor(offset), double(size));
    if (index < 0.0)
        index += double(size);
    return index >= double(size) ? size - 1 : int32_t(index);
}

}  // namespace UPattern
