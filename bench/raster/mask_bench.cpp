// Mask blur and intersection on 4096 x 4096, beside libvips (vips_tool.h).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "raster/mask.h"
#include "vips_tool.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr IRect kRect = {0, 0, kSide, kSide};
// 4096 x 4096 is 16,777,216 values at one byte each. Every row reports this count per iteration,
// so the item rates of both sides compare directly.
constexpr int64_t kValues = int64_t(kSide) * kSide;

// A coverage-like mask: discs of 255 on 0 with soft noise at their edges.
std::vector<uint8_t> MakeValues(uint32_t seed) {
    // Starts at 0 because the discs write only inside their circles.
    std::vector<uint8_t> values(size_t(kValues), 0);
    std::mt19937 random(seed);
    for (int disc = 0; disc < 60; ++disc) {
        // Radii run from 50 to 449, and a centre may lie near a border, so the loops below clip
        // the disc's box to the mask. Values inside a disc are 240 to 255, and where discs overlap
        // the later one wins. The draws come in a fixed order from a fixed seed, so a seed gives
        // the same mask on each call.
        const int cx = int(random() % kSide), cy = int(random() % kSide), r = 50 + int(random() % 400);
        for (int y = std::max(0, cy - r); y < std::min(kSide, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(kSide, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
                    values[size_t(y) * kSide + x] = uint8_t(255 - (random() & 15));
    }
    return values;
}

TRkPtr<CDbMask> MakeMask(uint32_t seed) {
    const std::vector<uint8_t> values = MakeValues(seed);
    TRkPtr<CDbMask> mask = CDbMask::Create(kRect, 0);
    // The last argument is the row stride in bytes, equal to the width as the values are packed
    // one byte each.
    mask->SetValues(kRect, values.data(), kSide);
    return mask;
}

void BM_MaskBlur_Ours(benchmark::State& state) {
    const TRkPtr<CDbMask> mask = MakeMask(1);
    const int32_t radius = int32_t(state.range(0));
    for (auto _ : state) {
        // The result is created and dropped inside the loop, so its allocation is part of the
        // measured time.
        TRkPtr<CDbMask> blurred = mask->CreateBlurred(radius, radius);
        benchmark::DoNotOptimize(blurred.Get());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_MaskBlur_Ours)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_MaskIntersect_Ours(benchmark::State& state) {
    // Seeds 1 and 2 are those behind a.v and b.v, so both sides intersect the same values.
    const TRkPtr<CDbMask> a = MakeMask(1), b = MakeMask(2);
    for (auto _ : state) {
        TRkPtr<CDbMask> both = a->Intersect(b.Get());
        benchmark::DoNotOptimize(both.Get());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_MaskIntersect_Ours)->Unit(benchmark::kMillisecond);

// The vips side: inputs written once as .v files in a scratch folder.
class CVipsFiles {
public:
    // Built on the first call, which generates and writes both inputs; later rows reuse the files.
    static CVipsFiles& Get() {
        static CVipsFiles files;
        return files;
    }
    bool Ready() const { return m_ready; }
    std::string Path(const char* name) const { return m_folder.Path(name); }

private:
    CVipsFiles() : m_folder("larkspire-mask-bench") {
        // Stops at the first failure and leaves the flag false, which RunVips hands on to
        // RunVipsRow.
        m_ready = m_folder.Exists() && WriteInput("a", 1) && WriteInput("b", 2);
    }
    bool WriteInput(const char* name, uint32_t seed) {
        const std::vector<uint8_t> values = MakeValues(seed);
        return m_folder.WriteImage(name, values.data(), values.size(), kSide, kSide, 1);
    }

    CVipsFolder m_folder;
    bool m_ready = false;
};

// The same tent as ours, as a separable integer convolution: weights
// 1, 2, .., r + 1, .., 2, 1 over (r + 1)^2.
std::string WriteTentMatrix(int radius) {
    const std::string path = CVipsFiles::Get().Path(("tent" + std::to_string(radius) + ".mat").c_str());
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return {};
    // The header is width, height, scale and offset. Radius 4 gives "9 1 25 0" and the weights 1 2
    // 3 4 5 4 3 2 1, whose sum is 25, so each pass leaves flat areas unchanged.
    std::fprintf(file, "%d 1 %d 0\n", 2 * radius + 1, (radius + 1) * (radius + 1));
    for (int d = -radius; d <= radius; ++d)
        std::fprintf(file, "%d ", radius + 1 - std::abs(d));
    std::fprintf(file, "\n");
    std::fclose(file);
    return path;
}

void RunVips(benchmark::State& state, const std::vector<std::string>& args) {
    RunVipsRow(state, CVipsFiles::Get().Ready(), args, kValues);
}

void BM_MaskBlur_VipsConvsep(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    const int radius = int(state.range(0));
    // The matrix file is written while the arguments are built, before RunVipsRow starts.
    RunVips(state, {"convsep", files.Path("a.v"), files.Path("out.v"), WriteTentMatrix(radius),
                    "--precision", "integer"});
}
// Wall time, because the work happens in a child process whose CPU time is not this thread's.
BENCHMARK(BM_MaskBlur_VipsConvsep)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// A Gaussian of the tent's spread: variance r (r + 2) / 6.
void BM_MaskBlur_VipsGaussblur(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    const double radius = double(state.range(0));
    // Radius 4 gives variance 4 and sigma 2; radius 32 gives about 181.3 and 13.47.
    RunVips(state, {"gaussblur", files.Path("a.v"), files.Path("out.v"),
                    std::to_string(std::sqrt(radius * (radius + 2) / 6))});
}
BENCHMARK(BM_MaskBlur_VipsGaussblur)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// a * b per value (vips keeps the 16-bit product; ours divides by 255).
void BM_MaskIntersect_VipsMultiply(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    RunVips(state, {"multiply", files.Path("a.v"), files.Path("b.v"), files.Path("out.v")});
}
BENCHMARK(BM_MaskIntersect_VipsMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads and writes one mask without computing anything, to show how much of the other vips rows is
// process start and file traffic.
void BM_VipsCopy_Overhead(benchmark::State& state) {
    CVipsFiles& files = CVipsFiles::Get();
    RunVips(state, {"copy", files.Path("a.v"), files.Path("out.v")});
}
BENCHMARK(BM_VipsCopy_Overhead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
