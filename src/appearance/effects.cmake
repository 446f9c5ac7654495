# Looks in general, textures and patterns, the live-effect interface and the effect list
# of an element.
list(APPEND ENGINE_SOURCES
    appearance/look.cpp
    appearance/base_look.cpp
    appearance/texture.cpp
    appearance/pattern.cpp
    appearance/effect_vector.cpp
)
