# POSIX files standing in for the Win32 file calls.
list(APPEND PLATFORM_SOURCES
)
