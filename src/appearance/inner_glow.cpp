/*
 * Draws a soft band of colour along the inner edge of a source image, and stores, blends and
 * scales the settings behind it. The settings live in one struct, and each change of the whole set
 * travels as a dictionary: GetParams writes it, the caller alters some entries, and SetParams
 * reads it back with its defaults and its lower limit for the width. Apply only reads the struct,
 * builds a mask from the source's alpha and fills the glow colour through it over a copy of the
 * source.
 */
#include "appearance/inner_glow.h"

#include <algorithm>
#include <new>
#include <utility>

#include "appearance/effect_creators.h"
#include "appearance/effect_interpolation.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/color.h"
#include "framework/geometry/matrix.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/resources.h"
#include "raster/mask.h"

namespace {

constexpr uint32_t kCategoryNameId = 10150;
constexpr uint32_t kEffectNameId = 10853;
constexpr uint32_t kAlphaComponent = 24;
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
constexpr uint8_t kBlendNormal = 0;
constexpr uint8_t kBlendOverKeepAlpha = 6;
// The selection operations of the mask.
constexpr uint32_t kSelectContract = 1;
constexpr uint32_t kSelectBorder = 4;
constexpr uint32_t kSelectThreshold = 5;

TRkPtr<CDbMask> AlphaPlane(const CDbImage& source) {
    return UImageUtils::CreateMaskFromComponent(source, kAlphaComponent, 0, source.GetPixelBounds());
}

// The tolerance is a byte; a stored preference outside it is held to it.
uint8_t SelectionTolerance() {
    // Clamped before the cast, because the cast alone would wrap 256 to 0.
    return uint8_t(std::clamp(UPrefs::GetLiveLong(PrefKey(kPrefSelectionAdjustTolerance), 0), 0, 255));
}

}  // namespace

CDbInnerGlow::CDbInnerGlow(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName)
    : CDbBaseLook(std::move(category), std::move(internalName), std::move(userName), 0) {}

TRkPtr<CDbInnerGlow> CDbInnerGlow::Create(const CRkDict* params) {
    TRkPtr<CRkString> name = URkResource::LoadString(nullptr, kEffectNameId);
    TRkPtr<CDbInnerGlow> effect =
        RkAdopt(new (std::nothrow) CDbInnerGlow(URkResource::LoadString(nullptr, kCategoryNameId), name, name));
    effect->SetParams(params);
    return effect;
}

// Builds a new dictionary on each call, so Interpolate and CloneTransformed can change entries in
// it without touching this effect. The keys must stay the same as those SetParams reads, or a
// setting would silently fall back to its default in every copy made this way.
TRkPtr<CRkDict> CDbInnerGlow::GetParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), kClassId);
    params->SetBool(EffectKeyObject(kKeyEffectIsVisible), m_params.visible != 0);
    params->SetColor(EffectKeyObject(kKeyOuterBevelColor), m_params.color);
    params->SetLong(EffectKeyObject(kKeyMaskSoftness), m_params.maskSoftness);
    params->SetLong(EffectKeyObject(kKeyGlowWidth), m_params.glowWidth);
    params->SetLong(EffectKeyObject(kKeyGlowStartDistance), m_params.glowStartDistance);
    params->SetLong(EffectKeyObject(kKeyBevelContrast), m_params.contrast);
    return params;
}

void CDbInnerGlow::SetParams(const CRkDict* params) {
    // Starts from the defaults and not from m_params, so a key that is missing resets its setting
    // and does not keep the earlier value. A caller that wants to change one setting has to pass
    // the full set, as GetParams gives it.
    SParams values;
    if (params != nullptr) {
        const auto has = [&](EEffectKey key) { return params->ContainsKey(EffectKey(key)); };
        if (has(kKeyEffectIsVisible))
            values.visible = params->GetBool(EffectKey(kKeyEffectIsVisible)) ? 1 : 0;
        if (has(kKeyOuterBevelColor))
            values.color = params->GetColor(EffectKey(kKeyOuterBevelColor));
        if (has(kKeyMaskSoftness))
            values.maskSoftness = params->GetLong(EffectKey(kKeyMaskSoftness));
        if (has(kKeyGlowWidth))
            values.glowWidth = std::max(params->GetLong(EffectKey(kKeyGlowWidth)), kMinGlowWidth);
        if (has(kKeyGlowStartDistance))
            values.glowStartDistance = params->GetLong(EffectKey(kKeyGlowStartDistance));
        if (has(kKeyBevelContrast))
            values.contrast = params->GetLong(EffectKey(kKeyBevelContrast));
    }
    m_params = values;
}

bool CDbInnerGlow::MatchesParams(const CRkDict* params) const {
    // The key is tested first, so a dictionary without a class id is refused before its id is
    // read.
    return params != nullptr && params->ContainsKey(EffectKey(kKeyEffectZelID)) &&
           UGuid::IsEqual(params->GetGUID(EffectKey(kKeyEffectZelID)), kClassId);
}

TRkPtr<IDbEffectLook> CDbInnerGlow::Interpolate(const CRkDict* other, double t) const {
    if (other == nullptr)
        return TRkPtr<IDbEffectLook>(const_cast<CDbInnerGlow*>(this));
    // SetParams below replaces every setting of the copy, so what it needs from the clone is the
    // class and the names. The class id and the visibility in the dictionary are this effect's
    // own.
    TRkPtr<CDbInnerGlow> copy = RkCast<CDbInnerGlow>(UDbLook::Clone(this));
    TRkPtr<CRkDict> params = GetParams();
    params->SetColor(EffectKeyObject(kKeyOuterBevelColor),
                     LerpColor8(m_params.color, other->GetColor(EffectKey(kKeyOuterBevelColor)), t));
    // The width goes through the lower limit in SetParams again: from 4 towards a missing key,
    // read as 0, the end of the line is 0 but the copy holds 2.
    const std::pair<EEffectKey, int32_t> lines[] = {{kKeyMaskSoftness, m_params.maskSoftness},
                                                   {kKeyGlowWidth, m_params.glowWidth},
                                                   {kKeyGlowStartDistance, m_params.glowStartDistance},
                                                   {kKeyBevelContrast, m_params.contrast}};
    for (const auto& [key, own] : lines)
        params->SetLong(EffectKeyObject(key), LerpTruncated(own, other->GetLong(EffectKey(key)), t));
    copy->SetParams(params.Get());
    return copy;
}

uint32_t CDbInnerGlow::GetGlowColor() const {
    // The product is formed before the division, since 65 / 100 in integers would already be 0.
    // The clamp must come before the cast to unsigned, where a negative contrast would turn into a
    // huge value.
    const uint32_t alpha = uint32_t(std::clamp(m_params.contrast, 0, 100)) * 255 / 100;
    return (alpha << 24) | (m_params.color & 0x00FFFFFF);
}

// A = the alpha cut at the tolerance into 0 and 255; R = a copy of the
// source. With a start distance the band is A contracted to the band's
// middle, bordered by the width, blurred and cut to the source's own alpha,
// filled normally. From the edge it is 255 minus A contracted by the width
// and blurred, filled keeping R's alpha.
TRkPtr<CDbImage> CDbInnerGlow::Apply(TRkPtr<CDbDatabase>, const CDbImage& source, CProgressIndicator*) const {
    const uint8_t tolerance = SelectionTolerance();
    // The cut gives the selection steps a shape with a hard edge, so a half-transparent pixel
    // counts as wholly in or wholly out.
    const TRkPtr<CDbMask> shape = AlphaPlane(source)->ModifySelection(0, kSelectThreshold, tolerance);
    const IRect bounds = source.GetPixelBounds();
    TRkPtr<CDbImage> result = CDbImage::Create(bounds, kTransparentWhite);
    // The source goes in before any glow, because the fill that keeps alpha relies on the alpha
    // already present in the result.
    UImageUtils::BlendImageNoMask(source, *result, bounds, 255, kBlendNormal);
    const int32_t softness = m_params.maskSoftness;
    if (m_params.glowStartDistance != 0) {
        // Added in 64 bits, since a large stored start plus half the width can exceed 32 bits; the
        // clamp below then brings the sum back into range. A start of 3 with a width of 4 gives a
        // middle of 5.
        const int64_t middle = int64_t(m_params.glowStartDistance) + m_params.glowWidth / 2;
        // The border step works around the contracted outline, which is why the shape is first
        // contracted to the middle of the band and not to its outer side. The intersection comes
        // after the blur, so that softness spilling past the edge is cut off, and it uses the
        // uncut alpha, so the glow thins out where the source is translucent.
        const TRkPtr<CDbMask> band =
            shape->ModifySelection(int32_t(std::clamp<int64_t>(middle, INT32_MIN, INT32_MAX)), kSelectContract, tolerance)
                ->ModifySelection(m_params.glowWidth, kSelectBorder, tolerance)
                ->CreateBlurred(softness, softness)
                ->Intersect(AlphaPlane(source).Get());
        result->FillRect(bounds, GetGlowColor(), kBlendNormal, band.Get());
    } else {
        // The core is the part the glow leaves free. Its complement is 255 near the edge but also
        // 255 outside the object, so this branch depends on the blend that keeps the destination's
        // alpha; a normal fill would paint the surroundings too.
        const TRkPtr<CDbMask> core =
            shape->ModifySelection(m_params.glowWidth, kSelectContract, tolerance)->CreateBlurred(softness, softness);
        result->FillRect(bounds, GetGlowColor(), kBlendOverKeepAlpha,
                         CDbMask::Create(bounds, 255)->Subtract(core.Get()).Get());
    }
    return result;
}

// The glow stays within the source, and Apply creates its result with exactly the source's bounds,
// so nothing has to be added here.
void CDbInnerGlow::GetAffectedRect(TRkPtr<CDbDatabase>, const IRect& in, IRect& out) const { out = in; }

TRkPtr<CRkString> CDbInnerGlow::GetDisplayName() const { return URkResource::LoadString(nullptr, kCategoryNameId); }

// The names are compared as pointers, which suffices for interned strings. A null or a look of
// another class fails the cast and is unequal.
bool CDbInnerGlow::IsEqual(const IDbLook* other) const {
    const auto* glow = dynamic_cast<const CDbInnerGlow*>(other);
    if (glow == nullptr)
        return false;
    return glow == this ||
           (GetCategory().Get() == glow->GetCategory().Get() &&
            GetInternalName().Get() == glow->GetInternalName().Get() &&
            GetUserName().Get() == glow->GetUserName().Get() && m_params == glow->m_params);
}

TRkPtr<IDbLook> CDbInnerGlow::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    if (CloneGivesItself(matrix, flags))
        return TRkPtr<IDbLook>(const_cast<CDbInnerGlow*>(this));
    TRkPtr<CRkDict> params = GetParams();
    if (matrix != nullptr) {
        // Only lengths follow the matrix; the contrast is a percentage and the colour has no size,
        // so both are carried over as they are.
        const std::pair<EEffectKey, int32_t> lengths[] = {{kKeyMaskSoftness, m_params.maskSoftness},
                                                         {kKeyGlowWidth, m_params.glowWidth},
                                                         {kKeyGlowStartDistance, m_params.glowStartDistance}};
        for (const auto& [key, value] : lengths)
            params->SetLong(EffectKeyObject(key), TransformLengthKeepingSign(*matrix, value));
    }
    TRkPtr<CDbInnerGlow> copy =
        RkAdopt(new (std::nothrow) CDbInnerGlow(GetCategory(), GetInternalName(), GetUserName()));
    // Scaling can bring the width below 2, and SetParams lifts it to 2 again, so a strongly
    // reduced glow does not shrink in proportion.
    copy->SetParams(params.Get());
    return copy;
}

bool CDbInnerGlow::ReplaceColor(uint32_t colour, const uint32_t* replacement) {
    return ReplaceEffectColor(m_params.color, colour, replacement);
}

bool CDbInnerGlow::SnapColorsToWebSafe(bool apply) { return apply && UColor::IsNonWebSafe(m_params.color); }

// The last argument is an expression that the macro places in its own code, where params must be
// in scope; it is not declared here.
LARKSPIRE_DEFINE_EFFECT_CREATOR(CDbInnerGlowCreator, CDbInnerGlow::kClassId, CDbInnerGlow::Create(params.Get()))
