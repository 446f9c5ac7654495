#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/path_graph.h"

// Ring B of the plain pair loop cut into runs of consecutive edges, each
// with a box holding every edge of it as it now stands. A walk of B for one
// edge of A passes over a whole run whose box its reach misses: none of the
// run's edges could pass the loop's box test, so no call is skipped that
// could act, and the calls made keep their order. Edges carry their run in
// their `chain`; a piece cut from an edge follows it in the ring and joins
// its run, so runs stay contiguous. Boxes only grow; a build starts them
// afresh.
namespace UPathEngine {

class CRingRuns {
public:
    // Runs of `length` edges from the ring's first edge.
    void Build(EngineRing& ring, int32_t length);
    // False once the ring's first edge was removed: runs no longer start
    // where a walk starts.
    bool Follows(const EngineRing& ring) const { return m_first != nullptr && m_first == ring.firstEdge; }
    bool IsStale(int64_t liveEdges) const { return liveEdges > m_builtAt + m_builtAt / 2 + 64; }

    // An edge of the ring was made or reshaped: its run's box grows over it.
    void Cover(const EngineEdge& edge) {
        if (Holds(edge) && m_heads[size_t(edge.chain)] != nullptr)
            CoverLane(size_t(edge.chain), edge.bounds);
    }
    void Added(const EngineEdge& edge) {
        if (!Holds(edge) || m_heads[size_t(edge.chain)] == nullptr)
            return;
        Count(size_t(edge.chain), 1);
        CoverLane(size_t(edge.chain), edge.bounds);
    }
    // An edge leaves the ring: a run that started with it starts with the
    // edge after it, or is empty.
    void Forget(const EngineEdge& edge);

    // True when f is the first edge of its run.
    bool StartsRun(const EngineEdge& f) const { return Holds(f) && m_heads[size_t(f.chain)] == &f; }
    // For f starting a run: when the run's box lies beyond the reach, the
    // edge after it and the runs after it that lie beyond too (null where
    // the walk wraps round to the ring's first edge), with the number of
    // edges passed; otherwise f itself and 0.
    EngineEdge* Skip(EngineEdge* f, const EngineBounds& reach, int64_t& passed) const;
    // Skip testing one run at a time (the reference the tests hold Skip to).
    EngineEdge* SkipRunByRun(EngineEdge* f, const EngineBounds& reach, int64_t& passed) const;

private:
    // fmin and fmax, in line: a NaN gives way to the other side, and a NaN
    // edge meets no box anyway. Which zero an equal pair gives is immaterial
    // to boxes that are only compared.
    static float Least(float side, float v) { return v < side || side != side ? v : side; }
    static float Greatest(float side, float v) { return v > side || side != side ? v : side; }

    bool Holds(const EngineEdge& edge) const { return edge.chain >= 0 && edge.chain < int32_t(m_heads.size()); }

    // Four runs side by side, so that a skip tests them together: the low
    // sides, and the high sides negated (exactly), so that each test asks
    // whether a side lies at or below the reach's. A run with no edges
    // left, and the lanes past the last run, hold a NaN box (which meets no
    // reach) and no edges; such a run's box is not grown again.
    static constexpr size_t kLanes = 4;
    struct Quad {
        float minX[kLanes], minY[kLanes], negMaxX[kLanes], negMaxY[kLanes];
        int32_t before[kLanes + 1];  // the edges of the runs in the lanes before each lane
    };
    static const Quad kEmptyQuad;  // four runs with no edges
    void CoverLane(size_t run, const EngineBounds& bounds) {
        Quad& quad = m_quads[run / kLanes];
        const size_t lane = run % kLanes;
        quad.minX[lane] = Least(quad.minX[lane], bounds.minX);
        quad.minY[lane] = Least(quad.minY[lane], bounds.minY);
        quad.negMaxX[lane] = -Greatest(-quad.negMaxX[lane], bounds.maxX);
        quad.negMaxY[lane] = -Greatest(-quad.negMaxY[lane], bounds.maxY);
    }
    // The run's edges change by `change`.
    void Count(size_t run, int32_t change) {
        Quad& quad = m_quads[run / kLanes];
        for (size_t lane = run % kLanes + 1; lane <= kLanes; ++lane)
            quad.before[lane] += change;
    }
    int32_t CountOf(size_t run) const {
        const Quad& quad = m_quads[run / kLanes];
        return quad.before[run % kLanes + 1] - quad.before[run % kLanes];
    }
    void Clear(size_t run);

    std::vector<Quad> m_quads;
    std::vector<EngineEdge*> m_heads;   // each run's first edge, null once all of it was removed
    int64_t m_builtAt = 0;              // live edges at the last build
    EngineEdge* m_first = nullptr;      // the ring's first edge at the last build; null once removed
};

}  // namespace UPathEngine
