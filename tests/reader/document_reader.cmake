larkspire_add_test(reader_document_test LABEL reader SOURCES
    reader/document_body_test.cpp
    reader/layer_reader_test.cpp
    reader/element_list_reader_test.cpp
    reader/document_model_test.cpp
    reader/layered_document_test.cpp
    reader/master_reader_test.cpp
    reader/instance_reader_test.cpp
    reader/path_reader_test.cpp
    reader/look_reader_test.cpp
    reader/effect_reader_test.cpp
    reader/text_reader_test.cpp
    reader/text_model_test.cpp
)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(reader_document_test PRIVATE PNG::PNG ZLIB::ZLIB)
target_compile_definitions(reader_document_test PRIVATE
    LARKSPIRE_DOCUMENT_MODEL_CASES="${PROJECT_SOURCE_DIR}/tests/reader/data/document_model/expectations.txt"
    LARKSPIRE_TEXT_MODEL_CASES="${PROJECT_SOURCE_DIR}/tests/reader/data/text_model/expectations.txt")
