# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
larkspire_add_test(raster_image_test LABEL raster SOURCES
    raster/blend_pixel_evaluator.cpp
    document/bitmap/image_test.cpp
    document/bitmap/image_utils_test.cpp
    document/bitmap/image_zoom_test.cpp
    document/bitmap/image_line_access_test.cpp
    document/bitmap/image_transform_test.cpp
    document/bitmap/image_filters_test.cpp
    document/bitmap/image_from_bitmap_test.cpp)
