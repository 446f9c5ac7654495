// Gaussian blur of a 4000 x 3000 picture at sigma 5 and 20, beside libvips's
// gaussblur (vips_tool.h; its rows include the process start and the .v
// file reading and writing that BM_GaussianBlurVipsCopy_Overhead measures
// alone). Ours run on a block with the reference pass and with the table in
// use, and as the bitmap element's operation.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "document/bitmap/image.h"
#include "document/bitmap/image_filters.h"
#include "raster/gaussian_blur.h"
#include "bench_picture.h"
#include "vips_tool.h"

namespace {

using UBenchPicture::kHeight;
using UBenchPicture::kPixels;
using UBenchPicture::kWidth;

const std::vector<uint32_t>& Picture() { return UBenchPicture::Photo(); }

void BlurOurs(benchmark::State& state, const UGaussianBlurKernels& kernels) {
    const double sigma = double(state.range(0));
    std::vector<uint32_t> block(Picture().size());
    for (auto _ : state) {
        block = Picture();
        GaussianBlurBlock(block.data(), kWidth, kHeight, sigma, kernels);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_GaussianBlur_OursReference(benchmark::State& state) { BlurOurs(state, ReferenceGaussianBlurKernels()); }
BENCHMARK(BM_GaussianBlur_OursReference)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GaussianBlur_Ours(benchmark::State& state) { BlurOurs(state, ActiveGaussianBlurKernels()); }
BENCHMARK(BM_GaussianBlur_Ours)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// The bitmap element's operation: the block read from the tiled buffer,
// blurred, and written into a second image.
void BM_GaussianBlurImage_Ours(benchmark::State& state) {
    const double sigma = double(state.range(0));
    const IRect bounds = {0, 0, kWidth, kHeight};
    const TRkPtr<CDbImage> source = CDbImage::Create(bounds, 0x00FFFFFF);
    source->WritePixels(bounds, Picture().data(), kWidth * 4);
    const TRkPtr<CDbImage> target = CDbImage::Create(bounds, 0x00FFFFFF);
    for (auto _ : state) {
        UImageUtils::GaussianBlurPixels(*source, *target, bounds, sigma);
        benchmark::DoNotOptimize(target.Get());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_GaussianBlurImage_Ours)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

class CVipsPicture {
public:
    static CVipsPicture& Get() {
        static CVipsPicture picture;
        return picture;
    }
    bool Ready() const { return m_ready; }
    std::string Path(const char* name) const { return m_folder.Path(name); }

private:
    // vips reads bytes in memory order: B, G, R, A on this machine.
    CVipsPicture() : m_folder("larkspire-blur-bench") {
        m_ready = m_folder.Exists() &&
                  m_folder.WriteImage("in", Picture().data(), Picture().size() * 4, kWidth, kHeight, 4);
    }
    CVipsFolder m_folder;
    bool m_ready = false;
};

void BM_GaussianBlur_VipsGaussblur(benchmark::State& state) {
    CVipsPicture& files = CVipsPicture::Get();
    RunVipsRow(state, files.Ready(),
               {"gaussblur", files.Path("in.v"), files.Path("out.v"), std::to_string(state.range(0))}, kPixels);
}
BENCHMARK(BM_GaussianBlur_VipsGaussblur)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GaussianBlurVipsCopy_Overhead(benchmark::State& state) {
    CVipsPicture& files = CVipsPicture::Get();
    RunVipsRow(state, files.Ready(), {"copy", files.Path("in.v"), files.Path("out.v")}, kPixels);
}
BENCHMARK(BM_GaussianBlurVipsCopy_Overhead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
