#pragma once

#include <cstddef>
#include <cstdint>

// The Adler-32 check value of zlib streams: s1 = 1 + the sum of the bytes,
// s2 = the sum of every s1 after a byte, both modulo 65521, as s2 << 16 |
// s1. Update continues a value over more bytes (start from 1).
namespace UAdler32 {

constexpr uint32_t kStart = 1;

// The definition, a byte at a time.
uint32_t UpdateReference(uint32_t adler, const uint8_t* data, size_t count);

// The same, thirty-two bytes a step where the CPU has AVX2, else sixteen
// where it has SSE2.
uint32_t Update(uint32_t adler, const uint8_t* data, size_t count);
// Sixteen bytes a step whatever the CPU has beyond SSE2 (the reference
// without it), so tests reach the narrower path on every machine.
uint32_t UpdateSse2(uint32_t adler, const uint8_t* data, size_t count);

namespace Detail {
// The most bytes of whole 32-byte steps whose sums stay below 2^32.
constexpr size_t kMaxWideRun = 5536;
// s1 and s2 over whole steps of 32 bytes, at most kMaxWideRun bytes, with
// AVX2 (x86-64 only; only where HasAvx2).
void SumWideSteps(uint32_t& s1, uint32_t& s2, const uint8_t* data, size_t steps);
bool HasAvx2() noexcept;
}  // namespace Detail

}  // namespace UAdler32
