# The text element with a recording fake: creation, runs, editing, settings,
# attribute access by range, and random edits against a per-character model.
larkspire_add_test(document_text_test LABEL document SOURCES
    document/text/text_test.cpp
    document/text/text_attributes_test.cpp
    document/text/text_model_test.cpp
)
# Glyph outlines as paths and the text raster surface, against FreeType
# called directly.
larkspire_add_test(document_text_fonts_test LABEL document SOURCES
    document/text/glyph_outline_test.cpp
    document/text/text_raster_surface_test.cpp
    document/text/text_layout_test.cpp
    document/text/text_layout_paint_test.cpp
    document/text/text_layout_columns_test.cpp
    document/text/text_layout_on_path_test.cpp
    document/text/text_queries_test.cpp
    document/text/text_element_model_test.cpp
    document/text/text_element_test.cpp
)
