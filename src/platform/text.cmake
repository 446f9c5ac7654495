# The text half of the GDI stand-in: fonts on fontconfig and FreeType,
# metrics, kerning pairs, native glyph outlines and drawing into bitmaps.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LARKSPIRE_FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
pkg_check_modules(LARKSPIRE_FONTCONFIG REQUIRED IMPORTED_TARGET GLOBAL fontconfig)
list(APPEND PLATFORM_SOURCES
    platform/font_faces.cpp
    platform/text_gdi.cpp
    platform/glyph_native.cpp
)
list(APPEND PLATFORM_DEPENDENCIES PkgConfig::LARKSPIRE_FREETYPE PkgConfig::LARKSPIRE_FONTCONFIG)
