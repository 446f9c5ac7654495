# The renderer over an in-memory document of recording elements
# (document/render_fakes.h, document/root_fakes.h).
larkspire_add_test(raster_renderer_test LABEL raster SOURCES
    document/render/renderer_test.cpp
    raster/blend_pixel_evaluator.cpp
)
# The render record, and the bitmap element in the tree: its element
# operations and how it draws itself. Composites are checked against the
# blend tests' one-pixel model.
larkspire_add_test(raster_render_test LABEL raster SOURCES
    raster/blend_pixel_evaluator.cpp
    document/render/render_params_test.cpp
    document/bitmap/image_element_test.cpp
    document/bitmap/image_render_test.cpp
)
