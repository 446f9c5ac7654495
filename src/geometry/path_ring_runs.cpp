#include "geometry/path_ring_runs.h"

#include <new>

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_engine.h"

namespace UPathEngine {

void CRingRuns::Build(EngineRing& ring, int32_t length) {
    m_runs.clear();
    m_builtAt = GetRebuildState().liveEdges;
    m_first = ring.firstEdge;
    try {
        WalkGuard guard;
        EngineEdge* edge = ring.firstEdge;
        int32_t run = -1;
        int32_t filled = length;
        do {
            if (filled >= length) {
                ++run;
                filled = 0;
                m_runs.push_back({edge->bounds, edge, 0});
            }
            edge->chain = run;
            ++filled;
            ++m_runs.back().count;
            Cover(*edge);
            edge = edge->next;
            guard.Step();
        } while (edge != ring.firstEdge);
    } catch (const std::bad_alloc&) {
        RaiseError(kErrOutOfMemory);
    }
}

void CRingRuns::Forget(const EngineEdge& edge) {
    if (&edge == m_first)
        m_first = nullptr;
    if (!Holds(edge))
        return;
    Run& run = m_runs[size_t(edge.chain)];
    --run.count;
    if (run.head != &edge)
        return;
    const EngineEdge* after = edge.next;
    run.head = after != &edge && after->chain == edge.chain ? edge.next : nullptr;
}

EngineEdge* CRingRuns::Skip(EngineEdge* f, const EngineBounds& reach, int64_t& passed) const {
    int64_t count = 0;
    // Consecutive runs the reach misses are passed together.
    for (auto run = m_runs.begin() + f->chain, end = m_runs.end(); run != end; ++run) {
        if (run->head != nullptr) {
            const EngineBounds& box = run->box;
            if (box.minX <= reach.maxX && reach.minX <= box.maxX && box.minY <= reach.maxY && reach.minY <= box.maxY) {
                passed = count;
                return run->head;
            }
            count += run->count;
        }
    }
    passed = count;
    return nullptr;
}

}  // namespace UPathEngine
