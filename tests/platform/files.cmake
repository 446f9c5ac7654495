larkspire_add_test(platform_files_test LABEL platform BASE platform SOURCES
    platform/file_io_test.cpp
)
