#pragma once

#include <cstdint>
#include <vector>

#include "document/bitmap/image.h"
#include "document/group.h"
#include "document/path_attributes.h"
#include "document/text/text.h"
#include "document/text/text_raster_surface.h"
#include "text/font_services.h"
#include "text/text_style.h"

// A justified line is stretched at most this much either way.
inline constexpr double kMinLineScale = 0.001;
inline constexpr double kMaxLineScale = 1000.0;

inline uint32_t StyleBitsOf(const CTextStyleValues& values) {
    return (values.bold ? UTextGdi::kStyleBold : 0) | (values.italic ? UTextGdi::kStyleItalic : 0);
}

// What the dispatcher prepares once for the engines: the mode, where the
// glyphs go and the styles of every character.
struct CDbText::LayoutContext {
    bool groupFlag = false;
    bool plainBlack = false;
    ITextLayoutNotifier* notifier = nullptr;
    CTextMeasureInfo* collector = nullptr;
    CDbImage* target = nullptr;
    CDbPathAttributes attributes;
    CTextRasterSurface surface;
    int32_t mode = kRenderNothing;
    // Null when an engine lays out nothing and so makes no group.
    TRkPtr<CDbGroup> group;
    bool antialias = true;
    FRect bounds = kEmptyFRect;
    std::vector<CTextStyleValues> styles;
};

// The font's descent, fetched again only when the face, size or style bits
// change from one character to the next.
class CTextDescentCache {
public:
    double At(const CRkString* face, double size, uint32_t bits) {
        if (!m_valid || face != m_face || size != m_size || bits != m_bits) {
            m_descent = UTextGdi::GetFontDescent(face, size, bits);
            m_face = face;
            m_size = size;
            m_bits = bits;
            m_valid = true;
        }
        return m_descent;
    }

private:
    bool m_valid = false;
    // Interned, so compared by identity; held by the character's style.
    const CRkString* m_face = nullptr;
    double m_size = 0.0;
    uint32_t m_bits = 0;
    double m_descent = 0.0;
};
