# Property lists and preferences.
list(APPEND FRAMEWORK_SOURCES
)
