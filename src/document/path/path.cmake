# The path element: its data, attributes, bounds, moves, copies and part
# selection; painting through its looks, hit tests and live drawing; the
# shape builders.
list(APPEND ENGINE_SOURCES
    document/path/path.cpp
    document/path/path_editing.cpp
    document/path/path_painting.cpp
    document/path/path_hit_test.cpp
    document/path/path_live.cpp
    document/path/shape_builders.cpp
)
