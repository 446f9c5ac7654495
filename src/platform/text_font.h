#pragma once

#include <cstdint>

#include "platform/font_faces.h"
#include "platform/text_gdi.h"

#include <freetype/ftoutln.h>

// Inside the platform's text layer: what a font handle points at, and the
// glyph loading the outline, measuring and drawing calls share. Everything
// here runs under fonts::TheLock().
namespace platform::fonts {

// Synthetic slant of an upright face asked for italic: x += 0.2 y.
constexpr FT_Fixed kSlantShear = 0x3333;

}  // namespace platform::fonts

namespace platform {

struct TextFont {
    LogFont log;
    fonts::FaceChoice choice;
    // The character size set on the face for this font (26.6).
    FT_F26Dot6 xSize = 0;
    FT_F26Dot6 ySize = 0;
    // The em in device units.
    int32_t em = 0;
    // Slant, then escapement; applied to outlines, not to advances.
    bool transformed = false;
    FT_Matrix matrix = {0x10000, 0, 0, 0x10000};
    // Emboldening in 26.6, widening the outline and the advance.
    FT_Pos emboldenStrength = 0;
    TextMetric metrics;
};

namespace fonts {

// Under the lock: is font a live handle?
bool IsLiveFont(const TextFont* font);
// Under the lock: loads the glyph of index unhinted as an outline, checked,
// emboldened and transformed as the font asks; false when FreeType fails or
// the outline is inconsistent. advance gets the untransformed advance (26.6).
bool LoadGlyphOutline(TextFont& font, FT_UInt index, FT_Pos* advance);
// Under the lock: the glyph index of a Unicode character, 0 when unmapped.
FT_UInt GlyphIndex(const TextFont& font, char32_t code);

}  // namespace fonts
}  // namespace platform
