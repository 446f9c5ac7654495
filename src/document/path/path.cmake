# The path element: its data, attributes, bounds, moves, copies and part
# selection; the shape builders.
list(APPEND ENGINE_SOURCES
    document/path/path.cpp
    document/path/path_editing.cpp
    document/path/shape_builders.cpp
)
