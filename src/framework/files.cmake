# Files, the file system, memory handles and host streams.
list(APPEND FRAMEWORK_SOURCES
)
