#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/blend_modes.h"

// The 4096 x 4096 inputs of the blend benchmarks, built once per process, and
// the timing loop they share.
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

// A rendered layer instead: each row alternates transparent and opaque
// spans of 16 to 400 pixels with one to three partly transparent edge
// pixels between them, as a filled shape with antialiased edges gives.
inline std::vector<uint32_t> MakeLayerPixels(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> pixels(kPixels);
    bool opaque = false;
    for (size_t at = 0; at < kPixels;) {
        const size_t span = std::min<size_t>(16 + rng() % 385, kPixels - at);
        for (size_t i = 0; i < span; ++i)
            pixels[at + i] = (opaque ? 0xFF000000u : 0u) | (rng() & 0xFFFFFF);
        at += span;
        const size_t edge = std::min<size_t>(1 + rng() % 3, kPixels - at);
        for (size_t i = 0; i < edge; ++i)
            pixels[at + i] = ((1 + rng() % 254) << 24) | (rng() & 0xFFFFFF);
        at += edge;
        opaque = !opaque;
    }
    return pixels;
}

inline const std::vector<uint32_t>& LayerSources() {
    static const std::vector<uint32_t> pixels = MakeLayerPixels(4);
    return pixels;
}

inline const std::vector<uint32_t>& Destinations() {
    static const std::vector<uint32_t> pixels = MakePixels(2);
    return pixels;
}

// Coverage of the same mix: a third 0, a third 255, the rest in between.
inline std::vector<uint8_t> MakeMask(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> mask(kPixels);
    for (uint8_t& m : mask) {
        const uint32_t kind = rng() % 3;
        m = uint8_t(kind == 0 ? 0 : kind == 1 ? 255 : rng());
    }
    return mask;
}

inline const std::vector<uint8_t>& Mask() {
    static const std::vector<uint8_t> mask = MakeMask(3);
    return mask;
}

// Times composite(destination, side) over the first side x side pixels of
// the destinations, in place. Each iteration composites onto a fresh copy of
// the destination, restored outside the timed part, so every run sees the
// same alphas.
template <class Composite>
void TimeInPlace(benchmark::State& state, int side, Composite composite) {
    const size_t pixels = size_t(side) * size_t(side);
    std::vector<uint32_t> dst(Destinations().begin(), Destinations().begin() + ptrdiff_t(pixels));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(dst.data(), Destinations().data(), pixels * 4);
        state.ResumeTiming();
        composite(dst.data(), side);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

// One pixel-source kernel over the flat 4096 x 4096 blocks at opacity 255.
inline void TimeFlatKernel(benchmark::State& state, PixelSourceKernel kernel, uint8_t mode) {
    const uint32_t* src = Sources().data();
    TimeInPlace(state, kSide, [&](uint32_t* dst, int side) {
        kernel(src, side, dst, side, nullptr, 0, dst, side, side, side, 255, mode);
    });
}

}  // namespace UBlendBenchPixels
