#pragma once

#include <cstdint>

#include "geometry/path_crossings.h"
#include "geometry/path_records.h"

// The edge graph of a rebuild: every closed contour of a path becomes a ring
// of edges; edges that end at one point share a vertex list. Splitting cuts
// every crossing so that afterwards edges meet only at their ends. All
// records come from the arenas; one graph exists at a time (the rebuild
// state's graph), with live counters of rings and edges.

// Edge flags; the walk and exclusion flags are cleared when the edge is made.
constexpr uint32_t kEdgeFirstSideWalked = 1;   // the face on the first side was walked
constexpr uint32_t kEdgeSecondSideWalked = 2;  // the face on the second side was walked
constexpr uint32_t kEdgeExcluded = 4;          // bounds no region of the result
constexpr uint32_t kEdgeDuplicate = 8;         // excluded for a coincident edge, during one classification
// Both controls on the edge's ends, which lie apart: a straight line in
// either line form. Kept with the bounds by RecomputeEdgeBounds.
constexpr uint32_t kEdgeLine = 16;
// The splitting found the edge crossing, touching or overlapping another
// and made no vertex there; pieces cut from it keep the flag.
constexpr uint32_t kEdgeUncut = 32;

struct EngineEdge {
    EngineBounds bounds;  // of the four points
    FPoint start;         // the previous edge's end, up to snapping
    FPoint control1;
    FPoint control2;
    FPoint end;
    uint32_t flags;
    EngineEdge* next;      // ring order, circular
    EngineEdge* previous;  // ring order, circular
    // Next edge of the circular list of edges ending at the same point; the
    // edge itself when no other edge ends there.
    EngineEdge* vertexLink;
    // The run of its ring it belongs to in the crossing search's index: the
    // edge it was cut from, or its own place when the index was built; -1
    // outside the indexed ring.
    int32_t chain;
    // The source segment it was cut from, an index into the graph's
    // carriers: cuts and snaps keep its vertices near that segment.
    int32_t carrier;
};

// One closed contour; rings form a circular doubly linked list in the order
// of the source path's contour list.
struct EngineRing {
    EngineBounds bounds;
    EngineEdge* firstEdge;  // never null: rings without edges are not kept
    EngineRing* next;
    EngineRing* previous;
};

struct EngineGraph {
    EngineBounds bounds;
    EngineRing* firstRing;  // never null
    // The source segments, one per edge the graph was built with.
    EngineCubic* carriers;
    int32_t carrierCount;
    // The splitting's last pass cut nothing off a line and moved no vertex,
    // every ring's box still holds its edges, and the pass was not cut
    // short: edges then meet only at vertices, apart from those flagged
    // kEdgeUncut.
    uint8_t settled;
};

namespace UPathEngine {

// SameEdge with its first test made inline: edges that share no end either
// way round are never the same, and most edges the walks meet share none.
inline bool IsSameEdge(const EngineEdge& a, const EngineEdge& b) {
    const bool ends = (IsSamePoint(a.start, b.start) && IsSamePoint(a.end, b.end)) ||
                      (IsSamePoint(a.start, b.end) && IsSamePoint(a.end, b.start));
    return ends && SameEdge(a, b);
}

// A walk over a ring or a vertex list visits each edge at most twice (a ring
// whose first edge was removed is walked once more from its new first edge);
// more steps mean the links do not close, and Step raises 8202. The bound
// follows the live edge count as cuts add edges, and never drops below its
// start as frees remove them.
class WalkGuard {
public:
    WalkGuard();
    // The live count is read only once the steps pass the floor.
    void Step() {
        if (++m_steps > m_floor)
            CheckLimit();
    }
    // Steps over `count` edges at once.
    void Steps(int64_t count) {
        m_steps += count;
        if (m_steps > m_floor)
            CheckLimit();
    }

private:
    static int64_t Limit();
    void CheckLimit() const;  // 8202 past the limit

    int64_t m_steps = 0;
    int64_t m_floor;
};

// A new graph of the path's closed contours (last end equal to the start,
// at least one segment), made the current graph; null when there is none.
// A graph left current by an interrupted rebuild is abandoned to the arena.
EngineGraph* BuildGraph(EnginePath* path);
// Releases the current graph with its rings and edges. Does nothing without one.
void FreeGraph() noexcept;
// A new path with one contour per ring: a move-to at the first edge's start
// and a curve-to per edge, conditioned as usual.
EnginePath* PathFromGraph(const EngineGraph& graph);

// The splitting pass runs again, up to this many passes in all, while a cut
// was placed off the cut edge's line.
constexpr int kSplitPasses = 3;

// Cuts every crossing between rings whose bounds overlap, and between a
// ring and itself when `self` is set; then grows the ring and graph bounds
// over their edges. 8202 when a walk does not close or a pair of edges
// keeps cutting past any count two cubics can cross.
void SplitAtIntersections(EngineGraph& graph, uint8_t self);
// Drops the edges that splitting reduced to a point (a collapsed edge
// ending where it starts), and then the rings left with one such edge only.
// Joined to other edges there, a point would offer the face walk a way out
// with no direction, and a walk from it never comes back to it. Each leaves
// its vertex list and its ring; a ring keeps its last edge, and the last
// ring stays.
void DropPoints(EngineGraph& graph);
// Splits ring A against ring B (a ring against itself when they are one);
// a ring against itself is passed over when IsIdleSelfSplit holds.
void SplitRingPair(EngineRing& ringA, EngineRing& ringB);
// True when splitting the ring against itself cannot act: every edge is a
// line and no ordered pair of its edges (a line with itself too) passes the
// pair loop's own tests for a call that may act (ends within the snap
// distance, or lines that come near each other), so the loop would make no
// call. False also for a box that is not finite, or when the sweep's lists
// cannot be had: the pair loop then decides.
bool IsIdleSelfSplit(const EngineRing& ring);
// The proofs of the last few rings found idle are kept; a ring equal bit for
// bit to one of them, or to its reversal, is answered from it (the reversal's
// direction-dependent tests asked once). Off, every ring is proved afresh
// (tests compare the two); switching clears what is kept.
void SetIdleProofReuse(bool enabled);
// Test switch: off, the proof sweeps every edge box in order of its left
// side; on (the default), it sweeps the boxes of runs of four edges and
// compares the edges of runs that meet. Both ask the same pairs.
void SetIdleRunSweep(bool enabled);
// Test switch: off, every cut piece is a record of its own instead of a
// place in the graph's blocks of pieces (on, the default).
void SetPieceBlocks(bool enabled);
// Test switch: off, FreeGraph walks every edge even where all of them lie
// in the graph's blocks (on, it then frees only the blocks and the rings).
void SetGraphFreeByBlocks(bool enabled);
// Blocks of pieces taken so far.
int64_t PieceBlocksTaken();
// How many answers came from kept proofs.
int64_t IdleProofReuses();
// The edge box as the sweep of IsIdleSelfSplit compares it, in float: each
// side v moved out by at least 0.0085 + |v| 2^-22 (taken in doubles); a side
// moved past the float range is infinite.
EngineBounds IdleSweepBox(const EngineBounds& bounds);
// Ring pairs with fewer edge pairs than the limit are split by the plain
// pair loop, larger ones through the crossing search's index; both make the
// same calls. Tests set 0 to compare the index with the loop.
constexpr int64_t kDefaultPlainPairLimit = 131072;
void SetPlainPairLimit(int64_t pairs);
// The plain pair loop passes over runs of this many consecutive edges of
// ring B whose boxes lie out of reach, on rings of at least `fromEdges`
// edges. Tests set small values to run them on small rings.
constexpr int64_t kDefaultRunsFromEdges = 16;
constexpr int32_t kDefaultRunLength = 8;
void SetPairLoopRuns(int64_t fromEdges, int32_t runLength);
// Test switch: off, two lines the crossing search declines to cross near an
// end of each are only flagged (kEdgeUncut), as before they were given a
// vertex (on, the default).
void SetNearEndCrossingCuts(bool enabled);
// Pairs of lines already joined at their shared end that the pair call
// provably leaves alone are answered at once (the default); off, they take
// the whole call.
void SetJoinedLinesShortcut(bool enabled);
// Pair calls so answered since the process started.
int64_t JoinedLinesShortcuts();
// Test switch: off, a curve cut at a vertex placed off the crossing (at
// another edge's end) keeps the controls beside the cut where the crossing
// put them rather than moving them with the vertex (on, the default).
void SetDisplacedCutTangents(bool enabled);
// One step of the pair search: joins or snaps the ends, removes f when it
// collapsed (f then names its previous edge, also for the caller), and cuts
// both edges at one crossing. True when an edge was cut.
bool IntersectEdgePair(EngineEdge* e, EngineEdge*& f, EngineRing& ringOfF);
// The pair search's filter: false only when IntersectEdgePair(e, f) cannot
// act (changes nothing). Tests hold it to that.
bool EdgePairMayAct(const EngineEdge& e, const EngineEdge& f);
// The filter's test for two lines, or (plainly) the same test comparing
// every end where it is asked. Tests compare the two.
bool EdgeLinesComeNear(const EngineEdge& e, const EngineEdge& f, bool plainly);

// True when the closed rectangles overlap; `out` (may be null) receives the
// intersection, or the one rectangle given when the other is null.
bool RectsOverlap(const EngineBounds* a, const EngineBounds* b, EngineBounds* out);

// The edge's geometry as a cubic.
EngineCubic EdgeCubic(const EngineEdge& edge);
// The bounds of the edge's four points, and its line flag.
void RecomputeEdgeBounds(EngineEdge& edge);
// The same from all four points whatever their form (the reference the
// tests hold RecomputeEdgeBounds to).
void RecomputeEdgeBoundsGenerally(EngineEdge& edge);
// An edge of the cubic alone in its ring and vertex list, in no chain.
void InitEdge(EngineEdge& edge, const EngineCubic& geometry);
// Whether the contour is closed and has segments: a ring of its own.
bool IsClosedWithSegments(const EngineContour& contour);
// Merges the vertex lists of two edges: an edge alone enters the other's
// list; two edges already in lists stay as they are.
void JoinVertexLists(EngineEdge& e, EngineEdge& f);
// True when another edge ends where this one does.
inline bool HasVertexPartners(const EngineEdge& edge) { return edge.vertexLink != &edge; }

}  // namespace UPathEngine
