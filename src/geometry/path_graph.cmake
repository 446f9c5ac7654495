# Path engine: edge graph, crossings, winding and classification.
list(APPEND ENGINE_SOURCES
    geometry/path_graph.cpp
    geometry/path_ring_runs.cpp
    geometry/path_crossings.cpp
    geometry/path_winding.cpp
)
