// The root element's enumerations over its layer stack, the walks over every
// element, and the searches and collections built on them.
#include "document/root_elem.h"

#include <algorithm>
#include <utility>

#include "document/alias.h"
#include "document/button_container.h"
#include "document/cel.h"
#include "document/cel_enumeration.h"
#include "document/group.h"
#include "document/hotspot.h"
#include "document/layer.h"
#include "document/master.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "document/text/text.h"

namespace {

// Walks that report what they reached end quietly on a malformed element,
// but running out of memory and the user's cancel still reach the caller.
template <class Walk>
void RunDiscardingFaults(Walk&& walk) {
    // Handlers are tried in order, so the two that rethrow must stand before the one that
    // swallows. Work done before the fault is kept.
    try {
        walk();
    } catch (const EOutOfMem&) {
        throw;
    } catch (const EUserCanceled&) {
        throw;
    } catch (const EZelErr&) {
    }
}

}  // namespace

// The key is the child vector rather than the cel, so two cels that share one vector count as the
// same; a cel without a vector is its own key. Asking also marks, so a second call for the same
// cel returns false. The set holds bare addresses and owns nothing, so it must not outlive the
// walk it serves.
bool CDbRootElem::FirstVisit(CelSet& visited, const CDbCel& cel) {
    TRkPtr<IVector> elements = cel.GetChildren();
    const IRkObject* key =
        elements ? static_cast<const IRkObject*>(elements.Get()) : static_cast<const IRkObject*>(&cel);
    return visited.insert(key).second;
}

// Enumerations.

TRkPtr<IEnumeration> CDbRootElem::EnumerateCelsFiltered(int32_t mask, bool onlyVisible, bool skipLocked,
                                                        int32_t frame, bool topFirst, bool onlyCelPerFrame) const {
    // The enumeration works on a copy of the layer list, so adding or removing layers does not
    // disturb one already under way.
    return CCelEnumeration::Create(Layers().Copy(), mask, onlyVisible, skipLocked, frame, topFirst, onlyCelPerFrame);
}

TRkPtr<IEnumeration> CDbRootElem::EnumerateCels(int32_t mask, int32_t frame, bool topFirst) const {
    return EnumerateCelsFiltered(mask, false, false, frame, topFirst, false);
}

TRkPtr<IEnumeration> CDbRootElem::EnumerateLayers(int32_t mask) const {
    return CLayerEnumeration::Create(Layers().Copy(), mask, false);
}

TRkPtr<IEnumeration> CDbRootElem::EnumerateLayersTopDown(int32_t mask) const {
    // A snapshot too: callers remove layers while they enumerate.
    return CLayerEnumeration::Create(Layers().Copy(), mask, true);
}

// Walks.

void CDbRootElem::MapCels(const IVector& layers, int32_t mask, int32_t frame, bool onlyVisible, bool skipLocked,
                          DbMapTreeFn callback, void* context, bool onlyCelPerFrame, uint8_t* goOn,
                          CelSet* visited) {
    // Unlike the enumerations, this walks the list it is given, not a copy, and reads the count
    // once. A callback must therefore not change the layer stack.
    const int32_t count = layers.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbLayer> layer = RkCast<CDbLayer>(layers.GetAt(i));
        if (!layer || !UDbLayers::KindMatches(layer->GetKind(), mask))
            continue;
        if ((onlyVisible && !layer->IsVisibleInFrame(frame)) || (onlyCelPerFrame && !layer->IsCelPerFrame()))
            continue;
        TRkPtr<CDbCel> cel = UDbLayers::CelInFrame(*layer, frame);
        if (!cel || (skipLocked && cel->IsLocked()))
            continue;
        // This test comes after the filters because it marks the cel. A shared cel hidden in frame
        // 0 is then still unmarked when a later frame shows it.
        if (visited && !FirstVisit(*visited, *cel))
            continue;
        // The callback ends the walk by clearing goOn. The flag belongs to the caller, which must
        // test it too before going on to another frame.
        cel->MapTree(callback, goOn, context);
        if (*goOn == 0)
            return;
    }
}

void CDbRootElem::MapCelsOfFrame(const IVector& layers, int32_t mask, int32_t frame, bool onlyVisible,
                                 bool skipLocked, DbMapTreeFn callback, void* context, bool onlyCelPerFrame,
                                 uint8_t* goOn) {
    // A set for one call removes repeats within a frame only. ForEachElement therefore meets a
    // shared cel again in each frame, three times in a three-frame document, and its callbacks
    // must bear being run repeatedly on one element.
    CelSet visited;
    MapCels(layers, mask, frame, onlyVisible, skipLocked, callback, context, onlyCelPerFrame, goOn, &visited);
}

void CDbRootElem::ForEachElement(DbMapTreeFn callback, void* context, bool includeMasters) {
    // The local reference keeps the vector alive should a callback replace m_layers. A root
    // without a layer list is an internal error, not an empty walk.
    TRkPtr<IVector> layers = m_layers;
    if (!layers)
        throw EInternalError();
    uint8_t goOn = 1;
    for (int32_t frame = 0; frame < m_frameCount; ++frame) {
        MapCelsOfFrame(*layers, kAllLayers, frame, false, false, callback, context, false, &goOn);
        // Stopping in a frame also skips the masters.
        if (goOn == 0)
            return;
    }
    if (!includeMasters || !m_masters)
        return;
    // The masters are walked on a copy of their list, so a callback may change the list itself.
    // goOn is not passed to them, and this loop runs through every master.
    TRkPtr<IVector> masters = m_masters->Copy();
    const int32_t count = masters->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbMaster> master = RkCast<CDbMaster>(masters->GetAt(i)))
            master->ForEachElementDefault(callback, context);
    }
}

void CDbRootElem::ForEachElementAllFrames(DbMapTreeFn callback, void* context, bool onlyVisible) {
    TRkPtr<IVector> layers = m_layers;
    if (!layers)
        throw EInternalError();
    // One set for the whole walk: a shared cel is walked in the first frame
    // that shows it, so a layer hidden in frame 0 still counts where it is
    // visible.
    CelSet visited;
    uint8_t goOn = 1;
    // Masters are not walked here, whereas ForEachElement can include them.
    for (int32_t frame = 0; frame < m_frameCount && goOn != 0; ++frame)
        MapCels(*layers, kAllLayers, frame, onlyVisible, false, callback, context, false, &goOn, &visited);
}

// Searches.

TRkPtr<CDbElement> CDbRootElem::FindContainerOf(CDbElement* element, const CDbElement* target) {
    // A null element is the caller's error and throws, while a null target simply has no
    // container.
    if (element == nullptr)
        throw EBadParam();
    if (target == nullptr)
        return nullptr;
    TRkPtr<CDbElement> held(element);
    if (held->IsContainer()) {
        // Direct children are tested before any descent, so the parent itself is returned rather
        // than an ancestor further up.
        if (held->IndexOfChild(target) != -1)
            return held;
        TRkPtr<IEnumeration> children = held->EnumerateChildren();
        while (children && children->HasMoreElements()) {
            TRkPtr<CDbElement> child = RkCast<CDbElement>(children->Next());
            if (!child)
                continue;
            if (TRkPtr<CDbElement> found = FindContainerOf(child.Get(), target))
                return found;
        }
    }
    // The mask is looked at outside the container branch, because an element that holds no
    // children can still have one. The owner of a mask counts as its container.
    if (TRkPtr<CDbElement> mask = held->GetMask()) {
        if (mask.Get() == target)
            return held;
        if (TRkPtr<CDbElement> found = FindContainerOf(mask.Get(), target))
            return found;
    }
    return nullptr;
}

TRkPtr<CDbElement> CDbRootElem::FindContainer(const CDbElement* target) const {
    if (target == nullptr)
        return nullptr;
    // The search starts at the layers, so the root itself is never given as the container.
    TRkPtr<IEnumeration> layers = EnumerateLayers(kAllLayers);
    while (layers->HasMoreElements()) {
        TRkPtr<CDbElement> layer = RkCast<CDbElement>(layers->Next());
        if (TRkPtr<CDbElement> found = FindContainerOf(layer.Get(), target))
            return found;
    }
    return nullptr;
}

void CDbRootElem::CollectElementsInRange(CDbElement* element, IVector& result, bool onlySelected, uint8_t* inRange,
                                         const CDbElement* start, const CDbElement* end) {
    if (element == nullptr || inRange == nullptr)
        return;
    TRkPtr<CDbElement> held(element);
    // The start element is included and the end element is not, since both tests come before the
    // append. Among siblings A, B, C, D with start B, end D and the flag at 0, the result is B and
    // C. If start and end are the same element, the second test wins and it is left out. A null
    // bound never matches, as a null element has already returned.
    if (element == start)
        *inRange = 1;
    if (element == end)
        *inRange = 0;
    bool excluded = false;
    // A selected element brings in its whole subtree, because the cleared flag is passed down. The
    // flag is a copy, so siblings are still tested for themselves. An unselected element is left
    // out, but its children and mask are still searched.
    if (onlySelected) {
        if (held->IsSelected())
            onlySelected = false;
        else
            excluded = true;
    }
    if (*inRange == 1 && !excluded)
        result.Append(held);
    if (held->IsContainer()) {
        if (TRkPtr<IVector> children = held->GetChildren()) {
            for (int32_t i = 0; i < children->GetCount(); ++i) {
                TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i));
                CollectElementsInRange(child.Get(), result, onlySelected, inRange, start, end);
            }
        }
    }
    // The mask comes after all the children, and the same range flag runs on through it, so the
    // order is element, children, mask.
    if (TRkPtr<CDbElement> mask = held->GetMask())
        CollectElementsInRange(mask.Get(), result, onlySelected, inRange, start, end);
}

// Instances and hotspots.

namespace {

// Carries the question into the callback and the answer back out, through the context pointer of
// the walk.
struct KindQuery {
    bool buttons;
    bool plain;
    bool animations;
    bool found = false;
    CDbRootElem* root;
    // Descends into a master; the root decides whether it was asked before.
    bool (*askMaster)(CDbRootElem& root, CDbMaster& master, KindQuery& query);
    // Points to the MasterSet of the whole search, which askMaster casts back.
    void* visited;
};

bool KindAsked(const KindQuery& query, int32_t kind) {
    return (query.buttons && kind == CDbAlias::kButton) || (query.plain && kind == CDbAlias::kPlainSymbol) ||
           (query.animations && kind == CDbAlias::kAnimation);
}

TRkPtr<CDbElement> FindInstanceOfKinds(TRkPtr<CDbElement> element, uint8_t* goOn, void* context) {
    auto& query = *static_cast<KindQuery*>(context);
    CDbAlias* instance = dynamic_cast<CDbAlias*>(element.Get());
    if (instance == nullptr)
        return element;
    const int32_t kind = instance->GetKind();
    bool yes = KindAsked(query, kind);
    // A plain symbol that was not asked for may still hold a kind that was, so its master is
    // searched. Masters of buttons and animations are not entered.
    if (!yes && kind == CDbAlias::kPlainSymbol) {
        TRkPtr<CUniqueName> name = instance->GetMasterName();
        if (TRkPtr<CDbMaster> master = query.root->FindMasterByName(name.Get()))
            yes = query.askMaster(*query.root, *master, query);
    }
    // One match settles the question, so the walk is stopped.
    if (yes) {
        query.found = true;
        *goOn = 0;
    }
    return element;
}

struct InstanceCollection {
    IVector* result;
    bool buttons;
    bool plain;
    bool animations;
};

TRkPtr<CDbElement> CollectInstance(TRkPtr<CDbElement> element, uint8_t*, void* context) {
    auto& collection = *static_cast<InstanceCollection*>(context);
    const CDbAlias* instance = dynamic_cast<const CDbAlias*>(element.Get());
    if (instance == nullptr)
        return element;
    // KindAsked reads only the three kind flags, so the other members can stay null.
    const KindQuery kinds{collection.buttons, collection.plain, collection.animations, false, nullptr, nullptr, nullptr};
    // The vector may come from the caller with entries already in it, hence the test for a repeat.
    if (KindAsked(kinds, instance->GetKind()) && !collection.result->Contains(element.Get()))
        collection.result->Append(element);
    return element;
}

TRkPtr<CDbElement> CollectInstanceHotspots(TRkPtr<CDbElement> element, uint8_t*, void* context) {
    // The context is the result vector itself, and repeats are not filtered here.
    if (auto* instance = dynamic_cast<IDbButtonContainer*>(element.Get()))
        instance->GetHotspots(*static_cast<IVector*>(context));
    return element;
}

struct FirstText {
    TRkPtr<CDbElement> found;
};

TRkPtr<CDbElement> FindFirstText(TRkPtr<CDbElement> element, uint8_t* goOn, void* context) {
    if (dynamic_cast<CDbText*>(element.Get()) != nullptr) {
        static_cast<FirstText*>(context)->found = element;
        *goOn = 0;
    }
    return element;
}

TRkPtr<CDbElement> UnbindInstance(TRkPtr<CDbElement> element, uint8_t*, void*) {
    if (auto* instance = dynamic_cast<CDbAlias*>(element.Get()))
        instance->UnbindMaster();
    return element;
}

TRkPtr<CDbElement> InvalidateGroup(TRkPtr<CDbElement> element, uint8_t*, void*) {
    if (auto* group = dynamic_cast<CDbGroup*>(element.Get()))
        group->Invalidate(CDbElement::kInvalidateBoth);
    return element;
}

}  // namespace

bool CDbRootElem::ContainsInstanceOfKinds(bool buttons, bool plain, bool animations) {
    MasterSet visited;
    return ContainsInstanceOfKindsIn(buttons, plain, animations, visited);
}

bool CDbRootElem::ContainsInstanceOfKindsIn(bool buttons, bool plain, bool animations, MasterSet& visited) {
    if (!buttons && !plain && !animations)
        return false;
    // The root enters the set first, so a chain of symbols that leads back to it ends. If A holds
    // B and B holds A, the second request for A finds it in the set and answers false.
    visited.insert(this);
    KindQuery query{buttons, plain, animations, false, this, nullptr, &visited};
    query.askMaster = [](CDbRootElem&, CDbMaster& master, KindQuery& q) {
        auto& seen = *static_cast<MasterSet*>(q.visited);
        // A master met before is either still being searched or has already answered no, as a yes
        // would have ended the search. False is therefore right in both cases.
        if (!seen.insert(&master).second)
            return false;
        return master.ContainsInstanceOfKindsIn(q.buttons, q.plain, q.animations, seen);
    };
    // Masters are left out of the walk: one counts only when an instance leads to it.
    ForEachElement(FindInstanceOfKinds, &query, false);
    return query.found;
}

TRkPtr<IVector> CDbRootElem::CollectInstancesOfKinds(TRkPtr<IVector> vector, bool buttons, bool plain,
                                                     bool animations, bool onlyVisible) {
    // A vector passed in is extended and returned; null starts a new one.
    TRkPtr<IVector> result = vector ? std::move(vector) : CVector::CreateEmpty();
    TRkPtr<IVector> masters = GetMasters();
    // Without masters, or with no kind asked for, the vector goes back as it came.
    if (!masters || masters->IsEmpty() || (!buttons && !plain && !animations))
        return result;
    InstanceCollection collection{result.Get(), buttons, plain, animations};
    ForEachElementAllFrames(CollectInstance, &collection, onlyVisible);
    return result;
}

TRkPtr<IVector> CDbRootElem::CollectAliasesToUpdate(bool includeAnimations, bool onlyVisible) {
    TRkPtr<IVector> all = CollectInstancesOfKinds(nullptr, true, true, includeAnimations, onlyVisible);
    TRkPtr<IVector> result = CVector::Create(all->GetCount(), 1);
    const int32_t count = all->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbAlias> instance = RkCast<CDbAlias>(all->GetAt(i));
        if (!instance)
            continue;
        const int32_t kind = instance->GetKind();
        // Buttons and animations qualify by themselves. A plain symbol qualifies only when its
        // master holds a button, directly or through further plain symbols; an animation inside it
        // does not count, whatever includeAnimations says.
        if (kind == CDbAlias::kButton || kind == CDbAlias::kAnimation) {
            result->Append(instance);
            continue;
        }
        TRkPtr<CUniqueName> name = instance->GetMasterName();
        TRkPtr<CDbMaster> master = FindMasterByName(name.Get());
        if (master && master->ContainsInstanceOfKinds(true, false, false))
            result->Append(instance);
    }
    return result;
}

TRkPtr<IVector> CDbRootElem::CollectHotspots(TRkPtr<IVector> vector, bool web, bool instances, bool onlyVisible) {
    TRkPtr<IVector> result = vector ? std::move(vector) : CVector::CreateEmpty();
    if (web) {
        // Web layers are read in frame 0 alone, and hidden ones are included: onlyVisible applies
        // to the instance walk below, not to this one.
        TRkPtr<IEnumeration> cels = EnumerateCels(kWebLayers, 0, false);
        while (cels->HasMoreElements()) {
            TRkPtr<CDbCel> cel = RkCast<CDbCel>(cels->Next());
            TRkPtr<IVector> elements = cel->GetChildren();
            const int32_t count = elements ? elements->GetCount() : 0;
            for (int32_t i = 0; i < count; ++i) {
                if (TRkPtr<CDbURL> hotspot = RkCast<CDbURL>(elements->GetAt(i)))
                    result->Append(hotspot);
            }
        }
    }
    if (instances)
        ForEachElementAllFrames(CollectInstanceHotspots, result.Get(), onlyVisible);
    return result;
}

TRkPtr<IVector> CDbRootElem::CollectFirstTextPerFrame() {
    TRkPtr<IVector> result = CVector::CreateEmpty();
    for (int32_t frame = 0; frame < m_frameCount; ++frame) {
        FirstText first;
        // Each frame has a go-on flag of its own: a text found in one frame
        // must not end the search of the next.
        uint8_t goOn = 1;
        // Faults are discarded for each frame separately, so a malformed element ends the search
        // of its own frame only. A text found before the fault is kept, because first lives
        // outside the walk.
        RunDiscardingFaults([&] {
            TRkPtr<IEnumeration> cels = EnumerateCels(kNormalLayers, frame, true);
            // MapTree covers a single cel, so the flag must be tested here as well, or a lower cel
            // could overwrite the text found in the topmost one.
            while (goOn == 1 && cels->HasMoreElements()) {
                TRkPtr<CDbCel> cel = RkCast<CDbCel>(cels->Next());
                cel->MapTree(FindFirstText, &goOn, &first);
            }
        });
        // A text in a shared cel can be the first in several frames, but is listed once.
        if (first.found && !result->Contains(first.found.Get()))
            result->Append(first.found);
    }
    return result;
}

void CDbRootElem::UnbindAllInstances() {
    // Masters are included, so instances nested inside symbols are unbound too.
    RunDiscardingFaults([&] { ForEachElement(UnbindInstance, nullptr, true); });
}

// Faults are not discarded here and reach the caller; masters are left out.
void CDbRootElem::InvalidateAllGroups() { ForEachElement(InvalidateGroup, nullptr, false); }

void CDbRootElem::UnionFrameBounds(FRect& rect, int32_t frame, int32_t kind) {
    // Hidden layers do not count. rect is extended, not reset, so the caller must set it
    // beforehand.
    TRkPtr<IEnumeration> cels = EnumerateCelsFiltered(kNormalLayers, true, false, frame, false, false);
    while (cels->HasMoreElements()) {
        TRkPtr<CDbCel> cel = RkCast<CDbCel>(cels->Next());
        FRect bounds = kEmptyFRect;
        cel->GetBounds(kind, bounds);
        UGeom::UnionRect(rect, bounds);
    }
}

FRect CDbRootElem::GetFrameBoundsWithInstances(int32_t frame) {
    FRect rect = kEmptyFRect;
    // std::clamp needs its lower bound not to exceed the upper one, which would be -1 without
    // frames.
    if (m_frameCount < 1)
        return rect;
    // A frame past the end is measured at the last one: 9 in a four-frame document becomes 3.
    UnionFrameBounds(rect, std::clamp(frame, 0, m_frameCount - 1), CDbElement::kEffectBounds);
    TRkPtr<IVector> instances = CollectAliasesToUpdate(true, true);
    const int32_t count = instances->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<IDbButtonContainer> instance = RkCast<IDbButtonContainer>(instances->GetAt(i));
        if (!instance)
            continue;
        FRect bounds = kEmptyFRect;
        // Instances get the frame as it was passed in, without the clamping: for 9 in that
        // document, the cels are measured at 3 but each instance is asked for 9.
        instance->GetFrameBounds(bounds, frame);
        UGeom::UnionRect(rect, bounds);
    }
    return rect;
}
