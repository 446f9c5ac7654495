// Resizing a 4000 x 3000 picture by 0.5 and by 2.0 with the cubic kernel
// (flags 0x480), beside `vips resize` with its cubic kernel on the same
// pixels, one thread, and beside libvips's vips_resize in this process when
// it is installed. The vips rows pay for a process start and for reading
// and writing the uncompressed .v format; the overhead rows copy an image of
// the result's size, to subtract. vips rows count wall time, since the work
// happens in a child process.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "raster/pixel_buffer.h"
#include "raster/resample_passes.h"
#include "raster/resample_rows.h"
#include "vips_tool.h"

#if defined(LARKSPIRE_HAVE_LIBVIPS)
#include <vips/vips.h>
#endif

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int64_t kSourcePixels = int64_t(kWidth) * kHeight;

// A photograph-like opaque picture: smooth shading with fine texture, so
// neither side finds one colour or flat runs.
std::vector<uint32_t> MakePixels() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kSourcePixels));
    uint32_t noise = 12345;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245 + 12345;
            const uint32_t n = (noise >> 24) & 31;
            const uint32_t r = uint32_t(x * 200 / kWidth) + n;
            const uint32_t g = uint32_t(y * 200 / kHeight) + n;
            const uint32_t b = uint32_t(127.0 + 100.0 * std::sin(x * 0.01 + y * 0.013)) + (n >> 1);
            pixels[size_t(y) * kWidth + size_t(x)] = 0xFF000000 | r << 16 | g << 8 | b;
        }
    return pixels;
}

// The same picture as bytes R, G, B, A, as libvips takes it.
std::vector<unsigned char> RgbaBytes() {
    const std::vector<uint32_t> pixels = MakePixels();
    std::vector<unsigned char> bytes;
    bytes.reserve(pixels.size() * 4);
    for (uint32_t p : pixels)
        bytes.insert(bytes.end(),
                     {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p, (unsigned char)(p >> 24)});
    return bytes;
}

const CPixelBuffer& Source() {
    static const CPixelBuffer source = [] {
        const std::vector<uint32_t> pixels = MakePixels();
        CPixelBuffer buffer({0, 0, kWidth, kHeight}, 0);
        buffer.SetPixels(buffer.GetBounds(), pixels.data(), kWidth * 4);
        return buffer;
    }();
    return source;
}

// Arguments: the scale in hundredths, then 0 for the reference row loops
// or 1 for the widest the CPU runs.
void BM_Resize_Ours(benchmark::State& state) {
    if (state.range(1) == 0)
        setenv("LARKSPIRE_REFERENCE_KERNELS", "1", 1);
    const bool vectorised = SelectResampleKernels();
    unsetenv("LARKSPIRE_REFERENCE_KERNELS");
    if (state.range(1) != 0 && !vectorised) {
        state.SkipWithError("no vectorised row loops on this machine");
        return;
    }
    const double scale = double(state.range(0)) / 100.0;
    const IRect to = {0, 0, int32_t(kWidth * scale), int32_t(kHeight * scale)};
    const CPixelBuffer& source = Source();
    for (auto _ : state) {
        CPixelBuffer resized = UResample::CreateResampledPixels(source, to, 0x480);
        benchmark::DoNotOptimize(&resized);
    }
    state.SetItemsProcessed(state.iterations() * kSourcePixels);
}
BENCHMARK(BM_Resize_Ours)
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);

#if defined(LARKSPIRE_HAVE_LIBVIPS)
// libvips in this process on the same pixels (RGBA, 8 bits a band), one
// thread, its operation cache off; the result is written to memory, as ours
// ends in a pixel buffer.
void BM_Resize_LibVips(benchmark::State& state) {
    static const bool started = [] {
        if (VIPS_INIT("bench_raster_resample") != 0)
            return false;
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const std::vector<unsigned char> bytes = RgbaBytes();
    VipsImage* in = vips_image_new_from_memory(bytes.data(), bytes.size(), kWidth, kHeight, 4, VIPS_FORMAT_UCHAR);
    const double scale = double(state.range(0)) / 100.0;
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (vips_resize(in, &out, scale, "kernel", VIPS_KERNEL_CUBIC, nullptr) != 0) {
            state.SkipWithError("vips_resize failed");
            break;
        }
        size_t size = 0;
        void* memory = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(out);
    }
    g_object_unref(in);
    state.SetItemsProcessed(state.iterations() * kSourcePixels);
}
// libvips works in a thread of its own even with one: wall time.
BENCHMARK(BM_Resize_LibVips)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The vips side: the picture written once as a .v file (RGBA, 8 bits).
class CVipsInputs {
public:
    static CVipsInputs& Get() {
        static CVipsInputs inputs;
        return inputs;
    }
    bool Ready() const { return m_ready; }
    std::string Path(const char* name) const { return m_folder.Path(name); }

private:
    CVipsInputs() {
        const std::vector<unsigned char> bytes = RgbaBytes();
        m_ready = m_folder.Exists() && m_folder.WriteImage("in", bytes.data(), bytes.size(), kWidth, kHeight, 4) &&
                  CVipsFolder::Run({"resize", Path("in.v"), Path("half.v"), "0.5", "--kernel", "nearest"}) &&
                  CVipsFolder::Run({"resize", Path("in.v"), Path("double.v"), "2", "--kernel", "nearest"});
    }

    CVipsFolder m_folder{"larkspire-resample-bench"};
    bool m_ready = false;
};

void RunVips(benchmark::State& state, const std::vector<std::string>& args) {
    RunVipsRow(state, CVipsInputs::Get().Ready(), args, kSourcePixels);
}

void BM_Resize_Vips(benchmark::State& state) {
    CVipsInputs& inputs = CVipsInputs::Get();
    const std::string scale = state.range(0) == 50 ? "0.5" : "2";
    RunVips(state, {"resize", inputs.Path("in.v"), inputs.Path("out.v"), scale, "--kernel", "cubic"});
}
BENCHMARK(BM_Resize_Vips)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Copying an image of the result's size (50, 200) or of the input's (100):
// the vips rows' cost beyond the resize lies between the result-size copy
// and that plus the input's.
void BM_Resize_VipsOverhead(benchmark::State& state) {
    CVipsInputs& inputs = CVipsInputs::Get();
    const char* image = state.range(0) == 50 ? "half.v" : state.range(0) == 200 ? "double.v" : "in.v";
    RunVips(state, {"copy", inputs.Path(image), inputs.Path("out.v")});
}
BENCHMARK(BM_Resize_VipsOverhead)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
