# The path element with recording fake looks: attributes, fill handles,
# bounds and their cache, moves, copies, clones and part selection, also
# against the case tables of an independent model; the shape builders.
larkspire_add_test(document_path_test LABEL document SOURCES
    document/path/path_test.cpp
    document/path/path_editing_test.cpp
    document/path/path_model_test.cpp
    document/path/shape_builders_test.cpp
)
