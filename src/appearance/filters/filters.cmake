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
)
