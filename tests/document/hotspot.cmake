# Hotspots and slices: shapes, overlays, hits, links, copies, cuts, export
# settings, names and clones, with recording fake looks; also against the
# case tables of an independent model.
larkspire_add_test(document_hotspot_test LABEL document SOURCES
    document/hotspot_shapes_test.cpp
    document/hotspot_copies_test.cpp
    document/slice_test.cpp
    document/hotspot_model_test.cpp
)
