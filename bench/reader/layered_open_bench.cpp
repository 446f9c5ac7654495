/*
 * Times opening an image made of eight full-canvas layers against libpng decoding the same pixels
 * from eight separate PNG files. Both inputs come from one pixel function and are built in memory
 * on first use, before the timed loops start, so neither their making nor any disk access is
 * measured. The first benchmark reads the whole layered document through the reader; the second
 * decodes the pictures one after another into a single buffer. Both count the same number of
 * pixels per iteration, so their item rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "document/database.h"
#include "framework/streams/input_channel.h"
#include "reader/file_reader.h"
#include "support/layered_document_writer.h"
#include "support/png_fixture_writer.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int kLayers = 8;

// Layer n's photograph-like pixels: smooth gradients with some noise,
// opaque.
uint32_t LayerPixel(int layer, int32_t x, int32_t y) {
    // The noise depends only on layer and position, not on the order of calls, so the document and
    // the PNG files get identical pixels. The multiplication wraps in 32 bits, and the top four
    // bits give a noise of 0 to 15.
    uint32_t seed = uint32_t(layer * 7919 + y * kWidth + x) * 2654435761u;
    seed ^= seed >> 15;
    const uint32_t noise = (seed >> 28) & 0xF;
    // Layer 2 at x = 1600, y = 0 gives red 100 + noise + 40, green just the noise and blue 57 + 2
    // = 59. The masks let a sum past 255 wrap around instead of spilling into the next channel.
    return 0xFF000000u | uint32_t((x / 16 + noise + layer * 20) & 0xFF) << 16 |
           uint32_t((y / 12 + noise) & 0xFF) << 8 | uint32_t(((x + y) / 28 + layer) & 0xFF);
}

// A 4000 x 3000 document of eight normal layers, each one bitmap over the
// whole canvas in 128 x 128 tiles.
const std::vector<uint8_t>& LayeredDocument() {
    static const std::vector<uint8_t> file = [] {
        FixtureDocument document;
        document.width = kWidth;
        document.height = kHeight;
        for (int n = 0; n < kLayers; ++n) {
            FixtureLayer layer;
            layer.name = u"Layer";
            // The pixel function holds n by value, so it keeps its own layer number however late
            // the writer calls it.
            layer.cels.push_back(FixtureCel{
                {FixtureElement::Bitmap(0, 0, kWidth, kHeight, [n](int32_t x, int32_t y) { return LayerPixel(n, x, y); })},
                false,
                std::nullopt});
            document.layers.push_back(std::move(layer));
        }
        return CLayeredDocumentWriter().File(document);
    }();
    return file;
}

// The same pixels as eight RGBA PNG files.
const std::vector<std::vector<uint8_t>>& LayerPictures() {
    static const std::vector<std::vector<uint8_t>> files = [] {
        std::vector<std::vector<uint8_t>> out;
        for (int n = 0; n < kLayers; ++n)
            out.push_back(CPngFixtureWriter::Rgba(kWidth, kHeight, [n](uint32_t x, uint32_t y) {
                              return LayerPixel(n, int32_t(x), int32_t(y));
                          }).Write());
        return out;
    }();
    return files;
}

// 4000 x 3000 x 8 = 96,000,000 pixels per iteration.
constexpr int64_t kPixelsPerRead = int64_t(kWidth) * kHeight * kLayers;

void BM_OpenLayeredDocument_Ours(benchmark::State& state) {
    const std::vector<uint8_t>& file = LayeredDocument();
    for (auto _ : state) {
        // The channel and reader are made anew for each iteration, to start again at the first
        // byte. They and the document also end inside the loop, so releasing them is part of the
        // time.
        CMemInputChannel input(file.data(), file.size());
        CDbFileReader reader(input);
        const TRkPtr<CDbDatabase> document = reader.ReadDocument(CDbFileReader::kReadForHosts);
        benchmark::DoNotOptimize(document.Get());
    }
    state.SetItemsProcessed(state.iterations() * kPixelsPerRead);
}
BENCHMARK(BM_OpenLayeredDocument_Ours)->Unit(benchmark::kMillisecond);

void BM_OpenLayeredDocument_LibpngSimplified(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>>& files = LayerPictures();
    // Kept across files and iterations: all pictures have one size, so only the first resize
    // allocates and fills memory.
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        for (const std::vector<uint8_t>& file : files) {
            png_image image = {};
            image.version = PNG_IMAGE_VERSION;
            png_image_begin_read_from_memory(&image, file.data(), file.size());
            // Set between the two calls on purpose: beginning the read fills in the size and the
            // file's own format, and finishing it converts to the format found here. The row
            // stride of 0 asks for tightly packed rows, which is what the resize above provides
            // for.
            image.format = PNG_FORMAT_BGRA;
            pixels.resize(size_t(image.width) * image.height);
            png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPixelsPerRead);
}
BENCHMARK(BM_OpenLayeredDocument_LibpngSimplified)->Unit(benchmark::kMillisecond);

}  // namespace
