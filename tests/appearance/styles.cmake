# Styles: their parts, copies, preview swatches worked by hand, applying one
# to an element and the root's style library.
larkspire_add_test(appearance_styles_test LABEL appearance SOURCES
    appearance/style_test.cpp
)
