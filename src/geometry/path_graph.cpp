#include "geometry/path_graph.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_conditioning.h"
#include "geometry/path_crossings.h"
#include "geometry/path_distance.h"
#include "geometry/path_engine.h"
#include "geometry/path_ring_runs.h"

namespace UPathEngine {
namespace {

EngineRebuildState& State() { return GetRebuildState(); }

// How far one call of the pair search reaches beyond e's box: f's end within
// the snap distance of e's end. A float sum rounds to nearest, so a margin
// above that distance still holds every float point within it.
constexpr float kReachMargin = 0.016f;
static_assert(double(kReachMargin) > kSnapDistance, "the reach must cover the snap distance");

bool IsLine(const EngineEdge& edge) { return (edge.flags & kEdgeLine) != 0; }

// Whether the segment comes within `margin` (per axis) of the box: it is
// clipped against the box grown by the margin (Liang-Barsky), in doubles.
bool SegmentMeetsBox(FPoint from, FPoint to, double minX, double minY, double maxX, double maxY, double margin) {
    const double dx = double(to.x) - from.x;
    const double dy = double(to.y) - from.y;
    double low = 0.0;
    double high = 1.0;
    // Keeps the part of [low, high] where offset + t * direction >= 0.
    auto clip = [&](double direction, double offset) {
        if (direction == 0.0)
            return offset >= 0.0;
        const double t = -offset / direction;
        if (direction > 0.0)
            low = t > low ? t : low;
        else
            high = t < high ? t : high;
        return low <= high;
    };
    return clip(dx, double(from.x) - (minX - margin)) && clip(-dx, (maxX + margin) - from.x) &&
           clip(dy, double(from.y) - (minY - margin)) && clip(-dy, (maxY + margin) - from.y);
}

// The region where an edge f can be acted on by a call with edge e: within
// the margin of e's box and, when e is straight, of its line. A long
// diagonal line has a box that holds most of a dense figure while the line
// itself passes near few of the pieces there.
class CPairReach {
public:
    explicit CPairReach(const EngineEdge& e)
        : m_box{e.bounds.minX - kReachMargin, e.bounds.minY - kReachMargin, e.bounds.maxX + kReachMargin,
                e.bounds.maxY + kReachMargin},
          m_line(UPathEngine::IsLine(e)),
          m_from(e.start),
          m_to(e.end) {}

    bool IsStraight() const { return m_line; }
    FPoint From() const { return m_from; }
    FPoint To() const { return m_to; }
    const EngineBounds& Box() const { return m_box; }

    bool Meets(const EngineBounds& box) const { return BoxMeets(box) && (!m_line || LineMeets(box)); }
    // The two parts of Meets.
    bool BoxMeets(const EngineBounds& box) const {
        return m_box.minX <= box.maxX && box.minX <= m_box.maxX && m_box.minY <= box.maxY && box.minY <= m_box.maxY;
    }

    // The margin's excess over the snap distance absorbs the rounding of
    // the clip.
    bool LineMeets(const EngineBounds& box) const {
        return SegmentMeetsBox(m_from, m_to, box.minX, box.minY, box.maxX, box.maxY, kReachMargin);
    }

private:
    EngineBounds m_box;
    bool m_line;
    FPoint m_from;
    FPoint m_to;
};

// Two lines farther apart than this meet nowhere for the crossing search: it
// finds crossings where they are, ends that lie within half the engine
// epsilon of the other line, and overlaps of lines within the epsilon of
// each other.
constexpr double kLineReach = 2 * kEngineEpsilon;

double PointSegmentDistance(FPoint a, FPoint b, FPoint point) {
    FPoint foot;
    return std::sqrt(SegmentDistance(a, b, point, foot));
}

int Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// The other line's ends against the line: their cross products with it
// (whose signs are their orientations), and whether the other lies wholly
// on one side of the line's own, farther from it than the reach by a tenth
// (a margin far above the rounding of the cross products): it then cannot
// cross the line, its ends lie beyond the reach of the line, and the line's
// ends, on that line, beyond the reach of it.
struct LineSides {
    double start, end;  // the other's ends
    bool beside;
};

LineSides SidesOf(const EngineEdge& line, const EngineEdge& other) {
    const double dx = double(line.end.x) - line.start.x, dy = double(line.end.y) - line.start.y;
    const double c1 = dx * (double(other.start.y) - line.start.y) - dy * (double(other.start.x) - line.start.x);
    const double c2 = dx * (double(other.end.y) - line.start.y) - dy * (double(other.end.x) - line.start.x);
    constexpr double kBeside = 1.1 * kLineReach;
    const double reach = kBeside * kBeside * (dx * dx + dy * dy);
    // Not beside on a NaN or a line of no length.
    return {c1, c2, (c1 > 0.0) == (c2 > 0.0) && c1 * c1 > reach && c2 * c2 > reach};
}

// Beyond twice the reach of the line's box (a line's box is its ends' box),
// the point's distance from the line cannot come within the reach.
bool IsBeyondBoxReach(const EngineEdge& line, FPoint point) {
    constexpr double kBoxReach = 2 * kLineReach;
    const EngineBounds& box = line.bounds;
    return point.x < box.minX - kBoxReach || point.x > box.maxX + kBoxReach || point.y < box.minY - kBoxReach ||
           point.y > box.maxY + kBoxReach;
}

bool IsWithinLineReach(const EngineEdge& line, FPoint point) {
    FPoint foot;
    return SegmentDistance(line.start, line.end, point, foot) <= kLineReach * kLineReach;
}

// An end shared exactly is where two lines that do not lie on one line
// meet, and nowhere else; the search finds nothing there.
[[gnu::always_inline]] inline bool IsNearLine(const EngineEdge& line, FPoint point) {
    return !IsBeyondBoxReach(line, point) && !IsSamePoint(point, line.start) && !IsSamePoint(point, line.end) &&
           IsWithinLineReach(line, point);
}

// IsNearLine for a point that is neither end of the line.
bool IsNearLineApart(const EngineEdge& line, FPoint point) {
    return !IsBeyondBoxReach(line, point) && IsWithinLineReach(line, point);
}

// IsNearLine with the shared-end test first: where the two lines share an
// end it holds for two of the four ends asked, and is the cheaper test.
[[gnu::always_inline]] inline bool IsNearLineOrEnd(const EngineEdge& line, FPoint point) {
    return !IsSamePoint(point, line.start) && !IsSamePoint(point, line.end) && IsNearLineApart(line, point);
}

// LinesComeNear for f following e in a ring, joined exactly (e's end is f's
// start): the shared end is no crossing and lies on both, so only the far
// ends are asked.
[[gnu::always_inline]] inline bool NeighboursComeNear(const EngineEdge& e, const EngineEdge& f) {
    return IsNearLine(e, f.end) || IsNearLine(f, e.start);
}

// LinesComeNear for lines sharing no end.
[[gnu::always_inline]] inline bool ApartLinesComeNear(const EngineEdge& e, const EngineEdge& f) {
    const LineSides ofF = SidesOf(e, f);
    if (ofF.beside)
        return false;
    const LineSides ofE = SidesOf(f, e);
    if (ofE.beside)
        return false;
    if (Sign(ofF.start) * Sign(ofF.end) < 0 && Sign(ofE.start) * Sign(ofE.end) < 0)
        return true;  // a proper crossing
    // No end of one is an end of the other.
    return IsNearLineApart(e, f.start) || IsNearLineApart(e, f.end) || IsNearLineApart(f, e.start) ||
           IsNearLineApart(f, e.end);
}

// LinesComeNear as first written, each end compared with the other line's
// ends where it is asked (the reference the tests hold LinesComeNear to).
bool LinesComeNearPlainly(const EngineEdge& e, const EngineEdge& f) {
    // An end of one on an end of the other makes that end's orientation
    // exactly 0 (the cross product of a difference with itself or with
    // zero), so only lines sharing no end can cross properly; ring
    // neighbours, most of the pairs asked, share one.
    const bool sharesEnd = IsSamePoint(e.start, f.start) || IsSamePoint(e.start, f.end) ||
                           IsSamePoint(e.end, f.start) || IsSamePoint(e.end, f.end);
    if (!sharesEnd)
        return ApartLinesComeNear(e, f);
    return IsNearLineOrEnd(e, f.start) || IsNearLineOrEnd(e, f.end) || IsNearLineOrEnd(f, e.start) ||
           IsNearLineOrEnd(f, e.end);
}

bool LinesComeNear(const EngineEdge& e, const EngineEdge& f) {
    // IsNearLineOrEnd and IsNearLine are the same conjuncts in another
    // order. Where an end of e lies on an end of f, the two asks of those
    // ends fail on the shared point, so only the other two are made, each
    // box first. Pairs left joined by a cut, most of those the pair loop
    // asks that share an end, are told apart so.
    if (IsSamePoint(e.end, f.start))
        return NeighboursComeNear(e, f);
    if (IsSamePoint(e.start, f.end))
        return NeighboursComeNear(f, e);
    if (IsSamePoint(e.start, f.start))
        return IsNearLine(e, f.end) || IsNearLine(f, e.end);
    if (IsSamePoint(e.end, f.end))
        return IsNearLine(e, f.start) || IsNearLine(f, e.start);
    return ApartLinesComeNear(e, f);
}

// LinesComeNear for pairs that seldom share an end, the proof's pairs: the
// orientation of a shared end is 0 (or NaN), so a line beside e shares no
// end with it and LinesComeNear would find f beside too; most pairs are told
// apart so before their ends are compared.
bool DistantLinesComeNear(const EngineEdge& e, const EngineEdge& f) {
    return !SidesOf(e, f).beside && LinesComeNear(e, f);
}

// A line asked against itself: its ends are joined to themselves, it lies
// on its own line, and neither end lies inside it beyond the snap distance,
// so the call changes nothing. Its own end lies within the engine epsilon of
// its chord line as that test rounds it (the float differences err by at most
// 2^-24 of the length each way) while the line is shorter than
// kEngineEpsilon * 2^24; the bound below keeps well within that.
bool IsShortLineLength(const EngineEdge& e) {
    return std::fabs(double(e.end.x) - e.start.x) + std::fabs(double(e.end.y) - e.start.y) < 65536.0;
}

bool IsIdleSelfPair(const CPairReach& reachOfE, const EngineEdge& e, const EngineEdge& f) {
    return &e == &f && reachOfE.IsStraight() && IsShortLineLength(e);
}

// MayAct for an f whose box the reach meets.
bool MayActInReach(const CPairReach& reachOfE, const EngineEdge& e, const EngineEdge& f) {
    if (IsIdleSelfPair(reachOfE, e, f))
        return false;
    if (IsWithinSnap(e.end, f.end))
        return true;
    // Two lines that do not come near each other are told apart before the
    // clip of e's line: the cheaper test, and the one that fails for
    // neighbours in a ring, whose shared vertex puts each in the other's
    // reach.
    if (reachOfE.IsStraight() && IsLine(f))
        return LinesComeNear(e, f) && reachOfE.LineMeets(f.bounds);
    return !reachOfE.IsStraight() || reachOfE.LineMeets(f.bounds);
}

// False only when IntersectEdgePair(e, f) cannot act: a line asked against
// itself, or ends that neither meet nor lie within the snap distance and
// edges out of each other's reach.
bool MayAct(const CPairReach& reachOfE, const EngineEdge& e, const EngineEdge& f) {
    if (!reachOfE.BoxMeets(f.bounds))
        return IsWithinSnap(e.end, f.end) && !IsIdleSelfPair(reachOfE, e, f);
    return MayActInReach(reachOfE, e, f);
}

// Edges of rings other than the indexed one carry this chain.
constexpr int32_t kNoChain = -1;

// Ring B of a pair search cut into chains: chain i is the run from the i-th
// edge counted from the ring's first edge when the index was built up to the
// next such edge; the pieces cut from an edge follow it in the ring and join
// its chain, so chains stay in ring order. A quadtree over the ring, split
// where chains crowd, lists in each leaf cell, in chain order, the chains
// with an edge in it; every change of an edge's geometry keeps its chain's
// box and cells holding it. The search for one edge e of A collects the
// chains listed in the cells e can reach and visits them in ring order,
// testing each against e as it then stands (e only shrinks): the plain pair
// loop's calls, less those that cannot act, at a cost that follows the
// chains near e. (A tree over the chains in ring order cannot skip much of a
// star, whose consecutive edges lie far apart: every node above a single
// edge holds the centre.)
class CChainIndex {
public:
    explicit CChainIndex(EngineRing& ring) { Build(ring); }

    // Builds the chains afresh from the ring as it stands, one per edge,
    // starting at its first edge, and the cells over them. Cuts make chains
    // longer; rebuilding each time the live edges have grown by a quarter
    // keeps them short at a cost that adds up to n log n.
    void Build(EngineRing& ring) {
        m_heads.clear();
        m_builtAt = State().liveEdges;
        m_first = ring.firstEdge;
        m_walking = kRestart;
        try {
            EngineBounds around = kEmptyEngineBounds;
            EngineEdge* edge = ring.firstEdge;
            WalkGuard guard;
            do {
                edge->chain = int32_t(m_heads.size());
                m_heads.push_back(edge);
                around = Union(around, edge->bounds);
                edge = edge->next;
                guard.Step();
            } while (edge != ring.firstEdge);
            const size_t count = m_heads.size();
            m_boxes.resize(count);
            m_registered.resize(count);
            m_walkedIn.assign(count, -1);
            m_listedIn.assign(count, -1);
            // Edges move by snaps and cut pieces stay near their sources;
            // the root cell holds a little more than the ring's box, and a
            // chain reaching beyond it is listed in a cell every search takes.
            const double side = std::fmax(double(around.maxX) - around.minX, double(around.maxY) - around.minY) + 2.0;
            m_nodes.clear();
            m_cells.clear();
            m_cells.emplace_back();  // the cell beyond the root
            m_listingsLeft = kListingsPerChain * count + 4096;
            std::vector<int32_t> items(count);
            for (size_t chain = 0; chain < count; ++chain) {
                const EngineEdge& head = *m_heads[chain];
                m_boxes[chain] = head.bounds;
                Registration& registered = m_registered[chain];
                registered.line = IsLine(head);
                registered.from = head.start;
                registered.to = head.end;
                registered.box = Expanded(head.bounds);
                items[chain] = int32_t(chain);
            }
            m_nodes.push_back({{double(around.minX) - 1.0, double(around.minY) - 1.0, double(around.minX) - 1.0 + side,
                                double(around.minY) - 1.0 + side},
                               -1, -1});
            Split(0, items, 0);
            for (size_t chain = 0; chain < count; ++chain)
                if (!m_registered[chain].line && !IsInRoot(m_registered[chain].box))
                    Enter(kBeyond, int32_t(chain));
        } catch (const std::bad_alloc&) {
            RaiseError(kErrOutOfMemory);
        }
    }

    bool IsStale() const { return State().liveEdges > int64_t(m_builtAt) + m_builtAt / 4 + 64; }
    // False once the ring's first edge was removed: the chains no longer
    // start where a walk of the ring starts, and need building again.
    bool Follows(const EngineRing& ring) const { return m_first != nullptr && m_first == ring.firstEdge; }

    // Grows the edge's chain box over the edge as it now stands and enters
    // the chain in the cells the edge reaches beyond those it is listed in.
    void Cover(const EngineEdge& edge) {
        if (!Holds(edge))
            return;
        const size_t chain = size_t(edge.chain);
        if (!Contains(m_boxes[chain], edge.bounds))
            m_boxes[chain] = Union(m_boxes[chain], edge.bounds);
        // Listed for its first edge's line or box; an edge that has moved
        // beyond it is listed for itself too.
        const Registration& registered = m_registered[chain];
        const bool line = IsLine(edge);
        if (registered.line && line &&
            PointSegmentDistance(registered.from, registered.to, edge.start) <= kListedMargin &&
            PointSegmentDistance(registered.from, registered.to, edge.end) <= kListedMargin)
            return;
        if (!registered.line && Contains(registered.box, edge.bounds))
            return;
        const EngineBounds box = Expanded(edge.bounds);
        if (line)
            ForEachCellAlong(edge.start, edge.end, kListedMargin, [&](size_t cell) { Enter(cell, edge.chain); });
        else
            ForEachCellOfBox(box, [&](size_t cell) { Enter(cell, edge.chain); });
        if (!IsInRoot(box))
            Enter(kBeyond, edge.chain);
    }

    // An edge leaves the ring: a chain that started with it starts with the
    // edge after it, or is empty.
    void Forget(const EngineEdge& edge) {
        if (&edge == m_first)
            m_first = nullptr;
        if (!Holds(edge) || m_heads[size_t(edge.chain)] != &edge)
            return;
        const EngineEdge* after = edge.next;
        m_heads[size_t(edge.chain)] = after != &edge && after->chain == edge.chain ? edge.next : nullptr;
    }

    // The first edge of the ring whose chain may meet the query, or null.
    EngineEdge* First(const CPairReach& query) { return HeadAfter(kNoChain, query); }

    // The edge after f in a walk of the ring from its first edge that may
    // meet the query, or null at the end of the walk. The rest of f's chain
    // is walked edge by edge; whole chains are skipped by the cells.
    EngineEdge* After(const EngineEdge& f, const EngineRing& ring, const CPairReach& query) {
        EngineEdge* next = f.next;
        if (next == ring.firstEdge)
            return nullptr;
        if (next->chain == f.chain)
            return next;
        return HeadAfter(f.chain, query);
    }

private:
    // Chains are listed in the cells within this of the edges they are
    // listed for.
    static constexpr double kListedMargin = 0.002;
    static constexpr float kListedMarginF = 0.002f;
    static constexpr int32_t kRestart = -2;  // m_walking: the next search starts afresh

    struct Registration {
        bool line;        // listed along the segment from-to
        FPoint from, to;  // when along a segment
        EngineBounds box; // otherwise: listed over this box
    };

    static EngineBounds Union(const EngineBounds& a, const EngineBounds& b) {
        return {std::fmin(a.minX, b.minX), std::fmin(a.minY, b.minY), std::fmax(a.maxX, b.maxX),
                std::fmax(a.maxY, b.maxY)};
    }
    static bool Contains(const EngineBounds& outer, const EngineBounds& inner) {
        return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX &&
               outer.maxY >= inner.maxY;
    }
    static EngineBounds Expanded(const EngineBounds& b) {
        return {b.minX - kListedMarginF, b.minY - kListedMarginF, b.maxX + kListedMarginF, b.maxY + kListedMarginF};
    }

    int32_t ChainCount() const { return int32_t(m_heads.size()); }
    bool Holds(const EngineEdge& edge) const { return edge.chain >= 0 && edge.chain < ChainCount(); }

    struct Cell {
        double minX, minY, maxX, maxY;
    };
    struct Node {
        Cell cell;
        int32_t firstChild;  // four children from here, or -1 at a leaf
        int32_t list;        // at a leaf: its list in m_cells
    };
    static constexpr size_t kBeyond = 0;  // the list of chains reaching beyond the root
    // A cell is split while more chains than this reach it, down to cells
    // about the reach of a search, and while the listings stay within a
    // budget: many long edges through one place would otherwise be listed
    // in every small cell there.
    static constexpr size_t kLeafChains = 16;
    static constexpr int kMaxDepth = 18;
    static constexpr double kMinCell = 0.02;
    static constexpr size_t kListingsPerChain = 32;

    bool IsInRoot(const EngineBounds& box) const {
        const Cell& root = m_nodes[0].cell;
        return box.minX >= root.minX && box.minY >= root.minY && box.maxX <= root.maxX && box.maxY <= root.maxY;
    }

    static bool BoxMeetsCell(const EngineBounds& box, const Cell& cell) {
        return box.minX <= cell.maxX && cell.minX <= box.maxX && box.minY <= cell.maxY && cell.minY <= box.maxY;
    }

    static bool SegmentMeetsCell(FPoint from, FPoint to, double margin, const Cell& cell) {
        return SegmentMeetsBox(from, to, cell.minX, cell.minY, cell.maxX, cell.maxY, margin);
    }

    bool Reaches(const Registration& registered, const Cell& cell) const {
        return registered.line ? SegmentMeetsCell(registered.from, registered.to, kListedMargin, cell)
                               : BoxMeetsCell(registered.box, cell);
    }

    // Splits the node's cell in four while more than a few chains reach it.
    void Split(int32_t node, std::vector<int32_t>& items, int depth) {
        const Cell cell = m_nodes[size_t(node)].cell;
        if (items.size() <= kLeafChains || depth >= kMaxDepth || cell.maxX - cell.minX < kMinCell ||
            m_listingsLeft < 4 * items.size()) {
            std::sort(items.begin(), items.end());
            m_nodes[size_t(node)].list = int32_t(m_cells.size());
            m_listingsLeft -= std::min(m_listingsLeft, items.size());
            m_cells.push_back(std::move(items));
            return;
        }
        const double middleX = (cell.minX + cell.maxX) * 0.5;
        const double middleY = (cell.minY + cell.maxY) * 0.5;
        const int32_t first = int32_t(m_nodes.size());
        m_nodes[size_t(node)].firstChild = first;
        const Cell quarters[4] = {{cell.minX, cell.minY, middleX, middleY},
                                  {middleX, cell.minY, cell.maxX, middleY},
                                  {cell.minX, middleY, middleX, cell.maxY},
                                  {middleX, middleY, cell.maxX, cell.maxY}};
        for (const Cell& quarter : quarters)
            m_nodes.push_back({quarter, -1, -1});
        for (int i = 0; i < 4; ++i) {
            std::vector<int32_t> inside;
            for (int32_t chain : items)
                if (Reaches(m_registered[size_t(chain)], quarters[i]))
                    inside.push_back(chain);
            Split(first + i, inside, depth + 1);
        }
        items.clear();
        items.shrink_to_fit();
    }

    // The lists of the leaves that a cell test accepts.
    template <class Test, class Visit>
    void ForEachLeaf(Test&& test, Visit&& visit) const {
        int32_t stack[4 * kMaxDepth + 8];
        int32_t depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const Node& node = m_nodes[size_t(stack[--depth])];
            if (!test(node.cell))
                continue;
            if (node.firstChild < 0) {
                visit(size_t(node.list));
                continue;
            }
            for (int i = 3; i >= 0; --i)
                stack[depth++] = node.firstChild + i;
        }
    }

    template <class Visit>
    void ForEachCellOfBox(const EngineBounds& box, Visit&& visit) const {
        ForEachLeaf([&](const Cell& cell) { return BoxMeetsCell(box, cell); }, visit);
    }

    template <class Visit>
    void ForEachCellAlong(FPoint from, FPoint to, double margin, Visit&& visit) const {
        ForEachLeaf([&](const Cell& cell) { return SegmentMeetsCell(from, to, margin, cell); }, visit);
    }

    // Enters the chain in the cell's list, in order; a chain entered during
    // a search, after the one being walked, joins the search.
    void Enter(size_t cell, int32_t chain) {
        std::vector<int32_t>& list = m_cells[cell];
        if (list.empty() || list.back() < chain) {
            list.push_back(chain);
        } else {
            const auto place = std::lower_bound(list.begin(), list.end(), chain);
            if (place != list.end() && *place == chain)
                return;
            list.insert(place, chain);
        }
        if (m_walking != kRestart && chain > m_walking) {
            m_late.push_back(chain);
            std::push_heap(m_late.begin(), m_late.end(), std::greater<>());
        }
    }

    // Starts a search of the chains after `after`: those listed in the cells
    // the query reaches (and beyond the root), in order.
    void Start(int32_t after, const CPairReach& query) {
        ++m_search;
        m_walking = after;
        m_candidates.clear();
        m_next = 0;
        m_late.clear();
        auto collect = [&](size_t cell) {
            const std::vector<int32_t>& list = m_cells[cell];
            for (auto chain = std::upper_bound(list.begin(), list.end(), after); chain != list.end(); ++chain)
                if (m_listedIn[size_t(*chain)] != m_search) {
                    m_listedIn[size_t(*chain)] = m_search;
                    m_candidates.push_back(*chain);
                }
        };
        collect(kBeyond);
        if (query.IsStraight())
            ForEachCellAlong(query.From(), query.To(), kReachMargin, collect);
        else
            ForEachCellOfBox(query.Box(), collect);
        std::sort(m_candidates.begin(), m_candidates.end());
    }

    // The first edge of the first non-empty chain after `after` whose box
    // meets the query. The search goes on from where it stopped when asked
    // for the chain after the one it found last; otherwise (a walk that went
    // back to an earlier chain, a rebuilt index) it starts afresh. The query
    // only shrinks between two steps, so the chains collected for it at the
    // start hold every chain it can reach later, but for those entered in
    // cells since, which join in order.
    EngineEdge* HeadAfter(int32_t after, const CPairReach& query) {
        if (after != m_walking || after == kNoChain)
            Start(after, query);
        for (;;) {
            int32_t chain;
            const bool late = !m_late.empty() && (m_next >= m_candidates.size() || m_late.front() < m_candidates[m_next]);
            if (late) {
                std::pop_heap(m_late.begin(), m_late.end(), std::greater<>());
                chain = m_late.back();
                m_late.pop_back();
            } else if (m_next < m_candidates.size()) {
                chain = m_candidates[m_next++];
            } else {
                break;
            }
            if (chain <= m_walking || m_walkedIn[size_t(chain)] == m_search)
                continue;
            m_walkedIn[size_t(chain)] = m_search;
            if (m_heads[size_t(chain)] == nullptr || !query.Meets(m_boxes[size_t(chain)]))
                continue;
            m_walking = chain;
            return m_heads[size_t(chain)];
        }
        m_walking = kRestart;
        return nullptr;
    }

    std::vector<EngineEdge*> m_heads;  // the first edge of each chain, null once all of it was removed
    std::vector<EngineBounds> m_boxes; // per chain: holds every edge of it
    std::vector<Registration> m_registered;      // per chain: where it is listed
    std::vector<Node> m_nodes;                   // the quadtree; node 0 is the root
    std::vector<std::vector<int32_t>> m_cells;   // per leaf, and kBeyond: chains in order
    size_t m_listingsLeft = 0;                   // of the budget while building
    std::vector<int32_t> m_walkedIn;             // per chain: the last search that visited it
    std::vector<int32_t> m_listedIn;             // per chain: the last search that collected it
    std::vector<int32_t> m_candidates;  // the search's chains, in order
    size_t m_next = 0;                  // the next of them
    std::vector<int32_t> m_late;        // a min-heap of chains entered in cells during the search
    int32_t m_search = 0;
    int32_t m_walking = kRestart;   // the chain the search found last
    int32_t m_builtAt = 0;          // live edges at the last build
    EngineEdge* m_first = nullptr;  // the ring's first edge at the last build; null once removed
};

// The crossing search's index over ring B while SplitRingPair runs; it hears
// of every edge removed from the ring and of every change of an edge's
// geometry. One rebuild at a time, one thread.
CChainIndex* g_activeIndex = nullptr;
// The plain pair loop's runs over ring B while it walks them, told of the
// same changes.
CRingRuns* g_activeRuns = nullptr;

// Two cubics cross at most 9 times; the pieces of a pair that keeps cutting
// past this are not converging on crossings.
constexpr int kPairCutLimit = 64;


}  // namespace

namespace {

template <typename T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

void InitEdge(EngineEdge& edge, const EngineCubic& geometry) {
    edge.start = geometry.p0;
    edge.control1 = geometry.c1;
    edge.control2 = geometry.c2;
    edge.end = geometry.p3;
    edge.flags = 0;
    edge.next = &edge;
    edge.previous = &edge;
    edge.vertexLink = &edge;
    edge.chain = kNoChain;
    edge.carrier = -1;
    // Most edges come in line form, controls on the end to the bit: the box
    // of the four points is that of the two ends, and the edge is a line
    // unless its ends meet, as RecomputeEdgeBounds finds.
    if (SameBits(geometry.c1, geometry.p3) && SameBits(geometry.c2, geometry.p3)) {
        const FPoint a = geometry.p0, b = geometry.p3;
        edge.bounds = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        if (!IsSamePoint(a, b))
            edge.flags = kEdgeLine;
        return;
    }
    RecomputeEdgeBounds(edge);
}

namespace {

// Edges of the graph in a record of their own (not in a block of the
// graph's): while there are none, freeing the graph frees its blocks and
// rings without walking the edges.
int64_t g_ownEdgeRecords = 0;

EngineEdge* NewEdge(const EngineCubic& geometry) {
    EngineEdge* edge = NewRecord<EngineEdge>();
    InitEdge(*edge, geometry);
    ++State().liveEdges;
    ++g_ownEdgeRecords;
    return edge;
}

// Cut pieces taken from blocks of the graph's own, which go back with the
// graph (a freed piece keeps its place until then): blocks of 64 pieces,
// doubling up to 4096, at most kMostBlocks of them; past that a piece is a
// record of its own.
struct PieceBlocks {
    static constexpr int kMostBlocks = 24;
    EngineEdge* blocks[kMostBlocks];
    uint32_t sizes[kMostBlocks];
    int count;
    uint32_t taken;  // pieces handed out from the newest block
    bool Holds(const EngineEdge* edge) const {
        // As integers: the edge may lie in another block altogether.
        const uintptr_t at = reinterpret_cast<uintptr_t>(edge);
        for (int i = 0; i < count; ++i) {
            const uintptr_t begin = reinterpret_cast<uintptr_t>(blocks[i]);
            if (at >= begin && at < begin + sizes[i] * sizeof(EngineEdge))
                return true;
        }
        return false;
    }
};
PieceBlocks g_pieceBlocks = {{}, {}, 0, 0};
bool g_usePieceBlocks = true;
bool g_fastGraphFree = true;
int64_t g_pieceBlocksTaken = 0;

void FreePieceBlocks() {
    const int count = g_pieceBlocks.count;
    g_pieceBlocks.count = 0;
    for (int i = 0; i < count; ++i)
        ArenaFree(g_pieceBlocks.blocks[i]);
}

// Memory for a piece, not initialised; null where it must be a record of
// its own. Asks the abort hook once per piece, as a record of its own does.
EngineEdge* TakePiece() {
    PieceBlocks& pool = g_pieceBlocks;
    if (!g_usePieceBlocks)
        return nullptr;
    if (pool.count == 0 || pool.taken == pool.sizes[pool.count - 1]) {
        if (pool.count == PieceBlocks::kMostBlocks)
            return nullptr;
        const uint32_t size = pool.count == 0 ? 64 : std::min<uint32_t>(2 * pool.sizes[pool.count - 1], 4096);
        pool.blocks[pool.count] = static_cast<EngineEdge*>(ArenaAlloc(size * sizeof(EngineEdge)));
        pool.sizes[pool.count++] = size;
        pool.taken = 0;
        ++g_pieceBlocksTaken;
    } else {
        CheckAbort();
    }
    return pool.blocks[pool.count - 1] + pool.taken++;
}

// An edge cut from `from`: it follows `from` in its ring and joins its chain.
EngineEdge* NewPiece(const EngineCubic& geometry, const EngineEdge& from) {
    EngineEdge* piece = TakePiece();
    if (piece != nullptr) {
        piece = ::new (piece) EngineEdge;  // InitEdge sets every field
        InitEdge(*piece, geometry);
        ++State().liveEdges;
    } else {
        piece = NewEdge(geometry);
    }
    piece->chain = from.chain;
    piece->carrier = from.carrier;
    piece->flags |= from.flags & kEdgeUncut;
    if (g_activeIndex != nullptr)
        g_activeIndex->Cover(*piece);
    if (g_activeRuns != nullptr)
        g_activeRuns->Added(*piece);
    return piece;
}

// Every change of an edge's geometry ends here, so that the index's boxes
// keep holding their chains.
void Reshaped(EngineEdge& edge) {
    RecomputeEdgeBounds(edge);
    if (g_activeIndex != nullptr)
        g_activeIndex->Cover(edge);
    if (g_activeRuns != nullptr)
        g_activeRuns->Cover(edge);
}

// The edges BuildGraph made, held in one arena block for the whole graph;
// they go back with the graph. Cut pieces are records of their own.
struct BuiltEdges {
    EngineEdge* block;
    size_t count;
    bool Holds(const EngineEdge* edge) const {
        // As integers: the edge may lie in another block altogether.
        const uintptr_t at = reinterpret_cast<uintptr_t>(edge), begin = reinterpret_cast<uintptr_t>(block);
        return at >= begin && at < begin + count * sizeof(EngineEdge);
    }
};
BuiltEdges g_builtEdges = {nullptr, 0};
constexpr size_t kMostBuiltEdges = 65536;

// The edge leaves the count, and its memory goes back unless a block holds it.
void ReleaseEdge(EngineEdge* edge) {
    --State().liveEdges;
    if (!g_builtEdges.Holds(edge) && !g_pieceBlocks.Holds(edge)) {
        ArenaFree(edge);
        --g_ownEdgeRecords;
    }
}

void FreeEdge(EngineEdge* edge) {
    if (g_activeIndex != nullptr)
        g_activeIndex->Forget(*edge);
    if (g_activeRuns != nullptr)
        g_activeRuns->Forget(*edge);
    ReleaseEdge(edge);
}

void SetGeometry(EngineEdge& edge, const EngineCubic& geometry) {
    edge.start = geometry.p0;
    edge.control1 = geometry.c1;
    edge.control2 = geometry.c2;
    edge.end = geometry.p3;
    Reshaped(edge);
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

// Moves f's end, and the start of its next edge, onto the target.
void SnapEnd(FPoint target, EngineEdge& f) {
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
    Reshaped(f);
    Reshaped(after);
    // Both edges bend about their far ends, and may now cross or run along
    // edges the pass has gone by.
    State().cutOffLine = 1;
}

// How far a vertex may lie from the source segment of an edge through it.
// Snaps and end placements are judged against the pieces as they stand;
// along nearly parallel edges cut into short pieces each step stays within
// tolerance of the piece before, and a chain of them would walk a vertex
// ever farther from both sources. Measured against the source, one snap's
// worth each way.
constexpr double kCarrierSlack = 2 * kSnapDistance;

// Whether some point of the cubic lies within `reach` of the point. Pieces
// whose control boxes, grown by the reach, hold the point are halved until
// their controls lie within an eighth of the reach of their chords, which
// then stand for them. (The nearest-point search of the distance functions
// stops at a parameter step of 1e-4, which on a long curve is farther off
// than the reach.)
bool IsNearCurve(const EngineCubic& c, FPoint point, double reach, int depth = 0) {
    const EngineBounds box = ControlBounds(c);
    if (point.x < box.minX - reach || point.x > box.maxX + reach || point.y < box.minY - reach ||
        point.y > box.maxY + reach)
        return false;
    FPoint foot;
    const double flat = reach / 8;
    constexpr int kMaxDepth = 40;
    if (depth >= kMaxDepth ||
        (SegmentDistance(c.p0, c.p3, c.c1, foot) <= flat * flat && SegmentDistance(c.p0, c.p3, c.c2, foot) <= flat * flat))
        return SegmentDistance(c.p0, c.p3, point, foot) <= reach * reach;
    EngineCubic left, right;
    SplitCubic(0.5f, c, left, right);
    return IsNearCurve(left, point, reach, depth + 1) || IsNearCurve(right, point, reach, depth + 1);
}

bool StaysNearCarrier(const EngineEdge& edge, FPoint point) {
    const EngineGraph* graph = State().graph;
    if (graph == nullptr || edge.carrier < 0 || edge.carrier >= graph->carrierCount)
        return true;
    const EngineCubic& source = graph->carriers[edge.carrier];
    if (IsEitherLineForm(source)) {
        FPoint nearest;
        return SegmentDistance(source.p0, source.p3, point, nearest) <= kCarrierSlack * kCarrierSlack;
    }
    return IsNearCurve(source, point, kCarrierSlack);
}

// Moving the end of `f` (and the start of its next edge) to the point keeps
// both near their sources.
bool MayMoveEnd(const EngineEdge& f, FPoint point) {
    return StaysNearCarrier(f, point) && StaysNearCarrier(*f.next, point);
}

// Moves the vertex the edge ends at onto the target: every edge of its
// list, with the start of each one's next edge. A vertex moves whole or not
// at all: an end moved away from its partners would leave one vertex list
// holding two points, around which no face walk closes. Nothing moves when
// a member may not, or when e (if given, the edge ending at the target)
// leaves the vertex: e is then shorter than the snap distance and would
// fold onto its own end.
bool MoveVertex(EngineEdge& edge, FPoint target, const EngineEdge* e) {
    WalkGuard guard;
    EngineEdge* member = &edge;
    do {
        if (member->next == e || !MayMoveEnd(*member, target))
            return false;
        member = member->vertexLink;
        guard.Step();
    } while (member != &edge);
    do {
        if (!IsSamePoint(member->end, target))
            SnapEnd(target, *member);
        member = member->vertexLink;
    } while (member != &edge);
    return true;
}

// f's end nearly meets e's: f's vertex moves onto e's end and the two
// vertices become one. False when it may not move.
bool SnapVertex(EngineEdge& e, EngineEdge& f) {
    const bool together = InSameVertexList(f, e);
    if (!MoveVertex(f, e.end, &e))
        return false;
    if (!together)
        std::swap(e.vertexLink, f.vertexLink);  // splices the two circular lists into one
    return true;
}

bool IsCollapsed(const EngineEdge& f) {
    return IsWithinSnap(f.start, f.end) && IsWithinSnap(f.start, f.control1) && IsWithinSnap(f.start, f.control2);
}

// Unlinks f from its ring and moves its vertex partners into the list of its
// previous edge, which now ends where f ended. Returns that previous edge,
// or f itself when f stays: its start may not move onto its end.
EngineEdge* RemoveCollapsedEdge(EngineEdge* f, EngineRing& ring) {
    EngineEdge* before = f->previous;
    // f's two ends become one point, f's end: the previous edge's vertex
    // goes there whole, so that the ring stays joined and the merged list
    // below holds one point. Where a member of that vertex may not move
    // (it would leave its source), f stays, short but valid: merged
    // regardless, one vertex list would hold two points and the face walk
    // around them would never close.
    if (!IsSamePoint(before->end, f->end) && !MoveVertex(*before, f->end, nullptr))
        return f;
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

bool g_displacedCutTangents = true;

// Where a crossing lies on an edge: inside it, or within the snap distance
// of one of its ends, which then is the crossing.
enum class CutPlace { kInterior, kAtStart, kAtEnd };

CutPlace PlaceCut(const EngineEdge& edge, FPoint crossing) {
    const bool nearStart = IsWithinSnap(crossing, edge.start);
    const bool nearEnd = IsWithinSnap(crossing, edge.end);
    if (nearStart && nearEnd) {
        const double toStart = std::fabs(double(crossing.x) - edge.start.x) + std::fabs(double(crossing.y) - edge.start.y);
        const double toEnd = std::fabs(double(crossing.x) - edge.end.x) + std::fabs(double(crossing.y) - edge.end.y);
        return toStart < toEnd ? CutPlace::kAtStart : CutPlace::kAtEnd;
    }
    if (nearStart)
        return CutPlace::kAtStart;
    return nearEnd ? CutPlace::kAtEnd : CutPlace::kInterior;
}

FPoint PlacedPoint(const EngineEdge& edge, CutPlace place) {
    return place == CutPlace::kAtStart ? edge.start : edge.end;
}

double TaxiDistance(FPoint a, FPoint b) { return std::fabs(double(a.x) - b.x) + std::fabs(double(a.y) - b.y); }

// The point's foot on the edge's chord lies strictly between its ends.
bool IsAlongChord(const EngineEdge& edge, FPoint point) {
    const double dx = double(edge.end.x) - edge.start.x;
    const double dy = double(edge.end.y) - edge.start.y;
    const double along = (double(point.x) - edge.start.x) * dx + (double(point.y) - edge.start.y) * dy;
    return along > 0 && along < dx * dx + dy * dy;
}

// The crossing can cut the edge inside it: it lies along the chord, apart
// from both ends, and near the edge's source.
bool IsCutInside(const EngineEdge& edge, FPoint crossing) {
    return !IsSamePoint(crossing, edge.start) && !IsSamePoint(crossing, edge.end) && IsAlongChord(edge, crossing) &&
           StaysNearCarrier(edge, crossing);
}

// For a crossing near an end of e and near a different end of f, far from
// each other: keeps the end nearer the crossing that the other edge may be
// cut at (inside it, near its source), the other end first when the nearer
// may not be used, and makes the other edge's place interior. False when
// neither may.
bool ChooseEndForCrossing(const EngineEdge& e, CutPlace& placeE, const EngineEdge& f, CutPlace& placeF,
                          FPoint crossing) {
    const FPoint endOfE = PlacedPoint(e, placeE);
    const FPoint endOfF = PlacedPoint(f, placeF);
    const bool eFirst = TaxiDistance(crossing, endOfE) <= TaxiDistance(crossing, endOfF);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool keepE = (attempt == 0) == eFirst;
        const EngineEdge& cut = keepE ? f : e;
        const FPoint at = keepE ? endOfE : endOfF;
        if (PlaceCut(cut, at) == CutPlace::kInterior && IsAlongChord(cut, at) && StaysNearCarrier(cut, at)) {
            (keepE ? placeF : placeE) = CutPlace::kInterior;
            return true;
        }
    }
    return false;
}

// Cuts the edge at `vertex` from the halves of the crossing search: both
// pieces meet exactly there. A crossing at an end cuts nothing; at the start,
// the edge moves to its previous edge (which ends there) for the caller's
// vertex join.
void CutEdge(EngineEdge*& edge, CutPlace place, EngineCubic left, EngineCubic right, FPoint vertex, bool displaced,
             bool& changed) {
    if (place == CutPlace::kInterior) {
        // A vertex placed at another edge's end, off the crossing, takes the
        // controls beside it along, as a snap does: left where the crossing
        // put them, they turned a curve piece back across the edge whose end
        // the vertex is (a line and a cubic cut 0.02 from their crossing
        // crossed again beside the new vertex).
        if (displaced && !IsLine(*edge) && g_displacedCutTangents) {
            left.c2 = Moved(left.c2, left.p3, vertex);
            right.c1 = Moved(right.c1, right.p0, vertex);
        }
        left.p3 = vertex;
        right.p0 = vertex;
        // Pieces of a line stay lines, so later tests of straightness and
        // collinearity see them exactly.
        if (IsLine(*edge)) {
            left.c1 = left.c2 = left.p3;
            right.c1 = right.c2 = right.p3;
        }
        EngineEdge* second = NewPiece(right, *edge);
        SetGeometry(*edge, left);
        InsertAfter(*edge, *second);
        ReplaceInVertexList(*edge, *second);
        changed = true;
    } else if (place == CutPlace::kAtStart) {
        edge = edge->previous;
    }
}

// Two lines on one line (each end of one within the engine epsilon of the
// other's line) meet only where they overlap; the crossing search would cut
// them at points it finds inexactly along the overlap.
bool AreCollinear(const EngineEdge& e, const EngineEdge& f) {
    return IsOnChordLine(e.start, e.end, f.start) && IsOnChordLine(e.start, e.end, f.end) &&
           IsOnChordLine(f.start, f.end, e.start) && IsOnChordLine(f.start, f.end, e.end);
}

// The point lies inside the line's extent, beyond the snap distance of its ends.
bool IsInsideLine(const EngineEdge& line, FPoint point) {
    return !IsWithinSnap(point, line.start) && !IsWithinSnap(point, line.end) && IsAlongChord(line, point);
}

// Cuts the line exactly at a point inside it; its first piece ends there.
void CutLineAt(EngineEdge& line, FPoint point) {
    EngineEdge* second = NewPiece({point, line.end, line.end, line.end}, line);
    SetGeometry(line, {line.start, point, point, point});
    InsertAfter(line, *second);
    ReplaceInVertexList(line, *second);
}

// The edge ending at `point` where the ring leaves from it, when the ring is
// joined there exactly.
EngineEdge* ArrivingAt(EngineEdge& leaving) {
    EngineEdge* before = leaving.previous;
    return IsSamePoint(before->end, leaving.start) ? before : nullptr;
}

// Overlapping collinear lines are cut at each other's ends, one cut per call:
// afterwards the overlap is made of pieces with equal ends, which the
// classification treats as duplicates. True when a line was cut.
// Two lines on one line that CutCollinear left alone meet at most at a
// shared end: twins, or one end in common with the others on either side.
bool MeetAtMostAtAnEnd(const EngineEdge& e, const EngineEdge& f) {
    if ((IsSamePoint(e.start, f.start) && IsSamePoint(e.end, f.end)) ||
        (IsSamePoint(e.start, f.end) && IsSamePoint(e.end, f.start)))
        return true;
    auto apart = [](FPoint shared, FPoint one, FPoint two) {
        return (double(one.x) - shared.x) * (double(two.x) - shared.x) +
                   (double(one.y) - shared.y) * (double(two.y) - shared.y) <
               0;
    };
    if (IsSamePoint(e.start, f.start))
        return apart(e.start, e.end, f.end);
    if (IsSamePoint(e.start, f.end))
        return apart(e.start, e.end, f.start);
    if (IsSamePoint(e.end, f.start))
        return apart(e.end, e.start, f.end);
    if (IsSamePoint(e.end, f.end))
        return apart(e.end, e.start, f.start);
    return false;
}

// The two edges meet and the splitting leaves them so, with no vertex there.
void MarkUncut(EngineEdge& e, EngineEdge& f) {
    e.flags |= kEdgeUncut;
    f.flags |= kEdgeUncut;
}

bool CutCollinear(EngineEdge* e, EngineEdge*& f) {
    // The cut piece of e (or f) ends at the other's end point; that point's
    // arriving edge joins it there.
    if (IsInsideLine(*e, f->end) && StaysNearCarrier(*e, f->end)) {
        CutLineAt(*e, f->end);
        JoinVertexLists(*e, *f);
        return true;
    }
    if (IsInsideLine(*e, f->start) && StaysNearCarrier(*e, f->start)) {
        CutLineAt(*e, f->start);
        if (EngineEdge* arriving = ArrivingAt(*f))
            JoinVertexLists(*e, *arriving);
        return true;
    }
    if (IsInsideLine(*f, e->end) && StaysNearCarrier(*f, e->end)) {
        CutLineAt(*f, e->end);
        JoinVertexLists(*e, *f);
        return true;
    }
    if (IsInsideLine(*f, e->start) && StaysNearCarrier(*f, e->start)) {
        CutLineAt(*f, e->start);
        if (EngineEdge* arriving = ArrivingAt(*e))
            JoinVertexLists(*f, *arriving);
        return true;
    }
    return false;
}

bool SameBox(const EngineBounds& a, const EngineBounds& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

void Grow(EngineBounds& bounds, const EngineBounds& other) {
    bounds.minX = std::fmin(bounds.minX, other.minX);
    bounds.minY = std::fmin(bounds.minY, other.minY);
    bounds.maxX = std::fmax(bounds.maxX, other.maxX);
    bounds.maxY = std::fmax(bounds.maxY, other.maxY);
}

// Whether Grow(bounds, other) leaves every bit of the bounds as it is: each
// side lies strictly beyond the other's, or equals it to the bit (fmin and
// fmax give either operand of an equal pair). A NaN side is left to Grow.
bool GrowKeeps(const EngineBounds& bounds, const EngineBounds& other) {
    auto keeps = [](float side, float beyond, bool strictly) {
        return strictly || (side == beyond && SameBits(side, beyond));
    };
    return keeps(bounds.minX, other.minX, bounds.minX < other.minX) &&
           keeps(bounds.minY, other.minY, bounds.minY < other.minY) &&
           keeps(bounds.maxX, other.maxX, bounds.maxX > other.maxX) &&
           keeps(bounds.maxY, other.maxY, bounds.maxY > other.maxY);
}

}  // namespace

bool IsClosedWithSegments(const EngineContour& contour) {
    return contour.segmentCount > 1 && contour.firstSegment->next != nullptr &&
           IsSamePoint(contour.lastSegment->end, contour.firstSegment->end);
}

namespace {

// A ring of the contour's segments, one edge per segment after the start,
// taken from the graph's block of edges while it has room.
EngineRing* BuildRing(const EngineContour& contour, EngineGraph& graph) {
    EngineRing* ring = NewRecord<EngineRing>();
    ring->bounds = contour.bounds;
    ring->firstEdge = nullptr;
    ring->next = ring;
    ring->previous = ring;
    ++State().liveRings;
    FPoint start = contour.firstSegment->end;
    for (const EngineSegment* segment = contour.firstSegment->next; segment != nullptr; segment = segment->next) {
        const EngineCubic geometry = {start, segment->control1, segment->control2, segment->end};
        EngineEdge* edge = nullptr;
        if (size_t(graph.carrierCount) < g_builtEdges.count) {
            edge = ::new (&g_builtEdges.block[graph.carrierCount]) EngineEdge;  // InitEdge sets every field
            InitEdge(*edge, geometry);
            ++State().liveEdges;
        } else {
            edge = NewEdge(geometry);
        }
        edge->carrier = graph.carrierCount;
        graph.carriers[graph.carrierCount++] = geometry;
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
    // With no index or runs to tell, as when the graph goes, the release
    // alone.
    const bool told = g_activeIndex != nullptr || g_activeRuns != nullptr;
    do {
        EngineEdge* next = edge->next;
        if (told)
            FreeEdge(edge);
        else
            ReleaseEdge(edge);
        edge = next;
        guard.Step();
    } while (edge != first);
    --State().liveRings;
    ArenaFree(ring);
}

}  // namespace

void DropPoints(EngineGraph& graph) {
    auto isPoint = [](const EngineEdge& edge) { return IsSamePoint(edge.start, edge.end) && IsCollapsed(edge); };
    EngineRing* ring = graph.firstRing;
    for (int32_t left = State().liveRings; left > 0; --left) {
        EngineRing* next = ring->next;
        // Point edges between others: their neighbours already meet there.
        EngineEdge* edge = ring->firstEdge;
        int64_t steps = 1;
        for (const EngineEdge* e = edge->next; e != edge; e = e->next)
            ++steps;
        for (; steps > 0 && edge->next != edge; --steps) {
            if (isPoint(*edge->next))
                RemoveCollapsedEdge(edge->next, *ring);
            else
                edge = edge->next;
        }
        edge = ring->firstEdge;
        if (ring->next != ring && edge->next == edge && isPoint(*edge)) {
            if (HasVertexPartners(*edge))
                VertexPredecessor(*edge).vertexLink = edge->vertexLink;
            edge->vertexLink = edge;
            ring->previous->next = next;
            next->previous = ring->previous;
            if (graph.firstRing == ring)
                graph.firstRing = next;
            FreeRing(ring);
        }
        ring = next;
    }
}

WalkGuard::WalkGuard() : m_floor(Limit()) {}

void WalkGuard::CheckLimit() const {
    if (m_steps > Limit())
        RaiseError(kErrBrokenGraph);
}

int64_t WalkGuard::Limit() { return 2 * int64_t(State().liveEdges) + 16; }

EngineCubic EdgeCubic(const EngineEdge& edge) { return {edge.start, edge.control1, edge.control2, edge.end}; }

void RecomputeEdgeBoundsGenerally(EngineEdge& edge) {
    edge.bounds = ControlBounds({edge.start, edge.control1, edge.control2, edge.end});
    auto onEnd = [&](FPoint c) { return IsSamePoint(c, edge.start) || IsSamePoint(c, edge.end); };
    const bool line = onEnd(edge.control1) && onEnd(edge.control2) && !IsSamePoint(edge.start, edge.end);
    edge.flags = line ? edge.flags | kEdgeLine : edge.flags & ~kEdgeLine;
}

void RecomputeEdgeBounds(EngineEdge& edge) {
    // Cut pieces of lines keep both controls on the end to the bit. Then
    // min(min(p0, c1), min(c2, p3)) is min(p0, p3) as std::min picks, NaN and
    // signed zeros alike (and max the same), and a control is on an end
    // exactly when the end equals itself, that is holds no NaN.
    const FPoint a = edge.start, b = edge.end;
    if (SameBits(edge.control1, b) && SameBits(edge.control2, b)) {
        edge.bounds = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        const bool line = IsSamePoint(b, b) && !IsSamePoint(a, b);
        edge.flags = line ? edge.flags | kEdgeLine : edge.flags & ~kEdgeLine;
        return;
    }
    RecomputeEdgeBoundsGenerally(edge);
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
    } else if (IsSamePoint(e.end, f.end) && !InSameVertexList(e, f)) {
        // Two lists at one point become one: left apart, a walk arriving
        // in one never turns onto the edges of the other, and an edge and
        // its retracing twin in the other are not known for duplicates (a
        // face of a union came out bounded by an edge lying inside it).
        std::swap(e.vertexLink, f.vertexLink);
    }
}

bool RectsOverlap(const EngineBounds* a, const EngineBounds* b, EngineBounds* out) {
    if (a == nullptr || b == nullptr) {
        const EngineBounds* given = a != nullptr ? a : b;
        if (given != nullptr && out != nullptr)
            *out = *given;
        return given != nullptr;
    }
    const bool overlap = BoundsOverlap(*a, *b);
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
    g_builtEdges = {nullptr, 0};
    g_pieceBlocks.count = 0;
    g_ownEdgeRecords = 0;
    EngineGraph* graph = NewRecord<EngineGraph>();
    graph->bounds = source.bounds;
    graph->firstRing = nullptr;
    graph->carriers = nullptr;
    graph->carrierCount = 0;
    graph->settled = 0;
    state.graph = graph;
    size_t segments = 0;
    for (const EngineContour* contour = source.headContour; contour != nullptr; contour = contour->next)
        if (IsClosedWithSegments(*contour))
            for (const EngineSegment* segment = contour->firstSegment->next; segment != nullptr; segment = segment->next)
                ++segments;
    if (segments > 0)
        graph->carriers = static_cast<EngineCubic*>(ArenaAlloc(segments * sizeof(EngineCubic)));
    // One block for the edges of all but the largest graphs, which keep a
    // record per edge as the arenas grow.
    if (segments > 0 && segments <= kMostBuiltEdges) {
        g_builtEdges.block = static_cast<EngineEdge*>(ArenaAlloc(segments * sizeof(EngineEdge)));
        g_builtEdges.count = segments;
    }
    for (const EngineContour* contour = source.headContour; contour != nullptr; contour = contour->next) {
        if (!IsClosedWithSegments(*contour))
            continue;
        EngineRing* ring = BuildRing(*contour, *graph);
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
        ArenaFree(graph->carriers);
        ArenaFree(graph);
        ArenaFree(g_builtEdges.block);
        g_builtEdges = {nullptr, 0};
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
        // Without edges of their own and with no index to tell, the edges
        // go back with the blocks: only the rings are records to free.
        const bool blocksHoldEdges = g_ownEdgeRecords == 0 && g_activeIndex == nullptr && g_activeRuns == nullptr &&
                                     g_fastGraphFree;
        EngineRing* ring = graph->firstRing;
        for (int32_t left = state.liveRings; left > 0; --left) {
            EngineRing* next = ring->next;
            const bool last = next == graph->firstRing;
            if (blocksHoldEdges) {
                --state.liveRings;
                ArenaFree(ring);
            } else {
                FreeRing(ring);
            }
            if (last)
                break;
            ring = next;
        }
        ArenaFree(graph->carriers);
        ArenaFree(graph);
        ArenaFree(g_builtEdges.block);
        FreePieceBlocks();
    } catch (const EZelErr&) {
        // A damaged graph stays in the arena until DisposeAll.
    }
    g_builtEdges = {nullptr, 0};
    g_pieceBlocks.count = 0;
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
                AppendCurve(*path, edge->control1.x, edge->control1.y, edge->control2.x, edge->control2.y,
                            edge->end.x, edge->end.y);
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

namespace {

bool g_nearEndCrossingCuts = true;
bool g_joinedLinesShortcut = true;
int64_t g_joinedLinesShortcuts = 0;

// Two lines ending at one point, already in one vertex list, that the call
// below would leave as they are and answer false for: the join changes
// nothing (both have partners, f next to e in the list), and the boxes
// miss, or the lines do not lie on one line and the crossing search stops at
// once. Most such pairs are the two first pieces of a cut, asked again.
bool AreJoinedLinesApart(const EngineEdge& e, const EngineEdge& f) {
    if (&e == &f || !IsLine(e) || !IsLine(f) || e.vertexLink != &f || !HasVertexPartners(f))
        return false;
    if (!BoundsOverlap(e.bounds, f.bounds))
        return true;
    return !AreCollinear(e, f) && JoinedLinesMeetOnlyThere(EdgeCubic(e), EdgeCubic(f));
}

// The point at parameter s of the line, in doubles, rounded once.
FPoint PointAlongLine(const EngineEdge& line, double s) {
    return {float(line.start.x + s * (double(line.end.x) - line.start.x)),
            float(line.start.y + s * (double(line.end.y) - line.start.y))};
}

}  // namespace

bool IntersectEdgePair(EngineEdge* e, EngineEdge*& f, EngineRing& ringOfF) {
    bool changed = false;
    if (IsSamePoint(e->end, f->end)) {
        if (g_joinedLinesShortcut && AreJoinedLinesApart(*e, *f)) {
            ++g_joinedLinesShortcuts;
            return false;
        }
        JoinVertexLists(*e, *f);
    } else if (IsWithinSnap(e->end, f->end) && SnapVertex(*e, *f)) {
        // The snap also moved the start of f's next edge; when that edge
        // already ended near e's end it is now a point with stray controls
        // that every later search would cut slivers off. Its end goes onto
        // e's end too, and it is removed. A ring keeps its last edge, however
        // short.
        EngineEdge* after = f->next;
        if (after != f && after->next != f && after->next != e && IsCollapsed(*after) && MoveVertex(*after, e->end, e))
            RemoveCollapsedEdge(after, ringOfF);
        if (IsCollapsed(*f) && f->next != f)
            f = RemoveCollapsedEdge(f, ringOfF);
    }
    if (!BoundsOverlap(e->bounds, f->bounds))
        return changed;
    if (IsLine(*e) && IsLine(*f) && AreCollinear(*e, *f)) {
        if (CutCollinear(e, f))
            return true;
        if (!MeetAtMostAtAnEnd(*e, *f))
            MarkUncut(*e, *f);
        return false;
    }
    EngineCubic eLeft, eRight, fLeft, fRight;
    // CutEdge takes of a line's halves only their outer ends.
    if (!IntersectCubics(EdgeCubic(*e), EdgeCubic(*f), eLeft, eRight, fLeft, fRight, IsLine(*f))) {
        double s = 0, t = 0;
        if (!TakeDeclinedCrossing(s, t))
            return changed;
        // The search declines two lines crossing near an end of each (on
        // long lines even several units from them); such a crossing is placed
        // by the rules below like any other. Left without a vertex, two
        // corners 0.02 apart, each over the other's edge, made contours
        // that cancel. Only two lines note one.
        if (!g_nearEndCrossingCuts || !IsLine(*e) || !IsLine(*f))
            return MarkUncut(*e, *f), changed;
        eLeft = eRight = EdgeCubic(*e);
        fLeft = fRight = EdgeCubic(*f);
        eLeft.p3 = PointAlongLine(*e, s);
    }
    // From here on the two edges meet: every way out that makes no vertex
    // flags them both.
    // A crossing within the snap distance of an edge's end is that end, so
    // that no cut leaves a sliver for later searches to cut again, and both
    // edges meet at one exact point.
    CutPlace placeE = PlaceCut(*e, eLeft.p3);
    CutPlace placeF = PlaceCut(*f, eLeft.p3);
    if (placeE != CutPlace::kInterior && placeF != CutPlace::kInterior &&
        !IsSamePoint(PlacedPoint(*e, placeE), PlacedPoint(*f, placeF))) {
        // Two different ends near each other are left to the snapping of ends.
        if (IsWithinSnap(PlacedPoint(*e, placeE), PlacedPoint(*f, placeF)))
            return MarkUncut(*e, *f), changed;
        // The crossing lies near an end of each, and those ends lie apart: it
        // is taken at one of them, and the other edge is cut there. Left
        // alone, the crossing would never be cut (two corners 0.02 apart,
        // each poking over the other's edge).
        if (!ChooseEndForCrossing(*e, placeE, *f, placeF, eLeft.p3))
            return MarkUncut(*e, *f), changed;
    }
    FPoint vertex = eLeft.p3;
    if (placeE != CutPlace::kInterior)
        vertex = PlacedPoint(*e, placeE);
    else if (placeF != CutPlace::kInterior)
        vertex = PlacedPoint(*f, placeF);
    // A vertex placed at another edge's end may not take a cut edge away
    // from its source. The crossing is then cut where it lies, inside both
    // edges, leaving a piece shorter than the snap distance: left uncut, the
    // two edges would cross in the graph and the face walk would take a
    // bow-tie for a face (three lines nearly meeting at one point, one end
    // 0.036 off the line the crossing was to be moved onto).
    if ((placeE == CutPlace::kInterior && !StaysNearCarrier(*e, vertex)) ||
        (placeF == CutPlace::kInterior && !StaysNearCarrier(*f, vertex))) {
        if (!IsCutInside(*e, eLeft.p3) || !IsCutInside(*f, eLeft.p3))
            return MarkUncut(*e, *f), changed;
        placeE = placeF = CutPlace::kInterior;
        vertex = eLeft.p3;
    }
    EngineEdge* cutE = e;
    EngineEdge* cutF = f;
    const bool displaced = !IsSamePoint(vertex, eLeft.p3);
    if (displaced && (placeE == CutPlace::kInterior || placeF == CutPlace::kInterior))
        State().cutOffLine = 1;
    CutEdge(cutE, placeE, eLeft, eRight, vertex, displaced, changed);
    CutEdge(cutF, placeF, fLeft, fRight, vertex, displaced, changed);
    JoinVertexLists(*cutE, *cutF);
    return changed;
}

bool EdgePairMayAct(const EngineEdge& e, const EngineEdge& f) { return MayAct(CPairReach(e), e, f); }

bool EdgeLinesComeNear(const EngineEdge& e, const EngineEdge& f, bool plainly) {
    return plainly ? LinesComeNearPlainly(e, f) : LinesComeNear(e, f);
}

void SetNearEndCrossingCuts(bool enabled) { g_nearEndCrossingCuts = enabled; }

void SetJoinedLinesShortcut(bool enabled) { g_joinedLinesShortcut = enabled; }

int64_t JoinedLinesShortcuts() { return g_joinedLinesShortcuts; }

void SetDisplacedCutTangents(bool enabled) { g_displacedCutTangents = enabled; }

namespace {

// Pairs of rings with fewer edge pairs than this are walked pair by pair:
// there the index costs more to build and query than it saves.
int64_t g_plainPairLimit = kDefaultPlainPairLimit;

int64_t RingSize(const EngineRing& ring) {
    int64_t count = 0;
    WalkGuard guard;
    const EngineEdge* edge = ring.firstEdge;
    do {
        ++count;
        edge = edge->next;
        guard.Step();
    } while (edge != ring.firstEdge);
    return count;
}

// Marks A's edges as lying outside B's runs or chains, so that pieces cut
// from them stay out too.
void LeaveOutOfChains(EngineRing& ring) {
    WalkGuard guard;
    EngineEdge* edge = ring.firstEdge;
    do {
        edge->chain = kNoChain;
        edge = edge->next;
        guard.Step();
    } while (edge != ring.firstEdge);
}

int64_t g_runsFromEdges = kDefaultRunsFromEdges;
int32_t g_runLength = kDefaultRunLength;

// The plain pair loop: every edge of B in ring order for each edge of A,
// asked again while it cuts, less the calls that cannot act. A walk of B
// ends where it comes back to the ring's first edge as it then stands.
// Cuts grow the rings (a star's one ring of 101 edges ends with 9,500):
// once the pairs pass the limit the loop stops after the edge of A it is
// on, and `e` is the edge to go on from; true when A was walked to its end.
bool SplitRingPairPlainly(EngineRing& ringA, EngineRing& ringB, int64_t sizeA, int64_t sizeB, EngineEdge*& e,
                          WalkGuard& outer) {
    const int64_t liveAtStart = State().liveEdges;
    // Kept from pair to pair for its room; every use builds it afresh.
    static CRingRuns runs;
    const bool useRuns = g_runLength > 0 && sizeB >= g_runsFromEdges;
    if (useRuns) {
        if (&ringA != &ringB)
            LeaveOutOfChains(ringA);
        runs.Build(ringB, g_runLength);
        g_activeRuns = &runs;
    }
    struct Deactivate {
        ~Deactivate() { g_activeRuns = nullptr; }
    } deactivate;
    do {
        if (useRuns && (!runs.Follows(ringB) || runs.IsStale(State().liveEdges)))
            runs.Build(ringB, g_runLength);
        WalkGuard inner;
        EngineEdge* f = ringB.firstEdge;
        // Only a call of IntersectEdgePair moves the ring's first edge.
        EngineEdge* walkFirst = ringB.firstEdge;
        int64_t walked = 0;
        CPairReach reach(*e);  // taken again after every call
        do {
            // A run starts where the chain changes (runs are contiguous);
            // the runs confirm it.
            if (useRuns && f->previous->chain != f->chain && runs.StartsRun(*f) && runs.Follows(ringB)) {
                int64_t passed = 0;
                EngineEdge* after = runs.Skip(f, reach.Box(), passed);
                if (passed > 0) {
                    walked += passed;
                    inner.Steps(passed);
                    if (after == nullptr)
                        break;
                    f = after;
                }
            }
            int cuts = 0;
            // The box test first, in line: f's box within the reach of e's
            // (which also holds an end within the snap distance of e's end).
            if (reach.BoxMeets(f->bounds) && MayActInReach(reach, *e, *f)) {
                while (IntersectEdgePair(e, f, ringB))
                    if (++cuts > kPairCutLimit)
                        RaiseError(kErrBrokenGraph);
                reach = CPairReach(*e);
                if (ringB.firstEdge != walkFirst) {
                    walkFirst = ringB.firstEdge;
                    inner = WalkGuard();
                }
            }
            f = f->next;
            ++walked;
            inner.Step();
        } while (f != walkFirst);
        e = e->next;
        outer.Step();
        if (e != ringA.firstEdge && walked * (sizeA + State().liveEdges - liveAtStart) >= g_plainPairLimit)
            return false;
    } while (e != ringA.firstEdge);
    return true;
}

}  // namespace

void SetPlainPairLimit(int64_t pairs) { g_plainPairLimit = pairs; }

void SetPairLoopRuns(int64_t fromEdges, int32_t runLength) {
    g_runsFromEdges = fromEdges;
    g_runLength = runLength;
}

namespace {

// Half the widening of the boxes IsIdleSelfSplit compares, per side: two
// widened boxes meet wherever a reach (e's box grown by kReachMargin, rounded
// in float) meets the other's box, in either direction, and wherever two
// ends lie within the snap distance; the relative part covers the float
// rounding of the reach at the coordinate.
constexpr double kSweepWidening = 0.0085;
// The sweep is sound only while two widenings cover a reach and a snap.
static_assert(2 * kSweepWidening > double(kReachMargin) && 2 * kSweepWidening > kSnapDistance);

}  // namespace

namespace {

// IdleSweepBox into `out`; true when every side of it is finite (v * 0 is 0
// for a finite v and NaN otherwise).
[[gnu::always_inline]] inline bool WidenSweepBox(const EngineBounds& bounds, EngineBounds& out) {
    // In float: each side moves out by 0.0086 + |v| 2^-21. The two roundings
    // (of the sum, and of the side) err by at most 2^-24 of results below
    // |v| + 0.01, together less than the 0.0001 + |v| 2^-22 the widening has
    // over kSweepWidening + |v| 2^-22; a side past the float range becomes infinite.
    constexpr float kWidening = 0.0086f;
    constexpr float kRelative = 0x1p-21f;
    static_assert(double(kWidening) - kSweepWidening > 0.00009);
#if defined(__SSE2__)
    static_assert(sizeof(EngineBounds) == 4 * sizeof(float));
    const __m128 sides = _mm_loadu_ps(&bounds.minX);
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), sides);
    const __m128 widening = _mm_add_ps(_mm_set1_ps(kWidening), _mm_mul_ps(magnitude, _mm_set1_ps(kRelative)));
    // The low sides move down: their widening changes sign, exactly.
    const __m128 moved = _mm_add_ps(sides, _mm_xor_ps(widening, _mm_set_ps(0.0f, 0.0f, -0.0f, -0.0f)));
    _mm_storeu_ps(&out.minX, moved);
    const __m128 zero = _mm_setzero_ps();
    return _mm_movemask_ps(_mm_cmpeq_ps(_mm_mul_ps(moved, zero), zero)) == 15;
#else
    auto widening = [&](float v) { return kWidening + std::fabs(v) * kRelative; };
    out = {bounds.minX + -widening(bounds.minX), bounds.minY + -widening(bounds.minY),
           bounds.maxX + widening(bounds.maxX), bounds.maxY + widening(bounds.maxY)};
    return out.minX * 0.0f == 0.0f && out.minY * 0.0f == 0.0f && out.maxX * 0.0f == 0.0f &&
           out.maxY * 0.0f == 0.0f;
#endif
}

}  // namespace

EngineBounds IdleSweepBox(const EngineBounds& bounds) {
    EngineBounds out;
    WidenSweepBox(bounds, out);
    return out;
}

namespace {

// Orders floats as their values (a negative zero before a positive one,
// which compare equal); no NaN comes here.
uint32_t FloatOrderKey(float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// A ring's edge as its proof keeps it: its ends and box.
struct KeptEdge {
    FPoint start, end;
    EngineBounds bounds;
};

// The ring's widened edge boxes by ring place; the boxes a sweep compares
// (the edges', or those of runs of four edges) in order of their left sides,
// ending in NaN, which meets nothing, so that the sweep reads four at a time
// past the last box. The lists keep their room from ring to ring; `count`
// says how much of it the ring holds.
struct IdleSweep {
    static constexpr size_t kPad = 4;
    size_t count = 0;
    std::vector<EngineBounds> boxes;       // by ring place
    std::vector<const EngineEdge*> edges;  // by ring place
    std::vector<KeptEdge> kept;            // by ring place, as KeepProof keeps them
    std::vector<uint64_t> order;           // the left side's key above the item; sorted
    std::vector<float> minX, minY, maxX, maxY;
    std::vector<uint32_t> place;  // the item at each sorted place
    // The edge boxes by ring place again, side by side, NaN past the last
    // edge up to a multiple of four: run r holds places 4r to 4r + 3.
    std::vector<float> laneMinX, laneMinY, laneMaxX, laneMaxY;
    std::vector<EngineBounds> runs;  // each run's box: the union of its edges'
    std::vector<float> runMinX, runMinY, runMaxX, runMaxY;  // the same side by side, NaN after
    // The ring places of every pair asked (boxes meeting, not ring
    // neighbours), the lower place above; not kept past kMostKeptPairs.
    std::vector<uint64_t> asked;

    void Add(const EngineEdge* edge, const EngineBounds& box) {
        // The kept list may have had more room than the others (KeepProof
        // hands it a kept proof's); the boxes have room for the NaN boxes
        // that fill the last run.
        if (count == edges.size()) {
            const size_t room = std::max<size_t>(64, 2 * count);
            boxes.resize(room + 3);
            edges.resize(room);
            kept.resize(room);
        }
        boxes[count] = box;
        edges[count] = edge;
        kept[count] = {edge->start, edge->end, edge->bounds};
        ++count;
    }

    // Sorts `n` boxes by their left sides into the sweep's lists.
    void Sort(const EngineBounds* items, size_t n) {
        order.resize(n);
        for (size_t k = 0; k < n; ++k)
            order[k] = uint64_t(FloatOrderKey(items[k].minX)) << 32 | k;
        std::sort(order.begin(), order.end());
        minX.resize(n + kPad);
        minY.resize(n + kPad);
        maxX.resize(n + kPad);
        maxY.resize(n + kPad);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (size_t k = n; k < n + kPad; ++k)
            minX[k] = minY[k] = maxX[k] = maxY[k] = nan;
        place.resize(n);
        for (size_t k = 0; k < n; ++k) {
            const uint32_t at = uint32_t(order[k]);
            const EngineBounds& box = items[at];
            minX[k] = box.minX;
            minY[k] = box.minY;
            maxX[k] = box.maxX;
            maxY[k] = box.maxY;
            place[k] = at;
        }
    }

    // The lanes and run boxes of the ring's edge boxes.
    void Lay() {
        const size_t runCount = (count + 3) / 4, laned = 4 * runCount;
        if (boxes.size() < laned)
            boxes.resize(laned);
        laneMinX.resize(laned);
        laneMinY.resize(laned);
        laneMaxX.resize(laned);
        laneMaxY.resize(laned);
        runs.resize(runCount);
        const size_t runLanes = 4 * ((runCount + 3) / 4) + kPad;
        runMinX.resize(runLanes);
        runMinY.resize(runLanes);
        runMaxX.resize(runLanes);
        runMaxY.resize(runLanes);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (size_t k = count; k < laned; ++k)
            boxes[k] = {nan, nan, nan, nan};
        for (size_t r = 0; r < runCount; ++r) {
            const size_t first = 4 * r;
#if defined(__SSE2__)
            __m128 b0 = _mm_loadu_ps(&boxes[first].minX), b1 = _mm_loadu_ps(&boxes[first + 1].minX);
            __m128 b2 = _mm_loadu_ps(&boxes[first + 2].minX), b3 = _mm_loadu_ps(&boxes[first + 3].minX);
            // The first box is an edge's; minps and maxps give their second
            // operand where either is NaN, so the NaN boxes that fill the
            // last run drop out. Of two zeros either may come: the run box
            // is only compared.
            const __m128 low = _mm_min_ps(b3, _mm_min_ps(b2, _mm_min_ps(b1, b0)));
            const __m128 high = _mm_max_ps(b3, _mm_max_ps(b2, _mm_max_ps(b1, b0)));
            _mm_storeu_ps(&runs[r].minX, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 2, 1, 0)));
#else
            EngineBounds run = boxes[first];
            for (size_t k = first + 1; k < std::min(first + 4, count); ++k) {
                const EngineBounds& box = boxes[k];
                run = {std::min(run.minX, box.minX), std::min(run.minY, box.minY), std::max(run.maxX, box.maxX),
                       std::max(run.maxY, box.maxY)};
            }
            runs[r] = run;
#endif
            runMinX[r] = runs[r].minX;
            runMinY[r] = runs[r].minY;
            runMaxX[r] = runs[r].maxX;
            runMaxY[r] = runs[r].maxY;
#if defined(__SSE2__)
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            _mm_storeu_ps(&laneMinX[first], b0);
            _mm_storeu_ps(&laneMinY[first], b1);
            _mm_storeu_ps(&laneMaxX[first], b2);
            _mm_storeu_ps(&laneMaxY[first], b3);
#else
            for (size_t k = first; k < first + 4; ++k) {
                laneMinX[k] = boxes[k].minX;
                laneMinY[k] = boxes[k].minY;
                laneMaxX[k] = boxes[k].maxX;
                laneMaxY[k] = boxes[k].maxY;
            }
#endif
        }
        for (size_t r = runCount; r < runLanes; ++r)
            runMinX[r] = runMinY[r] = runMaxX[r] = runMaxY[r] = nan;
    }
};

// Whether two edges of the ring, not ring neighbours, may act on each other:
// between two lines MayAct holds either way round only for ends within the
// snap distance or lines that come near (both tests symmetric).
bool SweepPairMayAct(const EngineEdge& e, const EngineEdge& f) {
    return IsWithinSnap(e.end, f.end) || DistantLinesComeNear(e, f);
}

// A ring's pairs asked are kept for its reversal up to this many.
constexpr size_t kMostKeptPairs = 1 << 16;

// Whether the edges at ring places a and b, whose boxes meet, may act;
// ring neighbours are passed over (the proof asks them apart).
[[gnu::always_inline]] inline bool PlacesMayAct(IdleSweep& sweep, uint32_t a, uint32_t b) {
    // a - b is 1 or -1 (mod 2^32) for neighbours, or +-(count - 1) across
    // the ring's first edge; a and b differ.
    const uint32_t apart = a - b;
    const uint32_t last = uint32_t(sweep.count) - 1;
    if (apart + 1 <= 2 || apart == last || apart == 0 - last)
        return false;
    if (sweep.asked.size() < kMostKeptPairs)
        sweep.asked.push_back(uint64_t(std::min(a, b)) << 32 | std::max(a, b));
    return SweepPairMayAct(*sweep.edges[a], *sweep.edges[b]);
}

// Whether two ring neighbours, `after` following `edge`, may act. In line:
// the proof asks it of every edge.
[[gnu::always_inline]] inline bool NeighboursMayAct(const EngineEdge& edge, const EngineEdge& after) {
    return IsWithinSnap(edge.end, after.end) ||
           (IsSamePoint(edge.end, after.start) ? NeighboursComeNear(edge, after) : LinesComeNear(edge, after));
}

// True when two of the sorted boxes meet and `mayAct` holds for their items.
template <typename MayActFn>
bool SweepFindsPair(IdleSweep& sweep, size_t n, MayActFn&& mayAct) {
    const float* minX = sweep.minX.data();
    const float* minY = sweep.minY.data();
    const float* maxY = sweep.maxY.data();
    const uint32_t* place = sweep.place.data();
    for (size_t k = 0; k < n; ++k) {
        const float right = sweep.maxX[k], bottom = minY[k], top = maxY[k];
        // Each box against those after it whose left sides lie within its
        // right side; the left sides rise, so the first beyond ends the scan.
#if defined(__SSE2__)
        const __m128 rightV = _mm_set1_ps(right), bottomV = _mm_set1_ps(bottom), topV = _mm_set1_ps(top);
        for (size_t j = k + 1;; j += 4) {
            const __m128 inX = _mm_cmple_ps(_mm_loadu_ps(minX + j), rightV);
            const __m128 inY = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(minY + j), topV),
                                          _mm_cmpge_ps(_mm_loadu_ps(maxY + j), bottomV));
            for (int meets = _mm_movemask_ps(_mm_and_ps(inX, inY)); meets != 0; meets &= meets - 1)
                if (mayAct(place[k], place[j + size_t(std::countr_zero(unsigned(meets)))]))
                    return true;
            if (_mm_movemask_ps(inX) != 15)
                break;
        }
#else
        for (size_t j = k + 1; minX[j] <= right; ++j)
            if (minY[j] <= top && maxY[j] >= bottom && mayAct(place[k], place[j]))
                return true;
#endif
    }
    return false;
}

#if defined(__SSE2__)
// The sides of a run's four edge boxes.
struct RunLanes {
    __m128 minX, minY, maxX, maxY;
};

// The lanes of `other` whose boxes meet the box in lane `Lane` of `run`
// (closed boxes; NaN meets nothing), as bits.
template <int Lane>
[[gnu::always_inline]] inline unsigned LanesMeeting(const RunLanes& run, const RunLanes& other) {
    constexpr int kAll = _MM_SHUFFLE(Lane, Lane, Lane, Lane);
    const __m128 inX = _mm_and_ps(_mm_cmple_ps(other.minX, _mm_shuffle_ps(run.maxX, run.maxX, kAll)),
                                  _mm_cmpge_ps(other.maxX, _mm_shuffle_ps(run.minX, run.minX, kAll)));
    const __m128 inY = _mm_and_ps(_mm_cmple_ps(other.minY, _mm_shuffle_ps(run.maxY, run.maxY, kAll)),
                                  _mm_cmpge_ps(other.maxY, _mm_shuffle_ps(run.minY, run.minY, kAll)));
    return unsigned(_mm_movemask_ps(_mm_and_ps(inX, inY)));
}
#endif

// Bit 4i + j: the box of the edge at place 4r + i meets that at 4s + j.
[[gnu::always_inline]] inline unsigned RunPairMeetings(const IdleSweep& sweep, size_t r, size_t s) {
#if defined(__SSE2__)
    const auto load = [&](size_t first) {
        return RunLanes{_mm_loadu_ps(&sweep.laneMinX[first]), _mm_loadu_ps(&sweep.laneMinY[first]),
                        _mm_loadu_ps(&sweep.laneMaxX[first]), _mm_loadu_ps(&sweep.laneMaxY[first])};
    };
    const RunLanes run = load(4 * r), other = load(4 * s);
    return LanesMeeting<0>(run, other) | LanesMeeting<1>(run, other) << 4 | LanesMeeting<2>(run, other) << 8 |
           LanesMeeting<3>(run, other) << 12;
#else
    unsigned bits = 0;
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j) {
            const size_t a = 4 * r + i, b = 4 * s + j;
            if (sweep.laneMinX[b] <= sweep.laneMaxX[a] && sweep.laneMaxX[b] >= sweep.laneMinX[a] &&
                sweep.laneMinY[b] <= sweep.laneMaxY[a] && sweep.laneMaxY[b] >= sweep.laneMinY[a])
                bits |= 1u << (4 * i + j);
        }
    return bits;
#endif
}

// Every pair of edges of runs r and s (r before s, or one run) whose boxes
// meet, asked until one may act.
[[gnu::always_inline]] inline bool RunsMayAct(IdleSweep& sweep, size_t r, size_t s) {
    unsigned meets = RunPairMeetings(sweep, r, s);
    // Within one run each pair once, ring neighbours passed over: lanes 2
    // and 3 against lane 0, lane 3 against lane 1. Between runs that follow
    // each other, lane 3 of the first and lane 0 of the second are
    // neighbours.
    if (r == s)
        meets &= 0x008Cu;
    else if (s == r + 1)
        meets &= ~0x1000u;
    for (; meets != 0; meets &= meets - 1) {
        const unsigned bit = unsigned(std::countr_zero(meets));
        if (PlacesMayAct(sweep, uint32_t(4 * r + (bit >> 2)), uint32_t(4 * s + (bit & 3))))
            return true;
    }
    return false;
}

// Up to this many runs every pair of run boxes is compared; past it the
// run boxes are swept in order of their left sides.
constexpr size_t kRunsComparedAll = 48;

// True when two edge boxes meet whose edges may act. Run boxes hold their
// edges' boxes, so two edge boxes meet only within one run or within two runs
// whose boxes meet; and every box has its low sides below its high ones, so
// meeting in the sweep of edges (the later left side within the earlier
// box's right side, and the sides in y overlapping) is meeting as closed
// boxes: both ask the same pairs.
bool RunSweepFindsPair(IdleSweep& sweep) {
    sweep.Lay();
    const size_t runCount = sweep.runs.size();
    for (size_t r = 0; r < runCount; ++r)
        if (RunsMayAct(sweep, r, r))
            return true;
    if (runCount > kRunsComparedAll) {
        sweep.Sort(sweep.runs.data(), runCount);
        return SweepFindsPair(sweep, runCount, [&](uint32_t r, uint32_t s) {
            return r < s ? RunsMayAct(sweep, r, s) : RunsMayAct(sweep, s, r);
        });
    }
    const float* minX = sweep.runMinX.data();
    const float* minY = sweep.runMinY.data();
    const float* maxX = sweep.runMaxX.data();
    const float* maxY = sweep.runMaxY.data();
    for (size_t r = 0; r + 1 < runCount; ++r) {
#if defined(__SSE2__)
        const __m128 left = _mm_set1_ps(minX[r]), bottom = _mm_set1_ps(minY[r]);
        const __m128 right = _mm_set1_ps(maxX[r]), top = _mm_set1_ps(maxY[r]);
        for (size_t s = r + 1; s < runCount; s += 4) {
            const __m128 inX = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(minX + s), right),
                                          _mm_cmpge_ps(_mm_loadu_ps(maxX + s), left));
            const __m128 inY = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(minY + s), top),
                                          _mm_cmpge_ps(_mm_loadu_ps(maxY + s), bottom));
            for (unsigned meets = unsigned(_mm_movemask_ps(_mm_and_ps(inX, inY))); meets != 0; meets &= meets - 1)
                if (RunsMayAct(sweep, r, s + size_t(std::countr_zero(meets))))
                    return true;
        }
#else
        for (size_t s = r + 1; s < runCount; ++s)
            if (minX[s] <= maxX[r] && maxX[s] >= minX[r] && minY[s] <= maxY[r] && maxY[s] >= minY[r] &&
                RunsMayAct(sweep, r, s))
                return true;
#endif
    }
    return false;
}

bool g_idleRunSweep = true;

}  // namespace

namespace {

// A ring proved idle, as the proof read it: each edge's ends and box by ring
// place (every edge a line), and the pairs the sweep asked. The verdict is a
// function of these alone, so a ring that matches them bit for bit, in the
// same order from its first edge, is idle without a proof; a rebuild's merge
// meets again the rings its operands' rebuilds proved. Its reversal (each
// edge's ends swapped, the ring order reversed) has the same boxes, so the
// sweep would ask the same pairs of it: only the tests that depend on the
// direction are asked again, once.
struct IdleProof {
    size_t count = 0;              // edges in the ring
    std::vector<KeptEdge> edges;  // the first `count`; the rest is room
    std::vector<uint64_t> asked;
    bool allAsked = false;  // every pair asked was kept
    int reversal = -1;      // the reversal's verdict once asked: 1 idle, 0 not
};

constexpr size_t kKeptProofs = 4;
IdleProof g_proofs[kKeptProofs];
size_t g_proofCount = 0, g_nextProof = 0;
bool g_idleProofReuse = true;
int64_t g_idleProofReuses = 0;

// Whether the ring from its first edge is the proof's ring, or (`reversed`)
// its reversal: edge k then stands for the proof's edge n - 1 - k with its
// ends swapped. At most n steps.
bool MatchesProof(const IdleProof& proof, const EngineRing& ring, bool reversed) {
    static_assert(sizeof(EngineBounds) == 16 && sizeof(FPoint) == 8);
    const auto bits = [](const void* at, size_t offset) {
        uint64_t value;
        std::memcpy(&value, static_cast<const unsigned char*>(at) + offset, sizeof value);
        return value;
    };
    const size_t count = proof.count;
    const EngineEdge* edge = ring.firstEdge;
    for (size_t k = 0; k < count; ++k) {
        const KeptEdge& kept = proof.edges[reversed ? count - 1 - k : k];
        const FPoint& start = reversed ? kept.end : kept.start;
        const FPoint& end = reversed ? kept.start : kept.end;
        // The box and both ends, every bit at once.
        const uint64_t differ = (bits(&edge->bounds, 0) ^ bits(&kept.bounds, 0)) |
                                (bits(&edge->bounds, 8) ^ bits(&kept.bounds, 8)) |
                                (bits(&edge->start, 0) ^ bits(&start, 0)) | (bits(&edge->end, 0) ^ bits(&end, 0));
        if (!IsLine(*edge) || differ != 0)
            return false;
        edge = edge->next;
        if ((edge == ring.firstEdge) != (k + 1 == count))
            return false;
    }
    return true;
}

// The proof's verdict on its ring's reversal: what IsIdleSelfSplit answers
// for it. Each edge's own tests (a line, a finite box, its length) and the
// pairs whose boxes meet do not change with the direction.
bool ReversalIsIdle(const IdleProof& proof) {
    static std::vector<EngineEdge> reversed;
    const size_t count = proof.count;
    // The tests read only the ends, controls, box and flags; the other
    // fields stay as resize made them.
    reversed.resize(count);
    for (size_t k = 0; k < count; ++k) {
        const KeptEdge& kept = proof.edges[k];
        EngineEdge& edge = reversed[k];
        edge.bounds = kept.bounds;
        edge.start = kept.end;
        edge.control1 = edge.control2 = edge.end = kept.start;
        edge.flags = kEdgeLine;
    }
    // In the reversal, the reversal of edge k is followed by that of edge k - 1.
    if (count > 1)
        for (size_t k = 0, before = count - 1; k < count; before = k++)
            if (NeighboursMayAct(reversed[k], reversed[before]))
                return false;
    for (const uint64_t pair : proof.asked)
        if (SweepPairMayAct(reversed[size_t(pair >> 32)], reversed[size_t(uint32_t(pair))]))
            return false;
    return true;
}

// A kept proof's verdict on the ring, when one matches it; else -1.
int KeptVerdict(const EngineRing& ring) {
    for (size_t i = 0; i < g_proofCount; ++i) {
        IdleProof& proof = g_proofs[i];
        if (MatchesProof(proof, ring, false))
            return 1;
        if (proof.allAsked && MatchesProof(proof, ring, true)) {
            if (proof.reversal < 0)
                proof.reversal = ReversalIsIdle(proof) ? 1 : 0;
            return proof.reversal;
        }
    }
    return -1;
}

// Keeps the proof of the sweep's ring, in place of the oldest kept.
void KeepProof(IdleSweep& sweep) {
    IdleProof& proof = g_proofs[g_nextProof];
    // The sweep's edges as kept become the proof's, and the slot's old list
    // the sweep's room; should that room not be had, the slot keeps the
    // proof it held.
    if (proof.edges.size() < sweep.kept.size())
        proof.edges.resize(sweep.kept.size());
    proof.edges.swap(sweep.kept);
    proof.count = sweep.count;
    proof.allAsked = sweep.asked.size() < kMostKeptPairs;
    proof.asked.swap(sweep.asked);
    proof.reversal = -1;
    g_nextProof = (g_nextProof + 1) % kKeptProofs;
    g_proofCount = std::min(g_proofCount + 1, kKeptProofs);
}

}  // namespace

void SetPieceBlocks(bool enabled) { g_usePieceBlocks = enabled; }

void SetGraphFreeByBlocks(bool enabled) { g_fastGraphFree = enabled; }

int64_t PieceBlocksTaken() { return g_pieceBlocksTaken; }

void SetIdleProofReuse(bool enabled) {
    g_idleProofReuse = enabled;
    g_proofCount = g_nextProof = 0;
}

int64_t IdleProofReuses() { return g_idleProofReuses; }

void SetIdleRunSweep(bool enabled) { g_idleRunSweep = enabled; }

// One sweep over the edges' widened boxes in order of their left sides finds
// the pairs whose boxes meet; only those are asked, both ways round. Most
// rings of a rebuild cross nothing of their own (every operand's ring in the
// merge was normalised), and the sweep costs a sort where the pair loop
// walks every pair.
bool IsIdleSelfSplit(const EngineRing& ring) {
    static IdleSweep sweep;
    try {
        if (g_idleProofReuse) {
            const int kept = KeptVerdict(ring);
            if (kept >= 0) {
                ++g_idleProofReuses;
                return kept == 1;
            }
        }
        sweep.count = 0;
        sweep.asked.clear();
        WalkGuard guard;
        const EngineEdge* edge = ring.firstEdge;
        do {
            if (!IsLine(*edge))
                return false;
            EngineBounds box;
            if (!WidenSweepBox(edge->bounds, box))
                return false;
            // A line shorter than that is idle against itself (IsIdleSelfPair);
            // MayAct decides the rest.
            if (!IsShortLineLength(*edge) && MayAct(CPairReach(*edge), *edge, *edge))
                return false;
            // Ring neighbours, whose boxes always meet, are asked here and
            // passed over in the sweep.
            const EngineEdge* after = edge->next;
            if (after != edge && NeighboursMayAct(*edge, *after))
                return false;
            sweep.Add(edge, box);
            edge = edge->next;
            guard.Step();
        } while (edge != ring.firstEdge);
        bool found;
        if (g_idleRunSweep) {
            found = RunSweepFindsPair(sweep);
        } else {
            sweep.Sort(sweep.boxes.data(), sweep.count);
            found = SweepFindsPair(sweep, sweep.count,
                                   [&](uint32_t a, uint32_t b) { return PlacesMayAct(sweep, a, b); });
        }
        if (found)
            return false;
        if (g_idleProofReuse)
            KeepProof(sweep);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void SplitRingPair(EngineRing& ringA, EngineRing& ringB) {
    if (&ringA == &ringB && IsIdleSelfSplit(ringA))
        return;
    WalkGuard outer;
    EngineEdge* e = ringA.firstEdge;
    const int64_t sizeA = RingSize(ringA), sizeB = RingSize(ringB);
    if (sizeA * sizeB < g_plainPairLimit && SplitRingPairPlainly(ringA, ringB, sizeA, sizeB, e, outer))
        return;
    if (&ringA != &ringB)
        LeaveOutOfChains(ringA);  // pieces cut from A's edges then stay out of B's chains
    CChainIndex index(ringB);
    g_activeIndex = &index;
    struct Deactivate {
        ~Deactivate() { g_activeIndex = nullptr; }
    } deactivate;
    do {
        // Between two edges of A nothing refers to the chains.
        if (index.IsStale())
            index.Build(ringB);
        WalkGuard inner;
        for (EngineEdge* f = index.First(CPairReach(*e)); f != nullptr;
             f = index.After(*f, ringB, CPairReach(*e))) {
            int cuts = 0;
            const CPairReach reach(*e);
            if (MayAct(reach, *e, *f))
                while (IntersectEdgePair(e, f, ringB))
                    if (++cuts > kPairCutLimit)
                        RaiseError(kErrBrokenGraph);
            // f is the only edge the walk still refers to. When the ring's
            // first edge was removed the walk goes on from f to the ring's
            // new first edge, as a fresh walk.
            if (!index.Follows(ringB)) {
                index.Build(ringB);
                inner = WalkGuard();
            }
            inner.Step();
        }
        e = e->next;
        outer.Step();
    } while (e != ringA.firstEdge);
}

void SplitAtIntersections(EngineGraph& graph, uint8_t self) {
    // A cut placed at another edge's end bends the cut edge off its line,
    // and its pieces can then cross edges the pass has already gone by (a
    // triangle's side moved 0.012 onto a vertex crossed a piece beside it,
    // and the face walk made a bow-tie); a snap bends the edges at the
    // vertex it moves alike (one came to lie along an edge passed before,
    // uncut, and an intersection near 60,000 ended in 8202). The pass runs again while one did,
    // a few times at most: later passes find only what the bends made. A
    // graph of any size is passed again: passed once, a large one kept bent
    // edges crossing uncut, its walks ended at points with no way on, and
    // the union of a 4,040-vertex star with a small ring came back empty.
    for (int pass = 0; pass < kSplitPasses; ++pass) {
        State().cutOffLine = 0;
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
        // Without self-splitting nothing asks a ring's edges against each
        // other again after a bend, so only a graph never bent settles.
        graph.settled = State().cutOffLine == 0 && (self != 0 || pass == 0) ? 1 : 0;
        if (State().cutOffLine == 0)
            break;
    }

    // The passes paired rings by the boxes they started with; an edge a
    // snap moved out of its ring's box may meet a ring no pass paired it
    // with, and the graph is then not settled.
    EngineRing* ring = graph.firstRing;
    do {
        WalkGuard guard;
        const EngineBounds before = ring->bounds;
        const EngineEdge* edge = ring->firstEdge;
        do {
            // Most edges lie inside their ring's box; the calls of fmin and
            // fmax are made only where one may change it.
            if (!GrowKeeps(ring->bounds, edge->bounds))
                Grow(ring->bounds, edge->bounds);
            edge = edge->next;
            guard.Step();
        } while (edge != ring->firstEdge);
        if (!SameBox(before, ring->bounds))
            graph.settled = 0;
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
