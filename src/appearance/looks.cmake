# The gradient look, the fill look and its colour calculation, the brush look and its tips, and the placeholders of
# textures and patterns.
list(APPEND ENGINE_SOURCES
    appearance/gradient_look.cpp
    appearance/gradient_lookup.cpp
    appearance/pattern_tiling.cpp
    appearance/fill_color_calculator.cpp
    appearance/contour_gradient.cpp
    appearance/fill_look.cpp
    appearance/brush_look.cpp
    appearance/brush_dynamics.cpp
    appearance/brush_walk.cpp
    appearance/brush_paint.cpp
    appearance/brush_tip.cpp
    appearance/look_placeholders.cpp
)
