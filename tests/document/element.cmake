# The element base class, its rendering pipeline and the path attributes
# record. Composites are checked against the blend tests' one-pixel model.
larkspire_add_test(document_element_test LABEL document SOURCES
    document/element_test.cpp
    document/render/element_render_test.cpp
    document/path_attributes_test.cpp
    raster/blend_pixel_evaluator.cpp
)
# Picking: pick records, the element walks and hit tests, and the root's
# collections of records.
larkspire_add_test(document_picking_test LABEL document SOURCES
    document/pick_info_test.cpp
    document/element_picking_test.cpp
    document/root_picking_test.cpp
)
# Thumbnails: the canvas fit, the cached holders, the element and mask
# pictures (against a double evaluation of the cubic kernel) and the kind
# texts of elements.
larkspire_add_test(document_thumbnail_test LABEL document SOURCES
    document/thumbnail_holder_test.cpp
    document/element_thumbnail_test.cpp
    document/element_description_test.cpp
)
