/*
 * Files looks in two levels and finds them again: GetCategoryDict resolves the first level, and
 * the filing and per-category lookups then work in the dictionary it returns. Casts guard both
 * levels, so a missing key and an entry of another type read alike as null. GetDefaultEntry stands
 * apart: it reads a flat dictionary passed in by the caller.
 */
#include "document/look/look_dict.h"

#include <new>
#include <utility>

#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "framework/containers/vector.h"

namespace {

// The string naming the texture new documents start with.
constexpr uint32_t kDefaultTextureNameId = 10586;

}  // namespace

TRkPtr<CDbLookDict> CDbLookDict::Create() { return RkAdopt(new (std::nothrow) CDbLookDict()); }

TRkPtr<CRkDict> CDbLookDict::GetCategoryDict(const IRkObject* category) const {
    return RkCast<CRkDict>(GetValue(category));
}

void CDbLookDict::AddToCategory(TRkPtr<IDbLook> look) {
    if (!look)
        return;
    TRkPtr<CRkString> category = look->GetCategory();
    TRkPtr<CRkDict> looks = GetCategoryDict(category.Get());
    if (!looks) {
        looks = CRkDict::Create();
        // looks is passed as a copy, not moved, because the insert below still needs it.
        SetValue(std::move(category), looks);
    }
    // The name is read before look is moved from. Inside the SetValue call the order of the
    // arguments would be unspecified, and the pointer could already be empty.
    TRkPtr<CRkString> name = look->GetInternalName();
    looks->SetValue(std::move(name), std::move(look));
}

TRkPtr<IDbLook> CDbLookDict::FindInCategory(const IRkObject* category, const IRkObject* name) const {
    const TRkPtr<CRkDict> looks = GetCategoryDict(category);
    return looks ? RkCast<IDbLook>(looks->GetValue(name)) : nullptr;
}

TRkPtr<IEnumeration> CDbLookDict::EnumerateCategory(const IRkObject* category) const {
    const TRkPtr<CRkDict> looks = GetCategoryDict(category);
    return looks ? looks->GetValues() : nullptr;
}

TRkPtr<IEnumeration> CDbLookDict::EnumerateAll() const {
    TRkPtr<IVector> all = CVector::CreateEmpty();
    const int32_t count = GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (const TRkPtr<CRkDict> looks = RkCast<CRkDict>(GetValueAt(i))) {
            const TRkPtr<IEnumeration> values = looks->GetValues();
            all->AppendEnumeration(values.Get(), false);
        }
    return all->GetEnumeration();
}

TRkPtr<IRkObject> CDbLookDict::GetDefaultEntry(const CRkDict* textures) {
    if (textures == nullptr)
        return nullptr;
    const TRkPtr<CRkString> name = URkResource::LoadString(nullptr, kDefaultTextureNameId);
    if (TRkPtr<IRkObject> named = textures->GetValue(name.Get()))
        return named;
    // The count is tested first so that an empty library is not asked for index 0.
    return textures->GetCount() > 0 ? textures->GetValueAt(0) : nullptr;
}
