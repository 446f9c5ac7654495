#pragma once

#include <cstdint>

#include "document/look/look.h"
#include "framework/core/object.h"

// What every look keeps besides its painting: a category, an internal name
// and a user name (interned strings, each may be null, compared by identity)
// and one flag byte that nothing consults. It answers the name operations
// and gives the defaults of the rest: no display name, no colours.
class CDbBaseLook : public virtual CRkObject, public virtual IDbLook {
public:
    TRkPtr<CRkString> GetInternalName() const override;
    TRkPtr<CRkString> GetUserName() const override;
    TRkPtr<CRkString> GetCategory() const override;
    TRkPtr<CRkString> GetDisplayName() const override;
    bool IsNameLocked() const override;
    bool SetName(TRkPtr<CRkString> name) override;
    bool ReplaceColor(uint32_t colour, const uint32_t* replacement) override;
    bool SnapColorsToWebSafe(bool apply) override;
    uint8_t GetReadOnlyFlag() const { return m_readOnly; }

    ~CDbBaseLook() override;

protected:
    CDbBaseLook(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                TRkPtr<CRkString> userName, uint8_t readOnly);

private:
    TRkPtr<CRkString> m_category;
    TRkPtr<CRkString> m_internalName;
    TRkPtr<CRkString> m_userName;
    uint8_t m_readOnly;
};
