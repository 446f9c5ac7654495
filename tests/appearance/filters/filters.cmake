# The pixel-filter framework and the blur filters against a model of their
# steps (blur_model), with the parameter tables, progress and cancellation.
larkspire_add_test(appearance_filters_test LABEL appearance SOURCES
    appearance/filters/blur_model.cpp
    appearance/filters/pixel_filter_test.cpp
    appearance/filters/blur_filters_test.cpp
)
