larkspire_add_test(codecs_export_options_test LABEL codecs SOURCES
    document/export/export_options_test.cpp
    codecs/export_writer_test.cpp
)
