# The path element with recording fake looks: attributes, fill handles,
# bounds and their cache, moves, copies, clones and part selection, also
# against the case tables of an independent model; painting, placements,
# the plain outline and coverage against hand-worked pixels; hit tests
# against ray casting on random polygons; live drawing; the shape builders.
larkspire_add_test(document_path_test LABEL document SOURCES
    document/path/path_test.cpp
    document/path/path_editing_test.cpp
    document/path/path_model_test.cpp
    document/path/path_painting_test.cpp
    document/path/path_hit_test_test.cpp
    document/path/path_live_test.cpp
    document/path/shape_builders_test.cpp
)
