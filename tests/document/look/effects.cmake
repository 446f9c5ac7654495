# Looks in general, the base look, the effect keys and the effect list.
larkspire_add_test(appearance_effects_test LABEL appearance SOURCES
    document/look/base_look_test.cpp
    document/look/effect_vector_test.cpp
)
