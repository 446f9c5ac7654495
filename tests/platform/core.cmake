# Last error, code pages and the locale-free printf and scanf.
larkspire_add_test(platform_core_test LABEL platform BASE platform SOURCES
    platform/code_page_test.cpp
    platform/last_error_test.cpp
    platform/wide_format_test.cpp
    platform/cpu_caches_test.cpp
)
# The GDI stand-in: host DIBs, the row fetch, memory DCs and palettes.
larkspire_add_test(platform_gdi_test LABEL platform BASE platform SOURCES
    platform/gdi_test.cpp
)
# The text half of the GDI stand-in against FreeType called directly.
larkspire_add_test(platform_text_gdi_test LABEL platform BASE platform SOURCES
    platform/text_gdi_test.cpp
)
