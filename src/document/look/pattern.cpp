/*
 * Builds an immutable record of two names and an image, and compares such records by name alone.
 * The getters hand out further references to the same objects.
 */
#include "document/look/pattern.h"

#include <new>
#include <utility>

#include "framework/core/interned_string.h"
#include "document/bitmap/image.h"

CDbPattern::CDbPattern(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName, TRkPtr<CDbImage> image)
    : m_internalName(std::move(internalName)), m_userName(std::move(userName)), m_image(std::move(image)) {}

CDbPattern::~CDbPattern() = default;

TRkPtr<CDbPattern> CDbPattern::Create(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                                      TRkPtr<CDbImage> image) {
    return RkAdopt(new (std::nothrow)
                       CDbPattern(std::move(internalName), std::move(userName), std::move(image)));
}

TRkPtr<CRkString> CDbPattern::GetInternalName() const { return m_internalName; }
TRkPtr<CRkString> CDbPattern::GetUserName() const { return m_userName; }
TRkPtr<CDbImage> CDbPattern::GetImage() const { return m_image; }

bool CDbPattern::IsEqual(const CDbPattern* other) const {
    // Comparing addresses relies on the names being interned, so that equal text is one object.
    // Two null names match as well, so two patterns without names are equal even when their images
    // differ.
    return other != nullptr && m_internalName.Get() == other->m_internalName.Get() &&
           m_userName.Get() == other->m_userName.Get();
}
