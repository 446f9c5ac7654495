#pragma once

#include <cstddef>

// Freed pixel blocks kept for the next allocation of the same size. The C
// library hands blocks of a tile's size back to the system when they are
// freed, and every new one then faults its pages in afresh: a filter into a
// fresh copy of a picture spent most of its time there. Only blocks of at
// least kMinBytes are kept, at most kCapacityBytes together, until the
// library is unloaded or the process ends. Safe to call from any thread.
namespace UPixelBlockPool {

constexpr size_t kMinBytes = size_t(64) << 10;
constexpr size_t kCapacityBytes = size_t(64) << 20;

// A kept block of exactly bytes, taken out of the pool, or null.
void* Take(size_t bytes) noexcept;
// Keeps block (allocated by ::operator new with this size) and returns true,
// or returns false and leaves freeing it to the caller when it is too small
// or the pool is full.
bool Give(void* block, size_t bytes) noexcept;
// Frees every kept block.
void ReleaseAll() noexcept;
// Bytes held.
size_t HeldBytes() noexcept;

}  // namespace UPixelBlockPool
