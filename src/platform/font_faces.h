#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include <ft2build.h>
#include FT_FREETYPE_H

// Inside the platform's text layer: the FreeType library, the faces opened
// from the files fontconfig chooses, and the one lock every FreeType and
// fontconfig call of the layer is made under.
namespace platform::fonts {

// An opened face, kept until unload. The size last set on it is remembered
// so that fonts of one size do not set it again for every glyph.
struct OpenFace {
    FT_Face face = nullptr;
    FT_F26Dot6 xSize = 0;
    FT_F26Dot6 ySize = 0;
    // Read once from the face's tables when it opens (see FaceInfo).
    FT_Long averageWidthUnits = 0;
    uint8_t charset = 0;
    int32_t weightClass = 0;
    char16_t firstChar = 0x20;
    char16_t lastChar = 0xFFFF;
};

// A face chosen for a request, with the synthesis it needs.
struct FaceChoice {
    OpenFace* face = nullptr;
    bool embolden = false;
    bool slant = false;
};

std::mutex& TheLock();

// Under the lock. The face fontconfig matches best for family (UTF-16, cut
// to 31 units, added to the pattern as a family value and never parsed),
// weight (bold: 600 and above) and italic, or false (no scalable face, a file
// FreeType cannot open, a face with unusable units per em). Choices and
// faces are cached for the life of the process.
bool ChooseFace(std::u16string_view family, bool bold, bool italic, FaceChoice& choice);

// Under the lock: sets the face's character size (26.6) unless already set.
bool SetFaceSize(OpenFace& face, FT_F26Dot6 xSize, FT_F26Dot6 ySize);

}  // namespace platform::fonts
