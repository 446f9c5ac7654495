# The element base class and the path attributes record.
larkspire_add_test(document_element_test LABEL document SOURCES
    document/element_test.cpp
    document/path_attributes_test.cpp
)
