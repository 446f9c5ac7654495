larkspire_add_test(framework_files_test LABEL framework BASE framework SOURCES
    framework/file_path_test.cpp
    framework/file_system_test.cpp
    framework/memory_handle_test.cpp
    framework/zel_stream_test.cpp
)
