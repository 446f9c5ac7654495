/*
 * Continues an Adler-32 value one byte at a time, reducing both sums after each byte so neither
 * can overflow.
 */
#include "framework/streams/adler32.h"

namespace UAdler32 {

uint32_t UpdateReference(uint32_t adler, const uint8_t* data, size_t count) {
    constexpr uint32_t kBase = 65521;
    uint32_t s1 = adler & 0xFFFF;
    uint32_t s2 = adler >> 16;
    for (size_t i = 0; i < count; ++i) {
        s1 = (s1 + data[i]) % kBase;
        s2 = (s2 + s1) % kBase;
    }
    return s2 << 16 | s1;
}

}  // namespace UAdler32
