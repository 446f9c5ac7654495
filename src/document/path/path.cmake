# The path element: its data, attributes, bounds, moves, copies and part
# selection.
list(APPEND ENGINE_SOURCES
    document/path/path.cpp
    document/path/path_editing.cpp
)
