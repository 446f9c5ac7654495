# Palettes of the colour reduction: colour helpers, the colour hash, fixed
# tables and ramps, the variance quantiser, the counting output stream.
list(APPEND ENGINE_SOURCES
    codecs/palette/animation_palette.cpp
    codecs/palette/bogus_stream.cpp
    codecs/palette/color_hasher.cpp
    codecs/palette/dither_remap.cpp
    codecs/palette/export_color.cpp
    codecs/palette/export_preview.cpp
    codecs/palette/fixed_palettes.cpp
    codecs/palette/indexed_image.cpp
    codecs/palette/lzw_remap.cpp
    codecs/palette/palette_build.cpp
    codecs/palette/pixel_feeder.cpp
    codecs/palette/variance_quantizer.cpp
)
