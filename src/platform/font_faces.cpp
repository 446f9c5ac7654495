/*
 * Finds the installed font face that best suits a family name, weight and slant, and opens it with
 * FreeType. ChooseFace looks in a cache of earlier requests first; on a miss MatchFace asks
 * fontconfig for a file and OpenFile opens it, or returns the face already open for that file and
 * index. Everything is kept in one process-wide Registry that takes no lock itself, so callers
 * must hold TheLock around ChooseFace and SetFaceSize.
 */
#include "platform/font_faces.h"

#include <fontconfig/fontconfig.h>
#include <freetype/tttables.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/code_page.h"

namespace platform::fonts {
namespace {

// Units per em FreeType accepts for TrueType (16..16384); outside it every
// scaled value would be meaningless.
constexpr FT_UShort kMinUnitsPerEm = 16;
constexpr FT_UShort kMaxUnitsPerEm = 16384;
constexpr size_t kMaxFamilyUnits = 31;

// Lets OpenFile return early at any check without leaking; face is null when FreeType never opened
// it.
struct FaceDeleter {
    void operator()(OpenFace* open) const {
        if (open->face != nullptr)
            FT_Done_Face(open->face);
        delete open;
    }
};

// Faces and choices live until unload; the library is released last.
struct Registry {
    FT_Library library = nullptr;
    bool libraryTried = false;
    FcConfig* config = nullptr;
    bool configTried = false;
    // By file and face index.
    std::map<std::pair<std::string, int>, std::unique_ptr<OpenFace, FaceDeleter>> faces;
    // By family (as given), bold, italic; a failed choice is remembered too.
    std::map<std::u16string, FaceChoice> choices;

    // The order matters: FT_Done_FreeType destroys the faces still attached to the library, so
    // calling FT_Done_Face after it would touch freed memory. The choices go first because they
    // point into faces.
    ~Registry() {
        choices.clear();
        faces.clear();
        if (library != nullptr)
            FT_Done_FreeType(library);
        if (config != nullptr)
            FcConfigDestroy(config);
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

FT_Library Library(Registry& registry) {
    // The flag is set before the attempt, so a failed start is remembered and not repeated for
    // every font request. Config does the same.
    if (!registry.libraryTried) {
        registry.libraryTried = true;
        if (FT_Init_FreeType(&registry.library) != 0)
            registry.library = nullptr;
    }
    return registry.library;
}

FcConfig* Config(Registry& registry) {
    if (!registry.configTried) {
        registry.configTried = true;
        registry.config = FcInitLoadConfigAndFonts();
    }
    return registry.config;
}

std::string ToUtf8(std::u16string_view family) {
    if (family.size() > kMaxFamilyUnits)
        family = family.substr(0, kMaxFamilyUnits);
    if (family.empty())
        return {};
    // One UTF-16 unit needs at most 3 bytes of UTF-8, and a surrogate pair needs 4 for its two
    // units, so 31 * 3 = 93 bytes always suffice.
    char bytes[kMaxFamilyUnits * 3 + 1];
    const int written = WideCharToMultiByte(kCodePageUtf8, family.data(), int(family.size()), bytes,
                                            int(sizeof bytes - 1));
    // The length comes from the conversion's result, not from a terminator; a failed conversion
    // gives an empty string, which MatchFace treats as no family wish.
    return std::string(bytes, written > 0 ? size_t(written) : 0);
}

// The face's own average width in font units.
FT_Long AverageWidthUnits(FT_Face face, const TT_OS2* os2) {
    // Falls back from the table's average to half the widest advance, rounded up (1001 gives 501),
    // and then to half the em (2048 gives 1024).
    if (os2 != nullptr && os2->xAvgCharWidth > 0)
        return os2->xAvgCharWidth;
    if (face->max_advance_width > 0)
        return (face->max_advance_width + 1) / 2;
    return face->units_per_EM / 2;
}

// From the code-page coverage: Latin 1 (0), else the first East Asian set
// covered: Japanese 128, Simplified Chinese 134, Korean 129, Traditional
// Chinese 136.
uint8_t CharsetOfFace(const TT_OS2* os2) {
    // The code-page fields exist only from version 1 of the OS/2 table on.
    if (os2 == nullptr || os2->version < 1)
        return 0;
    const FT_ULong pages = os2->ulCodePageRange1;
    if (pages & 1)
        return 0;
    constexpr struct { int bit; uint8_t charset; } kSets[] = {{17, 128}, {18, 134}, {19, 129}, {20, 136}};
    // The order of kSets decides when several bits are set: with 17 and 18 both present the result
    // is 128.
    for (const auto& set : kSets)
        if (pages & (FT_ULong(1) << set.bit))
            return set.charset;
    return 0;
}

void ReadFaceInfo(OpenFace& open) {
    // FreeType marks a missing OS/2 table with version 0xFFFF, so that is treated like no table at
    // all.
    auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(open.face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version == 0xFFFF)
        os2 = nullptr;
    open.averageWidthUnits = AverageWidthUnits(open.face, os2);
    open.charset = CharsetOfFace(os2);
    open.weightClass = os2 != nullptr && os2->usWeightClass != 0 ? os2->usWeightClass : 400;
    // A reversed range is ignored, leaving the defaults 0x20 to 0xFFFF.
    if (os2 != nullptr && os2->usFirstCharIndex <= os2->usLastCharIndex) {
        open.firstChar = char16_t(os2->usFirstCharIndex);
        open.lastChar = char16_t(os2->usLastCharIndex);
    }
}

OpenFace* OpenFile(Registry& registry, const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    auto found = registry.faces.find(key);
    if (found != registry.faces.end())
        return found->second.get();
    FT_Library library = Library(registry);
    if (library == nullptr)
        return nullptr;
    std::unique_ptr<OpenFace, FaceDeleter> open(new OpenFace);
    if (FT_New_Face(library, file.c_str(), index, &open->face) != 0) {
        // Keeps the deleter from passing an unopened face to FT_Done_Face.
        open->face = nullptr;
        return nullptr;
    }
    const FT_Face face = open->face;
    // The pattern's scalable flag only influences fontconfig's ranking, so the opened face is
    // checked again here.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM < kMinUnitsPerEm || face->units_per_EM > kMaxUnitsPerEm ||
        face->num_glyphs <= 0)
        return nullptr;
    // Characters are looked up by Unicode; a face without a Unicode map is
    // of no use to UTF-16 text.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        return nullptr;
    ReadFaceInfo(*open);
    // The map holds a pointer to the OpenFace, so its address stays the same as more faces are
    // added and a FaceChoice can keep it.
    OpenFace* result = open.get();
    registry.faces.emplace(std::move(key), std::move(open));
    return result;
}

// The best match of a family value, weight and slant, as fontconfig ranks
// the installed scalable faces.
bool MatchFace(Registry& registry, const std::string& family, bool bold, bool italic, FaceChoice& choice) {
    FcConfig* config = Config(registry);
    if (config == nullptr)
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    bool ok = true;
    // With no family in the pattern, fontconfig's own defaults decide.
    if (!family.empty())
        ok = FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    ok = ok && FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR) &&
         FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN) &&
         FcPatternAddBool(pattern, FC_SCALABLE, FcTrue) && FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcPattern* match = nullptr;
    if (ok) {
        // FcFontMatch expects both substitutions to have been made, the configuration's first and
        // the defaults after it.
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        match = FcFontMatch(config, pattern, &result);
    }
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return false;
    FcChar8* file = nullptr;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch || index < 0)
        index = 0;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // The file string belongs to match, so the face must be opened before match is destroyed.
    OpenFace* open = found ? OpenFile(registry, reinterpret_cast<const char*>(file), index) : nullptr;
    FcPatternDestroy(match);
    if (open == nullptr)
        return false;
    choice.face = open;
    // Synthesis makes up for what the match lacks: a bold request answered by a regular face (80,
    // below demibold 180) is emboldened, one answered by a bold face (200) is not. An oblique face
    // already leans, so only a roman one is slanted.
    choice.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
    choice.slant = italic && slant == FC_SLANT_ROMAN;
    return true;
}

}  // namespace

// The mutex is not recursive, and the functions here do not take it; a caller that holds it must
// not lock it again.
std::mutex& TheLock() {
    static std::mutex lock;
    return lock;
}

bool ChooseFace(std::u16string_view family, bool bold, bool italic, FaceChoice& choice) {
    Registry& registry = TheRegistry();
    // Cut before the key is built, so names that agree in their first 31 units share one cached
    // choice.
    if (family.size() > kMaxFamilyUnits)
        family = family.substr(0, kMaxFamilyUnits);
    std::u16string key(family);
    // The suffix always has three units, so different requests cannot form the same key: "Arial"
    // in bold becomes "Arial", a zero, "b-".
    key.push_back(u'\0');
    key.push_back(bold ? u'b' : u'-');
    key.push_back(italic ? u'i' : u'-');
    auto found = registry.choices.find(key);
    if (found != registry.choices.end()) {
        choice = found->second;
        return choice.face != nullptr;
    }
    FaceChoice made;
    if (!MatchFace(registry, ToUtf8(family), bold, italic, made))
        made = {};
    // A failure is stored with a null face, so the next identical request returns false without
    // asking fontconfig again.
    registry.choices.emplace(std::move(key), made);
    choice = made;
    return made.face != nullptr;
}

bool SetFaceSize(OpenFace& face, FT_F26Dot6 xSize, FT_F26Dot6 ySize) {
    if (face.xSize == xSize && face.ySize == ySize)
        return true;
    // Forgotten before the attempt: if FreeType refuses the new size, a later call with the old
    // one sets it again instead of trusting a stale record.
    face.xSize = face.ySize = 0;
    // At 72 dpi a point is a pixel, so a size of 768 in 26.6 units means 768 / 64 = 12 pixels per
    // em.
    if (FT_Set_Char_Size(face.face, xSize, ySize, 72, 72) != 0)
        return false;
    face.xSize = xSize;
    face.ySize = ySize;
    return true;
}

}  // namespace platform::fonts
