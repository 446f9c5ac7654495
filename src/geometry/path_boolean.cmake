# Path engine: face walk, nesting and the boolean operations.
list(APPEND ENGINE_SOURCES
    geometry/path_faces.cpp
    geometry/path_nesting.cpp
    geometry/path_boolean.cpp
    geometry/path_frame.cpp
    geometry/path_bridges.cpp
)
