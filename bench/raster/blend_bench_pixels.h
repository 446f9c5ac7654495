#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/blend_modes.h"

// The 4096 x 4096 inputs of the blend benchmarks, built once per process.
namespace UBlendBenchPixels {

constexpr int kSide = 4096;
constexpr size_t kPixels = size_t(kSide) * kSide;

// A third of the pixels transparent, a third opaque, the rest in between,
// as in a rendered layer with antialiased edges.
inline std::vector<uint32_t> MakePixels(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> pixels(kPixels);
    for (uint32_t& p : pixels) {
        const uint32_t rgb = rng() & 0xFFFFFF;
        const uint32_t kind = rng() % 3;
        p = (kind == 0 ? 0u : kind == 1 ? 0xFF000000u : (rng() << 24)) | rgb;
    }
    return pixels;
}

inline const std::vector<uint32_t>& Sources() {
    static const std::vector<uint32_t> pixels = MakePixels(1);
    return pixels;
}

inline const std::vector<uint32_t>& Destinations() {
    static const std::vector<uint32_t> pixels = MakePixels(2);
    return pixels;
}

// Times one pixel-source kernel over the flat 4096 x 4096 blocks, in place at
// opacity 255. Each iteration composites onto a fresh copy of the
// destination, restored outside the timed part, so every run sees the same
// alphas.
inline void TimeFlatKernel(benchmark::State& state, PixelSourceKernel kernel, uint8_t mode) {
    const std::vector<uint32_t>& src = Sources();
    std::vector<uint32_t> dst = Destinations();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(dst.data(), Destinations().data(), kPixels * 4);
        state.ResumeTiming();
        kernel(src.data(), kSide, dst.data(), kSide, nullptr, 0, dst.data(), kSide, kSide, kSide, 255, mode);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

}  // namespace UBlendBenchPixels
