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
# Vectorised kernels get their instruction sets per file; the dispatch only
# calls them after asking the CPU.
set_source_files_properties(raster/blend_kernels_sse2.cpp PROPERTIES COMPILE_OPTIONS "-msse2")
set_source_files_properties(raster/blend_kernels_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
