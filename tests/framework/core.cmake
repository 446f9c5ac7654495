larkspire_add_test(framework_core_test LABEL framework SOURCES
    framework/object_test.cpp
    framework/block_cache_test.cpp
    framework/errors_test.cpp
    framework/interned_string_test.cpp
    framework/string_forms_test.cpp
    framework/text_conv_test.cpp
    framework/temp_buffer_test.cpp
)
