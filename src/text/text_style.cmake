# The text style record: attribute values and their set flags.
list(APPEND ENGINE_SOURCES
    text/text_style.cpp
)
