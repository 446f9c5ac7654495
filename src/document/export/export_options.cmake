# Export options and the slice export record.
list(APPEND ENGINE_SOURCES
    document/export/export_options.cpp
)
