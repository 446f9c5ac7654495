#pragma once

#include <cstdint>

#include "framework/core/interned_string.h"
#include "platform/gdi.h"
#include "platform/text_gdi.h"

// What text asks of the platform's fonts: font creation, descents,
// character sets, normalised widths, pair kerning and the font manager
// tests. Faces are CRkString names (null: the empty name, which fontconfig
// answers with its default face). Style bits: kStyleBold, kStyleItalic,
// kStyleUnderline. Process-wide caches (the memory DC, one kerning table and
// one byte width table, each for its last face and style) are used without
// a lock, on one thread at a time.
namespace UTextGdi {

constexpr uint32_t kStyleBold = 1;
constexpr uint32_t kStyleItalic = 2;
constexpr uint32_t kStyleUnderline = 4;
// Outlines and normalised widths are measured at this em.
constexpr int16_t kUnitsPerEm = 1000;

// Owns one platform font; deletes it when destroyed.
class CTextFont {
public:
    CTextFont() = default;
    explicit CTextFont(platform::HFont font) noexcept : m_font(font) {}
    CTextFont(CTextFont&& other) noexcept : m_font(other.m_font) { other.m_font = nullptr; }
    CTextFont& operator=(CTextFont&& other) noexcept;
    CTextFont(const CTextFont&) = delete;
    CTextFont& operator=(const CTextFont&) = delete;
    ~CTextFont();

    platform::HFont Get() const noexcept { return m_font; }
    // The metrics; EInternalError when the platform refuses.
    platform::TextMetric GetMetrics() const;
    platform::LogFont GetLogFont() const;

private:
    platform::HFont m_font = nullptr;
};

// The process-wide memory DC, made on first use; EOutOfMem when it cannot be.
platform::HDc GetMemoryDC();

// A font of the face (cut to 31 units) at height (negative: the em) and
// width (0: the face's own), weight 700 with kStyleBold and the default
// otherwise, italic and underline from the style bits, escapement and
// orientation both escapement, default character set, TrueType precision,
// stroke clipping, anti-aliased quality with the flag. EInternalError when
// no face can be found at all.
CTextFont CreateTextFont(const CRkString* face, int16_t height, int16_t width, uint32_t style, int16_t escapement,
                         bool antialiased);
// The same from a logical font already filled.
CTextFont CreateTextFontIndirect(const platform::LogFont& logFont);

// The descent of the face at the em trunc(size), in device units.
double GetFontDescent(const CRkString* face, double size, uint32_t style);
// The character set of the face (its code-page coverage); its pitch and
// family to pitchAndFamily when given.
uint8_t GetFontCharset(const CRkString* face, uint8_t* pitchAndFamily);

// The advance per unit of size: MeasureNormalizedWidth, and
// MeasureNormalizedWidthByByte when that fails.
double GetNormalizedWidth(const CRkString* face, uint32_t style, char16_t code);
// (advance − overhang) / (height − internal leading) at the em 1000; false
// when the extent cannot be measured or the divisor is not positive.
bool MeasureNormalizedWidth(const CRkString* face, uint32_t style, char16_t code, double& width);
// The fallback: a character two bytes long in the face's code page answers
// 1.0; a one-byte one its entry of the byte width table of the face and
// style (0.5 for codes the face does not cover).
double MeasureNormalizedWidthByByte(const CRkString* face, uint32_t style, char16_t code);

// The kerning of the pair in units of the font's height, from the kerning
// table of the face and style (rebuilt when either changes); 0 for an absent
// pair, a face without pairs, or a font of height 0.
double GetPairKern(const CRkString* face, uint32_t style, char16_t first, char16_t second);

// Whether the Type 1 font manager initialised (tried once).
bool IsFontManagerReady();
// True only when the manager is ready, the platform id is 1 and the manager
// says it serves the font selected into the memory DC.
bool IsServedByFontManager(platform::HFont font);

}  // namespace UTextGdi

namespace UFontUtils {

// 1 → the ANSI code page, 2 → 0, 255 → 1, others as the platform translates
// them (0 for a set it does not know).
uint32_t CodePageForCharset(uint32_t charset);

// A UTF-16 code as a code of the page: one byte, or lead × 256 + trail with
// twoBytes set; 0x2A ('*') when the page cannot hold the character.
uint32_t CodeInCodePage(char16_t code, uint32_t codePage, bool* twoBytes);

}  // namespace UFontUtils
