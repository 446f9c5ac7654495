# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
larkspire_add_test(raster_blend_test LABEL raster SOURCES
    raster/blend_pixel_evaluator.cpp
    raster/compositing_tables_test.cpp
    raster/blend_modes_test.cpp
    raster/blend_kernels_test.cpp
    raster/blend_imagemagick_test.cpp
    raster/blend_processors_test.cpp
    raster/blend_processors_tiling_test.cpp
)
