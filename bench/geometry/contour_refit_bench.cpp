/*
 * Times CContourSimp::Simplify on a closed, noisy curve beside a bare cubic fit of the same
 * points. StrokeOf makes the curve once per size and keeps it in two forms: the point array that
 * the anchor reads and the CContour that Simplify reads. Both benchmarks fetch it before their
 * timed loop, so building it is not counted, and both report points as items, which makes their
 * rates comparable.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/contour.h"
#include "geometry/contour_simp.h"

// Refitting a noisy pen stroke of 10k, 100k and 1M points inside a 64,000
// unit canvas, at tolerance 1 and corner angle 70 (the embedded defaults).
// The anchor does comparable work on the same stroke: a plain least-squares
// fit of one cubic per run of 1000 points (chord parameters, handle lengths
// along the end chords, one solve, one error pass), with no splitting,
// reparametrisation or contour output.

namespace {

struct Stroke {
    std::vector<FPoint> points;
    TRkPtr<CContour> contour;
};

// The returned reference points into a vector, so it holds only until a call with a new size,
// whose emplace_back may move the entries. Each benchmark calls this once and is done with the
// reference before it returns.
const Stroke& StrokeOf(int64_t count) {
    static std::vector<std::pair<int64_t, Stroke>> cache;
    for (const auto& entry : cache)
        if (entry.first == count)
            return entry.second;
    std::mt19937 random(54);
    std::normal_distribution<double> noise(0.0, 0.2);
    Stroke stroke;
    stroke.contour = CContour::CreateSized(0);
    for (int64_t i = 0; i < count; ++i) {
        const double t = 2 * M_PI * double(i) / double(count);
        const FPoint p = {float(32000 + 30000 * std::sin(3 * t) + noise(random)),
                          float(32000 + 30000 * std::sin(4 * t + 0.5) + noise(random))};
        stroke.points.push_back(p);
        CBezPt corner;
        corner.SetCornerFromPoint(p);
        // The id-like argument runs from 1 to 65535 and then starts again at 1, so it is never 0:
        // i = 65534 gives 65535 and i = 65535 gives 1.
        stroke.contour->InsertBezPts(int32_t(i), 1, &corner, nullptr, nullptr, nullptr, uint16_t(i % 65535 + 1), nullptr);
    }
    cache.emplace_back(count, std::move(stroke));
    return cache.back().second;
}

void BM_RefitStroke_Ours(benchmark::State& state) {
    const Stroke& stroke = StrokeOf(state.range(0));
    int32_t segments = 0;
    for (auto _ : state) {
        const TRkPtr<CContour> fitted =
            CContourSimp::Simplify(*stroke.contour, 0, 0x7fffffff, 1, 1.0, 70.0, false);
        // Every iteration fits the same stroke, so the counter can simply keep the last value.
        segments = fitted->GetSegmentCount();
        benchmark::DoNotOptimize(fitted.Get());
    }
    state.counters["segments"] = segments;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One cubic over points[from..to] with handles along the end chords.
double FitChunk(const std::vector<FPoint>& p, size_t from, size_t to) {
    std::vector<double> t(to - from + 1, 0.0);
    for (size_t i = from + 1; i <= to; ++i)
        t[i - from] = t[i - from - 1] + std::hypot(double(p[i].x) - p[i - 1].x, double(p[i].y) - p[i - 1].y);
    // A run whose points all coincide has length 0; dividing by 1 instead keeps every u at 0.
    const double length = t.back() > 0 ? t.back() : 1.0;
    const double ax = p[from].x, ay = p[from].y, bx = p[to].x, by = p[to].y;
    double sx = double(p[from + 1].x) - ax, sy = double(p[from + 1].y) - ay;
    double ex = double(p[to - 1].x) - bx, ey = double(p[to - 1].y) - by;
    const double sl = std::hypot(sx, sy), el = std::hypot(ex, ey);
    // The point next to each end must differ from that end, or these divisions are by zero.
    sx /= sl, sy /= sl, ex /= el, ey /= el;
    double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    for (size_t i = from; i <= to; ++i) {
        const double u = t[i - from] / length, s = 1 - u;
        // b0 and b1 weigh the end points with both handles still at length 0; a1 and a2 weigh the
        // handles. At u = 0.5 they are 0.5, 0.5, 0.375 and 0.375.
        const double b0 = s * s * (s + 3 * u), b1 = u * u * (u + 3 * s);
        const double a1 = 3 * s * s * u, a2 = 3 * s * u * u;
        const double rx = p[i].x - (b0 * ax + b1 * bx), ry = p[i].y - (b0 * ay + b1 * by);
        c00 += a1 * a1;
        c01 += a1 * a2 * (sx * ex + sy * ey);
        c11 += a2 * a2;
        x0 += a1 * (rx * sx + ry * sy);
        x1 += a2 * (rx * ex + ry * ey);
    }
    // Cramer's rule on the 2 by 2 normal equations gives the handle lengths l1 and l2. A run of
    // two points has a1 = a2 = 0 throughout, so det is 0 and a third of the length is used.
    const double det = c00 * c11 - c01 * c01;
    const double l1 = det != 0 ? (x0 * c11 - x1 * c01) / det : length / 3;
    const double l2 = det != 0 ? (c00 * x1 - c01 * x0) / det : length / 3;
    double worst = 0;
    for (size_t i = from; i <= to; ++i) {
        const double u = t[i - from] / length, s = 1 - u;
        const double x = s * s * s * ax + 3 * s * s * u * (ax + l1 * sx) + 3 * s * u * u * (bx + l2 * ex) + u * u * u * bx;
        const double y = s * s * s * ay + 3 * s * s * u * (ay + l1 * sy) + 3 * s * u * u * (by + l2 * ey) + u * u * u * by;
        worst = std::max(worst, std::hypot(x - p[i].x, y - p[i].y));
    }
    return worst;
}

void BM_RefitStroke_LeastSquares(benchmark::State& state) {
    const Stroke& stroke = StrokeOf(state.range(0));
    const size_t n = stroke.points.size();
    for (auto _ : state) {
        double worst = 0;
        // Neighbouring runs share an end point, and the condition leaves each at least two points.
        // For n = 10000 the last run is 9000 to 9999.
        for (size_t from = 0; from + 1 < n; from += 1000)
            worst = std::max(worst, FitChunk(stroke.points, from, std::min(from + 1000, n - 1)));
        benchmark::DoNotOptimize(worst);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_RefitStroke_Ours)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefitStroke_LeastSquares)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
