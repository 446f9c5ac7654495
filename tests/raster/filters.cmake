# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
larkspire_add_test(raster_filters_test LABEL raster SOURCES
    raster/channel_lookup_test.cpp
    raster/gaussian_blur_test.cpp
    raster/motion_blur_test.cpp
    raster/pixel_noise_test.cpp
    raster/red_eye_test.cpp
)
