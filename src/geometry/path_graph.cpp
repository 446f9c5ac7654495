#include "geometry/path_graph.h"

#include <algorithm>
#include <cmath>

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"

namespace UPathEngine {
namespace {

// Two cubics cross at most 9 times; the pieces of a pair that keeps cutting
// past this are not converging on crossings.
constexpr int kPairCutLimit = 64;

EngineRebuildState& State() { return GetRebuildState(); }

EngineEdge* NewEdge(const EngineCubic& geometry) {
    EngineEdge* edge = NewRecord<EngineEdge>();
    edge->start = geometry.p0;
    edge->control1 = geometry.c1;
    edge->control2 = geometry.c2;
    edge->end = geometry.p3;
    edge->flags = 0;
    edge->next = edge;
    edge->previous = edge;
    edge->vertexLink = edge;
    RecomputeEdgeBounds(*edge);
    ++State().liveEdges;
    return edge;
}

void FreeEdge(EngineEdge* edge) {
    --State().liveEdges;
    ArenaFree(edge);
}

void SetGeometry(EngineEdge& edge, const EngineCubic& geometry) {
    edge.start = geometry.p0;
    edge.control1 = geometry.c1;
    edge.control2 = geometry.c2;
    edge.end = geometry.p3;
    RecomputeEdgeBounds(edge);
}

void InsertAfter(EngineEdge& edge, EngineEdge& added) {
    added.previous = &edge;
    added.next = edge.next;
    edge.next->previous = &added;
    edge.next = &added;
}

// The member of the edge's vertex list whose link is the edge.
EngineEdge& VertexPredecessor(EngineEdge& edge) {
    WalkGuard guard;
    EngineEdge* member = &edge;
    while (member->vertexLink != &edge) {
        member = member->vertexLink;
        if (member->vertexLink == member)
            RaiseError(kErrBrokenGraph);  // a list that does not close on the edge
        guard.Step();
    }
    return *member;
}

bool InSameVertexList(EngineEdge& a, EngineEdge& b) {
    WalkGuard guard;
    for (EngineEdge* member = a.vertexLink; member != &a; member = member->vertexLink) {
        if (member == &b)
            return true;
        guard.Step();
    }
    return false;
}

// `added` takes the edge's place in its vertex list; the edge is left alone.
void ReplaceInVertexList(EngineEdge& edge, EngineEdge& added) {
    if (!HasVertexPartners(edge)) {
        added.vertexLink = &added;
        return;
    }
    VertexPredecessor(edge).vertexLink = &added;
    added.vertexLink = edge.vertexLink;
    edge.vertexLink = &edge;
}

FPoint Moved(FPoint point, FPoint from, FPoint to) {
    if (IsSamePoint(point, from))
        return to;  // keeps line forms exact
    return {point.x + (to.x - from.x), point.y + (to.y - from.y)};
}

// Moves f's end, and the start of its next edge, onto e's end.
void SnapEnd(const EngineEdge& e, EngineEdge& f) {
    const FPoint target = e.end;
    const FPoint oldEnd = f.end;
    f.control2 = Moved(f.control2, oldEnd, target);
    if (IsSamePoint(f.control1, oldEnd))
        f.control1 = target;
    f.end = target;
    EngineEdge& after = *f.next;
    const FPoint oldStart = after.start;
    after.start = target;
    // A line keeps both controls on its far end: shifting control 1 there
    // would bend it past that end.
    const bool afterIsLine = IsSamePoint(after.control1, after.end) && IsSamePoint(after.control2, after.end);
    if (!afterIsLine)
        after.control1 = Moved(after.control1, oldStart, target);
    if (IsSamePoint(after.control2, oldStart))
        after.control2 = target;
    RecomputeEdgeBounds(f);
    RecomputeEdgeBounds(after);
}

bool IsCollapsed(const EngineEdge& f) {
    return IsWithinSnap(f.start, f.end) && IsWithinSnap(f.start, f.control1) && IsWithinSnap(f.start, f.control2);
}

// Unlinks f from its ring and moves its vertex partners into the list of its
// previous edge, which now ends where f ended. Returns that previous edge.
EngineEdge* RemoveCollapsedEdge(EngineEdge* f, EngineRing& ring) {
    EngineEdge* before = f->previous;
    if (HasVertexPartners(*f)) {
        EngineEdge& pointingAtF = VertexPredecessor(*f);
        if (InSameVertexList(*f, *before)) {
            pointingAtF.vertexLink = f->vertexLink;
        } else {
            EngineEdge& pointingAtBefore = VertexPredecessor(*before);
            pointingAtBefore.vertexLink = f->vertexLink;
            pointingAtF.vertexLink = before;
        }
    }
    before->next = f->next;
    f->next->previous = before;
    if (ring.firstEdge == f)
        ring.firstEdge = before;
    FreeEdge(f);
    return before;
}

// Cuts the edge into the two halves; a half that is a single point means the
// crossing lies at that end and nothing is cut. The edge may move to its
// previous edge (crossing at its start) for the caller's vertex join.
void CutEdge(EngineEdge*& edge, const EngineCubic& left, const EngineCubic& right, bool& changed) {
    const bool leftIsPoint = IsSamePoint(left.p0, left.p3);
    const bool rightIsPoint = IsSamePoint(right.p0, right.p3);
    if (!leftIsPoint && !rightIsPoint) {
        EngineEdge* second = NewEdge(right);
        SetGeometry(*edge, left);
        InsertAfter(*edge, *second);
        ReplaceInVertexList(*edge, *second);
        changed = true;
    } else if (leftIsPoint) {
        edge = edge->previous;
    }
}

void Grow(EngineBounds& bounds, const EngineBounds& other) {
    bounds.minX = std::fmin(bounds.minX, other.minX);
    bounds.minY = std::fmin(bounds.minY, other.minY);
    bounds.maxX = std::fmax(bounds.maxX, other.maxX);
    bounds.maxY = std::fmax(bounds.maxY, other.maxY);
}

bool IsClosedWithSegments(const EngineContour& contour) {
    return contour.segmentCount > 1 && contour.firstSegment->next != nullptr &&
           IsSamePoint(contour.lastSegment->end, contour.firstSegment->end);
}

// A ring of the contour's segments, one edge per segment after the start.
EngineRing* BuildRing(const EngineContour& contour) {
    EngineRing* ring = NewRecord<EngineRing>();
    ring->bounds = contour.bounds;
    ring->firstEdge = nullptr;
    ring->next = ring;
    ring->previous = ring;
    ++State().liveRings;
    FPoint start = contour.firstSegment->end;
    for (const EngineSegment* segment = contour.firstSegment->next; segment != nullptr; segment = segment->next) {
        EngineEdge* edge = NewEdge({start, segment->control1, segment->control2, segment->end});
        if (ring->firstEdge == nullptr)
            ring->firstEdge = edge;
        else
            InsertAfter(*ring->firstEdge->previous, *edge);
        start = segment->end;
    }
    return ring;
}

void FreeRing(EngineRing* ring) {
    WalkGuard guard;
    EngineEdge* first = ring->firstEdge;
    EngineEdge* edge = first;
    do {
        EngineEdge* next = edge->next;
        FreeEdge(edge);
        edge = next;
        guard.Step();
    } while (edge != first);
    --State().liveRings;
    ArenaFree(ring);
}

}  // namespace

WalkGuard::WalkGuard() : m_floor(Limit()) {}

void WalkGuard::Step() {
    if (++m_steps > std::max(m_floor, Limit()))
        RaiseError(kErrBrokenGraph);
}

int64_t WalkGuard::Limit() { return 2 * int64_t(State().liveEdges) + 16; }

EngineCubic EdgeCubic(const EngineEdge& edge) { return {edge.start, edge.control1, edge.control2, edge.end}; }

void RecomputeEdgeBounds(EngineEdge& edge) {
    edge.bounds = {edge.start.x, edge.start.y, edge.start.x, edge.start.y};
    GrowBounds(edge.bounds, edge.control1);
    GrowBounds(edge.bounds, edge.control2);
    GrowBounds(edge.bounds, edge.end);
}

void JoinVertexLists(EngineEdge& e, EngineEdge& f) {
    if (&e == &f)
        return;
    if (!HasVertexPartners(e)) {
        e.vertexLink = f.vertexLink;
        f.vertexLink = &e;
    } else if (!HasVertexPartners(f)) {
        f.vertexLink = e.vertexLink;
        e.vertexLink = &f;
    }
}

bool RectsOverlap(const EngineBounds* a, const EngineBounds* b, EngineBounds* out) {
    if (a == nullptr || b == nullptr) {
        const EngineBounds* given = a != nullptr ? a : b;
        if (given != nullptr && out != nullptr)
            *out = *given;
        return given != nullptr;
    }
    const bool overlap = a->minX <= b->maxX && b->minX <= a->maxX && a->minY <= b->maxY && b->minY <= a->maxY;
    if (overlap && out != nullptr)
        *out = {std::fmax(a->minX, b->minX), std::fmax(a->minY, b->minY), std::fmin(a->maxX, b->maxX),
                std::fmin(a->maxY, b->maxY)};
    return overlap;
}

EngineGraph* BuildGraph(EnginePath* path) {
    EnginePath& source = CheckPath(path);
    EngineRebuildState& state = State();
    // A leftover of an interrupted rebuild may be inconsistent; the arena
    // keeps it until DisposeAll rather than walking it.
    state.graph = nullptr;
    state.liveRings = 0;
    state.liveEdges = 0;
    EngineGraph* graph = NewRecord<EngineGraph>();
    graph->bounds = source.bounds;
    graph->firstRing = nullptr;
    state.graph = graph;
    for (const EngineContour* contour = source.headContour; contour != nullptr; contour = contour->next) {
        if (!IsClosedWithSegments(*contour))
            continue;
        EngineRing* ring = BuildRing(*contour);
        if (graph->firstRing == nullptr) {
            graph->firstRing = ring;
        } else {
            EngineRing* last = graph->firstRing->previous;
            ring->previous = last;
            ring->next = graph->firstRing;
            last->next = ring;
            graph->firstRing->previous = ring;
        }
    }
    if (graph->firstRing == nullptr) {
        state.graph = nullptr;
        ArenaFree(graph);
        return nullptr;
    }
    return graph;
}

void FreeGraph() noexcept {
    EngineRebuildState& state = State();
    EngineGraph* graph = state.graph;
    state.graph = nullptr;
    if (graph == nullptr)
        return;
    try {
        EngineRing* ring = graph->firstRing;
        for (int32_t left = state.liveRings; left > 0; --left) {
            EngineRing* next = ring->next;
            const bool last = next == graph->firstRing;
            FreeRing(ring);
            if (last)
                break;
            ring = next;
        }
        ArenaFree(graph);
    } catch (const EZelErr&) {
        // A damaged graph stays in the arena until DisposeAll.
    }
    state.liveRings = 0;
    state.liveEdges = 0;
}

EnginePath* PathFromGraph(const EngineGraph& graph) {
    EnginePath* path = NewPath();
    try {
        const EngineRing* ring = graph.firstRing;
        do {
            WalkGuard guard;
            const EngineEdge* edge = ring->firstEdge;
            MoveTo(path, edge->start.x, edge->start.y);
            do {
                CurveTo(path, edge->control1.x, edge->control1.y, edge->control2.x, edge->control2.y, edge->end.x,
                        edge->end.y);
                edge = edge->next;
                guard.Step();
            } while (edge != ring->firstEdge);
            ring = ring->next;
        } while (ring != graph.firstRing);
    } catch (const EZelErr&) {
        DisposePathQuietly(path);
        throw;
    }
    return path;
}

bool IntersectEdgePair(EngineEdge* e, EngineEdge*& f, EngineRing& ringOfF) {
    bool changed = false;
    if (IsSamePoint(e->end, f->end)) {
        JoinVertexLists(*e, *f);
    } else if (IsWithinSnap(e->end, f->end)) {
        SnapEnd(*e, *f);
        JoinVertexLists(*e, *f);
        // A ring keeps its last edge, however short.
        if (IsCollapsed(*f) && f->next != f)
            f = RemoveCollapsedEdge(f, ringOfF);
    }
    if (!RectsOverlap(&e->bounds, &f->bounds, nullptr))
        return changed;
    EngineCubic eLeft, eRight, fLeft, fRight;
    if (!IntersectCubics(EdgeCubic(*e), EdgeCubic(*f), eLeft, eRight, fLeft, fRight))
        return changed;
    EngineEdge* cutE = e;
    EngineEdge* cutF = f;
    CutEdge(cutE, eLeft, eRight, changed);
    CutEdge(cutF, fLeft, fRight, changed);
    JoinVertexLists(*cutE, *cutF);
    return changed;
}

void SplitRingPair(EngineRing& ringA, EngineRing& ringB) {
    WalkGuard outer;
    EngineEdge* e = ringA.firstEdge;
    do {
        WalkGuard inner;
        EngineEdge* f = ringB.firstEdge;
        do {
            int cuts = 0;
            while (IntersectEdgePair(e, f, ringB))
                if (++cuts > kPairCutLimit)
                    RaiseError(kErrBrokenGraph);
            f = f->next;
            inner.Step();
        } while (f != ringB.firstEdge);
        e = e->next;
        outer.Step();
    } while (e != ringA.firstEdge);
}

void SplitAtIntersections(EngineGraph& graph, uint8_t self) {
    EngineRing* a = graph.firstRing;
    do {
        EngineRing* b = a;
        do {
            if ((self != 0 || a != b) && RectsOverlap(&a->bounds, &b->bounds, nullptr))
                SplitRingPair(*a, *b);
            b = b->next;
        } while (b != graph.firstRing);
        a = a->next;
    } while (a != graph.firstRing);

    EngineRing* ring = graph.firstRing;
    do {
        WalkGuard guard;
        const EngineEdge* edge = ring->firstEdge;
        do {
            Grow(ring->bounds, edge->bounds);
            edge = edge->next;
            guard.Step();
        } while (edge != ring->firstEdge);
        ring = ring->next;
    } while (ring != graph.firstRing);
    graph.bounds = graph.firstRing->bounds;
    ring = graph.firstRing;
    do {
        Grow(graph.bounds, ring->bounds);
        ring = ring->next;
    } while (ring != graph.firstRing);
}

}  // namespace UPathEngine
