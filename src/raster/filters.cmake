# The blur and noise cores of the filters, and red-eye correction, over
# pixel blocks.
list(APPEND ENGINE_SOURCES
    raster/kernel_choice.cpp
    raster/gaussian_blur_ref.cpp
    raster/gaussian_blur_avx2.cpp
    raster/gaussian_blur.cpp
)
# One byte table per colour channel over pixel runs (the tonal filters).
list(APPEND ENGINE_SOURCES
    raster/channel_lookup_ref.cpp
    raster/channel_lookup_avx512.cpp
    raster/channel_lookup.cpp
)
list(APPEND ENGINE_SOURCES
    raster/motion_blur.cpp
    raster/pixel_noise.cpp
    raster/red_eye.cpp
)
