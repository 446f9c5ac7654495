# Tile cache, component planes, masks and selections.
list(APPEND ENGINE_SOURCES
)
