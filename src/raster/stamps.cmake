# Brush stamp kernels and the stamp processor.
list(APPEND ENGINE_SOURCES
    raster/stamp_kernels.cpp
    raster/stamp_processor.cpp
)
