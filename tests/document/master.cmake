# Symbol masters: creation, copies, content, frame groups, queries, button
# slices and frame drawing; the hotspot and slice parts they rely on.
# Instances and behaviours are recording fakes.
larkspire_add_test(document_master_test LABEL document SOURCES
    document/master_test.cpp
    document/hotspot_test.cpp
    document/render/master_render_test.cpp
)

# Symbol instances: transforms, settings, frames, copy caches, bounds, hit
# tests and hotspot copies, over real masters; labelled buttons over real
# text elements.
larkspire_add_test(document_alias_test LABEL document SOURCES
    document/alias_test.cpp
    document/render/alias_render_test.cpp
    document/render/alias_label_test.cpp
)
