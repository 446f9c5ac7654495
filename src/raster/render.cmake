# The render record and the pieces of the element pipeline that belong to
# the raster engine: mask values from pixels, blend adapters, resampling
# flags, the feedback marks.
list(APPEND ENGINE_SOURCES
    raster/render_params.cpp
    raster/renderer.cpp
    raster/mask_values.cpp
    raster/image_blend.cpp
    raster/resample_flags.cpp
    raster/feedback_context.cpp
)
