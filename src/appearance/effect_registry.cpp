/*
 * Keeps one shared vector of effect creators and uses it to turn stored dictionaries into effect
 * objects and to give a new document its effect lists. RegisterEngineCreators fills a vector, and
 * SetEngineCreators installs it together with the new-document hook. CreateEffectFromParams and
 * AddMissingEffectLooks then read it, and both throw when nothing is installed. Lookup is by class
 * id and the first match wins, so the order of registration matters.
 */
#include "appearance/effect_registry.h"

#include <utility>
#include <vector>

#include "appearance/bevel_creators.h"
#include "appearance/bevel_effect.h"
#include "appearance/effect_creators.h"
#include "appearance/filter_effect_look.h"
#include "appearance/filters/filter_factory.h"
#include "document/look/effect_keys.h"
#include "document/look/effect_vector.h"
#include "document/look/look_dict.h"
#include "document/look/new_document_looks.h"
#include "document/look/path_look_factory.h"
#include "framework/core/errors.h"
#include "framework/core/guid_compare.h"
#include "framework/core/interned_string.h"

namespace {

// Returned by reference so that SetEngineCreators can replace the pointer in place; it is null
// until the first install.
TRkPtr<IVector>& Registry() {
    static TRkPtr<IVector> creators;
    return creators;
}

// AddMissingEffectLooks throws without a registry, so this hook must not outlive the installed
// vector.
class CNewDocumentLooks final : public IDbNewDocumentLooks {
public:
    void AddStandardFills(CDbLookDict& fills) override { CDbFillPathLook::AddStandardFills(fills); }
    void AddMissingEffectLooks(CDbLookDict& effects) override { UDbEffects::AddMissingEffectLooks(effects); }
};

// The single instance's address also serves as its identity: SetEngineCreators compares it to tell
// its own hook from another one.
CNewDocumentLooks& NewDocumentLooks() noexcept {
    static CNewDocumentLooks looks;
    return looks;
}

// A look dictionary's effect lists by the id text of their first effect.
TRkPtr<CRkDict> KindsPresent(const CDbLookDict& looks) {
    // Used as a set: the ids are keys with null values, tested through ContainsKey.
    TRkPtr<CRkDict> kinds = CRkDict::Create();
    const TRkPtr<IEnumeration> all = looks.EnumerateAll();
    while (all->HasMoreElements()) {
        const TRkPtr<CDbEffectVector> list = RkCast<CDbEffectVector>(all->Next());
        // An empty list marks no kind as present, so AddMissingEffectLooks can still add one for
        // it.
        if (!list || list->GetCount() == 0)
            continue;
        const TRkPtr<IDbEffectLook> first = RkCast<IDbEffectLook>(list->GetFirst());
        if (!first)
            continue;
        if (const TRkPtr<CRkDict> params = first->GetParams())
            if (TRkPtr<IRkObject> id = params->GetValue(EffectKey(kKeyEffectZelID)))
                kinds->SetValue(std::move(id), nullptr);
    }
    return kinds;
}

}  // namespace

namespace UDbEffects {

void RegisterEngineCreators(IVector& creators) {
    const TRkPtr<IDbEffectLookCreator> effects[] = {
        CDbInnerBevelEffectCreator::Create(), CDbOuterBevelEffectCreator::Create(),
        CDbGlowEffectCreator::Create(),       CDbInsetEmbossEffectCreator::Create(),
        CDbRaisedEmbossEffectCreator::Create(), CDbShadowEffectCreator::Create(),
        CDbInnerShadowCreator::Create(),      CDbInnerGlowCreator::Create(),
        CDbColorFillCreator::Create()};
    for (const TRkPtr<IDbEffectLookCreator>& creator : effects)
        creators.Append(creator);
    // The row indexes both the factory and kPixelFilters, so a filter that cannot be made still
    // holds its place under its own class id.
    for (int32_t row = 0; row < kPixelFilterCount; ++row) {
        const TRkPtr<CRkPixelFilter> filter = UPixelFilters::CreateFilter(EPixelFilterRow(row));
        creators.Append(filter ? CFilterEffectLookCreator::Create(*filter)
                               : CFilterEffectLookCreator::CreateWaiting(kPixelFilters[row].classId));
    }
}

void SetEngineCreators(TRkPtr<IVector> creators) noexcept {
    // The argument is moved from here, so the test below has to read Registry() instead.
    Registry() = std::move(creators);
    // A new document gets its looks once there are kinds to give it; the
    // hook goes with the registry unless another was installed meanwhile.
    if (Registry())
        UDbNewDocumentLooks::SetHook(&NewDocumentLooks());
    else if (UDbNewDocumentLooks::GetHook() == &NewDocumentLooks())
        UDbNewDocumentLooks::SetHook(nullptr);
}

TRkPtr<IVector> GetEngineCreators() noexcept { return Registry(); }

TRkPtr<IDbEffectLookCreator> AsEffectCreator(TRkPtr<IRkObject> object) {
    return RkCast<IDbEffectLookCreator>(std::move(object));
}

TRkPtr<IDbEffectLookCreator> FindCreatorIn(const IVector* creators, const RkGuid& classId) {
    if (creators == nullptr)
        ThrowOutOfMemory();
    // Must come before the scan, which would stop at the first bevel kind registered, the inner
    // bevel, because the kinds share this id.
    if (UGuid::IsEqual(classId, CDbBevelEffect::kClassId))
        return CDbBevelEffectCreator::Create();
    const TRkPtr<IEnumeration> entries = creators->GetEnumeration();
    while (entries->HasMoreElements()) {
        TRkPtr<IDbEffectLookCreator> creator = AsEffectCreator(entries->Next());
        if (creator && UGuid::IsEqual(creator->GetClassId(), classId))
            return creator;
    }
    return nullptr;
}

TRkPtr<IDbEffectLook> CreateEffectFromParams(TRkPtr<CRkDict> params) {
    // Null params still go through the lookup with a value-initialised id, so a missing registry
    // throws in that case too.
    const RkGuid classId = params ? params->GetGUID(EffectKey(kKeyEffectZelID)) : RkGuid{};
    const TRkPtr<IDbEffectLookCreator> creator = FindCreatorIn(Registry().Get(), classId);
    if (!creator)
        return nullptr;
    return creator->CreateEffect(std::move(params));
}

void AddMissingEffectLooks(CDbLookDict& looks) {
    // Holding its own reference keeps the vector alive through the loop even if the registry is
    // replaced meanwhile.
    const TRkPtr<IVector> creators = Registry();
    if (!creators)
        ThrowOutOfMemory();
    const TRkPtr<CRkDict> kinds = KindsPresent(looks);
    std::vector<TRkPtr<CDbEffectVector>> lists;
    const TRkPtr<IEnumeration> entries = creators->GetEnumeration();
    while (entries->HasMoreElements()) {
        const TRkPtr<IDbEffectLookCreator> creator = AsEffectCreator(entries->Next());
        if (!creator)
            continue;
        TRkPtr<CRkString> id = CRkString::FromGUID(creator->GetClassId());
        // The five bevel kinds share one id: the inner bevel, registered first, gets the list and
        // the other four are skipped here.
        if (kinds->ContainsKey(id.Get()))
            continue;
        const TRkPtr<IDbEffectLook> effect = creator->CreateEffect(nullptr);
        // A waiting creator makes nothing, and its kind gets no list.
        if (!effect)
            continue;
        TRkPtr<CDbEffectVector> list = CDbEffectVector::Create(effect->GetCategory(), effect->GetInternalName(),
                                                               nullptr, 1);
        list->Append(effect);
        lists.push_back(std::move(list));
        // Recorded only once a list exists, so a creator that made nothing leaves its id open to a
        // later creator with the same id.
        kinds->SetValue(std::move(id), nullptr);
    }
    for (TRkPtr<CDbEffectVector>& list : lists)
        looks.AddToCategory(std::move(list));
}

}  // namespace UDbEffects
