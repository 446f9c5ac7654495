# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
larkspire_add_test(raster_image_test LABEL raster SOURCES
    raster/blend_pixel_evaluator.cpp
    raster/image_test.cpp
    raster/image_utils_test.cpp
    raster/image_zoom_test.cpp
    raster/image_line_access_test.cpp)
