/*
 * Creates platform fonts from a face name and style bits and measures them for text layout. Most
 * measurements make a temporary font, read its metrics and let CTextFont delete it on return. Byte
 * widths and kerning pairs cost many platform calls, so each kind is kept in a one-entry cache
 * that is rebuilt when the face or style asked for differs. Width lookup tries the character
 * itself first and then falls back to its code in the face's code page, which UFontUtils works
 * out.
 */
#include "text/font_services.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "framework/geometry/math_utils.h"
#include "platform/code_page.h"
#include "text/font_manager.h"

namespace UTextGdi {
namespace {

constexpr size_t kMaxFaceUnits = platform::kFaceNameUnits - 1;
constexpr double kUnmeasuredByteWidth = 0.5;

std::u16string FaceText(const CRkString* face) {
    if (face == nullptr)
        return {};
    // A negative length counts as 0. Cache keys use the cut text too, so names that differ only
    // after the cut share an entry, just as they ask for the same font.
    const size_t length = std::min<size_t>(size_t(std::max(face->GetLength(), 0)), kMaxFaceUnits);
    return std::u16string(face->GetText(), length);
}

// Faces are compared by their text, which for interned strings is identity.
struct FaceAndStyle {
    std::u16string face;
    uint32_t style = 0;
    // False while a table is being built, so a build that throws leaves a key that matches nothing
    // and the next request builds again.
    bool valid = false;

    bool Matches(const CRkString* other, uint32_t otherStyle) const {
        return valid && style == otherStyle && face == FaceText(other);
    }
};

struct KerningCache {
    FaceAndStyle key;
    std::vector<platform::KerningPair> pairs;
    int32_t fontHeight = 0;
};

struct ByteWidthCache {
    FaceAndStyle key;
    std::array<double, 256> widths{};
};

KerningCache& TheKerningCache() {
    static KerningCache cache;
    return cache;
}

ByteWidthCache& TheByteWidthCache() {
    static ByteWidthCache cache;
    return cache;
}

// (extent − overhang) / (height − internal leading); false when the divisor
// is not positive, which a degenerate face could report.
bool NormalizedWidth(const CTextFont& font, const platform::TextMetric& metrics, char16_t code, double& width) {
    int32_t extent = 0, height = 0;
    if (!platform::GetCharExtent(font.Get(), code, extent, height))
        return false;
    // The divisor is the em without the leading: height 1150 and internal leading 150 give 1000,
    // so an extent of 600 with no overhang is a width of 0.6.
    const auto divisor = int16_t(metrics.height - metrics.internalLeading);
    if (divisor <= 0)
        return false;
    width = double(extent - metrics.overhang) / divisor;
    return true;
}

void BuildByteWidths(ByteWidthCache& cache, const CRkString* face, uint32_t style) {
    // Filled first, so that codes outside the font's range and codes that fail to measure keep
    // this default.
    cache.widths.fill(kUnmeasuredByteWidth);
    cache.key = {FaceText(face), style, false};
    const CTextFont font = CreateTextFont(face, -kUnitsPerEm, 0, style, 0, false);
    const platform::TextMetric metrics = font.GetMetrics();
    // A font's last character can lie far above 255, and the table has only 256 entries.
    const uint32_t last = std::min<uint32_t>(metrics.lastChar, 255);
    for (uint32_t code = metrics.firstChar; code <= last; ++code) {
        double width = 0.0;
        if (NormalizedWidth(font, metrics, char16_t(code), width))
            cache.widths[code] = width;
    }
    cache.key.valid = true;
}

void BuildKerning(KerningCache& cache, const CRkString* face, uint32_t style) {
    cache.key = {FaceText(face), style, false};
    // Without this, a face that has no pairs would keep those of the face before it.
    cache.pairs.clear();
    const CTextFont font = CreateTextFont(face, -kUnitsPerEm, 0, style, 0, false);
    cache.fontHeight = font.GetMetrics().height;
    // With no buffer the platform only answers how many pairs there are, which sizes the vector
    // for the second call.
    const uint32_t count = platform::GetKerningPairs(font.Get(), 0, nullptr);
    if (count != platform::kGdiError && count != 0) {
        std::vector<platform::KerningPair> pairs(count);
        const uint32_t copied = platform::GetKerningPairs(font.Get(), count, pairs.data());
        if (copied == platform::kGdiError)
            throw EInternalError();
        // The second call may copy fewer pairs than announced. Unfilled entries at the end would
        // break the order the search relies on.
        pairs.resize(copied);
        cache.pairs = std::move(pairs);
    }
    cache.key.valid = true;
}

}  // namespace

CTextFont& CTextFont::operator=(CTextFont&& other) noexcept {
    // Moving a font onto itself must change nothing; otherwise its handle would be deleted and
    // then lost.
    if (this != &other) {
        if (m_font != nullptr)
            platform::DeleteFont(m_font);
        m_font = other.m_font;
        // The source gives up the handle, so just one object deletes it.
        other.m_font = nullptr;
    }
    return *this;
}

CTextFont::~CTextFont() {
    if (m_font != nullptr)
        platform::DeleteFont(m_font);
}

platform::TextMetric CTextFont::GetMetrics() const {
    platform::TextMetric metrics;
    if (!platform::GetTextMetrics(m_font, metrics))
        throw EInternalError();
    return metrics;
}

platform::LogFont CTextFont::GetLogFont() const {
    platform::LogFont logFont;
    if (!platform::GetLogFont(m_font, logFont))
        throw EInternalError();
    return logFont;
}

platform::HDc GetMemoryDC() {
    static platform::HDc dc = nullptr;
    // A failed creation leaves dc null, so the next call tries again.
    if (dc == nullptr)
        dc = platform::CreateCompatibleDC(platform::GetScreenDC());
    if (dc == nullptr)
        ThrowOutOfMemory();
    return dc;
}

CTextFont CreateTextFont(const CRkString* face, int16_t height, int16_t width, uint32_t style, int16_t escapement,
                         bool antialiased) {
    platform::LogFont logFont;
    logFont.height = height;
    logFont.width = width;
    logFont.escapement = escapement;
    logFont.orientation = escapement;
    logFont.weight = (style & kStyleBold) ? platform::kFontWeightBold : 0;
    logFont.italic = (style & kStyleItalic) ? 1 : 0;
    logFont.underline = (style & kStyleUnderline) ? 1 : 0;
    logFont.charSet = platform::kDefaultCharset;
    logFont.outPrecision = platform::kOutPrecisionTrueType;
    logFont.clipPrecision = platform::kClipPrecisionStroke;
    logFont.quality = antialiased ? platform::kQualityAntialiased : platform::kQualityDefault;
    const std::u16string text = FaceText(face);
    // FaceText has cut the name to kMaxFaceUnits, so the copy stays inside faceName.
    std::copy(text.begin(), text.end(), logFont.faceName);
    return CreateTextFontIndirect(logFont);
}

CTextFont CreateTextFontIndirect(const platform::LogFont& logFont) {
    platform::HFont font = platform::CreateFontIndirect(logFont);
    if (font == nullptr)
        throw EInternalError();
    return CTextFont(font);
}

double GetFontDescent(const CRkString* face, double size, uint32_t style) {
    // The limits are symmetric because the negated em must also fit in int16_t, where 32768 does
    // not. A size of 12.7 becomes em 12 and is asked for as height -12.
    const double em = std::clamp(std::trunc(size), -32767.0, 32767.0);
    const CTextFont font = CreateTextFont(face, int16_t(-em), 0, style, 0, false);
    return font.GetMetrics().descent;
}

uint8_t GetFontCharset(const CRkString* face, uint8_t* pitchAndFamily) {
    const CTextFont font = CreateTextFont(face, -kUnitsPerEm, 0, 0, 0, false);
    const platform::TextMetric metrics = font.GetMetrics();
    if (pitchAndFamily != nullptr)
        *pitchAndFamily = metrics.pitchAndFamily;
    return metrics.charSet;
}

double GetNormalizedWidth(const CRkString* face, uint32_t style, char16_t code) {
    double width = 0.0;
    if (MeasureNormalizedWidth(face, style, code, width))
        return width;
    return MeasureNormalizedWidthByByte(face, style, code);
}

bool MeasureNormalizedWidth(const CRkString* face, uint32_t style, char16_t code, double& width) {
    const CTextFont font = CreateTextFont(face, -kUnitsPerEm, 0, style, 0, false);
    return NormalizedWidth(font, font.GetMetrics(), code, width);
}

double MeasureNormalizedWidthByByte(const CRkString* face, uint32_t style, char16_t code) {
    const uint32_t page = UFontUtils::CodePageForCharset(GetFontCharset(face, nullptr));
    bool twoBytes = false;
    const uint32_t byte = UFontUtils::CodeInCodePage(code, page, &twoBytes);
    // Answered before the cache is consulted, so a two-byte character never replaces the table
    // held there.
    if (twoBytes)
        return 1.0;
    ByteWidthCache& cache = TheByteWidthCache();
    if (!cache.key.Matches(face, style))
        BuildByteWidths(cache, face, style);
    // A character the page lacks arrives as 0x2A, so it gets the width stored for the asterisk.
    return cache.widths[byte & 0xFF];
}

double GetPairKern(const CRkString* face, uint32_t style, char16_t first, char16_t second) {
    KerningCache& cache = TheKerningCache();
    if (!cache.key.Matches(face, style))
        BuildKerning(cache, face, style);
    // Guards the division at the end.
    if (cache.fontHeight == 0)
        return 0.0;
    // The binary search needs the pairs ordered by first code and then by second. The amount of 0
    // in the probe plays no part in the comparison.
    const auto found = std::lower_bound(cache.pairs.begin(), cache.pairs.end(), platform::KerningPair{first, second, 0},
                                        [](const platform::KerningPair& a, const platform::KerningPair& b) {
                                            return a.first != b.first ? a.first < b.first : a.second < b.second;
                                        });
    if (found == cache.pairs.end() || found->first != first || found->second != second)
        return 0.0;
    // An amount of -50 at font height 1250 gives -0.04.
    return double(found->amount) / cache.fontHeight;
}

bool IsFontManagerReady() {
    return UFontManager::IsReady();
}

bool IsServedByFontManager(platform::HFont font) {
    // The id and the manager's own answer are asked for only after initialisation has succeeded,
    // so with the stub in place the result is false and no memory DC is made here.
    if (!IsFontManagerReady() || UFontManager::PlatformId() != 1)
        return false;
    return UFontManager::Active().FontSelected(GetMemoryDC(), font) == 1;
}

}  // namespace UTextGdi

namespace UFontUtils {

uint32_t CodePageForCharset(uint32_t charset) {
    if (charset == 1)
        return platform::GetAnsiCodePage();
    if (charset == 2)
        return 0;
    if (charset == 255)
        return 1;
    uint32_t page = 0;
    // An unknown set gives the same 0 as set 2, so a caller cannot tell the two apart.
    return platform::CodePageOfCharset(charset, &page) ? page : 0;
}

uint32_t CodeInCodePage(char16_t code, uint32_t codePage, bool* twoBytes) {
    // Cleared up front, so the flag is defined on each way out and only the last one sets it.
    if (twoBytes != nullptr)
        *twoBytes = false;
    char bytes[4] = {};
    const int count = platform::WideCharToMultiByte(codePage, &code, 1, bytes, int(sizeof bytes));
    // A character the page lacks comes back as its default character; the
    // way back tells them apart.
    char16_t back[2] = {};
    // The length is tested first, so a failed conversion is not converted back. A substitute such
    // as a question mark comes back as a different character and counts as not held.
    const bool held = count >= 1 && count <= 2 &&
                      platform::MultiByteToWideChar(codePage, bytes, count, back, 2) == 1 && back[0] == code;
    if (!held)
        return 0x2A;
    if (count == 1)
        return uint8_t(bytes[0]);
    if (twoBytes != nullptr)
        *twoBytes = true;
    // Bytes 0x82 and 0xA0 give 0x82A0. Both pass through uint8_t, because a signed char of 0x80 or
    // more would spread its sign over the higher bits.
    return uint32_t(uint8_t(bytes[0])) << 8 | uint8_t(bytes[1]);
}

}  // namespace UFontUtils
