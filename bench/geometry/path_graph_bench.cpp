#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "geometry/path_engine.h"
#include "geometry/path_graph.h"
#include "geometry/path_plain_split.h"
#include "geometry/path_star_polygon.h"
#include "geometry/path_winding.h"
#include "path_bench_shapes.h"

// Splitting at crossings and classifying the edges, on inputs whose work
// grows with their size: a circle of n vertices (no crossings), the star
// {n/(n-1)/2} (n(n-3)/2 crossings, but those crowding within the snap
// distance near its centre are cut once, so its edges grow more slowly) and
// n thin bars through one point. Items are the graph's edges after
// splitting, so a rate that holds steady as n grows means cost in proportion
// to the edges; n log n shows as a slow decline. The counters give the cuts
// made and the time per edge and per cut. The anchor splits by the plain
// pair loop, every edge against every edge, and classifies alike.

namespace {

using namespace UPathEngine;
using namespace path_bench;

using SplitFunction = void (*)(EngineGraph&, uint8_t);

template <void (*Add)(EnginePath*, int), SplitFunction Split>
void BM_SplitAndClassify(benchmark::State& state) {
    EnginePath* path = NewPath();
    Add(path, int(state.range(0)));
    int64_t edges = 0;
    int64_t cuts = 0;
    for (auto _ : state) {
        EngineGraph* graph = BuildGraph(path);
        const int64_t built = GetRebuildState().liveEdges;
        Split(*graph, 1);
        edges = GetRebuildState().liveEdges;
        cuts = edges - built;
        EnginePath* split = PathFromGraph(*graph);
        ClassifyEdges(*graph, kWalkNonZero, split);
        FreeGraph();
        DisposePath(split);
        benchmark::DoNotOptimize(edges);
    }
    state.SetItemsProcessed(state.iterations() * edges);
    state.counters["edges"] = double(edges);
    // Each cut adds one edge; a star's crossings that merge within the snap
    // distance are cut once.
    state.counters["cuts"] = double(cuts);
    // Time per edge of the result and per cut: steady as n grows when the
    // cost follows the work.
    state.counters["per_edge"] = benchmark::Counter(double(edges), benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
    state.counters["per_cut"] = benchmark::Counter(double(cuts > 0 ? cuts : 1),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    DisposeAll();
}

BENCHMARK(BM_SplitAndClassify<AddCircle, SplitAtIntersections>)->Name("BM_SplitAndClassifyCircle_Ours")
    ->Arg(1000)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitAndClassify<AddCircle, PlainSplitAtIntersections>)->Name("BM_SplitAndClassifyCircle_PlainPairLoop")
    ->Arg(1000)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitAndClassify<AddStar, SplitAtIntersections>)->Name("BM_SplitAndClassifyStar_Ours")
    ->Arg(25)->Arg(51)->Arg(101)->Arg(201)->Arg(401)->Arg(1001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitAndClassify<AddStar, PlainSplitAtIntersections>)->Name("BM_SplitAndClassifyStar_PlainPairLoop")
    ->Arg(25)->Arg(51)->Arg(101)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitAndClassify<AddBars, SplitAtIntersections>)->Name("BM_SplitAndClassifyBars_Ours")
    ->Arg(16)->Arg(32)->Arg(64)->Arg(101)->Arg(401)->Arg(1001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitAndClassify<AddBars, PlainSplitAtIntersections>)->Name("BM_SplitAndClassifyBars_PlainPairLoop")
    ->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

// The winding rays of the classification alone, on the split star and bars:
// two pairs of side points per edge, as the classification samples them.
// The index is built in each iteration; the anchor sums every segment of
// the split path for each point.
struct SplitInput {
    EnginePath* split = nullptr;
    std::vector<FPoint> points;
};

template <void (*Add)(EnginePath*, int)>
SplitInput SplitForRays(int n) {
    EnginePath* path = NewPath();
    Add(path, n);
    EngineGraph* graph = BuildGraph(path);
    SplitAtIntersections(*graph, 1);
    SplitInput input;
    input.split = PathFromGraph(*graph);
    EngineRing* ring = graph->firstRing;
    do {
        EngineEdge* edge = ring->firstEdge;
        do {
            for (const auto& [t, offset] : {std::pair{0.33333334f, 0.0f}, std::pair{0.5f, 0.05f}}) {
                FPoint one, two;
                if (SidePoints(EdgeCubic(*edge), one, two, t, offset)) {
                    input.points.push_back(one);
                    input.points.push_back(two);
                }
            }
            edge = edge->next;
        } while (edge != ring->firstEdge);
        ring = ring->next;
    } while (ring != graph->firstRing);
    FreeGraph();
    return input;
}

template <void (*Add)(EnginePath*, int)>
void BM_WindingRays_Ours(benchmark::State& state) {
    const SplitInput input = SplitForRays<Add>(int(state.range(0)));
    for (auto _ : state) {
        const CWindingIndex index(input.split);
        int32_t sum = 0;
        for (const FPoint& p : input.points)
            sum += index.Winding(p.x, p.y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(input.points.size()));
    state.counters["rays"] = double(input.points.size());
    DisposeAll();
}

template <void (*Add)(EnginePath*, int)>
void BM_WindingRays_PlainSum(benchmark::State& state) {
    const SplitInput input = SplitForRays<Add>(int(state.range(0)));
    for (auto _ : state) {
        int32_t sum = 0;
        for (const FPoint& p : input.points)
            sum += PathWinding(input.split, p.x, p.y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(input.points.size()));
    state.counters["rays"] = double(input.points.size());
    DisposeAll();
}

BENCHMARK(BM_WindingRays_Ours<AddStar>)->Name("BM_WindingRaysStar_Ours")
    ->Arg(51)->Arg(101)->Arg(201)->Arg(401)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindingRays_PlainSum<AddStar>)->Name("BM_WindingRaysStar_PlainSum")
    ->Arg(51)->Arg(101)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindingRays_Ours<AddBars>)->Name("BM_WindingRaysBars_Ours")
    ->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindingRays_PlainSum<AddBars>)->Name("BM_WindingRaysBars_PlainSum")
    ->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The proof that a ring cannot cross itself, on the rings of the union
// benchmark's pairs (random 100-vertex star-shaped polygons), as the
// operands' normalisation meets them and, cut at the crossings with their
// partner, as the merge meets them; kept proofs are off, so every ring is
// proved afresh. The anchor walks the same rings once, reading every edge's
// box. Items are edges.

// 200 such rings in one graph; with `cut`, ring 2i is split against ring 2i + 1.
EngineGraph* StarShapedRings(bool cut) {
    std::mt19937 random(2026);
    EnginePath* path = NewPath();
    for (int i = 0; i < 200; ++i)
        AddStarPolygon(path, random, 100, 0);
    EngineGraph* graph = BuildGraph(path);
    if (cut) {
        EngineRing* ring = graph->firstRing;
        do {
            SplitRingPair(*ring, *ring->next);
            ring = ring->next->next;
        } while (ring != graph->firstRing);
    }
    return graph;
}

template <bool kCut, bool kAnchor>
void BM_IdleProof(benchmark::State& state) {
    EngineGraph* graph = StarShapedRings(kCut);
    SetIdleProofReuse(false);
    const int64_t edges = GetRebuildState().liveEdges;
    int idle = 0;
    for (auto _ : state) {
        idle = 0;
        float sum = 0;
        const EngineRing* ring = graph->firstRing;
        do {
            if (kAnchor) {
                const EngineEdge* edge = ring->firstEdge;
                do {
                    sum += edge->bounds.minX + edge->bounds.maxY;
                    edge = edge->next;
                } while (edge != ring->firstEdge);
            } else {
                idle += IsIdleSelfSplit(*ring) ? 1 : 0;
            }
            ring = ring->next;
        } while (ring != graph->firstRing);
        benchmark::DoNotOptimize(idle);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * edges);
    state.counters["idle_rings"] = double(idle);
    SetIdleProofReuse(true);
    FreeGraph();
    DisposeAll();
}
BENCHMARK(BM_IdleProof<false, false>)->Name("BM_IdleProofOfOperandRings_Ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleProof<false, true>)->Name("BM_IdleProofOfOperandRings_Walk")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleProof<true, false>)->Name("BM_IdleProofOfCutRings_Ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleProof<true, true>)->Name("BM_IdleProofOfCutRings_Walk")->Unit(benchmark::kMicrosecond);

// The proof on one large ring, n vertices of a circle (idle) or a jagged
// circle whose vertices alternate between two radii (idle, its edges' boxes
// crowding each other more), with the runs of four edges swept (Ours) or
// every edge box (the anchor, the sweep the runs replaced). Items are edges.
void AddJaggedCircle(EnginePath* path, int vertices) { AddPolygonStepping(path, vertices, 1, 1000, 900); }

template <void (*Add)(EnginePath*, int), bool kRuns>
void BM_IdleProofOfLargeRing(benchmark::State& state) {
    EnginePath* path = NewPath();
    Add(path, int(state.range(0)));
    EngineGraph* graph = BuildGraph(path);
    SetIdleProofReuse(false);
    SetIdleRunSweep(kRuns);
    bool idle = false;
    for (auto _ : state) {
        idle = IsIdleSelfSplit(*graph->firstRing);
        benchmark::DoNotOptimize(idle);
    }
    state.SetItemsProcessed(state.iterations() * GetRebuildState().liveEdges);
    state.counters["idle"] = idle ? 1 : 0;
    SetIdleRunSweep(true);
    SetIdleProofReuse(true);
    FreeGraph();
    DisposeAll();
}
BENCHMARK(BM_IdleProofOfLargeRing<AddCircle, true>)->Name("BM_IdleProofOfCircle_Ours")
    ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleProofOfLargeRing<AddCircle, false>)->Name("BM_IdleProofOfCircle_EdgeSweep")
    ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleProofOfLargeRing<AddJaggedCircle, true>)->Name("BM_IdleProofOfJaggedCircle_Ours")
    ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleProofOfLargeRing<AddJaggedCircle, false>)->Name("BM_IdleProofOfJaggedCircle_EdgeSweep")
    ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Building a 15,000-edge path again in arenas that a disposed equal path
// left full of freed blocks, beside building it in fresh arenas.
void BM_RebuildPathInFreedArenas_Ours(benchmark::State& state) {
    EnginePath* first = NewPath();
    AddCircle(first, 15000);
    DisposePath(first);
    for (auto _ : state) {
        EnginePath* path = NewPath();
        AddCircle(path, 15000);
        benchmark::DoNotOptimize(path);
        DisposePath(path);
    }
    state.SetItemsProcessed(state.iterations() * 15000);
    DisposeAll();
}
BENCHMARK(BM_RebuildPathInFreedArenas_Ours)->Unit(benchmark::kMillisecond);

void BM_RebuildPathInFreedArenas_FreshArenas(benchmark::State& state) {
    for (auto _ : state) {
        EnginePath* path = NewPath();
        AddCircle(path, 15000);
        benchmark::DoNotOptimize(path);
        DisposePath(path);
        state.PauseTiming();
        DisposeAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 15000);
}
BENCHMARK(BM_RebuildPathInFreedArenas_FreshArenas)->Unit(benchmark::kMillisecond);

}  // namespace
