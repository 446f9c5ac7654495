# Path engine: distances and bezier arithmetic.
list(APPEND ENGINE_SOURCES
)
