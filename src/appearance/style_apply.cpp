/*
 * Applies a saved style to an element, part by part as the style's two flag words allow.
 * ApplyStyle copies the effects first, then sets the path attributes, the text attributes and
 * lastly the effects, testing the element's type to see which of the first two it can take.
 * ApplyText handles the text part and writes each value over the whole text. The style is only
 * read, so one style can be applied to many elements.
 */
#include <cmath>

#include "appearance/style.h"
#include "document/element.h"
#include "document/look/effect_vector.h"
#include "document/look/look.h"
#include "document/text/text.h"

namespace {

void ApplyText(const IDbStyle& style, uint32_t textFlags, CDbText& text) {
    constexpr int32_t kWhole = CDbText::kScopeWholeText;
    if ((textFlags & UDbStyle::kTextFontName) != 0)
        text.SetAttribute<UTextAttr::FontName>(style.GetFontName(), kWhole);
    if ((textFlags & UDbStyle::kTextPointSize) != 0)
        text.SetAttribute<UTextAttr::PointSize>(double(style.GetPointSize()), kWhole);
    // One flag covers all three bits, so a style that sets bold also writes its italic and
    // underline, even when they are off.
    if ((textFlags & UDbStyle::kTextStyleBits) != 0) {
        bool bold = false, italic = false, underline = false;
        style.GetStyleBits(bold, italic, underline);
        text.SetAttribute<UTextAttr::Bold>(bold, kWhole);
        text.SetAttribute<UTextAttr::Italic>(italic, kWhole);
        text.SetAttribute<UTextAttr::Underline>(underline, kWhole);
    }
    // Everything below hangs on this one flag. A text part with a flag of its own has to be
    // handled above this return.
    if ((textFlags & UDbStyle::kTextOther) == 0)
        return;
    double leading = 0.0;
    int32_t leadingMode = 0;
    style.GetLeading(leading, leadingMode);
    bool antiAliased = false;
    int32_t antiAliasMode = 0;
    style.GetAntiAlias(antiAliased, antiAliasMode);
    int32_t level1 = 0, level2 = 0, oversampling = 0;
    style.GetAntiAliasLevels(level1, level2, oversampling);
    text.SetAttribute<UTextAttr::Justification>(style.GetJustification(), kWhole);
    text.SetAttribute<UTextAttr::HorizontalScale>(style.GetHorizontalScale(), kWhole);
    text.SetAttribute<UTextAttr::RangeKerning>(style.GetRangeKerning(), kWhole);
    text.SetAttribute<UTextAttr::Leading>(leading, kWhole);
    text.SetAttribute<UTextAttr::LeadingMode>(leadingMode, kWhole);
    text.SetAutoKern(style.GetAutoKern());
    text.SetAttribute<UTextAttr::AntiAliased>(antiAliased, kWhole);
    text.SetAntiAliasMode(antiAliasMode);
    text.SetAntiAliasLevel1(level1);
    text.SetAntiAliasLevel2(level2);
    text.SetOversampling(oversampling);
}

}  // namespace

namespace UDbStyle {

void ApplyStyle(const IDbStyle& style, CDbElement& element) {
    uint32_t pathFlags = 0;
    uint32_t textFlags = 0;
    style.GetFlags(pathFlags, textFlags);
    // The effects are copied first: a copy that fails leaves the element
    // as it was.
    TRkPtr<CDbEffectVector> effects;
    if ((textFlags & kTextEffects) != 0) {
        // Copied so that the element and the style do not share one vector. A style without
        // effects leaves the pointer null.
        if (const TRkPtr<CDbEffectVector> own = style.GetEffects())
            effects = RkCast<CDbEffectVector>(UDbLook::Clone(own.Get()));
    }
    if (auto* shape = dynamic_cast<IDbPathAttrs*>(&element)) {
        CDbPathAttributes attributes;
        style.GetPathAttributes(attributes);
        if ((pathFlags & CDbPathAttributes::kFillHandles) != 0) {
            FRect bounds;
            // Measured before any setter has run, so the handles are fitted to the bounds the
            // element had on entry.
            element.GetBounds(CDbElement::kOwnBounds, bounds);
            CDbStyle::FitHandles(attributes, attributes.bounds, bounds);
        }
        // An attribute is written only if the style sets it and the element accepts it. With
        // nothing left in the mask the setter is not called at all.
        const uint32_t mask = pathFlags & shape->GetValidAttributeMask() & CDbPathAttributes::kAll;
        if (mask != 0)
            shape->SetPathAttributes(attributes, mask, 0);
    }
    // A separate test, not an alternative to the one above: an element that passes both casts
    // receives both parts.
    if (auto* text = dynamic_cast<CDbText*>(&element))
        ApplyText(style, textFlags, *text);
    // The flag decides, not the pointer. A style that sets effects but holds none passes null
    // here, whereas one without the flag leaves the element's effects alone.
    if ((textFlags & kTextEffects) != 0)
        element.SetEffects(effects, true);
}

}  // namespace UDbStyle
