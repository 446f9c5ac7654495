/*
 * Times decoding one flat RGB PNG held in memory, through the file reader and through libpng's
 * simplified interface. The picture is generated and compressed once, on the first call, ahead of
 * the timed loops, and both benchmarks then read the same bytes. Throughput is counted in
 * compressed file bytes, not in decoded pixels, so the two rates compare with each other but not
 * with a raw pixel rate.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "framework/streams/input_channel.h"
#include "document/bitmap/image.h"
#include "reader/file_reader.h"
#include "support/png_fixture_writer.h"

namespace {

// A 4000 x 3000 opaque RGB picture with smooth gradients and some noise, as
// a photograph-like flat picture compresses.
const std::vector<uint8_t>& PlainPicture() {
    static const std::vector<uint8_t> file = [] {
        CPngFixtureWriter png;
        png.width = 4000;
        png.height = 3000;
        png.colourType = PNG_COLOR_TYPE_RGB;
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < png.height; ++y) {
            std::vector<uint8_t> row;
            row.reserve(png.width * 3);
            for (uint32_t x = 0; x < png.width; ++x) {
                // A linear congruential step that wraps in 32 bits. Its low bits repeat after
                // short periods, so the noise is taken from the top four, as 0 to 15.
                seed = seed * 1103515245 + 12345;
                const uint8_t noise = uint8_t(seed >> 28);
                // Red and green share the noise and wrap past 255: at x = 3999, noise 15 gives 249
                // + 15 = 264, stored as 8. Blue is a clean gradient that reaches 249 at most.
                row.insert(row.end(), {uint8_t(x / 16 + noise), uint8_t(y / 12 + noise), uint8_t((x + y) / 28)});
            }
            png.rows.push_back(row);
        }
        return png.Write();
    }();
    return file;
}

void BM_OpenPlainPng_Ours(benchmark::State& state) {
    const std::vector<uint8_t>& file = PlainPicture();
    for (auto _ : state) {
        CMemInputChannel input(file.data(), file.size());
        CDbFileReader reader(input);
        reader.ReadPng(CDbFileReader::kReadForHosts);
        benchmark::DoNotOptimize(reader.GetFlatImage().Get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_OpenPlainPng_Ours)->Unit(benchmark::kMillisecond);

void BM_OpenPlainPng_LibpngSimplified(benchmark::State& state) {
    const std::vector<uint8_t>& file = PlainPicture();
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Replaces the format that the header read filled in, so that libpng adds an opaque alpha
        // to the RGB data and each pixel fills one uint32_t.
        image.format = PNG_FORMAT_BGRA;
        pixels.resize(size_t(image.width) * image.height);
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_OpenPlainPng_LibpngSimplified)->Unit(benchmark::kMillisecond);

}  // namespace
