# The renderer over an in-memory document of recording elements
# (document/render_fakes.h, document/root_fakes.h).
larkspire_add_test(raster_renderer_test LABEL raster SOURCES
    raster/renderer_test.cpp
    raster/blend_pixel_evaluator.cpp
)
