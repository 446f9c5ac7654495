# Object root, errors, interned strings and text conversion.
list(APPEND FRAMEWORK_SOURCES
    framework/object.cpp
    framework/errors.cpp
    framework/interned_string.cpp
    framework/text_conv.cpp
    framework/temp_buffer.cpp
)
