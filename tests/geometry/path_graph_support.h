#pragma once

#include <gtest/gtest.h>

#include <vector>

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
