# Resampling: kernels and contributor lists, the separable passes, the
# samplers of general transforms and the pixel work of transformed copies.
list(APPEND ENGINE_SOURCES
    raster/resample_kernels.cpp
    raster/resample_rows.cpp
    raster/resample_rows_avx2.cpp
    raster/resample_passes.cpp
    raster/transform_sampling.cpp
    raster/transform_pixels.cpp
)
