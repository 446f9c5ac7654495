/*
 * Draws a drop shadow behind a source image, or the shadow alone with the source's shape knocked
 * out, and holds the settings that shadow effects share. The base class keeps type, colour, blur,
 * distance and angle, and derives from the last two a pixel offset that Apply and GetAffectedRect
 * both use. SetParams sets the fields and then the offset, so interpolated and transformed copies
 * are built by changing a dictionary from GetParams and passing it through SetParams. Derived
 * classes supply the drawing, the affected rectangle and a new object of their own kind.
 */
#include "appearance/shadow_effect.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "appearance/effect_creators.h"
#include "appearance/effect_interpolation.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/core/errors.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/color.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/resources.h"
#include "raster/mask.h"

namespace {

constexpr uint32_t kCategoryNameId = 10150;
constexpr uint32_t kOtherTypeNameId = 10587;
constexpr uint32_t kEffectNameId = 10588;
// The alpha byte, for the silhouette.
constexpr uint32_t kAlphaComponent = 24;
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
constexpr uint8_t kBlendNormal = 0;
constexpr uint8_t kBlendCopy = 1;

// Clamps where a plain cast would wrap, so a rectangle at the far end of the range keeps its sides
// in order.
int32_t SaturateToInt32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

CDbShadowBase::CDbShadowBase(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                             TRkPtr<CRkString> userName)
    : CDbBaseLook(std::move(category), std::move(internalName), std::move(userName), 0) {}

TRkPtr<CDbShadowEffect> CDbShadowEffect::Create(const CRkDict* params) {
    TRkPtr<CRkString> name = URkResource::LoadString(nullptr, kEffectNameId);
    TRkPtr<CDbShadowEffect> effect =
        RkAdopt(new (std::nothrow) CDbShadowEffect(URkResource::LoadString(nullptr, kCategoryNameId), name, name));
    effect->SetParams(params);
    return effect;
}

// The new object has this effect's names but not its settings; CloneTransformed has to call
// SetParams on it before handing it out.
TRkPtr<CDbShadowBase> CDbShadowEffect::CreateSibling() const {
    return RkAdopt(new (std::nothrow) CDbShadowEffect(GetCategory(), GetInternalName(), GetUserName()));
}

// Leaves the offset alone, so it no longer fits the distance and angle until ComputeOffset has
// run. SetParams calls the two in that order.
void CDbShadowBase::ResetToDefaults() {
    m_visible = 1;
    m_color = kDefaultColor;
    m_blur = kDefaultBlur;
    m_distance = kDefaultDistance;
    m_angle = kDefaultAngle;
    m_type = 0;
}

void CDbShadowBase::SetParams(const CRkDict* params) {
    // Every call begins from the defaults, so a missing key gives the default and not the value
    // held before. With null only the defaults remain.
    ResetToDefaults();
    if (params != nullptr) {
        const auto has = [&](EEffectKey key) { return params->ContainsKey(EffectKey(key)); };
        if (has(kKeyEffectIsVisible))
            m_visible = params->GetBool(EffectKey(kKeyEffectIsVisible)) ? 1 : 0;
        if (has(kKeyShadowType))
            m_type = params->GetLong(EffectKey(kKeyShadowType));
        if (has(kKeyShadowColor))
            m_color = params->GetColor(EffectKey(kKeyShadowColor));
        if (has(kKeyShadowBlur))
            m_blur = params->GetLong(EffectKey(kKeyShadowBlur));
        if (has(kKeyShadowDistance))
            m_distance = params->GetLong(EffectKey(kKeyShadowDistance));
        if (has(kKeyShadowAngle))
            m_angle = params->GetLong(EffectKey(kKeyShadowAngle));
    }
    // Must come after the last field is read, since the offset depends on both distance and angle.
    ComputeOffset();
}

// a = angle + 90 degrees; dx = trunc(sin a * distance), dy = trunc(cos a *
// distance), y down. The products are truncated, not rounded: 315 at 7 gives
// 4.95, so (4, 4). The angle is reduced first so the sum cannot overflow;
// the C++ remainder keeps the sign, which leaves every angle within
// -359 .. 359 exactly as it was.
void CDbShadowBase::ComputeOffset() {
    // With y down and a distance of 7, angle 0 gives (7, 0), to the right; 90 gives (0, -7),
    // upwards; and 270 gives (0, 7), downwards.
    const int32_t degrees = m_angle % 360 + 90;
    const double radians = double(degrees) * 3.141592653589793 * 0.005555555555555556;
    // The limit applies to the offset alone; m_distance keeps the stored value, and GetParams
    // writes that one back. A negative distance is allowed and moves the shadow the opposite way.
    const double distance = std::clamp(m_distance, -kMaxDistance, kMaxDistance);
    m_dx = int32_t(std::trunc(std::sin(radians) * distance));
    m_dy = int32_t(std::trunc(std::cos(radians) * distance));
}

// Apply and GetAffectedRect must both take the blur from here. If one used the raw m_blur, the
// rectangle would no longer fit the shadow drawn into it.
int32_t CDbShadowBase::GetBlurInUse() const { return std::clamp(m_blur, 0, kMaxBlur); }

// The offset is left out because SetParams works it out again from the distance and angle. The
// class id comes from GetShadowClassId, so that MatchesParams recognises the dictionary.
TRkPtr<CRkDict> CDbShadowBase::GetParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), GetShadowClassId());
    params->SetBool(EffectKeyObject(kKeyEffectIsVisible), m_visible != 0);
    params->SetLong(EffectKeyObject(kKeyShadowType), m_type);
    params->SetColor(EffectKeyObject(kKeyShadowColor), m_color);
    params->SetLong(EffectKeyObject(kKeyShadowBlur), m_blur);
    params->SetLong(EffectKeyObject(kKeyShadowDistance), m_distance);
    params->SetLong(EffectKeyObject(kKeyShadowAngle), m_angle);
    return params;
}

bool CDbShadowBase::MatchesParams(const CRkDict* params) const {
    if (params == nullptr || !params->ContainsKey(EffectKey(kKeyEffectZelID)))
        return false;
    if (!UGuid::IsEqual(params->GetGUID(EffectKey(kKeyEffectZelID)), GetShadowClassId()))
        return false;
    // The type has to be present and equal as well, so a knocked-out shadow does not match a plain
    // one of the same class, and a dictionary without a type matches neither.
    if (!params->ContainsKey(EffectKey(kKeyShadowType)))
        return false;
    return params->GetLong(EffectKey(kKeyShadowType)) == m_type;
}

TRkPtr<IDbEffectLook> CDbShadowBase::Interpolate(const CRkDict* other, double t) const {
    if (other == nullptr)
        return TRkPtr<IDbEffectLook>(const_cast<CDbShadowBase*>(this));
    TRkPtr<CDbShadowBase> copy = RkCast<CDbShadowBase>(UDbLook::Clone(this));
    // Type and visibility are not interpolated; they stay as this effect has them.
    TRkPtr<CRkDict> params = GetParams();
    params->SetColor(EffectKeyObject(kKeyShadowColor), LerpColor8(m_color, other->GetColor(EffectKey(kKeyShadowColor)), t));
    params->SetLong(EffectKeyObject(kKeyShadowBlur), LerpTruncated(m_blur, other->GetLong(EffectKey(kKeyShadowBlur)), t));
    params->SetLong(EffectKeyObject(kKeyShadowDistance),
                    LerpTruncated(m_distance, other->GetLong(EffectKey(kKeyShadowDistance)), t));
    // The angle runs along the numbers and not the shorter way round: halfway from 350 to 10 is
    // 180, not 0.
    params->SetLong(EffectKeyObject(kKeyShadowAngle), LerpTruncated(m_angle, other->GetLong(EffectKey(kKeyShadowAngle)), t));
    copy->SetParams(params.Get());
    return copy;
}

// The silhouette A (the source's alpha), blurred into M and moved by the
// offset, is filled with the colour into a transparent image of the affected
// rectangle; then the source is drawn over it, or, knocking out, its alpha
// clears the shadow back to transparent white.
TRkPtr<CDbImage> CDbShadowEffect::Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                                        CProgressIndicator*) const {
    const IRect bounds = source.GetPixelBounds();
    TRkPtr<CDbMask> silhouette = UImageUtils::CreateMaskFromComponent(source, kAlphaComponent, 0, bounds);
    if (!silhouette)
        return nullptr;
    const int32_t blur = GetBlurInUse();
    TRkPtr<CDbMask> shadow = silhouette->CreateBlurred(blur, blur);
    const IRect blurred = shadow->GetBounds();
    // MoveTo takes the new corner and not a shift, so the offset is added to the corner the mask
    // has after blurring.
    shadow->MoveTo(blurred.left + GetOffsetX(), blurred.top + GetOffsetY());
    IRect area;
    // The result is sized by the same offset and blur as the mask, so a change to how the shadow
    // spreads has to be made in GetAffectedRect too.
    GetAffectedRect(std::move(context), bounds, area);
    TRkPtr<CDbImage> result = CDbImage::Create(area, kTransparentWhite);
    result->FillRect(shadow->GetBounds(), GetColor(), kBlendNormal, shadow.Get());
    // The source is drawn after the shadow so that it lies on top. Knocking out needs the copy
    // blend, since laying a fully transparent colour over the shadow normally would change
    // nothing. It uses the silhouette before blurring and moving, so the hole has the source's own
    // outline.
    if (GetType() == kTypeKnockOut)
        result->FillRect(bounds, kTransparentWhite, kBlendCopy, silhouette.Get());
    else
        UImageUtils::BlendImageNoMask(source, *result, bounds, 255, kBlendNormal);
    return result;
}

void CDbShadowEffect::GetAffectedRect(TRkPtr<CDbDatabase>, const IRect& in, IRect& out) const {
    const int64_t blur = GetBlurInUse();
    // Worked in 64 bits so that coordinates near the limits cannot overflow before they are
    // clamped at the end. For 0, 0, 100, 100 with offset (4, 4) and blur 5 the moved rectangle is
    // -1, -1, 109, 109, and so is the union.
    const int64_t moved[4] = {int64_t(in.left) + GetOffsetX() - blur, int64_t(in.top) + GetOffsetY() - blur,
                              int64_t(in.right) + GetOffsetX() + blur, int64_t(in.bottom) + GetOffsetY() + blur};
    const int64_t source[4] = {in.left, in.top, in.right, in.bottom};
    // The union as rectangles unite: an inverted one takes the other.
    const auto inverted = [](const int64_t* r) { return r[0] > r[2] || r[1] > r[3]; };
    int64_t united[4];
    for (int i = 0; i < 4; ++i) {
        // The blur can set an inverted rectangle right: left 10 and right 4 with blur 4 and no
        // offset become 6 and 8, and then the moved one is taken. If both are inverted, this first
        // test returns the input.
        if (inverted(moved))
            united[i] = source[i];
        else if (inverted(source))
            united[i] = moved[i];
        else
            united[i] = i < 2 ? std::min(moved[i], source[i]) : std::max(moved[i], source[i]);
    }
    out = {SaturateToInt32(united[0]), SaturateToInt32(united[1]), SaturateToInt32(united[2]),
           SaturateToInt32(united[3])};
}

TRkPtr<CRkString> CDbShadowBase::GetDisplayName() const {
    // Any other stored type is kept as it was read, and only the name shown for it differs.
    const bool shadowType = m_type == 0 || m_type == kTypeKnockOut;
    return URkResource::LoadString(nullptr, shadowType ? kCategoryNameId : kOtherTypeNameId);
}

bool CDbShadowEffect::IsEqual(const IDbLook* other) const {
    // HasSameValues does not compare classes, so this cast is what keeps a shadow of another class
    // with equal settings from counting as equal.
    const auto* shadow = dynamic_cast<const CDbShadowEffect*>(other);
    return shadow != nullptr && HasSameValues(*shadow);
}

bool CDbShadowBase::HasSameValues(const CDbShadowBase& shadow) const {
    if (&shadow == this)
        return true;
    // Names are compared by pointer, as interned strings allow. The offset needs no comparison,
    // because it follows from distance and angle.
    return GetCategory().Get() == shadow.GetCategory().Get() &&
           GetInternalName().Get() == shadow.GetInternalName().Get() &&
           GetUserName().Get() == shadow.GetUserName().Get() && m_visible == shadow.m_visible &&
           m_type == shadow.m_type && m_color == shadow.m_color && m_blur == shadow.m_blur &&
           m_distance == shadow.m_distance && m_angle == shadow.m_angle;
}

TRkPtr<IDbLook> CDbShadowBase::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    if (CloneGivesItself(matrix, flags))
        return TRkPtr<IDbLook>(const_cast<CDbShadowBase*>(this));
    // With no matrix the dictionary goes through unchanged, and the result is a separate object
    // with the same settings.
    TRkPtr<CRkDict> params = GetParams();
    if (matrix != nullptr) {
        params->SetLong(EffectKeyObject(kKeyShadowBlur), TransformLengthKeepingSign(*matrix, m_blur));
        // The sign has to survive the scaling, because a negative distance points the shadow the
        // other way.
        params->SetLong(EffectKeyObject(kKeyShadowDistance), TransformLengthKeepingSign(*matrix, m_distance));
        // The direction is measured clockwise here and counter-clockwise by
        // the matrix, hence 360 - angle both ways. The answer is brought into
        // 0 .. 359, so a copy of 90 under a scale stays 90, not 450.
        const double turned = UMath::RoundHalfAway(matrix->TransformAngle(360.0 - double(m_angle % 360)));
        const int32_t angle = UMath::ClampToInt32(360.0 - turned) % 360;
        // The C++ remainder can be negative: a turned angle of 400 gives -40, which becomes 320.
        params->SetLong(EffectKeyObject(kKeyShadowAngle), angle < 0 ? angle + 360 : angle);
    }
    // CreateSibling gives an object of the derived class, so this one body serves each kind of
    // shadow; SetParams then fills it and works out its offset.
    TRkPtr<CDbShadowBase> copy = CreateSibling();
    copy->SetParams(params.Get());
    return copy;
}

bool CDbShadowBase::ReplaceColor(uint32_t colour, const uint32_t* replacement) {
    return ReplaceEffectColor(m_color, colour, replacement);
}

bool CDbShadowBase::SnapColorsToWebSafe(bool apply) { return apply && UColor::IsNonWebSafe(m_color); }

// The creator hands the stored dictionary to Create, so a shadow that is read back takes the same
// path through SetParams as a copied one.
LARKSPIRE_DEFINE_EFFECT_CREATOR(CDbShadowEffectCreator, CDbShadowEffect::kClassId,
                                CDbShadowEffect::Create(params.Get()))
