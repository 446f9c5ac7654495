# Tile cache, component planes, masks and selections.
list(APPEND ENGINE_SOURCES
    raster/tile_cache.cpp
    raster/component_plane.cpp
    raster/mask.cpp
    raster/mask_blur.cpp
    raster/selection_ops.cpp
    raster/mask_line_access.cpp
)
