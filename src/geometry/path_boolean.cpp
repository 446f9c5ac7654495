#include "geometry/path_boolean.h"

#include <new>

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_faces.h"
#include "geometry/path_frame.h"
#include "geometry/path_graph.h"
#include "geometry/path_winding.h"

namespace UPathEngine {
namespace {

int ModeOf(const EnginePath& path) { return path.fillRule == 1 ? kWalkNonZero : kWalkEvenOdd; }

// Copies every contour of `from` into `to`, each from its list head, so the
// copies land in front in reverse order.
void AppendContours(EnginePath* to, EnginePath* from) {
    if (from == nullptr)
        return;
    for (const EngineContour* contour = from->headContour; contour != nullptr; contour = contour->next) {
        const EngineSegment* segment = contour->firstSegment;
        MoveTo(to, segment->end.x, segment->end.y);
        for (segment = segment->next; segment != nullptr; segment = segment->next)
            AppendCurve(*to, segment->control1.x, segment->control1.y, segment->control2.x, segment->control2.y,
                        segment->end.x, segment->end.y);
    }
}

// Disposes what it holds unless released.
class CPathHolder {
public:
    explicit CPathHolder(EnginePath* path = nullptr) : m_path(path) {}
    ~CPathHolder() { DisposePathQuietly(m_path); }
    CPathHolder(const CPathHolder&) = delete;
    CPathHolder& operator=(const CPathHolder&) = delete;
    EnginePath* Get() const { return m_path; }
    EnginePath* Release() {
        EnginePath* path = m_path;
        m_path = nullptr;
        return path;
    }
    void Reset(EnginePath* path) {
        DisposePathQuietly(m_path);
        m_path = path;
    }

private:
    EnginePath* m_path;
};

// The operand as the merge needs it: normalised by its own fill rule unless
// a rebuild made it. `temporary` keeps a normalised copy alive.
EnginePath* Prepared(EnginePath* operand, int32_t touchPolicy, CPathHolder& temporary) {
    if (operand == nullptr)
        return nullptr;
    EnginePath& record = CheckPath(operand);
    if (record.normalised != 0)
        return operand;
    temporary.Reset(Rebuild(operand, ModeOf(record), touchPolicy, 1));
    return temporary.Get();
}

EnginePath* MergeAndRebuild(EnginePath* a, EnginePath* b, int mode, int32_t touchPolicy) {
    if ((a == nullptr || a->headContour == nullptr) && (b == nullptr || b->headContour == nullptr))
        return nullptr;
    CPathHolder merged(NewPath());
    AppendContours(merged.Get(), a);
    AppendContours(merged.Get(), b);
    // Each contour is cut against itself too: a normalised contour may pass
    // one point twice (a pinch, a zero-width hair), and pieces of it that
    // snapping makes coincide must be joined for the face walk to close.
    return Rebuild(merged.Get(), mode, touchPolicy, 1);
}

bool g_idleRingRebuild = true;
int64_t g_idleRingRebuilds = 0;

// The offset of the nesting stage's face samples.
constexpr float kFaceSampleOffset = float(2 * kEngineEpsilon);

// Whether some segment's inner side point at the face samples' offset is a
// point the contour winds once around, as the face winding's samples ask.
// `at` receives the first such point.
bool HasFaceSample(const EngineContour& contour, FPoint& at) {
    FPoint before = contour.firstSegment->end;
    for (const EngineSegment* s = contour.firstSegment->next; s != nullptr; s = s->next) {
        EngineCubic cubic = {before, s->control1, s->control2, s->end};
        CanonicalLine(cubic);
        before = s->end;
        FPoint one;
        if (SidePoints(cubic, one, at, 0.5f, kFaceSampleOffset) && ContourWinding(contour, at.x, at.y) == 1)
            return true;
    }
    return false;
}

// What the pipeline makes of a graph of one ring of lines that splitting
// proves idle, under a fill rule, made without the stages that cannot
// change it: no cut, so no point edges and no vertex joins two edges of
// its own; classification then leaves every edge in (no vertex takes part);
// the face walk goes round the ring once from its first edge; the one
// contour nests alone, kept by its orientation. Its face winding is the
// split path's winding at a sample the contour itself winds once around,
// and the split path is the walked contour itself (the same segments, which
// answer rays alike) or that contour reversed: +1 or -1 at every such
// sample, inside under either fill rule. Null where any of this does not
// hold; the whole pipeline then runs.
EnginePath* RebuildIdleRing(EngineGraph& graph, int mode, uint8_t self) {
    if (!g_idleRingRebuild || self == 0 || (mode != kWalkNonZero && mode != kWalkEvenOdd))
        return nullptr;
    EngineRing& ring = *graph.firstRing;
    if (ring.next != &ring)
        return nullptr;
    EngineEdge& start = *ring.firstEdge;
    {
        WalkGuard guard;
        const EngineEdge* edge = &start;
        do {
            if ((edge->flags & kEdgeLine) == 0)
                return nullptr;
            edge = edge->next;
            guard.Step();
        } while (edge != &start);
    }
    if (!IsIdleSelfSplit(ring))
        return nullptr;
    CheckAbort();  // as classification does once per ring
    // The face walk: the first edge, then each next edge up to one that is
    // the first edge again.
    CPathHolder output(NewPath());
    EnginePath& result = *output.Get();
    MoveTo(&result, start.start.x, start.start.y);
    AppendCurve(result, start.control1.x, start.control1.y, start.control2.x, start.control2.y, start.end.x,
                start.end.y);
    EngineEdge* edge = start.next;
    WalkGuard walk;
    while (!SameEdge(*edge, start)) {
        walk.Step();
        AppendCurve(result, edge->control1.x, edge->control1.y, edge->control2.x, edge->control2.y, edge->end.x,
                    edge->end.y);
        edge = edge->next;
    }
    EngineContour& contour = *result.headContour;
    if (edge != &start || !IsSamePoint(contour.lastSegment->end, contour.firstSegment->end))
        return nullptr;
    const int orientation = ContourOrientation(contour);
    if (orientation == 1)
        return nullptr;
    if (orientation == 0)
        ReverseContour(contour);
    FPoint sample;
    if (!HasFaceSample(contour, sample))
        return nullptr;
    if (orientation == 0) {
        // The split path winds the other way round the sample.
        ReverseContour(contour);
        const int16_t split = ContourWinding(contour, sample.x, sample.y);
        ReverseContour(contour);
        if (split != -1)
            return nullptr;
    }
    EngineRebuildState& state = GetRebuildState();
    state.cutOffLine = 0;
    state.tree = nullptr;
    state.liveNodes = 0;
    state.groupCounter = 1;
    contour.group = 1;
    result.normalised = 1;
    ++g_idleRingRebuilds;
    return output.Release();
}

// The pipeline in the path's own coordinates.
EnginePath* RebuildInPlace(EnginePath* path, int mode, int32_t touchPolicy, uint8_t self) {
    EngineRebuildState& state = GetRebuildState();
    try {
        EngineGraph* graph = BuildGraph(path);
        if (graph == nullptr)
            return nullptr;
        if (EnginePath* direct = RebuildIdleRing(*graph, mode, self)) {
            FreeGraph();
            return direct;
        }
        SplitAtIntersections(*graph, self);
        DropPoints(*graph);
        const CWindingIndex winding(*graph);
        ClassifyEdges(*graph, mode, winding);
        CPathHolder output(WalkFaces(*graph));
        EnginePath& result = *output.Get();
        DropOpenContours(result);
        OrientContours(result);
        FreeGraph();
        EngineTreeNode* root = BuildContainmentTree(winding, result);
        state.groupCounter = 0;
        AssignGroups(result, root->firstChild, mode, touchPolicy, false, 0, winding);
        FreeTree();
        RemoveUngrouped(result);
        result.normalised = 1;
        SortByGroup(result);
        return output.Release();
    } catch (const std::bad_alloc&) {
        FreeTree();
        FreeGraph();
        RaiseError(kErrOutOfMemory);
    } catch (...) {
        FreeTree();
        FreeGraph();
        throw;
    }
}

}  // namespace

void SetIdleRingRebuild(bool enabled) { g_idleRingRebuild = enabled; }

int64_t IdleRingRebuilds() { return g_idleRingRebuilds; }

EnginePath* Rebuild(EnginePath* path, int mode, int32_t touchPolicy, uint8_t self) {
    if (path == nullptr)
        return nullptr;
    EnginePath& source = CheckPath(path);
    const EngineFrame frame = LocalFrameFor(source.bounds);
    if (frame.IsIdentity())
        return RebuildInPlace(path, mode, touchPolicy, self);
    CPathHolder local(CopyIntoFrame(path, frame));
    EnginePath* result = RebuildInPlace(local.Get(), mode, touchPolicy, self);
    if (result != nullptr)
        MapOutOfFrame(*result, frame);
    return result;
}

EnginePath* Normalize(EnginePath* path, int32_t touchPolicy) {
    EnginePath& source = CheckPath(path);
    EnginePath* result = Rebuild(path, ModeOf(source), touchPolicy, 1);
    if (result != nullptr)
        result->userValue = source.userValue;
    return result;
}

EnginePath* Combine(EnginePath* a, EnginePath* b, int mode, int32_t touchPolicy) {
    CPathHolder temporaryA, temporaryB;
    EnginePath* preparedA = Prepared(a, touchPolicy, temporaryA);
    EnginePath* preparedB = Prepared(b, touchPolicy, temporaryB);
    return MergeAndRebuild(preparedA, preparedB, mode, touchPolicy);
}

EnginePath* Intersect(EnginePath* a, EnginePath* b, int32_t touchPolicy) {
    return Combine(a, b, kWalkIntersection, touchPolicy);
}

EnginePath* Subtract(EnginePath* a, EnginePath* b, int32_t touchPolicy) {
    CPathHolder temporaryA, temporaryB;
    EnginePath* preparedA = Prepared(a, touchPolicy, temporaryA);
    EnginePath* preparedB = Prepared(b, touchPolicy, temporaryB);
    // b's copy is reversed whole: winding -1 inside b, so a's winding 1
    // survives only outside it.
    CPathHolder reversedB;
    if (preparedB != nullptr) {
        reversedB.Reset(CopyPath(preparedB));
        for (EngineContour* contour = reversedB.Get()->headContour; contour != nullptr; contour = contour->next)
            ReverseContour(*contour);
    }
    return MergeAndRebuild(preparedA, reversedB.Get(), kWalkExactlyOnce, touchPolicy);
}

}  // namespace UPathEngine
