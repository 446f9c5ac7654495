# Shapes kept as parameters that generate their path: the base and the
# rectangle.
list(APPEND ENGINE_SOURCES
    document/primitive/primitive_base.cpp
    document/primitive/primitive_rect.cpp
)
