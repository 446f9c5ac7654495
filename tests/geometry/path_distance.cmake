# Path engine distances and cubic bezier arithmetic.
larkspire_add_test(path_distance_test LABEL geometry SOURCES
    geometry/bezier_test.cpp
    geometry/path_distance_test.cpp
    geometry/path_distance_index_test.cpp
)
