# Files, the file system, memory handles and host streams.
list(APPEND FRAMEWORK_SOURCES
    framework/file_path.cpp
    framework/file_system.cpp
    framework/file.cpp
    framework/memory_handle.cpp
    framework/zel_stream.cpp
    framework/zel_memory_streams.cpp
    framework/zel_file_streams.cpp
)
