/*
 * Turns the machine's last-level cache size into the byte count above which FillStoresFor picks
 * streaming stores.
 */
#include "framework/core/mem_utils.h"

#include "platform/cpu_caches.h"

namespace UMem {

namespace {

constexpr uint64_t kAssumedLastLevelCacheBytes = uint64_t(32) << 20;
// Smaller figures are not a last-level cache (a misread description).
constexpr uint64_t kSmallestLastLevelCacheBytes = uint64_t(256) << 10;

}  // namespace

uint64_t StreamingFillBytesFor(uint64_t lastLevelCacheBytes) {
    const uint64_t cache = lastLevelCacheBytes >= kSmallestLastLevelCacheBytes ? lastLevelCacheBytes
                                                                               : kAssumedLastLevelCacheBytes;
    // Dividing first cannot overflow. 32 MB gives 24 MB; a reported 128 KB also gives 24 MB,
    // through the assumed size.
    return cache / 4 * 3;
}

uint64_t StreamingFillBytes() {
    static const uint64_t threshold = StreamingFillBytesFor(platform::LastLevelCacheBytes());
    return threshold;
}

}  // namespace UMem
