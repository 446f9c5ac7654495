# Rectangle primitives: the generated path and when it is rebuilt, bounds,
# moves, attributes, fill handles, quads, copies and clones.
larkspire_add_test(document_primitive_test LABEL document SOURCES
    document/primitive/primitive_test.cpp
)
