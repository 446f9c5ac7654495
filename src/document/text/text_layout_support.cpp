/*
 * Supplies the pieces that laying out text builds on: the style in force at each character, the
 * render mode, limits on indents and spacing, glyph outlines with their fallbacks, and character
 * widths. Styles are resolved first, because the width, pitch and outline code takes finished
 * values and does not look back along the text. Two statics live as long as the process and are
 * shared between text objects: the pair of solid looks and the cache of normalised widths. Sizes
 * are multiplied in after a width is looked up, so one cached width serves every size of a face.
 */
#include "document/text/text.h"

#include <algorithm>
#include <map>
#include <new>
#include <vector>

#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/text/glyph_outline.h"
#include "document/text/text_raster_surface.h"
#include "framework/core/errors.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "text/font_services.h"

namespace {

// Also caps paragraph spacing, through ClampSpacing.
constexpr double kMaxIndent = 999.0;
// What an indent must leave of the line.
constexpr double kMinRemainingWidth = 2.0;

// The two shared solid looks text draws with by default, made together
// through the installed look factory (again when another is installed).
// The holder is never destroyed: releasing the looks at unload would race
// the interned strings they hold.
struct SharedSolidLooks {
    const IDbPathLookFactory* factory = nullptr;
    TRkPtr<IDbPathLook> antialiased;
    TRkPtr<IDbPathLook> hard;
};

TRkPtr<IDbPathLook> MakeSolid(uint8_t edgeType) {
    CDbStdFillParms parms;
    parms.edgeType = edgeType;
    const TRkPtr<CRkString> category = CRkString::FromText(u"fc_Solid");
    const TRkPtr<CRkString> name = CRkString::FromText(u"fn_Normal");
    return CDbFillPathLook::Create(category.Get(), name.Get(), nullptr, parms, 0);
}

TRkPtr<IDbPathLook> SharedSolid(bool antialiased) {
    static SharedSolidLooks* looks = new SharedSolidLooks();
    const IDbPathLookFactory* factory = UDbPathLooks::GetFactory();
    // Without a factory (the document model on its own) there is no look.
    if (factory == nullptr)
        return nullptr;
    if (looks->factory != factory || !looks->antialiased || !looks->hard) {
        // Both looks are made in locals first, so a failed creation leaves the stored pair and its
        // factory unchanged. Edge type 1 is the value FillEdgeIsAntiAliased takes as antialiased.
        TRkPtr<IDbPathLook> soft = MakeSolid(1);
        TRkPtr<IDbPathLook> hard = MakeSolid(0);
        if (!soft || !hard)
            ThrowOutOfMemory();
        looks->antialiased = std::move(soft);
        looks->hard = std::move(hard);
        looks->factory = factory;
    }
    return antialiased ? looks->antialiased : looks->hard;
}

// Normalised widths of the faces last used, by face (interned, so by
// identity; the entry holds the string), style and code. At most a few
// faces are kept; a new face past that starts over.
struct FaceWidths {
    TRkPtr<CRkString> face;
    uint32_t style = 0;
    std::vector<double> widths;  // per code; negative: not measured yet
};
constexpr size_t kCachedFaces = 8;
constexpr double kUnmeasured = -1.0;

std::vector<FaceWidths>& TheWidthCache() {
    static std::vector<FaceWidths>* cache = new std::vector<FaceWidths>();
    return *cache;
}

}  // namespace

std::vector<CTextStyleValues> CDbText::StyleValuesArray(uint32_t count) {
    std::vector<CTextStyleValues> values;
    try {
        values.resize(count);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    return values;
}

// Each entry starts as a copy of the one before and then takes only the values its character sets,
// so the entries must be filled in ascending order. Entry 0 is the default style itself. Entries
// past the character count are left as they were.
void CDbText::ResolveStyles(CTextStyleValues* values, uint32_t count) const {
    if (values == nullptr || count == 0)
        return;
    values[0] = m_defaultStyle;
    const uint32_t last = std::min<uint32_t>(count, GetCharCount());
    for (uint32_t i = 1; i < last; ++i) {
        values[i] = values[i - 1];
        // Kerning applies to the gap before one character. Inherited like the other values, a
        // single kern would spread to the characters after it.
        values[i].kerning = 0.0;
        m_chars[i].style.CopySetValuesTo(values[i]);
    }
}

// The order of the tests matters: a collector wins over the looks, and a stroke or group forces
// outlines even where the fill alone could be drawn as pixels.
int32_t CDbText::GetRenderMode(const CDbPathAttributes& attributes, bool groupFlag, CTextMeasureInfo* collector) {
    if (collector != nullptr) {
        collector->Reset();
        return kRenderMeasure;
    }
    if (groupFlag || attributes.brushLook)
        return kRenderOutlines;
    if (!attributes.fillLook)
        return kRenderNothing;
    const auto* fill = dynamic_cast<const IDbPathLook*>(attributes.fillLook.Get());
    return fill != nullptr && fill->IsFill() ? kRenderPixels : kRenderOutlines;
}

// An indent that leaves too little room is dropped, not shortened: of 100 available, an indent of
// 50 stays 50, but 99 would leave 1 and becomes 0.
double CDbText::ClampIndent(double indent, double available) {
    const double clamped = std::clamp(indent, 0.0, kMaxIndent);
    return available - clamped < kMinRemainingWidth ? 0.0 : clamped;
}

double CDbText::ClampSpacing(double value) { return std::clamp(value, 0.0, kMaxIndent); }

// True for the last character of a line that ends by wrapping, not by a paragraph end or the end
// of the text. The sums are done in 64 bits so they cannot wrap round.
bool CDbText::EndsSoftLine(uint32_t index, uint32_t lineStart, uint32_t lineCount) const {
    return uint64_t(index) + 1 == uint64_t(lineStart) + lineCount && uint64_t(index) + 1 < m_chars.size() &&
           m_chars[index].code != kParagraphEnd;
}

// Tries the face with its style, the face plain, the default font with the style, then the default
// font plain. The result is still null if all of these fail, so callers must test it.
TRkPtr<CDbPath> CDbText::GetGlyphPath(const CRkString* face, char16_t code, double size, uint16_t styleBits,
                                      const uint32_t* stamp, const CMatrix3x3* matrix, FPoint* verticalOffset) {
    TRkPtr<CDbPath> path = UGlyphOutline::GlyphToPath(face, code, size, styleBits, stamp, matrix, verticalOffset);
    if (!path && styleBits != 0)
        path = UGlyphOutline::GlyphToPath(face, code, size, 0, stamp, matrix, verticalOffset);
    if (path)
        return path;
    const TRkPtr<CRkString> fallback = CTextStyleValues::GetDefaultFontName();
    path = UGlyphOutline::GlyphToPath(fallback.Get(), code, size, styleBits, stamp, matrix, verticalOffset);
    if (!path && styleBits != 0)
        path = UGlyphOutline::GlyphToPath(fallback.Get(), code, size, 0, stamp, matrix, verticalOffset);
    return path;
}

double CDbText::GetNormalizedWidth(const CRkString* face, uint32_t styleBits, char16_t code) {
    std::vector<FaceWidths>& cache = TheWidthCache();
    FaceWidths* entry = nullptr;
    for (FaceWidths& candidate : cache)
        if (candidate.face.Get() == face && candidate.style == styleBits)
            entry = &candidate;
    if (entry == nullptr) {
        if (cache.size() >= kCachedFaces)
            cache.clear();
        FaceWidths fresh;
        fresh.face = const_cast<CRkString*>(face);
        fresh.style = styleBits;
        try {
            // One slot for each char16_t value, so a code indexes the table without a range check.
            // At 8 bytes a slot, a face takes about 512 KB, which is why few are kept.
            fresh.widths.assign(0x10000, kUnmeasured);
            cache.push_back(std::move(fresh));
        } catch (const std::bad_alloc&) {
            ThrowOutOfMemory();
        }
        // Taken only after the push, which may move the entries.
        entry = &cache.back();
    }
    double& width = entry->widths[code];
    if (width < 0.0) {
        const double measured = UTextGdi::GetNormalizedWidth(face, styleBits, code);
        // Kept as measured; a negative width (none is known) is not cached.
        if (measured >= 0.0)
            width = measured;
        return measured;
    }
    return width;
}

// Auto-kerned and stretched text scales the normalised width, so 0.5 at size 20 and h 1.2 gives
// 12. Other text is measured by the surface, which the caller must then supply.
double CDbText::GetCharAdvance(bool autoKern, bool stretch, const CRkString* face, uint32_t styleBits,
                               char16_t code, double size, double h, uint32_t /*word*/,
                               CTextRasterSurface* surface) {
    if (autoKern || stretch)
        return GetNormalizedWidth(face, styleBits, code) * size * h;
    if (surface == nullptr)
        ThrowOutOfMemory();
    return surface->MeasureChar(face, styleBits, code, size, h);
}

void CDbText::GrowRectByLooks(FRect& rect) {
    if (m_brushLook)
        m_brushLook->GrowRectByOutset(rect, m_strokePlacementWord);
    if (m_fillLook)
        m_fillLook->GrowRectByOutset(rect, m_strokePlacementWord);
}

// A missing fill, or one without standard fill parameters, counts as antialiased.
bool CDbText::FillEdgeIsAntiAliased() const {
    const auto* parms = dynamic_cast<const IDbStdFillParms*>(m_fillLook.Get());
    if (parms == nullptr)
        return true;
    CDbStdFillParms values;
    parms->GetFillParms(values);
    return values.edgeType == 1;
}

// Leading is the whole pitch in mode 1, an addition to the size in mode 2 and otherwise a multiple
// of it. At 20 points, leadings of 24, 4 and 1.2 respectively all give a pitch of 24.
double CDbText::LinePitch(const CTextStyleValues& values) {
    if (values.leadingMode == 1)
        return values.leading;
    if (values.leadingMode == 2)
        return values.leading + values.pointSize;
    return values.leading * values.pointSize;
}

void CDbText::SetDefaultPathAttributes(CDbPathAttributes& record, bool antialiased) {
    const CRkPrefs* prefs = UPrefs::GetLivePrefs();
    record.brushLook.Reset();
    record.brushColor = 0xFF000000;
    record.fillColor = prefs ? prefs->GetColor(PrefKey(kPrefText_FillColor)) : 0xFF000000;
    // Null without a look factory. As the brush is cleared too, GetRenderMode then answers
    // kRenderNothing unless it is given a collector or the group flag.
    record.fillLook = SharedSolid(antialiased);
    record.fillOverStroke = 0;
    record.strokePlacement = 1;
}
