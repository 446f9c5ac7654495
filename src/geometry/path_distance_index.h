#pragma once

#include <cstdint>
#include <vector>

#include "framework/geometry/geometry_types.h"
#include "geometry/path_records.h"

// The distances of UPathEngine::DistanceToPoint for many query points: the
// path's segments go into a bounding-volume tree once, and each query visits
// only the boxes that can still hold a nearer segment. Every segment is
// measured as DistanceToPoint measures it and the smallest square is kept,
// so the answers are bit-identical to it.
//
// The index copies what it needs; the path may change or go afterwards.
// Building allocates (EOutOfMem); queries never allocate or throw.
class CPathDistanceIndex {
public:
    // No segment: every distance is 1e20.
    CPathDistanceIndex() = default;
    // Every segment of the path; 8200 for a handle that is not a live path.
    explicit CPathDistanceIndex(EnginePath* path);

    // DistanceToPoint(path, x, y): 1e20 for a path without a point.
    float Distance(float x, float y) const;
    // The same, given that the answer is at most bound (a neighbour's
    // distance plus the step to it): boxes beyond it are skipped at once. A
    // bound that is too small only costs speed, never the answer.
    float Distance(float x, float y, float bound) const;

    bool IsEmpty() const { return m_items.empty(); }

private:
    // A segment from p0: a lone point (a contour without segments), a line
    // to p3 or a cubic through c1 and c2 to p3.
    struct Item {
        EngineCubic cubic;
        uint8_t kind;
        EngineBounds box;
    };
    // Leaves hold items [first, first + count); inner nodes have count 0
    // and their children at first and first + 1.
    struct Node {
        EngineBounds box;
        uint32_t first;
        uint32_t count;
    };

    static void AddMove(float x, float y, void* data);
    static void AddLine(float x, float y, void* data);
    static void AddCurve(float c1x, float c1y, float c2x, float c2y, float x, float y, void* data);
    void BuildTree();
    double ItemSquared(const Item& item, const FPoint& query) const;
    double Search(const FPoint& query, double boundSquared) const;

    std::vector<Item> m_items;
    std::vector<Node> m_nodes;
    FPoint m_current{};
    bool m_contourHasSegment = true;
};
