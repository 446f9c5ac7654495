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

// Set once the pool has been destroyed: storage freed by static objects
// destroyed after it (or while the library is unloaded) is freed directly.
constinit bool sClosed = false;

struct Pool {
    struct Entry {
        void* block;
        size_t bytes;
    };
    std::mutex lock;
    Entry entries[kCapacityBytes / kMinBytes] = {};
    size_t count = 0;
    size_t heldBytes = 0;

    // Frees what is kept; the caller holds the lock.
    void FreeAll() noexcept {
        for (size_t i = 0; i < count; ++i) {
            LARKSPIRE_UNPOISON(entries[i].block, entries[i].bytes);
            ::operator delete(entries[i].block);
        }
        count = 0;
        heldBytes = 0;
    }
    ~Pool() {
        std::lock_guard<std::mutex> guard(lock);
        FreeAll();
        sClosed = true;
    }
};

// Constant-initialised, so it is destroyed after every object of dynamic
// initialisation that may free storage into it.
constinit Pool sPool;

Pool& ThePool() { return sPool; }

}  // namespace

void* Take(size_t bytes) noexcept {
    if (bytes < kMinBytes || sClosed)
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
    if (block == nullptr || bytes < kMinBytes || sClosed)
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
    if (sClosed)
        return;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.FreeAll();
}

size_t HeldBytes() noexcept {
    if (sClosed)
        return 0;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.heldBytes;
}

}  // namespace UPixelBlockPool
