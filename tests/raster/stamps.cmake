# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
larkspire_add_test(raster_stamps_test LABEL raster SOURCES
    raster/stamp_kernels_test.cpp
    raster/stamp_processor_test.cpp)
