# The engine, the importers and the host interfaces behind the entry points;
# the entry points themselves go only into the shared library.
list(APPEND HOST_SOURCES
    host/ambrel_attributes.cpp
    host/ambrel_paths.cpp
    host/ambrel_text.cpp
    host/ambrel_translation.cpp
    host/effect_interface.cpp
    host/engine.cpp
    host/larkspire_import.cpp
    host/imaging.cpp
    host/tindle_import.cpp
    host/tindle_translation.cpp
    host/tindle_walk.cpp
)
list(APPEND HOST_EXPORT_SOURCES
    host/exports.cpp
)
