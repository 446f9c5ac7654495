# Cairo is a test-only dependency: its anti-aliased fill is the independent
# measure of the polygon filler's coverage.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

# Contours: bezier points, pen samples, flattening, contours and their walks.
larkspire_add_test(contour_test LABEL geometry SOURCES
    geometry/bez_point_test.cpp
    geometry/baz_info_test.cpp
    geometry/baz_info_list_test.cpp
    geometry/segment_enumeration_test.cpp
    geometry/contour_test.cpp
    geometry/contour_enumeration_test.cpp
    geometry/contour_editing_test.cpp
    geometry/contour_copies_test.cpp
    geometry/contour_list_test.cpp
    geometry/coverage_kernels_test.cpp
    geometry/poly_drawer_test.cpp
    LIBS PkgConfig::CAIRO
)

# Simplification and refit: the nodule ring, run fitting, the output and the
# tightening schedule, measured with the path engine's distances.
larkspire_add_test(contour_simp_test LABEL geometry SOURCES
    geometry/contour_simp_test.cpp
    geometry/contour_refit_test.cpp
)
