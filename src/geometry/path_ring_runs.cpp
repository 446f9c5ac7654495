/*
 * Cuts a ring's edge list into numbered runs and finds the next run that a reach box meets, so a
 * walk can jump over the edges between. Build numbers the edges and fills boxes, heads and counts;
 * Forget keeps heads and counts right as edges leave; the skips only read them. A run's number
 * ties these together: divided by four it gives the quad, the remainder gives the lane, and it
 * also indexes the heads. Build has to come before a skip, which starts from the number stored in
 * the edge.
 */
#include "geometry/path_ring_runs.h"

#include <bit>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_engine.h"

namespace UPathEngine {

namespace {

// Least and Greatest replace a NaN side, so growing an emptied lane would bring its box back; the
// null head is what holds Cover and Added off it.
constexpr float kNoSide = std::numeric_limits<float>::quiet_NaN();

}  // namespace

const CRingRuns::Quad CRingRuns::kEmptyQuad = {{kNoSide, kNoSide, kNoSide, kNoSide},
                                               {kNoSide, kNoSide, kNoSide, kNoSide},
                                               {kNoSide, kNoSide, kNoSide, kNoSide},
                                               {kNoSide, kNoSide, kNoSide, kNoSide},
                                               {0, 0, 0, 0, 0}};

void CRingRuns::Clear(size_t run) {
    Quad& quad = m_quads[run / kLanes];
    const size_t lane = run % kLanes;
    quad.minX[lane] = quad.minY[lane] = quad.negMaxX[lane] = quad.negMaxY[lane] = kNoSide;
    // Lowers the totals of the later lanes too: with before at 0, 3, 5, 6, 8, clearing lane 1
    // takes off its 2 and leaves 0, 3, 3, 4, 6.
    Count(run, -CountOf(run));
}

void CRingRuns::Build(EngineRing& ring, int32_t length) {
    m_quads.clear();
    m_heads.clear();
    // The base for IsStale: built at 100 live edges, the runs count as stale from 215 on.
    m_builtAt = GetRebuildState().liveEdges;
    m_first = ring.firstEdge;
    try {
        WalkGuard guard;
        EngineEdge* edge = ring.firstEdge;
        int32_t run = -1;
        // Starting full makes the first edge open run 0.
        int32_t filled = length;
        EngineBounds box = edge->bounds;
        // A run's box and edges are gathered here and stored when it ends.
        auto store = [&] {
            Quad& quad = m_quads.back();
            const size_t lane = size_t(run) % kLanes;
            quad.minX[lane] = box.minX;
            quad.minY[lane] = box.minY;
            quad.negMaxX[lane] = -box.maxX;
            quad.negMaxY[lane] = -box.maxY;
            Count(size_t(run), filled);
        };
        do {
            if (filled >= length) {
                // Must come before the push below, because store writes to the last quad: run 3
                // would otherwise land in the quad opened for run 4.
                if (run >= 0)
                    store();
                ++run;
                filled = 0;
                box = edge->bounds;
                if (size_t(run) % kLanes == 0)
                    m_quads.push_back(kEmptyQuad);
                m_heads.push_back(edge);
            }
            edge->chain = run;
            ++filled;
            box.minX = Least(box.minX, edge->bounds.minX);
            box.minY = Least(box.minY, edge->bounds.minY);
            box.maxX = Greatest(box.maxX, edge->bounds.maxX);
            box.maxY = Greatest(box.maxY, edge->bounds.maxY);
            edge = edge->next;
            guard.Step();
        } while (edge != ring.firstEdge);
        // The loop stores a run only when the next one opens, so the last is stored here.
        store();
    } catch (const std::bad_alloc&) {
        RaiseError(kErrOutOfMemory);
    }
}

void CRingRuns::Forget(const EngineEdge& edge) {
    if (&edge == m_first)
        m_first = nullptr;
    if (!Holds(edge) || m_heads[size_t(edge.chain)] == nullptr)
        return;
    const size_t run = size_t(edge.chain);
    Count(run, -1);
    if (m_heads[run] != &edge)
        return;
    // The edge must still be linked here, since its successor may take over the run.
    const EngineEdge* after = edge.next;
    m_heads[run] = after != &edge && after->chain == edge.chain ? edge.next : nullptr;
    if (m_heads[run] == nullptr)
        Clear(run);
}

EngineEdge* CRingRuns::SkipRunByRun(EngineEdge* f, const EngineBounds& reach, int64_t& passed) const {
    int64_t count = 0;
    for (size_t run = size_t(f->chain); run < m_heads.size(); ++run) {
        if (m_heads[run] != nullptr) {
            const Quad& quad = m_quads[run / kLanes];
            const size_t lane = run % kLanes;
            if (quad.minX[lane] <= reach.maxX && reach.minX <= -quad.negMaxX[lane] && quad.minY[lane] <= reach.maxY &&
                reach.minY <= -quad.negMaxY[lane]) {
                passed = count;
                return m_heads[run];
            }
            count += CountOf(run);
        }
    }
    passed = count;
    return nullptr;
}

EngineEdge* CRingRuns::Skip(EngineEdge* f, const EngineBounds& reach, int64_t& passed) const {
#if defined(__SSE2__)
    // The four tests of SkipRunByRun on four runs at once, each as a side at
    // or below the reach's (reach.minX <= maxX as -maxX <= -reach.minX): an
    // ordered comparison is false on a NaN, as the plain one is, so a NaN
    // side of a box or of the reach misses alike, and the empty runs' NaN
    // boxes miss.
    const __m128 reachMaxX = _mm_set1_ps(reach.maxX), reachNegMinX = _mm_set1_ps(-reach.minX);
    const __m128 reachMaxY = _mm_set1_ps(reach.maxY), reachNegMinY = _mm_set1_ps(-reach.minY);
    int64_t count = 0;
    const Quad* quad = m_quads.data() + size_t(f->chain) / kLanes;
    const Quad* const end = m_quads.data() + m_quads.size();
    unsigned from = unsigned(size_t(f->chain) % kLanes);
    for (; quad != end; ++quad, from = 0) {
        const __m128 meets =
            _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(quad->minX), reachMaxX),
                                  _mm_cmple_ps(_mm_loadu_ps(quad->negMaxX), reachNegMinX)),
                       _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(quad->minY), reachMaxY),
                                  _mm_cmple_ps(_mm_loadu_ps(quad->negMaxY), reachNegMinY)));
        // For f in run 6, from is 2 and the mask drops lanes 0 and 1, which lie behind f.
        const unsigned hits = unsigned(_mm_movemask_ps(meets)) & (15u << from);
        if (hits != 0) {
            const unsigned lane = unsigned(std::countr_zero(hits));
            // With before at 0, 3, 5, 9, 12, from 1 and a hit in lane 3, this adds 9 - 3 = 6
            // edges.
            passed = count + quad->before[lane] - quad->before[from];
            return m_heads[size_t(quad - m_quads.data()) * kLanes + lane];
        }
        count += quad->before[kLanes] - quad->before[from];
    }
    passed = count;
    return nullptr;
#else
    return SkipRunByRun(f, reach, passed);
#endif
}

}  // namespace UPathEngine
