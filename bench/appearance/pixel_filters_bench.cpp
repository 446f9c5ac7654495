// The sharpening, tonal, centre-following and pixel-operation filters on a
// 4000 x 3000 picture, each at its default parameters, run function over
// the whole picture into a fresh copy of the source as the filters receive
// it. The unsharp mask stands beside `vips sharpen` (a different, luminance
// based unsharp mask of about the same reach) and invert beside `vips
// invert`; vips rows include the process start and the .v file traffic that
// BM_PixelFiltersVipsCopy_Overhead measures alone (vips_tool.h). The levels
// and curves filters stand beside `vips maplut` through the same table, hue
// and saturation beside `vips sRGB2HSV` and back (another colour model, the
// same round trip per pixel).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "appearance/filters/adjust_table.h"
#include "appearance/filters/auto_levels_filter.h"
#include "appearance/filters/brightness_filter.h"
#include "appearance/filters/colour_filters.h"
#include "appearance/filters/curves_filter.h"
#include "appearance/filters/levels_filter.h"
#include "appearance/filters/centre_blur_filters.h"
#include "appearance/filters/detail_filters.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/pixel_op_filters.h"
#include "document/bitmap/image.h"
#include "framework/containers/vector.h"
#include "framework/geometry/value_holders.h"
#include "raster/bench_picture.h"
#include "raster/channel_lookup.h"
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

// The filter's run function over the given parameters.
void RunWith(benchmark::State& state, const CRkDict* params, RkFilterRunFn fn) {
    const CDbImage& source = SourceImage();
    const FRect all = {0, 0, kWidth, kHeight};
    for (auto _ : state) {
        state.PauseTiming();
        TRkPtr<CDbImage> target = CDbImage::CreateCopy(source);
        state.ResumeTiming();
        fn(nullptr, source, *target, params, &all);
        benchmark::DoNotOptimize(target.Get());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// The filter's run function over its own default parameters.
void RunOurs(benchmark::State& state, CRkPixelFilter& filter, RkFilterRunFn fn) {
    RunWith(state, filter.GetDefaultParams().Get(), fn);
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
LARKSPIRE_FILTER_BENCH(CreateAlpha, CCreateAlphaFilter);
LARKSPIRE_FILTER_BENCH(AutoLevels, CAutoLevelsFilter);

// Levels that change every channel: a stretch, a gamma and an inverted
// composite range.
TRkPtr<CRkDict> BenchLevels() {
    TRkPtr<CRkDict> params = CLevelsFilter::Create()->GetDefaultParams();
    params->SetLong(FilterKeyObject(kKeySourceLowRed), 20);
    params->SetLong(FilterKeyObject(kKeySourceHighGreen), 230);
    params->SetDouble(FilterKeyObject(kKeyGammaBlue), 1.4);
    params->SetLong(FilterKeyObject(kKeyDestLowRgb), 240);
    params->SetLong(FilterKeyObject(kKeyDestHighRgb), 10);
    return params;
}

void BM_Levels_Ours(benchmark::State& state) { RunWith(state, BenchLevels().Get(), &CLevelsFilter::Run); }
BENCHMARK(BM_Levels_Ours)->Unit(benchmark::kMillisecond);

// The same into a target whose tiles are already its own, so the row
// measures the filter's reads and writes without the target's first
// copy-on-write (which the rows above pay for inside the run).
void BM_Levels_OursOwnTarget(benchmark::State& state) {
    const CDbImage& source = SourceImage();
    const TRkPtr<CRkDict> params = BenchLevels();
    const FRect all = {0, 0, kWidth, kHeight};
    const IRect bounds = {0, 0, kWidth, kHeight};
    const TRkPtr<CDbImage> target = CDbImage::Create(bounds, 0x00FFFFFF);
    target->WritePixels(bounds, UBenchPicture::Photo().data(), kWidth * 4);
    for (auto _ : state) {
        CLevelsFilter::Run(nullptr, source, *target, params.Get(), &all);
        benchmark::DoNotOptimize(target.Get());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_Levels_OursOwnTarget)->Unit(benchmark::kMillisecond);

// The memory traffic's ceiling: the picture's bytes copied into a buffer of
// their own, as a table filter reads and writes them.
void BM_TablePixels_Memcpy(benchmark::State& state) {
    const std::vector<uint32_t>& photo = UBenchPicture::Photo();
    std::vector<uint32_t> copy(photo.size(), 0);
    for (auto _ : state) {
        std::memcpy(copy.data(), photo.data(), photo.size() * 4);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_TablePixels_Memcpy)->Unit(benchmark::kMillisecond);

// The channel lookup kernels alone over the picture's rows, each table
// beside the memcpy row above: what the levels and curves rows cost without
// the tile walk.
void RunChannelLookup(benchmark::State& state, const UChannelLookupKernels& kernels) {
    const std::vector<uint32_t>& photo = UBenchPicture::Photo();
    std::vector<uint32_t> out(photo.size(), 0);
    uint8_t rows[3][256];
    for (int32_t i = 0; i < 256; ++i) {
        rows[0][i] = uint8_t(255 - i);
        rows[1][i] = uint8_t(i * i / 255);
        rows[2][i] = uint8_t(i / 2 + 64);
    }
    const CChannelTables tables(rows[0], rows[1], rows[2]);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y)
            kernels.row(photo.data() + size_t(y) * kWidth, out.data() + size_t(y) * kWidth, kWidth, tables);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_ChannelLookup_Reference(benchmark::State& state) {
    RunChannelLookup(state, ReferenceChannelLookupKernels());
}
BENCHMARK(BM_ChannelLookup_Reference)->Unit(benchmark::kMillisecond);

void BM_ChannelLookup_Avx512(benchmark::State& state) {
    if (!CanRunChannelLookupAvx512()) {
        state.SkipWithError("no AVX-512 byte permutes on this machine");
        return;
    }
    UChannelLookupKernels kernels{};
    FillAvx512ChannelLookupKernels(kernels);
    RunChannelLookup(state, kernels);
}
BENCHMARK(BM_ChannelLookup_Avx512)->Unit(benchmark::kMillisecond);

// An S curve on the composite and a three-point curve on red.
TRkPtr<CRkDict> BenchCurves() {
    TRkPtr<CRkDict> params = CCurvesFilter::Create()->GetDefaultParams();
    const auto list = [](std::initializer_list<FPoint> points) {
        TRkPtr<IVector> made = CVector::CreateEmpty();
        for (const FPoint& point : points)
            made->Append(CRkPointHolder::Create(point));
        return made;
    };
    params->SetValue(FilterKeyObject(kKeyRgbPoints), list({{0, 0}, {64, 40}, {192, 216}, {255, 255}}));
    params->SetValue(FilterKeyObject(kKeyRedPoints), list({{0, 10}, {128, 150}, {255, 240}}));
    return params;
}

void BM_Curves_Ours(benchmark::State& state) { RunWith(state, BenchCurves().Get(), &CCurvesFilter::Run); }
BENCHMARK(BM_Curves_Ours)->Unit(benchmark::kMillisecond);

void BM_HueSaturation_Ours(benchmark::State& state) {
    TRkPtr<CRkDict> params = CHueFilter::Create()->GetDefaultParams();
    params->SetLong(FilterKeyObject(kKeyHueAmount), 30);
    params->SetLong(FilterKeyObject(kKeySaturationAmount), 20);
    params->SetLong(FilterKeyObject(kKeyLightnessAmount), -10);
    RunWith(state, params.Get(), &CHueFilter::Run);
}
BENCHMARK(BM_HueSaturation_Ours)->Unit(benchmark::kMillisecond);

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
                  CVipsFolder::Run({"copy", Path("in.v"), Path("srgb.v"), "--interpretation", "srgb"}) &&
                  WriteLevelsLut();
    }
    // The levels table as a 256 x 1 lookup image, bands in the pixels'
    // memory order (blue, green, red, alpha), alpha unchanged.
    bool WriteLevelsLut() {
        const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
        const TRkPtr<CRkDict> params = BenchLevels();
        for (int32_t group = 0; group < CAdjustTable::kRowCount; ++group)
            table->SetLevels(group, uint8_t(params->GetLong(FilterKey(LevelsKey(group, 0)))),
                             uint8_t(params->GetLong(FilterKey(LevelsKey(group, 1)))),
                             uint8_t(params->GetLong(FilterKey(LevelsKey(group, 2)))),
                             uint8_t(params->GetLong(FilterKey(LevelsKey(group, 3)))),
                             params->GetDouble(FilterKey(LevelsKey(group, 4))));
        std::vector<uint8_t> lut;
        for (int32_t i = 0; i < 256; ++i)
            for (const int32_t row : {CAdjustTable::kBlue, CAdjustTable::kGreen, CAdjustTable::kRed})
                lut.push_back(table->GetEntry(CAdjustTable::kComposite, table->GetEntry(row, i)));
        for (int32_t i = 0, at = 3; i < 256; ++i, at += 4)
            lut.insert(lut.begin() + at, uint8_t(i));
        return m_folder.WriteImage("lut", lut.data(), lut.size(), 256, 1, 4);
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

void BM_Levels_VipsMaplut(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    RunVipsRow(state, files.Ready(), {"maplut", files.Path("in.v"), files.Path("out.v"), files.Path("lut.v")},
               kPixels);
}
BENCHMARK(BM_Levels_VipsMaplut)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two vips runs: twice the overhead row.
void BM_HueSaturation_VipsHsvRoundTrip(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    if (!files.Ready()) {
        state.SkipWithError("vips is not installed (apt-get install libvips-tools)");
        return;
    }
    for (auto _ : state)
        if (!CVipsFolder::Run({"sRGB2HSV", files.Path("srgb.v"), files.Path("hsv.v")}) ||
            !CVipsFolder::Run({"HSV2sRGB", files.Path("hsv.v"), files.Path("out.v")})) {
            state.SkipWithError("vips failed");
            return;
        }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_HueSaturation_VipsHsvRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PixelFiltersVipsCopy_Overhead(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    RunVipsRow(state, files.Ready(), {"copy", files.Path("in.v"), files.Path("out.v")}, kPixels);
}
BENCHMARK(BM_PixelFiltersVipsCopy_Overhead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
