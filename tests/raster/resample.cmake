# Tests of this topic: larkspire_add_test(<target> LABEL <subsystem> SOURCES ...).
larkspire_add_test(raster_resample_test LABEL raster SOURCES
    raster/resample_kernels_test.cpp
    raster/resample_model_test.cpp)
target_compile_definitions(raster_resample_test PRIVATE
    LARKSPIRE_RESAMPLE_MODEL_CASES="${PROJECT_SOURCE_DIR}/tests/data/resample_model/cases.txt")
