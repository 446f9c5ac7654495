# Looks in general, textures and the effect list.
larkspire_add_test(appearance_effects_test LABEL appearance SOURCES
    document/look/effect_vector_test.cpp
)
