/*
 * Builds the document objects the readers need, in most methods through one static Create call
 * followed by setters for the values Create does not take. The methods use no member data, so they
 * can be called in any order through the one shared instance. Most counted pointers arrive by
 * value and are moved on into the new object, which is returned to the caller as the result.
 * Values are not checked for range here; fractional opacities are the exception, as they are
 * rounded and limited to a byte on the way. Where an argument may be null, the method either skips
 * the setter or passes the null on, and the difference is deliberate in the code paths below.
 */
#include "reader/object_factory.h"

#include "appearance/effect_registry.h"
#include "appearance/style.h"

#include <algorithm>

#include "document/look/brush_look.h"
#include "document/look/effect_vector.h"
#include "document/look/gradient_look.h"
#include "document/look/path_look_factory.h"
#include "document/look/pattern.h"
#include "document/look/texture.h"
#include "document/path/path.h"
#include "document/text/text.h"
#include "raster/mask.h"
#include "document/alias.h"
#include "document/cel.h"
#include "document/hotspot.h"
#include "document/slice.h"
#include "geometry/contour.h"
#include "document/database.h"
#include "document/group.h"
#include "document/layer.h"
#include "document/master.h"
#include "document/root_elem.h"
#include "framework/containers/dict.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/math_utils.h"
#include "document/bitmap/image.h"
#include "raster/tile_cache.h"

// The instance is made on the first call. The language guarantees that a local static is
// initialised once, even if several threads arrive together.
CDbObjectFactory& CDbObjectFactory::GetInstance() {
    static CDbObjectFactory instance;
    return instance;
}

// Maps 0.0 to 1.0 onto 0 to 255, with halves rounded away from zero: 0.5 gives 127.5 and so 128.
uint8_t CDbObjectFactory::OpacityToByte(double opacity) noexcept {
    const int32_t rounded = UMath::ClampToInt32(UMath::RoundHalfAway(opacity * 255.0));
    // The limit has to come before the cast. An opacity of 1.5 rounds to 383, which is held at 255
    // here; cast directly it would wrap to 127. Negative results become 0.
    return uint8_t(std::clamp(rounded, 0, 255));
}

TRkPtr<IVector> CDbObjectFactory::NewVector() const { return CVector::CreateEmpty(); }

TRkPtr<CTile> CDbObjectFactory::NewTile(uint32_t colour) const { return CTile::Create(colour); }

TRkPtr<CTile> CDbObjectFactory::NewUniformTile(uint8_t value) const { return CTile::CreateUniformBytes(value); }

TRkPtr<CDbGroup> CDbObjectFactory::NewGroup(bool visible, uint8_t blendMode, double opacity,
                                            TRkPtr<IVector> children, TRkPtr<CDbEffectVector> effects) const {
    TRkPtr<CDbGroup> group = CDbGroup::CreateWithChildren(std::move(children));
    group->SetVisible(visible);
    group->SetBlendMode(blendMode);
    group->SetOpacity(OpacityToByte(opacity));
    // The effects are set even when null, unlike in NewImage, where a null leaves the setter out.
    group->SetEffects(std::move(effects), true);
    return group;
}

TRkPtr<CDbCel> CDbObjectFactory::NewCel(const IVector* elements) const { return CDbCel::Create(elements); }

// Opacity is a fraction here. ReadLayer has already turned the stored thousandths into one, so
// passing 1000 for opaque would only work through the clamp, and 500 would come out opaque as
// well.
TRkPtr<CDbLayer> CDbObjectFactory::NewLayer(uint8_t blendMode, double opacity, TRkPtr<CRkString> name,
                                            int32_t kind, uint32_t celPerFrame) const {
    TRkPtr<CDbLayer> layer = CDbLayer::Create(std::move(name), kind, celPerFrame);
    layer->SetBlendMode(blendMode);
    layer->SetOpacity(OpacityToByte(opacity));
    return layer;
}

TRkPtr<CDbRootElem> CDbObjectFactory::NewRootElem(const FRect& canvas, const DbResolution& resolution,
                                                  uint32_t canvasColor, TRkPtr<CRkDict> metadata) const {
    return CDbRootElem::Create(&canvas, &resolution, std::move(metadata), canvasColor);
}

TRkPtr<CDbDatabase> CDbObjectFactory::NewDatabase(TRkPtr<CDbRootElem> root) const {
    return CDbDatabase::Create(std::move(root));
}

// The opacity is already a byte from 0 to 255 and is stored as it is. A fraction such as 0.5 would
// be converted to 0 at the call, without passing through OpacityToByte.
TRkPtr<CDbImage> CDbObjectFactory::NewImage(bool visible, uint8_t blendMode, uint8_t opacity, const IRect& rect,
                                            TRkPtr<CDbEffectVector> effects) const {
    TRkPtr<CDbImage> image = CDbImage::Create(rect, 0x00FFFFFF);
    image->SetVisible(visible);
    image->SetBlendMode(blendMode);
    image->SetOpacity(opacity);
    // Null effects leave the image with whatever Create gave it.
    if (effects)
        image->SetEffects(std::move(effects), true);
    return image;
}

// The owner is a reference, so a root must exist before a master can be made; the master readers
// get it from CurrentRoot. uniqueName and linkName have the same type, so swapping them at a call
// would still compile.
TRkPtr<CDbMaster> CDbObjectFactory::NewMaster(CDbRootElem& owner, TRkPtr<CUniqueName> uniqueName, int32_t kind,
                                              const FPoint& origin, TRkPtr<CRkString> name, uint8_t visible,
                                              TRkPtr<CRkString> linkText, TRkPtr<CRkString> timeStamp,
                                              TRkPtr<CUniqueName> linkName) const {
    return CDbMaster::Create(&owner, std::move(uniqueName), kind, &origin, std::move(name), visible,
                             std::move(linkText), std::move(timeStamp), std::move(linkName));
}

TRkPtr<CDbPath> CDbObjectFactory::NewPath(bool visible, uint8_t blendMode, double opacity,
                                          const CDbPathAttributes* attributes, const uint32_t* stamp,
                                          const FPoint* referencePoint, const FPoint* firstHandle,
                                          const FPoint* secondHandle, const FPoint* thirdHandle,
                                          TRkPtr<CDbEffectVector> effects, uint32_t placement, uint32_t secondWord,
                                          bool flag) const {
    TRkPtr<CDbPath> path = CDbPath::Create(attributes, stamp, referencePoint);
    path->SetVisible(visible);
    path->SetBlendMode(blendMode, 0);
    path->SetOpacity(OpacityToByte(opacity), 0);
    // The handles count only as a set. If one of the three pointers is null, the other two are
    // ignored and the path keeps the handles it was created with.
    if (firstHandle && secondHandle && thirdHandle)
        path->SetFillHandles(*firstHandle, *secondHandle, *thirdHandle);
    path->SetEffects(std::move(effects), true);
    path->SetWordAttribute(placement);
    path->SetSecondWordAttribute(secondWord);
    path->SetFlagAttribute(flag ? 1 : 0);
    return path;
}

TRkPtr<CContour> CDbObjectFactory::NewContour(int32_t capacity) const { return CContour::Create(capacity, 0); }

// The three strings are borrowed as plain pointers, unlike in the other look methods, so the
// caller must hold its references until the call returns.
TRkPtr<IDbPathLook> CDbObjectFactory::NewFillLook(const CRkString* category, const CRkString* internalName,
                                                  const CRkString* userName, const CDbStdFillParms& parms,
                                                  uint8_t flag) const {
    return CDbFillPathLook::Create(category, internalName, userName, parms, flag);
}

TRkPtr<CDbGradientLook> CDbObjectFactory::NewGradientLook(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                                          TRkPtr<CRkString> userName, const CGradientRamps& ramps,
                                                          uint8_t flag) const {
    return CDbGradientLook::Create(std::move(category), std::move(internalName), std::move(userName), &ramps, flag);
}

// The image is taken by value and moved on. A caller that still needs it can pass a copy of its
// pointer and share the image, or move its pointer in and give it up.
TRkPtr<CDbPattern> CDbObjectFactory::NewPattern(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                                                TRkPtr<CDbImage> image) const {
    return CDbPattern::Create(std::move(internalName), std::move(userName), std::move(image));
}

TRkPtr<CDbTexture> CDbObjectFactory::NewTexture(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                                                TRkPtr<CDbMask> mask) const {
    return CDbTexture::Create(std::move(internalName), std::move(userName), std::move(mask));
}

TRkPtr<CDbBrushPathLook> CDbObjectFactory::NewBrushPathLook(TRkPtr<CRkString> category,
                                                            TRkPtr<CRkString> internalName,
                                                            TRkPtr<CRkString> userName, const CDbBrushParms& parms,
                                                            uint8_t flag) const {
    return CDbBrushPathLook::Create(std::move(category), std::move(internalName), std::move(userName), parms, flag);
}

TRkPtr<CDbEffectVector> CDbObjectFactory::NewEffectVector(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                                          TRkPtr<CRkString> userName, uint8_t flag) const {
    return CDbEffectVector::CreateForReader(std::move(category), std::move(internalName), std::move(userName), flag);
}

// The dictionary is the only input, so it has to say which effect to build as well as hold its
// settings.
TRkPtr<IDbEffectLook> CDbObjectFactory::NewEffectFromParams(TRkPtr<CRkDict> params) const {
    return UDbEffects::CreateEffectFromParams(std::move(params));
}

// Handles, placement, flag and bounds are passed apart from the attributes and replace the fields
// of the same purpose in them. A caller therefore cannot set these through attributes alone.
TRkPtr<IDbStyle> CDbObjectFactory::NewStyle(const CDbPathAttributes& attributes, const FPoint handles[3],
                                            uint32_t placement, uint8_t flag, const FRect& bounds,
                                            const CTextStyleValues& text, TRkPtr<CDbEffectVector> effects,
                                            TRkPtr<CRkString> name, uint32_t firstValue, uint32_t secondValue,
                                            TRkPtr<CDbImage> firstPreview, TRkPtr<CDbImage> secondPreview) const {
    // The work is done on a copy, because the caller's attributes are const and may serve for
    // other objects too.
    CDbPathAttributes record(attributes);
    // All three handles are read without a test. The array parameter is really a pointer, so the
    // compiler does not check that three points are there.
    for (int i = 0; i < 3; ++i)
        record.fillHandles[i] = handles[i];
    record.fillOverStroke = flag;
    record.bounds = bounds;
    record.strokePlacement = placement;
    // The record is a local and is passed by address, so it is valid only while Create runs.
    return CDbStyle::Create(&record, &text, std::move(effects), std::move(name), firstValue, secondValue,
                            std::move(firstPreview), std::move(secondPreview));
}

// The alias is given its master's unique name and not a pointer, so the master object itself is
// not needed for this call.
TRkPtr<CDbAlias> CDbObjectFactory::NewAlias(bool visible, uint8_t blendMode, double opacity,
                                            TRkPtr<CDbEffectVector> effects, const CMatrix3x3& transform,
                                            int32_t varXformMode, TRkPtr<CUniqueName> masterName,
                                            TRkPtr<CUniqueName> linkName) const {
    TRkPtr<CDbAlias> alias = CDbAlias::Create(std::move(masterName), &transform, varXformMode, std::move(linkName));
    alias->SetVisible(visible);
    alias->SetBlendMode(blendMode, 0);
    alias->SetOpacity(OpacityToByte(opacity), 0);
    alias->SetEffects(std::move(effects), true);
    return alias;
}

namespace {

// The setters a hotspot and a slice share, in the order a slice makes them
// around its own.
void SetLinkTexts(CDbURL& hotspot, TRkPtr<CRkString> inm, TRkPtr<CRkString> alt, TRkPtr<CRkString> a2t) {
    hotspot.SetFirstText(std::move(inm));
    hotspot.SetSecondText(std::move(a2t));
    hotspot.SetThirdText(std::move(alt));
}

// Keeps the rule that the kind is set to polygon only when there is a contour to go with it. A
// contour passed with another kind is ignored.
void SetShape(CDbURL& hotspot, uint32_t outlineColor, int32_t shapeKind, const CContour* polygon) {
    hotspot.SetColor(outlineColor);
    const bool drawn = shapeKind == CDbURL::kPolygon && polygon != nullptr;
    // With kPolygon and a null contour, drawn is false, the shape becomes a rectangle and
    // SetPolygon is not called. Other kinds pass through unchanged.
    hotspot.SetShape(shapeKind == CDbURL::kPolygon && !drawn ? CDbURL::kRectangle : shapeKind);
    if (drawn)
        hotspot.SetPolygon(polygon);
}

}  // namespace

TRkPtr<CDbURL> CDbObjectFactory::NewUrl(const FRect& rect, TRkPtr<CRkString> inm, TRkPtr<CRkString> alt,
                                        TRkPtr<CRkString> a2t, const CContour* polygon, TRkPtr<IVector> behaviors,
                                        uint32_t outlineColor, int32_t shapeKind) const {
    TRkPtr<CDbURL> hotspot = CDbURL::CreateFromRect(rect);
    SetLinkTexts(*hotspot, std::move(inm), std::move(alt), std::move(a2t));
    SetShape(*hotspot, outlineColor, shapeKind, polygon);
    hotspot->SetBehaviors(std::move(behaviors));
    return hotspot;
}

// Follows the steps of NewUrl with the slice's own values set in between. The values come in a
// const record, so their pointers are copied and the caller's record stays usable.
TRkPtr<CDbSliceURL> CDbObjectFactory::NewSliceUrl(const FRect& rect, TRkPtr<CRkString> inm, TRkPtr<CRkString> alt,
                                                  TRkPtr<CRkString> a2t, const CContour* polygon,
                                                  TRkPtr<IVector> behaviors, uint32_t outlineColor,
                                                  int32_t shapeKind, const CSliceValues& values) const {
    TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect(rect);
    SetLinkTexts(*slice, std::move(inm), std::move(alt), std::move(a2t));
    slice->SetUniqueName(values.uniqueName);
    SetShape(*slice, outlineColor, shapeKind, polygon);
    slice->SetText1(values.text1);
    slice->SetText2(values.text2);
    slice->SetText3(values.text3);
    // The value 1 is stored as 0 and all others are kept: 0 stays 0, 1 becomes 0, 2 stays 2.
    // Reading the value back therefore cannot tell a given 1 from a 0.
    slice->SetIntValue(values.intValue == 1 ? 0 : values.intValue);
    slice->SetExportOptions(values.exportOptions, 0);
    slice->SetBehaviors(std::move(behaviors));
    return slice;
}

// Box, default style, attributes and the attachment to a path go into Create; the rest follows
// through setters. The settings are const, so nothing is moved out of them.
TRkPtr<CDbText> CDbObjectFactory::NewText(const CTextStyleValues& defaultStyle, const CDbPathAttributes& attributes,
                                          const CTextSettings& settings) const {
    TRkPtr<CDbText> text = CDbText::Create(&settings.box, &defaultStyle, &attributes, settings.stamp,
                                           settings.referencePoint, settings.attachedPath, settings.attachmentValue,
                                           settings.attachmentOffset);
    text->SetAutoSize(settings.autoSize);
    text->SetVisible(settings.visible);
    text->SetBlendMode(settings.blendMode, 0);
    text->SetOpacity(OpacityToByte(settings.opacity), 0);
    text->SetOrientation(settings.orientation);
    if (settings.firstHandle && settings.secondHandle && settings.thirdHandle) {
        // The call goes through the IDbPathFillShape interface, so its SetFillHandles is the one
        // looked up, not a member of that name in CDbText. As in NewPath, one missing handle means
        // none is set.
        IDbPathFillShape& shape = *text;
        shape.SetFillHandles(*settings.firstHandle, *settings.secondHandle, *settings.thirdHandle);
    }
    text->SetEffects(settings.effects, true);
    text->SetWordAttribute(settings.placement);
    text->SetSecondWordAttribute(settings.secondWord);
    text->SetFlagAttribute(settings.flag ? 1 : 0);
    // A missing transform and an identity are treated alike: the setter is left out and the text
    // keeps the transform it was created with.
    if (settings.transform && !settings.transform->IsIdentity())
        text->SetTransform(*settings.transform);
    // Set whether or not a transform was applied above.
    text->SetVarXformMode(settings.varXformMode);
    text->SetAutoKern(settings.autoKern);
    text->SetAntiAliasMode(settings.antiAliasMode);
    text->SetAntiAliasLevel1(settings.antiAliasLevel1);
    text->SetAntiAliasLevel2(settings.antiAliasLevel2);
    text->SetOversampling(settings.oversampling);
    return text;
}
