# Blend modes, compositing kernels and lookup tables.
list(APPEND ENGINE_SOURCES
)
