#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi.h"

// The text half of the GDI stand-in, on FreeType and fontconfig: logical
// fonts, their metrics and one-character extents, kerning pairs, glyph
// outlines in the native polygon format, and single characters drawn into a
// bitmap selected into a memory DC.
//
// Fonts are found by family, weight and slant through fontconfig; the face
// name is handed over as a family value only (never parsed as a pattern),
// and a family that is not installed falls back to fontconfig's best match.
// A weight of 600 or more on a face that is not bold is emboldened, italic on
// an upright face is slanted. Outlines and drawing are unhinted, so a glyph
// at one size is the glyph at another scaled.
//
// Handles are checked against a table of live fonts; a stale handle fails
// the call. Failures return null, 0, false or kGdiError and set the last
// error (87 bad argument, 6 bad handle, 8 memory, 13 a font file whose data
// cannot be used). Calls are serialised by one lock.
namespace platform {

constexpr int32_t kFontWeightNormal = 400;
constexpr int32_t kFontWeightBold = 700;
constexpr uint8_t kAnsiCharset = 0;
constexpr uint8_t kDefaultCharset = 1;
constexpr uint8_t kOutPrecisionTrueType = 4;
constexpr uint8_t kClipPrecisionStroke = 2;
constexpr uint8_t kQualityDefault = 0;
constexpr uint8_t kQualityAntialiased = 4;
// Face names hold 31 units and the terminating 0.
constexpr size_t kFaceNameUnits = 32;
constexpr uint32_t kGdiError = 0xFFFFFFFF;

// Text-metric pitch bits: set kPitchVariable means variable pitch.
constexpr uint8_t kPitchVariable = 0x01;
constexpr uint8_t kPitchVector = 0x02;
constexpr uint8_t kPitchTrueType = 0x04;

struct LogFont {
    // Negative: the em height; positive: the cell height (ascent + descent);
    // 0: a default em of 16.
    int32_t height = 0;
    // The average character width the font is squeezed or stretched to; 0
    // keeps the face's own proportions. The sign is ignored.
    int32_t width = 0;
    // Tenths of a degree, counter-clockwise; the glyphs turn with it.
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = kDefaultCharset;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = kQualityDefault;
    uint8_t pitchAndFamily = 0;
    // 0-terminated; a leading '@' asks for the vertical form of the face.
    char16_t faceName[kFaceNameUnits] = {};
};

// In whole device units at the font's size.
struct TextMetric {
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;
    int32_t externalLeading = 0;
    int32_t aveCharWidth = 0;
    int32_t maxCharWidth = 0;
    int32_t weight = 0;
    // Always 0: outline faces need no overhang.
    int32_t overhang = 0;
    char16_t firstChar = 0;
    char16_t lastChar = 0;
    uint8_t italic = 0;
    uint8_t underlined = 0;
    uint8_t pitchAndFamily = 0;
    // From the face's code-page coverage: 0 (Latin), else 128, 134, 129 or 136
    // for a face covering Japanese, Simplified Chinese, Korean or Traditional
    // Chinese but not Latin 1.
    uint8_t charSet = kAnsiCharset;
};

// amount in whole device units at the font's size.
struct KerningPair {
    char16_t first = 0;
    char16_t second = 0;
    int32_t amount = 0;
};

// The native outline format, little-endian, packed: polygons of a header
// {cb u32 (bytes of the polygon with its header), type u32 (24), start
// FixedPoint} followed by curve records {type u16 (1 lines, 2 quadratic
// B-spline, 3 cubic), count u16, FixedPoint[count]}. Coordinates are 16.16
// in device units, y up from the baseline.
struct FixedPoint {
    uint16_t fraction = 0;
    int16_t value = 0;
};
static_assert(sizeof(FixedPoint) == 4, "a fixed point is 4 bytes");
constexpr uint32_t kPolygonType = 24;
constexpr uint16_t kPrimLine = 1;
constexpr uint16_t kPrimQSpline = 2;
constexpr uint16_t kPrimCSpline = 3;
constexpr uint32_t kPolygonHeaderBytes = 16;
constexpr uint32_t kCurveHeaderBytes = 4;

struct TextFont;
using HFont = TextFont*;

// A font for the logical font, or null (no face could be found or opened).
HFont CreateFontIndirect(const LogFont& logFont);
bool DeleteFont(HFont font);
// The logical font as created.
bool GetLogFont(HFont font, LogFont& logFont);
bool GetTextMetrics(HFont font, TextMetric& metrics);
// The advance of one character (rounded to whole units) and the font's
// height. A character the face lacks is measured as its missing glyph.
bool GetCharExtent(HFont font, char16_t code, int32_t& width, int32_t& height);
// The face's horizontal kerning pairs between characters of the Basic
// Multilingual Plane, from its 'kern' table: with pairs null the count,
// otherwise up to capacity of them copied and the number copied. Sorted by
// (first, second). kGdiError on failure; 0 for a face without pairs.
uint32_t GetKerningPairs(HFont font, uint32_t capacity, KerningPair* pairs);
// The outline of a character in the native format above, identity matrix,
// the font's escapement applied. With buffer null or bufferBytes 0 the size
// needed; otherwise that size when it fits (kGdiError when it does not).
// 0 for a glyph without contours (a space); kGdiError for a character the
// face does not map or an outline that cannot be expressed in 16.16.
uint32_t GetGlyphOutline(HFont font, char32_t code, void* buffer, uint32_t bufferBytes);
// The same for a code of the font's character set's code page (one byte, or
// lead byte × 256 + trail byte), converted to Unicode through that page.
uint32_t GetGlyphOutlineInCodePage(HFont font, uint32_t code, void* buffer, uint32_t bufferBytes);
// Draws one character black with a transparent background, its origin on
// the baseline at (x, y) of the bitmap selected into the memory DC, clipped
// to the bitmap. 1-bit bitmaps lose the bits the glyph covers (bit 1 is
// white); 32-bit ones are darkened by its coverage, anti-aliased when the
// font asked for anti-aliased quality and solid otherwise. Other depths
// fail. A character the face lacks is drawn as its missing glyph.
bool DrawChar(HDc dc, HFont font, int32_t x, int32_t y, char16_t code);
// Fills the whole bitmap selected into a memory DC with white (all bits
// set; 0x00FFFFFF at 32 bits).
bool FillWhite(HDc dc);

// The operating system's platform id: 2, never 1 (the id under which a
// Type 1 font manager would be consulted).
int32_t GetOsPlatformId();

// Live fonts.
size_t CountFonts();

}  // namespace platform
