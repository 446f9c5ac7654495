#include "geometry/path_ring_runs.h"

#include <new>

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_engine.h"

namespace UPathEngine {

void CRingRuns::Build(EngineRing& ring, int32_t length) {
    m_runs.clear();
    m_groups.clear();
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
                if (size_t(run) % kGroupRuns == 0)
                    m_groups.push_back({edge->bounds, 0});
            }
            edge->chain = run;
            ++filled;
            ++m_runs.back().count;
            ++m_groups.back().count;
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
    Group& group = m_groups[size_t(edge.chain) / kGroupRuns];
    --run.count;
    if (run.head != nullptr)
        --group.count;
    if (run.head != &edge)
        return;
    const EngineEdge* after = edge.next;
    run.head = after != &edge && after->chain == edge.chain ? edge.next : nullptr;
    if (run.head == nullptr)
        group.count -= run.count;
}

namespace {

bool g_runGroups = true;

}  // namespace

void SetRunGroups(bool on) { g_runGroups = on; }

EngineEdge* CRingRuns::Skip(EngineEdge* f, const EngineBounds& reach, int64_t& passed) const {
    if (!g_runGroups)
        return SkipRunByRun(f, reach, passed);
    int64_t count = 0;
    const size_t runs = m_runs.size();
    size_t index = size_t(f->chain);
    // Run by run to the end of f's group, then group by group, and run by
    // run within a group the reach meets.
    size_t groupEnd = (index / kGroupRuns + 1) * kGroupRuns;
    for (;;) {
        const size_t end = groupEnd < runs ? groupEnd : runs;
        for (; index < end; ++index) {
            const Run& run = m_runs[index];
            if (run.head != nullptr) {
                if (Meets(run.box, reach)) {
                    passed = count;
                    return run.head;
                }
                count += run.count;
            }
        }
        if (index >= runs)
            break;
        // The groups the reach misses.
        size_t group = index / kGroupRuns;
        while (group < m_groups.size() && !Meets(m_groups[group].box, reach)) {
            count += m_groups[group].count;
            ++group;
        }
        if (group >= m_groups.size())
            break;
        index = group * kGroupRuns;
        groupEnd = index + kGroupRuns;
    }
    passed = count;
    return nullptr;
}

EngineEdge* CRingRuns::SkipRunByRun(EngineEdge* f, const EngineBounds& reach, int64_t& passed) const {
    int64_t count = 0;
    // Consecutive runs the reach misses are passed together.
    for (auto run = m_runs.begin() + f->chain, end = m_runs.end(); run != end; ++run) {
        if (run->head != nullptr) {
            if (Meets(run->box, reach)) {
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
