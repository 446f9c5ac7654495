# The live effects against a model of their steps and against the cases of
# an independent model; an element carrying one drawn through the render
# pipeline.
larkspire_add_test(appearance_live_effects_test LABEL appearance SOURCES
    raster/blend_pixel_evaluator.cpp
    appearance/shadow_model.cpp
    appearance/shadow_effect_test.cpp
    appearance/shadow_cases_test.cpp
    appearance/shadow_render_test.cpp
    appearance/inner_effects_test.cpp
    appearance/color_fill_test.cpp
)
target_compile_definitions(appearance_live_effects_test PRIVATE
    LARKSPIRE_APPEARANCE_DATA="${CMAKE_CURRENT_SOURCE_DIR}/appearance/data")

# The bevel family against a plain evaluation of its steps and an exact
# distance field.
larkspire_add_test(appearance_bevel_test LABEL appearance SOURCES
    appearance/bevel_model.cpp
    appearance/bevel_effect_test.cpp
    appearance/bevel_outset_array_test.cpp
    appearance/bevel_shading_test.cpp
)

# The filter effect look, the effect creators and the registry, and the
# placeholder kept for an effect without creator.
larkspire_add_test(appearance_effect_registry_test LABEL appearance SOURCES
    appearance/filter_effect_look_test.cpp
    appearance/effect_registry_test.cpp
)
