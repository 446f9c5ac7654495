# The pixel-filter framework and the blur filters against a model of their
# steps (blur_model) and the cases of an independent model of them
# (data/filter_cases.txt), with the parameter tables, progress and
# cancellation.
larkspire_add_test(appearance_filters_test LABEL appearance SOURCES
    appearance/filters/blur_model.cpp
    appearance/filters/pixel_filter_test.cpp
    appearance/filters/blur_filters_test.cpp
    appearance/filters/filter_cases_test.cpp
)
target_compile_definitions(appearance_filters_test PRIVATE
    LARKSPIRE_APPEARANCE_DATA="${CMAKE_CURRENT_SOURCE_DIR}/appearance/data")
