# The pixel-level pieces of the element render pipeline: mask values from
# pixels and the resampling flags.
list(APPEND ENGINE_SOURCES
    raster/mask_values.cpp
    raster/resample_flags.cpp
)
