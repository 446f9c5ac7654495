# Vectors, dictionaries, unique names, observers and progress.
list(APPEND FRAMEWORK_SOURCES
)
