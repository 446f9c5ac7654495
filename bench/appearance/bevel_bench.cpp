// Each bevel-family kind drawn on a 2000 x 2000 element (an opaque disc with
// an anti-aliased rim and a hole), beside an anchor that computes the exact
// Euclidean distance map of the same alpha by the separable lower-envelope
// transform (Felzenszwalb and Huttenlocher), the cost floor of any map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <vector>

#include "appearance/bevel_effect.h"
#include "appearance/bevel_outset_array.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "raster/compositing_tables.h"

namespace {

// Times the bevel effects and their distance map on one image, beside an exact transform of its
// alpha. The image is built on first use and kept, and each benchmark fetches it before its timed
// loop, so building it is not measured. The exact row runs Envelope down the columns, then along
// the rows of that result, which leaves squared distances in the grid.
constexpr int32_t kSide = 2000;
// Far beyond any squared distance on the element, yet finite.
constexpr double kFar = 1e20;

const CDbImage& Element() {
    static TRkPtr<CDbImage> image = [] {
        UCompositing::InitTables();
        std::vector<uint32_t> pixels(size_t(kSide) * kSide);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const double r = std::hypot(x + 0.5 - kSide / 2.0, y + 0.5 - kSide / 2.0);
                // Both ramps are one pixel wide and measured from pixel centres: r = 959.5 gives
                // 0.5, and 127.5 truncates to alpha 127. Alpha is full from r = 301 to 959.
                const double outer = std::fmin(1.0, std::fmax(0.0, 960.0 - r));
                const double inner = std::fmin(1.0, std::fmax(0.0, r - 300.0));
                const uint32_t alpha = uint32_t(255.0 * outer * inner);
                pixels[size_t(y) * kSide + x] = alpha << 24 | uint32_t(x & 0xFF) << 8 | 0x800040;
            }
        TRkPtr<CDbImage> made = CDbImage::Create({0, 0, kSide, kSide}, 0x00FFFFFF);
        made->WritePixels({0, 0, kSide, kSide}, pixels.data(), kSide * 4);
        return made;
    }();
    return *image;
}

void BM_Bevel_Ours(benchmark::State& state) {
    const TRkPtr<IDbEffectLook> effect = CDbInnerBevelEffect::Create(CreateBevelDefaultParams(int32_t(state.range(0))).Get());
    const CDbImage& element = Element();
    int64_t pixels = 0;
    for (auto _ : state) {
        TRkPtr<CDbImage> out = effect->Apply(nullptr, element, nullptr);
        const IRect b = out->GetPixelBounds();
        // Taken from the result's own bounds, so a kind whose output differs in size from the
        // element is rated per pixel produced.
        pixels += int64_t(b.right - b.left) * (b.bottom - b.top);
        benchmark::DoNotOptimize(out.Get());
    }
    state.SetItemsProcessed(pixels);
    state.SetLabel(state.range(0) == 0 ? "inner bevel" : state.range(0) == 1 ? "outer bevel"
                   : state.range(0) == 2 ? "raised emboss" : state.range(0) == 3 ? "inset emboss" : "glow");
}
BENCHMARK(BM_Bevel_Ours)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The map alone, reach 10, outward, with angles.
void BM_DistanceMap_Ours(benchmark::State& state) {
    const CDbImage& element = Element();
    for (auto _ : state) {
        // Made inside the loop, so no iteration starts from a map already propagated; its creation
        // is timed too.
        TRkPtr<COutsetArray> map = COutsetArray::CreateFromImage(element, true, 0.0, true, true);
        map->Propagate(10, nullptr);
        benchmark::DoNotOptimize(map.Get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_DistanceMap_Ours)->Unit(benchmark::kMillisecond);

// One row or column of the squared transform: the lower envelope of the
// parabolas (q - p)^2 + f(p).
void Envelope(const double* f, int32_t n, double* d, std::vector<int32_t>& v, std::vector<double>& z) {
    int32_t k = 0;
    v[0] = 0;
    // The outer bounds act as sentinels. With inputs between 0 and about kFar and a divisor of at
    // least 2, s stays near -5e19 or above, so the popping loop stops at k = 0 and never drops
    // below it.
    z[0] = -kFar;
    z[1] = kFar;
    for (int32_t q = 1; q < n; ++q) {
        // s is where parabola q begins to lie below parabola v[k]: with f zero at 0 and 4 it is 16
        // / 8 = 2, the midpoint. kFar has to be finite here, as two infinities would subtract to
        // NaN.
        double s = ((f[q] + double(q) * q) - (f[v[k]] + double(v[k]) * v[k])) / (2.0 * q - 2.0 * v[k]);
        while (s <= z[k]) {
            --k;
            s = ((f[q] + double(q) * q) - (f[v[k]] + double(v[k]) * v[k])) / (2.0 * q - 2.0 * v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = kFar;
    }
    k = 0;
    for (int32_t q = 0; q < n; ++q) {
        // q only grows, so k never steps back and the pass is linear. d must not overlap f,
        // because f[v[k]] may be read after q has passed that position.
        while (z[k + 1] < q)
            ++k;
        const double dq = double(q) - v[k];
        d[q] = dq * dq + f[v[k]];
    }
}

void BM_DistanceMap_ExactTransform(benchmark::State& state) {
    const CDbImage& element = Element();
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    element.CopyPixelsOut({0, 0, kSide, kSide}, pixels.data(), kSide * 4);
    std::vector<double> grid(pixels.size()), line(kSide), out(kSide), z(kSide + 1);
    std::vector<int32_t> v(kSide);
    for (auto _ : state) {
        // Both passes overwrite the grid, so the seeds are set again within the timing. Only fully
        // opaque pixels are seeds; the soft rim counts as far.
        for (size_t i = 0; i < pixels.size(); ++i)
            grid[i] = (pixels[i] >> 24) == 255 ? 0.0 : kFar;
        for (int32_t x = 0; x < kSide; ++x) {
            for (int32_t y = 0; y < kSide; ++y)
                line[y] = grid[size_t(y) * kSide + x];
            Envelope(line.data(), kSide, out.data(), v, z);
            for (int32_t y = 0; y < kSide; ++y)
                grid[size_t(y) * kSide + x] = out[y];
        }
        for (int32_t y = 0; y < kSide; ++y) {
            Envelope(&grid[size_t(y) * kSide], kSide, out.data(), v, z);
            std::copy(out.begin(), out.end(), grid.begin() + size_t(y) * kSide);
        }
        benchmark::DoNotOptimize(grid.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_DistanceMap_ExactTransform)->Unit(benchmark::kMillisecond);

}  // namespace
