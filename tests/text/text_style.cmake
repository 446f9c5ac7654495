# The text style record: flags, defaults, merging and comparison.
larkspire_add_test(text_style_test LABEL text SOURCES
    text/text_style_test.cpp
)
