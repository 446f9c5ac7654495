# Last error and code pages.
list(APPEND PLATFORM_SOURCES
    platform/last_error.cpp
)
