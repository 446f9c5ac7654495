# Files, the file system, memory handles and host streams.
list(APPEND FRAMEWORK_SOURCES
    framework/files/file_path.cpp
    framework/files/file_system.cpp
    framework/files/file.cpp
    framework/files/memory_handle.cpp
    framework/files/zel_stream.cpp
    framework/files/zel_memory_streams.cpp
    framework/files/zel_file_streams.cpp
)
