#include "framework/core/block_cache.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A kept block stays poisoned, so a use after its object died is still
// reported.
#define LARKSPIRE_POISON(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define LARKSPIRE_UNPOISON(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define LARKSPIRE_POISON(block, bytes) ((void)(block), (void)(bytes))
#define LARKSPIRE_UNPOISON(block, bytes) ((void)(block), (void)(bytes))
#endif

namespace {

constexpr size_t kClassBytes = 16;
constexpr size_t kClassCount = UBlockCache::kMaxBlockBytes / kClassBytes;

struct CKeptBlock {
    CKeptBlock* next;
};

struct CKeptList {
    CKeptBlock* head;
    uint32_t count;
};

// Plain data with no destructor: objects released by other statics' destructors
// at exit still find it.
constinit CKeptList gKept[kClassCount] = {};

// Classes hold sizes (16 c, 16 (c + 1)]; 0 bytes shares the first.
inline size_t ClassOf(size_t bytes) noexcept { return bytes == 0 ? 0 : (bytes - 1) / kClassBytes; }

}  // namespace

void* UBlockCache::Allocate(size_t bytes) noexcept {
    if (bytes > kMaxBlockBytes)
        return std::malloc(bytes);
    const size_t index = ClassOf(bytes);
    CKeptList& list = gKept[index];
    if (CKeptBlock* const block = list.head) {
        LARKSPIRE_UNPOISON(block, (index + 1) * kClassBytes);
        list.head = block->next;
        --list.count;
        return block;
    }
    // Every block of a class has the class's full size, so any request of
    // the class can take it.
    return std::malloc((index + 1) * kClassBytes);
}

void UBlockCache::Release(void* block, size_t bytes) noexcept {
    if (block == nullptr)
        return;
    if (bytes > kMaxBlockBytes) {
        std::free(block);
        return;
    }
    const size_t index = ClassOf(bytes);
    CKeptList& list = gKept[index];
    if (list.count >= kKeptPerClass) {
        std::free(block);
        return;
    }
    auto* const kept = static_cast<CKeptBlock*>(block);
    kept->next = list.head;
    LARKSPIRE_POISON(kept, (index + 1) * kClassBytes);
    list.head = kept;
    ++list.count;
}

void UBlockCache::ReleaseAnySize(void* block) noexcept { std::free(block); }

uint32_t UBlockCache::GetKeptCount(size_t bytes) noexcept {
    return bytes > kMaxBlockBytes ? 0 : gKept[ClassOf(bytes)].count;
}

void UBlockCache::Trim() noexcept {
    for (size_t index = 0; index < kClassCount; ++index) {
        CKeptList& list = gKept[index];
        while (CKeptBlock* const block = list.head) {
            LARKSPIRE_UNPOISON(block, (index + 1) * kClassBytes);
            list.head = block->next;
            std::free(block);
        }
        list.count = 0;
    }
}
