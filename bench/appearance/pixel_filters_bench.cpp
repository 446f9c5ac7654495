// The sharpening, tonal, centre-following and pixel-operation filters on a
// 4000 x 3000 picture, each at its default parameters, run function over
// the whole picture into a fresh copy of the source as the filters receive
// it. The unsharp mask stands beside `vips sharpen` (a different, luminance
// based unsharp mask of about the same reach) and invert beside `vips
// invert`; vips rows include the process start and the .v file traffic that
// BM_PixelFiltersVipsCopy_Overhead measures alone (vips_tool.h).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "appearance/filters/brightness_filter.h"
#include "appearance/filters/centre_blur_filters.h"
#include "appearance/filters/detail_filters.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/pixel_op_filters.h"
#include "document/bitmap/image.h"
#include "raster/bench_picture.h"
#include "raster/vips_tool.h"

namespace {

using UBenchPicture::kHeight;
using UBenchPicture::kPixels;
using UBenchPicture::kWidth;

const CDbImage& SourceImage() {
    static const TRkPtr<CDbImage> image = [] {
        const IRect bounds = {0, 0, kWidth, kHeight};
        TRkPtr<CDbImage> made = CDbImage::Create(bounds, 0x00FFFFFF);
        made->WritePixels(bounds, UBenchPicture::Photo().data(), kWidth * 4);
        return made;
    }();
    return *image;
}

// The filter's run function over its own default parameters.
void RunOurs(benchmark::State& state, CRkPixelFilter& filter, RkFilterRunFn fn) {
    const CDbImage& source = SourceImage();
    const TRkPtr<CRkDict> params = filter.GetDefaultParams();
    const FRect all = {0, 0, kWidth, kHeight};
    for (auto _ : state) {
        state.PauseTiming();
        TRkPtr<CDbImage> target = CDbImage::CreateCopy(source);
        state.ResumeTiming();
        fn(nullptr, source, *target, params.Get(), &all);
        benchmark::DoNotOptimize(target.Get());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

#define LARKSPIRE_FILTER_BENCH(Name, Class)                       \
    void BM_##Name##_Ours(benchmark::State& state) {              \
        const TRkPtr<Class> filter = Class::Create();             \
        RunOurs(state, *filter, &Class::Run);                     \
    }                                                             \
    BENCHMARK(BM_##Name##_Ours)->Unit(benchmark::kMillisecond)

LARKSPIRE_FILTER_BENCH(Sharpen, CSharpenFilter);
LARKSPIRE_FILTER_BENCH(SharpenMore, CSharpenMoreFilter);
LARKSPIRE_FILTER_BENCH(FindEdges, CFindEdgeFilter);
LARKSPIRE_FILTER_BENCH(UnsharpMask, CUnsharpMaskFilter);
LARKSPIRE_FILTER_BENCH(Brightness, CBrightnessFilter);
LARKSPIRE_FILTER_BENCH(RadialBlur, CRadialBlurFilter);
LARKSPIRE_FILTER_BENCH(MotionBlur, CMotionBlurFilter);
LARKSPIRE_FILTER_BENCH(AddNoise, CAddNoiseFilter);
LARKSPIRE_FILTER_BENCH(Invert, CInvertFilter);

// The zoom walks grow with the distance to the centre: one run is seconds.
void BM_ZoomBlur_Ours(benchmark::State& state) {
    const TRkPtr<CZoomBlurFilter> filter = CZoomBlurFilter::Create();
    RunOurs(state, *filter, &CZoomBlurFilter::Run);
}
BENCHMARK(BM_ZoomBlur_Ours)->Unit(benchmark::kMillisecond)->Iterations(1);

// Brightness at contrast 50 too: the mean pass and the gain per channel.
void BM_BrightnessContrast_Ours(benchmark::State& state) {
    const TRkPtr<CBrightnessFilter> filter = CBrightnessFilter::Create();
    const CDbImage& source = SourceImage();
    const TRkPtr<CRkDict> params = filter->GetDefaultParams();
    params->SetLong(FilterKeyObject(kKeyBrightnessAmount), 20);
    params->SetLong(FilterKeyObject(kKeyContrastAmount), 50);
    const FRect all = {0, 0, kWidth, kHeight};
    for (auto _ : state) {
        state.PauseTiming();
        TRkPtr<CDbImage> target = CDbImage::CreateCopy(source);
        state.ResumeTiming();
        CBrightnessFilter::Run(nullptr, source, *target, params.Get(), &all);
        benchmark::DoNotOptimize(target.Get());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BrightnessContrast_Ours)->Unit(benchmark::kMillisecond);

class CVipsFiles {
public:
    static CVipsFiles& Get() {
        static CVipsFiles files;
        return files;
    }
    bool Ready() const { return m_ready; }
    std::string Path(const std::string& name) const { return m_folder.Path(name); }

private:
    CVipsFiles() : m_folder("larkspire-pixel-filters-bench") {
        const std::vector<uint32_t>& picture = UBenchPicture::Photo();
        // sharpen works in a colour space: the same bytes marked sRGB.
        m_ready = m_folder.Exists() && m_folder.WriteImage("in", picture.data(), picture.size() * 4, kWidth, kHeight, 4) &&
                  CVipsFolder::Run({"copy", Path("in.v"), Path("srgb.v"), "--interpretation", "srgb"});
    }
    CVipsFolder m_folder;
    bool m_ready = false;
};

void BM_UnsharpMask_VipsSharpen(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    RunVipsRow(state, files.Ready(), {"sharpen", files.Path("srgb.v"), files.Path("out.v"), "--sigma", "4.1"},
               kPixels);
}
BENCHMARK(BM_UnsharpMask_VipsSharpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Invert_VipsInvert(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    RunVipsRow(state, files.Ready(), {"invert", files.Path("in.v"), files.Path("out.v")}, kPixels);
}
BENCHMARK(BM_Invert_VipsInvert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PixelFiltersVipsCopy_Overhead(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    RunVipsRow(state, files.Ready(), {"copy", files.Path("in.v"), files.Path("out.v")}, kPixels);
}
BENCHMARK(BM_PixelFiltersVipsCopy_Overhead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
