# The bitmap element, its whole-image utilities and its line access.
list(APPEND ENGINE_SOURCES
    raster/image.cpp
    raster/image_utils.cpp
    raster/image_line_access.cpp
    raster/image_element.cpp
    raster/image_render.cpp
    raster/image_composite.cpp
    raster/image_filters.cpp
    raster/image_red_eye.cpp
)
