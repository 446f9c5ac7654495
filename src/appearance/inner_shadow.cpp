#include "appearance/shadow_effect.h"

#include <new>
#include <utility>
#include <vector>

#include "appearance/effect_creators.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/database.h"
#include "framework/streams/resources.h"
#include "raster/mask.h"

namespace {

constexpr uint32_t kCategoryNameId = 10150;
constexpr uint32_t kEffectNameId = 10591;
constexpr uint32_t kAlphaComponent = 24;
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
constexpr uint8_t kBlendNormal = 0;
// Source over that keeps the destination's alpha: nothing outside the
// element is painted.
constexpr uint8_t kBlendOverKeepAlpha = 6;

}  // namespace

TRkPtr<CDbInnerShadow> CDbInnerShadow::Create(const CRkDict* params) {
    TRkPtr<CRkString> name = URkResource::LoadString(nullptr, kEffectNameId);
    TRkPtr<CDbInnerShadow> effect =
        RkAdopt(new (std::nothrow) CDbInnerShadow(URkResource::LoadString(nullptr, kCategoryNameId), name, name));
    effect->SetParams(params);
    return effect;
}

TRkPtr<CDbShadowBase> CDbInnerShadow::CreateSibling() const {
    return RkAdopt(new (std::nothrow) CDbInnerShadow(GetCategory(), GetInternalName(), GetUserName()));
}

// A is the silhouette; M is A blurred and moved by the offset; N = 255 - M
// over A's bounds is where the moved silhouette does not reach: the shadow.
// Knocking out, the colour goes through A x N / 255 into a transparent
// image; otherwise the source is drawn first and the colour laid over it
// through N without changing its alpha.
TRkPtr<CDbImage> CDbInnerShadow::Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                                       CProgressIndicator*) const {
    const IRect bounds = source.GetPixelBounds();
    TRkPtr<CDbMask> silhouette = UImageUtils::CreateMaskFromComponent(source, kAlphaComponent, 0, bounds);
    if (!silhouette)
        return nullptr;
    const int32_t blur = GetBlurInUse();
    TRkPtr<CDbMask> moved = silhouette->CreateBlurred(blur, blur);
    const IRect blurred = moved->GetBounds();
    moved->MoveTo(blurred.left + GetOffsetX(), blurred.top + GetOffsetY());
    // N is read over A's bounds only: a far offset must not make the
    // complement span the distance, where nothing is drawn anyway.
    const size_t width = size_t(bounds.right - bounds.left);
    std::vector<uint8_t> complement(width * size_t(bounds.bottom - bounds.top));
    moved->GetValuesFilled(bounds, complement.data(), uint32_t(width), 0);
    for (uint8_t& value : complement)
        value = uint8_t(255 - value);
    const TRkPtr<CDbMask> shadow = CDbMask::Create(bounds, 0);
    shadow->SetValues(bounds, complement.data(), uint32_t(width));
    IRect area;
    GetAffectedRect(std::move(context), bounds, area);
    TRkPtr<CDbImage> result = CDbImage::Create(area, kTransparentWhite);
    if (GetType() == kTypeKnockOut) {
        result->FillRect(bounds, GetColor(), kBlendNormal, silhouette->Intersect(shadow.Get()).Get());
    } else {
        UImageUtils::BlendImageNoMask(source, *result, bounds, 255, kBlendNormal);
        result->FillRect(bounds, GetColor(), kBlendOverKeepAlpha, shadow.Get());
    }
    return result;
}

void CDbInnerShadow::GetAffectedRect(TRkPtr<CDbDatabase>, const IRect& in, IRect& out) const { out = in; }

bool CDbInnerShadow::IsEqual(const IDbLook* other) const {
    const auto* shadow = dynamic_cast<const CDbInnerShadow*>(other);
    return shadow != nullptr && HasSameValues(*shadow);
}

LARKSPIRE_DEFINE_EFFECT_CREATOR(CDbInnerShadowCreator, CDbInnerShadow::kClassId, CDbInnerShadow::Create(params.Get()))
