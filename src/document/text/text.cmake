# The text element: its characters with their style changes, the editing
# operations and attribute access by range; glyph outlines as paths and the
# raster surface text is drawn into.
list(APPEND ENGINE_SOURCES
    document/text/text.cpp
    document/text/text_attributes.cpp
    document/text/glyph_outline.cpp
    document/text/text_raster_surface.cpp
)
