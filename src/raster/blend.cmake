# Blend modes, compositing kernels and lookup tables.
list(APPEND ENGINE_SOURCES
    raster/compositing_tables.cpp
    raster/blend_operators.cpp
    raster/blend_kernels_ref.cpp
    raster/blend_kernels_sse2.cpp
    raster/blend_kernels_avx2.cpp
    raster/blend_kernels_avx512.cpp
    raster/blend_dispatch.cpp
    raster/blend_processors.cpp
)
# The vectorised kernel files get no instruction-set flags: their kernels
# carry target attributes of their own, so nothing else in those objects
# needs more than the baseline CPU (tools/check_kernel_isolation.py).
# GCC otherwise rebuilds the kernels' broadcast constants from integer
# registers inside the loops once registers run short (three instructions
# each, several per register of pixels); from memory they fold into the
# instructions that use them. A tuning choice, not an instruction set.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(raster/blend_kernels_sse2.cpp raster/blend_kernels_avx2.cpp
        raster/blend_kernels_avx512.cpp PROPERTIES COMPILE_OPTIONS "-mtune-ctrl=^inter_unit_moves_to_vec")
endif()
