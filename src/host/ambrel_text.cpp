// Text and bitmaps for the illustration host: when a text goes as editable
// host text, the host text with one style per run, and the pixel hand-over
// every rasterised element ends in.

#include "host/ambrel_text.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "document/bitmap/image.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/path_attributes.h"
#include "document/text/text.h"
#include "document/text/text_run_iterator.h"
#include "framework/core/errors.h"
#include "framework/core/text_conv.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "host/ambrel_attributes.h"
#include "host/ambrel_translation.h"
#include "host/host_object_guard.h"
#include "host/larkspire_import.h"

namespace {

constexpr int32_t kWholeText = 1;
constexpr uint32_t kElementFailed = 1;
// Font names go into a buffer of this size, terminator included.
constexpr int32_t kFontNameBuffer = 2048;
constexpr double kMaxSpacing = 32767.0;
// The largest pixel block handed over; larger images are reported as not
// sent (their size would not fit the host's 32-bit lengths).
constexpr uint64_t kMaxPixelBlockBytes = 0x7FFFFFFF;

// Whole-text spacings the host cannot take (negative, huge, NaN) become 0.
double WholeSpacing(double value) { return value >= 0.0 && value <= kMaxSpacing ? value : 0.0; }
double RunSpacing(double value) { return value >= 0.0 ? value : 0.0; }

bool IsIdentity(const CMatrix3x3& m) {
    return m.m00 == 1.0 && m.m01 == 0.0 && m.m02 == 0.0 && m.m10 == 0.0 && m.m11 == 1.0 && m.m12 == 0.0 &&
           m.m20 == 0.0 && m.m21 == 0.0 && m.m22 == 1.0;
}

bool HasPerspective(const CMatrix3x3& m) { return m.m02 != 0.0 || m.m12 != 0.0; }

void SetBit(uint16_t& bits, uint16_t bit, bool on) { bits = uint16_t(on ? bits | bit : bits & ~bit); }

// The style record and the font name buffer it points into.
struct CHostTextStyle {
    CHostTextStyle() {
        std::memset(&record, 0, sizeof record);
        record.fontName = fontName;
    }
    CHostTextStyle(const CHostTextStyle&) = delete;
    CHostTextStyle& operator=(const CHostTextStyle&) = delete;

    // UTF-8, cut before the first character that does not fit whole, so the
    // host never sees half a character.
    void SetFontName(const CRkString* name) {
        int32_t used = 0;
        const std::u16string_view units = name ? name->View() : std::u16string_view();
        for (size_t i = 0; i < units.size();) {
            const bool pair = (units[i] & 0xFC00) == 0xD800 && i + 1 < units.size() &&
                              (units[i + 1] & 0xFC00) == 0xDC00;
            const int32_t count = pair ? 2 : 1;
            char bytes[4];
            const int32_t written = UTextConv::WideToUtf8(bytes, int32_t(sizeof bytes), count, units.data() + i);
            if (used + written > kFontNameBuffer - 1)
                break;
            std::memcpy(fontName + used, bytes, size_t(written));
            used += written;
            i += size_t(count);
        }
        fontName[used] = 0;
    }

    CAmbrelTextStyle record;
    char fontName[kFontNameBuffer] = {};
};

// The whole text's values (step one of the style the runs then change).
void ReadWholeTextStyle(const CDbText& text, const CDbPathAttributes& attributes, CHostTextStyle& style) {
    CAmbrelTextStyle& r = style.record;
    int32_t justification = 0;
    text.GetJustification(justification, kWholeText);
    r.alignment = ToHostAlignment(justification);
    if (attributes.brushLook) {
        r.hasStroke = 1;
        ToHostColor(r.strokeColor, attributes.brushColor, false);
    }
    TRkPtr<CRkString> font;
    text.GetFontName(font, kWholeText);
    style.SetFontName(font.Get());
    bool flag = false;
    text.GetBold(flag, kWholeText);
    SetBit(r.styleBits, CAmbrelTextStyle::kBold, flag);
    text.GetItalic(flag, kWholeText);
    SetBit(r.styleBits, CAmbrelTextStyle::kItalic, flag);
    text.GetUnderline(flag, kWholeText);
    r.underline = flag ? 1 : 0;
    uint32_t color = 0xFF000000;
    text.GetFillColor(color, kWholeText);
    ToHostColor(r.color, color, false);
    text.GetPointSize(r.pointSize, kWholeText);
    int32_t mode = 0;
    text.GetLeading(r.leading, mode, kWholeText);
    r.leadingMode = ToHostLeadingMode(mode, r.leadingMode);
    text.GetRangeKerning(r.kerning, kWholeText);
    text.GetBaselineShift(r.baselineShift, kWholeText);
    double value = 0.0;
    text.GetParagraphIndent(value, kWholeText);
    r.indent = WholeSpacing(value);
    text.GetSpacingBefore(value, kWholeText);
    r.spaceBefore = WholeSpacing(value);
    text.GetSpacingAfter(value, kWholeText);
    r.spaceAfter = WholeSpacing(value);
}

// What a run changes; attributes it does not set keep the previous values.
void ApplyRunStyle(const CTextStyle& run, CHostTextStyle& style) {
    CAmbrelTextStyle& r = style.record;
    if (run.IsFontNameSet())
        style.SetFontName(run.GetFontName().Get());
    if (run.IsPointSizeSet())
        r.pointSize = run.GetPointSize();
    if (run.IsBoldSet())
        SetBit(r.styleBits, CAmbrelTextStyle::kBold, run.GetBold());
    if (run.IsItalicSet())
        SetBit(r.styleBits, CAmbrelTextStyle::kItalic, run.GetItalic());
    if (run.IsLeadingSet())
        r.leading = run.GetLeading();
    if (run.IsLeadingModeSet())
        r.leadingMode = ToHostLeadingMode(run.GetLeadingMode(), r.leadingMode);
    if (run.IsFillColorSet())
        ToHostColor(r.color, run.GetFillColor(), false);
    if (run.IsRangeKerningSet())
        r.kerning = run.GetRangeKerning();
    // A character's own kerning wins over the range's.
    if (run.IsKerningSet())
        r.kerning = run.GetKerning();
    if (run.IsUnderlineSet())
        r.underline = run.GetUnderline() ? 1 : 0;
    if (run.IsBaselineShiftSet())
        r.baselineShift = run.GetBaselineShift();
    if (run.IsSpacingBeforeSet())
        r.spaceBefore = RunSpacing(run.GetSpacingBefore());
    if (run.IsSpacingAfterSet())
        r.spaceAfter = RunSpacing(run.GetSpacingAfter());
    if (run.IsParagraphIndentSet())
        r.indent = RunSpacing(run.GetParagraphIndent());
}

}  // namespace

uint32_t ToHostLeadingMode(int32_t mode, uint32_t previous) {
    switch (mode) {
        case 0:
            return 2;
        case 1:
            return 1;
        case 2:
            return 0;
        default:
            return previous;
    }
}

uint16_t ToHostAlignment(int32_t justification) {
    switch (justification) {
        case 1:
            return 2;
        case 2:
            return 1;
        case 3:
        case 4:
            return 3;
        default:
            return 0;
    }
}

uint32_t ToHostPathTextPlacement(int32_t tag) {
    switch (tag) {
        case 1:
            return 3;
        case 2:
            return 2;
        case 3:
            return 1;
        default:
            return 0;
    }
}

// --- the decision ------------------------------------------------------------------

bool CAmbrelTranslationContext::HasUnsupportedTextStyle(CDbText& text) {
    double baseline = 0.0;
    double scale = 1.0;
    int32_t justification = 0;
    text.GetBaselineShift(baseline, kWholeText);
    text.GetHorizontalScale(scale, kWholeText);
    text.GetJustification(justification, kWholeText);
    if (baseline != 0.0 || scale != 1.0 || justification == 4)
        return true;
    CTextRunIterator runs{TRkPtr<CDbText>(&text)};
    CTextStyle run;
    while (runs.Next(run, nullptr, nullptr)) {
        // The first attribute the run sets decides for it.
        bool unsupported = false;
        if (run.IsHorizontalScaleSet())
            unsupported = run.GetHorizontalScale() != 1.0;
        else if (run.IsLeadingSet())
            unsupported = true;
        else if (run.IsJustificationSet())
            unsupported = run.GetJustification() == 4;
        else if (run.IsBaselineShiftSet())
            unsupported = run.GetBaselineShift() != 0.0;
        if (unsupported)
            return true;
    }
    return false;
}

bool CAmbrelTranslationContext::IsTextNative(CDbText& text) {
    const int32_t orientation = text.GetOrientation();
    if (orientation >= 1 && orientation <= 3)
        return false;
    if (HasUnsupportedTextStyle(text))
        return false;
    CMatrix3x3 transform;
    text.GetTransform(transform);
    if (!IsIdentity(transform))
        return false;
    CDbPathAttributes attributes;
    text.GetPathAttributes(attributes);
    if (attributes.brushLook)
        return false;
    int32_t justification = 0;
    text.GetJustification(justification, kWholeText);
    if (justification == 4)
        return false;
    if (const auto* fillLook = dynamic_cast<const IDbStdFillParms*>(attributes.fillLook.Get())) {
        CDbStdFillParms fill;
        fillLook->GetFillParms(fill);
        if (fill.textureAmount != 0 || fill.feather > 1 || fill.ditherTransparency != 0 ||
            fill.fillKind != UDbFillKind::kSolid)
            return false;
    }
    return true;
}

void CAmbrelTranslationContext::TranslateTextElement(CDbText& text) {
    // Blend mode and effects take no part: the host text shows what it can.
    if (CLarkspireImport::GetSettings().keepTextEditable != 0 || IsTextNative(text))
        m_translator.TranslateText(text);
    else
        RasterizeElement(text);
}

// --- host text -------------------------------------------------------------------

void CLarkspireImport::TranslateText(CDbText& text) {
    if (!m_host)
        throw EBadParam();
    // The host kerns by its own rules; the bounds are read without ours.
    text.SetAutoKern(false);

    CAmbrelText record;
    std::memset(&record, 0, sizeof record);
    const uint32_t count = text.GetCharCount();
    const TRkPtr<CRkString> characters = text.GetSubstring(0, count);
    std::u16string units(characters ? characters->View() : std::u16string_view());
    record.characters = units.c_str();
    record.count = uint32_t(units.size());
    FRect bounds = kEmptyFRect;
    text.GetBounds(CDbElement::kOwnBounds, bounds);
    record.height = bounds.bottom - bounds.top;
    record.width = bounds.right - bounds.left;
    FRect box;
    text.GetBoxRect(box);
    record.boxLeft = box.left;
    record.boxBottom = box.bottom;

    CHostObjectGuard releasePath(*m_host, nullptr);
    if (!text.HasAttachedPath()) {
        CMatrix3x3 transform;
        text.GetTransform(transform);
        if (HasPerspective(transform)) {
            // The host has no perspective for text: it sits where its
            // effect margin puts it, untransformed.
            FRect withEffects = kEmptyFRect;
            text.GetBounds(CDbElement::kEffectBounds, withEffects);
            transform.SetTranslation(double(withEffects.left) - bounds.left, double(withEffects.top) - bounds.top);
        }
        record.matrix = MakeHostMatrix(transform, bounds);
    } else {
        record.placement = ToHostPathTextPlacement(text.GetPathPlacementMode());
        const TRkPtr<CDbPath> path = text.GetAttachedPath();
        if (path) {
            CAmbrelPathLook look;
            if (CAmbrelTranslationContext* context = CAmbrelTranslationContext::GetCurrent()) {
                context->AnalyzePathLook(*path, true, look);
            } else {
                const CAmbrelTranslationContext local(*this, nullptr, FRect{0, 0, 0, 0});
                local.AnalyzePathLook(*path, true, look);
            }
            // Built whatever the classification said: the path of a text is
            // never drawn as pixels.
            releasePath.Reset(BuildHostPath(*path, nullptr, look.hasStroke ? &look.brush : nullptr, look.strokeColor,
                                            &look.fill, look.fillShape, look.fillColor));
            record.path = dynamic_cast<IAbPath*>(releasePath.Get());
        }
        record.matrix = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    }

    IAbElement* object = m_host->NewText(&record);
    if (object == nullptr) {
        releasePath.Release();
        SendHostFlag(kElementFailed);
        return;
    }
    CHostObjectGuard release(*m_host, object);
    CDbPathAttributes attributes;
    text.GetPathAttributes(attributes);
    SendCommonAttributes(*object, text);

    CHostTextStyle style;
    ReadWholeTextStyle(text, attributes, style);
    if (count > 0) {
        CTextRunIterator runs{TRkPtr<CDbText>(&text)};
        CTextStyle run;
        uint32_t start = 0;
        uint32_t length = 0;
        while (runs.Next(run, &start, &length)) {
            ApplyRunStyle(run, style);
            if (length == 1 && text.IsParagraphEnd(start))
                continue;
            AbAddTextRun(*object, start, length, style.record);
        }
    }
    // A path that is not an IAbPath (a compound path) is given back too:
    // the host would keep it otherwise.
    releasePath.Release();
    m_host->AddObject(object, 1);
    release.Release();
}

// --- bitmaps ---------------------------------------------------------------------

void CLarkspireImport::TranslateImage(const CDbImage& imageIn) {
    if (!m_host)
        throw EBadParam();
    CDbImage& image = const_cast<CDbImage&>(imageIn);
    FRect bounds = kEmptyFRect;
    image.GetBounds(CDbElement::kOwnBounds, bounds);
    IRect rect;
    UGeom::FloatRectToIntRect(rect, bounds);
    const int64_t width = int64_t(rect.right) - rect.left;
    const int64_t height = int64_t(rect.bottom) - rect.top;
    // Sized in 64 bits: 4 x w x h overflows 32 bits long before a host
    // would refuse it.
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPixelBlockBytes / 4) {
        SendHostFlag(kElementFailed);
        return;
    }
    // The host sizes the block from the float rectangle, truncated: where
    // that differs from the block's own size it would read the rows askew.
    if (std::trunc(double(bounds.right) - bounds.left) != double(width) ||
        std::trunc(double(bounds.bottom) - bounds.top) != double(height)) {
        SendHostFlag(kElementFailed);
        return;
    }
    const size_t pixels = size_t(width) * size_t(height);
    std::unique_ptr<uint32_t[]> block(new (std::nothrow) uint32_t[pixels]());
    if (!block) {
        SendHostFlag(kElementFailed);
        return;
    }
    image.CopyPixelsOut(rect, block.get(), uint32_t(width * 4));
    const CAmbrelMatrix matrix = {1.0, 0.0, 0.0, 1.0, double(bounds.left + m_xOffset),
                                  double(m_flipBase - bounds.bottom + m_yOffset)};
    const float hostRect[4] = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    IAbElement* object = m_host->NewImage(block.get(), hostRect, &matrix);
    block.reset();
    if (object == nullptr) {
        SendHostFlag(kElementFailed);
        return;
    }
    CHostObjectGuard release(*m_host, object);
    SendCommonAttributes(*object, image);
    m_host->AddObject(object, 1);
    release.Release();
}
