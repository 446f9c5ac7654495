# Cels and layers.
larkspire_add_test(document_layer_test LABEL document SOURCES
    document/cel_test.cpp
    document/layer_test.cpp
)
