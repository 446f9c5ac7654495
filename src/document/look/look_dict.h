#pragma once

#include "document/look/look.h"
#include "framework/containers/dict.h"

// A two-level registry of looks: under each category key a plain CRkDict of
// the looks of that category under their internal names.
class CDbLookDict final : public CRkDict {
public:
    // Empty. Throws EOutOfMem.
    static TRkPtr<CDbLookDict> Create();

    // Files the look under its category and internal name, creating the
    // category's dictionary on first use and replacing a look of the same
    // name. Null does nothing.
    void AddToCategory(TRkPtr<IDbLook> look);
    // Null when either level is missing or of another kind.
    TRkPtr<IDbLook> FindInCategory(const IRkObject* category, const IRkObject* name) const;
    // The looks of one category; null when it is missing or not a dictionary.
    TRkPtr<IEnumeration> EnumerateCategory(const IRkObject* category) const;
    // Every look, categories in entry order and looks in each category's.
    TRkPtr<IEnumeration> EnumerateAll() const;

    // The default of a texture library: the entry named by string 10586 of
    // the current resource module, else the entry at index 0; null for a
    // null or empty dictionary. Callers keep it only when it is a texture.
    static TRkPtr<IRkObject> GetDefaultEntry(const CRkDict* textures);

private:
    CDbLookDict() = default;

    TRkPtr<CRkDict> GetCategoryDict(const IRkObject* category) const;
};
