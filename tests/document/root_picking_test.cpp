#include "document/root_elem.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/cel.h"
#include "document/element_fakes.h"
#include "document/layer.h"
#include "document/pick_info.h"
#include "document/pick_support.h"
#include "document/root_fakes.h"
#include "document/slice.h"
#include "framework/code_of.h"
#include "framework/containers/enumeration.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"

namespace {

class CFakeSlice final : public CDbSliceURL {
public:
    static TRkPtr<CFakeSlice> Create() { return RkAdopt(new (std::nothrow) CFakeSlice()); }
};

TRkPtr<CFakeElement> Leaf(int32_t tag) { return CFakeElement::Create({0, 0, 1, 1}, tag); }

std::vector<const IRkObject*> Drain(IEnumeration& enumeration) {
    std::vector<const IRkObject*> items;
    while (enumeration.HasMoreElements())
        items.push_back(enumeration.Next().Get());
    return items;
}

TRkPtr<IVector> ListOf(std::vector<TRkPtr<CDbElement>> elements) {
    TRkPtr<IVector> list = CVector::CreateEmpty();
    for (auto& element : elements)
        list->Append(element);
    return list;
}

// A root of three frames: the normal layer (index 0, a cel per frame) holds
// n0, n1, n2 in frames 0..2; the web layer (index 1, one shared cel) holds w.
class RootPicking : public ::testing::Test {
protected:
    void SetUp() override {
        m_root->SetFrameCount(3);
        for (int32_t f = 0; f < 3; ++f)
            Put(*CelOf(*m_root, 0, f), m_normal[f]);
        Put(*CelOf(*m_root, 1, 0), m_web);
    }
    CRootStrings m_strings;
    TRkPtr<CDbRootElem> m_root = MakeRoot(m_strings);
    TRkPtr<CFakeElement> m_normal[3] = {Leaf(10), Leaf(11), Leaf(12)};
    TRkPtr<CFakeElement> m_web = Leaf(20);
};

TEST_F(RootPicking, ListedElementsGetARecordOfTheirCelAndFrame) {
    TRkPtr<IVector> picks = m_root->CollectSelectableElements(ListOf({m_normal[2], m_web}).Get());
    // Top layer first: the web cel in frame 0, then frame 2's cel.
    ASSERT_EQ(Designated(*picks), (std::vector<const CDbElement*>{m_web.Get(), m_normal[2].Get()}));
    TRkPtr<CPickInfo> web = RkCast<CPickInfo>(picks->GetAt(0));
    TRkPtr<CPickInfo> normal = RkCast<CPickInfo>(picks->GetAt(1));
    EXPECT_EQ(web->GetFrame(), -1);
    EXPECT_EQ(web->GetCel().Get(), CelOf(*m_root, 1, 0).Get());
    EXPECT_EQ(normal->GetFrame(), 2);
    EXPECT_EQ(normal->GetLayer().Get(), m_root->GetLayerAt(0).Get());
    EXPECT_EQ(normal->GetRoot().Get(), m_root.Get());

    TRkPtr<IVector> none = m_root->CollectSelectableElements(nullptr);
    TRkPtr<IVector> empty = CVector::CreateEmpty();
    TRkPtr<IVector> fromEmpty = m_root->CollectSelectableElements(empty.Get());
    EXPECT_EQ(none->GetCount(), 0);
    EXPECT_EQ(fromEmpty->GetCount(), 0);
    EXPECT_NE(fromEmpty.Get(), empty.Get());
}

TEST_F(RootPicking, PickElementAnswersTheLastRecordOrRefuses) {
    EXPECT_EQ(m_root->PickElement(m_normal[1].Get())->GetFrame(), 1);
    TRkPtr<CFakeElement> stray = Leaf(30);
    EXPECT_EQ(CodeOf([&] { m_root->PickElement(stray.Get()); }), EArrayIndexOutOfBounds::kCode);
}

TEST_F(RootPicking, SelectionPicksOfAllFramesTakeTheSharedCelOnce) {
    for (auto& element : m_normal)
        element->Select();
    m_web->Select();
    const struct { int32_t mode; std::vector<const CDbElement*> want; } kCases[] = {
        {2, {m_web.Get(), m_normal[0].Get(), m_normal[1].Get(), m_normal[2].Get()}},
        {1, {m_web.Get(), m_normal[0].Get(), m_normal[1].Get(), m_normal[2].Get()}},
        {0, {m_normal[0].Get(), m_normal[1].Get(), m_normal[2].Get()}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        TRkPtr<IVector> result = CVector::CreateEmpty();
        m_root->CollectSelectionPicks(*result, false, -1, false, c.mode);
        EXPECT_EQ(Designated(*result), c.want);
    }
    TRkPtr<IVector> one = CVector::CreateEmpty();
    m_root->CollectSelectionPicks(*one, false, 1, true, 2);
    EXPECT_EQ(Designated(*one), (std::vector<const CDbElement*>{m_web.Get(), m_normal[1].Get()}));
}

TEST_F(RootPicking, OneFrameAddsSelectedFrameDependentInstancesOfOtherFrames) {
    // Instances are only collected when the document has masters.
    m_root->GetMasters()->Append(MakeMaster(*m_root, NewUniqueName(), 2));
    TRkPtr<CFakeAlias> animation = CFakeAlias::Create(CDbAlias::kAnimation);
    TRkPtr<CFakeAlias> unselected = CFakeAlias::Create(CDbAlias::kAnimation);
    Put(*CelOf(*m_root, 0, 0), animation);
    Put(*CelOf(*m_root, 0, 0), unselected);
    animation->Select();

    const struct { int32_t frame; bool skip; std::vector<const CDbElement*> want; const char* why; } kCases[] = {
        {2, false, {animation.Get()}, "from frame 0's cel into frame 2"},
        {2, true, {}, "the instance step skipped"},
        {-1, false, {animation.Get()}, "all frames: found in its own cel, no instance step"},
        {0, false, {animation.Get()}, "its own frame: not twice"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<IVector> result = CVector::CreateEmpty();
        m_root->CollectSelectionPicks(*result, false, c.frame, c.skip, 0);
        EXPECT_EQ(Designated(*result), c.want);
        if (!result->IsEmpty()) {
            EXPECT_EQ(RkCast<CPickInfo>(result->GetAt(0))->GetFrame(), 0);
        }
    }
}

TEST_F(RootPicking, TopLevelPicksNameEveryElementHeldByACelOnce) {
    TRkPtr<CFakeElement> inner = Leaf(40);
    TRkPtr<CFakeElement> group = Container({inner}, 41);
    Put(*CelOf(*m_root, 0, 1), group);
    TRkPtr<IVector> picks = m_root->CollectTopLevelPicks();
    // Records come frame by frame, top layer first; the inner leaf is not
    // held by a cel and the shared web cel is met once.
    EXPECT_EQ(Designated(*picks), (std::vector<const CDbElement*>{m_web.Get(), m_normal[0].Get(),
                                                                  m_normal[1].Get(), group.Get(),
                                                                  m_normal[2].Get()}));
}

TEST_F(RootPicking, CollectPicksTakesTheSlicesOfTheWebCel) {
    TRkPtr<CFakeSlice> slice = CFakeSlice::Create();
    TRkPtr<CDbCel> webCel = CelOf(*m_root, 1, 0);
    Put(*webCel, CFakeHotspot::Create());
    Put(*webCel, slice);
    Put(*webCel, CFakeHotspot::Create());
    TRkPtr<IVector> result = CVector::CreateEmpty();
    m_root->CollectPicks(*result);
    ASSERT_EQ(Designated(*result), (std::vector<const CDbElement*>{slice.Get()}));
    TRkPtr<CPickInfo> record = RkCast<CPickInfo>(result->GetAt(0));
    EXPECT_EQ(record->GetFrame(), -1);
    EXPECT_EQ(record->GetLevelCount(), 2);
    EXPECT_EQ(record->GetCel().Get(), webCel.Get());
}

// A layer cloned with its cels (the same cel objects) holds each cel twice
// in the stack; its elements are one set of elements and get one record,
// from the upper holder, which the walk meets first.
class SharedCelPicking : public RootPicking {
protected:
    void SetUp() override {
        RootPicking::SetUp();
        m_root->AddLayer(m_root->GetLayerAt(0)->CloneSharingCels());  // normal 0, clone 1, web 2
        m_clone = m_root->GetLayerAt(1);
    }
    TRkPtr<CDbLayer> m_clone;
};

TEST_F(SharedCelPicking, ListedElementsGetOneRecord) {
    TRkPtr<IVector> picks = m_root->CollectSelectableElements(ListOf({m_normal[1], m_web}).Get());
    EXPECT_EQ(Designated(*picks), (std::vector<const CDbElement*>{m_web.Get(), m_normal[1].Get()}));
    TRkPtr<CPickInfo> record = m_root->PickElement(m_normal[1].Get());
    EXPECT_EQ(record->GetLayer().Get(), m_clone.Get());
    EXPECT_EQ(record->GetFrame(), 1);
}

TEST_F(SharedCelPicking, SelectionPicksGetOneRecord) {
    m_normal[0]->Select();
    m_normal[2]->Select();
    const struct { int32_t frame; std::vector<const CDbElement*> want; } kCases[] = {
        {0, {m_normal[0].Get()}},
        {2, {m_normal[2].Get()}},
        {-1, {m_normal[0].Get(), m_normal[2].Get()}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.frame);
        TRkPtr<IVector> result = CVector::CreateEmpty();
        m_root->CollectSelectionPicks(*result, false, c.frame, false, 2);
        EXPECT_EQ(Designated(*result), c.want);
    }
}

TEST_F(SharedCelPicking, TheMaskOrderHoldsEachElementOnce) {
    m_normal[0]->Select();
    const CDbCel* cel0 = CelOf(*m_root, 0, 0).Get();
    const CDbCel* webCel = CelOf(*m_root, 2, 0).Get();
    TRkPtr<IEnumeration> elements = m_root->CollectElementsForMask(false, 0);
    EXPECT_EQ(Drain(*elements), (std::vector<const IRkObject*>{m_normal[0].Get(), webCel, m_web.Get(), cel0}));
}

class MaskOrder : public RootPicking {
protected:
    // Frame 0 of the normal layer: group g { a, b } masked by m (inactive),
    // then c; a locked layer above holds l in frame 0.
    void SetUp() override {
        RootPicking::SetUp();
        m_group->SetMask(m_mask, 0, false);
        TRkPtr<CDbCel> cel = CelOf(*m_root, 0, 0);
        Put(*cel, m_group);
        Put(*cel, m_c);
        TRkPtr<CDbLayer> locked = CDbLayer::Create(nullptr, 1, 1);
        m_root->InsertLayer(locked, 1);  // normal 0, locked 1, web 2
        Put(*locked->GetCel(0), m_locked);
        locked->GetCel(0)->SetLocked(1);
    }
    std::vector<const IRkObject*> Order(bool selectedOnly, int32_t frame) {
        TRkPtr<IEnumeration> elements = m_root->CollectElementsForMask(selectedOnly, frame);
        return Drain(*elements);
    }
    TRkPtr<CFakeElement> m_a = Leaf(1);
    TRkPtr<CFakeElement> m_b = Leaf(2);
    TRkPtr<CFakeElement> m_group = Container({m_a, m_b}, 3);
    TRkPtr<CFakeElement> m_mask = Leaf(4);
    TRkPtr<CFakeElement> m_c = Leaf(5);
    TRkPtr<CFakeElement> m_locked = Leaf(6);
};

TEST_F(MaskOrder, WithoutASelectionTheFrameIsTakenWholeInWalkOrder) {
    // Top layer first (the web cel, the locked cel left out), each cel depth
    // first with masks after children.
    const CDbCel* cel0 = CelOf(*m_root, 0, 0).Get();
    const CDbCel* webCel = CelOf(*m_root, 2, 0).Get();
    EXPECT_EQ(Order(false, 0), (std::vector<const IRkObject*>{webCel, m_web.Get(), cel0, m_normal[0].Get(),
                                                              m_group.Get(), m_a.Get(), m_b.Get(), m_mask.Get(),
                                                              m_c.Get()}));
}

TEST_F(MaskOrder, TheOrderBeginsAtTheSelectionAndKeepsIt) {
    m_b->Select();
    m_mask->Select();  // an inactive mask: not a selection pick, and kept selected
    const CDbCel* cel0 = CelOf(*m_root, 0, 0).Get();
    const CDbCel* webCel = CelOf(*m_root, 2, 0).Get();
    EXPECT_EQ(Order(false, 0), (std::vector<const IRkObject*>{m_b.Get(), m_mask.Get(), m_c.Get(), webCel,
                                                              m_web.Get(), cel0, m_normal[0].Get(),
                                                              m_group.Get(), m_a.Get()}));
    EXPECT_TRUE(m_b->IsSelected());
    EXPECT_TRUE(m_mask->IsSelected());

    // Selected only, over every frame from frame 0: the selected elements,
    // each with what lies inside it, from the last selection pick on.
    m_normal[1]->Select();
    m_group->Select();
    EXPECT_EQ(Order(true, 0), (std::vector<const IRkObject*>{m_group.Get(), m_a.Get(), m_b.Get(), m_mask.Get(),
                                                             m_normal[1].Get()}));
    EXPECT_TRUE(m_a->IsSelected() == false && m_b->IsSelected() && m_mask->IsSelected());
}

TEST_F(MaskOrder, AnInstanceOfAnotherFrameIsFoundWithoutChangingTheSelection) {
    // A selected animation instance in frame 1 is drawn in frame 0 too, so
    // the order of frame 0 looks for it in every frame; the inactive mask
    // met on the way stays selected.
    m_root->GetMasters()->Append(MakeMaster(*m_root, NewUniqueName(), 2));
    TRkPtr<CFakeAlias> animation = CFakeAlias::Create(CDbAlias::kAnimation);
    Put(*CelOf(*m_root, 0, 1), animation);
    animation->Select();
    m_mask->Select();
    const std::vector<const IRkObject*> order = Order(false, 0);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), m_root->GetLayerAt(2)->GetCel(0).Get());
    EXPECT_TRUE(m_mask->IsSelected());
    EXPECT_TRUE(animation->IsSelected());
}

TEST_F(MaskOrder, AStartInALockedCelStillFixesWhereTheOrderBegins) {
    m_locked->Select();
    const CDbCel* cel0 = CelOf(*m_root, 0, 0).Get();
    const CDbCel* webCel = CelOf(*m_root, 2, 0).Get();
    // The locked cel lies between the web cel and cel 0.
    EXPECT_EQ(Order(false, 0), (std::vector<const IRkObject*>{cel0, m_normal[0].Get(), m_group.Get(), m_a.Get(),
                                                              m_b.Get(), m_mask.Get(), m_c.Get(), webCel,
                                                              m_web.Get()}));
}

TEST_F(MaskOrder, NegativeFramesCountBackIntoTheFramesAndNoFramesGiveNothing) {
    TRkPtr<CFakeElement> x = Leaf(7);
    Put(*CelOf(*m_root, 0, 1), x);  // frame 1: n1, then x
    m_normal[1]->Select();
    x->Select();
    m_normal[2]->Select();
    // -5 stands for frame 4, which is frame 1 of three: its last selection
    // pick is x, so the selected elements follow from x on, cyclically.
    EXPECT_EQ(Order(true, -5), (std::vector<const IRkObject*>{x.Get(), m_normal[2].Get(), m_normal[1].Get()}));
    // -3 stands for frame 2: its pick is n2, so n2 comes first.
    EXPECT_EQ(Order(true, -3), (std::vector<const IRkObject*>{m_normal[2].Get(), m_normal[1].Get(), x.Get()}));
    // INT32_MIN stands for INT32_MAX, frame 1 of three.
    EXPECT_EQ(Order(true, INT32_MIN), Order(true, -5));

    m_root->SetFrameCount(0);
    EXPECT_TRUE(Order(false, 0).empty());
    EXPECT_TRUE(Order(true, -1).empty());
}

}  // namespace
