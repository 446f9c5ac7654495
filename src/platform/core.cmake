# Last error, code pages and the locale-free printf and scanf.
list(APPEND PLATFORM_SOURCES
    platform/last_error.cpp
    platform/code_page.cpp
    platform/wide_format.cpp
)
# The processor's cache sizes.
list(APPEND PLATFORM_SOURCES
    platform/cpu_caches.cpp
)
# GDI stand-in: DIB-described bitmaps, memory DCs, palettes and the row fetch.
list(APPEND PLATFORM_SOURCES
    platform/gdi.cpp
)
