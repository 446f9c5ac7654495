# The database and what it keeps beside the element tree: frame records,
# export-option holders, the undo bookkeeping and invalidation.
list(APPEND ENGINE_SOURCES
    document/database.cpp
    document/export_options_holder.cpp
    document/frame_info.cpp
    document/inval_helper.cpp
    document/undo_buffer.cpp
)
