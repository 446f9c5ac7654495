# Object root, errors, interned strings and text conversion.
list(APPEND FRAMEWORK_SOURCES
)
