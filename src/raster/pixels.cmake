# Pixel processors, rectangle helpers and the pixel buffer.
list(APPEND ENGINE_SOURCES
    raster/rect_utils.cpp
    raster/pixel_rect.cpp
    raster/pixel_buffer.cpp
    raster/pixel_checkerboard.cpp
    raster/line_drawing.cpp
    raster/pixel_analysis.cpp
    raster/pixel_sampling.cpp
)
