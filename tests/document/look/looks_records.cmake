# The records looks are made of: brush parameters.
larkspire_add_test(appearance_look_records_test LABEL appearance SOURCES
    document/look/brush_parms_test.cpp
)
