/*
 * Tints an image with one colour, at an opacity and blend mode taken from a parameter dictionary.
 * SetParams and GetParams convert between that dictionary and m_params, the state that drawing,
 * comparing and cloning work from. Apply copies the source and runs a blend kernel over the copy's
 * pixels. Interpolate goes through the dictionary form: it changes the colour and opacity entries
 * and feeds the result to a clone.
 */
#include "appearance/color_fill.h"

#include <algorithm>
#include <new>
#include <utility>

#include "appearance/effect_creators.h"
#include "appearance/effect_interpolation.h"
#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"
#include "framework/core/key_table.h"
#include "framework/geometry/color.h"
#include "framework/streams/resources.h"
#include "raster/blend_processors.h"

namespace {

constexpr uint32_t kCategoryNameId = 10946;
constexpr uint32_t kEffectNameId = 11185;

// ColorKey, OpacityKey and BlendModeKey fetch these by position, so the order here must match
// their 0, 1 and 2.
constexpr const char16_t* kKeyNames[3] = {u"Color", u"Opacity", u"Blendmode"};

// The table is built on the first call, so the keys can be used during static initialisation
// whichever source file is initialised first.
const TRkKeyTable<3>& Keys() {
    static const TRkKeyTable<3> table(kKeyNames);
    return table;
}

// Built at load with the other effect keys.
[[maybe_unused]] const TRkKeyTable<3>& sKeysAtLoad = Keys();

// The dictionary's setters take a non-const object, while the key table hands out const strings;
// the cast bridges the two.
TRkPtr<IRkObject> KeyObject(const CRkString* key) { return TRkPtr<IRkObject>(const_cast<CRkString*>(key)); }

}  // namespace

const CRkString* CDbColorFill::ColorKey() { return Keys().Get(0); }
const CRkString* CDbColorFill::OpacityKey() { return Keys().Get(1); }
const CRkString* CDbColorFill::BlendModeKey() { return Keys().Get(2); }

CDbColorFill::CDbColorFill(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName)
    : CDbBaseLook(std::move(category), std::move(internalName), std::move(userName), 0) {}

TRkPtr<CDbColorFill> CDbColorFill::Create(const CRkDict* params) {
    TRkPtr<CRkString> name = URkResource::LoadString(nullptr, kEffectNameId);
    TRkPtr<CDbColorFill> effect =
        RkAdopt(new (std::nothrow) CDbColorFill(URkResource::LoadString(nullptr, kCategoryNameId), name, name));
    effect->SetParams(params);
    return effect;
}

TRkPtr<CRkDict> CDbColorFill::GetParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    // The class id goes in with the values so that MatchesParams can recognise the effect;
    // SetParams does not read it back.
    params->SetGUID(EffectKeyObject(kKeyEffectZelID), kClassId);
    params->SetBool(EffectKeyObject(kKeyEffectIsVisible), m_params.visible != 0);
    params->SetColor(KeyObject(ColorKey()), m_params.color);
    params->SetLong(KeyObject(OpacityKey()), m_params.opacity);
    params->SetLong(KeyObject(BlendModeKey()), m_params.blendMode);
    return params;
}

void CDbColorFill::SetParams(const CRkDict* params) {
    // Starts from the defaults and not from the current values, so a key that is absent, or a null
    // dictionary, resets its setting. The members change only in the final assignment, after every
    // read is done.
    SParams values;
    if (params != nullptr) {
        if (params->ContainsKey(EffectKey(kKeyEffectIsVisible)))
            values.visible = params->GetBool(EffectKey(kKeyEffectIsVisible)) ? 1 : 0;
        if (params->ContainsKey(ColorKey()))
            values.color = params->GetColor(ColorKey());
        if (params->ContainsKey(OpacityKey()))
            values.opacity = params->GetLong(OpacityKey());
        // Just the low byte is kept: 256 becomes mode 0.
        if (params->ContainsKey(BlendModeKey()))
            values.blendMode = uint8_t(params->GetLong(BlendModeKey()) & 0xFF);
    }
    m_params = values;
}

// Compares the class id and the blend mode; colour and opacity may differ. The dictionary's value
// is not cut to a byte here, so 256 does not match a stored mode 0.
bool CDbColorFill::MatchesParams(const CRkDict* params) const {
    if (params == nullptr || !params->ContainsKey(BlendModeKey()))
        return false;
    if (params->GetLong(BlendModeKey()) != int32_t(m_params.blendMode))
        return false;
    return params->ContainsKey(EffectKey(kKeyEffectZelID)) &&
           UGuid::IsEqual(params->GetGUID(EffectKey(kKeyEffectZelID)), kClassId);
}

TRkPtr<IDbEffectLook> CDbColorFill::Interpolate(const CRkDict* other, double t) const {
    if (other == nullptr)
        return TRkPtr<IDbEffectLook>(const_cast<CDbColorFill*>(this));
    TRkPtr<CDbColorFill> copy = RkCast<CDbColorFill>(UDbLook::Clone(this));
    // Starting from this effect's own parameters keeps its visibility and blend mode; of the other
    // side only colour and opacity are read.
    TRkPtr<CRkDict> params = GetParams();
    params->SetColor(KeyObject(ColorKey()), LerpColor8(m_params.color, other->GetColor(ColorKey()), t));
    params->SetLong(KeyObject(OpacityKey()), LerpTruncated(m_params.opacity, other->GetLong(OpacityKey()), t));
    copy->SetParams(params.Get());
    return copy;
}

// Held to 0 .. 100 first: the stored percent has no limit, and its product
// cut to a byte would wrap (150 % to about half, -1 % to nearly full).
uint8_t CDbColorFill::GetOpacityByte() const { return uint8_t(std::clamp(m_params.opacity, 0, 100) * 255 / 100); }

// The source stays unchanged, as the kernel writes to the copy. An opacity of 50 reaches it as 50
// * 255 / 100 = 127.
TRkPtr<CDbImage> CDbColorFill::Apply(TRkPtr<CDbDatabase>, const CDbImage& source, CProgressIndicator*) const {
    TRkPtr<CDbImage> result = CDbImage::CreateCopy(source);
    // Blend modes past the table's end act as a plain copy in the kernels.
    StBlendConstSrcPreserveAlpha tint(m_params.color, GetOpacityByte(), m_params.blendMode);
    result->ModifyPixels(result->GetPixelBounds(), tint);
    return result;
}

// Each pixel is recoloured in place, so the affected area does not grow.
void CDbColorFill::GetAffectedRect(TRkPtr<CDbDatabase>, const IRect& in, IRect& out) const { out = in; }

TRkPtr<CRkString> CDbColorFill::GetDisplayName() const { return URkResource::LoadString(nullptr, kCategoryNameId); }

bool CDbColorFill::IsEqual(const IDbLook* other) const {
    const auto* fill = dynamic_cast<const CDbColorFill*>(other);
    if (fill == nullptr)
        return false;
    // The names are compared as pointers, so equal text held in two string objects counts as
    // different. A null or another kind of look has already failed the cast above.
    return fill == this ||
           (GetCategory().Get() == fill->GetCategory().Get() &&
            GetInternalName().Get() == fill->GetInternalName().Get() &&
            GetUserName().Get() == fill->GetUserName().Get() && m_params == fill->m_params);
}

// The matrix only helps to decide whether a copy is needed; a fill has no geometry to transform,
// so the copy takes the parameters as they are.
TRkPtr<IDbLook> CDbColorFill::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    if (CloneGivesItself(matrix, flags))
        return TRkPtr<IDbLook>(const_cast<CDbColorFill*>(this));
    TRkPtr<CDbColorFill> copy =
        RkAdopt(new (std::nothrow) CDbColorFill(GetCategory(), GetInternalName(), GetUserName()));
    copy->m_params = m_params;
    return copy;
}

bool CDbColorFill::ReplaceColor(uint32_t colour, const uint32_t* replacement) {
    return ReplaceEffectColor(m_params.color, colour, replacement);
}

bool CDbColorFill::SnapColorsToWebSafe(bool apply) { return apply && UColor::IsNonWebSafe(m_params.color); }

// The name params in the last argument is supplied by the macro's own expansion.
LARKSPIRE_DEFINE_EFFECT_CREATOR(CDbColorFillCreator, CDbColorFill::kClassId, CDbColorFill::Create(params.Get()))
