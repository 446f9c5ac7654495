// Filling and copying a 4096 x 4096 pixel buffer through processors, beside
// memset and memcpy of the same bytes in flat memory (the physical limit).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/mem_utils.h"
#include "raster/pixel_buffer.h"
#include "raster/pixel_rect.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr IRect kRect = {0, 0, kSide, kSide};
constexpr int64_t kBytes = int64_t(kSide) * kSide * 4;

// A fill through the write protocol: the fill processor fills each tile's
// part in one pass (a tile's rows are contiguous), as the anchor fills one
// block; 64 MB is beyond the last-level cache here, so it streams.
class CFillWriter : public CFillPixelsProcessor {
public:
    explicit CFillWriter(uint32_t colour) : CFillPixelsProcessor(kRect, colour) {}
};

// The same with every store through the caches.
class CCachedFillWriter : public CFillPixelsProcessor {
public:
    explicit CCachedFillWriter(uint32_t colour) : CFillPixelsProcessor(colour, UMem::FillStores::kCached) {}
};

// The same one row at a time (runs of a tile's width, 500 pixels here).
class CRowFillWriter : public TPixelWriter {
public:
    explicit CRowFillWriter(uint32_t colour) : m_colour(colour) {}
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override {
        const int64_t width = int64_t(run.right) - run.left;
        for (int64_t y = 0; y < int64_t(run.bottom) - run.top; ++y)
            UMem::Fill32(UPixels::RowAt(first, rowBytes, y), m_colour, width);
        return true;
    }

private:
    uint32_t m_colour;
};

// A buffer whose tiles all hold pixel storage (nothing solid).
CPixelBuffer MakeWrittenBuffer() {
    CPixelBuffer buffer(kRect, 0);
    CFillWriter writer(0x80402010);
    buffer.ModifyPixels(kRect, writer);
    return buffer;
}

template <class Writer>
void FillBufferWith(benchmark::State& state) {
    CPixelBuffer buffer = MakeWrittenBuffer();
    uint32_t colour = 1;
    for (auto _ : state) {
        Writer writer(colour++);
        buffer.ModifyPixels(kRect, writer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_FillBuffer_Ours(benchmark::State& state) { FillBufferWith<CFillWriter>(state); }
BENCHMARK(BM_FillBuffer_Ours)->Unit(benchmark::kMillisecond);

void BM_FillBufferCached_Ours(benchmark::State& state) { FillBufferWith<CCachedFillWriter>(state); }
BENCHMARK(BM_FillBufferCached_Ours)->Unit(benchmark::kMillisecond);

void BM_FillBufferRows_Ours(benchmark::State& state) { FillBufferWith<CRowFillWriter>(state); }
BENCHMARK(BM_FillBufferRows_Ours)->Unit(benchmark::kMillisecond);

// Writes the first pixel of each run only.
class CFirstPixelWriter : public TPixelWriter {
public:
    bool Process(const IRect&, uint32_t* first, uint32_t) override {
        *first = 0xFF000000u;
        return true;
    }
};

// The first write to each tile of a buffer of one colour: the tile's pixels
// are filled with the colour before the writer sees them, so this is a fill
// of the whole buffer (tile blocks come back from the pixel block pool).
void BM_FirstWriteToSolidBuffer_Ours(benchmark::State& state) {
    uint32_t colour = 0x80402010;
    for (auto _ : state) {
        CPixelBuffer buffer(kRect, colour++);
        CFirstPixelWriter writer;
        buffer.ModifyPixels(kRect, writer);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_FirstWriteToSolidBuffer_Ours)->Unit(benchmark::kMillisecond);

void BM_FillBuffer_Memset(benchmark::State& state) {
    std::vector<uint32_t> flat(size_t(kSide) * kSide, 0);
    int value = 1;
    for (auto _ : state) {
        std::memset(flat.data(), value++ & 0xFF, size_t(kBytes));
        benchmark::DoNotOptimize(flat.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_FillBuffer_Memset)->Unit(benchmark::kMillisecond);

// The same bytes one tile's worth (61 rows of 500 pixels, a tile's
// contiguous storage) per memset: one whole-block memset streams its
// stores past the caches, blocks of a tile's size are stored through them.
void BM_FillBuffer_MemsetTileBlocks(benchmark::State& state) {
    std::vector<uint32_t> flat(size_t(kSide) * kSide, 0);
    const size_t blockBytes = size_t(kMaxPixelBufferTileWidth) * (kMaxPixelBufferTilePixels / kSide) * 4;
    int value = 1;
    for (auto _ : state) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(flat.data());
        for (size_t at = 0; at < size_t(kBytes); at += blockBytes)
            std::memset(bytes + at, value & 0xFF, std::min(blockBytes, size_t(kBytes) - at));
        ++value;
        benchmark::DoNotOptimize(flat.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_FillBuffer_MemsetTileBlocks)->Unit(benchmark::kMillisecond);

void BM_CopyBufferOut_Ours(benchmark::State& state) {
    const CPixelBuffer buffer = MakeWrittenBuffer();
    std::vector<uint32_t> flat(size_t(kSide) * kSide, 0);
    for (auto _ : state) {
        buffer.CopyPixelsOut(kRect, flat.data(), kSide * 4);
        benchmark::DoNotOptimize(flat.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CopyBufferOut_Ours)->Unit(benchmark::kMillisecond);

void BM_CopyBufferIn_Ours(benchmark::State& state) {
    CPixelBuffer buffer = MakeWrittenBuffer();
    const std::vector<uint32_t> flat(size_t(kSide) * kSide, 0x11223344);
    for (auto _ : state) {
        buffer.SetPixels(kRect, flat.data(), kSide * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CopyBufferIn_Ours)->Unit(benchmark::kMillisecond);

void BM_CopyBuffer_Memcpy(benchmark::State& state) {
    const std::vector<uint32_t> source(size_t(kSide) * kSide, 0x11223344);
    std::vector<uint32_t> destination(size_t(kSide) * kSide, 0);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), size_t(kBytes));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CopyBuffer_Memcpy)->Unit(benchmark::kMillisecond);

// Copying between two buffers tile by tile (nothing solid, so every run is
// a pixel copy).
void BM_CopyBetweenBuffers_Ours(benchmark::State& state) {
    const CPixelBuffer source = MakeWrittenBuffer();
    CPixelBuffer destination = MakeWrittenBuffer();
    for (auto _ : state) {
        destination.CopyToBuffer(source, kRect, kRect);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CopyBetweenBuffers_Ours)->Unit(benchmark::kMillisecond);

}  // namespace
