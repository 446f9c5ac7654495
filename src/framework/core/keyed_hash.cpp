#include "framework/core/keyed_hash.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <random>

namespace UKeyedHash {
namespace {

inline uint64_t RotateLeft(uint64_t value, int bits) noexcept { return (value << bits) | (value >> (64 - bits)); }

// The first n bytes (up to 8) as a little-endian number: one load where the
// machine is little-endian.
inline uint64_t LoadLittle(const unsigned char* p, size_t n) noexcept {
    uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, n);
    } else {
        for (size_t i = n; i-- > 0;)
            value = (value << 8) | p[i];
    }
    return value;
}

struct State {
    uint64_t v0, v1, v2, v3;

    void Round() noexcept {
        v0 += v1;
        v1 = RotateLeft(v1, 13);
        v1 ^= v0;
        v0 = RotateLeft(v0, 32);
        v2 += v3;
        v3 = RotateLeft(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = RotateLeft(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = RotateLeft(v1, 17);
        v1 ^= v2;
        v2 = RotateLeft(v2, 32);
    }

    void Absorb(uint64_t word) noexcept {
        v3 ^= word;
        Round();
        Round();
        v0 ^= word;
    }
};

Key DrawKey() noexcept {
    Key key{0x736f6d6570736575ull, 0x646f72616e646f6dull};
    try {
        std::random_device source;
        key.k0 = (uint64_t(source()) << 32) ^ source();
        key.k1 = (uint64_t(source()) << 32) ^ source();
    } catch (...) {
        // No random source: mix in what differs between runs at least.
        key.k0 ^= uint64_t(reinterpret_cast<uintptr_t>(&key));
        key.k1 ^= uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return key;
}

}  // namespace

uint64_t SipHash24(const void* bytes, size_t count, Key key) noexcept {
    State s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
            key.k1 ^ 0x7465646279746573ull};
    const auto* p = static_cast<const unsigned char*>(bytes);
    const size_t whole = count & ~size_t(7);
    for (size_t i = 0; i < whole; i += 8)
        s.Absorb(LoadLittle(p + i, 8));
    // The last word holds the remaining bytes and the length's low byte on top.
    s.Absorb(uint64_t(count & 0xFF) << 56 | LoadLittle(p + whole, count - whole));
    s.v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i)
        s.Round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

const Key& ProcessKey() noexcept {
    static const Key key = DrawKey();
    return key;
}

}  // namespace UKeyedHash
