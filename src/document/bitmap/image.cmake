# The bitmap element, its whole-image utilities and its line access, and its
# blends and block composites through the pixel processors.
list(APPEND ENGINE_SOURCES
    document/bitmap/image.cpp
    document/bitmap/image_utils.cpp
    document/bitmap/image_from_bitmap.cpp
    document/bitmap/image_line_access.cpp
    document/bitmap/image_element.cpp
    document/bitmap/image_transform.cpp
    document/bitmap/image_render.cpp
    document/bitmap/image_composite.cpp
    document/bitmap/image_blend.cpp
    document/bitmap/image_filters.cpp
    document/bitmap/image_red_eye.cpp
)
