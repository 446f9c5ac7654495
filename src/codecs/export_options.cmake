# Export options, the slice export record and the writer lookup.
list(APPEND ENGINE_SOURCES
    codecs/export_options.cpp
    codecs/export_writer.cpp
)
