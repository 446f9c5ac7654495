# The image writer interface and the writer lookup by export format.
list(APPEND ENGINE_SOURCES
    codecs/export_writer.cpp
)
