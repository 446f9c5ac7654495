#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <freetype/ftoutln.h>

#include <string>
#include <vector>

// FreeType called directly, the oracle the text tests compare with: the
// DejaVu font files found through fontconfig (or at their Debian paths),
// opened and sized here without the library's text layer.
namespace freetype_oracle {

// The file fontconfig matches for the family when the match really is that
// family, else the Debian path of the DejaVu file.
inline std::string FindFontFile(const char* family, const char* debianFile) {
    std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + debianFile;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return path;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* matchedFamily = nullptr;
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(matchedFamily)) == family &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (match != nullptr)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return path;
}

inline std::string DejaVuSans() {
    return FindFontFile("DejaVu Sans", "DejaVuSans.ttf");
}
inline std::string DejaVuSansMono() {
    return FindFontFile("DejaVu Sans Mono", "DejaVuSansMono.ttf");
}

// One face at one em, unhinted.
class Face {
public:
    explicit Face(const std::string& path, int em) {
        ok = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0 &&
             FT_Set_Char_Size(face, em * 64, em * 64, 72, 72) == 0;
    }
    ~Face() {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // Loads the character's glyph unhinted; false when FreeType fails.
    bool Load(char32_t code) {
        return FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
    }
    // Advance of the loaded glyph in whole pixels, halves up.
    long Advance() const { return (face->glyph->advance.x + 32) >> 6; }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool ok = false;
};

// A segment of a decomposed outline in 26.6: kind 'M' move, 'L' line,
// 'Q' conic (one control), 'C' cubic (two controls).
struct Segment {
    char kind;
    FT_Vector points[3];
};

// The loaded glyph's outline through FT_Outline_Decompose.
inline std::vector<Segment> Decompose(const FT_Outline& outline) {
    std::vector<Segment> segments;
    FT_Outline_Funcs funcs = {};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        static_cast<std::vector<Segment>*>(user)->push_back({'M', {*to}});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        static_cast<std::vector<Segment>*>(user)->push_back({'L', {*to}});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        static_cast<std::vector<Segment>*>(user)->push_back({'Q', {*control, *to}});
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        static_cast<std::vector<Segment>*>(user)->push_back({'C', {*c1, *c2, *to}});
        return 0;
    };
    FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &segments);
    return segments;
}

}  // namespace freetype_oracle
