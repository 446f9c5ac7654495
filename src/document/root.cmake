# The root element of a document tree with its layer stack, frames, shared
# libraries (the style library among them) and id registry, the cel and layer
# enumerations, and the walks, searches and collections over every element;
# the names kept unique in a document.
list(APPEND ENGINE_SOURCES
    document/cel_enumeration.cpp
    document/master_names.cpp
    document/root_elem.cpp
    document/root_styles.cpp
    document/root_picking.cpp
    document/root_walks.cpp
)
