# The text element: its characters with their style changes, the editing
# operations and attribute access by range.
list(APPEND ENGINE_SOURCES
    document/text/text.cpp
    document/text/text_attributes.cpp
)
