/*
 * Builds an immutable record of two names and a mask, and compares such records by name identity
 * first and by mask content last. AreEqual adds the null cases in front of IsEqual.
 */
#include "document/look/texture.h"

#include <new>
#include <utility>

#include "framework/core/interned_string.h"
#include "raster/mask.h"

CDbTexture::CDbTexture(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                       TRkPtr<CDbMask> mask)
    : m_internalName(std::move(internalName)), m_userName(std::move(userName)), m_mask(std::move(mask)) {}

CDbTexture::~CDbTexture() = default;

TRkPtr<CDbTexture> CDbTexture::Create(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                                      TRkPtr<CDbMask> mask) {
    return RkAdopt(new (std::nothrow)
                       CDbTexture(std::move(internalName), std::move(userName), std::move(mask)));
}

TRkPtr<CRkString> CDbTexture::GetInternalName() const { return m_internalName; }
TRkPtr<CRkString> CDbTexture::GetUserName() const { return m_userName; }
TRkPtr<CDbMask> CDbTexture::GetMask() const { return m_mask; }

bool CDbTexture::IsEqual(const CDbTexture* other) const {
    if (other == nullptr)
        return false;
    // Names are compared as interned objects, which costs little and spares the mask comparison
    // when they differ.
    if (m_internalName.Get() != other->m_internalName.Get() || m_userName.Get() != other->m_userName.Get())
        return false;
    // One shared mask, or none on either side, is equal without calling Equals.
    if (m_mask.Get() == other->m_mask.Get())
        return true;
    return m_mask && m_mask->Equals(other->m_mask.Get());
}

bool CDbTexture::AreEqual(const CDbTexture* first, const CDbTexture* second) {
    // At least one is null here, so the pointers are equal only when both are.
    if (first == nullptr || second == nullptr)
        return first == second;
    return first->IsEqual(second);
}
