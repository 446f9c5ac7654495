larkspire_add_test(reader_png_container_test LABEL reader SOURCES
    reader/png_container_test.cpp
    reader/private_chunks_test.cpp
    reader/tiled_bitmaps_test.cpp
    reader/pngsuite_test.cpp
)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(reader_png_container_test PRIVATE PNG::PNG ZLIB::ZLIB)
target_compile_definitions(reader_png_container_test PRIVATE
    LARKSPIRE_PNGSUITE_DIR="${PROJECT_SOURCE_DIR}/tests/data/pngsuite")
