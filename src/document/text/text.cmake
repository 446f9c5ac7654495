# The text element: its characters with their style changes, the editing
# operations and attribute access by range; glyph outlines as paths and the
# raster surface text is drawn into.
list(APPEND ENGINE_SOURCES
    document/text/text.cpp
    document/text/text_attributes.cpp
    document/text/glyph_outline.cpp
    document/text/text_raster_surface.cpp
    document/text/text_layout_support.cpp
    document/text/text_line_measure.cpp
    document/text/text_layout.cpp
    document/text/text_underliner.cpp
    document/text/text_on_path.cpp
    document/text/text_layout_vertical.cpp
    document/text/text_layout_on_path.cpp
    document/text/text_queries.cpp
    document/text/text_element.cpp
    document/text/text_element_render.cpp
)
