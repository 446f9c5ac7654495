# The object stream: its syntax, generic values and the object factory.
list(APPEND ENGINE_SOURCES
    reader/object_stream.cpp
    reader/file_reader.cpp
    reader/generic_blocks.cpp
    reader/object_factory.cpp
    reader/export_settings_reader.cpp
    reader/document_body.cpp
    reader/layer_reader.cpp
    reader/element_list_reader.cpp
    reader/master_reader.cpp
    reader/master_name_set.cpp
    reader/instance_reader.cpp
    reader/path_reader.cpp
    reader/text_reader.cpp
    reader/fill_reader.cpp
    reader/brush_look_reader.cpp
    reader/effect_reader.cpp
)
