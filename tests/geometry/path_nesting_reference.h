#pragma once

// The containment tree built the plain way, as the rebuild built it before
// the tree build kept per-contour data and passed over siblings by their
// boxes: every insertion walks the siblings one by one asking the relation
// (made afresh from both contours each time), each append walks to the last
// sibling, and a node found inside the new one re-places every later
// sibling. Nodes live in the
// builder, not in the engine's arenas, so the engine's own tree can be built
// beside it from the same output and the two compared node for node.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "geometry/path_arena.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_faces.h"
#include "geometry/path_graph.h"
#include "geometry/path_winding.h"

namespace path_reference {

using namespace UPathEngine;

// The relation of two contours as the plain build asked it: both contours'
// cubics made and b's ends sorted on every call, each vertex of a looked up
// among them; and the face winding of a contour from all its cubics.
namespace plain_relation {

inline int Cross(double ux, double uy, double vx, double vy) {
    const double v = vx * uy - ux * vy;
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

inline bool IsClosedContour(const EngineContour& contour) {
    return contour.segmentCount >= 2 && IsSamePoint(contour.lastSegment->end, contour.firstSegment->end);
}

inline bool BoundsOverlap(const EngineBounds& a, const EngineBounds& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

inline std::vector<EngineCubic> Cubics(const EngineContour& contour) {
    std::vector<EngineCubic> cubics;
    FPoint before = contour.firstSegment->end;
    for (const EngineSegment* s = contour.firstSegment->next; s != nullptr; s = s->next) {
        EngineCubic cubic = {before, s->control1, s->control2, s->end};
        CanonicalLine(cubic);
        cubics.push_back(cubic);
        before = s->end;
    }
    return cubics;
}

inline EngineCubic Reversed(const EngineCubic& c) { return {c.p3, c.c2, c.c1, c.p0}; }

inline uint64_t PointKey(FPoint p) {
    uint32_t x, y;
    std::memcpy(&x, &p.x, 4);
    std::memcpy(&y, &p.y, 4);
    if (p.x == 0.0f)
        x = 0;
    if (p.y == 0.0f)
        y = 0;
    return (uint64_t(x) << 32) | y;
}

inline bool VertexSideTest(const EngineCubic& arriving, const EngineCubic& leaving, const EngineCubic& tested) {
    const FPoint v = arriving.p3;
    double radius = std::max({HalfPerimeter(arriving), HalfPerimeter(leaving), HalfPerimeter(tested)}) / 5;
    radius = std::max(radius, 4 * kEngineEpsilon);
    const bool alongArriving = SameCubic(tested, arriving);
    const bool alongLeaving = SameCubic(tested, leaving);
    int sA = 0, sB = 0;
    bool convex = false;
    for (int pass = 0; pass < 8; ++pass, radius *= 2) {
        const FPoint pa = ProbePoint(arriving, radius);
        const FPoint po = ProbePoint(leaving, radius);
        const FPoint pt = ProbePoint(tested, radius);
        const double ax = double(v.x) - pa.x, ay = double(v.y) - pa.y;
        const double ox = double(po.x) - v.x, oy = double(po.y) - v.y;
        const double tx = double(pt.x) - v.x, ty = double(pt.y) - v.y;
        convex = Cross(ax, ay, ox, oy) == 1;
        sA = alongArriving ? 0 : Cross(ax, ay, tx, ty);
        sB = alongLeaving ? 0 : Cross(ox, oy, tx, ty);
        if (sA != 0 && sB != 0)
            break;
    }
    return convex ? (sA == 1 && sB == 1) : (sA == 1 || sB == 1);
}

// A segment that stays at one point has no direction: corners read the
// nearest segments on either side that have one.
inline bool IsPointSegment(const EngineCubic& c) {
    return IsSamePoint(c.p0, c.p3) && IsSamePoint(c.c1, c.p0) && IsSamePoint(c.c2, c.p0);
}

// The arriving and leaving segments of the corner at the end of segment i.
inline std::pair<size_t, size_t> CornerAt(const std::vector<EngineCubic>& cubics, size_t i) {
    const size_t n = cubics.size();
    size_t arriving = i, leaving = (i + 1) % n;
    while (IsPointSegment(cubics[arriving]) && (arriving + n - 1) % n != i)
        arriving = (arriving + n - 1) % n;
    while (IsPointSegment(cubics[leaving]) && (leaving + 1) % n != (i + 1) % n)
        leaving = (leaving + 1) % n;
    return {arriving, leaving};
}

inline size_t VisitsOf(const std::vector<EngineCubic>& cubics, FPoint vertex) {
    size_t visits = 0;
    for (const EngineCubic& cubic : cubics)
        visits += IsSamePoint(cubic.p3, vertex) && !IsPointSegment(cubic) ? 1 : 0;
    return visits;
}

inline bool SharesEdge(const std::vector<EngineCubic>& ca, std::pair<size_t, size_t> a, const std::vector<EngineCubic>& cb,
                       std::pair<size_t, size_t> b) {
    const EngineCubic& aIn = ca[a.first];
    const EngineCubic& aOut = ca[a.second];
    const EngineCubic& bIn = cb[b.first];
    const EngineCubic& bOut = cb[b.second];
    return SameCubic(aIn, bIn) || SameCubic(aIn, bOut) || SameCubic(aOut, bIn) || SameCubic(aOut, bOut);
}

// 0 or 2 apart, 1 or 6 b inside a (or the same), 7 b inside a touching it,
// 4 or 5 a inside b, 3 crossing.
inline int Relation(const EngineContour& a, const EngineContour& b) {
    if (!IsClosedContour(a) || !IsClosedContour(b) || !plain_relation::BoundsOverlap(a.bounds, b.bounds))
        return 0;
    const std::vector<EngineCubic> ca = Cubics(a);
    const std::vector<EngineCubic> cb = Cubics(b);
    std::vector<std::pair<uint64_t, size_t>> endsOfB;
    for (size_t j = 0; j < cb.size(); ++j)
        endsOfB.emplace_back(PointKey(cb[j].p3), j);
    std::sort(endsOfB.begin(), endsOfB.end());
    bool aInside = false, bInside = false, shared = false, allSame = ca.size() == cb.size();
    for (size_t i = 0; i < ca.size(); ++i) {
        const uint64_t key = PointKey(ca[i].p3);
        const auto first = std::lower_bound(endsOfB.begin(), endsOfB.end(), std::make_pair(key, size_t(0)));
        auto last = first;
        while (last != endsOfB.end() && last->first == key)
            ++last;
        const bool bOnce = last - first == 1;
        for (auto found = first; found != last; ++found) {
            shared = true;
            const size_t j = found->second;
            const auto cornerA = CornerAt(ca, i), cornerB = CornerAt(cb, j);
            if (!bOnce && VisitsOf(ca, ca[i].p3) > 1 && VisitsOf(cb, ca[i].p3) > 1 &&
                !SharesEdge(ca, cornerA, cb, cornerB))
                continue;
            const EngineCubic& aIn = ca[cornerA.first];
            const EngineCubic aOut = Reversed(ca[cornerA.second]);
            const EngineCubic& bIn = cb[cornerB.first];
            const EngineCubic bOut = Reversed(cb[cornerB.second]);
            if (VertexSideTest(aIn, aOut, bIn) || VertexSideTest(aIn, aOut, bOut))
                bInside = true;
            if (VertexSideTest(bIn, bOut, aIn) || VertexSideTest(bIn, bOut, aOut))
                aInside = true;
            const bool sameIn = SameCubic(aIn, bIn) || SameCubic(aIn, bOut);
            const bool sameOut = SameCubic(aOut, bOut) || SameCubic(aOut, bIn);
            allSame = allSame && sameIn && sameOut;
        }
    }
    if (shared) {
        if (aInside && bInside)
            return 3;
        if (aInside)
            return 5;
        if (bInside)
            return 7;
        return allSame ? 1 : 2;
    }
    const FPoint startA = a.firstSegment->end;
    const FPoint startB = b.firstSegment->end;
    if (ContourWinding(b, startA.x, startA.y) != 0)
        return 4;
    if (ContourWinding(a, startB.x, startB.y) != 0)
        return 6;
    return 0;
}

// The face winding as the build asked it before the cubics were made one at
// a time: every cubic of the contour made first, then sampled in order.
inline int16_t FaceWinding(const EngineContour& contour, const CWindingIndex& split) {
    constexpr float kFaceOffset = kFaceSampleOffset;
    constexpr float kConfirmOffset = float(10 * kEngineEpsilon);
    const auto clearInside = [&](const EngineCubic& cubic, float offset) {
        return SideClearance(cubic, split, 0.5f, offset, kOwnPointReach, true) >= 1;
    };
    const std::vector<EngineCubic> cubics = Cubics(contour);
    const CContourWinding own(contour);
    for (const bool clearOnly : {true, false}) {
        int16_t w = 0;
        for (const EngineCubic& cubic : cubics) {
            FPoint one, two, confirmOne, confirm;
            if (!SidePoints(cubic, one, two, 0.5f, kFaceOffset))
                continue;
            const bool confirmPlaced = SidePoints(cubic, confirmOne, confirm, 0.5f, kConfirmOffset);
            int16_t own1 = 0, ownConfirm = 0;
            if (confirmPlaced)
                own.Windings(two, confirm, own1, ownConfirm);
            else
                own1 = own.Winding(two.x, two.y);
            if (own1 != 1 || (clearOnly && !clearInside(cubic, kFaceOffset)))
                continue;
            w = split.Winding(two.x, two.y);
            if (confirmPlaced && ownConfirm == 1 && (!clearOnly || clearInside(cubic, kConfirmOffset)) &&
                split.Winding(confirm.x, confirm.y) == w)
                return w;
        }
        if (!clearOnly)
            return w;
    }
    return 0;
}

}  // namespace plain_relation

class CPlainContainmentTree {
public:
    // Every sibling is asked in turn; no step limit.
    CPlainContainmentTree(const CWindingIndex& split, EnginePath& output) {
        EngineTreeNode* root = NewNode(nullptr);
        for (EngineContour* contour = output.headContour; contour != nullptr; contour = contour->next) {
            EngineTreeNode* node = NewNode(contour);
            if (root->firstChild == nullptr)
                AppendChild(*root, *node);
            else
                TreeInsert(root->firstChild, *node);
            node->winding = plain_relation::FaceWinding(*contour, split);
        }
    }
    CPlainContainmentTree(const CPlainContainmentTree&) = delete;
    CPlainContainmentTree& operator=(const CPlainContainmentTree&) = delete;

    const EngineTreeNode& Root() const { return m_nodes.front(); }
    // The relations asked, for the benchmark's counters.
    int64_t Relations() const { return m_relations; }
    int64_t RelationsOfMeetingBoxes() const { return m_boxesMeeting; }

private:
    EngineTreeNode* NewNode(EngineContour* contour) {
        m_nodes.push_back({nullptr, nullptr, nullptr, nullptr, contour, 0, 0});
        return &m_nodes.back();
    }

    static void AppendChild(EngineTreeNode& parent, EngineTreeNode& child) {
        child.parent = &parent;
        child.nextSibling = nullptr;
        EngineTreeNode* last = parent.firstChild;
        if (last == nullptr) {
            parent.firstChild = &child;
            child.previousSibling = nullptr;
            return;
        }
        while (last->nextSibling != nullptr)
            last = last->nextSibling;
        last->nextSibling = &child;
        child.previousSibling = last;
    }

    static void Unlink(EngineTreeNode& s) {
        if (s.previousSibling != nullptr)
            s.previousSibling->nextSibling = s.nextSibling;
        else
            s.parent->firstChild = s.nextSibling;
        if (s.nextSibling != nullptr)
            s.nextSibling->previousSibling = s.previousSibling;
        s.parent = s.previousSibling = s.nextSibling = nullptr;
    }

    int Relation(const EngineTreeNode& n, const EngineTreeNode& m) {
        ++m_relations;
        if (plain_relation::BoundsOverlap(n.contour->bounds, m.contour->bounds))
            ++m_boxesMeeting;
        return plain_relation::Relation(*n.contour, *m.contour);
    }

    // m takes n's place among its siblings and n goes below m; then each
    // sibling after m is asked against m alone: one inside goes below m,
    // one around m takes m's place in turn.
    void TakePlace(EngineTreeNode* n, EngineTreeNode& m) {
        m.parent = n->parent;
        m.previousSibling = n->previousSibling;
        m.nextSibling = n->nextSibling;
        if (n->previousSibling != nullptr)
            n->previousSibling->nextSibling = &m;
        else
            n->parent->firstChild = &m;
        if (n->nextSibling != nullptr)
            n->nextSibling->previousSibling = &m;
        n->parent = n->previousSibling = n->nextSibling = nullptr;
        AppendChild(m, *n);
        for (EngineTreeNode* s = m.nextSibling; s != nullptr;) {
            EngineTreeNode* next = s->nextSibling;
            const int r = Relation(m, *s);
            if (r == 1 || r == 6 || r == 7) {
                if (r == 7)
                    m.touched = 1;
                Unlink(*s);
                AppendChild(m, *s);
            } else if (r == 3 || r == 4 || r == 5) {
                Unlink(*s);
                TakePlace(&m, *s);
                return;
            }
            s = next;
        }
    }

    void TreeInsert(EngineTreeNode* n, EngineTreeNode& m) {
        for (;;) {
            const int r = n->contour == nullptr ? 6 : Relation(*n, m);
            if (r == 0 || r == 2) {
                if (n->nextSibling == nullptr) {
                    AppendChild(*n->parent, m);
                    return;
                }
                n = n->nextSibling;
            } else if (r == 1 || r == 6 || r == 7) {
                if (r == 7)
                    n->touched = 1;
                if (n->firstChild == nullptr) {
                    AppendChild(*n, m);
                    return;
                }
                n = n->firstChild;
            } else {
                TakePlace(n, m);
                return;
            }
        }
    }

    std::deque<EngineTreeNode> m_nodes;
    int64_t m_relations = 0;
    int64_t m_boxesMeeting = 0;
};

// The faces a rebuild nests, for building trees beside each other: the
// rebuild's steps up to the tree. Null when the source has no edge.
inline EnginePath* FacesOf(EnginePath* source, int mode, EnginePath*& split) {
    EngineGraph* graph = BuildGraph(source);
    if (graph == nullptr)
        return nullptr;
    SplitAtIntersections(*graph, 1);
    DropPoints(*graph);
    split = PathFromGraph(*graph);
    ClassifyEdges(*graph, mode, CWindingIndex(split));
    EnginePath* output = WalkFaces(*graph);
    DropOpenContours(*output);
    OrientContours(*output);
    FreeGraph();
    return output;
}

}  // namespace path_reference
