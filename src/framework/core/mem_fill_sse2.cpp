// Streaming stores are part of SSE2, which every x86-64 CPU has; elsewhere
// the fill is the cached one.
#include "framework/core/mem_utils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UMem {

namespace {

constexpr uintptr_t kLineBytes = 64;
constexpr int64_t kLineWords = int64_t(kLineBytes / 4);
// Below two lines the cached fill is as fast and needs no fence.
constexpr int64_t kShortestStreamedWords = 2 * kLineWords;

#if defined(__SSE2__)
// Cached stores up to the first line boundary, whole lines streamed, cached
// stores for what is left of the last line. No fence.
void StreamRun(uint32_t* destination, uint32_t value, int64_t count) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(destination);
    const int64_t head = int64_t((kLineBytes - address % kLineBytes) % kLineBytes / 4);
    Fill32(destination, value, head);
    uint32_t* at = destination + head;
    const int64_t lines = (count - head) / kLineWords;
    const __m128i words = _mm_set1_epi32(int32_t(value));
    for (int64_t i = 0; i < lines; ++i, at += kLineWords) {
        __m128i* line = reinterpret_cast<__m128i*>(at);
        _mm_stream_si128(line, words);
        _mm_stream_si128(line + 1, words);
        _mm_stream_si128(line + 2, words);
        _mm_stream_si128(line + 3, words);
    }
    Fill32(at, value, destination + count - at);
}
#endif

}  // namespace

void StreamFill32Rows(uint32_t* first, uint32_t value, int64_t count, int64_t rows, int64_t rowWords) {
    if (count <= 0 || rows <= 0)
        return;
    // Contiguous rows are one run: no partial lines where rows meet.
    if (rowWords == count && rows > 1 && count <= INT64_MAX / rows) {
        count *= rows;
        rows = 1;
    }
#if defined(__SSE2__)
    if (count >= kShortestStreamedWords) {
        for (int64_t y = 0; y < rows; ++y)
            StreamRun(first + y * rowWords, value, count);
        _mm_sfence();
        return;
    }
#endif
    for (int64_t y = 0; y < rows; ++y)
        Fill32(first + y * rowWords, value, count);
}

void StreamFill32(uint32_t* destination, uint32_t value, int64_t count) {
    StreamFill32Rows(destination, value, count, 1, 0);
}

}  // namespace UMem
