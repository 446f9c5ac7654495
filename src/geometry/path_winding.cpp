#include "geometry/path_winding.h"

#include <algorithm>
#include <cmath>

#include "geometry/path_arena.h"
#include "geometry/path_conditioning.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_graph.h"

namespace UPathEngine {
namespace {

constexpr int kCrossingDepth = 17;
constexpr double kChordTolerance = kEngineEpsilon / 2;
constexpr float kMinSideOffset = float(kEngineEpsilon / 2);
constexpr float kFirstSampleT = 0.33333334f;
constexpr float kSecondSampleT = 0.5f;
constexpr float kSecondSampleOffset = float(10 * kEngineEpsilon);

bool Contains(const EngineBounds& bounds, float x, float y) {
    return x >= bounds.minX && x <= bounds.maxX && y >= bounds.minY && y <= bounds.maxY;
}

bool IsExcluded(const EngineEdge& edge) { return (edge.flags & kEdgeExcluded) != 0; }
void Exclude(EngineEdge& edge) { edge.flags |= kEdgeExcluded; }

// Visits every edge of every ring; the guard stops a walk that does not close.
template <class Visit>
void ForEachRing(EngineGraph& graph, Visit&& visit) {
    EngineRing* ring = graph.firstRing;
    int32_t left = GetRebuildState().liveRings;
    do {
        visit(*ring);
        ring = ring->next;
        if (--left < 0)
            RaiseError(kErrBrokenGraph);
    } while (ring != graph.firstRing);
}

template <class Visit>
void ForEachEdge(EngineRing& ring, Visit&& visit) {
    WalkGuard guard;
    EngineEdge* edge = ring.firstEdge;
    do {
        EngineEdge* next = edge->next;
        visit(*edge);
        edge = next;
        guard.Step();
    } while (edge != ring.firstEdge);
}

bool TakesPart(EngineRing& ring) {
    bool meets = false;
    ForEachEdge(ring, [&](EngineEdge& edge) { meets = meets || HasVertexPartners(*edge.previous); });
    return meets;
}

// The same inside status on both sides at two samples: the edge bounds nothing.
bool HasSameStatusOnBothSides(const EngineEdge& edge, int mode, EnginePath* splitPath) {
    const EngineCubic cubic = EdgeCubic(edge);
    auto sameAt = [&](float t, float offset) {
        FPoint one, two;
        if (!SidePoints(cubic, one, two, t, offset))
            return false;
        return IsInside(PathWinding(splitPath, one.x, one.y), mode) ==
               IsInside(PathWinding(splitPath, two.x, two.y), mode);
    };
    return sameAt(kFirstSampleT, 0.0f) && sameAt(kSecondSampleT, kSecondSampleOffset);
}

// Of coincident edges one survives: duplicates ending at e's end, retracing
// it from there, or e's next edge folding back onto it.
void ExcludeDuplicates(EngineEdge& e) {
    WalkGuard guard;
    for (EngineEdge* g = e.vertexLink; g != &e; g = g->vertexLink) {
        if (!IsExcluded(*g) && SameEdge(e, *g))
            Exclude(*g);
        EngineEdge& after = *g->next;
        if (&after != &e && !IsExcluded(after) && SameEdge(e, after))
            Exclude(after);
        guard.Step();
    }
    if (e.next != &e && SameEdge(e, *e.next)) {
        Exclude(*e.next);
        if (!HasVertexPartners(e))
            Exclude(e);
    }
}

}  // namespace

bool IsInside(int16_t winding, int mode) {
    switch (mode) {
        case kWalkNonZero:
            return winding != 0;
        case kWalkEvenOdd:
            return std::abs(int(winding)) % 2 == 1;
        case kWalkIntersection:
            return winding > 1;
        case kWalkUnion:
            return winding > 0;
        case kWalkExactlyOnce:
            return winding == 1;
        default:
            return false;
    }
}

int16_t PathWinding(EnginePath* path, float x, float y) {
    int32_t sum = 0;
    for (const EngineContour* contour = CheckPath(path).headContour; contour != nullptr; contour = contour->next)
        if (Contains(contour->bounds, x, y))
            sum = std::clamp(sum + int32_t(ContourWinding(*contour, x, y)), -32768, 32767);
    return int16_t(sum);
}

int16_t ContourWinding(const EngineContour& contour, float x, float y) {
    if (!Contains(contour.bounds, x, y))
        return 0;
    int32_t halves = 0;
    FPoint start = contour.firstSegment->end;
    for (const EngineSegment* segment = contour.firstSegment->next; segment != nullptr; segment = segment->next) {
        SegmentCrossings({start, segment->control1, segment->control2, segment->end}, x, y, halves, 0);
        halves = std::clamp(halves, -65536, 65536);
        start = segment->end;
    }
    return int16_t(std::clamp(halves / 2, -32768, 32767));
}

// At a chord's end the crossing counts one half, inside it two; so a ray
// through a vertex gets one half from each edge meeting there.
void SegmentCrossings(const EngineCubic& cubic, float x, float y, int32_t& halves, int depth) {
    EngineCubic c = cubic;
    CanonicalLine(c);
    const float minY = std::min(std::min(c.p0.y, c.c1.y), std::min(c.c2.y, c.p3.y));
    const float maxY = std::max(std::max(c.p0.y, c.c1.y), std::max(c.c2.y, c.p3.y));
    const float minX = std::min(std::min(c.p0.x, c.c1.x), std::min(c.c2.x, c.p3.x));
    if (!(y >= minY && y <= maxY) || minX > x)
        return;
    // A piece lying flat on the ray has flat halves down to the chords, which
    // all count 0.
    if (minY == maxY)
        return;
    if (depth < kCrossingDepth &&
        (std::fabs(double(c.p3.x) - c.p0.x) >= kChordTolerance || std::fabs(double(c.p3.y) - c.p0.y) >= kChordTolerance)) {
        EngineCubic left, right;
        SplitCubic(0.5f, c, left, right);
        SegmentCrossings(left, x, y, halves, depth + 1);
        SegmentCrossings(right, x, y, halves, depth + 1);
        return;
    }
    int count = 0;
    if (c.p3.y > c.p0.y)
        count = (y > c.p0.y ? 1 : 0) + (y < c.p3.y ? 1 : 0);
    else if (c.p3.y < c.p0.y)
        count = -((y > c.p3.y ? 1 : 0) + (y < c.p0.y ? 1 : 0));
    if ((double(c.p0.x) + c.p3.x) / 2 < x)
        halves += count;
}

bool SidePoints(const EngineCubic& cubic, FPoint& one, FPoint& two, float t, float offset) {
    offset = std::max(offset, kMinSideOffset);
    EngineCubic c = cubic;
    CanonicalLine(c);
    EngineCubic left, right;
    SplitCubic(t, c, left, right);
    const FPoint p = right.p0;
    FPoint toward = right.c1;
    if (IsSamePoint(toward, p))
        toward = IsSamePoint(right.c2, p) ? right.p3 : right.c2;
    const double dx = double(toward.x) - p.x;
    const double dy = double(toward.y) - p.y;
    const double length = std::fabs(dx) + std::fabs(dy);
    if (!(length >= offset))
        return false;
    // y is normalised by 0.0025 + |dy|, not by the L1 length; the points
    // still land on their sides, and the classification is tuned to this.
    const double sx = offset * dx / length;
    const double sy = offset * dy / (kChordTolerance + std::fabs(dy));
    one = {float(p.x - sy), float(p.y + sx)};
    two = {float(p.x + sy), float(p.y - sx)};
    return true;
}

void ClassifyEdges(EngineGraph& graph, int mode, EnginePath* splitPath) {
    CheckPath(splitPath);
    ForEachRing(graph, [&](EngineRing& ring) {
        if (TakesPart(ring)) {
            ForEachEdge(ring, [&](EngineEdge& e) {
                if (!IsExcluded(e) && mode != kWalkEvenOdd && HasSameStatusOnBothSides(e, mode, splitPath))
                    Exclude(e);
                if (!IsExcluded(e))
                    ExcludeDuplicates(e);
            });
        }
        CheckAbort();
    });
    // Chains through points where only two edges meet stay connected.
    ForEachRing(graph, [&](EngineRing& ring) {
        ForEachEdge(ring, [&](EngineEdge& e) {
            if (!IsExcluded(e))
                return;
            const bool previousKeeps = !IsExcluded(*e.previous) && !HasVertexPartners(*e.previous);
            const bool nextKeeps = !IsExcluded(*e.next) && !HasVertexPartners(e);
            if (previousKeeps || nextKeeps)
                e.flags &= ~kEdgeExcluded;
        });
    });
}

}  // namespace UPathEngine
