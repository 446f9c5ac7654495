#pragma once

#include <cstddef>
#include <cstdint>

// SipHash-2-4: a keyed hash, so texts that collide under one key do not under
// another. The interning tables hash with a key drawn once per process, which
// keeps a crafted file from piling its names into one chain.
namespace UKeyedHash {

struct Key {
    uint64_t k0;
    uint64_t k1;
};

// The 64-bit SipHash-2-4 of the bytes under the key.
uint64_t SipHash24(const void* bytes, size_t count, Key key) noexcept;

// The key of this process, drawn from the system's random source on first use.
const Key& ProcessKey() noexcept;

// SipHash-2-4 under the process key.
inline uint64_t Hash(const void* bytes, size_t count) noexcept { return SipHash24(bytes, count, ProcessKey()); }

}  // namespace UKeyedHash
