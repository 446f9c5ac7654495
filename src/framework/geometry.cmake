# Points, rectangles, quads, colour helpers and the transform matrix.
list(APPEND FRAMEWORK_SOURCES
)
