#pragma once

#include <cstddef>
#include <cstdint>

// Small blocks freed lately, kept for the next allocation of their size
// class. Library objects come and go in great numbers (a document being read
// makes and drops points, lists and dictionaries by the hundred thousand);
// taking a kept block spares the general allocator's work for each. Blocks
// are 16-byte multiples up to kMaxBlockBytes; larger requests go straight to
// the general allocator. At most kKeptPerClass blocks of a class are kept,
// the rest are freed, so what the cache holds stays bounded. Like the
// objects' reference counts, the cache is used by one thread at a time.
namespace UBlockCache {

inline constexpr size_t kMaxBlockBytes = 128;
inline constexpr uint32_t kKeptPerClass = 1024;

// A block of at least bytes, aligned as malloc aligns; null when memory is
// short.
void* Allocate(size_t bytes) noexcept;
// Takes back a block Allocate gave for the same byte count; null does
// nothing.
void Release(void* block, size_t bytes) noexcept;
// Frees a block Allocate gave, whatever its byte count, without keeping it.
void ReleaseAnySize(void* block) noexcept;
// Blocks of the byte count's class now kept (0 above kMaxBlockBytes).
uint32_t GetKeptCount(size_t bytes) noexcept;
// Frees every kept block.
void Trim() noexcept;

}  // namespace UBlockCache
