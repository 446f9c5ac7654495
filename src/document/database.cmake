# The database and what it keeps beside the element tree: frame records,
# export-option holders and the undo bookkeeping.
list(APPEND ENGINE_SOURCES
    document/export_options_holder.cpp
    document/frame_info.cpp
    document/undo_buffer.cpp
)
