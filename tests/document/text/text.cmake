# The text element with a recording fake: creation, runs, editing, settings,
# attribute access by range, and random edits against a per-character model.
larkspire_add_test(document_text_test LABEL document SOURCES
    document/text/text_test.cpp
    document/text/text_attributes_test.cpp
    document/text/text_model_test.cpp
)
