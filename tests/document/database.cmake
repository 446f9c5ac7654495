# The database, its frame records, export-option holders and undo bookkeeping.
larkspire_add_test(document_database_test LABEL document SOURCES
    document/database_test.cpp
    document/frame_info_test.cpp
    document/render/root_render_test.cpp
    raster/blend_pixel_evaluator.cpp
    document/inval_helper_test.cpp
    document/undo_buffer_test.cpp
)
