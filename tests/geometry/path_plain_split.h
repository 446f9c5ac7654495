#pragma once

#include <cstdint>

#include "geometry/path_arena.h"
#include "geometry/path_engine.h"
#include "geometry/path_graph.h"

// The splitting stage without the crossing search's index: every pair of
// rings whose bounds overlap (a ring with itself only when `self` is set),
// and in each every edge of the first against every edge of the second in
// ring order, each pair asked again while it cuts. A walk of ring B ends
// when it comes back to the ring's first edge as it then stands. The
// engine's index must make exactly these calls less those that cannot act;
// the tests compare the two, and the benchmarks run this beside the engine
// as its anchor. Each walk of B is bounded by a step guard, started afresh
// whenever a removal moves the ring's first edge, as the engine's is. Ring
// and graph bounds are left as they were built. 8202, as the engine raises
// it, when a pair keeps cutting past what two cubics can cross or a ring
// walk does not close.
// Like the engine's, the pass runs again (kSplitPasses in all at most) while
// a cut was placed at another edge's end, off the cut edge's own line.
inline void PlainSplitPass(EngineGraph& graph, uint8_t self);

inline void PlainSplitAtIntersections(EngineGraph& graph, uint8_t self) {
    for (int pass = 0; pass < UPathEngine::kSplitPasses; ++pass) {
        UPathEngine::GetRebuildState().cutOffLine = 0;
        PlainSplitPass(graph, self);
        if (UPathEngine::GetRebuildState().cutOffLine == 0)
            break;
    }
}

inline void PlainSplitPass(EngineGraph& graph, uint8_t self) {
    constexpr int kPairCutLimit = 64;
    EngineRing* a = graph.firstRing;
    do {
        EngineRing* b = a;
        do {
            if ((self != 0 || a != b) && UPathEngine::RectsOverlap(&a->bounds, &b->bounds, nullptr)) {
                UPathEngine::WalkGuard outer;
                EngineEdge* e = a->firstEdge;
                do {
                    UPathEngine::WalkGuard inner;
                    EngineEdge* f = b->firstEdge;
                    EngineEdge* walkFirst = b->firstEdge;
                    do {
                        int cuts = 0;
                        while (UPathEngine::IntersectEdgePair(e, f, *b))
                            if (++cuts > kPairCutLimit)
                                UPathEngine::RaiseError(UPathEngine::kErrBrokenGraph);
                        // A removal that moved the ring's first edge starts
                        // a fresh walk to it, bounded afresh as the engine's.
                        if (b->firstEdge != walkFirst) {
                            walkFirst = b->firstEdge;
                            inner = UPathEngine::WalkGuard();
                        }
                        f = f->next;
                        inner.Step();
                    } while (f != b->firstEdge);
                    e = e->next;
                    outer.Step();
                } while (e != a->firstEdge);
            }
            b = b->next;
        } while (b != graph.firstRing);
        a = a->next;
    } while (a != graph.firstRing);
}
