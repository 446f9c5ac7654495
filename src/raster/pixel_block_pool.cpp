#include "raster/pixel_block_pool.h"

#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A kept block stays poisoned, so a use after its free is still reported.
#define LARKSPIRE_POISON(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define LARKSPIRE_UNPOISON(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define LARKSPIRE_POISON(block, bytes) ((void)(block), (void)(bytes))
#define LARKSPIRE_UNPOISON(block, bytes) ((void)(block), (void)(bytes))
#endif

namespace UPixelBlockPool {

namespace {

struct Pool {
    struct Entry {
        void* block;
        size_t bytes;
    };
    std::mutex lock;
    Entry entries[kCapacityBytes / kMinBytes];
    size_t count = 0;
    size_t heldBytes = 0;
};

// Never destroyed: storage freed by other static objects at exit still finds
// it. What it holds stays reachable through it.
Pool& ThePool() {
    static Pool* const pool = new Pool;
    return *pool;
}

}  // namespace

void* Take(size_t bytes) noexcept {
    if (bytes < kMinBytes)
        return nullptr;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    for (size_t i = pool.count; i-- > 0;) {
        if (pool.entries[i].bytes != bytes)
            continue;
        void* block = pool.entries[i].block;
        pool.entries[i] = pool.entries[--pool.count];
        pool.heldBytes -= bytes;
        LARKSPIRE_UNPOISON(block, bytes);
        return block;
    }
    return nullptr;
}

bool Give(void* block, size_t bytes) noexcept {
    if (block == nullptr || bytes < kMinBytes)
        return false;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (bytes > kCapacityBytes - pool.heldBytes)
        return false;
    LARKSPIRE_POISON(block, bytes);
    pool.entries[pool.count++] = {block, bytes};
    pool.heldBytes += bytes;
    return true;
}

void ReleaseAll() noexcept {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    for (size_t i = 0; i < pool.count; ++i) {
        LARKSPIRE_UNPOISON(pool.entries[i].block, pool.entries[i].bytes);
        ::operator delete(pool.entries[i].block);
    }
    pool.count = 0;
    pool.heldBytes = 0;
}

size_t HeldBytes() noexcept {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.heldBytes;
}

}  // namespace UPixelBlockPool
