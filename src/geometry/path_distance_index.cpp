#include "geometry/path_distance_index.h"

#include <algorithm>
#include <cmath>

#include "framework/core/errors.h"
#include "geometry/path_distance.h"
#include "geometry/path_engine.h"

namespace {

constexpr uint8_t kPointItem = 0;
constexpr uint8_t kLineItem = 1;
constexpr uint8_t kCurveItem = 2;

constexpr uint32_t kLeafItems = 4;
// Median splits keep the depth at log2 of the item count, far below this.
constexpr int kStackDepth = 128;

constexpr float kFarDistance = 1e20f;
constexpr double kFarSquared = 1e40;

// A curve point is evaluated in doubles and stored as floats, so it may sit
// a rounding step outside its control box: boxes grow by more than that.
EngineBounds Grown(EngineBounds box) {
    const float reach = std::max({std::fabs(box.minX), std::fabs(box.minY), std::fabs(box.maxX), std::fabs(box.maxY)});
    const float slack = reach * 1e-5f + 1e-3f;
    return {box.minX - slack, box.minY - slack, box.maxX + slack, box.maxY + slack};
}

EngineBounds Union(const EngineBounds& a, const EngineBounds& b) {
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

// The squared distance from q to the box, 0 inside; no segment in the box
// is nearer.
double BoxSquared(const EngineBounds& box, const FPoint& q) {
    const double dx = std::max({double(box.minX) - q.x, 0.0, double(q.x) - box.maxX});
    const double dy = std::max({double(box.minY) - q.y, 0.0, double(q.y) - box.maxY});
    return dx * dx + dy * dy;
}

}  // namespace

CPathDistanceIndex::CPathDistanceIndex(EnginePath* path) {
    UPathEngine::EnumerateCallbacks callbacks;
    callbacks.moveTo = AddMove;
    callbacks.lineTo = AddLine;
    callbacks.curveTo = AddCurve;
    try {
        UPathEngine::Enumerate(path, callbacks, this);
        BuildTree();
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

// A contour's start counts as a point of the path even without a segment.
void CPathDistanceIndex::AddMove(float x, float y, void* data) {
    CPathDistanceIndex& index = *static_cast<CPathDistanceIndex*>(data);
    index.m_current = {x, y};
    const FPoint p = {x, y};
    index.m_items.push_back({{p, p, p, p}, kPointItem, Grown({x, y, x, y})});
}

void CPathDistanceIndex::AddLine(float x, float y, void* data) {
    CPathDistanceIndex& index = *static_cast<CPathDistanceIndex*>(data);
    const FPoint a = index.m_current;
    const FPoint b = {x, y};
    const EngineBounds box = {std::min(a.x, x), std::min(a.y, y), std::max(a.x, x), std::max(a.y, y)};
    index.m_items.push_back({{a, a, b, b}, kLineItem, Grown(box)});
    index.m_current = b;
}

void CPathDistanceIndex::AddCurve(float c1x, float c1y, float c2x, float c2y, float x, float y, void* data) {
    CPathDistanceIndex& index = *static_cast<CPathDistanceIndex*>(data);
    const EngineCubic cubic = {index.m_current, {c1x, c1y}, {c2x, c2y}, {x, y}};
    index.m_items.push_back({cubic, kCurveItem, Grown(UPathEngine::ControlBounds(cubic))});
    index.m_current = {x, y};
}

// Top-down median splits along the longer side of the box of the items'
// centres: O(n log n), depth about log2(n / 4).
void CPathDistanceIndex::BuildTree() {
    m_nodes.clear();
    if (m_items.empty())
        return;
    struct Pending {
        uint32_t node;
        uint32_t first;
        uint32_t count;
    };
    std::vector<Pending> pending;
    m_nodes.push_back({m_items[0].box, 0, 0});
    pending.push_back({0, 0, uint32_t(m_items.size())});
    while (!pending.empty()) {
        const Pending job = pending.back();
        pending.pop_back();
        EngineBounds box = m_items[job.first].box;
        EngineBounds centres = {1e38f, 1e38f, -1e38f, -1e38f};
        for (uint32_t i = job.first; i < job.first + job.count; ++i) {
            const EngineBounds& b = m_items[i].box;
            box = Union(box, b);
            const float cx = b.minX * 0.5f + b.maxX * 0.5f;
            const float cy = b.minY * 0.5f + b.maxY * 0.5f;
            centres = Union(centres, {cx, cy, cx, cy});
        }
        m_nodes[job.node].box = box;
        if (job.count <= kLeafItems) {
            m_nodes[job.node].first = job.first;
            m_nodes[job.node].count = job.count;
            continue;
        }
        const bool alongX = centres.maxX - centres.minX >= centres.maxY - centres.minY;
        const auto begin = m_items.begin() + job.first;
        const uint32_t half = job.count / 2;
        std::nth_element(begin, begin + half, begin + job.count, [alongX](const Item& a, const Item& b) {
            return alongX ? a.box.minX + a.box.maxX < b.box.minX + b.box.maxX
                          : a.box.minY + a.box.maxY < b.box.minY + b.box.maxY;
        });
        const uint32_t child = uint32_t(m_nodes.size());
        m_nodes[job.node].first = child;
        m_nodes[job.node].count = 0;
        m_nodes.push_back({box, 0, 0});
        m_nodes.push_back({box, 0, 0});
        pending.push_back({child, job.first, half});
        pending.push_back({child + 1, job.first + half, job.count - half});
    }
}

// As DistanceToPoint measures: points and segment ends by their squared
// distance, lines through SegmentDistance, cubics through CurveDistance.
double CPathDistanceIndex::ItemSquared(const Item& item, const FPoint& query) const {
    if (item.kind == kPointItem) {
        const double dx = double(item.cubic.p0.x) - query.x;
        const double dy = double(item.cubic.p0.y) - query.y;
        return dx * dx + dy * dy;
    }
    FPoint nearest;
    if (item.kind == kLineItem)
        return UPathEngine::SegmentDistance(item.cubic.p0, item.cubic.p3, query, nearest);
    bool exact = false;
    return UPathEngine::CurveDistance(exact, item.cubic, query, nearest, query);
}

float CPathDistanceIndex::Distance(float x, float y) const { return Distance(x, y, kFarDistance); }

float CPathDistanceIndex::Distance(float x, float y, float bound) const {
    if (m_nodes.empty())
        return kFarDistance;
    // The bound only prunes, with a margin for rounding; when nothing lies
    // within it the search runs again without it.
    const double limit = double(bound) * (1.0 + 1e-6) + 1e-3;
    const double boundSquared = limit >= 0.0 && limit < 1e20 ? limit * limit : kFarSquared;
    const double best = Search({x, y}, boundSquared);
    if (best > boundSquared && boundSquared < kFarSquared)
        return float(std::sqrt(Search({x, y}, kFarSquared)));
    return float(std::sqrt(best));
}

// The smallest squared distance, searching only boxes within boundSquared;
// kFarSquared when none holds a segment.
double CPathDistanceIndex::Search(const FPoint& query, double boundSquared) const {
    double best = kFarSquared;
    uint32_t stack[kStackDepth];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = m_nodes[stack[--top]];
        const double reach = BoxSquared(node.box, query);
        if (reach > best || reach > boundSquared)
            continue;
        if (node.count > 0) {
            for (uint32_t i = node.first; i < node.first + node.count; ++i) {
                const Item& item = m_items[i];
                if (BoxSquared(item.box, query) > best)
                    continue;
                const double squared = ItemSquared(item, query);
                if (squared < best)
                    best = squared;
            }
            continue;
        }
        // The nearer child is pushed last so that it is searched first.
        const double first = BoxSquared(m_nodes[node.first].box, query);
        const double second = BoxSquared(m_nodes[node.first + 1].box, query);
        if (top + 2 > kStackDepth)
            break;
        if (first <= second) {
            stack[top++] = node.first + 1;
            stack[top++] = node.first;
        } else {
            stack[top++] = node.first;
            stack[top++] = node.first + 1;
        }
    }
    return best;
}
