#include "geometry/coverage_kernels.h"

#include <cstring>

namespace {

// bytes[i] += value, wrapping. Sixty-four bytes at a time, then sixteen and
// eight: interiors are long.
void ReferenceAddToBytes(uint8_t* bytes, int64_t count, uint8_t value) {
    int64_t x = 0;
    if (count >= 16) {
        typedef uint8_t Bytes16 __attribute__((vector_size(16)));
        // One broadcast, not sixteen lane inserts.
        const Bytes16 addend = Bytes16{} + value;
        for (; x + 64 <= count; x += 64) {
            Bytes16 b0, b1, b2, b3;
            std::memcpy(&b0, bytes + x, 16);
            std::memcpy(&b1, bytes + x + 16, 16);
            std::memcpy(&b2, bytes + x + 32, 16);
            std::memcpy(&b3, bytes + x + 48, 16);
            b0 += addend;
            b1 += addend;
            b2 += addend;
            b3 += addend;
            std::memcpy(bytes + x, &b0, 16);
            std::memcpy(bytes + x + 16, &b1, 16);
            std::memcpy(bytes + x + 32, &b2, 16);
            std::memcpy(bytes + x + 48, &b3, 16);
        }
        for (; x + 16 <= count; x += 16) {
            Bytes16 b;
            std::memcpy(&b, bytes + x, 16);
            b += addend;
            std::memcpy(bytes + x, &b, 16);
        }
    }
    if (count - x >= 8) {
        // Eight lanes in one word: the low seven bits of each byte add
        // without carrying out of it, the top bit by exclusive or.
        constexpr uint64_t kHigh = 0x8080808080808080u;
        const uint64_t addend = uint64_t(value) * 0x0101010101010101u;
        uint64_t word;
        std::memcpy(&word, bytes + x, 8);
        word = ((word & ~kHigh) + (addend & ~kHigh)) ^ ((word ^ addend) & kHigh);
        std::memcpy(bytes + x, &word, 8);
        x += 8;
    }
    for (; x < count; ++x)
        bytes[x] = uint8_t(bytes[x] + value);
}

}  // namespace

void FillReferenceCoverageKernels(UCoverageKernels& table) { table.addToBytes = ReferenceAddToBytes; }
