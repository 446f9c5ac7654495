#include "reader/object_factory.h"

#include <algorithm>

#include "document/look/effect_vector.h"
#include "document/cel.h"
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

CDbObjectFactory& CDbObjectFactory::GetInstance() {
    static CDbObjectFactory instance;
    return instance;
}

uint8_t CDbObjectFactory::OpacityToByte(double opacity) noexcept {
    const int32_t rounded = UMath::ClampToInt32(UMath::RoundHalfAway(opacity * 255.0));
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
    group->SetEffects(std::move(effects), true);
    return group;
}

TRkPtr<CDbCel> CDbObjectFactory::NewCel(const IVector* elements) const { return CDbCel::Create(elements); }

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

TRkPtr<CDbImage> CDbObjectFactory::NewImage(bool visible, uint8_t blendMode, uint8_t opacity, const IRect& rect,
                                            TRkPtr<CDbEffectVector> effects) const {
    TRkPtr<CDbImage> image = CDbImage::Create(rect, 0x00FFFFFF);
    image->SetVisible(visible);
    image->SetBlendMode(blendMode);
    image->SetOpacity(opacity);
    if (effects)
        image->SetEffects(std::move(effects), true);
    return image;
}

TRkPtr<CDbMaster> CDbObjectFactory::NewMaster(CDbRootElem& owner, TRkPtr<CUniqueName> uniqueName, int32_t kind,
                                              const FPoint& origin, TRkPtr<CRkString> name, uint8_t visible,
                                              TRkPtr<CRkString> linkText, TRkPtr<CRkString> timeStamp,
                                              TRkPtr<CUniqueName> linkName) const {
    return CDbMaster::Create(&owner, std::move(uniqueName), kind, &origin, std::move(name), visible,
                             std::move(linkText), std::move(timeStamp), std::move(linkName));
}
