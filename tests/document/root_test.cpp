/*
 * Tests a document root from creation through layer edits, id registration, copying, resource
 * sharing, master lookup and frame counting. Tests usually start from MakeRoot, which makes the
 * fixture's string table current only while the root is being created. Ids are handed out from 1
 * in registration order, and the two layers a new root starts with take none, so the expected ids
 * follow from the earlier calls in each test. Refusals are checked by error code through CodeOf,
 * often followed by a check of what the root still holds. Objects are compared by address where
 * sharing and copying have to be told apart.
 */
#include "document/root_elem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "document/look/base_look.h"
#include "document/look/look_dict.h"
#include "document/look/pattern.h"
#include "document/look/texture.h"
#include "document/current_document.h"
#include "document/element_fakes.h"
#include "document/root_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"

namespace {

// A null string becomes a visible marker, so a missing name fails a comparison with readable
// output instead of being dereferenced. The length is passed explicitly, so the text does not
// depend on a terminator.
std::u16string TextOf(const TRkPtr<CRkString>& text) {
    return text ? std::u16string(text->GetText(), size_t(text->GetLength())) : u"<null>";
}

std::u16string LayerName(const CDbRootElem& root, int32_t index) { return TextOf(root.GetLayerAt(index)->GetName()); }

// The C locale's date form, mm/dd/yy, written out by hand.
std::u16string HandDate(std::time_t when) {
    // localtime_r fills this caller-owned struct, where localtime would return shared static
    // storage.
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and the % 100. For 5 March 2024
    // the fields are 2, 5 and 124, which gives 03/05/24.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
    // Digits and slashes are ASCII, so widening each char to char16_t yields the same text.
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

class RootTest : public ::testing::Test {
protected:
    // The engine dictionaries are static state that a new root reads. Clearing them after each
    // test keeps one test's patterns and textures out of the next, even when an ASSERT ends a test
    // early.
    void TearDown() override { UDbEngine::SetDocDicts(nullptr, nullptr); }
    CRootStrings m_strings;
};

class RootCreation : public RootTest {};

TEST_F(RootCreation, ANewRootHasANormalAndAWebLayerOverOneFrame) {
    // The clock is read on both sides of the creation because the date may change in between. The
    // stored date then equals one of the two.
    const std::time_t before = std::time(nullptr);
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    const std::time_t after = std::time(nullptr);

    ASSERT_EQ(root->GetLayerCount(), 2);
    TRkPtr<CDbLayer> normal = root->GetLayerAt(0);
    TRkPtr<CDbLayer> web = root->GetLayerAt(1);
    EXPECT_EQ(normal->GetKind(), 1);
    EXPECT_TRUE(normal->IsCelPerFrame());
    EXPECT_EQ(web->GetKind(), 2);
    EXPECT_FALSE(web->IsCelPerFrame());
    EXPECT_EQ(LayerName(*root, 0), u"Layer 1");
    EXPECT_EQ(LayerName(*root, 1), u"Web Layer");
    EXPECT_EQ(root->GetFrameCount(), 1);
    EXPECT_EQ(normal->GetFrameCount(), 1);
    EXPECT_EQ(web->GetFrameCount(), 1);
    EXPECT_EQ(normal->GetCelCount(), 1);
    EXPECT_EQ(web->GetCelCount(), 1);
    EXPECT_TRUE(root->GetMasters()->IsEmpty());
    // Init registers no ids.
    EXPECT_EQ(root->GetNextElementId(), 1u);
    // Zero is the id of an element no root has registered, so the counter can stand at 1 while
    // both layers are already in the stack.
    EXPECT_EQ(normal->GetId(), 0u);

    TRkPtr<CRkDict> metadata = root->GetMetadata();
    ASSERT_EQ(metadata->GetCount(), 2);
    EXPECT_EQ(TextOf(metadata->GetStringByName(u"Software")), u"Test Editor 1.0");
    const std::u16string created = TextOf(metadata->GetStringByName(u"CreationTime"));
    EXPECT_TRUE(created == HandDate(before) || created == HandDate(after)) << std::string(created.begin(), created.end());

    FPoint origin{}, spacing{};
    // Starting from 1 makes the later check for 0 prove that GetGrid wrote the colour.
    uint32_t colour = 1;
    root->GetGrid(&origin, &spacing, &colour);
    EXPECT_EQ(spacing.x, 36.0f);
    EXPECT_EQ(spacing.y, 36.0f);
    EXPECT_EQ(origin.x, 0.0f);
    EXPECT_EQ(colour, 0u);
    EXPECT_EQ(root->GetReaderValues().urlLibraryWord, 1u);
    EXPECT_EQ(root->GetCanvasColor(), 0xFFFFFFFFu);
    EXPECT_EQ(root->GetCanvasRect().right, 100.0f);
    // Id 0 belongs to the name object GetUniqueName(0) returns, which stands for no name. A new
    // root must get a name of its own.
    EXPECT_NE(CUniqueName::GetId(root->GetRootUniqueName().Get()), 0u);
    // The pattern and texture libraries are not among these: they start from the engine's
    // dictionaries when those are set, as the RootSharing tests show.
    for (const auto& library : {root->GetBrushLibrary(), root->GetFillLibrary(), root->GetEffectLibrary(),
                                root->GetGradientLibrary()})
        EXPECT_EQ(library->GetCount(), 0);
}

// A dictionary passed in is adopted, not copied, and neither Software nor CreationTime is written
// into it. The caller therefore goes on sharing it with the root.
TEST_F(RootCreation, AGivenMetadataDictionaryIsKeptItself) {
    TRkPtr<CRkDict> given = CRkDict::Create();
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings, given);
    EXPECT_EQ(root->GetMetadata().Get(), given.Get());
    EXPECT_EQ(given->GetCount(), 0);
}

TEST_F(RootCreation, StringsMissingFromTheTableGiveItsFallbackText) {
    CRkResourceModule empty;
    // MakeRoot would make m_strings current for the creation, so this root is created directly
    // while the empty table is in force.
    CRkResourceModuleScope scope(empty);
    const FRect canvas = {0, 0, 1, 1};
    const DbResolution resolution{72.0f, 0};
    TRkPtr<CDbRootElem> root = CDbRootElem::Create(&canvas, &resolution, nullptr, 0);
    EXPECT_EQ(LayerName(*root, 0), u"RESOURCES NOT USED FOR ENGINE");
    EXPECT_EQ(LayerName(*root, 1), u"RESOURCES NOT USED FOR ENGINE");
    EXPECT_EQ(TextOf(root->GetMetadata()->GetStringByName(u"Software")), u"RESOURCES NOT USED FOR ENGINE");
}

TEST_F(RootCreation, NullCanvasOrResolutionIsABadParameter) {
    const FRect canvas = {0, 0, 1, 1};
    const DbResolution resolution{150.0f, 1};
    EXPECT_EQ(CodeOf([&] { CDbRootElem::Create(nullptr, &resolution, nullptr, 0); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { CDbRootElem::Create(&canvas, nullptr, nullptr, 0); }), EBadParam::kCode);
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    // Init is run again on a finished root because a throwing Create leaves no object to inspect.
    EXPECT_EQ(CodeOf([&] { root->Init(&canvas, nullptr, nullptr, 0); }), EBadParam::kCode);
    // The canvas was taken before the resolution failed.
    EXPECT_EQ(root->GetCanvasRect().right, 1.0f);
    // MakeRoot's 72 is still there although the canvas has already changed from 100 wide to 1. A
    // failed Init is not rolled back, so the order in which it takes its parameters is visible to
    // callers.
    EXPECT_EQ(root->GetResolution().value, 72.0f);
}

class RootAccessors : public RootTest {};

TEST_F(RootAccessors, OnionSkinCountsAreNeverNegative) {
    // Each side is clamped separately: -3 and 2 become 0 and 2. The last case is INT32_MIN,
    // written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    constexpr struct { int32_t before, after, wantBefore, wantAfter; } kCases[] = {
        {-3, 2, 0, 2}, {0, 0, 0, 0}, {4, -1, 4, 0}, {-2147483647 - 1, 7, 0, 7}};
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    for (const auto& c : kCases) {
        root->SetOnionSkinRange(c.before, c.after);
        EXPECT_EQ(root->GetOnionSkinBefore(), c.wantBefore);
        EXPECT_EQ(root->GetOnionSkinAfter(), c.wantAfter);
    }
}

TEST_F(RootAccessors, GuideListsHaveTwoSlots) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CRkDict> first = CRkDict::Create();
    TRkPtr<CRkDict> second = CRkDict::Create();
    root->SetGuideList(0, first);
    root->SetGuideList(1, second);
    // A slot outside 0 and 1 is ignored without an error, and reading such a slot below gives
    // null.
    root->SetGuideList(2, first);
    EXPECT_EQ(root->GetGuideList(0).Get(), static_cast<IRkObject*>(first.Get()));
    EXPECT_EQ(root->GetGuideList(1).Get(), static_cast<IRkObject*>(second.Get()));
    EXPECT_FALSE(root->GetGuideList(2));
    EXPECT_FALSE(root->GetGuideList(-1));
}

class RootLayers : public RootTest {};

// The stack goes from normal, web to normal, A, web: with a web layer on top, AddLayer inserts
// just below it instead of appending.
TEST_F(RootLayers, AddLayerKeepsATopWebLayerOnTop) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    root->SetFrameCount(3);
    // The layer starts with a single frame while the root already has three, so the counts checked
    // below can only come from the resize on insertion.
    TRkPtr<CDbLayer> added = CDbLayer::Create(CRkString::FromLiteral(u"A"), 1, 1);
    root->AddLayer(added);
    ASSERT_EQ(root->GetLayerCount(), 3);
    EXPECT_EQ(root->GetLayerAt(1).Get(), added.Get());
    EXPECT_EQ(root->GetLayerAt(2)->GetKind(), 2);
    // Resized to the root's frames and registered.
    EXPECT_EQ(added->GetFrameCount(), 3);
    EXPECT_EQ(added->GetCelCount(), 3);
    // The root's own two layers were never registered, so the first layer added takes id 1.
    EXPECT_EQ(added->GetId(), 1u);

    // With a normal layer on top it appends.
    TRkPtr<CDbLayer> top = CDbLayer::Create(CRkString::FromLiteral(u"Top"), 1, 1);
    // Index 3 equals the layer count, which InsertLayer accepts as the end. It puts this layer
    // above the web layer, so the next AddLayer finds no web layer on top and appends at index 4.
    root->InsertLayer(top, 3);
    TRkPtr<CDbLayer> last = CDbLayer::Create(CRkString::FromLiteral(u"Last"), 1, 1);
    root->AddLayer(last);
    EXPECT_EQ(root->GetLayerAt(4).Get(), last.Get());
    EXPECT_EQ(top->GetId(), 2u);
    EXPECT_EQ(last->GetId(), 3u);
}

TEST_F(RootLayers, AddLayerOnAnEmptyStackAppends) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CDbLayer> normal = root->GetLayerAt(0);
    TRkPtr<CDbLayer> web = root->GetLayerAt(1);
    // This layer still has id 0, and RemoveLayer has to find it in the stack by the object, not by
    // an id.
    root->RemoveLayer(normal.Get());
    // Layers a root did not register lose nothing but their place.
    root->RemoveLayer(web.Get());
    ASSERT_EQ(root->GetLayerCount(), 0);
    root->AddLayer(normal);
    EXPECT_EQ(root->GetLayerCount(), 1);
    EXPECT_EQ(CodeOf([&] { root->AddLayer(nullptr); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { root->InsertLayer(nullptr, 0); }), EBadParam::kCode);
    // The stack holds one layer, so 5 lies past the end. The id of 0 checked next shows that the
    // refused layer was not left registered.
    EXPECT_EQ(CodeOf([&] { root->InsertLayer(web, 5); }), EArrayIndexOutOfBounds::kCode);
    EXPECT_EQ(web->GetId(), 0u);
}

// The first removal resets the layer's id to 0 and drops its entry from the registry. The second
// finds the layer no longer in the stack and throws, leaving the root's two original layers
// untouched.
TEST_F(RootLayers, RemovingALayerTwiceIsAnInternalError) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CDbLayer> added = CDbLayer::Create(CRkString::FromLiteral(u"A"), 1, 1);
    root->AddLayer(added);
    ASSERT_EQ(added->GetId(), 1u);
    root->RemoveLayer(added.Get());
    EXPECT_EQ(added->GetId(), 0u);
    EXPECT_EQ(root->FindRegisteredElement(1), nullptr);
    EXPECT_EQ(CodeOf([&] { root->RemoveLayer(added.Get()); }), 0x80040014u);
    EXPECT_EQ(root->GetLayerCount(), 2);
}

TEST_F(RootLayers, IdsOnlyGrow) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CDbLayer> layers[4];
    for (auto& layer : layers)
        layer = CDbLayer::Create(nullptr, 1, 1);
    // Registration is independent of the stack: these layers get ids without ever being inserted.
    for (int i = 0; i < 3; ++i)
        root->RegisterElementId(*layers[i]);
    EXPECT_EQ(layers[0]->GetId(), 1u);
    EXPECT_EQ(layers[1]->GetId(), 2u);
    EXPECT_EQ(layers[2]->GetId(), 3u);
    root->UnregisterElementId(layers[1].Get());
    // Id 2 has just been given back, yet the next one handed out is 4. Reusing 2 would let an old
    // reference to that id reach a different element.
    root->RegisterElementId(*layers[3]);
    EXPECT_EQ(layers[3]->GetId(), 4u);
    EXPECT_EQ(root->FindRegisteredElement(2), nullptr);
    EXPECT_EQ(root->FindRegisteredElement(4), layers[3].Get());
    // Null is accepted and does nothing.
    root->UnregisterElementId(nullptr);
}

// Each root counts from 1, so the same number names different elements in different roots. Before
// dropping an entry, the root must see that it holds this very element, not just the same id.
TEST_F(RootLayers, AnIdAnotherOwnerGaveIsNotTakenBack) {
    TRkPtr<CDbRootElem> first = MakeRoot(m_strings);
    TRkPtr<CDbRootElem> second = MakeRoot(m_strings);
    TRkPtr<CDbLayer> a = CDbLayer::Create(nullptr, 1, 1);
    TRkPtr<CDbLayer> b = CDbLayer::Create(nullptr, 1, 1);
    first->RegisterElementId(*a);  // a: 1 in first
    second->RegisterElementId(*b);  // b: 1 in second
    // a's id 1 belongs to first; second's entry 1 is b and must stay.
    second->UnregisterElementId(a.Get());
    EXPECT_EQ(a->GetId(), 1u);
    EXPECT_EQ(second->FindRegisteredElement(1), b.Get());
    EXPECT_EQ(first->FindRegisteredElement(1), a.Get());
}

// A stack needs at least two entries, all of them layers. Each refusal must leave the previous
// vector object in place, which is why the pointers are compared and not the contents.
TEST_F(RootLayers, SetLayersRefusesShortOrForeignVectors) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<IVector> before = root->GetLayers();
    TRkPtr<CDbLayer> layer = CDbLayer::Create(nullptr, 1, 1);
    TRkPtr<IVector> one = CVector::CreateWithObject(layer);
    TRkPtr<IVector> withNull = CVector::CreateWithObject(layer);
    withNull->Append(nullptr);
    TRkPtr<IVector> withElement = CVector::CreateWithObject(layer);
    withElement->Append(CFakeElement::Create());
    // The cases in turn: no vector, a single layer, a null second entry and a second entry that is
    // not a layer.
    for (const IVector* bad : {static_cast<IVector*>(nullptr), one.Get(), withNull.Get(), withElement.Get()}) {
        EXPECT_EQ(CodeOf([&] { root->SetLayers(TRkPtr<IVector>(const_cast<IVector*>(bad))); }), EBadParam::kCode);
        EXPECT_EQ(root->GetLayers().Get(), before.Get());
    }
    TRkPtr<IVector> two = CVector::CreateWithObject(layer);
    two->Append(CDbLayer::Create(nullptr, 2, 0));
    root->SetLayers(two);
    EXPECT_EQ(root->GetLayers().Get(), two.Get());
    // SetLayers stores the given vector itself and, unlike AddLayer, registers nothing, so the
    // layer's id stays 0.
    EXPECT_EQ(layer->GetId(), 0u);
}

TEST_F(RootLayers, TheWebLayerIsFoundByKind) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    EXPECT_EQ(root->GetWebLayerIndex(), 1);
    EXPECT_EQ(root->GetWebLayerCel(false).Get(), CelOf(*root, 1, 0).Get());
    EXPECT_TRUE(root->HasVisibleWebLayer());
    // Hiding the layer in frame 0 affects only the query that asks for a visible cel. With false,
    // GetWebLayerCel still returns the cel.
    root->GetLayerAt(1)->SetVisibleInFrame(0, 0);
    EXPECT_FALSE(root->GetWebLayerCel(true));
    EXPECT_TRUE(root->GetWebLayerCel(false));
    EXPECT_FALSE(root->HasVisibleWebLayer());

    // Two layers are needed because SetLayers refuses a shorter vector. Neither is of kind 2, so
    // the lookups below throw instead of answering with null or false.
    TRkPtr<IVector> normalOnly = CVector::CreateWithObject(CDbLayer::Create(nullptr, 1, 1));
    normalOnly->Append(CDbLayer::Create(nullptr, 1, 1));
    root->SetLayers(normalOnly);
    EXPECT_EQ(CodeOf([&] { root->GetWebLayerIndex(); }), EInternalError::kCode);
    EXPECT_EQ(CodeOf([&] { root->GetWebLayerCel(false); }), EInternalError::kCode);
    EXPECT_EQ(CodeOf([&] { root->HasVisibleWebLayer(); }), EInternalError::kCode);
}

// A web layer that exists but has no cel gives null, unlike a stack without a web layer, which
// throws. Callers have to handle both outcomes.
TEST_F(RootLayers, AWebLayerWithoutItsCelHasNone) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<IVector> layers = CVector::CreateWithObject(CDbLayer::Create(nullptr, 1, 1));
    layers->Append(CDbLayer::Create(nullptr, 2, 0));  // no frames, no cel
    root->SetLayers(layers);
    EXPECT_FALSE(root->GetWebLayerCel(false));
}

TEST_F(RootLayers, TheFirstNormalLayerIsSearchedFromTheTop) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CDbLayer> upper = CDbLayer::Create(nullptr, 1, 1);
    root->InsertLayer(upper, 2);  // normal at 0, web at 1, normal at 2
    // Two normal layers sit at 0 and 2. The one at 2 is returned, so the search runs from the
    // highest index down.
    EXPECT_EQ(root->GetFirstNormalLayer().Get(), upper.Get());
    TRkPtr<IVector> webs = CVector::CreateWithObject(CDbLayer::Create(nullptr, 2, 0));
    webs->Append(CDbLayer::Create(nullptr, 2, 0));
    root->SetLayers(webs);
    // Having no normal layer is reported as null, not by an exception as for a missing web layer.
    EXPECT_FALSE(root->GetFirstNormalLayer());
}

TEST_F(RootLayers, FrameCountReachesEveryLayer) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    root->SetFrameCount(4);
    EXPECT_EQ(root->GetFrameCount(), 4);
    EXPECT_EQ(root->GetLayerAt(0)->GetCelCount(), 4);
    // The web layer follows the frame count but keeps one cel shared by all frames, so the cel
    // count of a layer cannot be used as its frame count.
    EXPECT_EQ(root->GetLayerAt(1)->GetCelCount(), 1);
    EXPECT_EQ(root->GetLayerAt(1)->GetFrameCount(), 4);
    // Both out-of-range counts are refused before any change: the root still reports 4 frames
    // afterwards and the normal layer still has its 4 cels.
    EXPECT_EQ(CodeOf([&] { root->SetFrameCount(-1); }), EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { root->SetFrameCount(CDbLayer::kMaxFrames + 1); }), EBadParam::kCode);
    EXPECT_EQ(root->GetFrameCount(), 4);
    EXPECT_EQ(root->GetLayerAt(0)->GetCelCount(), 4);
}

class RootCopies : public RootTest {};

TEST_F(RootCopies, CopyLayersFromClonesAndRegistersWithoutTouchingTheSource) {
    TRkPtr<CDbRootElem> source = MakeRoot(m_strings);
    source->SetFrameCount(2);
    TRkPtr<CDbLayer> extra = CDbLayer::Create(CRkString::FromLiteral(u"Extra"), 1, 1);
    source->AddLayer(extra);  // id 1 in source
    Put(*CelOf(*source, 0, 1), CFakeElement::Create({1, 2, 3, 4}));

    TRkPtr<CDbRootElem> copy = MakeRoot(m_strings);
    TRkPtr<CDbLayer> own = CDbLayer::Create(nullptr, 1, 1);
    // Taking id 1 here makes the id counter of the copy visible. The three clones then get 2, 3
    // and 4, because replacing this layer does not free its id for reuse.
    copy->AddLayer(own);  // id 1 in copy
    copy->CopyLayersFrom(*source, nullptr, false);

    EXPECT_EQ(copy->GetFrameCount(), 2);
    ASSERT_EQ(copy->GetLayerCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy->GetLayerAt(i).Get(), source->GetLayerAt(i).Get());
        // Ids follow stack order from the bottom: index 0 has 2, index 1 has 3 and index 2 has 4.
        EXPECT_EQ(copy->GetLayerAt(i)->GetId(), uint32_t(2 + i)) << i;
    }
    EXPECT_EQ(LayerName(*copy, 1), u"Extra");
    EXPECT_EQ(CelOf(*copy, 0, 1)->GetChildCount(), 1);
    // The copy goes down to the elements inside the cels, so editing an element of the copy leaves
    // the source's alone.
    EXPECT_NE(CelOf(*copy, 0, 1)->GetChildAt(0).Get(), CelOf(*source, 0, 1)->GetChildAt(0).Get());
    // The source's layers keep their ids.
    EXPECT_EQ(extra->GetId(), 1u);
    EXPECT_EQ(source->FindRegisteredElement(1), extra.Get());
    EXPECT_NE(copy->GetMetadata().Get(), source->GetMetadata().Get());
    EXPECT_EQ(copy->GetMetadata()->GetCount(), 2);
}

TEST_F(RootCopies, ARootCanCopyItself) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CDbLayer> extra = CDbLayer::Create(CRkString::FromLiteral(u"Extra"), 1, 1);
    root->AddLayer(extra);
    Put(*extra->GetCel(0), CFakeElement::Create({1, 2, 3, 4}));
    // Source and target are the same root here, so the clones must be finished before the old
    // stack is replaced. Clearing the target first would leave nothing to copy.
    root->CopyLayersFrom(*root, nullptr, false);
    ASSERT_EQ(root->GetLayerCount(), 3);
    EXPECT_EQ(LayerName(*root, 1), u"Extra");
    EXPECT_NE(root->GetLayerAt(1).Get(), extra.Get());
    EXPECT_EQ(CelOf(*root, 1, 0)->GetChildCount(), 1);
}

TEST_F(RootCopies, AFailingCloneLeavesTheCopyAsItWas) {
    TRkPtr<CDbRootElem> source = MakeRoot(m_strings);
    // Three frames against the copy's one: had the frame count been taken over before the cloning
    // failed, the check below would read 3.
    source->SetFrameCount(3);
    // Only a malformed stack holds an element that cannot be cloned.
    source->GetLayers()->Append(CBareElement::Create());
    TRkPtr<CDbRootElem> copy = MakeRoot(m_strings);
    TRkPtr<IVector> before = copy->GetLayers();
    EXPECT_EQ(CodeOf([&] { copy->CopyLayersFrom(*source, nullptr, true); }), EInternalError::kCode);
    EXPECT_EQ(copy->GetLayers().Get(), before.Get());
    EXPECT_EQ(copy->GetFrameCount(), 1);
    // Still 1, so none of the clones was registered before the failure. The copy's layers, frame
    // count and id counter change only once all cloning has succeeded.
    EXPECT_EQ(copy->GetNextElementId(), 1u);
}

TEST_F(RootCopies, TransformedCopiesGoThroughTheMatrixWithTheirFlags) {
    TRkPtr<CDbRootElem> source = MakeRoot(m_strings);
    TRkPtr<CFakeElement> element = CFakeElement::Create({0, 0, 10, 10});
    Put(*CelOf(*source, 0, 0), element);
    CMatrix3x3 scale;
    scale.SetScale(2.0, 2.0);

    TRkPtr<CDbRootElem> copy = MakeRoot(m_strings);
    // No matrix is given here. The last argument alone decides the flags that reach each element's
    // clone, which the fake records.
    copy->CopyLayersFrom(*source, nullptr, true);
    auto cloned = RkCast<CFakeElement>(CelOf(*copy, 0, 0)->GetChildAt(0));
    ASSERT_TRUE(cloned);
    EXPECT_EQ(cloned->clonedWithFlags, 4u);

    // This returns a new vector of cloned layers and leaves the source's stack as it is, as the
    // last check of the test confirms.
    TRkPtr<IVector> layers = source->CloneLayersTransformed(&scale);
    auto layer = RkCast<CDbLayer>(layers->GetAt(0));
    auto scaled = RkCast<CFakeElement>(layer->GetCel(0)->GetChildAt(0));
    ASSERT_TRUE(scaled);
    // The edit mode without preferences is bicubic (0x480), with bit 0.
    EXPECT_EQ(scaled->clonedWithFlags, 0x481u);
    // The right edge at 10 is doubled by the scale to 20.
    EXPECT_EQ(scaled->OwnRect().right, 20.0f);
    EXPECT_EQ(source->GetLayerAt(0)->GetCel(0)->GetChildAt(0).Get(), element.Get());
}

class RootSharing : public RootTest {};

TEST_F(RootSharing, TheFirstEngineDictionaryIsThePatternOne) {
    TRkPtr<CRkDict> patterns = CRkDict::Create();
    TRkPtr<CRkDict> textures = CRkDict::Create();
    TRkPtr<CRkString> patternName = CRkString::FromLiteral(u"pn_Engine");
    TRkPtr<CRkString> textureName = CRkString::FromLiteral(u"bt_Engine");
    TRkPtr<CDbPattern> pattern = CDbPattern::Create(patternName, nullptr, nullptr);
    TRkPtr<CDbTexture> texture = CDbTexture::Create(textureName, nullptr, nullptr);
    patterns->SetValue(patternName, pattern);
    textures->SetValue(textureName, texture);
    // Patterns come first and textures second. Each library is then looked up by its own key and
    // the pattern library also by the texture's, so swapped arguments would be noticed.
    UDbEngine::SetDocDicts(patterns, textures);

    // The root has to be created after SetDocDicts, because it takes over the engine's entries at
    // creation.
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    EXPECT_EQ(root->GetPatternLibrary()->GetValue(patternName.Get()).Get(), static_cast<IRkObject*>(pattern.Get()));
    EXPECT_EQ(root->GetTextureLibrary()->GetValue(textureName.Get()).Get(), static_cast<IRkObject*>(texture.Get()));
    EXPECT_FALSE(root->GetPatternLibrary()->ContainsKey(textureName.Get()));
    // Clones: the root's additions stay its own.
    EXPECT_NE(root->GetPatternLibrary().Get(), patterns.Get());
    root->SharePattern(CDbPattern::Create(CRkString::FromLiteral(u"pn_Root"), nullptr, nullptr), true);
    // The root has just added a second pattern, yet the engine's dictionary still holds one entry.
    EXPECT_EQ(patterns->GetCount(), 1);
}

TEST_F(RootSharing, AnEqualStoredTextureIsSharedAndAnUnequalOneIsNotReplaced) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CRkString> name = CRkString::FromLiteral(u"bt_Grain");
    const IRect area = {0, 0, 2, 2};
    TRkPtr<CDbTexture> first = CDbTexture::Create(name, nullptr, CDbMask::Create(area, 10));
    TRkPtr<CDbTexture> second = CDbTexture::Create(name, nullptr, CDbMask::Create(area, 200));
    TRkPtr<CDbTexture> twin = CDbTexture::Create(name, nullptr, CDbMask::Create(area, 10));

    EXPECT_EQ(root->ShareTexture(first, true).Get(), first.Get());
    // Same name but a different mask, 200 against 10, so the texture comes back as it is while the
    // library keeps the first one. A caller must go on with the returned object, since a lookup by
    // name could give another texture.
    EXPECT_EQ(root->ShareTexture(second, true).Get(), second.Get());
    EXPECT_EQ(root->GetTextureLibrary()->GetValue(name.Get()).Get(), static_cast<IRkObject*>(first.Get()));
    // The twin is a separate object with the same name and mask value 10, so it counts as equal
    // and the stored texture is returned in its place.
    EXPECT_EQ(root->ShareTexture(twin, true).Get(), first.Get());
    // Without add a new name is not stored.
    TRkPtr<CDbTexture> other = CDbTexture::Create(CRkString::FromLiteral(u"bt_Other"), nullptr, nullptr);
    EXPECT_EQ(root->ShareTexture(other, false).Get(), other.Get());
    EXPECT_EQ(root->GetTextureLibrary()->GetCount(), 1);
    // Unnamed textures are handed back and never stored.
    TRkPtr<CDbTexture> unnamed = CDbTexture::Create(nullptr, nullptr, nullptr);
    EXPECT_EQ(root->ShareTexture(unnamed, true).Get(), unnamed.Get());
    EXPECT_EQ(root->GetTextureLibrary()->GetCount(), 1);
    // Null in gives null out, without an error.
    EXPECT_FALSE(root->ShareTexture(nullptr, true));
}

TEST_F(RootSharing, PatternsAreEqualByTheirNamesAlone) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CRkString> name = CRkString::FromLiteral(u"pn_Dots");
    const IRect area = {0, 0, 1, 1};
    TRkPtr<CDbPattern> first = CDbPattern::Create(name, nullptr, CDbImage::Create(area, 0xFF000000));
    TRkPtr<CDbPattern> second = CDbPattern::Create(name, nullptr, CDbImage::Create(area, 0xFFFFFFFF));
    TRkPtr<CDbPattern> renamed = CDbPattern::Create(name, CRkString::FromLiteral(u"Dots"), nullptr);
    root->SharePattern(first, true);
    // One image is black and the other white, yet the stored pattern is returned: the image takes
    // no part in the comparison.
    EXPECT_EQ(root->SharePattern(second, true).Get(), first.Get());
    // The second name differs here, so the patterns are unequal and the caller gets its own back.
    // The key is already taken, though, so the library still counts one entry.
    EXPECT_EQ(root->SharePattern(renamed, true).Get(), renamed.Get());
    EXPECT_EQ(root->GetPatternLibrary()->GetCount(), 1);
}

// A look equal to another of its category when their tags match.
class CTaggedLook final : public CDbBaseLook {
public:
    static TRkPtr<CTaggedLook> Create(const char16_t* name, int32_t tag) {
        return RkAdopt(new (std::nothrow) CTaggedLook(name, tag));
    }
    // dynamic_cast gives null both for a null pointer and for another look type, so either
    // compares as unequal.
    bool IsEqual(const IDbLook* other) const override {
        auto* tagged = dynamic_cast<const CTaggedLook*>(other);
        return tagged && tagged->m_tag == m_tag;
    }
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3*, uint32_t) const override { return nullptr; }

private:
    CTaggedLook(const char16_t* name, int32_t tag)
        : CDbBaseLook(CRkString::FromLiteral(u"fc_Test"), CRkString::FromLiteral(name), nullptr, 0), m_tag(tag) {}
    int32_t m_tag;
};

TEST_F(RootSharing, FindOrAddLookSharesEqualLooksAndNeverFilesUnnamedOnes) {
    TRkPtr<CDbLookDict> library = CDbLookDict::Create();
    TRkPtr<CTaggedLook> stored = CTaggedLook::Create(u"fn_A", 1);
    // With add set to false the look is handed back but not stored, so the library stays empty.
    EXPECT_EQ(CDbRootElem::FindOrAddLook(*library, stored, false).Get(), static_cast<IDbLook*>(stored.Get()));
    EXPECT_EQ(library->GetCount(), 0);
    CDbRootElem::FindOrAddLook(*library, stored, true);
    TRkPtr<IRkObject> category = CRkString::FromLiteral(u"fc_Test");
    TRkPtr<IRkObject> nameA = CRkString::FromLiteral(u"fn_A");
    EXPECT_EQ(library->FindInCategory(category.Get(), nameA.Get()).Get(), static_cast<IDbLook*>(stored.Get()));

    TRkPtr<CTaggedLook> equal = CTaggedLook::Create(u"fn_A", 1);
    TRkPtr<CTaggedLook> different = CTaggedLook::Create(u"fn_A", 2);
    EXPECT_EQ(CDbRootElem::FindOrAddLook(*library, equal, true).Get(), static_cast<IDbLook*>(stored.Get()));
    // The name is the same but tag 2 is not equal to the stored tag 1. The caller keeps its own
    // look, and the next lookup still finds the stored one.
    EXPECT_EQ(CDbRootElem::FindOrAddLook(*library, different, true).Get(), static_cast<IDbLook*>(different.Get()));
    EXPECT_EQ(library->FindInCategory(category.Get(), nameA.Get()).Get(), static_cast<IDbLook*>(stored.Get()));

    TRkPtr<CTaggedLook> unnamed = CTaggedLook::Create(u"", 3);
    EXPECT_EQ(CDbRootElem::FindOrAddLook(*library, unnamed, true).Get(), static_cast<IDbLook*>(unnamed.Get()));
    TRkPtr<IEnumeration> looks = library->EnumerateCategory(category.Get());
    // The entries are counted by walking the category, where Next must be called to advance. One
    // entry means that neither the unequal look nor the unnamed one was filed.
    int32_t count = 0;
    while (looks->HasMoreElements()) {
        looks->Next();
        ++count;
    }
    EXPECT_EQ(count, 1);
}

class RootMasters : public RootTest {};

TEST_F(RootMasters, MastersAreFoundByTheirVeryNameObject) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CUniqueName> nameA = NewUniqueName();
    TRkPtr<CUniqueName> nameB = NewUniqueName();
    TRkPtr<CDbMaster> a = MakeMaster(*root, nameA, 0);
    TRkPtr<CDbMaster> b = MakeMaster(*root, nameB, 0);
    root->GetMasters()->Append(a);
    root->GetMasters()->Append(b);
    // Names are matched by the name object. Null, the name of id 0 and a name no master carries
    // all give null instead of an error.
    EXPECT_EQ(root->FindMasterByName(nameB.Get()).Get(), static_cast<CDbMaster*>(b.Get()));
    EXPECT_FALSE(root->FindMasterByName(nullptr));
    EXPECT_FALSE(root->FindMasterByName(GetUniqueName(0).Get()));
    EXPECT_FALSE(root->FindMasterByName(NewUniqueName().Get()));
    // A master answers through its owner root.
    EXPECT_EQ(a->FindMasterByName(nameB.Get()).Get(), static_cast<CDbMaster*>(b.Get()));
}

// Both parts of a link have to match: the text with its exact case, and the link name as the same
// object. Failing either one gives null.
TEST_F(RootMasters, LinksMatchTextCaseSensitivelyAndTheLinkNameByIdentity) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CUniqueName> linkName = NewUniqueName();
    TRkPtr<CDbMaster> plain = MakeMaster(*root, NewUniqueName());
    TRkPtr<CDbMaster> linked =
        MakeMaster(*root, NewUniqueName(), 0, nullptr, CRkString::FromLiteral(u"lib/Button.png"), linkName);
    root->GetMasters()->Append(plain);
    root->GetMasters()->Append(linked);
    TRkPtr<CRkString> same = CRkString::FromLiteral(u"lib/Button.png");
    TRkPtr<CRkString> upper = CRkString::FromLiteral(u"LIB/Button.png");
    EXPECT_EQ(root->FindMasterByLink(same.Get(), linkName.Get()).Get(), static_cast<CDbMaster*>(linked.Get()));
    EXPECT_FALSE(root->FindMasterByLink(upper.Get(), linkName.Get()));
    EXPECT_FALSE(root->FindMasterByLink(same.Get(), NewUniqueName().Get()));
    EXPECT_FALSE(root->FindMasterByLink(nullptr, linkName.Get()));
    EXPECT_TRUE(linked->HasLink());
    EXPECT_FALSE(plain->HasLink());
}

TEST_F(RootMasters, MastersUsedByANameIncludeItself) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CDbMaster> target = MakeMaster(*root, NewUniqueName());
    TRkPtr<CDbMaster> user = MakeMaster(*root, NewUniqueName());
    TRkPtr<CDbMaster> other = MakeMaster(*root, NewUniqueName());
    // The user refers to the target only through an instance that carries the target's name, so
    // the search has to look inside each master's cels.
    Put(*CelOf(*user, 0, 0), CFakeAlias::Create(CDbAlias::kPlainSymbol, target->GetUniqueName()));
    // The target is listed last on purpose of the order check: the result follows the master list,
    // so the user comes before the target, and the unrelated master between them is skipped.
    for (const auto& m : {user, other, target})
        root->GetMasters()->Append(m);
    TRkPtr<IVector> used = root->GetMastersUsedBy(target->GetUniqueName().Get());
    ASSERT_EQ(used->GetCount(), 2);
    EXPECT_EQ(used->GetAt(0).Get(), static_cast<IRkObject*>(user.Get()));
    EXPECT_EQ(used->GetAt(1).Get(), static_cast<IRkObject*>(target.Get()));
    // An unknown name gives an empty list, not null.
    EXPECT_TRUE(root->GetMastersUsedBy(NewUniqueName().Get())->IsEmpty());
}

TEST_F(RootMasters, DetachReachesEveryMasterAndSetMastersNeverStoresNull) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    TRkPtr<CDbMaster> a = MakeMaster(*root, NewUniqueName(), 0);
    TRkPtr<CDbMaster> b = MakeMaster(*root, NewUniqueName(), 0);
    root->GetMasters()->Append(a);
    // An entry that is not a master sits between the two, so detaching has to step over it and
    // still reach b.
    root->GetMasters()->Append(CFakeElement::Create());
    root->GetMasters()->Append(b);
    // A master holds only a plain pointer to its owner root. Clearing it keeps a master that
    // outlives the root from following a dangling pointer, and a detached master then has no
    // master list to offer.
    root->DetachMasters();
    EXPECT_EQ(a->GetOwnerRoot(), nullptr);
    EXPECT_EQ(b->GetOwnerRoot(), nullptr);
    EXPECT_FALSE(a->GetMasters());
    // Null is replaced by an empty list, so code that appends to GetMasters() needs no null check
    // after this call.
    root->SetMasters(nullptr);
    ASSERT_TRUE(root->GetMasters());
    EXPECT_TRUE(root->GetMasters()->IsEmpty());
}

class RootFrameCount : public RootTest {};

TEST_F(RootFrameCount, InstancesRaiseTheFrameCountToTheirMasters) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    root->SetFrameCount(3);
    EXPECT_EQ(root->GetFrameCountWithInstances(), 3);
    TRkPtr<CFakeAlias> small = CFakeAlias::Create(0);
    // The result is the larger of the root's own count and each instance's: 3 against 2 stays 3,
    // and the later instance with 7 raises it to 7.
    small->masterFrames = 2;
    Put(*CelOf(*root, 0, 1), small);
    EXPECT_EQ(root->GetFrameCountWithInstances(), 3);
    TRkPtr<CFakeAlias> large = CFakeAlias::Create(0);
    large->masterFrames = 7;
    Put(*CelOf(*root, 0, 2), large);
    EXPECT_EQ(root->GetFrameCountWithInstances(), 7);
}

TEST_F(RootFrameCount, AFaultyInstanceEndsTheCountButRunningOutOfMemoryPasses) {
    TRkPtr<CDbRootElem> root = MakeRoot(m_strings);
    root->SetFrameCount(2);
    TRkPtr<CFakeAlias> first = CFakeAlias::Create(0);
    first->masterFrames = 5;
    TRkPtr<CFakeAlias> faulty = CFakeAlias::Create(0);
    // The fake throws a database error for a nonzero code other than the out-of-memory one, so
    // this value only has to be neither of those.
    faulty->throwOnFrameCount = 0x80041412;
    TRkPtr<CFakeAlias> later = CFakeAlias::Create(0);
    later->masterFrames = 9;
    // The order matters: the 5 is met in frame 0 before the fault in frame 1, while the 9 lies
    // behind the fault in the same cel.
    Put(*CelOf(*root, 0, 0), first);
    Put(*CelOf(*root, 0, 1), faulty);
    Put(*CelOf(*root, 0, 1), later);
    // The walk stops at the faulty instance, so the later one never counts.
    EXPECT_EQ(root->GetFrameCountWithInstances(), 5);
    // The same instance now reports exhausted memory, which must reach the caller and not be
    // turned into a partial count.
    faulty->throwOnFrameCount = EOutOfMem::kCode;
    EXPECT_EQ(CodeOf([&] { root->GetFrameCountWithInstances(); }), EOutOfMem::kCode);
}

}  // namespace
