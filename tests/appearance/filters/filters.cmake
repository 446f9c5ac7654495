# The pixel-filter framework and the blur filters against a model of their
# steps (blur_model) and the cases of an independent model of them
# (data/filter_cases.txt), with the parameter tables, progress and
# cancellation; the sharpening, tonal, centre-following and pixel-operation
# filters against a second model of their steps (pixel_filter_model); the
# adjustment-table, hue, create alpha and auto levels filters against the
# cases of a third independent model (data/tonal_filter_cases.txt).
larkspire_add_test(appearance_filters_test LABEL appearance SOURCES
    appearance/filters/blur_model.cpp
    appearance/filters/pixel_filter_test.cpp
    appearance/filters/blur_filters_test.cpp
    appearance/filters/filter_cases_test.cpp
    appearance/filters/pixel_filter_model.cpp
    appearance/filters/detail_filters_test.cpp
    appearance/filters/tonal_filters_test.cpp
    appearance/filters/centre_blur_filters_test.cpp
    appearance/filters/tonal_cases_test.cpp
    appearance/filters/adjust_filters_test.cpp
    appearance/filters/levels_imagemagick_test.cpp
)
target_compile_definitions(appearance_filters_test PRIVATE
    LARKSPIRE_APPEARANCE_DATA="${CMAKE_CURRENT_SOURCE_DIR}/appearance/data")
