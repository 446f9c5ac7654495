# Tick count, cancel polling and the wait cursor.
list(APPEND PLATFORM_SOURCES
    platform/events.cpp
    platform/tick_count.cpp
)
# Modal dialogs as control states driven by scripts.
list(APPEND PLATFORM_SOURCES
    platform/dialog.cpp
)
