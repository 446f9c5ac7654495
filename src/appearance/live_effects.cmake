# The live effects and what they share.
list(APPEND ENGINE_SOURCES
    appearance/bevel_effect.cpp
    appearance/bevel_outset_array.cpp
    appearance/bevel_shading.cpp
    appearance/effect_interpolation.cpp
    appearance/shadow_effect.cpp
)
