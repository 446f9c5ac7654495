/*
 * Builds saved styles and hands their parts back. Create copies a path-attributes record and a set
 * of text values into the style's own fields, and the getters, GetPathAttributes and GetTextValues
 * among them, return those fields in the shape the callers use. Preview slots start empty unless
 * Create is given images of the right size; a getter that finds its slot empty calls DrawPreview,
 * and SetFlags empties all three again. FitHandles stands apart from the style's state: it maps
 * fill handles from the saved bounds onto other bounds, for applying a style and for its samples.
 */
#include "appearance/style.h"

#include <cmath>
#include <new>

#include "document/bitmap/image.h"
#include "document/look/effect_vector.h"
#include "document/look/path_look.h"
#include "document/look/texture.h"
#include "framework/core/errors.h"

namespace {

// Previews are filed by their size; any other size is dropped.
void FilePreview(TRkPtr<CDbImage> image, TRkPtr<CDbImage>& small, TRkPtr<CDbImage>& large) {
    // A null image leaves both slots as they are, so an absent preview never clears one already
    // filed.
    if (!image)
        return;
    const IRect& bounds = image->GetPixelBounds();
    // Widened before subtracting, since the difference of two extreme 32-bit edges would overflow.
    // Only the extent counts, not the position: edges 10 and 43 give 33 and file as small.
    const int64_t width = int64_t(bounds.right) - bounds.left;
    const int64_t height = int64_t(bounds.bottom) - bounds.top;
    if (width == CDbStyle::kSmallSide && height == CDbStyle::kSmallSide)
        small = std::move(image);
    else if (width == CDbStyle::kLargeSide && height == CDbStyle::kLargeSide)
        large = std::move(image);
}

}  // namespace

TRkPtr<CDbStyle> CDbStyle::Create(const CDbPathAttributes* attributes, const CTextStyleValues* text,
                                  TRkPtr<CDbEffectVector> effects, TRkPtr<CRkString> name, uint32_t pathFlags,
                                  uint32_t textFlags, TRkPtr<CDbImage> firstPreview,
                                  TRkPtr<CDbImage> secondPreview) {
    TRkPtr<CDbStyle> style = RkAdopt(new (std::nothrow) CDbStyle());
    if (!style)
        ThrowOutOfMemory();
    if (attributes != nullptr) {
        // Both converted before either is stored: a look of another kind
        // throws EBadParamType and leaves nothing half set.
        TRkPtr<IDbPathLook> strokeLook;
        TRkPtr<IDbPathLook> fillLook;
        // The mask asks for the stroke look and the fill look together, so one call checks both
        // before any field of the style is written.
        UDbPathAttrs::TakeLooks(*attributes, CDbPathAttributes::kBrushLook | CDbPathAttributes::kFillLook, strokeLook,
                                fillLook);
        style->m_strokeLook = std::move(strokeLook);
        style->m_fillLook = std::move(fillLook);
        // The alpha byte is forced on for the stroke, so 0x80112233 is kept as 0xFF112233. The
        // fill colour on the next line keeps the alpha it came with.
        style->m_strokeColor = attributes->brushColor | 0xFF000000u;
        style->m_fillColor = attributes->fillColor;
        style->m_strokeTexture = attributes->brushTexture;
        style->m_fillTexture = attributes->fillTexture;
        for (int i = 0; i < 3; ++i)
            style->m_fillHandles[i] = attributes->fillHandles[i];
        // The handles only have meaning relative to these bounds, because FitHandles uses them as
        // the source frame. Change one without the other and every later refit lands in the wrong
        // place.
        style->m_savedBounds = attributes->bounds;
        style->m_placement = attributes->strokePlacement;
        style->m_pathFlag = attributes->fillOverStroke;
    }
    // The text part is always written in full: from the caller's values, or from the text defaults
    // when text is null. The member initialisers in the class therefore never survive for the text
    // fields.
    CTextStyleValues values;
    values.SetDefaults();
    if (text != nullptr)
        values = *text;
    style->m_fontName = values.fontName;
    // Truncated toward zero; sizes a 32-bit integer cannot hold are held at
    // its ends (a NaN becomes 0).
    const double size = std::trunc(values.pointSize);
    // The tests come before the cast because converting a NaN or an out-of-range double to an
    // integer is undefined. 12.9 is kept as 12, -12.9 as -12 and 3e9 as 2147483647. The lowest
    // value is written as a subtraction because 2147483648 does not fit an int literal.
    style->m_pointSize = std::isnan(size) ? 0 : size >= 2147483647.0 ? 2147483647 : size <= -2147483648.0
                                                                                          ? int32_t(-2147483647 - 1)
                                                                                          : int32_t(size);
    style->m_bold = values.bold ? 1 : 0;
    style->m_italic = values.italic ? 1 : 0;
    style->m_underline = values.underline ? 1 : 0;
    style->m_justification = values.justification;
    style->m_horizontalScale = values.horizontalScale;
    style->m_rangeKerning = values.rangeKerning;
    style->m_leading = values.leading;
    style->m_leadingMode = values.leadingMode;
    style->m_autoKern = values.autoKern ? 1 : 0;
    style->m_antiAliased = values.antiAliased ? 1 : 0;
    style->m_antiAliasMode = values.antiAliasMode;
    style->m_antiAliasLevel1 = values.antiAliasLevel1;
    style->m_antiAliasLevel2 = values.antiAliasLevel2;
    style->m_oversampling = values.oversampling;
    // The effect vector is kept by pointer, not copied, so the style shares it with whoever passed
    // it in.
    style->m_effects = std::move(effects);
    style->m_name = std::move(name);
    style->m_pathFlags = pathFlags;
    style->m_textFlags = textFlags;
    // The size decides the slot, so the two previews may come in either order. If both have the
    // same size the second replaces the first.
    FilePreview(std::move(firstPreview), style->m_smallPreview, style->m_largePreview);
    FilePreview(std::move(secondPreview), style->m_smallPreview, style->m_largePreview);
    return style;
}

// Works on offsets from the centres. With saved x edges 0 and 10 and new ones 100 and 120, sx is 2
// and the centres are 5 and 110, so a handle at 7.5 moves to 2.5 * 2 + 110 = 115. A saved side of
// zero length gives no ratio, so that axis is shifted without scaling. Only fillHandles is
// written; the record's own bounds stay as they were.
void CDbStyle::FitHandles(CDbPathAttributes& attributes, const FRect& savedBounds, const FRect& bounds) {
    const double savedWidth = double(savedBounds.right) - savedBounds.left;
    const double savedHeight = double(savedBounds.bottom) - savedBounds.top;
    const double sx = savedWidth == 0.0 ? 1.0 : (double(bounds.right) - bounds.left) / savedWidth;
    const double sy = savedHeight == 0.0 ? 1.0 : (double(bounds.bottom) - bounds.top) / savedHeight;
    const double savedX = (double(savedBounds.left) + savedBounds.right) / 2.0;
    const double savedY = (double(savedBounds.top) + savedBounds.bottom) / 2.0;
    const double centreX = (double(bounds.left) + bounds.right) / 2.0;
    const double centreY = (double(bounds.top) + bounds.bottom) / 2.0;
    for (FPoint& p : attributes.fillHandles)
        p = {float((p.x - savedX) * sx + centreX), float((p.y - savedY) * sy + centreY)};
}

void CDbStyle::GetPathAttributes(CDbPathAttributes& attributes) const {
    attributes.brushLook = m_strokeLook;
    attributes.brushColor = m_strokeColor;
    attributes.fillLook = m_fillLook;
    attributes.fillColor = m_fillColor;
    attributes.brushTexture = m_strokeTexture;
    attributes.fillTexture = m_fillTexture;
    for (int i = 0; i < 3; ++i)
        attributes.fillHandles[i] = m_fillHandles[i];
    // These are the bounds the handles were saved in, not those of any element. A caller that
    // wants the handles on an element passes them to FitHandles as the source.
    attributes.bounds = m_savedBounds;
    attributes.strokePlacement = m_placement;
    attributes.fillOverStroke = m_pathFlag;
}

TRkPtr<CDbEffectVector> CDbStyle::GetEffects() const { return m_effects; }

void CDbStyle::GetStyleBits(bool& bold, bool& italic, bool& underline) const {
    bold = m_bold != 0;
    italic = m_italic != 0;
    underline = m_underline != 0;
}

void CDbStyle::GetLeading(double& leading, int32_t& mode) const {
    leading = m_leading;
    mode = m_leadingMode;
}

void CDbStyle::GetAntiAlias(bool& antiAliased, int32_t& mode) const {
    antiAliased = m_antiAliased != 0;
    mode = m_antiAliasMode;
}

void CDbStyle::GetAntiAliasLevels(int32_t& level1, int32_t& level2, int32_t& oversampling) const {
    level1 = m_antiAliasLevel1;
    level2 = m_antiAliasLevel2;
    oversampling = m_oversampling;
}

CTextStyleValues CDbStyle::GetTextValues() const {
    CTextStyleValues values;
    // Values that a style does not keep stay at these defaults, so the result is a complete set
    // that can go straight back into Create, as Clone does.
    values.SetDefaults();
    values.fontName = m_fontName;
    values.pointSize = double(m_pointSize);
    values.bold = m_bold != 0;
    values.italic = m_italic != 0;
    values.underline = m_underline != 0;
    values.justification = m_justification;
    values.horizontalScale = m_horizontalScale;
    values.rangeKerning = m_rangeKerning;
    values.leading = m_leading;
    values.leadingMode = m_leadingMode;
    values.autoKern = m_autoKern != 0;
    values.antiAliased = m_antiAliased != 0;
    values.antiAliasMode = m_antiAliasMode;
    values.antiAliasLevel1 = m_antiAliasLevel1;
    values.antiAliasLevel2 = m_antiAliasLevel2;
    values.oversampling = m_oversampling;
    return values;
}

TRkPtr<IDbStyle> CDbStyle::Clone() {
    CDbPathAttributes attributes;
    GetPathAttributes(attributes);
    const CTextStyleValues values = GetTextValues();
    // The previews come through the getters, so cloning a style that has none draws them first and
    // can fail as DrawPreview does. The images are copied, while the looks, textures, effects and
    // name are shared with the clone. The alternative preview is not carried over.
    const TRkPtr<CDbImage> small = CDbImage::CreateCopy(*GetSmallPreview());
    const TRkPtr<CDbImage> large = CDbImage::CreateCopy(*GetLargePreview());
    return Create(&attributes, &values, m_effects, m_name, m_pathFlags, m_textFlags, small, large);
}

void CDbStyle::GetFlags(uint32_t& pathFlags, uint32_t& textFlags) const {
    pathFlags = m_pathFlags;
    textFlags = m_textFlags;
}

// The flags decide which parts the sample paints with, so previews drawn under the old ones no
// longer apply. They are dropped even when the new flags equal the old; the next getter call
// redraws.
void CDbStyle::SetFlags(uint32_t pathFlags, uint32_t textFlags) {
    m_pathFlags = pathFlags;
    m_textFlags = textFlags;
    m_largePreview = nullptr;
    m_smallPreview = nullptr;
    m_altPreview = nullptr;
}

TRkPtr<CDbImage> CDbStyle::GetLargePreview() {
    // Drawn on the first request and then returned as the same shared image. If DrawPreview
    // throws, the slot stays empty and the next call tries again.
    if (!m_largePreview)
        DrawPreview(kLargePreview, false);
    return m_largePreview;
}

TRkPtr<CDbImage> CDbStyle::GetSmallPreview() {
    if (!m_smallPreview)
        DrawPreview(kSmallPreview, false);
    return m_smallPreview;
}

TRkPtr<CDbImage> CDbStyle::GetAltPreview(bool greyFill) {
    if (!m_altPreview)
        DrawPreview(kAltPreview, greyFill);
    return m_altPreview;
}
