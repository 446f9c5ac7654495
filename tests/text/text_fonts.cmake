# Font services, coverage tables, native outlines and the quad tests; fonts
# compared with FreeType called directly.
larkspire_add_test(text_fonts_test LABEL text SOURCES
    text/coverage_tables_test.cpp
    text/font_services_test.cpp
    text/native_outline_test.cpp
    text/quad_angles_test.cpp
    text/text_break_test.cpp
)
