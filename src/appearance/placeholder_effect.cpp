/*
 * Carries the dictionary of an effect that cannot be drawn, so that it can be written back later.
 * Create takes the name entry out of a copy of the dictionary and holds the name as the look's
 * names; GetStoredParams puts the two together again. Drawing, interpolating and transforming
 * leave the effect and the picture as they are.
 */
#include "appearance/placeholder_effect.h"

#include <new>
#include <utility>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/core/interned_string.h"
#include "framework/core/key_table.h"

namespace {

constexpr const char16_t* kKeyNames[1] = {u"EffectPlaceholderNameString"};

// The table is a local static, so it is built at the first call and is ready even for a call made
// while other globals are being initialised.
const TRkKeyTable<1>& Keys() {
    static const TRkKeyTable<1> table(kKeyNames);
    return table;
}

// Built at load with the other effect keys.
[[maybe_unused]] const TRkKeyTable<1>& sKeysAtLoad = Keys();

}  // namespace

const CRkString* CDbPlaceholderEffect::NameKey() { return Keys().Get(0); }

CDbPlaceholderEffect::CDbPlaceholderEffect(TRkPtr<CRkString> name, TRkPtr<CRkDict> params)
    : CDbBaseLook(name, name, name, 1), m_params(std::move(params)) {}

TRkPtr<CDbPlaceholderEffect> CDbPlaceholderEffect::Create(TRkPtr<CRkDict> params, TRkPtr<CRkString> name) {
    TRkPtr<CRkDict> kept;
    if (params) {
        // Cloned first, so that removing the name does not alter the caller's dictionary.
        kept = params->Clone();
        kept->RemoveKey(NameKey());
    }
    return RkAdopt(new (std::nothrow) CDbPlaceholderEffect(std::move(name), std::move(kept)));
}

TRkPtr<CRkDict> CDbPlaceholderEffect::GetParams() const { return m_params; }

void CDbPlaceholderEffect::SetParams(const CRkDict* params) {
    if (params != nullptr)
        m_params = TRkPtr<CRkDict>(const_cast<CRkDict*>(params));
}

bool CDbPlaceholderEffect::IsVisible() const {
    return m_params && m_params->GetBool(EffectKey(kKeyEffectIsVisible));
}

TRkPtr<CRkDict> CDbPlaceholderEffect::GetStoredParams() const {
    if (!m_params)
        return nullptr;
    // The name is added to a clone, which keeps the dictionary that GetParams hands out free of
    // it.
    TRkPtr<CRkDict> stored = m_params->Clone();
    TRkPtr<CRkString> name = GetUserName();
    if (!name)
        name = GetInternalName();
    if (name)
        stored->SetValue(TRkPtr<IRkObject>(const_cast<CRkString*>(NameKey())), std::move(name));
    return stored;
}

bool CDbPlaceholderEffect::MatchesParams(const CRkDict*) const { return false; }

TRkPtr<IDbEffectLook> CDbPlaceholderEffect::Interpolate(const CRkDict*, double) const {
    return TRkPtr<IDbEffectLook>(const_cast<CDbPlaceholderEffect*>(this));
}

TRkPtr<CDbImage> CDbPlaceholderEffect::Apply(TRkPtr<CDbDatabase>, const CDbImage& source,
                                             CProgressIndicator*) const {
    return CDbImage::CreateCopy(source);
}

void CDbPlaceholderEffect::GetAffectedRect(TRkPtr<CDbDatabase>, const IRect& in, IRect& out) const { out = in; }

TRkPtr<CRkString> CDbPlaceholderEffect::GetDisplayName() const { return GetCategory(); }

// Identity is enough for copied lists as well, because CloneTransformed and Interpolate return
// this same object.
bool CDbPlaceholderEffect::IsEqual(const IDbLook* other) const { return other == this; }

TRkPtr<IDbLook> CDbPlaceholderEffect::CloneTransformed(const CMatrix3x3*, uint32_t) const {
    return TRkPtr<IDbLook>(const_cast<CDbPlaceholderEffect*>(this));
}
