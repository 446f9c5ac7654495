larkspire_add_test(framework_streams_test LABEL framework BASE framework SOURCES
    framework/rk_stream_test.cpp
    framework/input_channel_test.cpp
    framework/adler32_test.cpp
    framework/resources_test.cpp
    framework/error_report_test.cpp
)
