# Pixel processors, rectangle helpers and the pixel buffer.
list(APPEND ENGINE_SOURCES
    raster/rect_utils.cpp
    raster/pixel_rect.cpp
    raster/pixel_block_pool.cpp
    raster/pixel_buffer.cpp
    raster/pixel_checkerboard.cpp
    raster/line_drawing.cpp
    raster/pixel_analysis.cpp
    raster/pixel_sampling.cpp
)
# The feedback marks, the DIB row conversion and the off-screen drawing
# surface over the platform's GDI stand-in.
list(APPEND ENGINE_SOURCES
    raster/feedback_context.cpp
    raster/dib_rows.cpp
    raster/drawing_dc.cpp
)
