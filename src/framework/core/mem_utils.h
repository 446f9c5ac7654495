#pragma once

#include <cstdint>
#include <cstring>

// Memory fills of the pixel code. A count of 0 or less writes nothing.
namespace UMem {

inline void Fill32(uint32_t* destination, uint32_t value, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        destination[i] = value;
}

inline void Fill8(uint8_t* destination, uint8_t value, int64_t count) {
    if (count > 0)
        std::memset(destination, value, size_t(count));
}

}  // namespace UMem
