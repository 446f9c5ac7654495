# The PNG container, the private chunks and the tiled bitmaps they hold.
find_package(PNG REQUIRED)
list(APPEND ENGINE_SOURCES
    reader/png_chunk_filter.cpp
    reader/png_container.cpp
    reader/private_chunks.cpp
    reader/tiles.cpp
    reader/tiled_bitmaps.cpp
    reader/flat_picture.cpp
)
list(APPEND ENGINE_DEPENDENCIES PNG::PNG)
