find_package(PkgConfig REQUIRED)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
larkspire_add_test(codecs_palette_test LABEL codecs SOURCES
    codecs/palette/animation_palette_test.cpp
    codecs/palette/bogus_stream_test.cpp
    codecs/palette/color_hasher_test.cpp
    codecs/palette/dither_remap_test.cpp
    codecs/palette/export_color_test.cpp
    codecs/palette/export_preview_test.cpp
    codecs/palette/fixed_palettes_test.cpp
    codecs/palette/indexed_image_test.cpp
    codecs/palette/lzw_remap_test.cpp
    codecs/palette/palette_build_test.cpp
    codecs/palette/pixel_feeder_test.cpp
    codecs/palette/quantize_quality_test.cpp
    codecs/palette/variance_quantizer_test.cpp
    LIBS PkgConfig::IMAGEQUANT
)
