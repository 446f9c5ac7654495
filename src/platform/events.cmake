# Tick count, cancel polling and the wait cursor.
list(APPEND PLATFORM_SOURCES
    platform/events.cpp
    platform/tick_count.cpp
)
