# Path engine: paths, contours, arenas, conditioning and root solvers.
list(APPEND ENGINE_SOURCES
)
