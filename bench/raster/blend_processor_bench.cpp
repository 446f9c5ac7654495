// A 4096 x 4096 image blended over another through the tile processor
// (pixel buffer to pixel buffer, every tile written, so each run goes to the
// pixel-source kernel) beside the same kernel alone over flat blocks: the
// difference is what the run walk, the adapter and the tiling cost.
// Single-threaded; each table (reference, then the one this CPU selects) has
// its own rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "blend_bench_pixels.h"
#include "raster/blend_processors.h"
#include "raster/compositing_tables.h"
#include "raster/pixel_adapters.h"
#include "raster/pixel_buffer.h"

namespace {

using UBlendBenchPixels::Destinations;
using UBlendBenchPixels::kPixels;
using UBlendBenchPixels::kSide;
using UBlendBenchPixels::Sources;

constexpr IRect kBounds{0, 0, kSide, kSide};
constexpr uint32_t kRowBytes = kSide * 4;

// The processors fetch their kernels from the active table.
void UseTable(bool reference) {
    if (reference)
        setenv("LARKSPIRE_REFERENCE_KERNELS", "1", 1);
    else
        unsetenv("LARKSPIRE_REFERENCE_KERNELS");
    UCompositing::InitTables();
}

void BlendFlat(benchmark::State& state, uint8_t mode, bool reference) {
    UseTable(reference);
    UBlendBenchPixels::TimeFlatKernel(state, UCompositing::GetPixelSourceKernel(mode), mode);
}

void BlendTiles(benchmark::State& state, uint8_t mode, bool reference) {
    UseTable(reference);
    CPixelBuffer source(kBounds, 0);
    source.SetPixels(kBounds, Sources().data(), kRowBytes);
    CPixelBuffer destination(kBounds, 0);
    for (auto _ : state) {
        // Rewrites the destination's own private tiles, as the memcpy does.
        state.PauseTiming();
        destination.SetPixels(kBounds, Destinations().data(), kRowBytes);
        state.ResumeTiming();
        StBlendPixelsSrcNoMask op(255, mode);
        UPixels::ProcessSourceIntoDestination(kBounds, source, destination, op);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

void BM_BlendNormal_Ours_TileProcessor_Reference(benchmark::State& state) { BlendTiles(state, kBlendNormal, true); }
void BM_BlendNormal_FlatKernel_Reference(benchmark::State& state) { BlendFlat(state, kBlendNormal, true); }
void BM_BlendNormal_Ours_TileProcessor_Selected(benchmark::State& state) { BlendTiles(state, kBlendNormal, false); }
void BM_BlendNormal_FlatKernel_Selected(benchmark::State& state) { BlendFlat(state, kBlendNormal, false); }
void BM_BlendMultiply_Ours_TileProcessor_Selected(benchmark::State& state) {
    BlendTiles(state, kBlendMultiply, false);
}
void BM_BlendMultiply_FlatKernel_Selected(benchmark::State& state) { BlendFlat(state, kBlendMultiply, false); }

}  // namespace

BENCHMARK(BM_BlendNormal_Ours_TileProcessor_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendNormal_FlatKernel_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendNormal_Ours_TileProcessor_Selected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendNormal_FlatKernel_Selected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendMultiply_Ours_TileProcessor_Selected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendMultiply_FlatKernel_Selected)->Unit(benchmark::kMillisecond);
