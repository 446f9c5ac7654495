#include "platform/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/last_error.h"

namespace platform {

// A fixed block keeps its header in the same allocation, right before the
// bytes, so the address leads back to the handle; a movable block keeps its
// bytes apart so they can move while the handle stays.
struct GlobalBlock {
    static constexpr uint32_t kMagic = 0x474D424Bu;  // "GMBK"

    uint32_t magic;
    bool movable;
    int32_t lockCount;
    size_t size;
    size_t capacity;
    unsigned char* bytes;
};

namespace {

constexpr uint32_t kErrorNotLocked = 158;
constexpr size_t kHeaderSize = (sizeof(GlobalBlock) + 15) & ~size_t(15);
// Sizes are 32-bit in every caller; anything larger is a fault upstream.
constexpr size_t kMaxBlockSize = 0xFFFFFFFFu;

GlobalHandle OutOfMemory() {
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
}

bool IsBlock(GlobalHandle block) { return block != nullptr && block->magic == GlobalBlock::kMagic; }

}  // namespace

GlobalHandle GlobalAlloc(uint32_t flags, size_t size) {
    if (size > kMaxBlockSize)
        return OutOfMemory();
    // A zero-size block still gets a byte so its address is a real one.
    const size_t capacity = size == 0 ? 1 : size;
    if ((flags & kGlobalMovable) == 0) {
        auto* raw = static_cast<unsigned char*>(std::calloc(1, kHeaderSize + capacity));
        if (raw == nullptr)
            return OutOfMemory();
        auto* block = new (raw) GlobalBlock{GlobalBlock::kMagic, false, 0, size, capacity, raw + kHeaderSize};
        return block;
    }
    auto* bytes = static_cast<unsigned char*>(std::calloc(1, capacity));
    if (bytes == nullptr)
        return OutOfMemory();
    auto* block = new (std::nothrow) GlobalBlock{GlobalBlock::kMagic, true, 0, size, capacity, bytes};
    if (block == nullptr) {
        std::free(bytes);
        return OutOfMemory();
    }
    return block;
}

void* GlobalLock(GlobalHandle block) {
    if (!IsBlock(block)) {
        SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    ++block->lockCount;
    return block->bytes;
}

bool GlobalUnlock(GlobalHandle block) {
    if (!IsBlock(block) || block->lockCount <= 0) {
        SetLastError(kErrorNotLocked);
        return false;
    }
    --block->lockCount;
    return true;
}

GlobalHandle GlobalReAlloc(GlobalHandle block, size_t size) {
    if (!IsBlock(block)) {
        SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    if (size > kMaxBlockSize)
        return OutOfMemory();
    if (size <= block->capacity) {
        // Shrinking keeps the storage; bytes past the new size read as zero
        // should the block grow again.
        if (size < block->size)
            std::memset(block->bytes + size, 0, block->size - size);
        block->size = size;
        return block;
    }
    if (!block->movable || block->lockCount > 0)
        return OutOfMemory();
    auto* bytes = static_cast<unsigned char*>(std::realloc(block->bytes, size));
    if (bytes == nullptr)
        return OutOfMemory();
    std::memset(bytes + block->size, 0, size - block->size);
    block->bytes = bytes;
    block->size = size;
    block->capacity = size;
    return block;
}

void GlobalFree(GlobalHandle block) {
    if (!IsBlock(block))
        return;
    block->magic = 0;
    if (block->movable) {
        std::free(block->bytes);
        delete block;
    } else {
        block->~GlobalBlock();
        std::free(block);
    }
}

size_t GlobalSize(GlobalHandle block) { return IsBlock(block) ? block->size : 0; }

int32_t GlobalLockCount(GlobalHandle block) { return IsBlock(block) ? block->lockCount : 0; }

GlobalHandle GlobalHandleOf(const void* address) {
    if (address == nullptr)
        return nullptr;
    auto* raw = static_cast<const unsigned char*>(address) - kHeaderSize;
    auto* block = reinterpret_cast<GlobalBlock*>(const_cast<unsigned char*>(raw));
    if (!IsBlock(block) || block->movable || block->bytes != address)
        return nullptr;
    return block;
}

}  // namespace platform
