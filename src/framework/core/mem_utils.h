#pragma once

#include <cstdint>
#include <cstring>

// Memory fills of the pixel code. A count of 0 or less writes nothing.
namespace UMem {

// Runs from this many words go to the string store: it writes whole cache
// lines without reading them first, as memset does, but its start-up costs
// more than that saves on shorter runs (a tile row of 500 words fills in
// about half the time with vector stores).
constexpr int64_t kFill32StringStoreWords = 1024;

// One byte repeated goes to memset; other values are stored 32 bytes a
// step (the plain loop stays one word a store at -O2).
inline void Fill32(uint32_t* destination, uint32_t value, int64_t count) {
    if (count <= 0)
        return;
    if (value == (value & 0xFF) * 0x01010101u) {
        std::memset(destination, int(value & 0xFF), size_t(count) * 4);
        return;
    }
#if defined(__x86_64__)
    if (count >= kFill32StringStoreWords) {
        void* to = destination;
        size_t words = size_t(count);
        __asm__ volatile("rep stosl" : "+D"(to), "+c"(words) : "a"(value) : "memory");
        return;
    }
#endif
    typedef uint32_t Words4 __attribute__((vector_size(16)));
    const Words4 words = {value, value, value, value};
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::memcpy(destination + i, &words, 16);
        std::memcpy(destination + i + 4, &words, 16);
    }
    for (; i < count; ++i)
        destination[i] = value;
}

// The stores of one fill operation. Cached stores go through the caches,
// where the filled memory is still at hand afterwards; streaming stores
// write whole cache lines to memory past them, without first reading each
// line in, which is faster once the fill is too large to stay cached anyway.
enum class FillStores : uint8_t { kCached, kStreaming };

// Fills of more bytes than this stream: three quarters of the last-level
// cache (as the C library's memory copies decide), from the machine's cache
// description, looked up once; a 32 MB cache is assumed where it says none.
uint64_t StreamingFillBytes();
// The same threshold for a given last-level cache size (0: unknown).
uint64_t StreamingFillBytesFor(uint64_t lastLevelCacheBytes);
// Chooses once for a whole fill operation, from all the bytes it stores, so
// that its pieces (tile blocks, rows) are all stored the same way.
inline FillStores FillStoresFor(uint64_t totalBytes) {
    return totalBytes > StreamingFillBytes() ? FillStores::kStreaming : FillStores::kCached;
}

// Fill32 with streaming stores for the 64-byte lines the run covers whole
// (cached stores for its ends), followed by a store fence, so the streamed
// stores are ordered before anything stored afterwards. Where the machine
// has no streaming stores, or the run is short, as Fill32.
void StreamFill32(uint32_t* destination, uint32_t value, int64_t count);
// The same over rows runs of count words, each rowWords past the one
// before, with one fence after the last.
void StreamFill32Rows(uint32_t* first, uint32_t value, int64_t count, int64_t rows, int64_t rowWords);

inline void Fill32(uint32_t* destination, uint32_t value, int64_t count, FillStores stores) {
    if (stores == FillStores::kStreaming)
        StreamFill32(destination, value, count);
    else
        Fill32(destination, value, count);
}

inline void Fill8(uint8_t* destination, uint8_t value, int64_t count) {
    if (count > 0)
        std::memset(destination, value, size_t(count));
}

}  // namespace UMem
