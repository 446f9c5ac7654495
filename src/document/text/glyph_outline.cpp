/*
 * Turns one character of a face into a path, trying the Type 1 font manager first and the native
 * outline second. Both routes open the font through OpenGlyphFont and fill the path in g_building,
 * which a CBuildingPath holds for one request. The font manager draws through callbacks that map
 * each point with g_currentFontSize and the matrix and append it at once; the native outline is
 * fetched as bytes, walked into the path and only then transformed. Both globals are shared by the
 * process, so a second request must not start before the first has returned.
 */
#include "document/text/glyph_outline.h"

#include <algorithm>
#include <vector>

#include "document/path/path.h"
#include "document/path_attributes.h"
#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"
#include "text/font_manager.h"
#include "text/font_services.h"
#include "text/native_outline.h"

namespace UGlyphOutline {
namespace {

constexpr uint32_t kTraditionalChineseCharset = 136;
constexpr int16_t kVerticalEscapement = 2700;

// The process-wide outline state the font manager's callbacks reach.
TRkPtr<CDbPath> g_building;
// Type1OutlineToPath sets this before it asks for the outline, since the callbacks receive only
// points and the matrix; GlyphOutlineToPath puts it back to 1.0. The end of a request does not
// restore it.
double g_currentFontSize = 1.0;

// Holds the path under construction for one request and lets it go after.
class CBuildingPath {
public:
    explicit CBuildingPath(const uint32_t* stamp) {
        CDbPathAttributes attributes;
        attributes.brushColor = 0xFF000000;
        attributes.fillColor = 0xFF000000;
        g_building = CDbPath::Create(&attributes, stamp);
    }
    // Runs on exceptions too, so a request that throws leaves no path behind for the next one. A
    // path already handed out survives through its own TRkPtr.
    ~CBuildingPath() { g_building = nullptr; }
    CBuildingPath(const CBuildingPath&) = delete;
    CBuildingPath& operator=(const CBuildingPath&) = delete;

    CDbPath& Path() const { return *g_building; }
    // The finished path: null without contours, transformed by matrix.
    TRkPtr<CDbPath> Finish(const CMatrix3x3* matrix) const {
        TRkPtr<CDbPath> path = g_building;
        if (path->GetContourCount() == 0)
            return nullptr;
        if (matrix == nullptr)
            return path;
        TRkPtr<CDbElement> clone = path->CloneTransformed(matrix, 0);
        return TRkPtr<CDbPath>(dynamic_cast<CDbPath*>(clone.Get()));
    }
};

bool IsVerticalCharset(uint8_t charset) {
    return charset == 128 || charset == 136 || charset == 129 || charset == 134;
}

// The vertical form of a font: '@' before its face name, and for a
// two-byte character the escapement of vertical text.
UTextGdi::CTextFont VerticalFont(const UTextGdi::CTextFont& font, bool twoBytes) {
    platform::LogFont logFont = font.GetLogFont();
    // Shifts the name one unit to the right, from the back because source and target overlap.
    // "Abc" becomes "@Abc"; a name that fills the buffer loses its last unit, so the zero set
    // below still fits.
    std::copy_backward(logFont.faceName, logFont.faceName + platform::kFaceNameUnits - 2,
                       logFont.faceName + platform::kFaceNameUnits - 1);
    logFont.faceName[0] = u'@';
    logFont.faceName[platform::kFaceNameUnits - 1] = 0;
    const int16_t escapement = twoBytes ? kVerticalEscapement : 0;
    logFont.escapement = logFont.orientation = escapement;
    return UTextGdi::CreateTextFontIndirect(logFont);
}

struct SGlyphFont {
    UTextGdi::CTextFont font;
    platform::TextMetric metrics;
    uint32_t codePageCode = 0;
    bool twoBytes = false;
};

// Opens the font at the em height rather than the requested size, so the routes scale metrics and
// outline themselves. The metrics must be read before the code is looked up, because the code page
// follows from the character set they report.
SGlyphFont OpenGlyphFont(const CRkString* face, char16_t code, uint32_t style) {
    SGlyphFont glyph;
    glyph.font = UTextGdi::CreateTextFont(face, -UTextGdi::kUnitsPerEm, 0, style & ~UTextGdi::kStyleUnderline, 0,
                                          false);
    glyph.metrics = glyph.font.GetMetrics();
    const uint32_t page = UFontUtils::CodePageForCharset(glyph.metrics.charSet);
    glyph.codePageCode = UFontUtils::CodeInCodePage(code, page, &glyph.twoBytes);
    return glyph;
}

// The native outline of the character, or of its code-page code when the
// character gives none; empty for a glyph without contours.
std::vector<uint8_t> FetchOutline(platform::HFont font, char16_t code, uint32_t codePageCode) {
    bool wide = true;
    uint32_t size = platform::GetGlyphOutline(font, code, nullptr, 0);
    // A size of zero is tried again like an error, so the second query decides: zero there means
    // no contours, an error there throws. The bytes must then come from the same kind of query,
    // which wide remembers.
    if (size == platform::kGdiError || size == 0) {
        wide = false;
        size = platform::GetGlyphOutlineInCodePage(font, codePageCode, nullptr, 0);
    }
    if (size == platform::kGdiError)
        throw EInternalError();
    std::vector<uint8_t> bytes(size);
    if (size == 0)
        return bytes;
    const uint32_t fetched = wide ? platform::GetGlyphOutline(font, code, bytes.data(), size)
                                  : platform::GetGlyphOutlineInCodePage(font, codePageCode, bytes.data(), size);
    if (fetched != size)
        throw EInternalError();
    return bytes;
}

// Shared body of the three drawing callbacks. count is a number of points, each an x and y pair,
// and must not exceed the 3 that mapped holds: a curve passes 3 and reads points[0] to points[5].
int32_t AppendPoints(const platform::FixedPoint* points, int count, void* context,
                     void (*append)(CDbPath&, const FPoint*)) {
    if (g_building == nullptr)
        return 1;
    const auto* matrix = static_cast<const CMatrix3x3*>(context);
    FPoint mapped[3];
    for (int i = 0; i < count; ++i)
        mapped[i] = MapGlyphPoint(FixedPointToDouble(points[2 * i], points[2 * i + 1]), g_currentFontSize, matrix);
    append(*g_building, mapped);
    return 1;
}

}  // namespace

double GetCurrentFontSize() {
    return g_currentFontSize;
}

int32_t OnMoveTo(const platform::FixedPoint point[2], void* context) {
    return AppendPoints(point, 1, context, [](CDbPath& path, const FPoint* p) { path.MoveTo(p[0]); });
}

int32_t OnLineTo(const platform::FixedPoint point[2], void* context) {
    return AppendPoints(point, 1, context, [](CDbPath& path, const FPoint* p) { path.LineTo(p[0]); });
}

int32_t OnCurveTo(const platform::FixedPoint points[6], void* context) {
    return AppendPoints(points, 3, context, [](CDbPath& path, const FPoint* p) { path.CurveTo(p[0], p[1], p[2]); });
}

int32_t OnClosePath(void*) {
    if (g_building != nullptr)
        g_building->ClosePath();
    return 1;
}

TRkPtr<CDbPath> GlyphOutlineToPath(const CRkString* face, char16_t code, double size, uint32_t style,
                                   const uint32_t* stamp, const CMatrix3x3* matrix, FPoint* verticalOffset) {
    g_currentFontSize = 1.0;
    UTextGdi::GetMemoryDC();
    SGlyphFont glyph = OpenGlyphFont(face, code, style);
    // The metrics are in thousandths of the em, hence the factor 0.001: with size 12, descent 200
    // and ascent 800, a two-byte character gets the offset (2.4, 9.6). A null verticalOffset also
    // keeps the font upright.
    if (verticalOffset != nullptr && IsVerticalCharset(glyph.metrics.charSet)) {
        glyph.font = VerticalFont(glyph.font, glyph.twoBytes);
        *verticalOffset = glyph.twoBytes ? FPoint{float(glyph.metrics.descent * size * 0.001),
                                                  float(glyph.metrics.ascent * size * 0.001)}
                                         : FPoint{0.0f, 0.0f};
    }
    const CBuildingPath building(stamp);
    const std::vector<uint8_t> outline = FetchOutline(glyph.font.Get(), code, glyph.codePageCode);
    // The walk gets no matrix because Finish applies it to the whole path; passing it here as well
    // would transform the points twice.
    WalkNativeOutline(outline.data(), outline.size(), size, nullptr, building.Path());
    return building.Finish(matrix);
}

TRkPtr<CDbPath> Type1OutlineToPath(const CRkString* face, char16_t code, double size, uint32_t style,
                                   const uint32_t* stamp, const CMatrix3x3* matrix, FPoint* verticalOffset) {
    if (!UTextGdi::IsFontManagerReady())
        return nullptr;
    SGlyphFont glyph = OpenGlyphFont(face, code, style);
    if (!UTextGdi::IsServedByFontManager(glyph.font.Get()))
        return nullptr;
    g_currentFontSize = size;
    UFontManager::IFontManager& manager = UFontManager::Active();
    const platform::HDc dc = UTextGdi::GetMemoryDC();
    manager.SelectObject(dc, glyph.font.Get(), UFontManager::kSelectForOutline);
    const CBuildingPath building(stamp);
    if (verticalOffset != nullptr && IsVerticalCharset(glyph.metrics.charSet)) {
        glyph.font = VerticalFont(glyph.font, glyph.twoBytes);
        manager.SelectObject(dc, glyph.font.Get(), UFontManager::kSelectForOutline);
        *verticalOffset = {0.0f, 0.0f};
    }
    constexpr int32_t kThousand = 1000 << 16;
    const int32_t fontMatrix[4] = {kThousand, 0, 0, kThousand};
    const UFontManager::Callbacks callbacks = {OnMoveTo, OnLineTo, OnCurveTo, OnClosePath};
    // The matrix travels as the context pointer, so its const is cast away; AppendPoints casts it
    // back and only reads it. The points are appended already transformed, so this route returns
    // the path without Finish.
    const int32_t result = manager.GetOutline(dc, glyph.codePageCode, fontMatrix, callbacks,
                                              const_cast<CMatrix3x3*>(matrix));
    // A failed request is no outline, whatever the callbacks left.
    if (result < 0)
        return nullptr;
    TRkPtr<CDbPath> path = g_building;
    return path->GetContourCount() == 0 ? nullptr : path;
}

TRkPtr<CDbPath> GlyphToPath(const CRkString* face, char16_t code, double size, uint32_t style,
                            const uint32_t* stamp, const CMatrix3x3* matrix, FPoint* verticalOffset) {
    TRkPtr<CDbPath> path;
    try {
        path = Type1OutlineToPath(face, code, size, style, stamp, matrix, verticalOffset);
    } catch (...) {
        path = nullptr;
    }
    if (path == nullptr) {
        try {
            path = GlyphOutlineToPath(face, code, size, style, stamp, matrix, verticalOffset);
        } catch (...) {
            path = nullptr;
        }
    }
    if (path == nullptr)
        return nullptr;
    try {
        // A failure while merging gives null rather than the unmerged path. If RemoveOverlaps
        // hands back the path itself, there is nothing to assign.
        if (UTextGdi::GetFontCharset(face, nullptr) == kTraditionalChineseCharset) {
            TRkPtr<CContourList> merged = path->RemoveOverlaps();
            if (merged != nullptr && merged.Get() != path.Get())
                path->AssignShared(*merged, false);
        }
    } catch (...) {
        return nullptr;
    }
    return path;
}

}  // namespace UGlyphOutline
