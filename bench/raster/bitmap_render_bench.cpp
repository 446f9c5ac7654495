// A document of four full-canvas bitmap layers (normal, multiply, screen,
// normal at half opacity) drawn into a 4096 x 4096 target through the cel's
// render pass, beside pixman compositing the same four images with the same
// operators onto the same destination. Pixman works on premultiplied
// pixels made outside the timed loop; ours composites straight alpha. The
// destination is restored outside the timed part before each iteration.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "blend_bench_pixels.h"
#include "document/cel.h"
#include "framework/containers/vector.h"
#include "raster/blend_modes.h"
#include "raster/compositing_tables.h"
#include "document/bitmap/image.h"
#include "document/render/render_params.h"

namespace {

using namespace UBlendBenchPixels;

constexpr IRect kCanvas = {0, 0, kSide, kSide};

// One row describes a layer for both benchmarks: the seed yields the same straight-alpha pixels,
// while mode and pixmanOp name the same operator in each library, so the two must be changed
// together.
struct Layer {
    uint32_t seed;
    uint8_t mode;
    uint8_t opacity;
    pixman_op_t pixmanOp;
};
// Listed bottom layer first. Opacity 128 on the last row is what makes the pixman run use its
// mask.
constexpr Layer kLayers[] = {{11, kBlendNormal, 255, PIXMAN_OP_OVER},
                             {12, kBlendMultiply, 255, PIXMAN_OP_MULTIPLY},
                             {13, kBlendScreen, 255, PIXMAN_OP_SCREEN},
                             {14, kBlendNormal, 128, PIXMAN_OP_OVER}};

std::vector<uint32_t> Premultiplied(const std::vector<uint32_t>& pixels) {
    std::vector<uint32_t> out(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        const uint32_t a = p >> 24;
        // Adding 127 rounds to the nearest: c = 200 at a = 128 gives (25600 + 127) / 255 = 100.
        // The result never exceeds a, so each channel stays within its 8 bits when packed.
        const auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
        out[i] = (a << 24) | (scale((p >> 16) & 255) << 16) | (scale((p >> 8) & 255) << 8) | scale(p & 255);
    }
    return out;
}

void BM_BitmapLayers_Ours(benchmark::State& state) {
    UCompositing::InitTables();
    TRkPtr<IVector> elements = CVector::CreateEmpty();
    // The cel draws its last entry first: the first layer goes last.
    for (const Layer& layer : kLayers) {
        TRkPtr<CDbImage> image = CDbImage::Create(kCanvas, 0x00FFFFFF);
        const std::vector<uint32_t> pixels = MakePixels(layer.seed);
        image->WritePixels(kCanvas, pixels.data(), kSide * 4);
        image->SetBlendMode(layer.mode);
        image->SetOpacity(layer.opacity);
        // Inserting at 0 reverses the table, leaving seeds 14, 13, 12, 11, so the cel draws 11
        // first, as the pixman loop does.
        elements->InsertAt(image, 0);
    }
    TRkPtr<CDbCel> cel = CDbCel::Create(elements.Get());
    for (auto _ : state) {
        state.PauseTiming();
        // Rendering changes the target, so each iteration gets a new one holding the same
        // destination pixels.
        TRkPtr<CDbImage> target = CDbImage::Create(kCanvas, 0);
        target->WritePixels(kCanvas, Destinations().data(), kSide * 4);
        CRenderParams params(kCanvas, target, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
        state.ResumeTiming();
        cel->Render(params);
        benchmark::DoNotOptimize(target.Get());
        benchmark::ClobberMemory();
    }
    // Each layer covers the whole canvas, so an iteration counts four composited pixels per canvas
    // pixel.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 4);
}

void BM_BitmapLayers_Pixman(benchmark::State& state) {
    std::vector<std::vector<uint32_t>> sources;
    std::vector<pixman_image_t*> images;
    for (const Layer& layer : kLayers) {
        sources.push_back(Premultiplied(MakePixels(layer.seed)));
        // The image refers to the vector's memory without copying it. Growth of sources moves the
        // inner vectors, which keep their heap buffers, so the earlier pointers stay valid.
        images.push_back(
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, sources.back().data(), kSide * 4));
    }
    // Pixman colours have 16 bits a channel: 128 * 257 = 0x8080, the same fraction as 128 / 255.
    // Only alpha matters in this mask.
    const pixman_color_t half{0, 0, 0, 0x8080};
    pixman_image_t* halfMask = pixman_image_create_solid_fill(&half);
    const std::vector<uint32_t> start = Premultiplied(Destinations());
    std::vector<uint32_t> dst(start);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst.data(), kSide * 4);
    for (auto _ : state) {
        state.PauseTiming();
        // Copying into the existing buffer keeps dest pointing at it; without the reset, layers
        // would pile up on the previous result.
        std::memcpy(dst.data(), start.data(), kPixels * 4);
        state.ResumeTiming();
        for (size_t i = 0; i < images.size(); ++i)
            pixman_image_composite32(kLayers[i].pixmanOp, images[i], kLayers[i].opacity == 255 ? nullptr : halfMask,
                                     dest, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 4);
    // Unreferencing releases pixman's image objects only; the pixels belong to the vectors, which
    // outlive them.
    pixman_image_unref(dest);
    pixman_image_unref(halfMask);
    for (pixman_image_t* image : images)
        pixman_image_unref(image);
}

}  // namespace

BENCHMARK(BM_BitmapLayers_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapLayers_Pixman)->Unit(benchmark::kMillisecond);
