/*
 * Walks document elements and turns each into either an editable host object or a rendered bitmap,
 * sending the result through IObjectTranslator. TranslateElement is the guarded entry: it skips
 * hidden elements, gives masked ones to TranslateMaskedElement and passes the rest to Dispatch,
 * which picks a method by class. Groups and clipped content come back into TranslateElements for
 * their children, and what the host cannot show goes to RasterizeElement. File-level variables
 * carry the clipping state down this recursion, and scope objects restore it on the way out. Host
 * symbols are made on first use and kept per context.
 */
#include "host/ambrel_translation.h"

#include <cmath>
#include <utility>

#include "document/alias.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/group.h"
#include "document/look/effect_keys.h"
#include "document/look/effect_look.h"
#include "document/look/effect_vector.h"
#include "document/master.h"
#include "document/path/path.h"
#include "document/primitive/primitive_rect.h"
#include "document/render/render_params.h"
#include "document/root_elem.h"
#include "document/text/text.h"
#include "framework/containers/enumeration.h"
#include "framework/containers/unique_name.h"
#include "framework/core/errors.h"
#include "framework/core/guid_compare.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "host/larkspire_import.h"

namespace {

// Not owned, and the context's destructor does not reset it, so whoever sets it must replace it
// before that context goes away.
CAmbrelTranslationContext* sCurrentContext = nullptr;
// Set while the content of a host clipping group is translated: the host
// clips, so the element the group masks leaves its mask out when it is
// rasterised. Elements inside it keep their own masks.
bool sClippingContent = false;
// Compared by address only and never dereferenced here. It tells the masked element itself from
// the elements inside it.
const CDbElement* sClippedElement = nullptr;

constexpr uint32_t kElementFailed = 1;

// The largest bitmap a rasterised element becomes: sides up to 65,536 and
// 2^28 pixels (1 GiB), far past a 64,000-pixel canvas's useful content.
constexpr int64_t kMaxRasterSide = 65536;
// Both limits are needed: 65,536 x 65,536 passes the side check but is 2^32 pixels, sixteen times
// this limit. 65,536 x 4,096 is exactly 2^28 and still passes.
constexpr int64_t kMaxRasterPixels = int64_t(1) << 28;

// The effects the host reproduces (or that change nothing it shows).
constexpr RkGuid kPassableEffects[] = {
    {0xc20952b1, 0xfc76, 0x11d0, {0x8b, 0xe7, 0x00, 0xa0, 0x24, 0xcd, 0xc0, 0x39}},  // sharpen
    {0xa2dea491, 0xfd45, 0x11d0, {0x8b, 0xe9, 0x00, 0xa0, 0x24, 0xcd, 0xc0, 0x39}},
    {0xf1cfce41, 0x718e, 0x11d1, {0x8c, 0x82, 0x00, 0xa0, 0x24, 0xcd, 0xc0, 0x39}},  // blur
    {0xf1cfce42, 0x718e, 0x11d1, {0x8c, 0x82, 0x00, 0xa0, 0x24, 0xcd, 0xc0, 0x39}},  // blur more
    {0xf1cfce44, 0x718e, 0x11d1, {0x8c, 0x82, 0x00, 0xa0, 0x24, 0xcd, 0xc0, 0x39}},  // unsharp mask
    {0xd04ef8c0, 0x71b3, 0x11d1, {0x8c, 0x82, 0x00, 0xa0, 0x24, 0xcd, 0xc0, 0x39}},  // Gaussian blur
    {0x1f2f2591, 0x9db7, 0x11d1, {0x8c, 0xad, 0x00, 0xa0, 0x24, 0xcd, 0xc0, 0x39}},  // sharpen more
    {0xa7944db8, 0x6ce2, 0x11d1, {0x8c, 0x76, 0x00, 0x05, 0x02, 0x70, 0x18, 0x50}},  // drop shadow
    {0x7fe61102, 0x6ce2, 0x11d1, {0x8c, 0x76, 0x00, 0x05, 0x02, 0x70, 0x18, 0x50}},  // bevel family
    {0x5600f702, 0x774c, 0x11d3, {0xba, 0xad, 0x00, 0x00, 0x86, 0x1f, 0x4d, 0x01}},  // inner shadow
    {0x2ba87123, 0x8220, 0x11d3, {0xba, 0xad, 0x00, 0x00, 0x86, 0x1f, 0x4d, 0x01}},  // inner glow
};

bool KeepPathsEditable() { return CLarkspireImport::GetSettings().keepPathsEditable != 0; }

// The comparison has no tolerance, so even a tiny residue in either term counts as perspective.
bool HasPerspective(const CMatrix3x3& matrix) { return matrix.m02 != 0.0 || matrix.m12 != 0.0; }

// A masked element's effects belong to its mask while it is translated as a
// host clipping group; the document gets both effect lists back afterwards,
// however the translation ends.
class CEffectsOnMask {
public:
    // Both lists are read in the initialisers, before the body changes either element. The counted
    // pointers keep them alive while neither element refers to them.
    CEffectsOnMask(CDbElement& element, CDbElement& mask)
        : m_element(element), m_mask(mask), m_elementEffects(element.GetEffects()), m_maskEffects(mask.GetEffects()) {
        mask.SetEffects(m_elementEffects, true);
        element.SetEffects(nullptr, true);
    }
    CEffectsOnMask(const CEffectsOnMask&) = delete;
    CEffectsOnMask& operator=(const CEffectsOnMask&) = delete;
    // An exception leaving a destructor would end the program, so a failed restore is swallowed.
    ~CEffectsOnMask() {
        try {
            m_element.SetEffects(m_elementEffects, true);
            m_mask.SetEffects(m_maskEffects, true);
        } catch (...) {
        }
    }

private:
    CDbElement& m_element;
    CDbElement& m_mask;
    TRkPtr<CDbEffectVector> m_elementEffects;
    TRkPtr<CDbEffectVector> m_maskEffects;
};

// Saves the outer values as well as setting new ones, because a masked element may lie inside
// another masked element. When the inner scope ends, the outer element is again the clipped one.
class CClippingContentScope {
public:
    explicit CClippingContentScope(const CDbElement* clipped)
        : m_saved(std::exchange(sClippingContent, true)), m_savedElement(std::exchange(sClippedElement, clipped)) {}
    CClippingContentScope(const CClippingContentScope&) = delete;
    CClippingContentScope& operator=(const CClippingContentScope&) = delete;
    ~CClippingContentScope() {
        sClippingContent = m_saved;
        sClippedElement = m_savedElement;
    }

private:
    bool m_saved;
    const CDbElement* m_savedElement;
};

}  // namespace

CAmbrelTranslationContext::CAmbrelTranslationContext(IObjectTranslator& translator, TRkPtr<CDbDatabase> database,
                                                     const FRect& canvas)
    : m_translator(translator), m_database(std::move(database)), m_canvas{32000, 32000, -32000, -32000} {
    m_canvas = canvas;
}

CAmbrelTranslationContext::~CAmbrelTranslationContext() = default;

CAmbrelTranslationContext* CAmbrelTranslationContext::GetCurrent() { return sCurrentContext; }

void CAmbrelTranslationContext::SetCurrent(CAmbrelTranslationContext* context) { sCurrentContext = context; }

bool CAmbrelTranslationContext::IsClippingContent() { return sClippingContent; }

// Changes the clipped element only when it is the original; otherwise the destructor writes back
// the value already there. RasterizeElement compares addresses, so without this a path made from a
// masked rectangle would not be recognised and would keep any mask it carries.
CAmbrelTranslationContext::CStandIn::CStandIn(const CDbElement& original, const CDbElement& form)
    : m_saved(sClippedElement) {
    if (sClippedElement == &original)
        sClippedElement = &form;
}

CAmbrelTranslationContext::CStandIn::~CStandIn() { sClippedElement = m_saved; }

// A failing element does not stop the loop, since TranslateElement swallows its exception. Only a
// failure of the enumeration or the cast gets out.
void CAmbrelTranslationContext::TranslateElements(IEnumeration& elements) {
    while (elements.HasMoreElements()) {
        const TRkPtr<CDbElement> element = RkCast<CDbElement>(elements.Next());
        TranslateElement(element.Get(), true, true);
    }
}

void CAmbrelTranslationContext::TranslateElement(CDbElement* element, bool handleMask, bool includeButtons) {
    if (element == nullptr)
        return;
    try {
        // A hidden element shows nothing in the document, so it sends
        // nothing: as an editable object the host would show it.
        if (!element->IsVisible())
            return;
        // The mask comes before the class because an element of any kind may have one.
        // TranslateMaskedElement passes handleMask false when it sends the same element back here.
        if (handleMask && TranslateMaskedElement(*element))
            return;
        Dispatch(*element, includeButtons);
    } catch (...) {
        // Reporting the failure may itself throw, and this inner block keeps that from reaching
        // the caller.
        try {
            m_translator.SendHostFlag(kElementFailed);
        } catch (...) {
        }
    }
}

// The first matching cast wins, so a class derived from another one tested here must come before
// its base.
void CAmbrelTranslationContext::Dispatch(CDbElement& element, bool includeButtons) {
    if (auto* group = dynamic_cast<CDbGroup*>(&element)) {
        TranslateGroup(*group);
    } else if (auto* path = dynamic_cast<CDbPath*>(&element)) {
        TranslatePathElement(*path, true, nullptr);
    } else if (auto* image = dynamic_cast<CDbImage*>(&element)) {
        TranslateImageElement(*image);
    } else if (auto* text = dynamic_cast<CDbText*>(&element)) {
        TranslateTextElement(*text);
    } else if (auto* instance = dynamic_cast<CDbAlias*>(&element)) {
        if (includeButtons || instance->GetKind() != CDbAlias::kButton)
            TranslateInstance(*instance);
    } else if (auto* rect = dynamic_cast<CDbPrimitiveRect*>(&element)) {
        const TRkPtr<CDbPath> form = rect->CreatePathCopy();
        // Declared after form so that it is destroyed first; the clipped element then never points
        // to a released path.
        const CStandIn standIn(*rect, *form);
        TranslatePathElement(*form, true, rect);
    }
    // Hotspots, slices and other primitives send nothing.
}

// An image mask always leads to pixels. Only a path or rectangle mask can count as native, so a
// text or group mask also gives pixels unless paths are kept editable. In the remaining cases a
// host group receives the mask first and then the content.
bool CAmbrelTranslationContext::TranslateMaskedElement(CDbElement& element) {
    const TRkPtr<CDbElement> mask = element.GetMask();
    if (!mask)
        return false;
    // Lives until the method returns, so rasterising, both translations and EndGroup all see the
    // effects on the mask and none on the element.
    const CEffectsOnMask moved(element, *mask);
    if (dynamic_cast<CDbImage*>(mask.Get())) {
        RasterizeElement(element);
        return true;
    }
    auto* primitive = dynamic_cast<CDbPrimitiveRect*>(mask.Get());
    TRkPtr<CDbPath> maskPath = primitive ? primitive->CreatePathCopy() : RkCast<CDbPath>(mask);
    bool native = false;
    if (maskPath) {
        CAmbrelPathLook look;
        // An empty look (-1) counts as native too; only kRasterize (0) does not.
        native = AnalyzePathLook(*maskPath, true, look) != EPathLook::kRasterize;
    }
    if (!native && !KeepPathsEditable()) {
        RasterizeElement(element);
        return true;
    }
    auto* maskText = dynamic_cast<CDbText*>(mask.Get());
    auto* maskGroup = dynamic_cast<CDbGroup*>(mask.Get());
    // The condition covers both pointers: a text or group mask opens the group with clip 0, any
    // other with 1.
    IAbElement* group = m_translator.BeginGroup(maskText || maskGroup ? 0 : 1);
    try {
        if (maskPath)
            TranslatePathElement(*maskPath, element.IsMaskClipOnly(), nullptr);
        else if (maskText)
            TranslateTextElement(*maskText);
        else if (maskGroup)
            TranslateGroup(*maskGroup);
        {
            // Starts only after the mask has been sent, so the mask itself is not treated as
            // clipped content.
            const CClippingContentScope clipping(&element);
            // A group's children go straight into the clipping group, with no second host group
            // around them.
            if (dynamic_cast<CDbGroup*>(&element)) {
                if (const TRkPtr<IEnumeration> children = element.EnumerateChildrenBackward())
                    TranslateElements(*children);
            } else {
                // With handleMask true this call would find the same mask again and recurse
                // without end.
                TranslateElement(&element, false, true);
            }
        }
    } catch (...) {
        // The host group must be closed on failure too, or later objects would land inside it. The
        // exception then travels on to the enclosing TranslateElement, which sends the flag.
        m_translator.EndGroup(group, element);
        throw;
    }
    m_translator.EndGroup(group, element);
    return true;
}

// The table lists what may pass, so a visible effect it does not know blocks and the element
// becomes pixels.
bool CAmbrelTranslationContext::IsBlockingEffect(const IDbEffectLook& effect) {
    if (!effect.IsVisible())
        return false;
    const TRkPtr<CRkDict> params = effect.GetParams();
    const RkGuid id = params ? params->GetGUID(EffectKey(kKeyEffectZelID)) : RkGuid{};
    for (const RkGuid& passable : kPassableEffects)
        if (UGuid::IsEqual(id, passable))
            return false;
    return true;
}

bool CAmbrelTranslationContext::HasBlockingEffect(const CDbElement& element) {
    const TRkPtr<CDbEffectVector> effects = element.GetEffects();
    if (!effects)
        return false;
    for (int32_t i = 0; i < effects->GetCount(); ++i) {
        const TRkPtr<IDbEffectLook> effect = effects->GetEffectAt(i);
        if (effect && IsBlockingEffect(*effect))
            return true;
    }
    return false;
}

// A non-zero blend mode or a blocking effect applies to the group as a whole, so the group becomes
// one image and its children are not sent separately.
void CAmbrelTranslationContext::TranslateGroup(CDbGroup& group) {
    if (group.GetBlendMode() != 0 || HasBlockingEffect(group)) {
        RasterizeElement(group);
        return;
    }
    IAbElement* handle = m_translator.BeginGroup(0);
    try {
        if (const TRkPtr<IEnumeration> children = group.EnumerateChildrenBackward())
            TranslateElements(*children);
    } catch (...) {
        m_translator.EndGroup(handle, group);
        throw;
    }
    m_translator.EndGroup(handle, group);
}

void CAmbrelTranslationContext::TranslateImageElement(CDbImage& image) {
    if (image.GetBlendMode() != 0 || HasBlockingEffect(image))
        RasterizeElement(image);
    else
        m_translator.TranslateImage(image);
}

// Works on a clone so that the mask can be dropped without touching the document. Empty bounds
// return quietly, while unusable or oversized ones throw, which makes TranslateElement send the
// failure flag.
void CAmbrelTranslationContext::RasterizeElement(CDbElement& element) {
    const TRkPtr<CDbElement> clone = element.Clone();
    if (!clone)
        throw EInternalError();
    if (sClippingContent && &element == sClippedElement)
        clone->SetMask(nullptr, 0, true);
    FRect bounds = kEmptyFRect;
    // Own bounds are the fallback when the effect bounds come back inverted, meaning empty.
    element.GetBounds(CDbElement::kEffectBounds, bounds);
    if (UGeom::RectIsInverted(bounds)) {
        bounds = kEmptyFRect;
        element.GetBounds(CDbElement::kOwnBounds, bounds);
    }
    element.AddEffectBounds(bounds);
    if (UGeom::RectIsInverted(bounds))
        return;
    // Must precede the integer conversion, which has no meaningful result for infinity or NaN.
    if (!std::isfinite(bounds.left) || !std::isfinite(bounds.top) || !std::isfinite(bounds.right) ||
        !std::isfinite(bounds.bottom))
        throw EOutOfMem();
    UGeom::SnapRectToPixels(bounds);
    IRect rect;
    UGeom::FloatRectToIntRect(rect, bounds);
    // Widened before subtracting: from -2,000,000,000 to 2,000,000,000 is 4,000,000,000, too large
    // for 32 bits.
    const int64_t width = int64_t(rect.right) - rect.left;
    const int64_t height = int64_t(rect.bottom) - rect.top;
    if (width <= 0 || height <= 0)
        return;
    // The sides are tested first, so the product is at most 2^32 and cannot overflow. An area of
    // 20,000 x 20,000 passes the side test but fails here, with 400,000,000 pixels against
    // 268,435,456.
    if (width > kMaxRasterSide || height > kMaxRasterSide || width * height > kMaxRasterPixels)
        throw EOutOfMem();
    const TRkPtr<CDbImage> image = CDbImage::Create(rect, 0x00FFFFFF);
    CRenderParams params(rect, image, nullptr, nullptr, nullptr, 0, nullptr, 0, 255);
    clone->Render(params);
    m_translator.TranslateImage(*image);
}

uint32_t CAmbrelTranslationContext::FindSymbol(const CUniqueName* masterName) const {
    const auto found = m_symbols.find(CUniqueName::GetId(masterName));
    return found == m_symbols.end() ? 0 : found->second;
}

// An instance whose master cannot be found is left out without a failure flag. Three instances of
// one master give one symbol definition and three placements.
void CAmbrelTranslationContext::TranslateInstance(CDbAlias& instance) {
    const TRkPtr<CUniqueName> name = instance.GetMasterName();
    const TRkPtr<CDbRootElem> root = m_database ? m_database->GetRoot() : nullptr;
    const TRkPtr<CDbMaster> master = root && name ? root->FindMasterByName(name.Get()) : nullptr;
    if (!master)
        return;
    CMatrix3x3 transform;
    instance.GetCopyTransform(transform, 0);
    if (!KeepPathsEditable() && HasPerspective(transform)) {
        RasterizeElement(instance);
        return;
    }
    const uint32_t masterId = CUniqueName::GetId(master->GetUniqueName().Get());
    // DefineSymbol either records the symbol or throws, so the lookup below finds an entry and
    // does not insert a zero handle.
    if (m_symbols.find(masterId) == m_symbols.end())
        DefineSymbol(instance, *master, masterId);
    m_translator.PlaceInstance(instance, m_symbols[masterId]);
}

void CAmbrelTranslationContext::DefineSymbol(CDbAlias& instance, CDbMaster& master, uint32_t masterId) {
    const TRkPtr<CRkString> masterName = master.GetName();
    const uint32_t symbol = m_translator.BeginSymbol(masterName.Get());
    try {
        // Only a button's states are frames of the symbol; other masters
        // give their first frame.
        const int32_t frames = instance.GetKind() == CDbAlias::kButton ? instance.GetMasterFrameCount() : 1;
        // Frames go last to first: a button with four sends 3, 2, 1, 0. A frame without a group is
        // skipped.
        for (int32_t frame = frames - 1; frame >= 0; --frame)
            if (const TRkPtr<CDbGroup> group = master.MakeFrameGroupTopDown(frame))
                TranslateGroup(*group);
    } catch (...) {
        m_translator.EndSymbol();
        throw;
    }
    m_translator.EndSymbol();
    // Recorded only once the symbol is complete, so after a failure the next instance of this
    // master tries again.
    m_symbols[masterId] = symbol;
}
