larkspire_add_test(reader_object_stream_test LABEL reader SOURCES
    reader/object_stream_test.cpp
    reader/object_stream_sweep_test.cpp
    reader/read_limits_test.cpp
    reader/generic_blocks_test.cpp
    reader/object_factory_test.cpp
    reader/export_settings_reader_test.cpp
)
find_package(ZLIB REQUIRED)
target_link_libraries(reader_object_stream_test PRIVATE ZLIB::ZLIB)
