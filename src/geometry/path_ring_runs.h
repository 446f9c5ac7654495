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
        if (!Holds(edge))
            return;
        EngineBounds& box = m_runs[size_t(edge.chain)].box;
        box.minX = Least(box.minX, edge.bounds.minX);
        box.minY = Least(box.minY, edge.bounds.minY);
        box.maxX = Greatest(box.maxX, edge.bounds.maxX);
        box.maxY = Greatest(box.maxY, edge.bounds.maxY);
    }
    void Added(const EngineEdge& edge) {
        if (!Holds(edge))
            return;
        ++m_runs[size_t(edge.chain)].count;
        Cover(edge);
    }
    // An edge leaves the ring: a run that started with it starts with the
    // edge after it, or is empty.
    void Forget(const EngineEdge& edge);

    // True when f is the first edge of its run.
    bool StartsRun(const EngineEdge& f) const { return Holds(f) && m_runs[size_t(f.chain)].head == &f; }
    // For f starting a run: when the run's box lies beyond the reach, the
    // edge after it and the runs after it that lie beyond too (null where
    // the walk wraps round to the ring's first edge), with the number of
    // edges passed; otherwise f itself and 0.
    EngineEdge* Skip(EngineEdge* f, const EngineBounds& reach, int64_t& passed) const;

private:
    // fmin and fmax, in line: a NaN gives way to the other side, and a NaN
    // edge meets no box anyway. Which zero an equal pair gives is immaterial
    // to boxes that are only compared.
    static float Least(float side, float v) { return v < side || side != side ? v : side; }
    static float Greatest(float side, float v) { return v > side || side != side ? v : side; }

    bool Holds(const EngineEdge& edge) const { return edge.chain >= 0 && edge.chain < int32_t(m_runs.size()); }

    // Together, as the walk's skip reads them run after run.
    struct Run {
        EngineBounds box;   // holds every edge of it
        EngineEdge* head;   // its first edge, null once all of it was removed
        int32_t count;      // its edges
    };
    std::vector<Run> m_runs;
    int64_t m_builtAt = 0;              // live edges at the last build
    EngineEdge* m_first = nullptr;      // the ring's first edge at the last build; null once removed
};

}  // namespace UPathEngine
