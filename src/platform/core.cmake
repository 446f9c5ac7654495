# Last error, code pages and the locale-free printf and scanf.
list(APPEND PLATFORM_SOURCES
    platform/last_error.cpp
    platform/code_page.cpp
    platform/wide_format.cpp
)
