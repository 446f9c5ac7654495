# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
larkspire_add_test(raster_pixels_test LABEL raster SOURCES
    raster/rect_utils_test.cpp
    raster/pixel_rect_test.cpp
    raster/pixel_checkerboard_test.cpp
    raster/pixel_adapters_test.cpp
    raster/pixel_block_pool_test.cpp
    raster/pixel_buffer_test.cpp
    raster/pixel_buffer_model_test.cpp
    raster/line_drawing_test.cpp
    raster/pixel_analysis_test.cpp
    raster/dib_rows_test.cpp
    raster/feedback_context_test.cpp
    raster/drawing_dc_test.cpp)
