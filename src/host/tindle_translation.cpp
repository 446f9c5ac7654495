#include "host/tindle_translation.h"

#include <algorithm>
#include <cmath>

#include "document/alias.h"
#include "document/group.h"
#include "document/hotspot.h"
#include "document/look/brush_look.h"
#include "document/look/path_look_factory.h"
#include "document/master.h"
#include "document/path/path.h"
#include "document/path_attributes.h"
#include "document/primitive/primitive_rect.h"
#include "document/root_elem.h"
#include "document/text/text.h"
#include "document/text/text_run_iterator.h"
#include "framework/containers/vector.h"
#include "geometry/contour.h"
#include "geometry/path_bridges.h"
#include "host/tindle_import.h"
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
// The host button's hit-area frame.
constexpr int32_t kHitAreaFrame = 3;
constexpr uint32_t kMaxHostStops = 8;

bool IsEmpty(const FRect& rect) { return rect.left > rect.right || rect.top > rect.bottom; }

FRect EmptyBounds() { return {32000.0f, 32000.0f, -32000.0f, -32000.0f}; }

}  // namespace

CTindleTranslationContext::CTindleTranslationContext(ITindleObjectTranslator& translator,
                                                     TRkPtr<CDbDatabase> document)
    : m_translator(translator), m_document(std::move(document)) {
    // A walk that failed between the two passes must not leave the next one
    // starting at the second.
    sImageToggle = 0;
    if (const TRkPtr<CDbRootElem> root = m_document ? m_document->GetRoot() : nullptr)
        m_frameCount = std::max(root->GetFrameCount(), 1);
}

uint8_t CTindleTranslationContext::GetImageToggle() { return sImageToggle; }

int32_t CTindleTranslationContext::ObjectsStyle() { return TindlePNGPlugInInterface::GetWorkingSettings().objectsStyle; }

int32_t CTindleTranslationContext::TextStyle() { return TindlePNGPlugInInterface::GetWorkingSettings().textStyle; }

void CTindleTranslationContext::TranslateElements(IEnumeration& elements) {
    while (elements.HasMoreElements())
        TranslateElement(RkCast<CDbElement>(elements.Next()).Get(), true, true);
}

void CTindleTranslationContext::TranslateElement(CDbElement* element, bool maskTest, bool includeButtons) {
    if (element == nullptr)
        return;
    auto* instance = dynamic_cast<CDbAlias*>(element);
    const bool wrapped = instance == nullptr && element->GetBlendMode() == 0 && element->GetOpacity() < 255;
    const CTIHandle wrapper = wrapped ? m_translator.BeginSymbol(0, false) : 0;
    if (!maskTest || !TranslateMaskedElement(*element))
        TranslateContent(*element, includeButtons);
    if (wrapped) {
        m_translator.EndSymbol();
        m_translator.PlaceInstance(element, wrapper, element->GetOpacity());
    }
}

void CTindleTranslationContext::TranslateContent(CDbElement& element, bool includeButtons) {
    auto* instance = dynamic_cast<CDbAlias*>(&element);
    if (dynamic_cast<CDbGroup*>(&element) != nullptr)
        TranslateGroup(element);
    else if (auto* path = dynamic_cast<CDbPath*>(&element))
        TranslatePathElement(*path, true, false);
    else if (dynamic_cast<CDbImage*>(&element) != nullptr)
        TranslateImageElement(element);
    else if (auto* text = dynamic_cast<CDbText*>(&element))
        TranslateTextElement(*text);
    else if (instance != nullptr) {
        if (includeButtons || instance->GetKind() != kButtonMaster)
            TranslateInstance(*instance);
    } else if (auto* rect = dynamic_cast<CDbPrimitiveRect*>(&element)) {
        if (const TRkPtr<CDbPath> generated = rect->CreatePathCopy())
            TranslatePathElement(*generated, true, false);
    }
}

namespace {

// The path a mask draws with: a rectangle's generated path or the mask
// itself; null for other masks.
TRkPtr<CDbPath> MaskPath(CDbElement& mask) {
    if (auto* rect = dynamic_cast<CDbPrimitiveRect*>(&mask))
        return rect->CreatePathCopy();
    if (auto* path = dynamic_cast<CDbPath*>(&mask))
        return TRkPtr<CDbPath>(path);
    return nullptr;
}

}  // namespace

bool CTindleTranslationContext::TranslateMaskedElement(CDbElement& element) {
    const TRkPtr<CDbElement> mask = element.GetMask();
    if (!mask)
        return false;
    const TRkPtr<CDbPath> maskPath = MaskPath(*mask);
    auto* maskImage = dynamic_cast<CDbImage*>(mask.Get());
    int32_t answer = 0;
    if (maskPath && maskImage == nullptr) {
        uint8_t hasStroke = 0;
        uint32_t strokeColor = 0, fillColor = 0;
        CDbBrushParms brush;
        CDbStdFillParms fill;
        TRkPtr<IDbPathFillShape> handles;
        answer = ClassifyPath(*maskPath, true, &hasStroke, brush, &strokeColor, fill, &handles, &fillColor);
    }
    if (ObjectsStyle() == 1 && (answer == 0 || element.HasVisibleEffects())) {
        RasterizeElement(element);
        return true;
    }
    const CTIHandle symbol = m_translator.BeginSymbol(0, true);
    const auto drawMask = [&](bool solidWhenUnfilled) {
        if (maskPath)
            TranslatePathElement(*maskPath, true, solidWhenUnfilled);
        else if (maskImage != nullptr)
            TranslateImageElement(*maskImage);
    };
    drawMask(true);
    m_translator.PushLayer(symbol, 0, 1);
    const bool clipOnly = element.IsMaskClipOnly();
    if (clipOnly)
        drawMask(false);
    if (dynamic_cast<CDbGroup*>(&element) != nullptr) {
        if (const TRkPtr<IEnumeration> children = element.EnumerateChildrenBackward())
            TranslateElements(*children);
    } else {
        // The element's own opacity wrapper is already open around this
        // symbol; a second one would dim it twice.
        TranslateContent(element, true);
    }
    if (maskPath && clipOnly) {
        m_translator.PushLayer(symbol, 1, 0);
        TranslatePathElement(*maskPath, false, false);
    }
    m_translator.EndSymbol();
    m_translator.PlaceInstance(mask.Get(), symbol, 255);
    return true;
}

void CTindleTranslationContext::TranslateGroup(CDbElement& group) {
    if (ObjectsStyle() == 1 && group.HasVisibleEffects()) {
        RasterizeElement(group);
        return;
    }
    m_translator.BeginGroup();
    if (const TRkPtr<IEnumeration> children = group.EnumerateChildrenBackward())
        TranslateElements(*children);
    m_translator.EndGroup();
}

void CTindleTranslationContext::TranslateInstance(CDbAlias& instance) {
    const TRkPtr<CUniqueName> name = instance.GetMasterName();
    const TRkPtr<CDbRootElem> root = m_document ? m_document->GetRoot() : nullptr;
    const TRkPtr<CDbMaster> master = root && name ? root->FindMasterByName(name.Get()) : nullptr;
    if (!master)
        return;
    CMatrix3x3 transform;
    instance.GetFrameTransform(transform, 0);
    if (ObjectsStyle() == 1 && (transform.m02 != 0.0 || transform.m12 != 0.0)) {
        RasterizeElement(instance);
        return;
    }
    uint8_t opacity = instance.GetOpacity();
    int32_t span = 1;
    uint8_t startOpacity = 255, endOpacity = 255;
    instance.GetInstanceSettings(&span, nullptr, nullptr, nullptr, &startOpacity, &endOpacity);
    const int32_t masterKind = master->GetKind();
    CTIHandle symbol = FindSymbol(name.Get());
    if (symbol == 0) {
        int32_t kind = masterKind;
        int32_t count = 1;
        if (kind == CDbAlias::kAnimation)
            kind = 0;
        if (kind == kButtonMaster)
            // Held to the document's frames; a span of 0 or 1 gives none.
            count = std::max(0, std::min(span, m_frameCount) - 1);
        symbol = m_translator.BeginSymbol(kind, false);
        for (int32_t i = 0; i < count; ++i) {
            m_translator.AddNamedLayerAtFrame(symbol, i);
            if (const TRkPtr<CDbGroup> frame = master->MakeFrameGroup(i))
                TranslateGroup(*frame);
        }
        if (kind == kButtonMaster) {
            m_translator.AddNamedLayerAtFrame(symbol, kHitAreaFrame);
            TranslateHitArea(instance, transform);
        }
        m_translator.EndSymbol();
        RememberSymbol(name.Get(), symbol);
    }
    if (masterKind == CDbAlias::kAnimation) {
        const int64_t start = instance.GetStartFrame();
        const int64_t current = m_translator.GetCurrentFrame();
        if (current < start || current >= start + span) {
            opacity = startOpacity;
        } else {
            const double t = double(current - start) / double(std::max(span, 1));
            opacity = uint8_t(std::lround(double(endOpacity) * t + double(startOpacity) * (1.0 - t)));
        }
    }
    m_translator.PlaceInstance(&instance, symbol, opacity);
}

void CTindleTranslationContext::TranslateHitArea(CDbAlias& instance, const CMatrix3x3& transform) {
    const TRkPtr<CDbPath> path = CDbPath::Create();
    const TRkPtr<IVector> hotspots = CVector::CreateEmpty();
    instance.GetHotspots(*hotspots);
    for (int32_t i = 0, n = hotspots->GetCount(); i < n; ++i) {
        const TRkPtr<CDbURL> hotspot = RkCast<CDbURL>(hotspots->GetAt(i));
        if (!hotspot)
            continue;
        TRkPtr<CContour> contour;
        if (const TRkPtr<CContour> own = hotspot->GetPolygon())
            contour = own->Clone();
        if (!contour) {
            FRect bounds;
            hotspot->GetBounds(1, bounds);
            contour = CContour::Create(0, 0);
            contour->MoveTo({bounds.left, bounds.bottom});
            contour->LineTo({bounds.left, bounds.top});
            contour->LineTo({bounds.right, bounds.top});
            contour->LineTo({bounds.right, bounds.bottom});
            contour->LineTo({bounds.left, bounds.bottom});
        }
        contour->MovePoints(0, contour->GetPointCount(), 7, false, -transform.m20, -transform.m21);
        path->AppendContour(contour);
    }
    const CDbStdFillParms fill;
    m_translator.TranslatePath(*path, nullptr, 0, &fill, nullptr, 0xFF000000);
}

void CTindleTranslationContext::TranslatePathElement(CDbPath& path, bool allowRasterize, bool solidWhenUnfilled) {
    CDbBrushParms brush;
    CDbStdFillParms fill;
    uint8_t hasStroke = 0;
    uint32_t strokeColor = 0, fillColor = 0;
    TRkPtr<IDbPathFillShape> handles;
    const int32_t answer =
        ClassifyPath(path, allowRasterize, &hasStroke, brush, &strokeColor, fill, &handles, &fillColor);
    if (answer == 0 && allowRasterize) {
        RasterizeElement(path);
    } else if (answer == 1) {
        if (solidWhenUnfilled && fill.fillKind == kNoFill)
            fill.fillKind = UDbFillKind::kSolid;
        m_translator.TranslatePath(path, hasStroke ? &brush : nullptr, strokeColor, &fill, handles.Get(),
                                   fillColor);
    }
}

int32_t CTindleTranslationContext::ClassifyPath(CDbPath& path, bool checkFill, uint8_t* hasStroke,
                                                CDbBrushParms& brush, uint32_t* strokeColor, CDbStdFillParms& fill,
                                                TRkPtr<IDbPathFillShape>* fillHandles, uint32_t* fillColor) {
    *strokeColor = 0xFF000000;
    *fillColor = 0xFFFFFFFF;
    fill.fillKind = kNoFill;
    *hasStroke = 0;
    bool strokeNative = true, fillNative = true, fillTested = false;
    uint8_t several = 0;
    if (!CountSubpaths(path, &several))
        return -1;
    CDbPathAttributes attributes;
    path.GetPathAttributes(attributes);
    *strokeColor = attributes.brushColor;
    *fillColor = attributes.fillColor;
    if (attributes.brushLook) {
        if (auto* parms = dynamic_cast<IDbStdBrushParms*>(attributes.brushLook.Get()))
            parms->GetBrushParms(brush);
        *hasStroke = 1;
        strokeNative = IsStrokeNative(brush);
    }
    if (checkFill && attributes.fillLook) {
        if (auto* parms = dynamic_cast<IDbStdFillParms*>(attributes.fillLook.Get()))
            parms->GetFillParms(fill);
        *fillHandles = TRkPtr<IDbPathFillShape>(static_cast<IDbPathFillShape*>(&path));
        fillTested = true;
        fillNative = IsFillNative(fill);
    }
    if (*hasStroke == 0 && !fillTested)
        return 1;
    if (!path.HasVisibleEffects() && strokeNative && fillNative)
        return 1;
    return ObjectsStyle() == 1 ? 0 : 1;
}

bool CTindleTranslationContext::CountSubpaths(CDbPath& path, uint8_t* moreThanOne) {
    struct Counts {
        int64_t moves = 0;
    } counts;
    UPathUtils::EnumerateSegments(
        &path, [](const FPoint*, void* data) { ++static_cast<Counts*>(data)->moves; },
        [](const FPoint*, void*) {}, [](const FPoint*, const FPoint*, const FPoint*, void*) {}, [](void*) {},
        &counts);
    if (moreThanOne)
        *moreThanOne = counts.moves > 1 ? 1 : 0;
    return counts.moves > 0;
}

bool CTindleTranslationContext::IsStrokeNative(const CDbBrushParms& brush) {
    if (brush.textureBlend > 0 || brush.textureEdge > 0 || brush.tipCount > 1)
        return false;
    if (brush.pixelStepping != 1 && (brush.spacing > 300 || brush.timeFlow > 0))
        return false;
    if (brush.tip.diameter > 4 && (!brush.tip.IsRound() || brush.tip.softness > 100 || brush.tip.aspect < 1000))
        return false;
    return brush.dashCount == 0;
}

bool CTindleTranslationContext::IsFillNative(const CDbStdFillParms& fill) {
    if (fill.textureAmount > 0 || fill.feather > 1 || fill.ditherTransparency != 0)
        return false;
    switch (fill.fillKind) {
    case UDbFillKind::kSolid:
    case UDbFillKind::kWebDither:
        return true;
    case UDbFillKind::kLinear:
    case UDbFillKind::kRadial:
    case UDbFillKind::kElliptical: {
        if (!fill.gradient)
            return true;
        if (fill.gradient->GetStopCount(true) > kMaxHostStops)
            return false;
        for (const CGradientStop& stop : fill.gradient->GetStopList(false))
            if ((stop.colour >> 24) != 255)
                return false;
        return true;
    }
    default:
        return false;
    }
}

void CTindleTranslationContext::TranslateTextElement(CDbText& text) {
    if (TextStyle() == 1 && !IsTextNative(text))
        RasterizeElement(text);
    else
        m_translator.TranslateText(text);
}

bool CTindleTranslationContext::IsTextNative(CDbText& text) {
    const int32_t orientation = text.GetOrientation();
    if (orientation == 1 || orientation == 2 || HasUnsupportedTextStyle(text))
        return false;
    CMatrix3x3 transform;
    text.GetTransform(transform);
    if (!(transform.m00 == 1.0 && transform.m01 == 0.0 && transform.m02 == 0.0 && transform.m10 == 0.0 &&
          transform.m11 == 1.0 && transform.m12 == 0.0 && transform.m20 == 0.0 && transform.m21 == 0.0 &&
          transform.m22 == 1.0))
        return false;
    if (text.HasAttachedPath() || text.HasVisibleEffects())
        return false;
    CDbPathAttributes attributes;
    text.GetPathAttributes(attributes);
    if (attributes.brushLook)
        return false;
    int32_t justification = 0;
    text.GetJustification(justification, 1);
    if (justification == 4)
        return false;
    if (attributes.fillLook) {
        CDbStdFillParms fill;
        if (auto* parms = dynamic_cast<IDbStdFillParms*>(attributes.fillLook.Get()))
            parms->GetFillParms(fill);
        if (fill.textureAmount > 0 || fill.feather > 1 || fill.ditherTransparency != 0 ||
            fill.fillKind != UDbFillKind::kSolid)
            return false;
    }
    return true;
}

bool CTindleTranslationContext::HasUnsupportedTextStyle(CDbText& text) {
    int32_t justification = 0;
    bool underline = false;
    double scale = 1.0, shift = 0.0;
    text.GetJustification(justification, 1);
    text.GetUnderline(underline, 1);
    text.GetHorizontalScale(scale, 1);
    text.GetBaselineShift(shift, 1);
    if (justification == 4 || underline || scale != 1.0 || shift != 0.0)
        return true;
    CTextRunIterator runs{TRkPtr<CDbText>(&text)};
    CTextStyle style;
    while (runs.Next(style, nullptr, nullptr)) {
        // Only the first attribute a run marks is looked at.
        if (style.IsUnderlineSet()) {
            if (style.GetUnderline())
                return true;
        } else if (style.IsHorizontalScaleSet()) {
            if (style.GetHorizontalScale() != 1.0)
                return true;
        } else if (style.IsLeadingSet()) {
            return true;
        } else if (style.IsJustificationSet()) {
            if (style.GetJustification() == 4)
                return true;
        } else if (style.IsBaselineShiftSet()) {
            if (style.GetBaselineShift() != 0.0)
                return true;
        }
    }
    return false;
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
        sImageToggle = 0;
        return;
    }
    UGeom::SnapRectToPixels(bounds);
    IRect rect;
    UGeom::FloatRectToIntRect(rect, bounds);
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
    m_symbols[CUniqueName::GetId(master)] = symbol;
}
