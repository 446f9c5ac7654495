#include "geometry/path_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_boolean.h"
#include "geometry/path_boolean.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_winding.h"

namespace UPathEngine {
namespace {

constexpr double kMinProbeRadius = 4 * kEngineEpsilon;
constexpr int kSidePasses = 8;
constexpr float kFaceOffset = float(2 * kEngineEpsilon);
constexpr float kConfirmOffset = float(10 * kEngineEpsilon);
constexpr float kMinFaceOffset = float(kEngineEpsilon / 2);
constexpr int32_t kRemovedGroup = INT32_MIN;

EngineRebuildState& State() { return GetRebuildState(); }

int Cross(double ux, double uy, double vx, double vy) {
    const double v = vx * uy - ux * vy;
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

bool IsClosedContour(const EngineContour& contour) {
    return contour.segmentCount >= 2 && IsSamePoint(contour.lastSegment->end, contour.firstSegment->end);
}

bool BoundsOverlap(const EngineBounds& a, const EngineBounds& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// A contour's segments as cubics, in order.
std::vector<EngineCubic> Cubics(const EngineContour& contour) {
    std::vector<EngineCubic> cubics;
    cubics.reserve(size_t(contour.segmentCount));
    FPoint before = contour.firstSegment->end;
    for (const EngineSegment* s = contour.firstSegment->next; s != nullptr; s = s->next) {
        EngineCubic cubic = {before, s->control1, s->control2, s->end};
        CanonicalLine(cubic);
        cubics.push_back(cubic);
        before = s->end;
    }
    return cubics;
}

EngineCubic Reversed(const EngineCubic& c) { return {c.p3, c.c2, c.c1, c.p0}; }

uint64_t PointKey(FPoint p);

// What the relation test reads of a contour: its segments, and the segment
// ending at each vertex sorted by point. A contour may pass one point more
// than once: every pair of visits makes a pair of corners. Sorted by point,
// what the test finds for one point does not depend on the order of its
// visits.
struct ContourShape {
    std::vector<EngineCubic> cubics;
    std::vector<std::pair<uint64_t, size_t>> ends;
};

void SortEnds(ContourShape& shape) {
    shape.ends.reserve(shape.cubics.size());
    for (size_t j = 0; j < shape.cubics.size(); ++j)
        shape.ends.emplace_back(PointKey(shape.cubics[j].p3), j);
    std::sort(shape.ends.begin(), shape.ends.end());
}

ContourShape ShapeOf(const EngineContour& contour) {
    ContourShape shape;
    shape.cubics = Cubics(contour);
    SortEnds(shape);
    return shape;
}

int16_t FaceWindingOf(const EngineContour& contour, const std::vector<EngineCubic>& cubics,
                      const CWindingIndex& split);

int ShapeRelation(const EngineContour& a, const ContourShape& shapeA, const EngineContour& b,
                  const ContourShape& shapeB);

// The shapes of the contours a tree is built of, each made once: a contour
// is tested against every node on its way down, and a node against every
// contour that passes it.
class CShapeCache {
public:
    int Relation(const EngineContour& a, const EngineContour& b) {
        if (!IsClosedContour(a) || !IsClosedContour(b) || !BoundsOverlap(a.bounds, b.bounds))
            return 0;
        const ContourShape& shapeA = Of(a);
        ContourShape& shapeB = Of(b);
        if (shapeB.ends.empty())
            SortEnds(shapeB);
        return ShapeRelation(a, shapeA, b, shapeB);
    }
    const std::vector<EngineCubic>& CubicsOf(const EngineContour& contour) { return Of(contour).cubics; }

private:
    // The ends are sorted when the contour is first tested as b.
    ContourShape& Of(const EngineContour& contour) {
        auto found = m_shapes.find(&contour);
        if (found == m_shapes.end())
            found = m_shapes.emplace(&contour, ContourShape{Cubics(contour), {}}).first;
        return found->second;
    }
    std::unordered_map<const EngineContour*, ContourShape> m_shapes;
};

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
    double radius = std::max({HalfPerimeter(arriving), HalfPerimeter(leaving), HalfPerimeter(tested)}) / 5;
    radius = std::max(radius, kMinProbeRadius);
    const bool alongArriving = SameCubic(tested, arriving);
    const bool alongLeaving = SameCubic(tested, leaving);
    int sA = 0, sB = 0;
    bool convex = false;
    for (int pass = 0; pass < kSidePasses; ++pass, radius *= 2) {
        const FPoint pa = ProbePoint(arriving, radius);
        const FPoint po = ProbePoint(leaving, radius);
        const FPoint pt = ProbePoint(tested, radius);
        const double ax = double(v.x) - pa.x, ay = double(v.y) - pa.y;  // V - pa
        const double ox = double(po.x) - v.x, oy = double(po.y) - v.y;  // po - V
        const double tx = double(pt.x) - v.x, ty = double(pt.y) - v.y;  // pt - V
        convex = Cross(ax, ay, ox, oy) == 1;
        sA = alongArriving ? 0 : Cross(ax, ay, tx, ty);
        sB = alongLeaving ? 0 : Cross(ox, oy, tx, ty);
        if (sA != 0 && sB != 0)
            break;
    }
    return convex ? (sA == 1 && sB == 1) : (sA == 1 || sB == 1);
}

// No other segment lies between the middle of the cubic and its inner
// side point at `offset`: a sample beyond one judges a neighbouring face (a
// hole within 0.01 of its outline read as outside, and the outline, taken
// for mixed, was dropped).
bool IsClearInside(const EngineCubic& cubic, const CWindingIndex& split, float offset) {
    return SideClearance(cubic, split, 0.5f, offset, kOwnPointReach, true) >= 1;
}

// The segments of a contour arriving at and leaving each vertex, by index.
struct Corner {
    size_t arriving;
    size_t leaving;
};

// A sample whose way from the edge another edge crosses is taken again
// inside the gap, at half the distance to that edge, or not at all where
// the gap is narrower than twice the smallest side offset.
bool SamplesInside(const EngineContour& contour, const CWindingIndex& split, int mode, bool& sawInside,
                   bool& sawOutside) {
    const CContourWinding own(contour);
    for (const EngineCubic& cubic : Cubics(contour)) {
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
    }
    return sawInside && sawOutside;
}

bool IsMixedInside(const EngineContour& contour, const CWindingIndex& split, int mode) {
    bool sawInside = false, sawOutside = false;
    return SamplesInside(contour, split, mode, sawInside, sawOutside);
}

EngineTreeNode* NewNode(EngineContour* contour) {
    EngineTreeNode* node = NewRecord<EngineTreeNode>();
    *node = {nullptr, nullptr, nullptr, nullptr, contour, 0, 0};
    ++State().liveNodes;
    return node;
}

void AppendChild(EngineTreeNode& parent, EngineTreeNode& child) {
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

// Where m goes, starting at n: past n among its siblings while apart, into
// n's children while inside, around n when n lies inside m.
void TreeInsert(EngineTreeNode* n, EngineTreeNode& m, int64_t& stepsLeft, CShapeCache& shapes) {
    for (;;) {
        if (--stepsLeft < 0)
            RaiseError(kErrBrokenGraph);
        const int r = n->contour == nullptr ? 6 : shapes.Relation(*n->contour, *m.contour);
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
            // r 4 or 5: n inside m. m takes n's place, n goes below it, and
            // the siblings after n are placed again from m.
            EngineTreeNode* parent = n->parent;
            std::vector<EngineTreeNode*> followers;
            for (EngineTreeNode* s = n->nextSibling; s != nullptr; s = s->nextSibling)
                followers.push_back(s);
            m.parent = parent;
            m.previousSibling = n->previousSibling;
            m.nextSibling = nullptr;
            if (n->previousSibling != nullptr)
                n->previousSibling->nextSibling = &m;
            else
                parent->firstChild = &m;
            n->parent = nullptr;
            n->previousSibling = n->nextSibling = nullptr;
            AppendChild(m, *n);
            for (EngineTreeNode* s : followers) {
                s->parent = s->previousSibling = s->nextSibling = nullptr;
                TreeInsert(&m, *s, stepsLeft, shapes);
            }
            return;
        }
    }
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

size_t VisitsOf(const std::vector<EngineCubic>& cubics, FPoint vertex) {
    size_t visits = 0;
    for (const EngineCubic& cubic : cubics)
        visits += IsSamePoint(cubic.p3, vertex) ? 1 : 0;
    return visits;
}

// The visits i of a and j of b at one vertex share an arriving or leaving edge.
bool SharesEdge(const std::vector<EngineCubic>& ca, size_t i, const std::vector<EngineCubic>& cb, size_t j) {
    const EngineCubic& aIn = ca[i];
    const EngineCubic& aOut = ca[(i + 1) % ca.size()];
    const EngineCubic& bIn = cb[j];
    const EngineCubic& bOut = cb[(j + 1) % cb.size()];
    return SameCubic(aIn, bIn) || SameCubic(aIn, bOut) || SameCubic(aOut, bIn) || SameCubic(aOut, bOut);
}

}  // namespace

namespace {

// The relation of two closed contours whose bounds overlap, from their shapes.
int ShapeRelation(const EngineContour& a, const ContourShape& shapeA, const EngineContour& b,
                  const ContourShape& shapeB) {
    const std::vector<EngineCubic>& ca = shapeA.cubics;
    const std::vector<EngineCubic>& cb = shapeB.cubics;
    const std::vector<std::pair<uint64_t, size_t>>& endsOfB = shapeB.ends;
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
        // Where both pass the vertex more than once, only visits that share
        // an edge face each other: a corner of one visit says nothing about
        // the edges of another.
        if (!bOnce && VisitsOf(ca, ca[i].p3) > 1 && !SharesEdge(ca, i, cb, j))
            continue;
        const EngineCubic& aIn = ca[i];
        const EngineCubic aOut = Reversed(ca[(i + 1) % ca.size()]);
        const EngineCubic& bIn = cb[j];
        const EngineCubic bOut = Reversed(cb[(j + 1) % cb.size()]);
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

}  // namespace

int ContourRelation(const EngineContour& a, const EngineContour& b) {
    if (!IsClosedContour(a) || !IsClosedContour(b) || !BoundsOverlap(a.bounds, b.bounds))
        return 0;
    return ShapeRelation(a, ShapeOf(a), b, ShapeOf(b));
}

int16_t FaceWinding(const EngineContour& contour, const CWindingIndex& split) {
    return FaceWindingOf(contour, Cubics(contour), split);
}

namespace {

int16_t FaceWindingOf(const EngineContour& contour, const std::vector<EngineCubic>& cubics,
                      const CWindingIndex& split) {
    const CContourWinding own(contour);
    // A sample confirmed with clear ways to both of its points first; then,
    // as where the face is narrow everywhere, any sample.
    for (const bool clearOnly : {true, false}) {
        int16_t w = 0;
        for (const EngineCubic& cubic : cubics) {
            FPoint one, two;
            if (!SidePoints(cubic, one, two, 0.5f, kFaceOffset) || own.Winding(two.x, two.y) != 1 ||
                (clearOnly && !IsClearInside(cubic, split, kFaceOffset)))
                continue;
            w = split.Winding(two.x, two.y);
            if (SidePoints(cubic, one, two, 0.5f, kConfirmOffset) && own.Winding(two.x, two.y) == 1 &&
                (!clearOnly || IsClearInside(cubic, split, kConfirmOffset)) && split.Winding(two.x, two.y) == w)
                return w;
        }
        if (!clearOnly)
            return w;
    }
    return 0;
}

}  // namespace

EngineTreeNode* BuildContainmentTree(const CWindingIndex& split, EnginePath& output) {
    EngineRebuildState& state = State();
    state.tree = nullptr;
    state.liveNodes = 0;
    EngineTreeNode* root = NewNode(nullptr);
    state.tree = root;
    // Each insertion visits each node at most a few times; more means the
    // relations disagree with one another.
    int64_t stepsLeft = 4 * (int64_t(output.contourCount) + 4) * (int64_t(output.contourCount) + 4);
    CShapeCache shapes;
    for (EngineContour* contour = output.headContour; contour != nullptr; contour = contour->next) {
        EngineTreeNode* node = NewNode(contour);
        if (root->firstChild == nullptr)
            AppendChild(*root, *node);
        else
            TreeInsert(root->firstChild, *node, stepsLeft, shapes);
        node->winding = FaceWindingOf(*contour, shapes.CubicsOf(*contour), split);
    }
    return root;
}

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
        for (EngineSegment* segment = contour->firstSegment; segment != nullptr;) {
            EngineSegment* next = segment->next;
            ArenaFree(segment);
            segment = next;
        }
        ArenaFree(contour);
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
