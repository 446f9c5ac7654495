# Symbol masters and the passing on of their changes, with the parts of
# instances, hotspots, slices and behaviours they rely on.
list(APPEND ENGINE_SOURCES
    document/alias.cpp
    document/alias_frames.cpp
    document/database_masters.cpp
    document/hotspot.cpp
    document/hotspot_copies.cpp
    document/master.cpp
    document/slice.cpp
)
