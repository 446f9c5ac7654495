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
# Each of these files instantiates every kernel of its table, and at -O3
# (CMake's Release level) GCC spends the unit's default inlining budget
# (inline-unit-growth, 40 %) before it reaches the larger steps of the row
# loops: a step left out of line then takes its stage of four vector
# registers through memory on every call (the fused screen step ran 2.5x
# slower at -O3 than at -O2 that way). A larger budget for these objects
# keeps every step inlined at both levels.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(raster/blend_kernels_sse2.cpp raster/blend_kernels_avx2.cpp
        raster/blend_kernels_avx512.cpp PROPERTIES COMPILE_OPTIONS
        "-mtune-ctrl=^inter_unit_moves_to_vec;--param=inline-unit-growth=200")
endif()
