#pragma once

#include <cstddef>
#include <cstdint>

// Heap blocks with a lock count, standing in for Win32 global memory. A
// movable block may move when it is resized; its address is valid only while
// it is locked. A fixed block never moves and its handle can be found again
// from its address. New bytes (at allocation and when a block grows) are
// always zero, so no stale heap contents can leak through a block.
// Failures return null or false and set the last error (8 for memory).
namespace platform {

struct GlobalBlock;
using GlobalHandle = GlobalBlock*;

constexpr uint32_t kGlobalFixed = 0;
constexpr uint32_t kGlobalMovable = 2;

GlobalHandle GlobalAlloc(uint32_t flags, size_t size);
// The block's address with its lock count raised; null for a null handle.
void* GlobalLock(GlobalHandle block);
// Lowers the lock count; false when it was not locked.
bool GlobalUnlock(GlobalHandle block);
// A block that is locked cannot move, so resizing it fails with 8 unless the
// size stays within what it already has. Returns the handle (unchanged) or
// null.
GlobalHandle GlobalReAlloc(GlobalHandle block, size_t size);
// Frees the block whatever its lock count; null does nothing.
void GlobalFree(GlobalHandle block);
size_t GlobalSize(GlobalHandle block);
int32_t GlobalLockCount(GlobalHandle block);
// The fixed block behind an address that GlobalLock gave for it. Only our
// own fixed-block addresses may be passed; null gives null.
GlobalHandle GlobalHandleOf(const void* address);

}  // namespace platform
