# Library streams, input channels and error reporting.
find_package(ZLIB REQUIRED)
list(APPEND FRAMEWORK_DEPENDENCIES ZLIB::ZLIB)
list(APPEND FRAMEWORK_SOURCES
    framework/rk_stream.cpp
    framework/input_channel.cpp
    framework/error_report.cpp
)
