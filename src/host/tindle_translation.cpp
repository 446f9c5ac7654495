/*
 * Turns document elements into bitmaps and hands them to the translator. RasterizeElement and
 * TranslateImageElement call each other, steered by a process-wide toggle: at 0 the image step
 * sets it to 1 and renders, at 1 it clears it and delivers. An image is thus rendered once before
 * delivery, another element twice. Since all contexts share the toggle, two walks must not be
 * interleaved.
 */
#include "host/tindle_translation.h"

#include "document/alias.h"
#include "document/bitmap/image.h"
#include "document/element.h"
#include "document/render/render_params.h"
#include "framework/containers/enumeration.h"
#include "framework/containers/unique_name.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"

namespace {

uint8_t sImageToggle = 0;

constexpr int32_t kButtonMaster = 1;

bool IsEmpty(const FRect& rect) { return rect.left > rect.right || rect.top > rect.bottom; }

// Inverted on purpose: a rectangle that GetBounds leaves untouched still has left above right and
// tests as empty.
FRect EmptyBounds() { return {32000.0f, 32000.0f, -32000.0f, -32000.0f}; }

}  // namespace

CTindleTranslationContext::CTindleTranslationContext(ITindleObjectTranslator& translator,
                                                     TRkPtr<CDbDatabase> document)
    : m_translator(translator), m_document(std::move(document)) {
    // A walk that failed between the two passes must not leave the next one
    // starting at the second.
    sImageToggle = 0;
}

uint8_t CTindleTranslationContext::GetImageToggle() { return sImageToggle; }

void CTindleTranslationContext::TranslateElements(IEnumeration& elements) {
    while (elements.HasMoreElements())
        TranslateElement(RkCast<CDbElement>(elements.Next()).Get(), true, true);
}

void CTindleTranslationContext::TranslateElement(CDbElement* element, bool /*maskTest*/, bool includeButtons) {
    if (element == nullptr)
        return;
    if (auto* instance = dynamic_cast<CDbAlias*>(element))
        if (!includeButtons && instance->GetKind() == kButtonMaster)
            return;
    if (dynamic_cast<CDbImage*>(element) != nullptr)
        TranslateImageElement(*element);
    else
        RasterizeElement(*element);
}

void CTindleTranslationContext::RasterizeElement(CDbElement& element) {
    const TRkPtr<CDbElement> clone = element.Clone();
    if (!clone)
        throw EInternalError();
    FRect bounds = EmptyBounds();
    clone->GetBounds(1, bounds);
    if (IsEmpty(bounds)) {
        bounds = EmptyBounds();
        clone->GetBounds(0, bounds);
    }
    clone->AddEffectBounds(bounds);
    if (IsEmpty(bounds)) {
        // An image arrives here with the toggle at 1. Left so, the next image would be delivered
        // without its rendering pass.
        sImageToggle = 0;
        return;
    }
    UGeom::SnapRectToPixels(bounds);
    IRect rect;
    UGeom::FloatRectToIntRect(rect, bounds);
    // Widening before the subtraction keeps extreme coordinates from overflowing: -2000000000 to
    // 2000000000 gives 4000000000. IsEmpty lets equal edges through, so a zero width or height is
    // caught separately below. The limit itself is allowed, for example 16384 by 16384 pixels.
    const uint64_t width = uint64_t(int64_t(rect.right) - rect.left);
    const uint64_t height = uint64_t(int64_t(rect.bottom) - rect.top);
    if (width == 0 || height == 0) {
        sImageToggle = 0;
        return;
    }
    if (width * height > kMaxRasterPixels)
        throw EOutOfMem();
    const TRkPtr<CDbImage> image = CDbImage::Create(rect, 0x00FFFFFF);
    CRenderParams params(rect, image, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    clone->Render(params);
    TranslateImageElement(*image);
}

void CTindleTranslationContext::TranslateImageElement(CDbElement& element) {
    if (sImageToggle == 0) {
        sImageToggle = 1;
        RasterizeElement(element);
        return;
    }
    sImageToggle = 0;
    if (auto* image = dynamic_cast<CDbImage*>(&element))
        m_translator.TranslateImage(*image);
}

CTIHandle CTindleTranslationContext::FindSymbol(const CUniqueName* master) const {
    const auto found = m_symbols.find(CUniqueName::GetId(master));
    return found == m_symbols.end() ? 0 : found->second;
}

void CTindleTranslationContext::RememberSymbol(const CUniqueName* master, CTIHandle symbol) {
    // Remembering a master again replaces its earlier symbol.
    m_symbols[CUniqueName::GetId(master)] = symbol;
}
