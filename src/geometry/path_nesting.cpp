#include "geometry/path_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_boolean.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_winding.h"

namespace UPathEngine {
namespace {

constexpr double kMinProbeRadius = 4 * kEngineEpsilon;
constexpr int kSidePasses = 8;
constexpr float kFaceOffset = kFaceSampleOffset;
constexpr float kConfirmOffset = float(10 * kEngineEpsilon);
constexpr float kMinFaceOffset = float(kEngineEpsilon / 2);
constexpr int32_t kRemovedGroup = INT32_MIN;
bool g_clearancePairs = true;
bool g_startWindings = true;

EngineRebuildState& State() { return GetRebuildState(); }

int Cross(double ux, double uy, double vx, double vy) {
    const double v = vx * uy - ux * vy;
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

bool IsClosedContour(const EngineContour& contour) {
    return contour.segmentCount >= 2 && IsSamePoint(contour.lastSegment->end, contour.firstSegment->end);
}

// The segment after `before`, as a cubic.
EngineCubic CubicOf(FPoint before, const EngineSegment& s) {
    EngineCubic cubic = {before, s.control1, s.control2, s.end};
    CanonicalLine(cubic);
    return cubic;
}

// A contour's segments as cubics, in order.
std::vector<EngineCubic> Cubics(const EngineContour& contour) {
    std::vector<EngineCubic> cubics;
    cubics.reserve(size_t(contour.segmentCount));
    FPoint before = contour.firstSegment->end;
    for (const EngineSegment* s = contour.firstSegment->next; s != nullptr; s = s->next) {
        cubics.push_back(CubicOf(before, *s));
        before = s->end;
    }
    return cubics;
}

EngineCubic Reversed(const EngineCubic& c) { return {c.p3, c.c2, c.c1, c.p0}; }

uint64_t PointKey(FPoint p) {
    uint32_t x, y;
    static_assert(sizeof(float) == 4);
    std::memcpy(&x, &p.x, 4);
    std::memcpy(&y, &p.y, 4);
    // +0 and -0 are one point.
    if (p.x == 0.0f)
        x = 0;
    if (p.y == 0.0f)
        y = 0;
    return (uint64_t(x) << 32) | y;
}

// Whether the tested edge (ending at the corner's vertex) runs inside the
// corner that `arriving` (ending there) and `leaving` (turned to end there)
// make; repeated at a doubled radius while a side is undecided.
bool VertexSideTest(const EngineCubic& arriving, const EngineCubic& leaving, const EngineCubic& tested) {
    const FPoint v = arriving.p3;
    // Lines probe at their far ends whatever the radius, so every pass
    // repeats the first. A tested edge along either edge never decides,
    // so only the last pass counts.
    const bool sameEveryPass = IsLineForm(arriving) && IsLineForm(leaving) && IsLineForm(tested);
    double radius = kMinProbeRadius;
    if (!sameEveryPass)
        radius = std::max(std::max({HalfPerimeter(arriving), HalfPerimeter(leaving), HalfPerimeter(tested)}) / 5,
                          kMinProbeRadius);
    const bool alongArriving = SameCubic(tested, arriving);
    const bool alongLeaving = SameCubic(tested, leaving);
    int pass = 0;
    if (!sameEveryPass && (alongArriving || alongLeaving))
        for (; pass < kSidePasses - 1; ++pass)
            radius *= 2;
    int sA = 0, sB = 0;
    bool convex = false;
    for (; pass < kSidePasses; ++pass, radius *= 2) {
        const FPoint pa = ProbePoint(arriving, radius);
        const FPoint po = ProbePoint(leaving, radius);
        const FPoint pt = ProbePoint(tested, radius);
        const double ax = double(v.x) - pa.x, ay = double(v.y) - pa.y;  // V - pa
        const double ox = double(po.x) - v.x, oy = double(po.y) - v.y;  // po - V
        const double tx = double(pt.x) - v.x, ty = double(pt.y) - v.y;  // pt - V
        convex = Cross(ax, ay, ox, oy) == 1;
        sA = alongArriving ? 0 : Cross(ax, ay, tx, ty);
        sB = alongLeaving ? 0 : Cross(ox, oy, tx, ty);
        if ((sA != 0 && sB != 0) || sameEveryPass)
            break;
    }
    return convex ? (sA == 1 && sB == 1) : (sA == 1 || sB == 1);
}

// The segments of a contour arriving at and leaving each vertex, by index.
struct Corner {
    size_t arriving;
    size_t leaving;
};

// Whether samples just inside the contour fall both inside and outside: a
// sample whose way from the edge another edge crosses is taken again inside
// the gap, at half the distance to that edge, or not at all where the gap
// is narrower than twice the smallest side offset. The answer is known at
// the first sample of the second kind, so the pieces are made one at a time.
bool IsMixedInside(const EngineContour& contour, const CWindingIndex& split, int mode) {
    const CContourWinding own(contour);
    bool sawInside = false, sawOutside = false;
    FPoint before = contour.firstSegment->end;
    for (const EngineSegment* s = contour.firstSegment->next; s != nullptr; before = s->end, s = s->next) {
        const EngineCubic cubic = CubicOf(before, *s);
        FPoint one, two;
        if (!SidePoints(cubic, one, two, 0.5f, kFaceOffset) || own.Winding(two.x, two.y) != 1)
            continue;
        const double clear = SideClearance(cubic, split, 0.5f, kFaceOffset, kOwnPointReach, true);
        if (clear < 1) {
            const float closer = float(kFaceOffset * clear / 2);
            if (closer < kMinFaceOffset || !SidePoints(cubic, one, two, 0.5f, closer) || own.Winding(two.x, two.y) != 1)
                continue;
        }
        (IsInside(split.Winding(two.x, two.y), mode) ? sawInside : sawOutside) = true;
        if (sawInside && sawOutside)
            return true;
    }
    return false;
}

// Steps one insertion into the tree may take, per contour of the build. A
// step is a box read, a relation asked, or an entry of the list of boxes
// meeting the new contour's (k of them, k < n): finding and sorting that
// list once (2k), at most kShortWalk + 1 boxes or one search per level,
// one level per contour around the new one (at most k + 1 levels), one
// step and one relation per candidate (each a contour meeting it, so at
// most 2k in all), and where it takes a sibling's place one read of the
// later siblings' boxes or of the list (at most k) and one relation each
// (k): about 26 (k + 1) + 6k, under half the limit, wherever the relations
// agree with one another.
constexpr int64_t kStepsPerContour = 64;

RelationHook g_relationHook = nullptr;
int64_t g_mostTreeSteps = 0;

void FreeNode(EngineTreeNode* node) {
    if (node == nullptr)
        return;
    --State().liveNodes;
    ArenaFree(node);
}

void FreeNodes(EngineTreeNode* node) {
    while (node != nullptr) {
        EngineTreeNode* next = node->nextSibling;
        FreeNodes(node->firstChild);
        --State().liveNodes;
        ArenaFree(node);
        node = next;
    }
}

// A segment that stays at one point (an append may round a piece of a cut
// curve to one) has no direction: a corner reads its neighbours instead.
bool IsPointSegment(const EngineCubic& c) {
    return IsSamePoint(c.p0, c.p3) && IsSamePoint(c.c1, c.p0) && IsSamePoint(c.c2, c.p0);
}

// The corner of a contour at the end of its i-th segment: the nearest
// segments with a direction arriving there and leaving from there (the
// i-th and the next where neither stays at one point).
Corner CornerAt(const std::vector<EngineCubic>& cubics, size_t i) {
    const size_t n = cubics.size();
    size_t arriving = i, leaving = (i + 1) % n;
    for (size_t step = 1; step < n && IsPointSegment(cubics[arriving]); ++step)
        arriving = (i + n - step) % n;
    for (size_t step = 1; step < n && IsPointSegment(cubics[leaving]); ++step)
        leaving = (i + 1 + step) % n;
    return {arriving, leaving};
}

// The visits a contour makes to a vertex, not counting the ends of segments
// that stay there.
size_t VisitsOf(const std::vector<EngineCubic>& cubics, FPoint vertex) {
    size_t visits = 0;
    for (const EngineCubic& cubic : cubics)
        visits += IsSamePoint(cubic.p3, vertex) && !IsPointSegment(cubic) ? 1 : 0;
    return visits;
}

// The corners of a and b at one vertex share an arriving or leaving edge.
bool SharesEdge(const std::vector<EngineCubic>& ca, Corner a, const std::vector<EngineCubic>& cb, Corner b) {
    const EngineCubic& aIn = ca[a.arriving];
    const EngineCubic& aOut = ca[a.leaving];
    const EngineCubic& bIn = cb[b.arriving];
    const EngineCubic& bOut = cb[b.leaving];
    return SameCubic(aIn, bIn) || SameCubic(aIn, bOut) || SameCubic(aOut, bIn) || SameCubic(aOut, bOut);
}

// What every relation of a contour reads, made once per contour and only
// when first read (most relations end at the boxes or at a winding, and the
// face winding reads a segment or two): its segments as cubics, and the
// segment ending at each vertex sorted by point, so that what a relation
// finds for one point does not depend on the order of its visits. A contour
// may pass one point more than once: every pair of visits makes a pair of
// corners.
struct ContourShape {
    const EngineContour* contour = nullptr;
    // A contour asked for its winding many times (an outline holding
    // thousands of faces) answers through an index.
    std::optional<CContourWinding> winding;

    const std::vector<EngineCubic>& Cubics() const {
        if (!m_cubicsMade) {
            m_cubics = UPathEngine::Cubics(*contour);
            m_cubicsMade = true;
        }
        return m_cubics;
    }

    const std::vector<std::pair<uint64_t, size_t>>& Ends() const {
        if (!m_endsMade) {
            m_ends.reserve(size_t(contour->segmentCount));
            size_t j = 0;
            for (const EngineSegment* s = contour->firstSegment->next; s != nullptr; s = s->next)
                m_ends.emplace_back(PointKey(s->end), j++);
            std::sort(m_ends.begin(), m_ends.end());
            m_endsMade = true;
        }
        return m_ends;
    }

private:
    mutable bool m_cubicsMade = false;
    mutable bool m_endsMade = false;
    mutable std::vector<EngineCubic> m_cubics;
    mutable std::vector<std::pair<uint64_t, size_t>> m_ends;
};

ContourShape ShapeOf(const EngineContour& contour) {
    ContourShape shape;
    shape.contour = &contour;
    shape.winding.emplace(contour);
    return shape;
}

using EndsIterator = std::vector<std::pair<uint64_t, size_t>>::const_iterator;

// The ends in [from, to) at the point of `key`.
std::pair<EndsIterator, EndsIterator> EndsAt(EndsIterator from, EndsIterator to, uint64_t key) {
    const auto first = std::lower_bound(from, to, key, [](const auto& end, uint64_t k) { return end.first < k; });
    auto last = first;
    while (last != to && last->first == key)
        ++last;
    return {first, last};
}

// Calls visit(i, j, bOnce) for every visit i of a and j of b at one point,
// bOnce telling whether b passes that point once; the points are looked up
// from the contour with fewer vertices in the other's sorted ends.
template <class Visit>
void ForEachSharedVertex(const ContourShape& a, const ContourShape& b, Visit&& visit) {
    const bool fromA = a.Ends().size() <= b.Ends().size();
    const std::vector<std::pair<uint64_t, size_t>>& few = (fromA ? a : b).Ends();
    const std::vector<std::pair<uint64_t, size_t>>& many = (fromA ? b : a).Ends();
    for (auto group = few.begin(); group != few.end();) {
        const EndsIterator groupEnd = EndsAt(group, few.end(), group->first).second;
        const auto [first, last] = EndsAt(many.begin(), many.end(), group->first);
        const bool bOnce = (fromA ? last - first : groupEnd - group) == 1;
        for (auto f = group; f != groupEnd; ++f)
            for (auto m = first; m != last; ++m)
                fromA ? visit(f->second, m->second, bOnce) : visit(m->second, f->second, bOnce);
        group = groupEnd;
    }
}

// The winding of one contour at another's start, asked of its own.
int16_t WindingAtStart(const ContourShape& of, const ContourShape& at) {
    const FPoint start = at.contour->firstSegment->end;
    return of.winding->Winding(start.x, start.y);
}

// The relation of two closed contours whose boxes meet, with
// forEachShared(visit) calling visit(i, j, bOnce) as ForEachSharedVertex
// does (in any order: the marks only ever turn on, allSame only off),
// `sameCount` telling whether both have as many segments, and
// windingAtStart(of, at) giving WindingAtStart's answer.
template <class ForEachShared, class StartWinding>
int RelationOfMeeting(const ContourShape& sa, const ContourShape& sb, bool sameCount, ForEachShared&& forEachShared,
                      StartWinding&& windingAtStart) {
    bool aInside = false, bInside = false, shared = false, allSame = sameCount;
    forEachShared([&](size_t i, size_t j, bool bOnce) {
        shared = true;
        const std::vector<EngineCubic>& ca = sa.Cubics();
        const std::vector<EngineCubic>& cb = sb.Cubics();
        // A visit through a segment that stays at the vertex reads the
        // corner of the segments around it, as the visit next to it does.
        const Corner cornerA = CornerAt(ca, i);
        const Corner cornerB = CornerAt(cb, j);
        // Where both pass the vertex more than once, only visits that share
        // an edge face each other: a corner of one visit says nothing about
        // the edges of another.
        if (!bOnce && VisitsOf(ca, ca[i].p3) > 1 && VisitsOf(cb, ca[i].p3) > 1 && !SharesEdge(ca, cornerA, cb, cornerB))
            return;
        const EngineCubic& aIn = ca[cornerA.arriving];
        const EngineCubic aOut = Reversed(ca[cornerA.leaving]);
        const EngineCubic& bIn = cb[cornerB.arriving];
        const EngineCubic bOut = Reversed(cb[cornerB.leaving]);
        // A side once found stays found: the tests are not asked again.
        if (!bInside && (VertexSideTest(aIn, aOut, bIn) || VertexSideTest(aIn, aOut, bOut)))
            bInside = true;
        if (!aInside && (VertexSideTest(bIn, bOut, aIn) || VertexSideTest(bIn, bOut, aOut)))
            aInside = true;
        const bool sameIn = SameCubic(aIn, bIn) || SameCubic(aIn, bOut);
        const bool sameOut = SameCubic(aOut, bOut) || SameCubic(aOut, bIn);
        allSame = allSame && sameIn && sameOut;
    });
    if (shared) {
        if (aInside && bInside)
            return 3;
        if (aInside)
            return 5;
        if (bInside)
            return 7;
        return allSame ? 1 : 2;
    }
    if (windingAtStart(sb, sa) != 0)
        return 4;
    if (windingAtStart(sa, sb) != 0)
        return 6;
    return 0;
}

int RelationOfShapes(const ContourShape& sa, const ContourShape& sb) {
    if (!IsClosedContour(*sa.contour) || !IsClosedContour(*sb.contour) ||
        !BoundsOverlap(sa.contour->bounds, sb.contour->bounds))
        return 0;
    return RelationOfMeeting(
        sa, sb, sa.Ends().size() == sb.Ends().size(), [&](auto&& visit) { ForEachSharedVertex(sa, sb, visit); },
        WindingAtStart);
}

// Every segment end of a set of contours by point, made once for a tree
// build: a relation finds the points two contours share from the short
// lists of points each shares with some other contour, instead of sorting
// each contour's ends.
class CSharedVertices {
public:
    explicit CSharedVertices(const std::vector<EngineContour*>& contours) {
        size_t total = 0;
        for (const EngineContour* contour : contours)
            total += size_t(std::max(contour->segmentCount - 1, 0));
        size_t capacity = 16;
        while (capacity < total + total / 2)
            capacity *= 2;
        const size_t mask = capacity - 1;
        m_slots.assign(capacity, {0, -1, 0});
        m_visits.reserve(total);
        m_segments.assign(contours.size(), 0);
        std::vector<int32_t> sharedSlots;  // points more than one contour passes
        for (size_t k = 0; k < contours.size(); ++k) {
            uint32_t j = 0;
            for (const EngineSegment* s = contours[k]->firstSegment->next; s != nullptr; s = s->next, ++j) {
                const uint64_t key = PointKey(s->end);
                size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;
                while (m_slots[slot].head >= 0 && m_slots[slot].key != key)
                    slot = (slot + 1) & mask;
                Slot& found = m_slots[slot];
                if (found.head < 0) {
                    found.key = key;
                } else if (!found.shared && m_visits[size_t(found.head)].contour != int32_t(k)) {
                    found.shared = 1;
                    sharedSlots.push_back(int32_t(slot));
                }
                // Newest first: a contour's visits of a point stay together.
                m_visits.push_back({int32_t(k), j, found.head});
                found.head = int32_t(m_visits.size() - 1);
            }
            m_segments[k] = j;
        }
        // Each shared point goes on the lists of the contours passing it, in
        // one order for all, with the run of that contour's visits there.
        std::vector<std::pair<int32_t, Run>> marks;  // contour, run
        for (size_t rank = 0; rank < sharedSlots.size(); ++rank)
            for (int32_t v = m_slots[size_t(sharedSlots[rank])].head; v >= 0; v = m_visits[size_t(v)].next) {
                const int32_t contour = m_visits[size_t(v)].contour;
                if (!marks.empty() && marks.back().first == contour && marks.back().second.rank == int32_t(rank))
                    ++marks.back().second.count;
                else
                    marks.push_back({contour, {int32_t(rank), v, 1}});
            }
        m_sharedStart.assign(contours.size() + 1, 0);
        for (const auto& mark : marks)
            ++m_sharedStart[size_t(mark.first) + 1];
        for (size_t k = 0; k < contours.size(); ++k)
            m_sharedStart[k + 1] += m_sharedStart[k];
        m_shared.resize(marks.size());
        std::vector<int32_t> filled(m_sharedStart.begin(), m_sharedStart.end() - 1);
        for (const auto& [contour, run] : marks)
            m_shared[size_t(filled[size_t(contour)]++)] = run;
    }

    uint32_t Segments(int32_t k) const { return m_segments[size_t(k)]; }

    // Calls visit(i, j, bOnce) for every visit i of contour a and j of b at
    // one point, bOnce telling whether b passes that point once.
    template <class Visit>
    void ForEachShared(int32_t a, int32_t b, Visit&& visit) const {
        // Both lists follow the points' one order: a merge meets the points
        // they share, each visit walked only within its own contour's run
        // (many contours through one point cost no more per pair).
        int32_t i = m_sharedStart[size_t(a)], j = m_sharedStart[size_t(b)];
        const int32_t endA = m_sharedStart[size_t(a) + 1], endB = m_sharedStart[size_t(b) + 1];
        while (i < endA && j < endB) {
            const Run& runA = m_shared[size_t(i)];
            const Run& runB = m_shared[size_t(j)];
            if (runA.rank != runB.rank) {
                (runA.rank < runB.rank ? i : j) += 1;
                continue;
            }
            int32_t va = runA.first;
            for (int32_t na = 0; na < runA.count; ++na, va = m_visits[size_t(va)].next) {
                int32_t vb = runB.first;
                for (int32_t nb = 0; nb < runB.count; ++nb, vb = m_visits[size_t(vb)].next)
                    visit(size_t(m_visits[size_t(va)].segment), size_t(m_visits[size_t(vb)].segment), runB.count == 1);
            }
            ++i;
            ++j;
        }
    }

private:
    struct Slot {
        uint64_t key;
        int32_t head;    // the newest visit of the point, -1 for an empty slot
        int32_t shared;  // 1 once a second contour passes the point
    };
    struct Visit {
        int32_t contour;
        uint32_t segment;
        int32_t next;  // an older visit of the point, -1 after the oldest
    };
    // A contour's visits of one shared point: they lie together on the
    // point's list, `count` of them from `first`; `rank` orders the points.
    struct Run {
        int32_t rank;
        int32_t first;
        int32_t count;
    };

    std::vector<Slot> m_slots;
    std::vector<Visit> m_visits;
    std::vector<uint32_t> m_segments;  // by contour
    // The points contour k shares with another, as runs of its visits:
    // m_shared[m_sharedStart[k] .. m_sharedStart[k + 1]), by rank.
    std::vector<int32_t> m_sharedStart;
    std::vector<Run> m_shared;
};

EngineTreeNode* NewNode(EngineContour* contour) {
    EngineTreeNode* node = NewRecord<EngineTreeNode>();
    *node = {nullptr, nullptr, nullptr, nullptr, contour, 0, 0};
    ++State().liveNodes;
    return node;
}

// The contours whose boxes meet a box, found through a tree of boxes packed
// once over them all (sorted into vertical slices by their centres' x, each
// slice by y, a handful a node, and the nodes so again): a query descends
// only into nodes whose box meets its box. Boxes that are not finite are
// kept apart and tested on every query.
class CBoxTree {
public:
    // Contours that are not `listed` are left out.
    CBoxTree(const std::vector<EngineBounds>& boxes, const std::vector<uint8_t>& listed) : m_boxes(boxes) {
        std::vector<Node> items;
        for (size_t k = 0; k < boxes.size(); ++k) {
            if (!listed[k])
                continue;
            if (IsFinite(boxes[k]))
                items.push_back({boxes[k], uint32_t(k), 1});
            else
                m_odd.push_back(int32_t(k));
        }
        if (items.empty())
            return;
        Pack(items);
        for (const Node& item : items)
            m_entries.push_back(int32_t(item.first));
        m_levels.push_back(Parents(items));
        while (m_levels.back().size() > 1) {
            Pack(m_levels.back());
            m_levels.push_back(Parents(m_levels.back()));
        }
    }

    // Every listed contour other than `k` whose box meets k's, in no
    // particular order; false when k's box is not finite.
    bool Meeting(int32_t k, std::vector<int32_t>& found) const {
        found.clear();
        const EngineBounds& box = m_boxes[size_t(k)];
        if (!IsFinite(box))
            return false;
        auto take = [&](int32_t other) {
            if (other != k && BoundsOverlap(m_boxes[size_t(other)], box))
                found.push_back(other);
        };
        for (int32_t other : m_odd)
            take(other);
        if (m_levels.empty())
            return true;
        std::vector<std::pair<size_t, uint32_t>>& stack = m_stack;  // level, node
        stack.clear();
        stack.emplace_back(m_levels.size() - 1, 0);
        while (!stack.empty()) {
            const auto [level, index] = stack.back();
            stack.pop_back();
            const Node& node = m_levels[level][index];
            for (uint32_t c = node.first; c < node.first + node.count; ++c) {
                if (level == 0)
                    take(m_entries[c]);
                else if (BoundsOverlap(m_levels[level - 1][c].box, box))
                    stack.emplace_back(level - 1, c);
            }
        }
        return true;
    }

private:
    static constexpr size_t kFanOut = 8;
    struct Node {
        EngineBounds box;
        uint32_t first;  // the first child (in the level below, or in m_entries)
        uint32_t count;
    };

    static bool IsFinite(const EngineBounds& b) {
        return std::isfinite(b.minX) && std::isfinite(b.minY) && std::isfinite(b.maxX) && std::isfinite(b.maxY);
    }
    static double CentreX(const Node& n) { return (double(n.box.minX) + n.box.maxX) / 2; }
    static double CentreY(const Node& n) { return (double(n.box.minY) + n.box.maxY) / 2; }

    // Orders the nodes into slices by x, each slice by y.
    static void Pack(std::vector<Node>& nodes) {
        const size_t parents = (nodes.size() + kFanOut - 1) / kFanOut;
        const size_t slices = size_t(std::ceil(std::sqrt(double(parents))));
        const size_t perSlice = ((parents + slices - 1) / slices) * kFanOut;
        std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return CentreX(a) < CentreX(b); });
        for (size_t from = 0; from < nodes.size(); from += perSlice) {
            const auto end = nodes.begin() + ptrdiff_t(std::min(nodes.size(), from + perSlice));
            std::sort(nodes.begin() + ptrdiff_t(from), end,
                      [](const Node& a, const Node& b) { return CentreY(a) < CentreY(b); });
        }
    }

    // A node over each run of kFanOut nodes (or entries, for the leaves).
    static std::vector<Node> Parents(const std::vector<Node>& children) {
        std::vector<Node> parents;
        for (size_t from = 0; from < children.size(); from += kFanOut) {
            const size_t to = std::min(children.size(), from + kFanOut);
            Node parent = {children[from].box, uint32_t(from), uint32_t(to - from)};
            for (size_t c = from + 1; c < to; ++c) {
                const EngineBounds& b = children[c].box;
                parent.box = {std::min(parent.box.minX, b.minX), std::min(parent.box.minY, b.minY),
                              std::max(parent.box.maxX, b.maxX), std::max(parent.box.maxY, b.maxY)};
            }
            parents.push_back(parent);
        }
        return parents;
    }

    const std::vector<EngineBounds>& m_boxes;
    std::vector<int32_t> m_entries;          // contours in leaf order
    std::vector<std::vector<Node>> m_levels;  // the leaves first, the root's level last
    std::vector<int32_t> m_odd;
    mutable std::vector<std::pair<size_t, uint32_t>> m_stack;
};

// The containment tree's build. The contours are known from the start, so
// everything a relation reads is kept per contour (by its place in the
// output's list) and each node's children are kept in order beside the
// node links (a sibling moved elsewhere leaves a gap, so the others keep
// their places). A walk along siblings asks the relation only of those
// whose box meets the new contour's: every other sibling is apart
// (relation 0), so the first sibling that relates is the one a walk asking
// every sibling finds.
//
// Where a new contour takes the place of a sibling found inside it, only
// the siblings after it whose boxes meet its box can belong below it: each
// is asked once, against it alone, and goes below it when inside (the
// contours below were its siblings, so apart from it). The others keep
// their places. Every contour an insertion asks about has a box meeting
// the new one's, and none is asked twice.
//
// Each insertion may take a number of steps linear in the contour count
// (kStepsPerContour); only relations that disagree with one another (each
// finding the other inside, so that contours keep displacing one another)
// take more, and those end with 8202.
class CTreeBuild {
public:
    CTreeBuild(EnginePath& output, EngineTreeNode& root) {
        for (EngineContour* contour = output.headContour; contour != nullptr; contour = contour->next) {
            m_contours.push_back(contour);
            m_boxes.push_back(contour->bounds);
            m_closed.push_back(IsClosedContour(*contour) ? 1 : 0);
        }
        const size_t count = m_contours.size();
        m_nodes.assign(count + 1, nullptr);
        m_nodes[count] = &root;
        m_parent.assign(count + 1, kDetached);
        m_position.assign(count + 1, 0);
        m_children.resize(count + 1);
        m_shapes.resize(count);
        m_startWindings.resize(count);
        m_meeting.resize(count);
    }

    int32_t Count() const { return int32_t(m_contours.size()); }
    EngineContour* Contour(int32_t k) const { return m_contours[size_t(k)]; }
    const ContourShape& ShapeAt(int32_t k) { return Shape(k); }
    // The node made for the k-th contour, once Insert was called; null before.
    EngineTreeNode* NodeAt(int32_t k) const { return m_nodes[size_t(k)]; }

    // Places the k-th contour's node, made by the caller, within `steps`.
    void Insert(int32_t k, EngineTreeNode& node, int64_t steps) {
        m_nodes[size_t(k)] = &node;
        m_stepsLeft = steps;
        InsertFrom(Count(), 0, k);
        ForgetMeetings();
    }

    // The steps the last insertion took.
    int64_t StepsTaken(int64_t steps) const { return steps - m_stepsLeft; }

private:
    static constexpr int32_t kDetached = -1;
    static constexpr int32_t kGap = -1;  // a place left by a sibling moved elsewhere
    // Shorter walks than this look at every sibling's box.
    static constexpr size_t kShortWalk = 24;

    // At most this many starts are answered from a contour's walks: 8
    // walks of four, fewer than the 12 direct queries a contour answers
    // before it makes its own index (relations mostly ask every start a
    // contour's box holds).
    static constexpr size_t kBatchedStarts = 32;
    // What StartWinding answers from walks of contour k: the windings at the
    // starts of `contours`, ascending.
    struct StartWindings {
        bool made = false;
        std::vector<int32_t> contours;
        std::vector<int16_t> windings;
    };

    // The siblings a walk may stop at, for one new contour: those whose box
    // meets its box, asked of the box tree once per contour.
    // Kept for one insertion only: every contour's list at once grows with
    // the square of the count where boxes overlap. Charged the first time
    // only, so an insertion's steps do not depend on what was forgotten.
    struct Meeting {
        bool asked = false;
        bool charged = false;
        bool known = false;
        std::vector<int32_t> contours;
    };

    void ForgetMeetings() {
        for (int32_t k : m_askedNow) {
            Meeting& meeting = m_meeting[size_t(k)];
            meeting.asked = false;
            std::vector<int32_t>().swap(meeting.contours);
        }
        m_askedNow.clear();
    }

    void Charge(int64_t steps) {
        m_stepsLeft -= steps;
        if (m_stepsLeft < 0)
            RaiseError(kErrBrokenGraph);
    }

    bool Meets(int32_t k, int32_t m) const {
        return k >= 0 && m_closed[size_t(k)] && m_closed[size_t(m)] &&
               BoundsOverlap(m_boxes[size_t(k)], m_boxes[size_t(m)]);
    }

    // RelationOfShapes, with the shared points found through the table.
    int Relation(int32_t n, int32_t m) {
        Charge(1);
        if (g_relationHook != nullptr)
            return g_relationHook(*m_contours[size_t(n)], *m_contours[size_t(m)]);
        if (!m_closed[size_t(n)] || !m_closed[size_t(m)] || !BoundsOverlap(m_boxes[size_t(n)], m_boxes[size_t(m)]))
            return 0;
        if (!m_vertices.has_value())
            m_vertices.emplace(m_contours);
        const CSharedVertices& vertices = *m_vertices;
        const ContourShape& shapeN = Shape(n);
        const ContourShape& shapeM = Shape(m);
        return RelationOfMeeting(
            shapeN, shapeM, vertices.Segments(n) == vertices.Segments(m),
            [&](auto&& visit) { vertices.ForEachShared(n, m, visit); },
            [&](const ContourShape& of, const ContourShape&) { return &of == &shapeN ? StartWinding(n, m) : StartWinding(m, n); });
    }

    // The winding of contour k at contour j's start. A contour holding the
    // starts of a few others (an outline and its holes) answers them all
    // from a walk per four, made when it is first asked; the rest ask its
    // own winding, as WindingAtStart does.
    int16_t StartWinding(int32_t k, int32_t j) {
        StartWindings& known = m_startWindings[size_t(k)];
        if (!known.made) {
            known.made = true;
            MakeStartWindings(k, known);
        }
        const auto at = std::lower_bound(known.contours.begin(), known.contours.end(), j);
        if (at != known.contours.end() && *at == j)
            return known.windings[size_t(at - known.contours.begin())];
        return WindingAtStart(Shape(k), Shape(j));
    }

    // The starts a relation may ask of contour k: those of closed contours
    // whose boxes meet its box, within its bounds (elsewhere its winding is
    // 0 at once). Only where there are a few: the contour's own index is
    // made for more.
    void MakeStartWindings(int32_t k, StartWindings& known) {
        if (!g_startWindings || !m_closed[size_t(k)])
            return;
        const EngineBounds& box = m_boxes[size_t(k)];
        FPoint points[kBatchedStarts];
        int32_t contours[kBatchedStarts];
        size_t count = 0;
        for (int32_t j = 0; j < Count(); ++j) {
            if (j == k || !Meets(j, k))
                continue;
            const FPoint start = m_contours[size_t(j)]->firstSegment->end;
            if (!(start.x >= box.minX && start.x <= box.maxX && start.y >= box.minY && start.y <= box.maxY))
                continue;
            if (count == kBatchedStarts)
                return;
            points[count] = start;
            contours[count++] = j;
        }
        if (count < 2)
            return;
        try {
            known.windings.resize(count);
            known.contours.assign(contours, contours + count);
        } catch (const std::bad_alloc&) {
            // Asked one at a time, as without the walks.
            known.windings.clear();
            known.contours.clear();
            return;
        }
        ContourWindingsAt(*m_contours[size_t(k)], points, count, known.windings.data());
    }

    const ContourShape& Shape(int32_t k) {
        std::optional<ContourShape>& shape = m_shapes[size_t(k)];
        if (!shape.has_value())
            shape.emplace(ShapeOf(*m_contours[size_t(k)]));
        return *shape;
    }

    // The contours whose boxes meet k's, from the box tree; false where k's
    // box is not finite.
    const Meeting& MeetingOf(int32_t k) {
        Meeting& meeting = m_meeting[size_t(k)];
        if (!meeting.asked) {
            meeting.asked = true;
            // Made on the first long walk: most trees never have one.
            if (!m_boxTree.has_value())
                m_boxTree.emplace(m_boxes, m_closed);
            m_askedNow.push_back(k);
            meeting.known = m_boxTree->Meeting(k, meeting.contours);
            if (!meeting.charged) {
                meeting.charged = true;
                Charge(int64_t(meeting.contours.size()));
            }
        }
        return meeting;
    }

    // The last sibling of `parent`'s list, -1 for none; gaps at the end go.
    int32_t LastChild(int32_t parent) {
        std::vector<int32_t>& list = m_children[size_t(parent)];
        while (!list.empty() && list.back() == kGap)
            list.pop_back();
        return list.empty() ? -1 : list.back();
    }

    void Append(int32_t parent, int32_t child) {
        const int32_t last = LastChild(parent);
        std::vector<int32_t>& list = m_children[size_t(parent)];
        EngineTreeNode& node = *m_nodes[size_t(child)];
        EngineTreeNode& parentNode = *m_nodes[size_t(parent)];
        node.parent = &parentNode;
        node.nextSibling = nullptr;
        if (last < 0) {
            parentNode.firstChild = &node;
            node.previousSibling = nullptr;
        } else {
            EngineTreeNode& lastNode = *m_nodes[size_t(last)];
            lastNode.nextSibling = &node;
            node.previousSibling = &lastNode;
        }
        m_parent[size_t(child)] = parent;
        m_position[size_t(child)] = uint32_t(list.size());
        list.push_back(child);
    }

    // Takes a placed node out of its sibling list, leaving a gap.
    void Detach(int32_t k) {
        const int32_t parent = m_parent[size_t(k)];
        EngineTreeNode& node = *m_nodes[size_t(k)];
        if (node.previousSibling != nullptr)
            node.previousSibling->nextSibling = node.nextSibling;
        else
            node.parent->firstChild = node.nextSibling;
        if (node.nextSibling != nullptr)
            node.nextSibling->previousSibling = node.previousSibling;
        node.parent = node.previousSibling = node.nextSibling = nullptr;
        m_children[size_t(parent)][m_position[size_t(k)]] = kGap;
        m_parent[size_t(k)] = kDetached;
        LastChild(parent);
    }

    // m (not placed) takes the place of the sibling at `position` of
    // `parent`'s list, which goes below m; then the siblings after it whose
    // boxes meet m's are asked against m.
    void TakePlace(int32_t parent, uint32_t position, int32_t m) {
        std::vector<uint32_t> followers;
        for (;;) {
            std::vector<int32_t>& list = m_children[size_t(parent)];
            const int32_t n = list[position];
            EngineTreeNode& nNode = *m_nodes[size_t(n)];
            EngineTreeNode& mNode = *m_nodes[size_t(m)];
            list[position] = m;
            mNode.parent = nNode.parent;
            mNode.previousSibling = nNode.previousSibling;
            mNode.nextSibling = nNode.nextSibling;
            if (nNode.previousSibling != nullptr)
                nNode.previousSibling->nextSibling = &mNode;
            else
                nNode.parent->firstChild = &mNode;
            if (nNode.nextSibling != nullptr)
                nNode.nextSibling->previousSibling = &mNode;
            m_parent[size_t(m)] = parent;
            m_position[size_t(m)] = position;
            nNode.parent = nullptr;
            nNode.previousSibling = nNode.nextSibling = nullptr;
            m_parent[size_t(n)] = kDetached;
            Append(m, n);
            // The siblings after m that may belong below it, in order.
            const size_t length = list.size();
            if (!m_closed[size_t(m)] || position + 1 >= length)
                return;
            const Meeting* meeting = nullptr;
            if (length - position - 1 > kShortWalk) {
                meeting = &MeetingOf(m);
                if (!meeting->known || meeting->contours.size() >= length - position - 1)
                    meeting = nullptr;
            }
            followers.clear();
            if (meeting != nullptr) {
                Charge(int64_t(meeting->contours.size()));
                for (int32_t k : meeting->contours)
                    if (m_parent[size_t(k)] == parent && m_position[size_t(k)] > position)
                        followers.push_back(m_position[size_t(k)]);
                std::sort(followers.begin(), followers.end());
            } else {
                Charge(int64_t(length - position - 1));
                for (size_t p = position + 1; p < length; ++p)
                    if (Meets(list[p], m))
                        followers.push_back(uint32_t(p));
            }
            int32_t around = kDetached;
            for (uint32_t p : followers) {
                const int32_t s = p < list.size() ? list[p] : kGap;
                if (s == kGap)
                    continue;
                const int r = Relation(m, s);
                if (r == 1 || r == 6 || r == 7) {
                    if (r == 7)
                        mNode.touched = 1;
                    Detach(s);
                    Append(m, s);
                } else if (r == 3 || r == 4 || r == 5) {
                    around = s;
                    break;
                }
            }
            if (around == kDetached)
                return;
            // m inside a later sibling (relations that disagree: that
            // sibling was apart from what m holds): it takes m's place and
            // goes on from there.
            Detach(around);
            m = around;
        }
    }

    // The walk of one insertion, from the sibling at `position` of
    // `parent`'s list on.
    void InsertFrom(int32_t parent, uint32_t position, int32_t m) {
        // The places of the contours whose boxes meet m's, by parent and
        // position, made at the first long list: nothing moves while m
        // walks, so each level finds its candidates by a search.
        std::vector<std::pair<int32_t, uint32_t>> places;
        bool placesMade = false;
        for (;;) {
            const std::vector<int32_t>& list = m_children[size_t(parent)];
            const uint32_t length = uint32_t(list.size());
            const bool sorted = LongWalk(parent, position, m, places, placesMade);
            auto candidate = places.cend();
            if (sorted) {
                Charge(1);
                candidate = std::lower_bound(places.cbegin(), places.cend(), std::make_pair(parent, position));
            }
            for (;;) {
                uint32_t found = length;
                if (sorted) {
                    Charge(1);
                    if (candidate != places.cend() && candidate->first == parent)
                        found = (candidate++)->second;
                } else if (m_closed[size_t(m)]) {
                    for (found = position; found < length && !Meets(list[found], m); ++found) {
                    }
                    // Every sibling box read is a step.
                    Charge(int64_t((found < length ? found + 1 : length) - position));
                }
                if (found == length) {
                    Append(parent, m);
                    return;
                }
                const int32_t n = list[found];
                const int r = Relation(n, m);
                if (r == 0 || r == 2) {
                    if (found + 1 == length) {
                        Append(parent, m);
                        return;
                    }
                    position = found + 1;
                    continue;
                }
                if (r == 1 || r == 6 || r == 7) {
                    if (r == 7)
                        m_nodes[size_t(n)]->touched = 1;
                    if (LastChild(n) < 0) {
                        Append(n, m);
                        return;
                    }
                    parent = n;
                    position = 0;
                    break;
                }
                // r 3, 4 or 5: n inside m. m takes n's place, n goes below it.
                TakePlace(parent, found, m);
                return;
            }
        }
    }

    // Whether the walk along `parent`'s list from `position` takes its
    // candidates from `places` (made on first use) instead of reading
    // every sibling's box: for long lists, where m's box is finite.
    bool LongWalk(int32_t parent, uint32_t position, int32_t m, std::vector<std::pair<int32_t, uint32_t>>& places,
                  bool& placesMade) {
        if (!m_closed[size_t(m)] || m_children[size_t(parent)].size() - position <= kShortWalk)
            return false;
        const Meeting& meeting = MeetingOf(m);
        if (!meeting.known)
            return false;
        if (!placesMade) {
            placesMade = true;
            Charge(int64_t(meeting.contours.size()));
            places.reserve(meeting.contours.size());
            for (int32_t k : meeting.contours)
                if (m_parent[size_t(k)] != kDetached)
                    places.emplace_back(m_parent[size_t(k)], m_position[size_t(k)]);
            std::sort(places.begin(), places.end());
        }
        return true;
    }

    std::vector<EngineContour*> m_contours;
    std::vector<EngineBounds> m_boxes;
    std::vector<uint8_t> m_closed;
    // By contour, and the root last.
    std::vector<EngineTreeNode*> m_nodes;
    std::vector<int32_t> m_parent;
    std::vector<uint32_t> m_position;
    std::vector<std::vector<int32_t>> m_children;
    std::vector<std::optional<ContourShape>> m_shapes;
    std::vector<StartWindings> m_startWindings;
    std::vector<Meeting> m_meeting;  // by contour
    std::vector<int32_t> m_askedNow;  // the meetings this insertion asked
    std::optional<CBoxTree> m_boxTree;
    std::optional<CSharedVertices> m_vertices;
    int64_t m_stepsLeft = 0;
};
}  // namespace

int ContourRelation(const EngineContour& a, const EngineContour& b) {
    if (!IsClosedContour(a) || !IsClosedContour(b) || !BoundsOverlap(a.bounds, b.bounds))
        return 0;
    return RelationOfShapes(ShapeOf(a), ShapeOf(b));
}

namespace {

// The winding of the face a contour bounds, from its segments and its own
// winding index.
int16_t FaceWindingFrom(const EngineContour& contour, const CContourWinding& own, const CWindingIndex& split) {
    // A sample confirmed with clear ways to both of its points first; then,
    // as where the face is narrow everywhere, any sample. Most contours
    // settle at their first segment, so the cubics are made one at a time.
    for (const bool clearOnly : {true, false}) {
        int16_t w = 0;
        FPoint before = contour.firstSegment->end;
        for (const EngineSegment* s = contour.firstSegment->next; s != nullptr; before = s->end, s = s->next) {
            const EngineCubic cubic = CubicOf(before, *s);
            FPoint ones[2], twos[2];
            bool placed[2];
            SidePoints(cubic, 0.5f, {kFaceOffset, kConfirmOffset}, ones, twos, placed);
            if (!placed[0])
                continue;
            const FPoint two = twos[0], confirm = twos[1];
            const bool confirmPlaced = placed[1];
            // The contour's own windings at both samples in one walk.
            int16_t own1 = 0, ownConfirm = 0;
            if (confirmPlaced)
                own.Windings(two, confirm, own1, ownConfirm);
            else
                own1 = own.Winding(two.x, two.y);
            if (own1 != 1)
                continue;
            // A sample counts where no other segment lies between the middle
            // of the cubic and it: one beyond judges a neighbouring face (a
            // hole within 0.01 of its outline read as outside, and the
            // outline, taken for mixed, was dropped). Where the confirming
            // sample will be asked too, both ways are cleared in one walk.
            const bool confirmAsked = confirmPlaced && ownConfirm == 1;
            double clear[2] = {1, 1};
            if (clearOnly && confirmAsked && g_clearancePairs)
                SideClearances(cubic, split, 0.5f, {kFaceOffset, kConfirmOffset}, kOwnPointReach, clear);
            else if (clearOnly)
                clear[0] = SideClearance(cubic, split, 0.5f, kFaceOffset, kOwnPointReach, true);
            if (!(clear[0] >= 1))
                continue;
            if (!g_clearancePairs) {
                w = split.Winding(two.x, two.y);
                if (confirmAsked && clearOnly)
                    clear[1] = SideClearance(cubic, split, 0.5f, kConfirmOffset, kOwnPointReach, true);
                if (confirmAsked && clear[1] >= 1 && split.Winding(confirm.x, confirm.y) == w)
                    return w;
                continue;
            }
            // Both samples are known to be asked before either: one walk.
            if (!(confirmAsked && clear[1] >= 1)) {
                w = split.Winding(two.x, two.y);
                continue;
            }
            int16_t wConfirm = 0;
            split.Windings(two, confirm, w, wConfirm);
            if (wConfirm == w)
                return w;
        }
        if (!clearOnly)
            return w;
    }
    return 0;
}

}  // namespace

void SetFaceClearancePairs(bool enabled) { g_clearancePairs = enabled; }

void SetStartWindingWalks(bool enabled) { g_startWindings = enabled; }

int16_t FaceWinding(const EngineContour& contour, const CWindingIndex& split) {
    return FaceWindingFrom(contour, CContourWinding(contour), split);
}

EngineTreeNode* BuildContainmentTree(const CWindingIndex& split, EnginePath& output) {
    EngineRebuildState& state = State();
    state.tree = nullptr;
    state.liveNodes = 0;
    EngineTreeNode* root = NewNode(nullptr);
    state.tree = root;
    CTreeBuild build(output, *root);
    const int64_t steps = kStepsPerContour * (int64_t(build.Count()) + 4);
    int32_t made = 0;
    try {
        for (int32_t k = 0; k < build.Count(); ++k) {
            EngineTreeNode* node = NewNode(build.Contour(k));
            made = k + 1;
            build.Insert(k, *node, steps);
            g_mostTreeSteps = std::max(g_mostTreeSteps, build.StepsTaken(steps));
            // The tree made the contour's winding index already.
            const ContourShape& shape = build.ShapeAt(k);
            node->winding = FaceWindingFrom(*shape.contour, *shape.winding, split);
        }
    } catch (...) {
        // A failed insertion may leave nodes out of the tree (the one being
        // placed, or one between two places): every node made goes back.
        state.tree = nullptr;
        try {
            for (int32_t k = 0; k < made; ++k)
                FreeNode(build.NodeAt(k));
            FreeNode(root);
        } catch (const EZelErr&) {
            // A damaged node stays in the arena until DisposeAll.
        }
        state.liveNodes = 0;
        throw;
    }
    return root;
}

void SetRelationHook(RelationHook hook) { g_relationHook = hook; }

int64_t MostTreeSteps() { return g_mostTreeSteps; }

void ResetMostTreeSteps() { g_mostTreeSteps = 0; }

void AssignGroups(EnginePath& output, EngineTreeNode* first, int mode, int32_t touchPolicy, bool parentInside,
                  int32_t parentGroup, const CWindingIndex& split) {
    for (EngineTreeNode* node = first; node != nullptr; node = node->nextSibling) {
        bool inside = IsInside(node->winding, mode);
        if (touchPolicy == kTouchFollowParent && node->touched && inside != parentInside &&
            IsMixedInside(*node->contour, split, mode))
            inside = parentInside;
        const bool keep = (touchPolicy != kTouchDrop || !node->touched) && inside != parentInside;
        int32_t group = parentGroup;
        if (keep && inside) {
            group = ++State().groupCounter;
            node->contour->group = group;
        } else if (keep) {
            ReverseContour(*node->contour);
            node->contour->group = parentGroup;
        } else {
            node->contour->group = kRemovedGroup;
            inside = parentInside;
        }
        AssignGroups(output, node->firstChild, mode, touchPolicy, inside, group, split);
    }
}

void RemoveUngrouped(EnginePath& output) {
    EngineContour** link = &output.headContour;
    while (*link != nullptr) {
        EngineContour* contour = *link;
        if (contour->group != kRemovedGroup) {
            link = &contour->next;
            continue;
        }
        *link = contour->next;
        --output.contourCount;
        FreeContourRecords(contour);
    }
}

void FreeTree() noexcept {
    EngineRebuildState& state = State();
    EngineTreeNode* root = state.tree;
    state.tree = nullptr;
    try {
        FreeNodes(root);
    } catch (const EZelErr&) {
        // A damaged tree stays in the arena until DisposeAll.
    }
    state.liveNodes = 0;
}

void SortByGroup(EnginePath& path) {
    std::vector<EngineContour*> contours;
    for (EngineContour* contour = path.headContour; contour != nullptr; contour = contour->next)
        contours.push_back(contour);
    std::stable_sort(contours.begin(), contours.end(),
                     [](const EngineContour* a, const EngineContour* b) { return a->group < b->group; });
    EngineContour* next = nullptr;
    for (auto it = contours.rbegin(); it != contours.rend(); ++it) {
        (*it)->next = next;
        next = *it;
    }
    path.headContour = next;
}

}  // namespace UPathEngine
