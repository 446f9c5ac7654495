/*
 * Checks how elements are picked and hit: walks that collect selected elements, point and
 * rectangle hit tests, searches for children against a rectangle, and the making of an element's
 * record inside a document. A typical picking test builds a small tree of fake elements, wraps its
 * top in a record under a cel, runs a walk and compares the elements named by the result records
 * with the expected ones, in order. Walks read the selection and can also change it, so a test
 * that walks twice selects again in between. The record test sets the engine's current document
 * and clears it at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "document/cel.h"
#include "document/current_document.h"
#include "document/database.h"
#include "document/element.h"
#include "document/element_fakes.h"
#include "document/pick_info.h"
#include "document/pick_support.h"
#include "document/render_fakes.h"
#include "document/root_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "document/bitmap/image.h"

namespace {

// A drawable leaf with its own bounds (kind 0 and kind 1 alike).
TRkPtr<CFakeElement> Leaf(const FRect& bounds, int32_t tag = 0) {
    TRkPtr<CFakeElement> leaf = CFakeElement::Create(bounds, tag);
    // Without this flag the fake leaves kind 1 to the base class, whose answer is empty, so a test
    // that reads kind 1 bounds would find nothing.
    leaf->drawable = true;
    return leaf;
}

class ElementPicking : public ::testing::Test {
protected:
    // A record of a cel holding the element; the walks start below it.
    TRkPtr<CPickInfo> RecordOf(const TRkPtr<CDbElement>& element) {
        // Each call makes a new cel and replaces the one in m_cel, so the fixture itself keeps
        // only the latest cel alive.
        m_cel = CDbCel::Create(nullptr);
        m_cel->InsertChildAt(element, CDbElement::kAppendIndex);
        // The record has two levels, the element innermost and the cel above it. A leaf two steps
        // below the element therefore gets a record of four levels.
        return CPickInfo::Create(m_cel, nullptr, 0, nullptr)->PushLevel(element);
    }
    TRkPtr<CDbCel> m_cel;
    TRkPtr<IVector> m_result = CVector::CreateEmpty();
};

// group { a, inner { b } } with an active mask m on the group.
struct SelectedTree {
    // Members are initialised in declaration order, so the leaves must stand before the containers
    // that take them: b before inner, and a and inner before group.
    TRkPtr<CFakeElement> a = Leaf({0, 0, 10, 10}, 1);
    TRkPtr<CFakeElement> b = Leaf({0, 0, 10, 10}, 2);
    TRkPtr<CFakeElement> inner = Container({b}, 3);
    TRkPtr<CFakeElement> group = Container({a, inner}, 4);
    TRkPtr<CFakeElement> mask = Leaf({0, 0, 10, 10}, 5);
    SelectedTree() {
        group->SetMask(mask, CDbElement::kMaskActive, false);
        for (CFakeElement* e : {group.Get(), a.Get(), b.Get(), inner.Get(), mask.Get()})
            e->Select();
    }
};

TEST_F(ElementPicking, ASelectedGroupIsReportedAloneAndDeselectedBelow) {
    SelectedTree tree;
    // With expand off the group stands for its whole subtree: it keeps its selection and gives the
    // one record, while both leaves, the inner container and the mask lose theirs.
    tree.group->Pick(*m_result, RecordOf(tree.group), false, false, nullptr);
    EXPECT_EQ(Designated(*m_result), (std::vector<const CDbElement*>{tree.group.Get()}));
    EXPECT_TRUE(tree.group->IsSelected());
    for (CFakeElement* e : {tree.a.Get(), tree.b.Get(), tree.inner.Get(), tree.mask.Get()})
        EXPECT_FALSE(e->IsSelected());
}

TEST_F(ElementPicking, ExpandingASelectedGroupReportsEveryLeafAndTheActiveMask) {
    SelectedTree tree;
    tree.a->Deselect();  // inside a selected group it is reported all the same
    tree.group->Pick(*m_result, RecordOf(tree.group), true, false, nullptr);
    // The order is depth first with the mask after the children: a, then b from inside inner, then
    // the group's mask. The containers are not reported themselves, which is why b sits at index 1
    // and the mask at index 2 below.
    EXPECT_EQ(Designated(*m_result),
              (std::vector<const CDbElement*>{tree.a.Get(), tree.b.Get(), tree.mask.Get()}));
    TRkPtr<CPickInfo> maskRecord = RkCast<CPickInfo>(m_result->GetAt(2));
    // Level 0 is the innermost one, so this says the mask was reached as a mask and not as a
    // child. Its parent record is the element that carries it.
    EXPECT_TRUE(maskRecord->IsMaskLevel(0));
    EXPECT_EQ(maskRecord->GetParentPick()->GetPickedElement().Get(), tree.group.Get());
    TRkPtr<CPickInfo> bRecord = RkCast<CPickInfo>(m_result->GetAt(1));
    EXPECT_EQ(bRecord->GetLevelCount(), 4);  // b, inner, group, cel
    EXPECT_TRUE(tree.b->IsSelected());
}

TEST_F(ElementPicking, AnUnselectedLeafIsReportedOnlyInsideAnExpandedSelection) {
    const struct { bool groupSelected, expand; bool reported; const char* why; } kCases[] = {
        {true, true, true, "expanded selected group"},
        {true, false, false, "the group stands for it"},
        {false, true, false, "nothing selected above it"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CFakeElement> leaf = Leaf({0, 0, 1, 1}, 1);
        TRkPtr<CFakeElement> group = Container({leaf}, 2);
        if (c.groupSelected)
            group->Select();
        TRkPtr<IVector> result = CVector::CreateEmpty();
        group->Pick(*result, RecordOf(group), c.expand, false, nullptr);
        const std::vector<const CDbElement*> got = Designated(*result);
        // Only the leaf is looked for, because in the second case the result is not empty: the
        // selected group is reported in the leaf's place.
        EXPECT_EQ(std::find(got.begin(), got.end(), leaf.Get()) != got.end(), c.reported);
    }
}

TEST_F(ElementPicking, AnEmptySelectedGroupStandsForItselfWhenExpanded) {
    // Neither group has a leaf to report, as nested holds only another empty container. Expanding
    // then falls back to the selected group itself, not to the inner one.
    TRkPtr<CFakeElement> empty = Container({}, 1);
    TRkPtr<CFakeElement> nested = Container({Container({}, 2)}, 3);
    for (CFakeElement* group : {empty.Get(), nested.Get()}) {
        group->Select();
        TRkPtr<IVector> result = CVector::CreateEmpty();
        group->Pick(*result, RecordOf(TRkPtr<CDbElement>(group)), true, false, nullptr);
        EXPECT_EQ(Designated(*result), (std::vector<const CDbElement*>{group}));
    }
}

TEST_F(ElementPicking, ListedElementsAreReportedAndInactiveMasksWalkedThenDeselected) {
    TRkPtr<CFakeElement> leaf = Leaf({0, 0, 1, 1}, 1);
    TRkPtr<CFakeElement> mask = Leaf({0, 0, 1, 1}, 2);
    TRkPtr<CFakeElement> group = Container({leaf}, 3);
    group->SetMask(mask, 0, false);  // inactive
    mask->Select();
    TRkPtr<IVector> listed = CVector::CreateEmpty();
    listed->Append(leaf);
    listed->Append(mask);
    // Neither the leaf nor the group is selected, so the leaf is reported for being listed. The
    // list also brings in the inactive mask, which comes after the children and loses its
    // selection once it is walked.
    group->Pick(*m_result, RecordOf(group), false, false, listed.Get());
    EXPECT_EQ(Designated(*m_result), (std::vector<const CDbElement*>{leaf.Get(), mask.Get()}));
    EXPECT_FALSE(mask->IsSelected());

    // Without a list an inactive mask is not walked, but still deselected.
    mask->Select();
    TRkPtr<IVector> result = CVector::CreateEmpty();
    group->Pick(*result, RecordOf(group), false, false, nullptr);
    EXPECT_EQ(result->GetCount(), 0);
    EXPECT_FALSE(mask->IsSelected());
}

TEST_F(ElementPicking, TheWalkCanLeaveTheSelectionAsItWas) {
    SelectedTree tree;
    TRkPtr<CFakeElement> inactive = Leaf({0, 0, 1, 1}, 6);
    tree.a->SetMask(inactive, 0, false);
    inactive->Select();
    // The report is the same as Pick gives for this tree without expanding, but with the last
    // three arguments false the walk deselects nothing, neither below the group nor in masks of
    // either state.
    tree.group->PickWorker(*m_result, RecordOf(tree.group), false, false, nullptr, false, false, false);
    EXPECT_EQ(Designated(*m_result), (std::vector<const CDbElement*>{tree.group.Get()}));
    for (CFakeElement* e : {tree.a.Get(), tree.b.Get(), tree.inner.Get(), tree.mask.Get(), inactive.Get()})
        EXPECT_TRUE(e->IsSelected());
}

TEST_F(ElementPicking, DeselectTreeReachesChildrenAndMasksAtEveryDepth) {
    SelectedTree tree;
    TRkPtr<CFakeElement> deepMask = Leaf({0, 0, 1, 1}, 6);
    tree.b->SetMask(deepMask, 0, false);
    deepMask->Select();
    // Unlike the walks this takes no record and reports nothing. It clears the group itself, both
    // levels of children, the active mask and the inactive mask on b.
    CDbElement::DeselectTree(tree.group.Get());
    for (CFakeElement* e : {tree.group.Get(), tree.a.Get(), tree.b.Get(), tree.inner.Get(), tree.mask.Get(),
                            deepMask.Get()})
        EXPECT_FALSE(e->IsSelected());
    CDbElement::DeselectTree(nullptr);
}

// Hit tests.

FRect Point(float x, float y) { return {x, y, x, y}; }

TEST(ElementHitTest, PlainModeHitsTheCrossedBoxWithinTheTolerance) {
    // The box 0..10 with tolerance 2: distances worked by hand to the four
    // edges and the diagonals y = x and y = 10 - x.
    TRkPtr<CFakeElement> box = Leaf({0, 0, 10, 10});
    // The plain options test the four edges and the two diagonals with the tolerance, while the
    // normal ones test the box as a filled area without it: (11.5, 5) hits only in plain mode and
    // (5, 2.05) only in normal mode.
    TRkPtr<IRenderOptions> plain = CPlainOptions::Create(1);
    TRkPtr<IRenderOptions> normal = CPlainOptions::Create(0);
    const struct { FRect area; bool plainHit, normalHit; const char* why; } kCases[] = {
        {Point(11.5f, 5), true, false, "1.5 outside the right edge"},
        {Point(5, 5), true, true, "the centre, where the diagonals cross"},
        {Point(5, 3), true, true, "1.41 from the diagonal y = x"},
        {Point(5, 2.05f), false, true, "2.05 from the top edge, 2.09 from both diagonals"},
        {Point(5, 8), true, true, "2.0 from the bottom edge: on the tolerance"},
        {Point(12.5f, 5), false, false, "outside the grown box"},
        {{3, 1, 4, 2}, false, true, "a rectangle inside, touching no segment"},
        {{3, -1, 4, 1}, true, true, "a rectangle across the top edge"},
        {{4.5f, 4.5f, 5.5f, 5.5f}, true, true, "a rectangle around the centre"},
        {{20, 20, 30, 30}, false, false, "a rectangle elsewhere"},
    };
    // A rectangle gets no tolerance in plain mode: {3, 1, 4, 2} lies 1 from the top edge and still
    // misses, because it touches no segment. For a point the limit itself counts: (5, 8) is
    // exactly 2 from the bottom edge and hits.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(box->HitTestMasked(c.area, nullptr, nullptr, plain.Get(), 0, 0), c.plainHit);
        EXPECT_EQ(box->HitTestMasked(c.area, nullptr, nullptr, normal.Get(), 0, 0), c.normalHit);
        // Null options must answer as the normal mode does.
        EXPECT_EQ(box->HitTestMasked(c.area, nullptr, nullptr, nullptr, 0, 0), c.normalHit);
    }
}

TEST(ElementHitTest, HiddenElementsAreNeverHit) {
    TRkPtr<CFakeElement> box = Leaf({0, 0, 10, 10});
    box->SetVisible(false);
    EXPECT_FALSE(box->HitTestMasked(Point(5, 5), nullptr, nullptr, nullptr, 0, 0));
    // Both entry points have to refuse a hidden element, not just the one that also handles masks.
    EXPECT_FALSE(box->HitTest(Point(5, 5), nullptr, nullptr, nullptr, 0, 0));
    // A cel always counts as pickable.
    TRkPtr<CDbCel> cel = CDbCel::Create(nullptr);
    cel->InsertChildAt(Leaf({0, 0, 10, 10}), CDbElement::kAppendIndex);
    EXPECT_TRUE(cel->HitTestMasked(Point(5, 5), nullptr, nullptr, nullptr, 0, 0));
}

TEST_F(ElementPicking, AContainerRecordsEveryChildHitOrAnswersTheFirst) {
    TRkPtr<CFakeElement> under = Leaf({0, 0, 10, 10}, 1);
    TRkPtr<CFakeElement> over = Leaf({5, 5, 15, 15}, 2);
    TRkPtr<CFakeElement> away = Leaf({50, 50, 60, 60}, 3);
    TRkPtr<CFakeElement> group = Container({under, away, over}, 4);
    TRkPtr<CPickInfo> record = RecordOf(group);
    // (7, 7) lies in under, which spans 0 to 10, and in over, which spans 5 to 15. Both are
    // recorded in child order, so the walk does not stop at the first hit when it has a result to
    // fill.
    EXPECT_TRUE(group->HitTestMasked(Point(7, 7), m_result.Get(), record.Get(), nullptr, 0, 0));
    EXPECT_EQ(Designated(*m_result), (std::vector<const CDbElement*>{under.Get(), over.Get()}));
    EXPECT_EQ(RkCast<CPickInfo>(m_result->GetAt(0))->GetParentPick()->GetPickedElement().Get(), group.Get());
    EXPECT_FALSE(group->HitTestMasked(Point(30, 30), m_result.Get(), record.Get(), nullptr, 0, 0));
    // The miss leaves the two earlier records in place: hits are appended and the caller's vector
    // is not cleared.
    EXPECT_EQ(m_result->GetCount(), 2);
    // Without a result nothing is recorded, only answered.
    EXPECT_TRUE(group->HitTestMasked(Point(12, 12), nullptr, record.Get(), nullptr, 0, 0));
    EXPECT_EQ(m_result->GetCount(), 2);
}

TEST_F(ElementPicking, TheMaskIsHitWithinTheBoundsUnlessUnclipped) {
    const struct { uint8_t maskFlags; uint32_t hitFlags; FRect area; bool hit; const char* why; } kCases[] = {
        {CDbElement::kMaskActive, 0, Point(25, 5), false, "outside the element's bounds: clipped away"},
        {CDbElement::kMaskActive | CDbElement::kMaskUnclippedHits, 0, Point(25, 5), true, "unclipped"},
        {CDbElement::kMaskActive | CDbElement::kMaskUnclippedHits, CDbElement::kHitSkipMask, Point(25, 5), false,
         "the mask left out"},
        {CDbElement::kMaskUnclippedHits, 0, Point(25, 5), false, "an inactive mask is not tested"},
    };
    // The mask spans x from 20 to 30 and the element from 0 to 10, so (25, 5) can only hit the
    // mask. It counts only if the mask is active, its hits are unclipped and the call does not
    // skip masks.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CFakeElement> element = Leaf({0, 0, 10, 10}, 1);
        TRkPtr<CFakeElement> mask = Leaf({20, 0, 30, 10}, 2);
        element->SetMask(mask, c.maskFlags, false);
        TRkPtr<IVector> result = CVector::CreateEmpty();
        TRkPtr<CPickInfo> record = RecordOf(element);
        EXPECT_EQ(element->HitTestMasked(c.area, result.Get(), record.Get(), nullptr, c.hitFlags, 0), c.hit);
        ASSERT_EQ(result->GetCount(), c.hit ? 1 : 0);
        if (c.hit) {
            // The mask alone was hit: its record is a mask level of the element.
            TRkPtr<CPickInfo> got = RkCast<CPickInfo>(result->GetAt(0));
            EXPECT_EQ(got->GetPickedElement().Get(), mask.Get());
            EXPECT_TRUE(got->IsMaskLevel(0));
            // Popping the marked levels takes the mask off the record and leaves the element that
            // carries it.
            EXPECT_EQ(got->PopMarkedLevels()->GetPickedElement().Get(), element.Get());
        }
    }
}

TEST(ElementHitTest, OpaquePixelsPassWithoutAMaskAndThroughABitmapMask) {
    TRkPtr<CFakeElement> plain = Leaf({0, 0, 10, 10});
    // (50, 50) is far outside the box and still passes: this step judges only transparency and
    // does not check the bounds.
    EXPECT_TRUE(plain->HitTestOpaquePixels(Point(50, 50), nullptr));

    // A bitmap mask lets the hit through even where the masked rendering is
    // transparent.
    TRkPtr<CFakeElement> element = Leaf({0, 0, 10, 10});
    element->SetMask(CDbImage::Create({0, 0, 10, 10}, 0x00000000), CDbElement::kMaskActive, false);
    element->MaskedImageCache() = CDbImage::Create({0, 0, 10, 10}, 0x00FFFFFF);
    EXPECT_TRUE(element->HitTestOpaquePixels(Point(3, 3), nullptr));
    EXPECT_TRUE(element->HitTestOpaquePixels({1, 1, 4, 4}, nullptr));
}

TEST(ElementHitTest, OpaquePixelsReadTheCacheThenAskAnotherMask) {
    // Cache: opaque on the left half only. Mask element: a leaf over 6..10.
    TRkPtr<CFakeElement> element = Leaf({0, 0, 10, 10});
    element->SetMask(Leaf({6, 0, 10, 10}), CDbElement::kMaskActive, false);
    TRkPtr<CDbImage> cache = CDbImage::Create({0, 0, 10, 10}, 0x00000000);
    // An alpha of 1 out of 255 is enough to count as opaque. The fill covers columns 0 to 3, so
    // column 4 is the first transparent one, and the mask starts only at x = 6.
    cache->FillRect({0, 0, 4, 10}, 0x01000000, 0);
    element->MaskedImageCache() = cache;
    const struct { FRect area; bool pass; const char* why; } kCases[] = {
        {Point(1.5f, 2.5f), true, "the cached pixel has alpha"},
        {Point(4.5f, 2), false, "transparent there, and the mask misses"},
        {Point(7, 2), true, "transparent there, but the mask is hit"},
        {{3, 0, 5, 2}, true, "a rectangle reaching an opaque pixel"},
        {{4, 0, 5.4f, 2}, false, "a rectangle over transparent pixels only"},
        {Point(-3e9f, 2), false, "a point off the integer range reads nothing"},
    };
    // An opaque cached pixel is enough; otherwise the mask element is asked. (4.5, 2) reads the
    // transparent column 4 and misses the mask, while (7, 2) is transparent too but lies inside
    // the mask. -3e9 is below the int32_t range, so it must not be turned into a pixel index.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(element->HitTestOpaquePixels(c.area, nullptr), c.pass);
    }
    // Without a cache the mask element answers alone.
    element->MaskedImageCache() = nullptr;
    // This point passed above only because of its cached pixel; the mask does not reach it.
    EXPECT_FALSE(element->HitTestOpaquePixels(Point(1.5f, 2.5f), nullptr));
    EXPECT_TRUE(element->HitTestOpaquePixels(Point(7, 2), nullptr));
}

// Rectangle queries.

TEST_F(ElementPicking, ChildrenOutsideARectangleLeaveOutThoseTouchingIt) {
    TRkPtr<CFakeElement> inside = Leaf({2, 2, 4, 4}, 1);
    TRkPtr<CFakeElement> touching = Leaf({10, 0, 20, 10}, 2);
    TRkPtr<CFakeElement> outside = Leaf({11, 0, 20, 10}, 3);
    TRkPtr<CFakeElement> group = Container({inside, touching, outside}, 4);
    // Sharing an edge is enough to stay out of the result: touching starts at x = 10, the
    // rectangle's right edge, while outside starts at 11.
    group->PickChildrenOutsideRect({0, 0, 10, 10}, *m_result, *RecordOf(group));
    EXPECT_EQ(Designated(*m_result), (std::vector<const CDbElement*>{outside.Get()}));
    TRkPtr<IVector> none = CVector::CreateEmpty();
    // A leaf has no children to test, so it reports nothing, itself included.
    inside->PickChildrenOutsideRect({0, 0, 10, 10}, *none, *RecordOf(inside));
    EXPECT_EQ(none->GetCount(), 0);
}

TEST_F(ElementPicking, LeavesCrossingTheBorderAreFoundAtAnyDepth) {
    TRkPtr<CFakeElement> crossing = Leaf({8, 8, 12, 12}, 1);
    TRkPtr<CFakeElement> inside = Leaf({2, 2, 4, 4}, 2);
    TRkPtr<CFakeElement> edgeInside = Leaf({0, 0, 10, 5}, 3);
    TRkPtr<CFakeElement> outside = Leaf({20, 20, 30, 30}, 4);
    TRkPtr<CFakeElement> deep = Leaf({-5, 3, 1, 4}, 5);
    TRkPtr<CFakeElement> group = Container({crossing, inside, edgeInside, outside, Container({deep}, 6)}, 7);
    // Crossing means partly in and partly out: {-5, 3, 1, 4} crosses x = 0. edgeInside shares
    // three edges with the rectangle but does not leave it, so it is not reported, and outside
    // does not enter it.
    group->PickLeavesCrossingRect({0, 0, 10, 10}, *m_result, *RecordOf(group));
    EXPECT_EQ(Designated(*m_result), (std::vector<const CDbElement*>{crossing.Get(), deep.Get()}));
    EXPECT_EQ(RkCast<CPickInfo>(m_result->GetAt(1))->GetLevelCount(), 4);
}

// Records made in a document.

// A document without a root element.
class CRootlessDocument final : public CDbDatabase {
public:
    static TRkPtr<CRootlessDocument> Create() { return RkAdopt(new (std::nothrow) CRootlessDocument()); }
    TRkPtr<CDbRootElem> GetRoot() const override { return nullptr; }
};

TEST(ElementPickInfo, TheRecordIsFoundInTheDocumentOrRefused) {
    CRootStrings strings;
    TRkPtr<CDbRootElem> root = MakeRoot(strings);
    TRkPtr<CFakeElement> leaf = Leaf({0, 0, 1, 1}, 1);
    TRkPtr<CFakeElement> group = Container({leaf}, 2);
    Put(*CelOf(*root, 0, 0), group);
    TRkPtr<CDbDatabase> document = CDbDatabase::Create(root);

    // The search has to rebuild the whole chain from the document down, so each link is checked:
    // leaf, group, cel and root.
    TRkPtr<CPickInfo> record = leaf->MakePickInfo(document.Get());
    EXPECT_EQ(record->GetPickedElement().Get(), leaf.Get());
    EXPECT_EQ(record->GetParentPick()->GetPickedElement().Get(), group.Get());
    EXPECT_EQ(record->GetCel().Get(), CelOf(*root, 0, 0).Get());
    EXPECT_EQ(record->GetRoot().Get(), root.Get());

    // Null stands for the current document; with none there is nothing to
    // search, which is refused rather than read.
    UDbEngine::SetCurrentDocument(nullptr);
    EXPECT_EQ(CodeOf([&] { leaf->MakePickInfo(nullptr); }), EBadParamType::kCode);
    UDbEngine::SetCurrentDocument(document);
    EXPECT_EQ(leaf->MakePickInfo(nullptr)->GetPickedElement().Get(), leaf.Get());
    // The current document is shared by the whole program, so it is cleared before this test's
    // document goes away.
    UDbEngine::SetCurrentDocument(nullptr);

    // stray was not put under the root, so the search finds nothing and ends in the same refusal
    // as a missing document.
    TRkPtr<CFakeElement> stray = Leaf({0, 0, 1, 1}, 3);
    EXPECT_EQ(CodeOf([&] { stray->MakePickInfo(document.Get()); }), EBadParamType::kCode);
    // Here the document exists but answers a null root, which must be refused before the search
    // reads it.
    TRkPtr<CRootlessDocument> rootless = CRootlessDocument::Create();
    EXPECT_EQ(CodeOf([&] { leaf->MakePickInfo(rootless.Get()); }), EBadParamType::kCode);
}

}  // namespace
