# The root element: layers, frames, ids, shared libraries and masters; the
# enumerations and walks over its layers and elements. Instances, hotspots
# and text are recording fakes (document/root_fakes.h).
larkspire_add_test(document_root_test LABEL document SOURCES
    document/root_test.cpp
    document/root_walks_test.cpp
)
