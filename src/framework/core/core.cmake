# Object root, errors, interned strings and text conversion.
list(APPEND FRAMEWORK_SOURCES
    framework/core/object.cpp
    framework/core/block_cache.cpp
    framework/core/errors.cpp
    framework/core/interned_string.cpp
    framework/core/keyed_hash.cpp
    framework/core/text_conv.cpp
    framework/core/temp_buffer.cpp
    framework/core/mem_fill.cpp
    framework/core/mem_fill_sse2.cpp
)
