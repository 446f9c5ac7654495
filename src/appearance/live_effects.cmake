# The live effects and what they share.
list(APPEND ENGINE_SOURCES
    appearance/effect_interpolation.cpp
    appearance/shadow_effect.cpp
)
