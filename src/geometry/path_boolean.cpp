#include "geometry/path_boolean.h"

#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_conditioning.h"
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

bool g_contourMoves = true;
int64_t g_contourMovesMade = 0;

// Whether AppendContours would store `from` as it stands: every contour a
// start record and segments in line form, each finite and kept by the drop
// rules where they apply.
bool CopiesAsItStands(const EnginePath& from) {
    const bool dropRules = GetDegenerateSegmentRules();
    for (const EngineContour* contour = from.headContour; contour != nullptr; contour = contour->next) {
        const EngineSegment* last = contour->firstSegment;
        const FPoint start = last->end;
        // A lone start record would be taken over by the next move-to.
        if (last->next == nullptr || !std::isfinite(start.x) || !std::isfinite(start.y))
            return false;
        for (const EngineSegment* s = last->next; s != nullptr; last = s, s = s->next) {
            const FPoint end = s->end;
            if (!std::isfinite(end.x) || !std::isfinite(end.y) || !IsSamePoint(s->control1, end) ||
                !IsSamePoint(s->control2, end) || (dropRules && IsDroppedLine(last->end, end, start)))
                return false;
        }
    }
    return true;
}

// What AppendContours makes of `from`, made of its own records, which leave
// it: the same contours in the same order in front of `to`'s, each record
// as the appends store it (controls on the ends, the path's tolerance, no
// group) and the bounds grown point by point as they grow them.
void MoveContours(EnginePath& to, EnginePath& from) {
    EngineContour* contour = from.headContour;
    from.headContour = nullptr;
    from.contourCount = 0;
    while (contour != nullptr) {
        EngineContour* next = contour->next;
        EngineSegment* start = contour->firstSegment;
        const FPoint point = start->end;
        *start = {start->next, point, point, point, to.tolerance, start->placement};
        contour->bounds = {point.x, point.y, point.x, point.y};
        GrowBounds(to.bounds, *start);
        int32_t count = 1;
        for (EngineSegment* s = start->next; s != nullptr; s = s->next) {
            s->tolerance = to.tolerance;
            GrowBounds(contour->bounds, s->end);
            GrowBounds(to.bounds, s->end);
            ++count;
        }
        contour->segmentCount = count;
        contour->group = 0;
        contour->next = to.headContour;
        to.headContour = contour;
        ++to.contourCount;
        contour = next;
    }
    to.normalised = 0;
}

// Copies `from` into `to` (AppendContours), or moves its records when it is
// a temporary of the operation's own that would be copied as it stands.
void TakeContours(EnginePath* to, EnginePath* from, bool owned) {
    if (from == nullptr)
        return;
    // A head contour holding only its start would take the next move-to
    // (MoveTo reuses it); the copy keeps that, a move would not.
    const bool headTakesMove = to->headContour != nullptr && to->headContour->segmentCount == 1;
    if (owned && g_contourMoves && !headTakesMove && CopiesAsItStands(*from)) {
        MoveContours(*to, *from);
        ++g_contourMovesMade;
    } else {
        AppendContours(to, from);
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

// `ownsA` and `ownsB`: the operand is a temporary of the operation, free
// to give up its records.
EnginePath* MergeAndRebuild(EnginePath* a, bool ownsA, EnginePath* b, bool ownsB, int mode, int32_t touchPolicy) {
    if ((a == nullptr || a->headContour == nullptr) && (b == nullptr || b->headContour == nullptr))
        return nullptr;
    CPathHolder merged(NewPath());
    TakeContours(merged.Get(), a, ownsA);
    TakeContours(merged.Get(), b, ownsB);
    // Each contour is cut against itself too: a normalised contour may pass
    // one point twice (a pinch, a zero-width hair), and pieces of it that
    // snapping makes coincide must be joined for the face walk to close.
    return Rebuild(merged.Get(), mode, touchPolicy, 1);
}

bool g_idleRingRebuild = true;
int64_t g_idleRingRebuilds = 0;

// Whether some segment's inner side point at the face samples' offset is a
// point the contour winds once around, as the face winding's samples ask.
bool HasFaceSample(const EngineContour& contour) {
    // Through the contour's own index once asked often: a ring whose samples
    // mostly fall outside would otherwise walk it once per segment.
    const CContourWinding own(contour);
    FPoint before = contour.firstSegment->end;
    for (const EngineSegment* s = contour.firstSegment->next; s != nullptr; s = s->next) {
        EngineCubic cubic = {before, s->control1, s->control2, s->end};
        CanonicalLine(cubic);
        before = s->end;
        FPoint one, two;
        if (SidePoints(cubic, one, two, 0.5f, kFaceSampleOffset) && own.Winding(two.x, two.y) == 1)
            return true;
    }
    return false;
}

// The one contour BuildGraph would make a ring of (closed, with segments),
// when it is the only one; else null.
const EngineContour* LoneRing(const EnginePath& path) {
    const EngineContour* lone = nullptr;
    for (const EngineContour* contour = path.headContour; contour != nullptr; contour = contour->next) {
        if (!IsClosedWithSegments(*contour))
            continue;
        if (lone != nullptr)
            return nullptr;
        lone = contour;
    }
    return lone;
}

// What the pipeline makes of a path whose graph is one ring of lines that
// splitting proves idle, under a fill rule, made without the stages that
// cannot change it: no cut, so no point edges and no vertex joins two edges
// of its own; classification then leaves every edge in (no vertex takes
// part); the face walk goes round the ring once from its first edge; the
// one contour nests alone, kept by its orientation. Its face winding is the
// split path's winding at a sample the contour itself winds once around,
// and the split path holds the walked contour's own segments, the same way
// round or (where orientation reversed the contour) the other way, and a
// line reversed counts the opposite half-crossings of any ray: +1 or -1 at
// every such sample, inside under either fill rule. The ring is made as
// BuildGraph makes it, outside the arena. Null where any of this does not
// hold; the whole pipeline then runs.
EnginePath* RebuildIdleRing(const EnginePath& path, int mode, uint8_t self) {
    if (!g_idleRingRebuild || self == 0 || (mode != kWalkNonZero && mode != kWalkEvenOdd))
        return nullptr;
    const EngineContour* contour = LoneRing(path);
    if (contour == nullptr)
        return nullptr;
    // Beyond this many segments a ray's running count of half-crossings
    // could reach the bound at which a contour's winding saturates, and the
    // contour and its reversal might then not answer as opposites.
    constexpr int32_t kMostSegments = 30000;
    if (contour->segmentCount - 1 > kMostSegments)
        return nullptr;
    // Reused: most rebuilds of a session take this way.
    static std::vector<EngineEdge> edges;
    try {
        if (edges.size() < size_t(contour->segmentCount - 1))
            edges.resize(size_t(contour->segmentCount - 1));
    } catch (const std::bad_alloc&) {
        return nullptr;  // the pipeline's arena may still have room
    }
    size_t count = 0;
    FPoint from = contour->firstSegment->end;
    for (const EngineSegment* segment = contour->firstSegment->next; segment != nullptr; segment = segment->next) {
        if (count == size_t(contour->segmentCount - 1))
            return nullptr;  // a count that does not hold: the pipeline judges the contour
        EngineEdge& edge = edges[count++];
        InitEdge(edge, {from, segment->control1, segment->control2, segment->end});
        edge.carrier = int32_t(count - 1);
        // In line form, so that every append of the walk stores it as given.
        if ((edge.flags & kEdgeLine) == 0 || !IsSamePoint(edge.control1, edge.end) ||
            !IsSamePoint(edge.control2, edge.end))
            return nullptr;
        from = segment->end;
    }
    for (size_t k = 0; k < count; ++k) {
        edges[k].next = &edges[k + 1 == count ? 0 : k + 1];
        edges[k].previous = &edges[k == 0 ? count - 1 : k - 1];
    }
    EngineRing ring = {contour->bounds, &edges[0], nullptr, nullptr};
    ring.next = ring.previous = &ring;
    // The walk guards count the ring's edges as live, as in a rebuild; the
    // state ends as the pipeline leaves it.
    EngineRebuildState& state = GetRebuildState();
    state.graph = nullptr;
    state.liveRings = 1;
    state.liveEdges = int32_t(count);
    struct CLeaveState {
        EngineRebuildState& state;
        ~CLeaveState() {
            state.liveRings = 0;
            state.liveEdges = 0;
        }
    } leave{state};
    if (!IsIdleSelfSplit(ring))
        return nullptr;
    CheckAbort();  // as classification does once per ring
    // The face walk: the first edge, then each next edge up to one that is
    // the first edge again.
    const EngineEdge& start = edges[0];
    CPathHolder output(NewPath());
    EnginePath& result = *output.Get();
    // The walk stores at most the start and every edge once before it
    // either closes or is refused.
    CSegmentBatch records(int32_t(count) + 1);
    MoveTo(result, start.start.x, start.start.y, records);
    AppendCurve(result, start.control1.x, start.control1.y, start.control2.x, start.control2.y, start.end.x,
                start.end.y, records);
    const EngineEdge* edge = start.next;
    WalkGuard walk;
    while (!IsSameEdge(*edge, start)) {
        walk.Step();
        AppendCurve(result, edge->control1.x, edge->control1.y, edge->control2.x, edge->control2.y, edge->end.x,
                    edge->end.y, records);
        edge = edge->next;
    }
    EngineContour& walked = *result.headContour;
    if (edge != &start || !IsSamePoint(walked.lastSegment->end, walked.firstSegment->end))
        return nullptr;
    const int orientation = ContourOrientation(walked);
    if (orientation == 1)
        return nullptr;
    if (orientation == 0)
        ReverseContour(walked);
    if (!HasFaceSample(walked))
        return nullptr;
    state.cutOffLine = 0;
    state.tree = nullptr;
    state.liveNodes = 0;
    state.groupCounter = 1;
    walked.group = 1;
    result.normalised = 1;
    ++g_idleRingRebuilds;
    return output.Release();
}

bool g_openWalkResplit = true;
int64_t g_openWalkResplits = 0;
bool g_carefulReclassify = true;
int64_t g_carefulReclassifies = 0;
SplitStage g_splitStage = nullptr;

void Split(EngineGraph& graph, uint8_t self) {
    (g_splitStage != nullptr ? g_splitStage : SplitAtIntersections)(graph, self);
}

// A walk that stops where no kept edge leads on leaves an open contour,
// which is dropped. In a graph whose splitting settled that is a face the
// classification left without a boundary all round; in one that did not,
// edges may still cross without a vertex, and dropping the walk would lose
// the area of the face it went round (a union of two dense rings came back
// empty). Such a graph is split again, a ring against itself too, and
// classified and walked afresh, a few times at most; still not settled
// with walks left open, the rebuild fails rather than give a result with
// area missing.
constexpr int kOpenWalkResplits = 2;

// The pipeline in the path's own coordinates.
EnginePath* RebuildInPlace(EnginePath* path, int mode, int32_t touchPolicy, uint8_t self) {
    EngineRebuildState& state = GetRebuildState();
    try {
        if (EnginePath* direct = RebuildIdleRing(CheckPath(path), mode, self))
            return direct;
        EngineGraph* graph = BuildGraph(path);
        if (graph == nullptr)
            return nullptr;
        Split(*graph, self);
        DropPoints(*graph);
        std::optional<CWindingIndex> index;
        CPathHolder output;
        for (int resplits = 0;; ++resplits) {
            index.emplace(*graph);
            ClassifyEdges(*graph, mode, *index);
            int32_t openWalks = 0;
            output.Reset(WalkFaces(*graph, &openWalks));
            // Settled, every crossing has its vertex: a walk left open is a
            // face the quick side samples misjudged (one taken beyond a
            // sliver beside its edge), not a crossing to cut.
            // Kept only where it leaves fewer walks open: elsewhere the open
            // walks may be hairs the snapping left, which the quick judgement
            // drops rightly (an even-odd union of near copies that was right
            // lost most of its area to the careful one).
            if (openWalks != 0 && graph->settled != 0 && g_carefulReclassify) {
                ++g_carefulReclassifies;
                const int32_t quickOpen = openWalks;
                output.Reset(nullptr);
                ClearWalkMarks(*graph);
                ClassifyEdges(*graph, mode, *index, true);
                output.Reset(WalkFaces(*graph, &openWalks));
                if (openWalks >= quickOpen) {
                    output.Reset(nullptr);
                    ClearWalkMarks(*graph);
                    ClassifyEdges(*graph, mode, *index);
                    output.Reset(WalkFaces(*graph, &openWalks));
                }
            }
            if (openWalks == 0 || graph->settled != 0 || !g_openWalkResplit)
                break;
            if (resplits == kOpenWalkResplits)
                RaiseError(kErrBrokenGraph);
            output.Reset(nullptr);
            ++g_openWalkResplits;
            ClearWalkMarks(*graph);
            Split(*graph, 1);
            DropPoints(*graph);
        }
        const CWindingIndex& winding = *index;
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

void SetOpenWalkResplit(bool enabled) { g_openWalkResplit = enabled; }

void SetCarefulReclassify(bool enabled) { g_carefulReclassify = enabled; }

int64_t CarefulReclassifies() { return g_carefulReclassifies; }

int64_t OpenWalkResplits() { return g_openWalkResplits; }

void SetSplitStage(SplitStage split) { g_splitStage = split; }

void SetIdleRingRebuild(bool enabled) { g_idleRingRebuild = enabled; }

void SetContourMoves(bool enabled) { g_contourMoves = enabled; }

int64_t ContourMoves() { return g_contourMovesMade; }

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
    return MergeAndRebuild(preparedA, preparedA != nullptr && preparedA == temporaryA.Get(), preparedB,
                           preparedB != nullptr && preparedB == temporaryB.Get(), mode, touchPolicy);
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
    return MergeAndRebuild(preparedA, preparedA != nullptr && preparedA == temporaryA.Get(), reversedB.Get(), true,
                           kWalkExactlyOnce, touchPolicy);
}

}  // namespace UPathEngine
