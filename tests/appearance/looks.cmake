# The gradient look, the brush look, the brush tips and the placeholders,
# against worked values and the cases of an independent model.
larkspire_add_test(appearance_looks_test LABEL appearance SOURCES
    appearance/gradient_look_test.cpp
    appearance/brush_look_test.cpp
    appearance/brush_tip_test.cpp
    appearance/brush_dynamics_test.cpp
    appearance/brush_stroke_test.cpp
    appearance/look_placeholders_test.cpp
)
target_compile_definitions(appearance_looks_test PRIVATE
    LARKSPIRE_APPEARANCE_DATA="${CMAKE_CURRENT_SOURCE_DIR}/appearance/data")
# The fill look and its colour calculation against hand values, a model of
# the fill formulas in doubles and the polygon filler's coverage.
larkspire_add_test(appearance_fill_test LABEL appearance SOURCES
    appearance/fill_color_calculator_test.cpp
    appearance/contour_gradient_test.cpp
    appearance/fill_look_test.cpp
)
