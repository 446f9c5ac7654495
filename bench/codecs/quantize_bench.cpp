// Quantising a 4000 x 3000 photograph-like image to 256 colours and mapping
// every pixel to its palette index without dithering, beside libimagequant
// doing the same work. Run with OMP_NUM_THREADS=1: Debian builds libimagequant
// with OpenMP, and the comparison is one thread against one.
#include <benchmark/benchmark.h>

#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "codecs/palette/color_hasher.h"
#include "codecs/palette/indexed_image.h"
#include "codecs/palette/variance_quantizer.h"

namespace {

// 4000 x 3000 is 12 million pixels, or 48 million bytes of RGBA, shared by the three benchmarks.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const std::vector<uint8_t>& PhotoLikeImage() {
    static const std::vector<uint8_t> rgba = [] {
        // The seed is fixed, but normal_distribution's algorithm is left to the library, so the
        // exact bytes can differ between standard libraries. Within one run, all three benchmarks
        // share one image.
        std::mt19937 random(73);
        std::normal_distribution<double> noise(0.0, 6.0);
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // u and v run from 0 up to just under 1 across the picture, so the gradients don't
                // depend on its size. The blob peaks at 1 where u = 0.3 and v = 0.6; red there is
                // 40 + 45 + 60 = 145 before noise.
                const double u = double(x) / kWidth, v = double(y) / kHeight;
                const double blob = std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6)) * 18.0);
                const double channel[3] = {40 + 150 * u + 60 * blob, 60 + 120 * (1 - v) + 40 * std::sin(9 * u + 4 * v),
                                           90 + 140 * (1 - v) * (1 - u) + 30 * std::cos(13 * v)};
                uint8_t* pixel = &pixels[(size_t(y) * kWidth + x) * 4];
                // The clamp has to come before the cast, since converting a double outside the
                // range of uint8_t is undefined. The cast truncates: 145.9 is stored as 145.
                for (int c = 0; c < 3; ++c)
                    pixel[c] = uint8_t(std::clamp(channel[c] + noise(random), 0.0, 255.0));
                pixel[3] = 255;
            }
        return pixels;
    }();
    return rgba;
}

void BM_QuantizeRemap_Ours(benchmark::State& state) {
    const std::vector<uint8_t>& rgba = PhotoLikeImage();
    // One row of each channel, kept apart because the quantiser takes three separate planes.
    std::vector<uint8_t> planes[3];
    for (auto& plane : planes)
        plane.resize(size_t(kWidth));
    std::vector<uint8_t> indices(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        // One quantiser call per row, as the adaptive build feeds it.
        UVarianceQuantizer::ColorMap map = {};
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* row = &rgba[size_t(y) * kWidth * 4];
            // Scales 0..255 to 0..31 with rounding: 4 gives 251 / 255 = 0, 5 gives 282 / 255 = 1,
            // 128 gives 16 and 255 gives 31.
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    planes[c][size_t(x)] = uint8_t((row[x * 4 + c] * 31 + 127) / 255);
            // The first row opens a quantisation with kModeStart and each later row adds to it, so
            // rows must not be fed before row 0.
            UVarianceQuantizer::Run(planes[0].data(), planes[1].data(), planes[2].data(), uint32_t(kWidth), map, 256, 5,
                                    2, y == 0 ? UVarianceQuantizer::kModeStart : UVarianceQuantizer::kModeAdd);
        }
        // The closing call carries no pixels; it returns the number of colours and leaves their
        // channels in map.
        const int32_t count = UVarianceQuantizer::Run(nullptr, nullptr, nullptr, 0, map, 256, 5, 2,
                                                      UVarianceQuantizer::kModeFinish);
        uint32_t palette[256];
        // Only the first count entries are filled, and the same count goes to the hasher. Channels
        // 10, 20 and 30 pack into 0xFF0A141E.
        for (int i = 0; i < count; ++i)
            palette[i] = 0xFF000000u | uint32_t(map[0][i]) << 16 | uint32_t(map[1][i]) << 8 | map[2][i];
        const TRkPtr<CTHasher> hasher = CTHasher::Create(count, palette);
        // The remap looks up the full 8-bit colours, not the 5-bit planes the quantiser saw. With
        // no more than 256 entries, an index fits in a byte.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint8_t(hasher->FindNearest(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]));
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// The whole export path: the adaptive palette with its refinement pass over
// the feeder's rows, then the nearest remap into the indexed image.
void BM_BuildPaletteAndRemap_Image(benchmark::State& state) {
    const std::vector<uint8_t>& rgba = PhotoLikeImage();
    std::vector<uint32_t> argb(size_t(kWidth) * kHeight);
    // Repacks RGBA bytes into opaque ARGB words before the timed loop, so the conversion isn't
    // measured.
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = 0xFF000000u | uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    const IRect bounds{0, 0, kWidth, kHeight};
    TRkPtr<CDbImage> source = CDbImage::Create(bounds, 0);
    // The last argument is the row stride in bytes: 4000 words of 4 bytes make 16000.
    source->WritePixels(bounds, argb.data(), uint32_t(kWidth) * 4);
    for (auto _ : state) {
        // Each iteration needs a new image, since building the palette and remapping both change
        // it. Creating it and its feeder is part of the measured time.
        TRkPtr<CDb8BitImage> image =
            CDb8BitImage::CreateBlank(FRect{0, 0, float(kWidth), float(kHeight)}, CPixelFeeder::CreateForImage(source));
        CDbExportOptions options;
        options.paletteType = CDbExportOptions::kPaletteAdaptive;
        options.colorLimit = 256;
        options.flagsB = 0;
        // The palette has to exist before RemapNearest can match pixels against it.
        image->BuildPalette(options, nullptr);
        image->RemapNearest(nullptr);
        benchmark::DoNotOptimize(image->GetPaletteCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_QuantizeRemap_LibImageQuant(benchmark::State& state) {
    const std::vector<uint8_t>& rgba = PhotoLikeImage();
    std::vector<uint8_t> indices(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        liq_attr* attr = liq_attr_create();
        liq_set_max_colors(attr, 256);
        // The library keeps a pointer to the pixels instead of copying them, so rgba must outlive
        // the image. A gamma of 0 selects its default.
        liq_image* image = liq_image_create_rgba(attr, rgba.data(), kWidth, kHeight, 0);
        liq_result* result = nullptr;
        // A result exists only when quantising succeeds, so remapping and destroying it stay
        // inside this branch; the image and attributes are released either way.
        if (liq_image_quantize(image, attr, &result) == LIQ_OK) {
            // A dithering level of 0 gives a plain remap, to match the undithered lookup above.
            liq_set_dithering_level(result, 0.0f);
            liq_write_remapped_image(result, image, indices.data(), indices.size());
            liq_result_destroy(result);
        }
        liq_image_destroy(image);
        liq_attr_destroy(attr);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

BENCHMARK(BM_QuantizeRemap_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildPaletteAndRemap_Image)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantizeRemap_LibImageQuant)->Unit(benchmark::kMillisecond);

}  // namespace
