# The look interfaces the elements hold, textures and patterns, the live-effect
# interface and the effect list of an element.
list(APPEND ENGINE_SOURCES
    document/look/look.cpp
    document/look/base_look.cpp
    document/look/texture.cpp
    document/look/pattern.cpp
    document/look/effect_keys.cpp
    document/look/effect_vector.cpp
    document/look/path_look_factory.cpp
)
