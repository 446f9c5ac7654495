#include "document/root_elem.h"

#include "document/look/style.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"

TRkPtr<IVector> CDbRootElem::GetStyleLibrary() const { return m_styles; }

// A style is filed by its name: two elements given the same style, or equal
// copies of it, leave one entry.
TRkPtr<IDbStyle> CDbRootElem::ShareStyle(TRkPtr<IDbStyle> style, bool add) {
    if (!style)
        return nullptr;
    const TRkPtr<CRkString> name = style->GetName();
    const int32_t count = m_styles->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<IDbStyle> stored = RkCast<IDbStyle>(m_styles->GetAt(i));
        if (!stored)
            continue;
        const TRkPtr<CRkString> storedName = stored->GetName();
        const bool sameName = storedName.Get() == name.Get() ||
                              (storedName && name && storedName->Compare(name.Get(), true) == 0);
        if (!sameName)
            continue;
        return UDbStyle::IsEqual(stored.Get(), style.Get()) ? stored : style;
    }
    if (add && name && name->GetLength() > 0)
        m_styles->Append(style);
    return style;
}
