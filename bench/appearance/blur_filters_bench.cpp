// The blur filters on a 4000 x 3000 picture beside libvips (vips_tool.h; its
// rows include the process start and the .v file reading and writing that
// BM_BlurFiltersVipsCopy_Overhead measures alone): the Gaussian blur filter
// at radius 5 and 20 beside gaussblur at those sigmas, and the simple blur
// at amounts 10 (the 3x3 box) and 3 (the blur filter, centre 8 of 16)
// beside conv with the same integer mask. Ours run the filter's run
// function over the whole picture, without and with a progress indicator
// (the tiled or banded, cancellable form), the target a fresh copy of the
// source each time as the filters receive it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "appearance/filters/blur_filters.h"
#include "appearance/filters/filter_keys.h"
#include "document/bitmap/image.h"
#include "framework/containers/progress.h"
#include "raster/bench_picture.h"
#include "raster/vips_tool.h"

namespace {

using UBenchPicture::kHeight;
using UBenchPicture::kPixels;
using UBenchPicture::kWidth;

const std::vector<uint32_t>& Picture() { return UBenchPicture::Photo(); }

const CDbImage& SourceImage() {
    static const TRkPtr<CDbImage> image = [] {
        const IRect bounds = {0, 0, kWidth, kHeight};
        TRkPtr<CDbImage> made = CDbImage::Create(bounds, 0x00FFFFFF);
        made->WritePixels(bounds, Picture().data(), kWidth * 4);
        return made;
    }();
    return *image;
}

void RunOurs(benchmark::State& state, RkFilterRunFn fn, EFilterKey key, double value, bool withProgress) {
    const CDbImage& source = SourceImage();
    const TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetDouble(FilterKeyObject(key), value);
    CProgressIndicator progress(false, 0, 0, 0);
    const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(nullptr, withProgress ? &progress : nullptr);
    const FRect all = {0, 0, kWidth, kHeight};
    for (auto _ : state) {
        state.PauseTiming();
        TRkPtr<CDbImage> target = CDbImage::CreateCopy(source);
        state.ResumeTiming();
        fn(run.Get(), source, *target, params.Get(), &all);
        benchmark::DoNotOptimize(target.Get());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_GaussianBlurFilter_Ours(benchmark::State& state) {
    RunOurs(state, &CGaussianBlurFilter::Run, kKeyGaussianBlurRadius, double(state.range(0)), false);
}
BENCHMARK(BM_GaussianBlurFilter_Ours)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_GaussianBlurFilter_OursWithProgress(benchmark::State& state) {
    RunOurs(state, &CGaussianBlurFilter::Run, kKeyGaussianBlurRadius, double(state.range(0)), true);
}
BENCHMARK(BM_GaussianBlurFilter_OursWithProgress)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_SimpleBlur_Ours(benchmark::State& state) {
    RunOurs(state, &UBlurFilters::SimpleBlur, kKeySimpleBlurAmount, double(state.range(0)), false);
}
BENCHMARK(BM_SimpleBlur_Ours)->Arg(10)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_SimpleBlur_OursWithProgress(benchmark::State& state) {
    RunOurs(state, &UBlurFilters::SimpleBlur, kKeySimpleBlurAmount, double(state.range(0)), true);
}
BENCHMARK(BM_SimpleBlur_OursWithProgress)->Arg(10)->Arg(3)->Unit(benchmark::kMillisecond);

class CVipsFiles {
public:
    static CVipsFiles& Get() {
        static CVipsFiles files;
        return files;
    }
    bool Ready() const { return m_ready; }
    std::string Path(const std::string& name) const { return m_folder.Path(name); }

private:
    // vips reads bytes in memory order: B, G, R, A on this machine. The
    // masks are the simple blur's kernels at amounts 10 and 3 with their
    // divisors as scale.
    CVipsFiles() : m_folder("larkspire-blur-filters-bench") {
        m_ready = m_folder.Exists() &&
                  m_folder.WriteImage("in", Picture().data(), Picture().size() * 4, kWidth, kHeight, 4) &&
                  WriteMask("box10.mat", 1, 9) && WriteMask("box3.mat", 8, 16);
    }
    bool WriteMask(const char* name, int centre, int scale) const {
        FILE* file = std::fopen(Path(name).c_str(), "w");
        if (file == nullptr)
            return false;
        std::fprintf(file, "3 3 %d 0\n1 1 1\n1 %d 1\n1 1 1\n", scale, centre);
        return std::fclose(file) == 0;
    }
    CVipsFolder m_folder;
    bool m_ready = false;
};

void BM_GaussianBlurFilter_VipsGaussblur(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    RunVipsRow(state, files.Ready(),
               {"gaussblur", files.Path("in.v"), files.Path("out.v"), std::to_string(state.range(0))}, kPixels);
}
BENCHMARK(BM_GaussianBlurFilter_VipsGaussblur)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimpleBlur_VipsConv(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    const std::string mask = state.range(0) == 10 ? "box10.mat" : "box3.mat";
    RunVipsRow(state, files.Ready(),
               {"conv", files.Path("in.v"), files.Path("out.v"), files.Path(mask), "--precision", "integer"},
               kPixels);
}
BENCHMARK(BM_SimpleBlur_VipsConv)->Arg(10)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurFiltersVipsCopy_Overhead(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    RunVipsRow(state, files.Ready(), {"copy", files.Path("in.v"), files.Path("out.v")}, kPixels);
}
BENCHMARK(BM_BlurFiltersVipsCopy_Overhead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
