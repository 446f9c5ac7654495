# The live effects and what they share.
list(APPEND ENGINE_SOURCES
    appearance/bevel_effect.cpp
    appearance/bevel_outset_array.cpp
    appearance/bevel_shading.cpp
    appearance/color_fill.cpp
    appearance/effect_interpolation.cpp
    appearance/effect_registry.cpp
    appearance/filter_effect_look.cpp
    appearance/inner_glow.cpp
    appearance/inner_shadow.cpp
    appearance/placeholder_effect.cpp
    appearance/shadow_effect.cpp
)
