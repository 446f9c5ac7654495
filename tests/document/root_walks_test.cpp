/*
 * Exercises the walks a document root offers over its layers, cels and elements: enumerations,
 * visitor walks, container search, collecting instances, and per-frame queries. Tests take a fresh
 * root from the shared fixture, which starts with a normal layer 0 below a web layer 1 whose
 * single cel serves all frames. They place fake elements in chosen cels, run one walk and compare
 * the result by object identity, so both order and duplicates count. Visitor walks report into a
 * Visits tally through CountVisit, while enumerations and vectors are flattened by Drain and
 * Entries. Masters take part once they are appended to the root's master list, and instances reach
 * them by unique name.
 */
#include "document/root_elem.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "document/cel_enumeration.h"
#include "document/element_fakes.h"
#include "document/group.h"
#include "document/master_names.h"
#include "document/root_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"

namespace {

// Counts how often the walk met each element, and can stop at one.
struct Visits {
    std::map<const CDbElement*, int> seen;
    // While this stays null, the walk is not stopped at any real element.
    const CDbElement* stopAt = nullptr;
    // Looks the element up without inserting it, so asking about an unvisited element gives 0 and
    // leaves the size of seen unchanged.
    int Of(const CDbElement* element) const {
        const auto found = seen.find(element);
        return found == seen.end() ? 0 : found->second;
    }
};

// The context must point to a Visits, since the cast is unchecked. The count is raised before the
// stop test, so the element that ends the walk is itself counted once.
TRkPtr<CDbElement> CountVisit(TRkPtr<CDbElement> element, uint8_t* goOn, void* context) {
    auto& visits = *static_cast<Visits*>(context);
    ++visits.seen[element.Get()];
    if (element.Get() == visits.stopAt)
        *goOn = 0;
    return element;
}

// Uses the enumeration up: a second call without a Reset gives an empty list. The raw pointers own
// nothing and serve for identity comparison, so the document or the test has to keep the objects
// alive.
std::vector<const IRkObject*> Drain(IEnumeration& enumeration) {
    std::vector<const IRkObject*> items;
    while (enumeration.HasMoreElements())
        items.push_back(enumeration.Next().Get());
    return items;
}

// Keeps a null entry as a null pointer and, unlike Drain, leaves its source as it was. The
// pointers are non-owning here too.
std::vector<const IRkObject*> Entries(const IVector& vector) {
    std::vector<const IRkObject*> items;
    for (int32_t i = 0; i < vector.GetCount(); ++i)
        items.push_back(vector.GetAt(i).Get());
    return items;
}

class WalkTest : public ::testing::Test {
protected:
    TRkPtr<CDbRootElem> NewRoot() { return MakeRoot(m_strings); }
    // Belongs to the fixture, so it outlives the local variables of a test body, including the
    // root that was made with it.
    CRootStrings m_strings;
};

class CelEnumerations : public WalkTest {};

// Bit 1 of the mask picks normal layers and bit 2 the web layer. Mask 3 therefore gives both, in
// an order set by the direction flag, and mask 4 matches no layer and gives an empty enumeration
// rather than an error.
TEST_F(CelEnumerations, TheMaskSelectsLayersAndTheDirectionTheOrder) {
    TRkPtr<CDbRootElem> root = NewRoot();
    const IRkObject* normal = CelOf(*root, 0, 0).Get();
    const IRkObject* web = CelOf(*root, 1, 0).Get();
    const struct {
        int32_t mask;
        bool topFirst;
        std::vector<const IRkObject*> want;
    } kCases[] = {
        {1, false, {normal}}, {2, false, {web}}, {3, false, {normal, web}}, {3, true, {web, normal}}, {4, false, {}}};
    for (const auto& c : kCases) {
        // Folds both inputs into one number for the failure message: mask 3 with topFirst set
        // shows as 31.
        SCOPED_TRACE(c.mask * 10 + c.topFirst);
        TRkPtr<IEnumeration> cels = root->EnumerateCels(c.mask, 0, c.topFirst);
        EXPECT_EQ(Drain(*cels), c.want);
    }
}

// Each filter is tried alone and then all together, on frame 1. With all three on, the visibility
// filter drops normal1, the lock filter drops locked1 and the per-frame filter drops the web cel,
// so nothing is left.
TEST_F(CelEnumerations, FiltersDropHiddenLockedAndSharedLayers) {
    TRkPtr<CDbRootElem> root = NewRoot();
    root->SetFrameCount(2);
    TRkPtr<CDbLayer> locked = CDbLayer::Create(nullptr, 1, 1);
    root->AddLayer(locked);  // normal 0, locked 1, web 2
    // The lock sits on the cel of frame 1 and the hiding below applies to frame 1 as well. Both
    // must match the frame passed to EnumerateCelsFiltered, or the filters would find nothing to
    // drop.
    locked->GetCel(1)->SetLocked(1);
    root->GetLayerAt(0)->SetVisibleInFrame(1, 0);
    const IRkObject* normal1 = CelOf(*root, 0, 1).Get();
    const IRkObject* locked1 = locked->GetCel(1).Get();
    // Fetched through frame 0, yet expected from an enumeration of frame 1, because the shared web
    // layer answers with the same cel for both frames.
    const IRkObject* web = CelOf(*root, 2, 0).Get();
    const struct {
        bool onlyVisible, skipLocked, onlyPerFrame;
        std::vector<const IRkObject*> want;
    } kCases[] = {
        {false, false, false, {normal1, locked1, web}},
        {true, false, false, {locked1, web}},
        {false, true, false, {normal1, web}},
        {false, false, true, {normal1, locked1}},
        {true, true, true, {}},
    };
    for (const auto& c : kCases) {
        TRkPtr<IEnumeration> cels = root->EnumerateCelsFiltered(3, c.onlyVisible, c.skipLocked, 1, false, c.onlyPerFrame);
        EXPECT_EQ(Drain(*cels), c.want);
    }
}

// HasMoreElements may look ahead but must not advance, so two calls in a row still leave the
// bottom cel as the first one returned. NextCel also hands out the layer that holds the cel.
TEST_F(CelEnumerations, AskingTwiceYieldsTheSameCelAndResetStartsOver) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CCelEnumeration> cels = CCelEnumeration::Create(root->GetLayers()->Copy(), 3, false, false, 0, false, false);
    EXPECT_TRUE(cels->HasMoreElements());
    EXPECT_TRUE(cels->HasMoreElements());
    TRkPtr<CDbLayer> layer;
    EXPECT_EQ(cels->NextCel(&layer).Get(), CelOf(*root, 0, 0).Get());
    EXPECT_EQ(layer.Get(), root->GetLayerAt(0).Get());
    // Consumes the web cel, the second and last of the two, so that the following checks run at
    // the end of the enumeration.
    cels->Next();
    EXPECT_FALSE(cels->HasMoreElements());
    // Running past the end raises an error instead of returning null, so callers have to ask
    // HasMoreElements first.
    EXPECT_EQ(CodeOf([&] { cels->Next(); }), ENoSuchElement::kCode);
    EXPECT_TRUE(cels->Reset());
    EXPECT_EQ(cels->Next().Get(), static_cast<IRkObject*>(CelOf(*root, 0, 0).Get()));
}

// The stack is changed after the enumeration is made but before it is read. The added layer must
// not turn up, and the removed bottom layer must still give its cel.
TEST_F(CelEnumerations, AnEnumerationKeepsItsCopyOfTheStack) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<IEnumeration> cels = root->EnumerateCels(3, 0, false);
    const IRkObject* normal = CelOf(*root, 0, 0).Get();
    const IRkObject* web = CelOf(*root, 1, 0).Get();
    root->AddLayer(CDbLayer::Create(nullptr, 1, 1));
    TRkPtr<CDbLayer> first = root->GetLayerAt(0);
    root->RemoveLayer(first.Get());
    EXPECT_EQ(Drain(*cels), (std::vector<const IRkObject*>{normal, web}));
}

// The layer vector holds four entries of which one yields a cel: a normal layer with one frame, a
// shared layer whose cel is missing, an element that is no layer, and a null. Both the enumeration
// and MapCelsOfFrame have to pass over the last three without failing.
TEST_F(CelEnumerations, MissingCelsAndForeignEntriesAreSkipped) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CDbLayer> normal = CDbLayer::Create(nullptr, 1, 1);
    normal->SetFrameCount(1);
    TRkPtr<IVector> layers = CVector::CreateWithObject(normal);
    layers->Append(CDbLayer::Create(nullptr, 2, 0));  // shared, without its cel
    layers->Append(CFakeElement::Create());
    layers->Append(nullptr);
    TRkPtr<CCelEnumeration> cels = CCelEnumeration::Create(layers, 3, false, false, 0, false, false);
    EXPECT_EQ(Drain(*cels), (std::vector<const IRkObject*>{normal->GetCel(0).Get()}));
    Visits visits;
    uint8_t goOn = 1;
    CDbRootElem::MapCelsOfFrame(*layers, 3, 0, false, false, CountVisit, &visits, false, &goOn);
    // The size is compared, not just one count, so a visit to any other object, or to null, would
    // show up as an extra key.
    EXPECT_EQ(visits.seen.size(), 1u);
}

class LayerEnumerations : public WalkTest {};

// The added layer lands between the bottom layer and the web layer, which stays on top. The same
// mask bits as for cels apply: 1 leaves the web layer out and 2 leaves only it.
TEST_F(LayerEnumerations, LayersComeBottomFirstOrTopFirstByKind) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CDbLayer> extra = CDbLayer::Create(nullptr, 1, 1);
    root->AddLayer(extra);
    const IRkObject* bottom = root->GetLayerAt(0).Get();
    const IRkObject* web = root->GetLayerAt(2).Get();
    EXPECT_EQ(Drain(*root->EnumerateLayers(3)), (std::vector<const IRkObject*>{bottom, extra.Get(), web}));
    EXPECT_EQ(Drain(*root->EnumerateLayers(1)), (std::vector<const IRkObject*>{bottom, extra.Get()}));
    EXPECT_EQ(Drain(*root->EnumerateLayersTopDown(3)), (std::vector<const IRkObject*>{web, extra.Get(), bottom}));
    TRkPtr<IEnumeration> webOnly = root->EnumerateLayersTopDown(2);
    EXPECT_EQ(webOnly->Next().Get(), web);
    EXPECT_EQ(CodeOf([&] { webOnly->Next(); }), ENoSuchElement::kCode);
    // Reset also works after Next has already failed at the end.
    webOnly->Reset();
    EXPECT_EQ(webOnly->Next().Get(), web);
}

// Both remaining layers are removed while the topmost one, c, is being handled. The enumeration
// still has to deliver b and then a, although the root holds just c by then.
TEST_F(LayerEnumerations, RemovingLayersWhileEnumeratingTopDownIsSafe) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CDbLayer> a = root->GetLayerAt(0);
    TRkPtr<CDbLayer> b = CDbLayer::Create(nullptr, 1, 1);
    root->InsertLayer(b, 1);
    TRkPtr<CDbLayer> c = root->GetLayerAt(2);
    TRkPtr<IEnumeration> layers = root->EnumerateLayersTopDown(3);
    std::vector<const IRkObject*> seen;
    while (layers->HasMoreElements()) {
        // Held in a smart pointer for the whole step, so the layer stays alive while the root's
        // stack is changed below.
        TRkPtr<IRkObject> layer = layers->Next();
        seen.push_back(layer.Get());
        if (layer.Get() == static_cast<IRkObject*>(c.Get())) {
            root->RemoveLayer(a.Get());
            root->RemoveLayer(b.Get());
        }
    }
    EXPECT_EQ(seen, (std::vector<const IRkObject*>{c.Get(), b.Get(), a.Get()}));
    EXPECT_EQ(root->GetLayerCount(), 1);
}

class ElementWalks : public WalkTest {};

// ForEachElement goes frame by frame, so an element in the shared web cel is met once for each of
// the two frames. ForEachElementAllFrames meets that cel once in total. An element in a per-frame
// cel counts 1 in both walks.
TEST_F(ElementWalks, ASharedCelIsSeenOncePerFrameOrOnceInAll) {
    TRkPtr<CDbRootElem> root = NewRoot();
    root->SetFrameCount(2);
    TRkPtr<CFakeElement> onWeb = CFakeElement::Create();
    TRkPtr<CFakeElement> inFrame1 = CFakeElement::Create();
    Put(*CelOf(*root, 1, 0), onWeb);
    Put(*CelOf(*root, 0, 1), inFrame1);

    Visits each;
    root->ForEachElement(CountVisit, &each, false);
    EXPECT_EQ(each.Of(onWeb.Get()), 2);
    EXPECT_EQ(each.Of(inFrame1.Get()), 1);
    // The cels are passed to the visitor as elements in their own right, not only what they hold.
    EXPECT_EQ(each.Of(CelOf(*root, 0, 0).Get()), 1);

    Visits all;
    root->ForEachElementAllFrames(CountVisit, &all, false);
    EXPECT_EQ(all.Of(onWeb.Get()), 1);
    EXPECT_EQ(all.Of(inFrame1.Get()), 1);
}

// Covers two ways for one element to be reachable twice within a frame: two layers holding the
// same cel object, and two separate cels holding the same element vector. Skipping repeated cels
// alone would handle the first way but still count the element of the second way twice.
TEST_F(ElementWalks, ACelHeldTwiceIsWalkedOncePerFrame) {
    TRkPtr<CDbRootElem> root = NewRoot();
    root->SetFrameCount(2);
    TRkPtr<CFakeElement> element = CFakeElement::Create();
    Put(*CelOf(*root, 0, 0), element);
    // The clone refers to the very cels of layer 0, so the element in frame 0 is now reachable
    // through two layers.
    root->AddLayer(root->GetLayerAt(0)->CloneSharingCels());
    // And a cel of its own that shares the element vector of another.
    TRkPtr<CFakeElement> shared = CFakeElement::Create();
    Put(*CelOf(*root, 0, 1), shared);
    TRkPtr<CDbLayer> sharer = CDbLayer::Create(nullptr, 1, 1);
    root->AddLayer(sharer);
    // Here the cels differ and just their element vector is the same, so comparing cel pointers
    // would not reveal the repeat.
    sharer->GetCel(1)->ShareElementsWith(CelOf(*root, 0, 1).Get());

    Visits each;
    root->ForEachElement(CountVisit, &each, false);
    EXPECT_EQ(each.Of(element.Get()), 1);
    EXPECT_EQ(each.Of(shared.Get()), 1);
    Visits all;
    root->ForEachElementAllFrames(CountVisit, &all, false);
    EXPECT_EQ(all.Of(element.Get()), 1);
    EXPECT_EQ(all.Of(shared.Get()), 1);
}

// With the visible-only flag set, the all-frames walk takes the shared cel if its layer shows in
// at least one frame. Hidden in frame 0 and shown in frame 1 gives 1, shown in both still gives 1
// and not 2, and hidden in both gives 0.
TEST_F(ElementWalks, ASharedLayerCountsWhereverItIsVisible) {
    TRkPtr<CDbRootElem> root = NewRoot();
    root->SetFrameCount(2);
    TRkPtr<CFakeElement> onWeb = CFakeElement::Create();
    Put(*CelOf(*root, 1, 0), onWeb);
    TRkPtr<CDbLayer> web = root->GetLayerAt(1);
    const struct { uint8_t frame0, frame1; int want; } kCases[] = {{0, 1, 1}, {1, 0, 1}, {0, 0, 0}, {1, 1, 1}};
    for (const auto& c : kCases) {
        web->SetVisibleInFrame(0, c.frame0);
        web->SetVisibleInFrame(1, c.frame1);
        Visits visible;
        root->ForEachElementAllFrames(CountVisit, &visible, true);
        EXPECT_EQ(visible.Of(onWeb.Get()), c.want) << int(c.frame0) << int(c.frame1);
    }
}

// The last argument of ForEachElement decides whether the masters follow the root's own layers. A
// stop among the root's own elements ends everything, masters included, whereas a stop inside a
// master leaves the other masters to be walked.
TEST_F(ElementWalks, MastersAreWalkedOnlyWhenAskedAndNotAfterAStop) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CFakeElement> own = CFakeElement::Create();
    Put(*CelOf(*root, 0, 0), own);
    TRkPtr<CDbMaster> first = MakeMaster(*root, NewUniqueName(), 0);
    TRkPtr<CDbMaster> second = MakeMaster(*root, NewUniqueName(), 0);
    TRkPtr<CFakeElement> inFirst = CFakeElement::Create();
    TRkPtr<CFakeElement> inSecond = CFakeElement::Create();
    Put(*CelOf(*first, 0, 0), inFirst);
    Put(*CelOf(*second, 0, 0), inSecond);
    root->GetMasters()->Append(first);
    root->GetMasters()->Append(second);

    Visits without;
    root->ForEachElement(CountVisit, &without, false);
    EXPECT_EQ(without.Of(inFirst.Get()), 0);

    // A stop inside one master ends only that master's walk.
    Visits with;
    with.stopAt = inFirst.Get();
    root->ForEachElement(CountVisit, &with, true);
    EXPECT_EQ(with.Of(own.Get()), 1);
    EXPECT_EQ(with.Of(inFirst.Get()), 1);
    EXPECT_EQ(with.Of(inSecond.Get()), 1);

    Visits stopped;
    stopped.stopAt = own.Get();
    root->ForEachElement(CountVisit, &stopped, true);
    EXPECT_EQ(stopped.Of(inFirst.Get()), 0);
    EXPECT_EQ(stopped.Of(inSecond.Get()), 0);
    // The web cel lies above the layer in which the walk stopped, so it is not reached either.
    EXPECT_EQ(stopped.Of(CelOf(*root, 1, 0).Get()), 0);
}

class ContainerSearch : public WalkTest {};

// The container is whatever holds the target directly: a layer for a cel, a cel or group for an
// element, and the masked element for its mask. The search must descend through groups and masks
// to get there, and a target it doesn't find gives null, not an error.
TEST_F(ContainerSearch, FindsTheCelTheLayerOrTheMaskedElement) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CFakeElement> group = CFakeElement::CreateContainer();
    TRkPtr<CFakeElement> inner = CFakeElement::Create();
    group->GetChildren()->Append(inner);
    TRkPtr<CFakeElement> masked = CFakeElement::Create();
    TRkPtr<CFakeElement> mask = CFakeElement::Create();
    masked->SetMask(mask, CDbElement::kMaskActive, false);
    TRkPtr<CFakeElement> innerMask = CFakeElement::Create();
    // Puts a mask on an element inside a group, so finding it takes a step through the cel, the
    // group and the group's child.
    inner->SetMask(innerMask, CDbElement::kMaskActive, false);
    TRkPtr<CDbCel> cel = CelOf(*root, 0, 0);
    Put(*cel, group);
    Put(*cel, masked);
    TRkPtr<CFakeElement> absent = CFakeElement::Create();

    const struct { const CDbElement* target; const CDbElement* want; const char* why; } kCases[] = {
        {group.Get(), cel.Get(), "held by a cel"},
        {inner.Get(), group.Get(), "held by a group"},
        {cel.Get(), root->GetLayerAt(0).Get(), "a cel's container is its layer"},
        {mask.Get(), masked.Get(), "a mask's container is the masked element"},
        {innerMask.Get(), inner.Get(), "a mask deeper down"},
        {absent.Get(), nullptr, "nowhere in the document"},
        {nullptr, nullptr, "null"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(root->FindContainer(c.target).Get(), c.want);
    }
    // A null starting point is a caller's error and raises EBadParam, in contrast to a null
    // target, which is simply not found.
    EXPECT_EQ(CodeOf([&] { CDbRootElem::FindContainerOf(nullptr, inner.Get()); }), EBadParam::kCode);
    // Elements without a mask are passed over, and a null target finds nothing.
    EXPECT_FALSE(CDbRootElem::FindContainerOf(group.Get(), nullptr));
}

// Elements are visited parent first, then children, then the parent's mask, which numbers this
// tree top 1, a 2, a1 3, aMask 4, b 5. The inRange flag carries the state of the walk: it is
// switched on at the start element and off at the end element.
TEST_F(ContainerSearch, ElementsInRangeComeDepthFirstWithMasksAfterChildren) {
    TRkPtr<CFakeElement> top = CFakeElement::CreateContainer(1);
    TRkPtr<CFakeElement> a = CFakeElement::CreateContainer(2);
    TRkPtr<CFakeElement> a1 = CFakeElement::Create({}, 3);
    TRkPtr<CFakeElement> aMask = CFakeElement::Create({}, 4);
    TRkPtr<CFakeElement> b = CFakeElement::Create({}, 5);
    a->GetChildren()->Append(a1);
    a->SetMask(aMask, 0, false);
    top->GetChildren()->Append(a);
    top->GetChildren()->Append(b);
    const IRkObject* all[] = {top.Get(), a.Get(), a1.Get(), aMask.Get(), b.Get()};

    const struct {
        bool onlySelected;
        const CDbElement* start;
        const CDbElement* end;
        // Initial state of the flag. With no start element nothing can switch it on, so 0 gives an
        // empty result and 1 gives the whole tree.
        uint8_t inRange;
        std::vector<const IRkObject*> want;
    } kCases[] = {
        {false, nullptr, nullptr, 1, {all[0], all[1], all[2], all[3], all[4]}},
        {false, nullptr, nullptr, 0, {}},
        {false, a1.Get(), b.Get(), 0, {all[2], all[3]}},
        {true, nullptr, nullptr, 1, {all[1], all[2], all[3]}},
    };
    // Matters just to the case with onlySelected set. Selecting a brings in its child and its mask
    // as well, though neither is selected itself, while top and b stay out.
    a->Select();
    for (const auto& c : kCases) {
        TRkPtr<IVector> result = CVector::CreateEmpty();
        // A fresh copy per case, since the call receives a pointer to the flag and can change it.
        uint8_t inRange = c.inRange;
        CDbRootElem::CollectElementsInRange(top.Get(), *result, c.onlySelected, &inRange, c.start, c.end);
        EXPECT_EQ(Entries(*result), c.want);
    }
}

class InstanceCollections : public WalkTest {
protected:
    // A master of the root holding the given instances in its frame 0.
    TRkPtr<CDbMaster> AddMaster(CDbRootElem& root, std::vector<TRkPtr<CFakeAlias>> instances) {
        // The new master is found by the root's walks only after the Append below, so that call is
        // part of the setup and not a formality.
        TRkPtr<CDbMaster> master = MakeMaster(root, NewUniqueName(), 0);
        for (auto& instance : instances)
            Put(*CelOf(*master, 0, 0), instance);
        root.GetMasters()->Append(master);
        return master;
    }
};

// The root holds a plain instance of middle, which holds a plain instance of withButton, which
// holds the button. Asking for buttons must therefore follow two levels of masters before it finds
// one. Asking for no kind at all gives false even though instances exist.
TEST_F(InstanceCollections, KindsAreFoundDirectlyAndThroughPlainInstances) {
    TRkPtr<CDbRootElem> root = NewRoot();
    EXPECT_FALSE(root->ContainsInstanceOfKinds(true, true, true));
    TRkPtr<CDbMaster> withButton = AddMaster(*root, {CFakeAlias::Create(CDbAlias::kButton)});
    TRkPtr<CDbMaster> middle = AddMaster(*root, {CFakeAlias::Create(0, withButton->GetUniqueName())});
    Put(*CelOf(*root, 0, 0), CFakeAlias::Create(0, middle->GetUniqueName()));
    Put(*CelOf(*root, 0, 0), CFakeAlias::Create(CDbAlias::kAnimation));

    const struct { bool buttons, plain, animations, want; } kCases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
        {false, false, true, true}};
    for (const auto& c : kCases)
        EXPECT_EQ(root->ContainsInstanceOfKinds(c.buttons, c.plain, c.animations), c.want);
    // Asking a master looks at what that master leads to. The animation sits in the root, outside
    // middle, and so is not found.
    EXPECT_FALSE(middle->ContainsInstanceOfKinds(false, false, true));
}

// Builds two loops: a holds b while b holds a, and a holds itself. No button exists anywhere, so a
// search cannot end early by finding one. It has to notice masters it has already entered, or it
// would recurse without end.
TEST_F(InstanceCollections, AMasterHoldingItselfEnds) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CDbMaster> a = AddMaster(*root, {});
    TRkPtr<CDbMaster> b = AddMaster(*root, {CFakeAlias::Create(0, a->GetUniqueName())});
    Put(*CelOf(*a, 0, 0), CFakeAlias::Create(0, b->GetUniqueName()));
    Put(*CelOf(*a, 0, 0), CFakeAlias::Create(0, a->GetUniqueName()));
    Put(*CelOf(*root, 0, 0), CFakeAlias::Create(0, a->GetUniqueName()));
    EXPECT_FALSE(root->ContainsInstanceOfKinds(true, false, false));
    EXPECT_FALSE(a->ContainsInstanceOfKinds(true, false, true));
    EXPECT_TRUE(root->CollectAliasesToUpdate(true, false)->IsEmpty());
}

// With an empty master list the collection returns the very vector it was given, even though the
// root does hold a button of an asked kind.
TEST_F(InstanceCollections, WithoutMastersTheGivenVectorComesBackUntouched) {
    TRkPtr<CDbRootElem> root = NewRoot();
    Put(*CelOf(*root, 0, 0), CFakeAlias::Create(CDbAlias::kButton));
    TRkPtr<IVector> given = CVector::CreateWithObject(CFakeElement::Create());
    TRkPtr<IVector> result = root->CollectInstancesOfKinds(given, true, true, true, false);
    EXPECT_EQ(result.Get(), given.Get());
    EXPECT_EQ(result->GetCount(), 1);
}

// The result starts with the vector passed in and gains just the instances not yet in it. Plain is
// already there and stays single, and button is added once although its shared cel belongs to both
// frames. A null vector makes the call start a new one.
TEST_F(InstanceCollections, InstancesOfTheAskedKindsAreCollectedOnce) {
    TRkPtr<CDbRootElem> root = NewRoot();
    root->SetFrameCount(2);
    // The master is empty and unrelated to the instances. It is needed because collecting does
    // nothing while the root has no masters.
    AddMaster(*root, {});
    TRkPtr<CFakeAlias> button = CFakeAlias::Create(CDbAlias::kButton);
    TRkPtr<CFakeAlias> plain = CFakeAlias::Create(0);
    TRkPtr<CFakeAlias> animation = CFakeAlias::Create(CDbAlias::kAnimation);
    Put(*CelOf(*root, 1, 0), button);  // the shared web cel
    Put(*CelOf(*root, 0, 0), plain);
    Put(*CelOf(*root, 0, 1), animation);
    TRkPtr<IVector> given = CVector::CreateWithObject(plain);
    TRkPtr<IVector> found = root->CollectInstancesOfKinds(given, true, true, false, false);
    EXPECT_EQ(Entries(*found), (std::vector<const IRkObject*>{plain.Get(), button.Get()}));
    EXPECT_EQ(Entries(*root->CollectInstancesOfKinds(nullptr, false, false, true, false)),
              (std::vector<const IRkObject*>{animation.Get()}));
}

// Buttons are always taken, animations only if the first flag is set, and a plain instance only if
// its master leads to a button at some depth. So keptTwoDown qualifies through nests and button,
// while left does not, as plainOnly holds just a plain instance and an animation.
TEST_F(InstanceCollections, AliasesToUpdateAreButtonsAnimationsAndPlainOnesHoldingButtons) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CDbMaster> button = AddMaster(*root, {CFakeAlias::Create(CDbAlias::kButton)});
    TRkPtr<CDbMaster> nests = AddMaster(*root, {CFakeAlias::Create(0, button->GetUniqueName())});
    TRkPtr<CDbMaster> plainOnly = AddMaster(*root, {CFakeAlias::Create(0), CFakeAlias::Create(CDbAlias::kAnimation)});
    TRkPtr<CFakeAlias> keptTwoDown = CFakeAlias::Create(0, nests->GetUniqueName());
    TRkPtr<CFakeAlias> left = CFakeAlias::Create(0, plainOnly->GetUniqueName());
    // Carries a name that belongs to no master in the list, so the lookup finds nothing and the
    // instance is left out without an error.
    TRkPtr<CFakeAlias> unbound = CFakeAlias::Create(0, NewUniqueName());
    TRkPtr<CFakeAlias> direct = CFakeAlias::Create(CDbAlias::kButton);
    TRkPtr<CFakeAlias> animated = CFakeAlias::Create(CDbAlias::kAnimation);
    for (const auto& instance : {keptTwoDown, left, unbound, direct, animated})
        Put(*CelOf(*root, 0, 0), instance);
    // A cel lists its top element first.
    EXPECT_EQ(Entries(*root->CollectAliasesToUpdate(true, false)),
              (std::vector<const IRkObject*>{keptTwoDown.Get(), direct.Get(), animated.Get()}));
    EXPECT_EQ(Entries(*root->CollectAliasesToUpdate(false, false)),
              (std::vector<const IRkObject*>{keptTwoDown.Get(), direct.Get()}));
}

// The second argument switches on the hotspots of the web cel and the third those supplied by
// instances. A hotspot placed straight on a normal layer is in neither group, and the plain
// element in the web cel is passed over.
TEST_F(InstanceCollections, HotspotsComeFromTheWebCelThenFromInstances) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CFakeHotspot> web = CFakeHotspot::Create();
    Put(*CelOf(*root, 1, 0), web);
    Put(*CelOf(*root, 1, 0), CFakeElement::Create());
    TRkPtr<CFakeHotspot> normalLayerHotspot = CFakeHotspot::Create();
    Put(*CelOf(*root, 0, 0), normalLayerHotspot);
    TRkPtr<CFakeAlias> instance = CFakeAlias::Create(CDbAlias::kButton);
    TRkPtr<CFakeHotspot> placed = CFakeHotspot::Create();
    instance->hotspots.push_back(placed);
    Put(*CelOf(*root, 0, 0), instance);

    EXPECT_EQ(Entries(*root->CollectHotspots(nullptr, true, false, false)), (std::vector<const IRkObject*>{web.Get()}));
    EXPECT_EQ(Entries(*root->CollectHotspots(nullptr, true, true, false)),
              (std::vector<const IRkObject*>{web.Get(), placed.Get()}));
    EXPECT_TRUE(root->CollectHotspots(nullptr, false, false, false)->IsEmpty());
}

// The fakes count the calls, so a value of 1 proves both that each instance was reached and that
// it was not unbound twice.
TEST_F(InstanceCollections, UnbindingReachesTheMastersInstancesToo) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CFakeAlias> inMaster = CFakeAlias::Create(0);
    AddMaster(*root, {inMaster});
    TRkPtr<CFakeAlias> own = CFakeAlias::Create(0);
    Put(*CelOf(*root, 0, 0), own);
    root->UnbindAllInstances();
    EXPECT_EQ(own->unbound, 1);
    EXPECT_EQ(inMaster->unbound, 1);
}

class FrameQueries : public WalkTest {};

// Each frame contributes at most one text, the topmost of its normal layer. Frame 0 gives t0 and
// hides t0below, frame 1 gives t1, and frame 2 has no text and adds no entry, not even a null.
TEST_F(FrameQueries, TheFirstTextIsTakenInEveryFrame) {
    TRkPtr<CDbRootElem> root = NewRoot();
    root->SetFrameCount(3);
    TRkPtr<CFakeText> t0 = CFakeText::Create();
    TRkPtr<CFakeText> t0below = CFakeText::Create();
    TRkPtr<CFakeText> t1 = CFakeText::Create();
    Put(*CelOf(*root, 0, 0), t0);
    Put(*CelOf(*root, 0, 0), t0below);
    Put(*CelOf(*root, 0, 1), t1);
    Put(*CelOf(*root, 1, 0), CFakeText::Create());  // the web layer is not asked
    EXPECT_EQ(Entries(*root->CollectFirstTextPerFrame()), (std::vector<const IRkObject*>{t0.Get(), t1.Get()}));
}

// The union of {10, 10, 20, 20} from the cel and {30, 5, 40, 15} from the instance is {10, 5, 40,
// 20}. The web element lies at -50, so the left and top edges would reveal it if web cels were
// included.
TEST_F(FrameQueries, FrameBoundsUniteVisibleNormalCelsAndInstances) {
    TRkPtr<CDbRootElem> root = NewRoot();
    root->SetFrameCount(2);
    TRkPtr<CDbMaster> master = MakeMaster(*root, NewUniqueName(), 0);
    root->GetMasters()->Append(master);
    TRkPtr<CFakeElement> inFrame1 = CFakeElement::Create({10, 10, 20, 20});
    inFrame1->drawable = true;
    Put(*CelOf(*root, 0, 1), inFrame1);
    TRkPtr<CFakeElement> onWeb = CFakeElement::Create({-50, -50, 0, 0});
    onWeb->drawable = true;
    Put(*CelOf(*root, 1, 0), onWeb);
    TRkPtr<CFakeAlias> button = CFakeAlias::Create(CDbAlias::kButton);
    button->frameBounds = {30, 5, 40, 15};
    // The button lies in frame 0 while the cels are taken from frame 1, so instances count
    // whichever frame holds them.
    Put(*CelOf(*root, 0, 0), button);

    const FRect got = root->GetFrameBoundsWithInstances(7);
    // Frame 7 is clamped to 1 for the cels; the instance is asked for 7.
    EXPECT_EQ(got.left, 10.0f);
    EXPECT_EQ(got.top, 5.0f);
    EXPECT_EQ(got.right, 40.0f);
    EXPECT_EQ(got.bottom, 20.0f);
    EXPECT_EQ(button->askedFrames, (std::vector<int32_t>{7}));

    // Starts from the empty rectangle. A hidden layer must leave it as it is, as the union would
    // otherwise pull in the element of frame 1.
    FRect hidden = kEmptyFRect;
    root->GetLayerAt(0)->SetVisibleInFrame(1, 0);
    root->UnionFrameBounds(hidden, 1, CDbElement::kEffectBounds);
    EXPECT_EQ(hidden.left, kEmptyFRect.left);

    // Without frames there is no valid index to clamp to, and the answer is the empty rectangle.
    root->SetFrameCount(0);
    const FRect none = root->GetFrameBoundsWithInstances(0);
    EXPECT_EQ(none.left, kEmptyFRect.left);
    EXPECT_EQ(none.right, kEmptyFRect.right);
}

class GroupInvalidation : public WalkTest {
protected:
    // A group over one sized child, with its masked rendering cached for
    // frame 0.
    static TRkPtr<CDbGroup> CachedGroup() {
        TRkPtr<CDbGroup> group = CDbGroup::Create();
        TRkPtr<CFakeElement> child = CFakeElement::Create({0, 0, 4, 4});
        child->drawable = true;
        group->InsertChildAt(child, CDbElement::kAppendIndex);
        // Called for its side effect: rendering frame 0 fills the cache and sets the render key to
        // 0, which the test needs before it can see them dropped.
        group->GetMaskedImage(nullptr, 0, false);
        return group;
    }
};

// Invalidation has to descend into nested groups, as inner is reachable only through outer. It
// clears the cached image and resets the render key to kAnyFrame, so the key no longer names frame
// 0.
TEST_F(GroupInvalidation, EveryGroupOfTheDocumentDropsItsRenderings) {
    TRkPtr<CDbRootElem> root = NewRoot();
    TRkPtr<CDbGroup> outer = CachedGroup();
    TRkPtr<CDbGroup> inner = CachedGroup();
    outer->InsertChildAt(inner, CDbElement::kAppendIndex);
    Put(*CelOf(*root, 0, 0), outer);
    TRkPtr<CDbMaster> master = MakeMaster(*root, NewUniqueName(), 0);
    TRkPtr<CDbGroup> inMaster = CachedGroup();
    Put(*CelOf(*master, 0, 0), inMaster);
    root->GetMasters()->Append(master);
    // These preconditions are checked after the groups are nested and placed, since a cache
    // already lost during setup would make the later checks pass without proving anything.
    ASSERT_TRUE(outer->GetMaskedImageCache());
    ASSERT_TRUE(inner->GetMaskedImageCache());
    ASSERT_EQ(inner->GetRenderKey(), 0);

    root->InvalidateAllGroups();
    EXPECT_FALSE(outer->GetMaskedImageCache());
    EXPECT_FALSE(inner->GetMaskedImageCache());
    EXPECT_EQ(inner->GetRenderKey(), CDbElement::kAnyFrame);
    // Masters are not part of the walk.
    EXPECT_TRUE(inMaster->GetMaskedImageCache());
}

class MasterNames : public WalkTest {};

// A number at the end of a taken candidate is replaced, not extended: "Symbol 1" is reduced to
// "Symbol", and as "Symbol" and "Symbol 1" both exist, the result is "Symbol 2". "Button" becomes
// "Button 1", and a free name stays as it is.
TEST_F(MasterNames, ACandidateIsNumberedPastTheMastersNames) {
    TRkPtr<CDbRootElem> root = NewRoot();
    for (const char16_t* name : {u"Symbol", u"Symbol 1", u"Button"}) {
        TRkPtr<CDbMaster> master = MakeMaster(*root, NewUniqueName(), 0, CRkString::FromLiteral(name));
        root->GetMasters()->Append(master);
    }
    TRkPtr<CDbMaster> nested = RkCast<CDbMaster>(root->GetMasters()->GetAt(0));
    const struct { const char16_t* candidate; const char16_t* want; } kCases[] = {
        {u"Symbol", u"Symbol 2"}, {u"Symbol 1", u"Symbol 2"}, {u"Button", u"Button 1"}, {u"Other", u"Other"}};
    for (const auto& c : kCases) {
        TRkPtr<CRkString> candidate = CRkString::FromLiteral(c.candidate);
        TRkPtr<CRkString> got = UElementName::MakeUniqueInContainer(candidate, root.Get());
        EXPECT_EQ(got->View(), std::u16string_view(c.want));
        // A master asks the document-wide list through its owner root.
        EXPECT_EQ(UElementName::MakeUniqueInContainer(candidate, nested.Get())->View(), std::u16string_view(c.want));
    }
    TRkPtr<CRkString> free = CRkString::FromLiteral(u"Other");
    // Pointers are compared here: a free name comes back as the same string object, not a copy.
    // The same holds for a null container, where there are no names to collide with.
    EXPECT_EQ(UElementName::MakeUniqueInContainer(free, root.Get()).Get(), free.Get());
    EXPECT_EQ(UElementName::MakeUniqueInContainer(free, nullptr).Get(), free.Get());
}

}  // namespace
