# Path engine boolean operations; compared with Clipper (libpolyclipping-dev, test-only).
larkspire_add_test(path_boolean_test LABEL geometry SOURCES
    geometry/path_boolean_test.cpp
    geometry/path_idle_ring_test.cpp
    geometry/path_boolean_clipper_test.cpp
    geometry/path_bridges_test.cpp
    geometry/path_artwork_test.cpp
    geometry/path_reduced_cases_test.cpp
    geometry/path_random_test.cpp
    geometry/path_nesting_test.cpp
    geometry/path_curved_rings_test.cpp
    geometry/path_faces_test.cpp
    geometry/path_near_end_crossings_test.cpp
    geometry/path_near_copies_test.cpp
    geometry/path_line_curve_crossings_test.cpp
    geometry/path_open_walk_test.cpp
    geometry/path_sliver_sides_test.cpp
    geometry/path_thin_orientation_test.cpp
    LIBS polyclipping
)
