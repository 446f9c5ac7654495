// Normal, multiply and screen over 4096 x 4096 pixels, ours beside pixman
// doing the same operator on the same pixels in place, single-threaded.
// Pixman works in premultiplied alpha and we in straight alpha, so the
// numbers compare the work per pixel, not the results.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "raster/blend_kernels.h"
#include "raster/compositing_tables.h"

namespace {

constexpr int kSide = 4096;
constexpr size_t kPixels = size_t(kSide) * kSide;

// A third of the pixels transparent, a third opaque, the rest in between,
// as in a rendered layer with antialiased edges.
std::vector<uint32_t> MakePixels(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> pixels(kPixels);
    for (uint32_t& p : pixels) {
        const uint32_t rgb = rng() & 0xFFFFFF;
        const uint32_t kind = rng() % 3;
        p = (kind == 0 ? 0u : kind == 1 ? 0xFF000000u : (rng() << 24)) | rgb;
    }
    return pixels;
}

const std::vector<uint32_t>& Sources() {
    static const std::vector<uint32_t> pixels = MakePixels(1);
    return pixels;
}

const std::vector<uint32_t>& Destinations() {
    static const std::vector<uint32_t> pixels = MakePixels(2);
    return pixels;
}

UBlendKernels TableFor(int isa) {
    UBlendKernels table{};
    FillReferenceBlendKernels(table);
    if (isa == 1)
        FillSse2BlendKernels(table);
    if (isa == 2)
        FillAvx2BlendKernels(table);
    return table;
}

// Each iteration composites onto a fresh copy of the destination, restored
// outside the timed part, so every run sees the same alphas.
void BlendOurs(benchmark::State& state, uint8_t mode, int isa) {
    if ((isa == 1 && !CanRunBlendKernels(BlendKernelIsa::kSse2)) ||
        (isa == 2 && !CanRunBlendKernels(BlendKernelIsa::kAvx2))) {
        state.SkipWithError("the CPU lacks this instruction set");
        return;
    }
    UCompositing::InitTables();
    const UBlendKernels table = TableFor(isa);
    const std::vector<uint32_t>& src = Sources();
    std::vector<uint32_t> dst = Destinations();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(dst.data(), Destinations().data(), kPixels * 4);
        state.ResumeTiming();
        table.pixelSource[mode](src.data(), kSide, dst.data(), kSide, nullptr, 0, dst.data(), kSide, kSide, kSide, 255,
                                mode);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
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
