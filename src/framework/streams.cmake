# Library streams, input channels and error reporting.
list(APPEND FRAMEWORK_SOURCES
)
