#include "geometry/path_boolean.h"

#include <new>

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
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

// The pipeline in the path's own coordinates.
EnginePath* RebuildInPlace(EnginePath* path, int mode, int32_t touchPolicy, uint8_t self) {
    EngineRebuildState& state = GetRebuildState();
    try {
        EngineGraph* graph = BuildGraph(path);
        if (graph == nullptr)
            return nullptr;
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
