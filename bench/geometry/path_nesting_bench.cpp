#include <benchmark/benchmark.h>

#include <cstdint>

#include "geometry/path_boolean.h"
#include "geometry/path_engine.h"
#include "geometry/path_faces.h"
#include "geometry/path_nesting_reference.h"
#include "geometry/path_winding.h"
#include "path_bench_shapes.h"

// Even-odd normalisation of the shapes whose faces crowd: n thin bars
// through one point (about n^2 faces, nearly all of them nested in the
// union's outline and touching their neighbours) and the star {n/(n-1)/2}.
// Items are the result's contours, so a rate that holds steady as n grows
// means cost in proportion to them. The containment tree alone is timed
// beside the plain build (every sibling asked in turn, tests/geometry/
// path_nesting_reference.h) on the same faces.

namespace {

using namespace UPathEngine;
using namespace path_bench;

int64_t ContourCount(const EnginePath* path) { return path == nullptr ? 0 : path->contourCount; }

void SetPerContour(benchmark::State& state, int64_t contours) {
    state.SetItemsProcessed(state.iterations() * contours);
    state.counters["contours"] = double(contours);
    state.counters["per_contour"] = benchmark::Counter(double(contours > 0 ? contours : 1),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

template <void (*Add)(EnginePath*, int)>
void BM_NormalizeEvenOdd(benchmark::State& state) {
    EnginePath* path = NewPath();
    Add(path, int(state.range(0)));
    SetFillRule(path, 0);
    int64_t contours = 0;
    for (auto _ : state) {
        EnginePath* result = Normalize(path, kTouchFollowParent);
        contours = ContourCount(result);
        benchmark::DoNotOptimize(result);
        DisposePath(result);
    }
    SetPerContour(state, contours);
    DisposeAll();
}

BENCHMARK(BM_NormalizeEvenOdd<AddBars>)->Name("BM_NormalizeEvenOddBars_Ours")
    ->Arg(51)->Arg(101)->Arg(201)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizeEvenOdd<AddStar>)->Name("BM_NormalizeEvenOddStar_Ours")
    ->Arg(101)->Arg(201)->Arg(401)->Unit(benchmark::kMillisecond);

// The faces of the even-odd rebuild, and its split path.
struct Faces {
    EnginePath* split = nullptr;
    EnginePath* output = nullptr;
};

template <void (*Add)(EnginePath*, int)>
Faces FacesOf(int n) {
    EnginePath* path = NewPath();
    Add(path, n);
    Faces faces;
    faces.output = path_reference::FacesOf(path, kWalkEvenOdd, faces.split);
    DisposePath(path);
    return faces;
}

template <void (*Add)(EnginePath*, int)>
void BM_ContainmentTree_Ours(benchmark::State& state) {
    const Faces faces = FacesOf<Add>(int(state.range(0)));
    const CWindingIndex split(faces.split);
    for (auto _ : state) {
        EngineTreeNode* root = BuildContainmentTree(split, *faces.output);
        benchmark::DoNotOptimize(root);
        FreeTree();
    }
    SetPerContour(state, ContourCount(faces.output));
    DisposeAll();
}

template <void (*Add)(EnginePath*, int)>
void BM_ContainmentTree_Plain(benchmark::State& state) {
    const Faces faces = FacesOf<Add>(int(state.range(0)));
    const CWindingIndex split(faces.split);
    int64_t relations = 0, meeting = 0;
    for (auto _ : state) {
        const path_reference::CPlainContainmentTree tree(split, *faces.output);
        relations = tree.Relations();
        meeting = tree.RelationsOfMeetingBoxes();
        benchmark::DoNotOptimize(&tree.Root());
    }
    SetPerContour(state, ContourCount(faces.output));
    state.counters["relations"] = double(relations);
    state.counters["boxes_meeting"] = double(meeting);
    DisposeAll();
}

BENCHMARK(BM_ContainmentTree_Ours<AddBars>)->Name("BM_ContainmentTreeBars_Ours")
    ->Arg(51)->Arg(101)->Arg(201)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainmentTree_Plain<AddBars>)->Name("BM_ContainmentTreeBars_Plain")
    ->Arg(51)->Arg(101)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainmentTree_Ours<AddStar>)->Name("BM_ContainmentTreeStar_Ours")
    ->Arg(101)->Arg(201)->Arg(401)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainmentTree_Plain<AddStar>)->Name("BM_ContainmentTreeStar_Plain")
    ->Arg(101)->Arg(201)->Arg(401)->Unit(benchmark::kMillisecond);

}  // namespace
