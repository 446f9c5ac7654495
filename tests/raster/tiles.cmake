# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
larkspire_add_test(raster_tiles_test LABEL raster SOURCES
    raster/tile_cache_test.cpp
    raster/component_plane_test.cpp
    raster/mask_test.cpp
    raster/mask_blur_test.cpp
    raster/selection_ops_test.cpp
    raster/mask_line_access_test.cpp)
