larkspire_add_test(reader_document_test LABEL reader SOURCES
    reader/document_body_test.cpp
    reader/layer_reader_test.cpp
    reader/element_list_reader_test.cpp
)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(reader_document_test PRIVATE PNG::PNG ZLIB::ZLIB)
