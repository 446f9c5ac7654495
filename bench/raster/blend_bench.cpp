// Compositing beside pixman doing the same operator on the same pixels in
// place, single-threaded: a source of pixels in normal, multiply, screen and
// the four colour-model modes (normal and screen also with a layer's source of long
// transparent and opaque spans), and a constant colour in normal and replace modes with and without
// a mask (pixman's solid-source OVER and SRC), and replace at full weight
// without a mask, a plain fill (pixman's solid SRC). Each runs on a side of 4096,
// where memory traffic weighs in, and of 256, where the buffers stay in
// cache and the arithmetic shows. Pixman works in premultiplied alpha and we
// in straight alpha, so the numbers compare the work per pixel, not the
// results; pixman's masked SRC keeps only source IN mask, where our replace
// mode crossfades with the destination, which is more work. Screen runs
// once more in turn with normal, to give its speed as a fraction of
// normal's under the same load, and the constant colour in normal mode in
// turn with pixman's solid OVER.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "blend_bench_pixels.h"
#include "raster/blend_kernels.h"
#include "raster/compositing_tables.h"

namespace {

using UBlendBenchPixels::Destinations;
using UBlendBenchPixels::kSide;
using UBlendBenchPixels::LayerSources;
using UBlendBenchPixels::Mask;
using UBlendBenchPixels::Sources;
using UBlendBenchPixels::TimeInPlace;

// A partly transparent colour, so normal mode cannot fill.
constexpr uint32_t kColour = 0x9C3A7FD1;

enum class Isa { kReference, kSse2, kAvx2, kAvx512 };

bool Runnable(benchmark::State& state, Isa isa) {
    if ((isa == Isa::kSse2 && !CanRunBlendKernels(BlendKernelIsa::kSse2)) ||
        (isa == Isa::kAvx2 && !CanRunBlendKernels(BlendKernelIsa::kAvx2)) ||
        (isa == Isa::kAvx512 && !CanRunBlendKernels(BlendKernelIsa::kAvx512))) {
        state.SkipWithError("the CPU lacks this instruction set");
        return false;
    }
    return true;
}

UBlendKernels TableFor(Isa isa) {
    UBlendKernels table{};
    FillReferenceBlendKernels(table);
    if (isa == Isa::kSse2)
        FillSse2BlendKernels(table);
    if (isa == Isa::kAvx2 || isa == Isa::kAvx512)
        FillAvx2BlendKernels(table);
    if (isa == Isa::kAvx512)
        FillAvx512BlendKernels(table);
    return table;
}

void PixelsOurs(benchmark::State& state, uint8_t mode, Isa isa,
                const std::vector<uint32_t>& sources = Sources()) {
    if (!Runnable(state, isa))
        return;
    UCompositing::InitTables();
    const PixelSourceKernel kernel = TableFor(isa).pixelSource[mode];
    const uint32_t* src = sources.data();
    TimeInPlace(state, int(state.range(0)), [&](uint32_t* dst, int side) {
        kernel(src, side, dst, side, nullptr, 0, dst, side, side, side, 255, mode);
    });
}

// Screen and normal called in turn over the same pixels, each onto a fresh
// copy of the destinations, so both meet the same load on a shared machine:
// the time is screen's, the counter NormalPerScreen normal's time over
// screen's (screen's speed as a fraction of normal's).
void ScreenBesideNormal(benchmark::State& state, Isa isa) {
    if (!Runnable(state, isa))
        return;
    UCompositing::InitTables();
    const UBlendKernels table = TableFor(isa);
    const int side = int(state.range(0));
    const size_t pixels = size_t(side) * size_t(side);
    const uint32_t* src = Sources().data();
    std::vector<uint32_t> dst(pixels);
    const auto timed = [&](uint8_t mode) {
        std::memcpy(dst.data(), Destinations().data(), pixels * 4);
        const auto start = std::chrono::steady_clock::now();
        table.pixelSource[mode](src, side, dst.data(), side, nullptr, 0, dst.data(), side, side, side, 255, mode);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double normalSeconds = 0, screenSeconds = 0;
    for (auto _ : state) {
        normalSeconds += timed(kBlendNormal);
        const double screen = timed(kBlendScreen);
        screenSeconds += screen;
        state.SetIterationTime(screen);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
    state.counters["NormalPerScreen"] = screenSeconds > 0 ? normalSeconds / screenSeconds : 0;
}

// Replace mode at opacity 255 without a mask is a plain fill: the replace
// benchmarks run it at 200 unless asked for the fill.
void ColourOurs(benchmark::State& state, uint8_t mode, bool withMask, Isa isa, bool fill = false) {
    if (!Runnable(state, isa))
        return;
    UCompositing::InitTables();
    const ConstSourceKernel kernel = TableFor(isa).constSource[mode];
    const uint8_t* mask = withMask ? Mask().data() : nullptr;
    const uint8_t opacity = (mode == kBlendReplace && !withMask && !fill) ? 200 : 255;
    TimeInPlace(state, int(state.range(0)), [&](uint32_t* dst, int side) {
        kernel(kColour, dst, side, mask, side, dst, side, side, side, opacity, mode);
    });
}

// Pixman's solid source of kColour at opacity, premultiplied as pixman
// would be asked.
pixman_image_t* PixmanSolid(uint8_t opacity) {
    const double scale = ((kColour >> 24) * opacity / 255.0) / 255.0 * 257.0;
    const pixman_color_t colour{uint16_t(((kColour >> 16) & 0xFF) * scale), uint16_t(((kColour >> 8) & 0xFF) * scale),
                                uint16_t((kColour & 0xFF) * scale),
                                uint16_t((kColour >> 24) * opacity / 255.0 * 257.0)};
    return pixman_image_create_solid_fill(&colour);
}

// The constant colour in normal mode without a mask and pixman's solid OVER
// called in turn, each onto a fresh copy of the destinations and timed by
// hand, so both meet the same load: the time is ours, the counter
// OursPerPixman pixman's time over ours (our speed as a multiple of
// pixman's, the goal's own ratio).
void ColourNormalBesidePixman(benchmark::State& state, Isa isa) {
    if (!Runnable(state, isa))
        return;
    UCompositing::InitTables();
    const ConstSourceKernel kernel = TableFor(isa).constSource[kBlendNormal];
    const int side = int(state.range(0));
    const size_t pixels = size_t(side) * size_t(side);
    std::vector<uint32_t> dst(pixels);
    pixman_image_t* source = PixmanSolid(255);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, dst.data(), side * 4);
    const auto timed = [&](auto composite) {
        std::memcpy(dst.data(), Destinations().data(), pixels * 4);
        const auto start = std::chrono::steady_clock::now();
        composite();
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double oursSeconds = 0, pixmanSeconds = 0;
    for (auto _ : state) {
        const double ours = timed(
            [&] { kernel(kColour, dst.data(), side, nullptr, 0, dst.data(), side, side, side, 255, kBlendNormal); });
        pixmanSeconds += timed([&] {
            pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, dest, 0, 0, 0, 0, 0, 0, side, side);
        });
        oursSeconds += ours;
        state.SetIterationTime(ours);
    }
    pixman_image_unref(dest);
    pixman_image_unref(source);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
    state.counters["OursPerPixman"] = oursSeconds > 0 ? pixmanSeconds / oursSeconds : 0;
}

// Pixman's source, mask and destination images over the same memory; the
// mask keeps its 8-bit rows at the side's stride.
void Pixman(benchmark::State& state, pixman_op_t op, bool solid, bool withMask, uint8_t opacity = 255,
            const std::vector<uint32_t>& sources = Sources()) {
    const int side = int(state.range(0));
    std::vector<uint32_t> src(sources.begin(), sources.begin() + ptrdiff_t(side) * side);
    std::vector<uint8_t> mask(Mask().begin(), Mask().begin() + ptrdiff_t(side) * side);
    pixman_image_t* source = nullptr;
    if (solid) {
        source = PixmanSolid(opacity);
    } else {
        source = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, src.data(), side * 4);
    }
    pixman_image_t* maskImage =
        withMask ? pixman_image_create_bits(PIXMAN_a8, side, side, reinterpret_cast<uint32_t*>(mask.data()), side)
                 : nullptr;
    // The destination buffer stays the same across iterations: its image is
    // made on the first, outside the work of later ones.
    pixman_image_t* dest = nullptr;
    TimeInPlace(state, int(state.range(0)), [&](uint32_t* dst, int size) {
        if (!dest)
            dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, size, size, dst, size * 4);
        pixman_image_composite32(op, source, maskImage, dest, 0, 0, 0, 0, 0, 0, size, size);
    });
    if (dest)
        pixman_image_unref(dest);
    if (maskImage)
        pixman_image_unref(maskImage);
    pixman_image_unref(source);
}

void BM_BlendNormal_Ours_Reference(benchmark::State& state) { PixelsOurs(state, kBlendNormal, Isa::kReference); }
void BM_BlendNormal_Ours_Sse2(benchmark::State& state) { PixelsOurs(state, kBlendNormal, Isa::kSse2); }
void BM_BlendNormal_Ours_Avx2(benchmark::State& state) { PixelsOurs(state, kBlendNormal, Isa::kAvx2); }
void BM_BlendNormal_Ours_Avx512(benchmark::State& state) { PixelsOurs(state, kBlendNormal, Isa::kAvx512); }
void BM_BlendNormal_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_OVER, false, false); }
void BM_BlendNormalLayer_Ours_Reference(benchmark::State& state) {
    PixelsOurs(state, kBlendNormal, Isa::kReference, LayerSources());
}
void BM_BlendNormalLayer_Ours_Sse2(benchmark::State& state) {
    PixelsOurs(state, kBlendNormal, Isa::kSse2, LayerSources());
}
void BM_BlendNormalLayer_Ours_Avx2(benchmark::State& state) {
    PixelsOurs(state, kBlendNormal, Isa::kAvx2, LayerSources());
}
void BM_BlendNormalLayer_Pixman(benchmark::State& state) {
    Pixman(state, PIXMAN_OP_OVER, false, false, 255, LayerSources());
}
void BM_BlendMultiply_Ours_Reference(benchmark::State& state) { PixelsOurs(state, kBlendMultiply, Isa::kReference); }
void BM_BlendMultiply_Ours_Sse2(benchmark::State& state) { PixelsOurs(state, kBlendMultiply, Isa::kSse2); }
void BM_BlendMultiply_Ours_Avx2(benchmark::State& state) { PixelsOurs(state, kBlendMultiply, Isa::kAvx2); }
void BM_BlendMultiply_Ours_Avx512(benchmark::State& state) { PixelsOurs(state, kBlendMultiply, Isa::kAvx512); }
void BM_BlendMultiply_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_MULTIPLY, false, false); }
void BM_BlendScreen_Ours_Reference(benchmark::State& state) { PixelsOurs(state, kBlendScreen, Isa::kReference); }
void BM_BlendScreen_Ours_Sse2(benchmark::State& state) { PixelsOurs(state, kBlendScreen, Isa::kSse2); }
void BM_BlendScreen_Ours_Avx2(benchmark::State& state) { PixelsOurs(state, kBlendScreen, Isa::kAvx2); }
void BM_BlendScreen_Ours_Avx512(benchmark::State& state) { PixelsOurs(state, kBlendScreen, Isa::kAvx512); }
void BM_BlendScreen_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_SCREEN, false, false); }
// Screen over a layer's source, where the rows split by pixel class.
void BM_BlendScreenLayer_Ours_Avx2(benchmark::State& state) {
    PixelsOurs(state, kBlendScreen, Isa::kAvx2, LayerSources());
}
void BM_ScreenBesideNormal_Avx2(benchmark::State& state) { ScreenBesideNormal(state, Isa::kAvx2); }
void BM_ScreenBesideNormal_Avx512(benchmark::State& state) { ScreenBesideNormal(state, Isa::kAvx512); }
// The colour-model modes beside pixman's non-separable operators of the same
// names; those work in premultiplied terms with other colour models, so again
// only the work per pixel compares.
void BM_BlendHue_Ours_Reference(benchmark::State& state) { PixelsOurs(state, kBlendHue, Isa::kReference); }
void BM_BlendHue_Ours_Sse2(benchmark::State& state) { PixelsOurs(state, kBlendHue, Isa::kSse2); }
void BM_BlendHue_Ours_Avx2(benchmark::State& state) { PixelsOurs(state, kBlendHue, Isa::kAvx2); }
void BM_BlendHue_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_HSL_HUE, false, false); }
void BM_BlendSaturation_Ours_Reference(benchmark::State& state) {
    PixelsOurs(state, kBlendSaturation, Isa::kReference);
}
void BM_BlendSaturation_Ours_Sse2(benchmark::State& state) { PixelsOurs(state, kBlendSaturation, Isa::kSse2); }
void BM_BlendSaturation_Ours_Avx2(benchmark::State& state) { PixelsOurs(state, kBlendSaturation, Isa::kAvx2); }
void BM_BlendSaturation_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_HSL_SATURATION, false, false); }
void BM_BlendColor_Ours_Reference(benchmark::State& state) { PixelsOurs(state, kBlendColor, Isa::kReference); }
void BM_BlendColor_Ours_Sse2(benchmark::State& state) { PixelsOurs(state, kBlendColor, Isa::kSse2); }
void BM_BlendColor_Ours_Avx2(benchmark::State& state) { PixelsOurs(state, kBlendColor, Isa::kAvx2); }
void BM_BlendColor_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_HSL_COLOR, false, false); }
void BM_BlendLuminosity_Ours_Reference(benchmark::State& state) {
    PixelsOurs(state, kBlendLuminosity, Isa::kReference);
}
void BM_BlendLuminosity_Ours_Sse2(benchmark::State& state) { PixelsOurs(state, kBlendLuminosity, Isa::kSse2); }
void BM_BlendLuminosity_Ours_Avx2(benchmark::State& state) { PixelsOurs(state, kBlendLuminosity, Isa::kAvx2); }
void BM_BlendLuminosity_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_HSL_LUMINOSITY, false, false); }

void BM_ColourNormal_Ours_Reference(benchmark::State& state) {
    ColourOurs(state, kBlendNormal, false, Isa::kReference);
}
void BM_ColourNormal_Ours_Sse2(benchmark::State& state) { ColourOurs(state, kBlendNormal, false, Isa::kSse2); }
void BM_ColourNormal_Ours_Avx2(benchmark::State& state) { ColourOurs(state, kBlendNormal, false, Isa::kAvx2); }
void BM_ColourNormal_Ours_Avx512(benchmark::State& state) { ColourOurs(state, kBlendNormal, false, Isa::kAvx512); }
void BM_ColourNormal_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_OVER, true, false); }
void BM_ColourNormalBesidePixman_Avx2(benchmark::State& state) { ColourNormalBesidePixman(state, Isa::kAvx2); }
void BM_ColourNormalBesidePixman_Avx512(benchmark::State& state) { ColourNormalBesidePixman(state, Isa::kAvx512); }
void BM_ColourNormalMask_Ours_Reference(benchmark::State& state) {
    ColourOurs(state, kBlendNormal, true, Isa::kReference);
}
void BM_ColourNormalMask_Ours_Sse2(benchmark::State& state) { ColourOurs(state, kBlendNormal, true, Isa::kSse2); }
void BM_ColourNormalMask_Ours_Avx2(benchmark::State& state) { ColourOurs(state, kBlendNormal, true, Isa::kAvx2); }
void BM_ColourNormalMask_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_OVER, true, true); }
// Without a mask at opacity 200 ours crossfades; pixman's nearest is OVER of
// the colour at that opacity.
void BM_ColourReplace_Ours_Reference(benchmark::State& state) {
    ColourOurs(state, kBlendReplace, false, Isa::kReference);
}
void BM_ColourReplace_Ours_Sse2(benchmark::State& state) { ColourOurs(state, kBlendReplace, false, Isa::kSse2); }
void BM_ColourReplace_Ours_Avx2(benchmark::State& state) { ColourOurs(state, kBlendReplace, false, Isa::kAvx2); }
void BM_ColourReplace_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_OVER, true, false, 200); }
// The plain fill (the same code in every table) beside pixman's solid SRC.
void BM_ColourFill_Ours_Avx2(benchmark::State& state) {
    ColourOurs(state, kBlendReplace, false, Isa::kAvx2, true);
}
void BM_ColourFill_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_SRC, true, false); }
void BM_ColourReplaceMask_Ours_Reference(benchmark::State& state) {
    ColourOurs(state, kBlendReplace, true, Isa::kReference);
}
void BM_ColourReplaceMask_Ours_Sse2(benchmark::State& state) { ColourOurs(state, kBlendReplace, true, Isa::kSse2); }
void BM_ColourReplaceMask_Ours_Avx2(benchmark::State& state) { ColourOurs(state, kBlendReplace, true, Isa::kAvx2); }
void BM_ColourReplaceMask_Pixman(benchmark::State& state) { Pixman(state, PIXMAN_OP_SRC, true, true); }

}  // namespace

#define LARKSPIRE_BLEND_BENCHMARK(name) BENCHMARK(name)->Arg(kSide)->Arg(256)->Unit(benchmark::kMicrosecond)

LARKSPIRE_BLEND_BENCHMARK(BM_BlendNormal_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendNormal_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendNormal_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendNormal_Ours_Avx512);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendNormal_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendNormalLayer_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendNormalLayer_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendNormalLayer_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendNormalLayer_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendMultiply_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendMultiply_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendMultiply_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendMultiply_Ours_Avx512);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendMultiply_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendScreen_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendScreen_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendScreen_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendScreen_Ours_Avx512);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendScreen_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendScreenLayer_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_ScreenBesideNormal_Avx2)->UseManualTime();
LARKSPIRE_BLEND_BENCHMARK(BM_ScreenBesideNormal_Avx512)->UseManualTime();
LARKSPIRE_BLEND_BENCHMARK(BM_BlendHue_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendHue_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendHue_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendHue_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendSaturation_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendSaturation_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendSaturation_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendSaturation_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendColor_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendColor_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendColor_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendColor_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendLuminosity_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendLuminosity_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendLuminosity_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_BlendLuminosity_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormal_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormal_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormal_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormal_Ours_Avx512);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormal_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormalBesidePixman_Avx2)->UseManualTime();
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormalBesidePixman_Avx512)->UseManualTime();
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormalMask_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormalMask_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormalMask_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourNormalMask_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourReplace_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourReplace_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourReplace_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourReplace_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourFill_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourFill_Pixman);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourReplaceMask_Ours_Reference);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourReplaceMask_Ours_Sse2);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourReplaceMask_Ours_Avx2);
LARKSPIRE_BLEND_BENCHMARK(BM_ColourReplaceMask_Pixman);
