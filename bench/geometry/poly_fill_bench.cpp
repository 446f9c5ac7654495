// Filling a 100-vertex star and a circle of four cubics into a 1024 x 1024
// coverage mask, ours beside cairo filling the same paths with its default
// anti-aliasing into an A8 surface, single-threaded. Both clear their target
// on every iteration; ours flattens the circle's cubics each time as cairo
// does. Amount 4 (16 x 16 samples) is the quality closest to cairo's; 2 is
// the preference's default. The Beside rows run ours and cairo in turn on the
// same shape, so their ratio holds under a shared machine's changing load.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "geometry/contour.h"
#include "geometry/contour_enumeration.h"
#include "geometry/poly_drawer.h"
#include "raster/mask.h"

namespace {

constexpr int32_t kSide = 1024;
constexpr double kCentre = 512.0;
constexpr double kRadius = 480.0;
constexpr double kCircleK = 0.55229187012;

std::vector<FPoint> StarPoints() {
    std::vector<FPoint> points;
    for (int i = 0; i < 100; ++i) {
        const double angle = 2.0 * M_PI * i / 100;
        const double r = i % 2 == 0 ? kRadius : kRadius * 0.6;
        points.push_back({float(kCentre + r * std::cos(angle)), float(kCentre + r * std::sin(angle))});
    }
    return points;
}

TRkPtr<CContour> CircleContour() {
    const float c = float(kCentre);
    const float r = float(kRadius);
    const float k = float(kCircleK * kRadius);
    const CBezPt points[4] = {
        {{c + r, c - k}, {c + r, c}, {c + r, c + k}, 0},
        {{c + k, c + r}, {c, c + r}, {c - k, c + r}, 0},
        {{c - r, c + k}, {c - r, c}, {c - r, c - k}, 0},
        {{c - k, c - r}, {c, c - r}, {c + k, c - r}, 0},
    };
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    contour->InsertBezPts(0, 4, points, nullptr, nullptr, nullptr, 0, nullptr);
    contour->SetClosed(true, false);
    return contour;
}

void FillStarOurs(benchmark::State& state) {
    const int32_t shift = int32_t(state.range(0));
    TRkPtr<CContourPtArray> polygon = CContourPtArray::Create(nullptr);
    for (const FPoint& point : StarPoints())
        polygon->Append(point);
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, kSide, kSide}, 0);
    for (auto _ : state) {
        mask->FillRect(mask->GetBounds(), 0);
        UPolyDrawer::DrawIntoMaskWithShift(*polygon, *mask, shift);
        benchmark::DoNotOptimize(mask.Get());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void FillCircleOurs(benchmark::State& state) {
    const int32_t shift = int32_t(state.range(0));
    TRkPtr<CContour> circle = CircleContour();
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, kSide, kSide}, 0);
    for (auto _ : state) {
        mask->FillRect(mask->GetBounds(), 0);
        UPolyDrawer::DrawIntoMaskWithShift(*circle->GetPointArray(), *mask, shift);
        benchmark::DoNotOptimize(mask.Get());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void StarPath(cairo_t* cr, const std::vector<FPoint>& points) {
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
}

void CirclePath(cairo_t* cr) {
    const double c = kCentre;
    const double r = kRadius;
    const double k = kCircleK * kRadius;
    cairo_move_to(cr, c + r, c);
    cairo_curve_to(cr, c + r, c + k, c + k, c + r, c, c + r);
    cairo_curve_to(cr, c - k, c + r, c - r, c + k, c - r, c);
    cairo_curve_to(cr, c - r, c - k, c - k, c - r, c, c - r);
    cairo_curve_to(cr, c + k, c - r, c + r, c - k, c + r, c);
    cairo_close_path(cr);
}

template <class Path>
void CairoClearAndFill(cairo_t* cr, cairo_surface_t* surface, Path path) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    path(cr);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
}

template <class Path>
void FillCairo(benchmark::State& state, Path path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto _ : state) {
        CairoClearAndFill(cr, surface, path);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void FillStarCairo(benchmark::State& state) {
    const std::vector<FPoint> points = StarPoints();
    FillCairo(state, [&points](cairo_t* cr) { StarPath(cr, points); });
}

void FillCircleCairo(benchmark::State& state) { FillCairo(state, CirclePath); }

// Ours and cairo in turn on the same shape, each clearing and filling its
// own target, timed by hand so both meet the same load on a shared machine:
// the time is ours, the counter OursPerCairo our time over cairo's (the
// goal's own ratio: at most 1).
template <class Ours, class Path>
void FillBesideCairo(benchmark::State& state, Ours fill, Path path) {
    const int32_t shift = int32_t(state.range(0));
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, kSide, kSide}, 0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    const auto seconds = [](auto work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double oursSeconds = 0, cairoSeconds = 0;
    for (auto _ : state) {
        const double ours = seconds([&] {
            mask->FillRect(mask->GetBounds(), 0);
            fill(*mask, shift);
            benchmark::DoNotOptimize(mask.Get());
            benchmark::ClobberMemory();
        });
        cairoSeconds += seconds([&] {
            CairoClearAndFill(cr, surface, path);
            benchmark::ClobberMemory();
        });
        oursSeconds += ours;
        state.SetIterationTime(ours);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["OursPerCairo"] = cairoSeconds > 0 ? oursSeconds / cairoSeconds : 0;
}

void FillStarBesideCairo(benchmark::State& state) {
    const std::vector<FPoint> points = StarPoints();
    TRkPtr<CContourPtArray> polygon = CContourPtArray::Create(nullptr);
    for (const FPoint& point : points)
        polygon->Append(point);
    FillBesideCairo(
        state, [&polygon](CDbMask& mask, int32_t shift) { UPolyDrawer::DrawIntoMaskWithShift(*polygon, mask, shift); },
        [&points](cairo_t* cr) { StarPath(cr, points); });
}

void FillCircleBesideCairo(benchmark::State& state) {
    TRkPtr<CContour> circle = CircleContour();
    // Ours flattens the cubics on every fill, as cairo does.
    FillBesideCairo(
        state, [&circle](CDbMask& mask, int32_t shift) {
            UPolyDrawer::DrawIntoMaskWithShift(*circle->GetPointArray(), mask, shift);
        },
        CirclePath);
}

// The parts of the circle's time that are not the fill: clearing the mask
// and flattening the cubics.
void ClearMask(benchmark::State& state) {
    TRkPtr<CDbMask> mask = CDbMask::Create({0, 0, kSide, kSide}, 0);
    for (auto _ : state) {
        mask->FillRect(mask->GetBounds(), 0);
        benchmark::DoNotOptimize(mask.Get());
    }
}

void FlattenCircle(benchmark::State& state) {
    TRkPtr<CContour> circle = CircleContour();
    for (auto _ : state) {
        TRkPtr<IDbPointArrayAccessor> points = circle->GetPointArray();
        benchmark::DoNotOptimize(points.Get());
    }
}

}  // namespace

BENCHMARK(FillStarOurs)->Name("BM_FillStar100_Ours")->Arg(2)->Arg(4);
BENCHMARK(FillStarCairo)->Name("BM_FillStar100_Cairo");
BENCHMARK(FillCircleOurs)->Name("BM_FillCircle_Ours")->Arg(2)->Arg(4);
BENCHMARK(FillCircleCairo)->Name("BM_FillCircle_Cairo");
BENCHMARK(FillStarBesideCairo)->Name("BM_FillStar100BesideCairo")->Arg(4)->UseManualTime();
BENCHMARK(FillCircleBesideCairo)->Name("BM_FillCircleBesideCairo")->Arg(4)->UseManualTime();
BENCHMARK(ClearMask)->Name("BM_FillCircle_ClearOnly");
BENCHMARK(FlattenCircle)->Name("BM_FillCircle_FlattenOnly");
