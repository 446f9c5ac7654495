# The element base class, the path attributes record and the seams the
# element reads: the current document and the thumbnail holder.
list(APPEND ENGINE_SOURCES
    document/current_document.cpp
    document/element.cpp
    document/element_description.cpp
    document/element_picking.cpp
    document/element_thumbnail.cpp
    document/path_attributes.cpp
    document/pick_info.cpp
    document/thumbnail_holder.cpp
)
