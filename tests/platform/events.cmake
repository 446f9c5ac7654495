# Tick count, cancel polling and the wait cursor.
larkspire_add_test(platform_events_test LABEL platform BASE platform SOURCES
    platform/events_test.cpp
)

larkspire_add_test(platform_dialog_test LABEL platform BASE platform SOURCES
    platform/dialog_test.cpp
)
