// GIF coding of a 1000 x 1000 256-colour picture, ours beside giflib, each
// over memory on the same indices.

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "codecs/gif_codecs.h"
#include "codecs/gif_lzw_decoder.h"
#include "codecs/gif_lzw_encoder.h"
#include "codecs/palette/indexed_image.h"
#include "document/bitmap/image_line_access.h"
#include "document/database.h"
#include "framework/containers/dict.h"
#include "framework/streams/rk_stream.h"

namespace {

// Each pass codes 1000 x 1000 = 1,000,000 pixels, and the benchmarks report that many items per
// iteration, so their items per second are pixels per second.
constexpr int kSide = 1000;

// Runs of a few colours among all 256, as in a reduced photograph.
const std::vector<uint8_t>& Indices() {
    // Built on the first call and shared afterwards. The fixed seed gives both coders the same
    // picture in every run.
    static const std::vector<uint8_t> indices = [] {
        std::mt19937 random(1);
        std::vector<uint8_t> out(size_t(kSide) * kSide);
        uint8_t value = 0;
        for (auto& index : out) {
            // About one pixel in three draws a step of 0 to 6, and a step of 0 keeps the value, so
            // it changes with a chance near 2/7 and runs average about 3.5 pixels. The cast wraps
            // modulo 256: 253 + 5 becomes 2.
            if (random() % 3 == 0)
                value = uint8_t(value + random() % 7);
            index = value;
        }
        return out;
    }();
    return indices;
}

// An output stream over a growing vector. The position is by definition the end of the vector, so
// GetPosition and GetEnd agree and writes only append.
class CVectorOutput final : public CRkObject, public IRkOutputStream {
public:
    static TRkPtr<CVectorOutput> Create() { return RkAdopt(new (std::nothrow) CVectorOutput()); }
    TZelPtr<IZelStream> GetStream() const override { return nullptr; }
    // Moving the position resizes the data: on 25 bytes, SetPosition(10) drops the last 15, and on
    // 4 bytes it appends six zeros.
    void SetPosition(uint32_t position) override { bytes.resize(position); }
    uint32_t GetPosition() const override { return uint32_t(bytes.size()); }
    uint32_t Write(const void* source, uint32_t n) override {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + n);
        return n;
    }
    void Flush() override {}
    uint32_t GetEnd() const override { return uint32_t(bytes.size()); }
    std::vector<uint8_t> bytes;
};

// Entry i of the colour map is the grey (i, i, i), the same map that EncodeGiflib builds, so both
// encoders describe the same picture.
CGifFrameSettings Settings() {
    CGifFrameSettings settings;
    settings.screenWidth = settings.screenHeight = settings.width = settings.height = kSide;
    settings.colours.count = 256;
    for (int i = 0; i < 256; ++i)
        settings.colours.red[i] = settings.colours.green[i] = settings.colours.blue[i] = uint8_t(i);
    return settings;
}

// Runs one frame through start, write and finish on a single state, which must stay in that order.
// The return copies the vector, because it is a member of the stream object rather than a local.
std::vector<uint8_t> EncodeOurs() {
    const TRkPtr<CVectorOutput> output = CVectorOutput::Create();
    // One byte per pixel is set aside up front, so the vector doesn't regrow while the coded file
    // stays under a million bytes.
    output->bytes.reserve(size_t(kSide) * kSide);
    CGifHeaderTable header;
    auto state = std::make_unique<CGifEncodeState>(*output, Settings(), header);
    UGifEncode::StartFrame(*state);
    UGifEncode::WriteFrame(*state, Indices().data());
    UGifEncode::FinishFrame(*state);
    return output->bytes;
}

// Output callback for giflib. UserData is the vector given to EGifOpen, and returning n reports a
// complete write; giflib takes any other count as a failure.
int WriteBytes(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}

// giflib needs this order: open, screen descriptor, image descriptor, one call per row, close.
// Closing writes the trailer and frees the handle, so the vector has to outlive it.
std::vector<uint8_t> EncodeGiflib() {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kSide) * kSide);
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, WriteBytes, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = GifColorType{uint8_t(i), uint8_t(i), uint8_t(i)};
    // giflib makes its own copy of the map for the screen descriptor, so this one still belongs to
    // the function and is freed at the end.
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map);
    // The null map makes the image use the screen's colour map, and false turns interlacing off,
    // so rows go out from top to bottom.
    EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr);
    std::vector<uint8_t> row(kSide);
    for (int y = 0; y < kSide; ++y) {
        // EGifPutLine takes a non-const row, so each row is copied to a scratch buffer and the
        // shared indices stay untouched.
        std::memcpy(row.data(), Indices().data() + size_t(y) * kSide, kSide);
        EGifPutLine(gif, row.data(), kSide);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return bytes;
}

// The same picture through the whole writer: palette lookup of every pixel,
// then the encoder. Its anchor is BM_GifEncode_Giflib.
void BM_GifWrite_Ours(benchmark::State& state) {
    uint32_t palette[256];
    // Opaque greys as ARGB words: i = 0x12 gives 0xFF121212.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | i << 16 | i << 8 | i;
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, kSide, kSide});
    image->SetPalette(palette, 256);
    CImageLineAccessor accessor{TRkPtr<CDbImage>(image)};
    std::vector<uint32_t> row(kSide);
    for (int y = 0; y < kSide; ++y) {
        // Pixels go in as colours, not indices. The 256 greys all differ, so each colour matches
        // exactly one palette entry.
        for (int x = 0; x < kSide; ++x)
            row[size_t(x)] = palette[Indices()[size_t(y) * kSide + size_t(x)]];
        accessor.WriteLine(y, row.data(), 0, kSide);
    }
    const FRect canvas{0, 0, kSide, kSide};
    const DbResolution resolution{72.0f, 0};
    const TRkPtr<CDbDatabase> document = CDbDatabase::CreateDocument(&canvas, &resolution, TRkPtr<CRkDict>(), 0xFFFFFFFF);
    CDbExportOptions options;
    options.format = CDbExportOptions::kFormatGif;
    options.transparency = 0;
    options.flagsA = 0;
    // The writer, image and document are made once outside the timed loop; only the output stream
    // is new in each iteration.
    const TRkPtr<IWriter> writer = CGifWriter::Create();
    for (auto _ : state) {
        const TRkPtr<CVectorOutput> output = CVectorOutput::Create();
        output->bytes.reserve(size_t(kSide) * kSide);
        writer->WriteDocument(*image, document.Get(), options, *output, nullptr);
        benchmark::DoNotOptimize(output->bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GifWrite_Ours);

void BM_GifEncode_Ours(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeOurs());
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GifEncode_Ours);

void BM_GifEncode_Giflib(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeGiflib());
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GifEncode_Giflib);

void BM_GifDecode_Ours(benchmark::State& state) {
    // Both decoders read a file from the same giflib encoder, so they work on identical bytes.
    const std::vector<uint8_t> file = EncodeGiflib();
    uint64_t sum = 0;
    for (auto _ : state) {
        // Decoding consumes the stream, so each iteration starts a new one over the same file. The
        // header is read first, then the image descriptor, then the rows from the top.
        const TRkPtr<CRkInputStream> input = CRkInputStream::CreateFromMemory(file.data(), uint32_t(file.size()), 0);
        auto decoder = std::make_unique<CGifDecodeState>(*input);
        UGifDecode::ReadHeader(*decoder);
        UGifDecode::ReadImageDescriptor(*decoder);
        for (int y = 0; y < kSide; ++y)
            sum += UGifDecode::ReadRow(*decoder)[y];
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GifDecode_Ours);

// A read cursor over a file the benchmark owns. ReadBytes moves position forward and never past
// the end of the vector.
struct Source {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* source = static_cast<Source*>(gif->UserData);
    // A request past the end is cut short: with 10 bytes left, asking for 16 copies 10 and returns
    // 10, and the next call returns 0.
    const size_t take = std::min(size_t(n), source->bytes->size() - source->position);
    std::memcpy(out, source->bytes->data() + source->position, take);
    source->position += take;
    return int(take);
}

void BM_GifDecode_Giflib(benchmark::State& state) {
    const std::vector<uint8_t> file = EncodeGiflib();
    std::vector<uint8_t> row(kSide);
    uint64_t sum = 0;
    for (auto _ : state) {
        Source source{&file, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&source, ReadBytes, &error);
        GifRecordType type;
        // The encoder above puts out no extension blocks, so the first record is already the image
        // descriptor and the loop stops at once. A failed read stops it too.
        while (DGifGetRecordType(gif, &type) == GIF_OK && type != IMAGE_DESC_RECORD_TYPE) {
        }
        DGifGetImageDesc(gif);
        // Adding pixel y of row y, as the other decode benchmark does, makes the result depend on
        // every row at the cost of one read each.
        for (int y = 0; y < kSide; ++y) {
            DGifGetLine(gif, row.data(), kSide);
            sum += row[size_t(y)];
        }
        DGifCloseFile(gif, &error);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GifDecode_Giflib);

}  // namespace
