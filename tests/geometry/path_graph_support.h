#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

#include "geometry/path_frame.h"
#include "geometry/path_graph.h"
#include "geometry/path_test_support.h"

// The members of a circular list from `first`, following `next`.
template <class T>
std::vector<T*> CircularMembers(T* first, T* T::*next) {
    std::vector<T*> members;
    T* member = first;
    do {
        members.push_back(member);
        member = member->*next;
    } while (member != first && members.size() < 10000);
    return members;
}

inline std::vector<EngineEdge*> RingEdges(const EngineRing& ring) {
    return CircularMembers(ring.firstEdge, &EngineEdge::next);
}

inline std::vector<EngineRing*> GraphRings(const EngineGraph& graph) {
    return CircularMembers(graph.firstRing, &EngineRing::next);
}

inline bool InVertexList(const EngineEdge& a, const EngineEdge& b) {
    const EngineEdge* member = a.vertexLink;
    for (int i = 0; i < 10000 && member != &a; ++i, member = member->vertexLink)
        if (member == &b)
            return true;
    return false;
}

// The path split as the booleans split a merged pair, in its local frame,
// a ring against itself too: the engine's one graph (FreeGraph releases
// it), or null when the path has no closed contour.
inline EngineGraph* SplitInLocalFrame(EnginePath* path) {
    const UPathEngine::EngineFrame frame = UPathEngine::LocalFrameFor(path->bounds);
    EnginePath* local = frame.IsIdentity() ? path : UPathEngine::CopyIntoFrame(path, frame);
    EngineGraph* graph = UPathEngine::BuildGraph(local);
    if (graph != nullptr)
        UPathEngine::SplitAtIntersections(*graph, 1);
    return graph;
}

// The edge of the ring that ends at (x, y), or null.
inline EngineEdge* EdgeEndingAt(const EngineRing& ring, float x, float y) {
    for (EngineEdge* edge : RingEdges(ring))
        if (edge->end.x == x && edge->end.y == y)
            return edge;
    return nullptr;
}

// Every ring closes both ways and every vertex list returns to its edge.
inline void ExpectGraphConsistent(const EngineGraph& graph) {
    for (EngineRing* ring : GraphRings(graph)) {
        EXPECT_EQ(ring->next->previous, ring);
        for (EngineEdge* edge : RingEdges(*ring)) {
            EXPECT_EQ(edge->next->previous, edge);
            const EngineEdge* member = edge->vertexLink;
            int steps = 0;
            while (member != edge && steps < 100000) {
                member = member->vertexLink;
                ++steps;
            }
            EXPECT_EQ(member, edge) << "vertex list does not close";
        }
    }
}

// A ring star-shaped about the origin, radii from 5 to 20.
inline std::vector<PointXY> StarRing(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> radius(5, 20);
    std::vector<PointXY> points;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / count, r = radius(random);
        points.push_back({float(r * std::cos(angle)), float(r * std::sin(angle))});
    }
    return points;
}

// A star ring with up to `moves` vertices moved next to other, random
// vertices or onto the middles of random edges, gaps from either side of the
// snap distance (0.015) and the line reach (0.01).
inline std::vector<PointXY> CrowdedStarRing(std::mt19937& random, int count, int moves) {
    constexpr double kGaps[] = {0.0, 0.004, 0.0098, 0.0102, 0.0148, 0.0152, 0.02, 0.3};
    std::uniform_real_distribution<double> turn(0, 2 * M_PI);
    std::vector<PointXY> points = StarRing(random, count);
    for (int moved = 0; moved < moves && points.size() > 4; ++moved) {
        const size_t j = random() % points.size(), k = random() % points.size();
        const PointXY a = points[k], b = points[(k + 1) % points.size()];
        const PointXY target = random() % 2 == 0 ? a : PointXY{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double gap = kGaps[random() % std::size(kGaps)], phi = turn(random);
        if (j != k)
            points[j] = {float(target.x + gap * std::cos(phi)), float(target.y + gap * std::sin(phi))};
    }
    return points;
}
