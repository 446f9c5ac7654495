# Compiled-in resources: string table and property lists.
list(APPEND FRAMEWORK_SOURCES
)
