# Tick count, cancel polling and the wait cursor.
list(APPEND PLATFORM_SOURCES
)
