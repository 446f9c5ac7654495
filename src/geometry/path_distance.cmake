# Path engine: distances and bezier arithmetic.
list(APPEND ENGINE_SOURCES
    geometry/bezier.cpp
    geometry/path_distance.cpp
    geometry/path_distance_index.cpp
)
