# Contours: bezier points, pen samples, flattening, contours and their walks;
# the polygon filler and its coverage kernels.
list(APPEND ENGINE_SOURCES
    geometry/bez_point.cpp
    geometry/baz_info.cpp
    geometry/baz_info_list.cpp
    geometry/segment_enumeration.cpp
    geometry/contour.cpp
    geometry/contour_enumeration.cpp
    geometry/contour_editing.cpp
    geometry/contour_copies.cpp
    geometry/contour_list.cpp
    geometry/coverage_kernels_ref.cpp
    geometry/coverage_kernels_avx2.cpp
    geometry/coverage_kernels.cpp
    geometry/poly_drawer.cpp
)
# Simplification: the nodule ring, fitting a run, the output and the refit.
list(APPEND ENGINE_SOURCES
    geometry/contour_simp_ring.cpp
    geometry/contour_simp_fit.cpp
    geometry/contour_simp.cpp
    geometry/contour_refit.cpp
)
