# Library streams, input channels and error reporting.
find_package(ZLIB REQUIRED)
list(APPEND FRAMEWORK_DEPENDENCIES ZLIB::ZLIB)
list(APPEND FRAMEWORK_SOURCES
    framework/streams/rk_stream.cpp
    framework/streams/input_channel.cpp
    framework/streams/adler32.cpp
    framework/streams/adler32_sse2.cpp
    framework/streams/adler32_avx2.cpp
    framework/streams/error_report.cpp
)
