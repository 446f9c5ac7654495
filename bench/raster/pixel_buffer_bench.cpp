// Filling and copying a 4096 x 4096 pixel buffer through processors, beside
// memset and memcpy of the same bytes in flat memory (the physical limit).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "framework/core/mem_utils.h"
#include "raster/pixel_buffer.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr IRect kRect = {0, 0, kSide, kSide};
constexpr int64_t kBytes = int64_t(kSide) * kSide * 4;

// Writes one colour over every run, as a fill through the write protocol.
class CFillWriter : public TPixelWriter {
public:
    explicit CFillWriter(uint32_t colour) : m_colour(colour) {}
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

void BM_FillBuffer_Ours(benchmark::State& state) {
    CPixelBuffer buffer = MakeWrittenBuffer();
    uint32_t colour = 1;
    for (auto _ : state) {
        CFillWriter writer(colour++);
        buffer.ModifyPixels(kRect, writer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_FillBuffer_Ours)->Unit(benchmark::kMillisecond);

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
