/*
 * Stores a look's category and two names and supplies default answers for looks that have no
 * display name, name lock or colours to change. SetName asks the virtual IsNameLocked first, so a
 * derived look can refuse renaming by overriding that alone.
 */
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
TRkPtr<CRkString> CDbBaseLook::GetUserName() const { return m_userName; }
TRkPtr<CRkString> CDbBaseLook::GetCategory() const { return m_category; }
TRkPtr<CRkString> CDbBaseLook::GetDisplayName() const { return nullptr; }
bool CDbBaseLook::IsNameLocked() const { return false; }

bool CDbBaseLook::SetName(TRkPtr<CRkString> name) {
    if (IsNameLocked())
        return false;
    // Both names end up as the same string. The copy must come before the move, which gives up
    // name.
    m_userName = name;
    m_internalName = std::move(name);
    return true;
}

bool CDbBaseLook::ReplaceColor(uint32_t, const uint32_t*) { return false; }
bool CDbBaseLook::SnapColorsToWebSafe(bool) { return false; }
