#include "geometry/path_ring_runs.h"

#include <new>

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_engine.h"

namespace UPathEngine {

void CRingRuns::Build(EngineRing& ring, int32_t length) {
    m_heads.clear();
    m_boxes.clear();
    m_counts.clear();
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
                m_heads.push_back(edge);
                m_boxes.push_back(edge->bounds);
                m_counts.push_back(0);
            }
            edge->chain = run;
            ++filled;
            ++m_counts.back();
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
    const size_t run = size_t(edge.chain);
    --m_counts[run];
    if (m_heads[run] != &edge)
        return;
    const EngineEdge* after = edge.next;
    m_heads[run] = after != &edge && after->chain == edge.chain ? edge.next : nullptr;
}

EngineEdge* CRingRuns::Skip(EngineEdge* f, const EngineBounds& reach, int64_t& passed) const {
    passed = 0;
    size_t run = size_t(f->chain);
    // Consecutive runs the reach misses are passed together.
    while (run < m_heads.size()) {
        if (m_heads[run] != nullptr) {
            const EngineBounds& box = m_boxes[run];
            if (box.minX <= reach.maxX && reach.minX <= box.maxX && box.minY <= reach.maxY && reach.minY <= box.maxY)
                return m_heads[run];
            passed += m_counts[run];
        }
        ++run;
    }
    return nullptr;
}

}  // namespace UPathEngine
