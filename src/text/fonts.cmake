# Font services on the platform's text layer, coverage tables of the text
# rasteriser, native glyph outlines to contours, and the font manager seam.
list(APPEND ENGINE_SOURCES
    text/coverage_tables.cpp
    text/font_manager.cpp
    text/font_services.cpp
    text/native_outline.cpp
    text/quad_angles.cpp
    text/text_break.cpp
)
