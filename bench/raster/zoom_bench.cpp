// Showing a 4096 x 4096 image at a zoom in a caller's block by nearest
// neighbour, beside pixman's nearest-filter scaled composite (operator SRC)
// of the same sizes. The block is the whole zoomed image at zoom 0.5 (2048 x
// 2048) and its top-left 4096 x 4096 above zoom 1.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <random>
#include <vector>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"

namespace {

constexpr int32_t kSide = 4096;

// The fixed seed gives both benchmarks the same pixels on every run, and the alpha byte is forced
// to 255, so the picture is noise that is opaque throughout.
std::vector<uint32_t> SourcePixels() {
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    std::mt19937 random(8);
    for (uint32_t& p : pixels)
        p = uint32_t(random()) | 0xFF000000u;
    return pixels;
}

// Side of the square block in pixels: the zoomed side, truncated, but never more than 4096. Zoom
// 0.5 gives 2048; zoom 2.0 gives 8192 and zoom 3.7 gives 15155, both cut to 4096.
int32_t BlockSide(double zoom) { return std::min(kSide, int32_t(kSide * zoom)); }

// Benchmark arguments are integers, so the zoom is passed in tenths: 5 is 0.5, 20 is 2.0 and 37 is
// 3.7.
double ZoomOf(const benchmark::State& state) { return double(state.range(0)) / 10.0; }

void BM_ZoomedCopy_Ours(benchmark::State& state) {
    const double zoom = ZoomOf(state);
    const std::vector<uint32_t> pixels = SourcePixels();
    const TRkPtr<CDbImage> image = CDbImage::Create({0, 0, kSide, kSide}, 0);
    image->WritePixels({0, 0, kSide, kSide}, pixels.data(), kSide * 4);
    const int32_t side = BlockSide(zoom);
    std::vector<uint32_t> block(size_t(side) * side);
    for (auto _ : state) {
        UImageUtils::CopyImageToBufferZoomed(*image, {0, 0, side, side}, zoom, block.data(), uint32_t(side) * 4);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // Items are pixels of the block, not of the source: 4,194,304 per iteration at zoom 0.5 and
    // 16,777,216 at the larger zooms.
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_ZoomedCopy_Ours)->Arg(5)->Arg(20)->Arg(37)->Unit(benchmark::kMillisecond);

void BM_ZoomedCopy_Pixman(benchmark::State& state) {
    const double zoom = ZoomOf(state);
    std::vector<uint32_t> pixels = SourcePixels();
    const int32_t side = BlockSide(zoom);
    std::vector<uint32_t> block(size_t(side) * side);
    // pixman works directly on the two vectors without owning them, so they have to outlive both
    // images.
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, pixels.data(), kSide * 4);
    pixman_image_t* destination = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, block.data(), side * 4);
    pixman_transform_t transform;
    // pixman's transform leads from destination to source coordinates, hence the inverse of the
    // zoom: at zoom 2.0 each step of one block pixel moves half a source pixel.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(1.0 / zoom), pixman_double_to_fixed(1.0 / zoom));
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(destination);
    pixman_image_unref(source);
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_ZoomedCopy_Pixman)->Arg(5)->Arg(20)->Arg(37)->Unit(benchmark::kMillisecond);

}  // namespace
