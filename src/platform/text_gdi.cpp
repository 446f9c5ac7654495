/*
 * Creates logical fonts on FreeType faces, measures them and lists their kerning pairs.
 * CreateFontIndirect has SetUpFont choose a face and derive the sizes, transform and metrics, then
 * enters the new TextFont in the table of live fonts. Later calls take the lock, look the handle
 * up in that table and only then read the font. The active size belongs to the FreeType face, not
 * to the TextFont, so code that loads glyphs or scales units sets the font's size again first.
 */
#include "platform/text_gdi.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/last_error.h"
#include "platform/text_font.h"

#include <freetype/tttables.h>
#include <freetype/tttags.h>

namespace platform {
namespace {

constexpr int32_t kDefaultEm = 16;
// Bounds both the em and the requested width, so a size in 26.6 is at most 0x7FFF * 64 = 2097088
// and fits 32 bits.
constexpr int32_t kMaxEm = 0x7FFF;
// A 'kern' table larger than this, or more pairs than this, is refused
// rather than read in part.
constexpr FT_ULong kMaxKernTableBytes = FT_ULong(1) << 23;
// Applied twice: to distinct glyph pairs while the table is read, and to character pairs after
// glyphs are expanded.
constexpr size_t kMaxKerningPairs = size_t(1) << 20;
constexpr char32_t kMaxBmpCode = 0xFFFF;

// The set has no lock of its own; callers must hold fonts::TheLock() for lookups as well as
// changes.
std::unordered_set<const TextFont*>& LiveFonts() {
    static std::unordered_set<const TextFont*> fonts;
    return fonts;
}

template <class T>
T Fail(uint32_t error, T value) {
    SetLastError(error);
    return value;
}

// 26.6 to whole units, halves up (FreeType's FT_PIX_ROUND).
int32_t RoundPixels(FT_Pos value) {
    // The shift rounds down for negative values too: 96 (1.5) gives 128 >> 6 = 2, while -96 (-1.5)
    // gives -64 >> 6 = -1.
    return int32_t((value + 32) >> 6);
}
int32_t CeilPixels(FT_Pos value) {
    // 64 (exactly 1) stays 1, since 127 >> 6 = 1; 65 becomes 2.
    return int32_t((value + 63) >> 6);
}

// The view points into log, so it must not outlive it. The scan stops after 31 units even if no
// terminator is found.
std::u16string_view FaceName(const LogFont& log) {
    size_t length = 0;
    while (length < kFaceNameUnits - 1 && log.faceName[length] != 0)
        ++length;
    return {log.faceName, length};
}

// The em of a logical font: a negative height is the em, a positive one the
// cell, which the face's ascender and descender divide.
int32_t EmOfHeight(int32_t height, FT_Face face) {
    // 0 signals an unusable height, which SetUpFont turns into failure. The range test comes
    // before the negation because the lowest int32_t has no positive counterpart.
    if (height < 0)
        return height < -kMaxEm ? 0 : -height;
    if (height == 0)
        return kDefaultEm;
    // FreeType's descender is normally negative, so subtracting it adds the depth. With ascender
    // 1900, descender -500 and 2048 units per em, a cell of 24 gives (24 * 2048 + 1200) / 2400 =
    // 20. A face without a positive cell height has the height taken as the em.
    const int64_t cellUnits = int64_t(face->ascender) - face->descender;
    const int64_t units = cellUnits > 0 ? cellUnits : face->units_per_EM;
    const int64_t em = (int64_t(height) * face->units_per_EM + units / 2) / units;
    return em > kMaxEm ? 0 : int32_t(std::max<int64_t>(em, 1));
}

// Reads the scales of the face's current size, so SetFaceSize must have succeeded and font.em must
// be set before this runs.
void FillMetrics(TextFont& font) {
    const FT_Face face = font.choice.face->face;
    const FT_Size_Metrics& size = face->size->metrics;
    TextMetric& m = font.metrics;
    // Ascent and descent are rounded up separately, so the height can exceed the rounded sum: 14.2
    // and 3.3 give 15 + 4 = 19, and with an em of 16 an internal leading of 3.
    m.ascent = std::max(CeilPixels(size.ascender), 0);
    m.descent = std::max(CeilPixels(-size.descender), 0);
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(m.height - font.em, 0);
    const FT_Pos lineGap = FT_MulFix(face->height - (face->ascender - face->descender), size.y_scale);
    m.externalLeading = std::max(RoundPixels(lineGap), 0);
    const fonts::OpenFace& open = *font.choice.face;
    m.aveCharWidth = RoundPixels(FT_MulFix(open.averageWidthUnits, size.x_scale));
    m.maxCharWidth = RoundPixels(FT_MulFix(face->max_advance_width, size.x_scale));
    m.weight = open.weightClass;
    // A synthesised bold reports at least 700, though the face's own weight class is lower.
    if (font.choice.embolden)
        m.weight = std::max(m.weight, kFontWeightBold);
    m.overhang = 0;
    m.firstChar = open.firstChar;
    m.lastChar = open.lastChar;
    // Italic and underline echo the request, not the style of the face that was found.
    m.italic = font.log.italic != 0 ? 1 : 0;
    m.underlined = font.log.underline != 0 ? 1 : 0;
    m.pitchAndFamily = uint8_t((FT_IS_FIXED_WIDTH(face) ? 0 : kPitchVariable) | kPitchVector |
                               (FT_IS_SFNT(face) ? kPitchTrueType : 0));
    m.charSet = open.charset;
}

// The slant and the escapement as one matrix, slant first.
void SetTransform(TextFont& font) {
    double xx = 1.0, xy = 0.0, yx = 0.0, yy = 1.0;
    if (font.choice.slant)
        xy = double(fonts::kSlantShear) / 65536.0;
    // Whole turns drop out, so 3600 counts as no rotation; the sign is kept, so -900 stays a
    // clockwise quarter turn.
    const int32_t tenths = font.log.escapement % 3600;
    if (tenths != 0) {
        const double angle = tenths * (3.14159265358979323846 / 1800.0);
        const double c = std::cos(angle), s = std::sin(angle);
        // R = [c -s; s c] applied after S = [1 xy; 0 1].
        const double rxx = c * xx - s * yx, rxy = c * xy - s * yy;
        // With a slant and 900 tenths, c = 0 and s = 1, so the rows become [0 -1] and [1 0.2]: an
        // upright stem turns to point left and leans by the shear. All four products are formed
        // before the old entries are overwritten.
        const double ryx = s * xx + c * yx, ryy = s * xy + c * yy;
        xx = rxx, xy = rxy, yx = ryx, yy = ryy;
    }
    font.transformed = font.choice.slant || tenths != 0;
    font.matrix = {FT_Fixed(std::lround(xx * 65536.0)), FT_Fixed(std::lround(xy * 65536.0)),
                   FT_Fixed(std::lround(yx * 65536.0)), FT_Fixed(std::lround(yy * 65536.0))};
}

// The order matters: the em and width need the chosen face's units, and the metrics need the size
// already set on the face. On false the font is only partly filled and must be discarded.
bool SetUpFont(TextFont& font) {
    const std::u16string_view name = FaceName(font.log);
    const bool vertical = !name.empty() && name[0] == u'@';
    // The '@' is a request marker rather than part of the family name, so it is removed before the
    // lookup.
    if (!fonts::ChooseFace(vertical ? name.substr(1) : name, font.log.weight >= 600, font.log.italic != 0,
                           font.choice))
        return false;
    const FT_Face face = font.choice.face->face;
    font.em = EmOfHeight(font.log.height, face);
    if (font.em <= 0)
        return false;
    font.ySize = FT_F26Dot6(font.em) * 64;
    font.xSize = font.ySize;
    if (font.log.width != 0) {
        // The average width becomes |width|: the x size scales by the ratio.
        const int64_t width = std::min<int64_t>(std::abs(int64_t(font.log.width)), kMaxEm);
        const int64_t average = font.choice.face->averageWidthUnits;
        // A width of 10 on a face with 2048 units per em and an average of 1024 gives (10 * 64 *
        // 2048 + 512) / 1024 = 1280, an x size of 20 units. The y size is left alone.
        const int64_t xSize = (width * 64 * face->units_per_EM + average / 2) / average;
        if (xSize > int64_t(kMaxEm) * 64)
            return false;
        font.xSize = FT_F26Dot6(std::max<int64_t>(xSize, 1));
    }
    if (!fonts::SetFaceSize(*font.choice.face, font.xSize, font.ySize))
        return false;
    // An em of 16 gives 1024 / 24 = 42, about two thirds of a unit. 0 tells LoadGlyphOutline to
    // skip emboldening.
    font.emboldenStrength = font.choice.embolden ? std::max<FT_Pos>(font.ySize / 24, 1) : 0;
    SetTransform(font);
    FillMetrics(font);
    return true;
}

// Font tables are big-endian, so the bytes are combined by hand whatever the host's byte order.
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Horizontal format-0 subtables of a version-0 'kern' table summed by glyph
// pair in font units, as FreeType reads them: coverage 0x0001 adds, 0x0009
// replaces. False for a table that lies about its contents.
bool ReadKernTable(const std::vector<uint8_t>& table, std::map<std::pair<FT_UInt, FT_UInt>, int32_t>& values) {
    const size_t size = table.size();
    // An empty table counts as one without pairs; one to three bytes cannot hold the header and
    // fail.
    if (size < 4 || ReadU16(table.data()) != 0)
        return size < 4 ? size == 0 : true;  // other versions: no pairs GDI would report
    const uint32_t subtables = ReadU16(table.data() + 2);
    size_t offset = 4;
    for (uint32_t i = 0; i < subtables; ++i) {
        // offset never passes size, because each advance below is checked against the bytes left;
        // the subtraction therefore cannot wrap.
        if (size - offset < 6)
            return false;
        const uint8_t* header = table.data() + offset;
        const uint32_t length = ReadU16(header + 2);
        const uint32_t coverage = ReadU16(header + 4);
        // A subtable of another format is stepped over by its stated length, which must at least
        // cover its own 6-byte header.
        if ((coverage >> 8) != 0) {
            if (length < 6 || length > size - offset)
                return false;
            offset += length;
            continue;
        }
        // Pairs begin 14 bytes in: the 6-byte subtable header and 8 bytes of format-0 fields, the
        // first of which is the pair count.
        if (size - offset < 14)
            return false;
        const uint32_t count = ReadU16(header + 6);
        if (uint64_t(count) * 6 > size - offset - 14)
            return false;
        // Masking out bit 8 lets both 0x0001 and 0x0009 through. Other coverages add no values,
        // but their pairs are still stepped over.
        if ((coverage & ~8u) == 0x0001) {
            for (uint32_t k = 0; k < count; ++k) {
                const uint8_t* pair = header + 14 + size_t(k) * 6;
                const auto key = std::make_pair(FT_UInt(ReadU16(pair)), FT_UInt(ReadU16(pair + 2)));
                const int32_t value = int16_t(ReadU16(pair + 4));
                if (values.size() >= kMaxKerningPairs && values.count(key) == 0)
                    return false;
                // A new key starts at 0, so adding works for first sightings. After -50, a later
                // 10 gives -40 when it adds and 10 when it replaces.
                int32_t& sum = values[key];
                sum = (coverage & 8) ? value : sum + value;
            }
        }
        // Large subtables overflow their 16-bit length; the pairs say where
        // it ends.
        offset += 14 + size_t(count) * 6;
    }
    return true;
}

// Kerning is stored by glyph but reported by character, so each glyph pair is expanded through the
// character map. True with pairs left empty means the face has no usable kerning; false means
// failure, and pairs may then be partly filled.
bool CollectKerningPairs(TextFont& font, std::vector<KerningPair>& pairs) {
    const FT_Face face = font.choice.face->face;
    if (!FT_IS_SFNT(face))
        return true;
    FT_ULong length = 0;
    // With no buffer and a length of 0, FreeType only reports the table's size.
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length == 0)
        return true;
    if (length > kMaxKernTableBytes)
        return false;
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0 || length != table.size())
        return false;
    std::map<std::pair<FT_UInt, FT_UInt>, int32_t> values;
    if (!ReadKernTable(table, values))
        return false;
    if (values.empty())
        return true;
    // Characters of each glyph, from the Unicode map: codes rise strictly.
    std::vector<std::pair<FT_UInt, char16_t>> codes;
    FT_UInt glyph = 0;
    FT_ULong code = FT_Get_First_Char(face, &glyph);
    // FreeType signals the end with glyph 0. Stopping at 0xFFFF keeps the cast to char16_t from
    // cutting a code short.
    while (glyph != 0 && code <= kMaxBmpCode) {
        codes.emplace_back(glyph, char16_t(code));
        const FT_ULong next = FT_Get_Next_Char(face, code, &glyph);
        // A code that does not rise would keep the loop from ending.
        if (next <= code)
            break;
        code = next;
    }
    std::sort(codes.begin(), codes.end());
    // Finds all characters of a glyph by comparing glyph numbers only; the 0 character is a
    // placeholder. A glyph with two characters paired with one that has three yields six pairs.
    auto codesOf = [&](FT_UInt g) {
        return std::equal_range(codes.begin(), codes.end(), std::make_pair(g, char16_t(0)),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    if (!fonts::SetFaceSize(*font.choice.face, font.xSize, font.ySize))
        return false;
    const FT_Fixed xScale = face->size->metrics.x_scale;
    for (const auto& [key, units] : values) {
        const auto firsts = codesOf(key.first);
        const auto seconds = codesOf(key.second);
        for (auto a = firsts.first; a != firsts.second; ++a)
            for (auto b = seconds.first; b != seconds.second; ++b) {
                if (pairs.size() >= kMaxKerningPairs)
                    return false;
                // At a scale of 0.5, -150 font units become -75 in 26.6 and round to -1. Pairs
                // that round to 0 stay in the list.
                pairs.push_back({a->second, b->second, RoundPixels(FT_MulFix(units, xScale))});
            }
    }
    // The map was ordered by glyph number, which need not follow character order.
    std::sort(pairs.begin(), pairs.end(), [](const KerningPair& a, const KerningPair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return true;
}

}  // namespace

namespace fonts {

// Only the address is compared, so a handle is never dereferenced before it is found in the table.
bool IsLiveFont(const TextFont* font) {
    return font != nullptr && LiveFonts().count(font) != 0;
}

FT_UInt GlyphIndex(const TextFont& font, char32_t code) {
    return FT_Get_Char_Index(font.choice.face->face, FT_ULong(code));
}

bool LoadGlyphOutline(TextFont& font, FT_UInt index, FT_Pos* advance) {
    OpenFace& open = *font.choice.face;
    if (!SetFaceSize(open, font.xSize, font.ySize))
        return false;
    if (FT_Load_Glyph(open.face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = open.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    FT_Outline& outline = slot->outline;
    if (outline.n_contours < 0 || outline.n_points < 0 || (outline.n_points > 0 && outline.points == nullptr))
        return false;
    // Contour end points must rise strictly and finish on the last point. With 8 points, ends 3
    // and 7 pass, while 3 and 3 fail. A glyph with no contours and no points passes, since last
    // stays -1.
    int last = -1;
    for (int c = 0; c < outline.n_contours; ++c) {
        if (outline.contours[c] <= last || outline.contours[c] >= outline.n_points)
            return false;
        last = outline.contours[c];
    }
    if (last != outline.n_points - 1)
        return false;
    FT_Pos width = slot->advance.x;
    if (font.emboldenStrength != 0) {
        if (FT_Outline_EmboldenXY(&outline, font.emboldenStrength, font.emboldenStrength) != 0)
            return false;
        width += font.emboldenStrength;
    }
    // Runs after emboldening, so the thickened shape is slanted and turned as a whole. The outline
    // is changed in place in the face's glyph slot, and the next glyph load on that face replaces
    // it.
    if (font.transformed)
        FT_Outline_Transform(&outline, &font.matrix);
    if (advance != nullptr)
        *advance = width;
    return true;
}

}  // namespace fonts

HFont CreateFontIndirect(const LogFont& logFont) {
    try {
        std::lock_guard<std::mutex> guard(fonts::TheLock());
        auto* font = new TextFont;
        font->log = logFont;
        // Forces termination, so the copy GetLogFont hands out is terminated even if the caller's
        // was not.
        font->log.faceName[kFaceNameUnits - 1] = 0;
        if (!SetUpFont(*font)) {
            delete font;
            return Fail<HFont>(kErrorInvalidData, nullptr);
        }
        // If the insert throws, the table does not own the font, so it is deleted here before the
        // outer handler reports error 8.
        try {
            LiveFonts().insert(font);
        } catch (...) {
            delete font;
            throw;
        }
        return font;
    } catch (const std::bad_alloc&) {
        return Fail<HFont>(kErrorNotEnoughMemory, nullptr);
    }
}

bool DeleteFont(HFont font) {
    std::lock_guard<std::mutex> guard(fonts::TheLock());
    if (!fonts::IsLiveFont(font))
        return Fail(kErrorInvalidHandle, false);
    // Entry and memory go under one hold of the lock, so another thread finds either a live font
    // or no entry.
    LiveFonts().erase(font);
    delete font;
    return true;
}

bool GetLogFont(HFont font, LogFont& logFont) {
    std::lock_guard<std::mutex> guard(fonts::TheLock());
    if (!fonts::IsLiveFont(font))
        return Fail(kErrorInvalidHandle, false);
    logFont = font->log;
    return true;
}

bool GetTextMetrics(HFont font, TextMetric& metrics) {
    std::lock_guard<std::mutex> guard(fonts::TheLock());
    if (!fonts::IsLiveFont(font))
        return Fail(kErrorInvalidHandle, false);
    metrics = font->metrics;
    return true;
}

bool GetCharExtent(HFont font, char16_t code, int32_t& width, int32_t& height) {
    std::lock_guard<std::mutex> guard(fonts::TheLock());
    if (!fonts::IsLiveFont(font))
        return Fail(kErrorInvalidHandle, false);
    FT_Pos advance = 0;
    // An unmapped character has index 0, the missing glyph, and is measured like any other. Bold
    // widening counts: 576 + 42 = 618 rounds to 10 rather than 9.
    if (!fonts::LoadGlyphOutline(*font, fonts::GlyphIndex(*font, code), &advance))
        return Fail(kErrorInvalidData, false);
    width = RoundPixels(advance);
    height = font->metrics.height;
    return true;
}

uint32_t GetKerningPairs(HFont font, uint32_t capacity, KerningPair* pairs) {
    try {
        std::lock_guard<std::mutex> guard(fonts::TheLock());
        if (!fonts::IsLiveFont(font))
            return Fail(kErrorInvalidHandle, kGdiError);
        std::vector<KerningPair> all;
        // The list is rebuilt on every call, including one that only asks for the count.
        if (!CollectKerningPairs(*font, all))
            return Fail(kErrorInvalidData, kGdiError);
        if (pairs == nullptr)
            return uint32_t(all.size());
        // A short buffer receives the first pairs in sorted order, and the return value is the
        // number copied, not the total.
        const size_t copied = std::min<size_t>(capacity, all.size());
        std::copy_n(all.begin(), copied, pairs);
        return uint32_t(copied);
    } catch (const std::bad_alloc&) {
        return Fail(kErrorNotEnoughMemory, kGdiError);
    }
}

int32_t GetOsPlatformId() {
    return 2;
}

// Takes the lock itself; since the mutex is not recursive, it must not be called by code already
// holding it.
size_t CountFonts() {
    std::lock_guard<std::mutex> guard(fonts::TheLock());
    return LiveFonts().size();
}

}  // namespace platform
