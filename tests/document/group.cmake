# Groups.
larkspire_add_test(document_group_test LABEL document SOURCES
    document/group_test.cpp
    raster/blend_pixel_evaluator.cpp
)
