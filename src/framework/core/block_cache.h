#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

// Small blocks freed lately, kept for the next allocation of their size
// class. Library objects come and go in great numbers (a document being read
// makes and drops points, lists and dictionaries by the hundred thousand);
// taking a kept block spares the general allocator's work for each. Blocks
// are 16-byte multiples up to kMaxBlockBytes, all from the global operator
// new; larger requests go straight to it. At most kKeptPerClass blocks of a
// class are kept, the rest are freed, so what the cache holds stays bounded;
// when the library is unloaded every kept block is freed.
// Like the objects' reference counts, the cache is used by one thread at a
// time.
namespace UBlockCache {

inline constexpr size_t kMaxBlockBytes = 128;
inline constexpr uint32_t kKeptPerClass = 1024;

namespace Detail {

inline constexpr size_t kClassBytes = 16;
inline constexpr size_t kClassCount = kMaxBlockBytes / kClassBytes;

// The kept blocks of one class, last kept on top. Their addresses stay out
// of the blocks themselves, so a kept block can be poisoned whole and the
// leak checker still sees every one.
struct CKeptList {
    uint32_t count;
    void* blocks[kKeptPerClass];
};

// Plain data with no destructor: objects released by other statics'
// destructors at exit still find it.
extern constinit CKeptList gKept[kClassCount];
// Blocks a class may keep: kKeptPerClass until the library is unloaded (or
// the program ends), 0 after, when every block is freed at once.
extern constinit uint32_t gKeptLimit;

// Classes hold sizes (16 c, 16 (c + 1)]; 0 bytes shares the first.
inline size_t ClassOf(size_t bytes) noexcept { return bytes == 0 ? 0 : (bytes - 1) / kClassBytes; }

// A kept block stays poisoned in the sanitizer build, so a use after its
// object died is still reported.
inline void Poison(void* block, size_t index) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, (index + 1) * kClassBytes);
#else
    (void)block;
    (void)index;
#endif
}
inline void Unpoison(void* block, size_t index) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, (index + 1) * kClassBytes);
#else
    (void)block;
    (void)index;
#endif
}

void* AllocateFresh(size_t bytes) noexcept;
void FreeBlock(void* block) noexcept;

}  // namespace Detail

// A block of at least bytes, aligned as operator new aligns; null when
// memory is short.
inline void* Allocate(size_t bytes) noexcept {
    if (bytes <= kMaxBlockBytes) {
        const size_t index = Detail::ClassOf(bytes);
        Detail::CKeptList& list = Detail::gKept[index];
        if (list.count != 0) {
            void* const block = list.blocks[--list.count];
            Detail::Unpoison(block, index);
            return block;
        }
    }
    return Detail::AllocateFresh(bytes);
}

// Takes back a block Allocate gave for the same byte count; null does
// nothing.
inline void Release(void* block, size_t bytes) noexcept {
    if (block == nullptr)
        return;
#if defined(__SANITIZE_ADDRESS__)
    // A kept block is poisoned: releasing it again would hand it to two
    // owners later, where the sanitizer could no longer tell.
    if (bytes <= kMaxBlockBytes && __asan_address_is_poisoned(block))
        __builtin_trap();
#endif
    if (bytes <= kMaxBlockBytes) {
        const size_t index = Detail::ClassOf(bytes);
        Detail::CKeptList& list = Detail::gKept[index];
        if (list.count < Detail::gKeptLimit) {
            Detail::Poison(block, index);
            list.blocks[list.count++] = block;
            return;
        }
    }
    Detail::FreeBlock(block);
}

// Allocate, throwing std::bad_alloc when memory is short.
inline void* AllocateOrThrow(size_t bytes) {
    void* const block = Allocate(bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

// Frees a block Allocate gave, whatever its byte count, without keeping it.
inline void ReleaseAnySize(void* block) noexcept { Detail::FreeBlock(block); }
// Blocks of the byte count's class now kept (0 above kMaxBlockBytes).
uint32_t GetKeptCount(size_t bytes) noexcept;
// Frees every kept block.
void Trim() noexcept;

}  // namespace UBlockCache

// A standard allocator over the block cache, for the small arrays of lists
// and dictionaries. Failure throws std::bad_alloc, as the default one does.
template <class T>
class TBlockCacheAllocator {
public:
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    TBlockCacheAllocator() noexcept = default;
    template <class U>
    TBlockCacheAllocator(const TBlockCacheAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(UBlockCache::AllocateOrThrow(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) noexcept { UBlockCache::Release(block, n * sizeof(T)); }

    template <class U>
    bool operator==(const TBlockCacheAllocator<U>&) const noexcept {
        return true;
    }
};
