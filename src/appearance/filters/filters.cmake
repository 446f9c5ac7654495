# The pixel-filter framework (parameters, the masked run, the convolution
# engine, the table of filters) and the filters built on it.
list(APPEND ENGINE_SOURCES
    appearance/filters/filter_keys.cpp
    appearance/filters/pixel_filter.cpp
    appearance/filters/convolution.cpp
    appearance/filters/blur_filters.cpp
    appearance/filters/table_filter.cpp
    appearance/filters/detail_filters.cpp
    appearance/filters/pixel_op_filters.cpp
    appearance/filters/brightness_filter.cpp
    appearance/filters/centre_blur_filters.cpp
    appearance/filters/filter_factory.cpp
    appearance/filters/adjust_table.cpp
    appearance/filters/curves_filter.cpp
    appearance/filters/levels_filter.cpp
    appearance/filters/auto_levels_filter.cpp
    appearance/filters/colour_filters.cpp
)
