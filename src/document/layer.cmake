# Cels and layers: the element lists of one frame and the layer stack's
# entries with their per-frame cels and visibility.
list(APPEND ENGINE_SOURCES
    document/cel.cpp
    document/layer.cpp
)
