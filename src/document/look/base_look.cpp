#include "document/look/base_look.h"

#include <utility>

#include "framework/core/interned_string.h"

CDbBaseLook::CDbBaseLook(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                         TRkPtr<CRkString> userName, uint8_t readOnly)
    : m_category(std::move(category)),
      m_internalName(std::move(internalName)),
      m_userName(std::move(userName)),
      m_readOnly(readOnly) {}

CDbBaseLook::~CDbBaseLook() = default;

TRkPtr<CRkString> CDbBaseLook::GetInternalName() const { return m_internalName; }
TRkPtr<CRkString> CDbBaseLook::GetCategory() const { return m_category; }
TRkPtr<CRkString> CDbBaseLook::GetUserName() const { return m_userName; }
