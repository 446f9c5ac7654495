/*
 * Times boolean unions of seeded random polygons in the path engine and in Clipper, and the
 * engine's normalisation of the operands by itself. Each benchmark makes its pairs before the
 * timed loop. Inside the loop every polygon is converted to the library's own path type, processed
 * and released, so conversion and release count on both sides. The engine keeps its paths outside
 * the benchmark functions, so the engine's rows finish with DisposeAll.
 */
#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/path_boolean.h"
#include "geometry/path_engine.h"

// Union of 1000 pairs of 100-vertex random polygons (star-shaped about a
// centre, random radii, so concave), ours beside Clipper on the same
// polygons. Clipper works on integers: its coordinates are ours times 2^16.

namespace {

using namespace UPathEngine;

struct PolygonPair {
    std::vector<std::pair<float, float>> a, b;
};

std::vector<PolygonPair> MakePairs() {
    // The fixed seed and the order of the draws (centre x, centre y, then 100 radii, first for a
    // and then for b) give every benchmark the same pairs. BenchmarkPairsDigest in
    // path_boolean_digest.cpp repeats these draws, so a change here must be made there too.
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> radius(20, 50), offset(-30, 30);
    std::vector<PolygonPair> pairs(1000);
    for (PolygonPair& pair : pairs) {
        for (auto* polygon : {&pair.a, &pair.b}) {
            const double cx = offset(random), cy = offset(random);
            for (int i = 0; i < 100; ++i) {
                const double angle = 2 * M_PI * i / 100, r = radius(random);
                polygon->push_back({float(cx + r * std::cos(angle)), float(cy + r * std::sin(angle))});
            }
        }
    }
    return pairs;
}

EnginePath* PathOf(const std::vector<std::pair<float, float>>& polygon) {
    EnginePath* path = NewPath();
    // The polygon must have at least one vertex. The caller disposes of the returned path.
    MoveTo(path, polygon[0].first, polygon[0].second);
    for (size_t i = 1; i < polygon.size(); ++i)
        LineTo(path, polygon[i].first, polygon[i].second);
    ClosePath(path);
    return path;
}

ClipperLib::Path ClipperPathOf(const std::vector<std::pair<float, float>>& polygon) {
    ClipperLib::Path path;
    // Centres reach 30 and radii 50, so a coordinate is at most about 80 in size, or 5,242,880
    // after scaling. Rounding to nearest moves a vertex by no more than half a unit of 1/65536.
    for (const auto& [x, y] : polygon)
        path.push_back({ClipperLib::cInt(std::lround(x * 65536.0)), ClipperLib::cInt(std::lround(y * 65536.0))});
    return path;
}

void UnionsOurs(const std::vector<PolygonPair>& pairs) {
    for (const PolygonPair& pair : pairs) {
        EnginePath* a = PathOf(pair.a);
        EnginePath* b = PathOf(pair.b);
        EnginePath* result = Combine(a, b, 3, kTouchFollowParent);
        benchmark::DoNotOptimize(result);
        // The operands are still the caller's after Combine, so all three paths are released for
        // each pair; otherwise they would pile up over the 1000 pairs and every iteration.
        DisposePath(result);
        DisposePath(a);
        DisposePath(b);
    }
}

void UnionsClipper(const std::vector<PolygonPair>& pairs) {
    for (const PolygonPair& pair : pairs) {
        // A new Clipper for each pair starts with no paths, so no earlier pair enters this union.
        ClipperLib::Clipper clipper;
        clipper.AddPath(ClipperPathOf(pair.a), ClipperLib::ptSubject, true);
        clipper.AddPath(ClipperPathOf(pair.b), ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(solution.data());
    }
}

void BM_UnionOfPolygonPairs_Ours(benchmark::State& state) {
    const std::vector<PolygonPair> pairs = MakePairs();
    for (auto _ : state)
        UnionsOurs(pairs);
    state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
    // Called after the loop, so it is not timed, and later iterations can reuse the arena blocks
    // that earlier ones freed.
    DisposeAll();
}
BENCHMARK(BM_UnionOfPolygonPairs_Ours)->Unit(benchmark::kMillisecond);

// The share of the union spent normalising its two operands.
void BM_NormaliseOperandsOfPairs_Ours(benchmark::State& state) {
    const std::vector<PolygonPair> pairs = MakePairs();
    for (auto _ : state) {
        for (const PolygonPair& pair : pairs) {
            for (const auto* polygon : {&pair.a, &pair.b}) {
                EnginePath* operand = PathOf(*polygon);
                EnginePath* result = Normalize(operand, kTouchFollowParent);
                benchmark::DoNotOptimize(result);
                DisposePath(result);
                DisposePath(operand);
            }
        }
    }
    // Items are pairs, not single normalisations, so the time per item can be set directly against
    // the union's. Both include building and disposing of the operands.
    state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
    DisposeAll();
}
BENCHMARK(BM_NormaliseOperandsOfPairs_Ours)->Unit(benchmark::kMillisecond);

void BM_UnionOfPolygonPairs_Clipper(benchmark::State& state) {
    const std::vector<PolygonPair> pairs = MakePairs();
    for (auto _ : state)
        UnionsClipper(pairs);
    state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
}
BENCHMARK(BM_UnionOfPolygonPairs_Clipper)->Unit(benchmark::kMillisecond);

// Ours and Clipper's in turn on the same pairs, so that both meet the
// machine at the same speed (separate rows drift apart by a third from run
// to run here); the time is ours, the counter our time over Clipper's.
void BM_UnionBesideClipper(benchmark::State& state) {
    const std::vector<PolygonPair> pairs = MakePairs();
    using Clock = std::chrono::steady_clock;
    // Takes a plain function pointer, so both libraries are timed by the same code on the same
    // pairs.
    auto timed = [&](void (*work)(const std::vector<PolygonPair>&)) {
        const Clock::time_point start = Clock::now();
        work(pairs);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double oursSeconds = 0, clipperSeconds = 0;
    for (auto _ : state) {
        clipperSeconds += timed(UnionsClipper);
        const double ours = timed(UnionsOurs);
        oursSeconds += ours;
        // Only our time is handed to the framework; Clipper's goes into the counter alone.
        state.SetIterationTime(ours);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
    // A ratio of the sums over all iterations, not a mean of ratios: 3 s of ours against 2 s of
    // Clipper's gives 1.5, and below 1 ours is faster.
    state.counters["OursPerClipper"] = clipperSeconds > 0 ? oursSeconds / clipperSeconds : 0;
    DisposeAll();
}
// UseManualTime makes the row report the SetIterationTime values; without it the time would cover
// both libraries' work.
BENCHMARK(BM_UnionBesideClipper)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
