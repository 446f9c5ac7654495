# POSIX files standing in for the Win32 file calls, and global memory blocks.
list(APPEND PLATFORM_SOURCES
    platform/file_io.cpp
    platform/global_memory.cpp
)
