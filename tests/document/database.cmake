# The database, its frame records, export-option holders and undo bookkeeping.
larkspire_add_test(document_database_test LABEL document SOURCES
    document/frame_info_test.cpp
    document/undo_buffer_test.cpp
)
