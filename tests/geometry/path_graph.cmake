# Path engine graph: building, splitting at crossings, winding, classification.
larkspire_add_test(path_graph_test LABEL geometry SOURCES
    geometry/path_graph_test.cpp
    geometry/path_crossings_test.cpp
    geometry/path_winding_test.cpp
    geometry/path_side_winding_test.cpp
    geometry/path_graph_fuzz_test.cpp
    geometry/path_idle_proof_test.cpp
    geometry/path_dense_test.cpp
    geometry/path_pair_filter_test.cpp
)
