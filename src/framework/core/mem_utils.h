#pragma once

#include <cstdint>
#include <cstring>

// Memory fills of the pixel code. A count of 0 or less writes nothing.
namespace UMem {

// Runs from this many words go to the string store: it writes whole cache
// lines without reading them first, as memset does, but its start-up costs
// more than that saves on shorter runs (a tile row of 500 words fills in
// about half the time with vector stores).
constexpr int64_t kFill32StringStoreWords = 1024;

// One byte repeated goes to memset; other values are stored 32 bytes a
// step (the plain loop stays one word a store at -O2).
inline void Fill32(uint32_t* destination, uint32_t value, int64_t count) {
    if (count <= 0)
        return;
    if (value == (value & 0xFF) * 0x01010101u) {
        std::memset(destination, int(value & 0xFF), size_t(count) * 4);
        return;
    }
#if defined(__x86_64__)
    if (count >= kFill32StringStoreWords) {
        void* to = destination;
        size_t words = size_t(count);
        __asm__ volatile("rep stosl" : "+D"(to), "+c"(words) : "a"(value) : "memory");
        return;
    }
#endif
    typedef uint32_t Words4 __attribute__((vector_size(16)));
    const Words4 words = {value, value, value, value};
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::memcpy(destination + i, &words, 16);
        std::memcpy(destination + i + 4, &words, 16);
    }
    for (; i < count; ++i)
        destination[i] = value;
}

inline void Fill8(uint8_t* destination, uint8_t value, int64_t count) {
    if (count > 0)
        std::memset(destination, value, size_t(count));
}

}  // namespace UMem
