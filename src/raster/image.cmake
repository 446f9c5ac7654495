# The bitmap element, its whole-image utilities and its line access.
list(APPEND ENGINE_SOURCES
    raster/image.cpp
    raster/image_utils.cpp
    raster/image_line_access.cpp
    raster/image_element.cpp
    raster/image_transform.cpp
    raster/image_render.cpp
    raster/image_composite.cpp
)
