// Normal, multiply and screen over 4096 x 4096 pixels, ours beside pixman
// doing the same operator on the same pixels in place, single-threaded.
// Pixman works in premultiplied alpha and we in straight alpha, so the
// numbers compare the work per pixel, not the results.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "blend_bench_pixels.h"
#include "raster/blend_kernels.h"
#include "raster/compositing_tables.h"

namespace {

using UBlendBenchPixels::Destinations;
using UBlendBenchPixels::kPixels;
using UBlendBenchPixels::kSide;
using UBlendBenchPixels::Sources;

UBlendKernels TableFor(int isa) {
    UBlendKernels table{};
    FillReferenceBlendKernels(table);
    if (isa == 1)
        FillSse2BlendKernels(table);
    if (isa == 2)
        FillAvx2BlendKernels(table);
    return table;
}

void BlendOurs(benchmark::State& state, uint8_t mode, int isa) {
    if ((isa == 1 && !CanRunBlendKernels(BlendKernelIsa::kSse2)) ||
        (isa == 2 && !CanRunBlendKernels(BlendKernelIsa::kAvx2))) {
        state.SkipWithError("the CPU lacks this instruction set");
        return;
    }
    UCompositing::InitTables();
    UBlendBenchPixels::TimeFlatKernel(state, TableFor(isa).pixelSource[mode], mode);
}

void BlendPixman(benchmark::State& state, pixman_op_t op) {
    std::vector<uint32_t> src = Sources();
    std::vector<uint32_t> dst = Destinations();
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, src.data(), kSide * 4);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst.data(), kSide * 4);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(dst.data(), Destinations().data(), kPixels * 4);
        state.ResumeTiming();
        pixman_image_composite32(op, source, nullptr, dest, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    pixman_image_unref(dest);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

void BM_BlendNormal_Ours_Reference(benchmark::State& state) { BlendOurs(state, kBlendNormal, 0); }
void BM_BlendNormal_Ours_Sse2(benchmark::State& state) { BlendOurs(state, kBlendNormal, 1); }
void BM_BlendNormal_Ours_Avx2(benchmark::State& state) { BlendOurs(state, kBlendNormal, 2); }
void BM_BlendNormal_Pixman(benchmark::State& state) { BlendPixman(state, PIXMAN_OP_OVER); }
void BM_BlendMultiply_Ours_Reference(benchmark::State& state) { BlendOurs(state, kBlendMultiply, 0); }
void BM_BlendMultiply_Ours_Sse2(benchmark::State& state) { BlendOurs(state, kBlendMultiply, 1); }
void BM_BlendMultiply_Ours_Avx2(benchmark::State& state) { BlendOurs(state, kBlendMultiply, 2); }
void BM_BlendMultiply_Pixman(benchmark::State& state) { BlendPixman(state, PIXMAN_OP_MULTIPLY); }
void BM_BlendScreen_Ours_Reference(benchmark::State& state) { BlendOurs(state, kBlendScreen, 0); }
void BM_BlendScreen_Ours_Sse2(benchmark::State& state) { BlendOurs(state, kBlendScreen, 1); }
void BM_BlendScreen_Ours_Avx2(benchmark::State& state) { BlendOurs(state, kBlendScreen, 2); }
void BM_BlendScreen_Pixman(benchmark::State& state) { BlendPixman(state, PIXMAN_OP_SCREEN); }

}  // namespace

BENCHMARK(BM_BlendNormal_Ours_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendNormal_Ours_Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendNormal_Ours_Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendNormal_Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendMultiply_Ours_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendMultiply_Ours_Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendMultiply_Ours_Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendMultiply_Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendScreen_Ours_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendScreen_Ours_Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendScreen_Ours_Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendScreen_Pixman)->Unit(benchmark::kMillisecond);
