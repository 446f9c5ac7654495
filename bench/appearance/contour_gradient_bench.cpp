// The contour gradient's colours over a 1024 x 1024 star of 400 vertices,
// centred (one distance per covered pixel) and off centre (the carried
// field), beside the same colours from the path engine's full walk over
// every segment per pixel, the measure the segment tree replaces. Inputs are
// built outside the timed loop; items are covered pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "appearance/fill_color_calculator.h"
#include "appearance/gradient_lookup.h"
#include "document/bitmap/image.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "geometry/apu_path.h"
#include "geometry/path_distance.h"
#include "raster/mask.h"

namespace {

// Measures colouring the inside of one star in two ways. One benchmark hands path and mask to a
// CFillColorCalculator for the whole square; the other visits the mask's pixels itself, takes the
// distance to the outline and looks the colour up in a default ramp. Both rate themselves by
// star.covered, so the empty corners do not inflate either figure.
constexpr int32_t kSide = 1024;
constexpr double kCentre = 512.0;
constexpr double kRadius = 500.0;
constexpr int kVertices = 400;
constexpr uint32_t kColours[4] = {0, 0, 0, 0};

struct Star {
    TRkPtr<CDbPath> path;
    TRkPtr<CDbMask> mask;
    int64_t covered = 0;
};

Star MakeStar() {
    Star star;
    const uint32_t stamp = 1;
    star.path = CDbPath::Create(nullptr, &stamp);
    for (int i = 0; i < kVertices; ++i) {
        const double angle = 2.0 * M_PI * i / kVertices;
        // Even vertices lie at 500 and odd ones at 400, so the outline spans 12 to 1012 on both
        // axes and stays within the square. An even kVertices lets the last, inner vertex close
        // onto an outer one.
        const double r = i % 2 == 0 ? kRadius : kRadius * 0.8;
        const FPoint p = {float(kCentre + r * std::cos(angle)), float(kCentre + r * std::sin(angle))};
        if (i == 0)
            star.path->MoveTo(p);
        else
            star.path->LineTo(p);
    }
    star.path->ClosePath();
    star.mask = star.path->MakeMask(false, nullptr);
    const IRect& bounds = star.mask->GetBounds();
    std::vector<uint8_t> values(size_t(bounds.right - bounds.left) * size_t(bounds.bottom - bounds.top));
    star.mask->GetValues(bounds, values.data(), uint32_t(bounds.right - bounds.left));
    // A partly covered edge pixel counts as one, just as the full walk colours a pixel whenever
    // its mask value is not zero.
    for (const uint8_t v : values)
        star.covered += v != 0;
    return star;
}

void ContourOurs(benchmark::State& state) {
    Star star = MakeStar();
    FRect bounds;
    star.path->GetBounds(nullptr, bounds);
    const float cx = float((double(bounds.left) + bounds.right) / 2);
    const float cy = float((double(bounds.top) + bounds.bottom) / 2);
    const float shift = float(state.range(0));
    // The first handle sits at the middle of the bounds plus shift, and the other two coincide 300
    // to its right: argument 0 gives the centred case, 40 the off-centre one.
    star.path->SetFillHandles({cx + shift, cy}, {cx + shift + 300, cy}, {cx + shift + 300, cy});
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    for (auto _ : state) {
        // A new calculator per iteration keeps its set-up in the measured time and stops anything
        // it holds from carrying over.
        CFillColorCalculator calculator(UDbFillKind::kContourGrad, nullptr, CDbGradientLook::CreateDefault(nullptr),
                                        star.path.Get(), kColours, star.mask);
        calculator.CalculateColors(IRect{0, 0, kSide, kSide}, 0, pixels.data(), kSide * 4);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * star.covered);
}

void ContourFullWalk(benchmark::State& state) {
    Star star = MakeStar();
    const TRkPtr<CApuPath> outline = star.path->MakeApuPath(true);
    const IRect& bounds = star.mask->GetBounds();
    const int32_t width = bounds.right - bounds.left;
    std::vector<uint8_t> values(size_t(width) * size_t(bounds.bottom - bounds.top));
    star.mask->GetValues(bounds, values.data(), uint32_t(width));
    CGradientRamps ramps;
    ramps.SetDefault();
    std::vector<uint32_t> pixels(values.size());
    const double h = kRadius;
    for (auto _ : state) {
        FPoint hint = {0, 0};
        for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
            for (int32_t x = bounds.left; x < bounds.right; ++x) {
                const size_t i = size_t(y - bounds.top) * size_t(width) + size_t(x - bounds.left);
                if (values[i] == 0)
                    continue;
                const double d = UPathEngine::DistanceToPoint(outline->GetPath(), float(x), float(y), hint);
                // A distance of 125 gives 1 - 0.25 = 0.75 and the outline itself 1.0; from 500
                // upwards the min holds the ramp position at 0.
                pixels[i] = UGradient::ColorAt(ramps, 1.0 - std::min(d / h, 1.0));
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * star.covered);
}

}  // namespace

BENCHMARK(ContourOurs)->Name("BM_ContourGradient_Ours")->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);
// Some 628,000 covered pixels against 400 edges come to about 250 million steps. The row rests on
// one iteration, so its time is a single sample.
BENCHMARK(ContourFullWalk)->Name("BM_ContourGradient_FullWalk")->Unit(benchmark::kMillisecond)->Iterations(1);
