/*
 * Stores, compares, blends and transforms the parameters of the bevel family, and builds its
 * effects from dictionaries. The kinds share one SParams block, and a field table ties each
 * dictionary key to its member, so reading, writing and interpolation walk the same rows. A
 * creator makes the object, builds a default dictionary when it was given none, and hands the
 * dictionary to SetParams. From then on the stored type, not the C++ class, selects the reach
 * formula, the outward growth and the display name. Interpolate and CloneTransformed work by a
 * round trip: GetParams, changes to that dictionary, then SetParams on the copy.
 */
#include "appearance/bevel_effect.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "appearance/bevel_creators.h"
#include "appearance/effect_interpolation.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/core/errors.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/color.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/resources.h"

namespace {

constexpr uint32_t kBevelNameId = 10149;
constexpr uint32_t kGlowNameId = 10150;
constexpr uint32_t kRaisedNameId = 10151;
constexpr uint32_t kInsetNameId = 10152;
constexpr uint32_t kOtherTypeNameId = 10587;
constexpr uint32_t kInnerNameId = 10589;
constexpr uint32_t kOuterNameId = 10590;
constexpr uint32_t kGlowKindNameId = 10592;

// The typed fields in dictionary order; SetParams reads and GetParams writes
// them through this one table.
enum EFieldType { kBool, kLong, kDouble, kColor };
// One row: a dictionary key, the way its value is stored, and a function giving the member's
// address inside whichever SParams it is handed. The address is untyped, so the type must match
// the member: kBool a uint8_t, kLong an int32_t, kDouble a double, kColor a uint32_t. A mismatch
// would still compile and then touch the wrong bytes.
struct SField {
    EEffectKey key;
    EFieldType type;
    void* (*at)(CDbBevelEffect::SParams&);
};
#define LARKSPIRE_FIELD(key, type, member) \
    {key, type, [](CDbBevelEffect::SParams& p) -> void* { return &p.member; }}
const SField kFields[] = {
    LARKSPIRE_FIELD(kKeyEffectIsVisible, kBool, visible),
    LARKSPIRE_FIELD(kKeyBevelType, kLong, type),
    LARKSPIRE_FIELD(kKeyBevelWidth, kLong, width),
    LARKSPIRE_FIELD(kKeyBevelContrast, kLong, contrast),
    LARKSPIRE_FIELD(kKeyEdgeThreshold, kDouble, edgeThreshold),
    LARKSPIRE_FIELD(kKeyAngleSoftness, kLong, angleSoftness),
    LARKSPIRE_FIELD(kKeyMaskSoftness, kLong, maskSoftness),
    LARKSPIRE_FIELD(kKeyLightDistance, kLong, lightDistance),
    LARKSPIRE_FIELD(kKeyLightAngle, kLong, lightAngle),
    LARKSPIRE_FIELD(kKeySlopeType, kLong, slopeType),
    LARKSPIRE_FIELD(kKeySlopeMultiplier, kDouble, slopeMultiplier),
    LARKSPIRE_FIELD(kKeyOuterBevelColor, kColor, outerBevelColor),
    LARKSPIRE_FIELD(kKeyDownBlendColor, kColor, downBlendColor),
    LARKSPIRE_FIELD(kKeyHitBlendColor, kColor, hitBlendColor),
    LARKSPIRE_FIELD(kKeyHiliteColor, kColor, hiliteColor),
    LARKSPIRE_FIELD(kKeyBevelShadowColor, kColor, shadowColor),
    LARKSPIRE_FIELD(kKeyEmbossFaceColor, kColor, embossFaceColor),
    LARKSPIRE_FIELD(kKeyShowObject, kBool, showObject),
    LARKSPIRE_FIELD(kKeyButtonState, kLong, buttonState),
    LARKSPIRE_FIELD(kKeyGlowStartDistance, kLong, glowStartDistance),
    LARKSPIRE_FIELD(kKeyGlowWidth, kLong, glowWidth),
};
#undef LARKSPIRE_FIELD
// A parameter added to SParams needs a row above as well; without one it is neither read nor
// written, and Interpolate and CloneTransformed would reset it to its default.
static_assert(std::size(kFields) == 21);

TRkPtr<CRkString> Name(uint32_t id) { return URkResource::LoadString(nullptr, id); }

// The kind only selects the defaults for a null dictionary. A given dictionary goes to SetParams
// unchanged, so its own "BevelType" counts and not TKind. The name id serves as internal and user
// name alike.
template <class TKind>
TRkPtr<IDbEffectLook> MakeKind(uint32_t categoryId, uint32_t nameId, const CRkDict* params, int32_t kind) {
    TRkPtr<TKind> effect = RkAdopt(new (std::nothrow) TKind(Name(categoryId), Name(nameId), Name(nameId)));
    if (!effect)
        ThrowOutOfMemory();
    // Declared outside the branch because params points at this dictionary afterwards; released at
    // the end of the branch, it would be gone before SetParams reads it.
    TRkPtr<CRkDict> defaults;
    if (params == nullptr) {
        defaults = CreateBevelDefaultParams(kind);
        params = defaults.Get();
    }
    effect->SetParams(params);
    return effect;
}

// Rounds first and clamps second, so even a huge scale gives a valid int32_t. A length of 5 under
// a scale of 1.5 becomes 7.5 and then 8.
int32_t TransformLengthRounded(const CMatrix3x3& matrix, int32_t length) {
    return UMath::ClampToInt32(UMath::RoundHalfAway(matrix.TransformLength(double(length))));
}

// The generic creator's choice: the kind from "BevelType"; a kind it does
// not know gives an inner bevel with the defaults.
TRkPtr<IDbEffectLook> CreateBevelFromDictionary(const CRkDict* params) {
    // A dictionary without a kind is still passed on, so its other values are kept and the type
    // falls back to the 0 of SParams.
    if (params == nullptr || !params->ContainsKey(EffectKey(kKeyBevelType)))
        return CDbInnerBevelEffect::Create(params);
    switch (const int32_t kind = params->GetLong(EffectKey(kKeyBevelType))) {
    case CDbBevelEffect::kInnerBevel: return CDbInnerBevelEffect::Create(params);
    case CDbBevelEffect::kOuterBevel: return CDbOuterBevelEffect::Create(params);
    case CDbBevelEffect::kRaisedEmboss:
    case CDbBevelEffect::kInsetEmboss: return CDbEmbossEffect::Create(params, kind);
    case CDbBevelEffect::kGlow: return CDbGlowEffect::Create(params);
    // Null instead of params, because SetParams would otherwise store the unknown type. The
    // dictionary's other values are dropped with it.
    default: return CDbInnerBevelEffect::Create(nullptr);
    }
}

}  // namespace

// Writes the keys that matter to the kind; SetParams takes the others from SParams. The two sets
// of defaults differ: an inner bevel created from null gets an angle softness of 3, while a
// dictionary lacking that key gives 25.
TRkPtr<CRkDict> CreateBevelDefaultParams(int32_t kind) {
    TRkPtr<CRkDict> d = CRkDict::Create();
    const auto setLong = [&](EEffectKey key, int32_t value) { d->SetLong(EffectKeyObject(key), value); };
    const auto setColor = [&](EEffectKey key, uint32_t value) { d->SetColor(EffectKeyObject(key), value); };
    const bool bevel = kind == CDbBevelEffect::kInnerBevel || kind == CDbBevelEffect::kOuterBevel;
    const bool emboss = kind == CDbBevelEffect::kRaisedEmboss || kind == CDbBevelEffect::kInsetEmboss;
    setLong(kKeyBevelType, kind);
    if (bevel || emboss) {
        // An emboss reaches as far as width plus mask softness, so its defaults give 2 + 2 = 4
        // pixels, against 10 for the bevels.
        setLong(kKeyBevelWidth, bevel ? 10 : 2);
        setLong(kKeyBevelContrast, 75);
        setLong(kKeyEdgeThreshold, 0);
        setLong(kKeyAngleSoftness, 3);
        if (emboss)
            setLong(kKeyMaskSoftness, 2);
        setLong(kKeyLightAngle, 135);
    } else {
        setLong(kKeyBevelContrast, 65);
        setLong(kKeyEdgeThreshold, 1);
        // With the glow width of 5 and the start distance of 0 set further down, the default glow
        // reaches 5 + 0 + 12 = 17 pixels.
        setLong(kKeyMaskSoftness, 12);
    }
    if (bevel) {
        setLong(kKeySlopeType, 0);
        setLong(kKeySlopeMultiplier, 1);
    }
    if (kind == CDbBevelEffect::kOuterBevel || kind == CDbBevelEffect::kGlow)
        setColor(kKeyOuterBevelColor, 0xFFDF0000);
    if (bevel) {
        // The top byte is alpha, so 0x3F gives both blend colours 63 of 255, about a quarter.
        setColor(kKeyDownBlendColor, 0x3F000000);
        setColor(kKeyHitBlendColor, 0x3FFFFFFF);
    }
    if (bevel || emboss) {
        setColor(kKeyHiliteColor, 0xFFFFFFFF);
        setColor(kKeyBevelShadowColor, 0xFF000000);
    }
    if (emboss) {
        d->SetBool(EffectKeyObject(kKeyShowObject), true);
        // The inset face is black at alpha 30 of 255, the raised face fully transparent.
        setColor(kKeyEmbossFaceColor, kind == CDbBevelEffect::kInsetEmboss ? 0x1E000000 : 0x00000000);
    }
    if (bevel)
        setLong(kKeyButtonState, 0);
    if (kind == CDbBevelEffect::kGlow) {
        setLong(kKeyGlowStartDistance, 0);
        setLong(kKeyGlowWidth, 5);
    }
    return d;
}

CDbBevelEffect::CDbBevelEffect(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                               TRkPtr<CRkString> userName)
    : CDbBaseLook(std::move(category), std::move(internalName), std::move(userName), 0) {}

CDbInnerBevelEffect::CDbInnerBevelEffect(TRkPtr<CRkString> c, TRkPtr<CRkString> i, TRkPtr<CRkString> u)
    : CDbBevelEffect(std::move(c), std::move(i), std::move(u)) {}
CDbOuterBevelEffect::CDbOuterBevelEffect(TRkPtr<CRkString> c, TRkPtr<CRkString> i, TRkPtr<CRkString> u)
    : CDbBevelEffect(std::move(c), std::move(i), std::move(u)) {}
CDbGlowEffect::CDbGlowEffect(TRkPtr<CRkString> c, TRkPtr<CRkString> i, TRkPtr<CRkString> u)
    : CDbBevelEffect(std::move(c), std::move(i), std::move(u)) {}
CDbEmbossEffect::CDbEmbossEffect(TRkPtr<CRkString> c, TRkPtr<CRkString> i, TRkPtr<CRkString> u)
    : CDbBevelEffect(std::move(c), std::move(i), std::move(u)) {}

TRkPtr<IDbEffectLook> CDbInnerBevelEffect::Create(const CRkDict* params) {
    return MakeKind<CDbInnerBevelEffect>(kInnerNameId, kInnerNameId, params, kInnerBevel);
}
TRkPtr<IDbEffectLook> CDbOuterBevelEffect::Create(const CRkDict* params) {
    return MakeKind<CDbOuterBevelEffect>(kOuterNameId, kOuterNameId, params, kOuterBevel);
}
TRkPtr<IDbEffectLook> CDbGlowEffect::Create(const CRkDict* params) {
    return MakeKind<CDbGlowEffect>(kGlowKindNameId, kGlowKindNameId, params, kGlow);
}
// The name follows a stored "BevelType" 2 or, without one, the kind asked for.
TRkPtr<IDbEffectLook> CDbEmbossEffect::Create(const CRkDict* params, int32_t kind) {
    // A stored type goes before the argument because it is also the one SetParams keeps; the name
    // would otherwise contradict what is drawn. A stored 3 with kRaisedEmboss asked for is named
    // inset, as is a stored value other than 2.
    const bool stored = params != nullptr && params->ContainsKey(EffectKey(kKeyBevelType));
    const bool raised = stored ? params->GetLong(EffectKey(kKeyBevelType)) == kRaisedEmboss : kind == kRaisedEmboss;
    return MakeKind<CDbEmbossEffect>(kBevelNameId, raised ? kRaisedNameId : kInsetNameId, params, kind);
}

TRkPtr<CRkDict> CDbBevelEffect::GetParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    // MatchesParams demands this id, so a dictionary written here passes that test for the same
    // effect.
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), kClassId);
    // The table's accessors take a non-const SParams, so this const method hands them a copy.
    SParams values = m_params;
    for (const SField& field : kFields) {
        void* at = field.at(values);
        TRkPtr<IRkObject> key = EffectKeyObject(field.key);
        switch (field.type) {
        case kBool: params->SetBool(key, *static_cast<uint8_t*>(at) != 0); break;
        case kLong: params->SetLong(key, *static_cast<int32_t*>(at)); break;
        case kDouble: params->SetDouble(key, *static_cast<double*>(at)); break;
        case kColor: params->SetColor(key, *static_cast<uint32_t*>(at)); break;
        }
    }
    return params;
}

void CDbBevelEffect::SetParams(const CRkDict* params) {
    // Starts from the defaults and not from m_params: a key missing from the dictionary resets its
    // parameter, and null resets all of them. Callers that want to change one value must therefore
    // begin with GetParams.
    SParams values;
    if (params != nullptr) {
        for (const SField& field : kFields) {
            const CRkString* key = EffectKey(field.key);
            if (!params->ContainsKey(key))
                continue;
            void* at = field.at(values);
            switch (field.type) {
            case kBool: *static_cast<uint8_t*>(at) = params->GetBool(key) ? 1 : 0; break;
            case kLong: *static_cast<int32_t*>(at) = params->GetLong(key); break;
            case kDouble: *static_cast<double*>(at) = params->GetDouble(key); break;
            case kColor: *static_cast<uint32_t*>(at) = params->GetColor(key); break;
            }
        }
    }
    // Assigned once at the end, so an exception while reading leaves the old parameters whole.
    m_params = values;
}

bool CDbBevelEffect::MatchesParams(const CRkDict* params) const {
    if (params == nullptr || !params->ContainsKey(EffectKey(kKeyEffectZelID)) ||
        !UGuid::IsEqual(params->GetGUID(EffectKey(kKeyEffectZelID)), kClassId))
        return false;
    // A key that is absent counts as a mismatch, even where the effect holds the default value.
    // Widths, colours and the other parameters play no part.
    const std::pair<EEffectKey, int32_t> compared[] = {
        {kKeyBevelType, m_params.type}, {kKeySlopeType, m_params.slopeType}, {kKeyButtonState, m_params.buttonState}};
    for (const auto& [key, value] : compared)
        if (!params->ContainsKey(EffectKey(key)) || params->GetLong(EffectKey(key)) != value)
            return false;
    return true;
}

// Writes the blended values over a full dictionary from GetParams, so the fields skipped below
// keep this effect's value and none falls back to a default in SetParams.
TRkPtr<IDbEffectLook> CDbBevelEffect::Interpolate(const CRkDict* other, double t) const {
    // With nothing to blend towards, the result is this same object and not a copy.
    if (other == nullptr)
        return TRkPtr<IDbEffectLook>(const_cast<CDbBevelEffect*>(this));
    TRkPtr<CDbBevelEffect> copy = RkCast<CDbBevelEffect>(UDbLook::Clone(this));
    TRkPtr<CRkDict> params = GetParams();
    for (const SField& field : kFields) {
        const CRkString* key = EffectKey(field.key);
        SParams mine = m_params;
        void* at = field.at(mine);
        switch (field.type) {
        case kBool: break;
        case kColor:
            params->SetColor(EffectKeyObject(field.key), LerpColor8(*static_cast<uint32_t*>(at), other->GetColor(key), t));
            break;
        case kDouble: {
            const double a = *static_cast<double*>(at);
            // A threshold of 0.2 going to 0.6 at t = 0.25 gives 0.2 + 0.4 * 0.25 = 0.3. t is not
            // clamped here, so a value outside 0 .. 1 extrapolates.
            params->SetDouble(EffectKeyObject(field.key), a + (other->GetDouble(key) - a) * t);
            break;
        }
        case kLong:
            // These are codes and not quantities: halfway between inner bevel 0 and glow 4 would
            // lie 2, a raised emboss.
            if (field.key == kKeyBevelType || field.key == kKeySlopeType || field.key == kKeyButtonState)
                break;
            // Fractions are cut off: widths 10 and 15 at t = 0.5 give 12.5 and are stored as 12.
            params->SetLong(EffectKeyObject(field.key), LerpTruncated(*static_cast<int32_t*>(at), other->GetLong(key), t));
            break;
        }
    }
    copy->SetParams(params.Get());
    return copy;
}

// The cast on the first operand widens the whole sum; two stored values of 2147483647 add up to
// 4294967294 instead of overflowing. The result can still be negative or very large, so drawing
// code wants GetReachInUse.
int64_t CDbBevelEffect::GetReach() const {
    switch (m_params.type) {
    case kRaisedEmboss:
    case kInsetEmboss: return int64_t(m_params.maskSoftness) + m_params.width;
    case kGlow: return int64_t(m_params.glowWidth) + m_params.glowStartDistance + m_params.maskSoftness;
    default: return m_params.width;
    }
}

// A negative reach would crop the object and past 60 nothing is lit, so
// both ends are held here for the drawing and the rectangle alike.
int32_t CDbBevelEffect::GetReachInUse() const { return int32_t(std::clamp<int64_t>(GetReach(), 0, kMaxReach)); }

// Relies on the outward kinds being numbered 1 to 4 without a gap. The inner bevel and unknown
// types stay inside the source rectangle.
bool CDbBevelEffect::GrowsOutward() const { return m_params.type >= kOuterBevel && m_params.type <= kGlow; }

void CDbBevelEffect::GetAffectedRect(TRkPtr<CDbDatabase>, const IRect& in, IRect& out) const {
    // The 64-bit type carries the edge arithmetic below past the int32_t range, so saturate sees
    // the true value. An outer bevel of width 80 is held to 60 and turns 0, 0, 100, 50 into -60,
    // -60, 160, 110.
    const int64_t grow = GrowsOutward() ? GetReachInUse() : 0;
    const auto saturate = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    out = {saturate(in.left - grow), saturate(in.top - grow), saturate(in.right + grow), saturate(in.bottom + grow)};
}

TRkPtr<CRkString> CDbBevelEffect::GetDisplayName() const {
    const int32_t type = m_params.type;
    return Name(type >= kInnerBevel && type <= kInsetEmboss ? kBevelNameId
                : type == kGlow                           ? kGlowNameId
                                                          : kOtherTypeNameId);
}

bool CDbBevelEffect::IsEqual(const IDbLook* other) const {
    const auto* bevel = dynamic_cast<const CDbBevelEffect*>(other);
    if (bevel == nullptr)
        return false;
    // The three names are compared as string objects and not by their characters. The cast above
    // accepts the whole family, so the concrete class does not matter, while the stored type does
    // through m_params.
    return GetCategory().Get() == bevel->GetCategory().Get() &&
           GetInternalName().Get() == bevel->GetInternalName().Get() &&
           GetUserName().Get() == bevel->GetUserName().Get() && m_params == bevel->m_params;
}

TRkPtr<IDbLook> CDbBevelEffect::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    if (CloneGivesItself(matrix, flags))
        return TRkPtr<IDbLook>(const_cast<CDbBevelEffect*>(this));
    TRkPtr<CRkDict> params = GetParams();
    if (matrix != nullptr) {
        // The contrast, threshold, slope and colours are not lengths and go over unchanged. Under
        // a scale of 2 a width of 10 becomes 20.
        const std::pair<EEffectKey, int32_t> lengths[] = {
            {kKeyBevelWidth, m_params.width},         {kKeyLightDistance, m_params.lightDistance},
            {kKeyAngleSoftness, m_params.angleSoftness}, {kKeyMaskSoftness, m_params.maskSoftness},
            {kKeyGlowStartDistance, m_params.glowStartDistance}, {kKeyGlowWidth, m_params.glowWidth}};
        for (const auto& [key, value] : lengths)
            params->SetLong(EffectKeyObject(key), TransformLengthRounded(*matrix, value));
        // Measured clockwise here, counter-clockwise by the matrix.
        const double turned = UMath::RoundHalfAway(matrix->TransformAngle(360.0 - double(m_params.lightAngle)));
        // Mirrors the angle back. A stored 135 goes to the matrix as 225; if that comes back as
        // 315, then 360 - 315 stores 45. The result is not reduced to one turn here, since that
        // happens when the angle is used.
        params->SetLong(EffectKeyObject(kKeyLightAngle), UMath::ClampToInt32(360.0 - turned));
    }
    // The family's base class is enough, because the kind travels in the dictionary as "BevelType"
    // and no operation depends on the derived class.
    TRkPtr<CDbBevelEffect> copy =
        RkAdopt(new (std::nothrow) CDbBevelEffect(GetCategory(), GetInternalName(), GetUserName()));
    if (!copy)
        ThrowOutOfMemory();
    copy->SetParams(params.Get());
    return copy;
}

bool CDbBevelEffect::ReplaceColor(uint32_t colour, const uint32_t* replacement) {
    // Other kinds answer false and keep their stored outer colour, even though the parameter block
    // has one for every kind.
    if (m_params.type != kOuterBevel && m_params.type != kGlow)
        return false;
    return ReplaceEffectColor(m_params.outerBevelColor, colour, replacement);
}

bool CDbBevelEffect::SnapColorsToWebSafe(bool) {
    if (m_params.type != kOuterBevel && m_params.type != kGlow)
        return false;
    return UColor::IsNonWebSafe(m_params.outerBevelColor);
}

// The raised and inset creators differ only in the kind they pass. It picks the defaults for a
// null dictionary and the name when "BevelType" is missing.
LARKSPIRE_DEFINE_EFFECT_CREATOR(CDbInnerBevelEffectCreator, CDbBevelEffect::kClassId,
                                CDbInnerBevelEffect::Create(params.Get()))
LARKSPIRE_DEFINE_EFFECT_CREATOR(CDbOuterBevelEffectCreator, CDbBevelEffect::kClassId,
                                CDbOuterBevelEffect::Create(params.Get()))
LARKSPIRE_DEFINE_EFFECT_CREATOR(CDbGlowEffectCreator, CDbBevelEffect::kClassId, CDbGlowEffect::Create(params.Get()))
LARKSPIRE_DEFINE_EFFECT_CREATOR(CDbInsetEmbossEffectCreator, CDbBevelEffect::kClassId,
                                CDbEmbossEffect::Create(params.Get(), CDbBevelEffect::kInsetEmboss))
LARKSPIRE_DEFINE_EFFECT_CREATOR(CDbRaisedEmbossEffectCreator, CDbBevelEffect::kClassId,
                                CDbEmbossEffect::Create(params.Get(), CDbBevelEffect::kRaisedEmboss))
LARKSPIRE_DEFINE_EFFECT_CREATOR(CDbBevelEffectCreator, CDbBevelEffect::kClassId,
                                CreateBevelFromDictionary(params.Get()))
