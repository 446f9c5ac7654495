# Pixel processors, rectangle helpers and the pixel buffer.
list(APPEND ENGINE_SOURCES
)
