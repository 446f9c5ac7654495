# Blend modes, compositing kernels and lookup tables.
list(APPEND ENGINE_SOURCES
    raster/compositing_tables.cpp
    raster/blend_operators.cpp
    raster/blend_kernels_ref.cpp
    raster/blend_kernels_sse2.cpp
    raster/blend_kernels_avx2.cpp
    raster/blend_dispatch.cpp
    raster/blend_processors.cpp
)
# The vectorised kernel files get no instruction-set flags: their kernels
# carry target attributes of their own, so nothing else in those objects
# needs more than the baseline CPU (tools/check_kernel_isolation.py).
