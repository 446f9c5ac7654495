# The look interfaces the elements hold, the gradient and brush records,
# textures and patterns, the live-effect interface and the effect list of an
# element, the style interface.
list(APPEND ENGINE_SOURCES
    document/look/look.cpp
    document/look/base_look.cpp
    document/look/texture.cpp
    document/look/gradient_ramps.cpp
    document/look/brush_parms.cpp
    document/look/brush_runtime.cpp
    document/look/pattern.cpp
    document/look/effect_keys.cpp
    document/look/effect_vector.cpp
    document/look/new_document_looks.cpp
    document/look/path_look_factory.cpp
    document/look/style.cpp
)
