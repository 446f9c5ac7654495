/*
 * Exercises a cel, a container of drawing elements, through fake elements that record what is done
 * to them. The helpers build a cel from a list and read it back as tags, so its contents and their
 * order are compared as short lists of numbers. The fixtures share a base that compares the number
 * of live fakes before and after a test, so a leaked reference shows up as a failure. The render
 * tests use solid elements that append themselves to a log, and check both that log and the pixels
 * left in a small target image.
 */
#include "document/cel.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/bounds_support.h"
#include "document/element_fakes.h"
#include "document/render_fakes.h"
#include "framework/code_of.h"
#include "framework/containers/progress.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/matrix.h"
#include "raster/compositing_tables.h"
#include "document/bitmap/image.h"
#include "document/render/render_params.h"

namespace {

// Setting drawable makes the fake answer kEffectBounds as well as kOwnBounds. A plain fake leaves
// its effect bounds empty, and the bounds tests rely on that difference.
TRkPtr<CFakeElement> Drawable(const FRect& bounds, int32_t tag = 0) {
    TRkPtr<CFakeElement> element = CFakeElement::Create(bounds, tag);
    element->drawable = true;
    return element;
}

// A cel holding the elements, in the order given (index 0 on top).
TRkPtr<CDbCel> CelOf(std::initializer_list<TRkPtr<CDbElement>> elements) {
    // This vector is only a carrier: CDbCel::Create copies it, so the cel ends up with a vector of
    // its own. The elements still have id 0 afterwards; a test that needs ids calls SetChildren
    // first.
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    for (const TRkPtr<CDbElement>& element : elements)
        vector->Append(element);
    return CDbCel::Create(vector.Get());
}

std::vector<int32_t> TagsOf(const IVector& vector) {
    std::vector<int32_t> tags;
    for (int32_t i = 0; i < vector.GetCount(); ++i) {
        // An entry that is not a CFakeElement is listed as -1 and so keeps its place, which makes
        // a stray entry visible in the comparison.
        TRkPtr<CFakeElement> element = RkCast<CFakeElement>(vector.GetAt(i));
        tags.push_back(element ? element->GetTag() : -1);
    }
    return tags;
}

// The starting count is taken when the fixture is constructed, before the test body runs. Locals
// of the body are gone by TearDown, but fixture members are not, so a derived fixture that kept a
// CFakeElement in a member would fail this check.
class CelTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(CFakeElement::LiveCount(), m_liveBefore); }
    int32_t m_liveBefore = CFakeElement::LiveCount();
};

class CelCreation : public CelTest {};

TEST_F(CelCreation, CopiesTheVectorAndGivesNoIds) {
    TRkPtr<CFakeElement> a = CFakeElement::Create();
    TRkPtr<IVector> given = CVector::CreateWithObject(a);
    TRkPtr<CDbCel> cel = CDbCel::Create(given.Get());
    TRkPtr<IVector> held = cel->GetChildren();
    ASSERT_TRUE(held);
    // The copy is shallow: the vector is a different object, while the element inside it is the
    // same one.
    EXPECT_NE(held.Get(), given.Get());
    EXPECT_EQ(held->GetAt(0).Get(), static_cast<IRkObject*>(a.Get()));
    EXPECT_EQ(a->GetId(), 0u);
    // Later changes to the caller's vector do not reach the cel.
    given->Append(CFakeElement::Create());
    EXPECT_EQ(held->GetCount(), 1);
}

TEST_F(CelCreation, NullGivesAnEmptyCel) {
    TRkPtr<CDbCel> cel = CDbCel::Create(nullptr);
    ASSERT_TRUE(cel->GetChildren());
    EXPECT_TRUE(cel->IsEmpty());
    EXPECT_TRUE(cel->IsContainer());
    EXPECT_FALSE(cel->IsContentElement());
    ExpectFRect(BoundsOf(*cel, CDbElement::kOwnBounds), kEmptyFRect);
    ExpectFRect(BoundsOf(*cel, CDbElement::kEffectBounds), kEmptyFRect);
    // CreateEmpty does not look at the cel it is called on.
    TRkPtr<CDbCel> full = CelOf({CFakeElement::Create()});
    TRkPtr<CDbCel> empty = full->CreateEmpty();
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_NE(empty->GetChildren().Get(), full->GetChildren().Get());
}

class CelBounds : public CelTest {};

TEST_F(CelBounds, UnitesTheElementsOfTheSameKind) {
    TRkPtr<CDbCel> cel = CelOf({Drawable({0, 0, 10, 10}), Drawable({5, -3, 20, 8})});
    // The union takes the outermost edge on each side: left min(0, 5) = 0, top min(0, -3) = -3,
    // right max(10, 20) = 20, bottom max(10, 8) = 10.
    ExpectFRect(BoundsOf(*cel, CDbElement::kOwnBounds), {0, -3, 20, 10});
    ExpectFRect(BoundsOf(*cel, CDbElement::kEffectBounds), {0, -3, 20, 10});
}

TEST_F(CelBounds, AKindTheElementsDoNotAnswerStaysEmpty) {
    // A plain fake answers kind 1 with the empty rectangle, so the cel does
    // too, whatever its kind-0 bounds are.
    TRkPtr<CDbCel> cel = CelOf({CFakeElement::Create({1, 2, 3, 4})});
    ExpectFRect(BoundsOf(*cel, CDbElement::kOwnBounds), {1, 2, 3, 4});
    ExpectFRect(BoundsOf(*cel, CDbElement::kEffectBounds), kEmptyFRect);
}

TEST_F(CelBounds, EntriesThatAreNotElementsArePassedOver) {
    TRkPtr<CDbCel> cel = CelOf({Drawable({0, 0, 4, 4})});
    // GetChildren hands out the cel's own vector, so appending to it puts a null and a non-element
    // straight into the cel.
    cel->GetChildren()->Append(nullptr);
    cel->GetChildren()->Append(CVector::CreateEmpty());
    ExpectFRect(BoundsOf(*cel, CDbElement::kOwnBounds), {0, 0, 4, 4});
    TRkPtr<IVector> hidden = CVector::CreateEmpty();
    cel->CollectHidden(*hidden);
    EXPECT_EQ(hidden->GetCount(), 0);
    TRkPtr<CDbElement> clone = cel->Clone();
    // The cel holds three entries by now; the clone keeps just the one that is an element.
    EXPECT_EQ(clone->GetChildCount(), 1);
}

class CelLock : public CelTest {};

TEST_F(CelLock, OnlyBitZeroOfTheValueCounts) {
    constexpr struct {
        uint8_t value;
        uint8_t changed;
        bool locked;
        const char* why;
    } kSteps[] = {
        {1, 1, true, "locking an unlocked cel changes it"},
        {1, 0, true, "locking again changes nothing"},
        {3, 0, true, "3 has bit 0 set: still locked"},
        {2, 1, false, "2 has bit 0 clear: unlocks"},
        {0, 0, false, "unlocking again changes nothing"},
        {0xFF, 1, true, "0xFF locks"},
    };
    TRkPtr<CDbCel> cel = CDbCel::Create(nullptr);
    EXPECT_FALSE(cel->IsLocked());
    // One cel goes through all the steps, so each row depends on the state left by the row before.
    // Reordering the table would change the expected results.
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.why);
        // The return value tells whether the state changed, not what it now is: unlocking with 2
        // returns 1.
        EXPECT_EQ(cel->SetLocked(step.value), step.changed);
        EXPECT_EQ(cel->IsLocked(), step.locked);
    }
}

class CelElementRules : public CelTest {};

TEST_F(CelElementRules, ACelIsAlwaysVisibleAndNeverMasked) {
    TRkPtr<CDbCel> cel = CDbCel::Create(nullptr);
    // Hiding the cel and giving it a mask are both accepted without an error and have no effect on
    // what the getters report.
    cel->SetVisible(false);
    EXPECT_TRUE(cel->IsVisible());
    EXPECT_TRUE(cel->IsPickable());
    cel->SetMask(CFakeElement::Create({0, 0, 1, 1}), CDbElement::kMaskActive, true);
    EXPECT_FALSE(cel->GetMask());
    EXPECT_FALSE(cel->IsMaskActive());
}

TEST_F(CelElementRules, CollectHiddenVisitsTheElementsInOrderButNeverTheCel) {
    TRkPtr<CFakeElement> a = CFakeElement::Create({}, 1);
    TRkPtr<CFakeElement> b = CFakeElement::Create({}, 2);
    TRkPtr<CFakeElement> c = CFakeElement::Create({}, 3);
    a->SetVisible(false);
    c->SetVisible(false);
    TRkPtr<CDbCel> cel = CelOf({a, b, c});
    TRkPtr<IVector> hidden = CVector::CreateEmpty();
    cel->CollectHidden(*hidden);
    // Had the cel added itself, a -1 would appear here, because it is not a CFakeElement.
    EXPECT_EQ(TagsOf(*hidden), (std::vector<int32_t>{1, 3}));

    b->SetVisible(false);
    // Emptied so that the second list is read without entries from the first.
    hidden->RemoveAll();
    cel->CollectHidden(*hidden);
    EXPECT_EQ(TagsOf(*hidden), (std::vector<int32_t>{1, 2, 3}));
}

class CelChildren : public CelTest {};

TEST_F(CelChildren, SetChildrenRenumbersFromTheNextId) {
    TRkPtr<CFakeElement> a = CFakeElement::Create({}, 1);
    TRkPtr<CFakeElement> b = CFakeElement::Create({}, 2);
    TRkPtr<CDbCel> cel = CelOf({a, b});
    // Handing the cel its own vector back is allowed, and it is what gives the elements their
    // first ids, 1 and 2 in vector order.
    cel->SetChildren(cel->GetChildren());
    EXPECT_EQ(a->GetId(), 1u);
    EXPECT_EQ(b->GetId(), 2u);

    TRkPtr<CFakeElement> c = CFakeElement::Create({}, 3);
    cel->SetChildren(CVector::CreateWithObject(c));
    EXPECT_EQ(a->GetId(), 0u) << "the old elements give their ids back";
    EXPECT_EQ(b->GetId(), 0u);
    EXPECT_EQ(c->GetId(), 3u) << "ids only grow";
    EXPECT_EQ(TagsOf(*cel->GetChildren()), (std::vector<int32_t>{3}));
}

TEST_F(CelChildren, SetChildrenNullIsRefusedAndChangesNothing) {
    TRkPtr<CFakeElement> a = CFakeElement::Create({}, 1);
    TRkPtr<CDbCel> cel = CelOf({a});
    // Numbers the element first, so that a refused call which had already taken the ids back would
    // be noticed below.
    cel->SetChildren(cel->GetChildren());
    TRkPtr<IVector> before = cel->GetChildren();
    EXPECT_EQ(CodeOf([&] { cel->SetChildren(nullptr); }), EBadParam::kCode);
    EXPECT_EQ(cel->GetChildren().Get(), before.Get());
    EXPECT_EQ(a->GetId(), 1u);
}

TEST_F(CelChildren, SharedElementsShowThroughBothCels) {
    TRkPtr<CDbCel> first = CelOf({CFakeElement::Create({}, 1)});
    TRkPtr<CDbCel> second = CDbCel::Create(nullptr);
    // Unlike Create, this takes over the very same vector, so an insertion through either cel is
    // seen by both.
    second->ShareElementsWith(first.Get());
    EXPECT_EQ(second->GetChildren().Get(), first->GetChildren().Get());

    first->InsertChildAt(CFakeElement::Create({}, 2), CDbElement::kAppendIndex);
    second->InsertChildAt(CFakeElement::Create({}, 3), 0);
    // Starting from {1}, the append gives {1, 2} and the insertion at index 0 gives {3, 1, 2}.
    EXPECT_EQ(TagsOf(*first->GetChildren()), (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(second->GetChildCount(), 3);

    // A null source is ignored: the second cel goes on sharing the vector it had.
    second->ShareElementsWith(nullptr);
    EXPECT_EQ(second->GetChildren().Get(), first->GetChildren().Get());
}

class CelClone : public CelTest {};

TEST_F(CelClone, ClonesEveryElementAndNumbersTheClones) {
    TRkPtr<CFakeElement> a = CFakeElement::Create({0, 0, 1, 1}, 1);
    TRkPtr<CFakeElement> b = CFakeElement::Create({0, 0, 2, 2}, 2);
    TRkPtr<CDbCel> cel = CelOf({a, b});
    cel->SetLocked(1);
    cel->SetOpacity(77);

    TRkPtr<CDbCel> clone = RkCast<CDbCel>(cel->Clone());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsLocked());
    EXPECT_EQ(clone->GetOpacity(), 77);
    TRkPtr<IVector> cloned = clone->GetChildren();
    ASSERT_NE(cloned.Get(), cel->GetChildren().Get());
    EXPECT_EQ(TagsOf(*cloned), (std::vector<int32_t>{1, 2}));
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TRkPtr<CFakeElement> copy = RkCast<CFakeElement>(cloned->GetAt(i));
        EXPECT_NE(copy.Get(), i == 0 ? a.Get() : b.Get());
        // The clone numbers its elements from 1 in vector order, even though the originals were
        // never given ids.
        EXPECT_EQ(copy->GetId(), uint32_t(i + 1));
        EXPECT_FALSE(copy->clonedWithMatrix);
    }
    EXPECT_EQ(a->GetId(), 0u) << "the originals keep their own ids";
}

TEST_F(CelClone, TransformedClonePassesTheMatrixAndFlags) {
    TRkPtr<CDbCel> cel = CelOf({CFakeElement::Create({0, 0, 2, 2}, 1)});
    CMatrix3x3 shift;
    shift.SetTranslation(3, 4);
    TRkPtr<CDbElement> clone = cel->CloneTransformed(&shift, 0x20);
    TRkPtr<CFakeElement> element = RkCast<CFakeElement>(clone->GetChildAt(0));
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->clonedWithMatrix);
    EXPECT_EQ(element->clonedWithFlags, 0x20u);
    // The translation by (3, 4) moves {0, 0, 2, 2} to {3, 4, 5, 6}, and the cloned cel's bounds
    // follow from its moved element.
    ExpectFRect(element->OwnRect(), {3, 4, 5, 6});
    ExpectFRect(BoundsOf(*clone, CDbElement::kOwnBounds), {3, 4, 5, 6});
}

class CelRender : public CelTest {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }

    // a, b, c (a on top) over {0, 0, 2, 2}, each logging its renders.
    void MakeAbc() {
        // The three colours are opaque and cover the same rectangle, so a pixel there shows which
        // element was drawn last.
        for (const uint32_t colour : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}) {
            TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 2, 2}, colour);
            element->renderLog = &log;
            abc.push_back(element);
        }
        cel = CelOf({abc[0], abc[1], abc[2]});
    }

    // Declared before the elements that point to it: members are destroyed in reverse order, so
    // the log outlives the fixture's own references to them.
    std::vector<const CDbElement*> log;
    std::vector<TRkPtr<CSolidElement>> abc;
    TRkPtr<CDbCel> cel;
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 4, 4}, 0xFFFFFFFF);
};

TEST_F(CelRender, DrawsTheBottomElementFirstAndTheTopOneLast) {
    MakeAbc();
    CRenderParams params = MakeParams(target, {0, 0, 4, 4});
    cel->Render(params);
    EXPECT_EQ(log, (std::vector<const CDbElement*>{abc[2].Get(), abc[1].Get(), abc[0].Get()}));
    EXPECT_EQ(target->GetPixel(1, 1), 0xFF0000FFu) << "a, on top, shows";
    EXPECT_EQ(params.GetLastRenderedElement().Get(), abc[0].Get());
}

TEST_F(CelRender, TheCelsOwnLooksPlayNoPart) {
    MakeAbc();
    // Opacity 0 would leave the white target showing if the cel applied it to its elements.
    cel->SetOpacity(0);
    cel->SetBlendMode(2);
    CRenderParams params = MakeParams(target, {0, 0, 4, 4});
    cel->Render(params);
    EXPECT_EQ(target->GetPixel(1, 1), 0xFF0000FFu);
}

TEST_F(CelRender, ElementsOutsideTheRectangleAreNeitherDrawnNorRecorded) {
    MakeAbc();
    // Starts at x = 6, beyond the 4 pixel wide target. At index 0 it would be drawn last, so
    // without the skip it would also replace a as the last rendered element.
    TRkPtr<CSolidElement> away = CSolidElement::Create({6, 0, 8, 2}, 0xFF000000);
    away->renderLog = &log;
    cel->InsertChildAt(away, 0);
    CRenderParams params = MakeParams(target, {0, 0, 4, 4});
    cel->Render(params);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_TRUE(away->renderFrames.empty());
    EXPECT_EQ(params.GetLastRenderedElement().Get(), abc[0].Get());
}

TEST_F(CelRender, AResumedPassSkipsUpToAndIncludingTheLastElementDrawn) {
    MakeAbc();
    struct Case {
        int32_t marker;  // index into abc, -1 for an element of no cel
        std::vector<int32_t> drawn;
        int32_t last;  // index into abc; -1 the marker itself
    };
    const Case kCases[] = {
        {1, {0}, 0},   // c is skipped, b ends the search, a is drawn
        {2, {1, 0}, 0},
        {0, {}, 0},    // the marker is the last element: nothing is left
        {-1, {}, -1},  // a marker never met keeps everything skipped
    };
    TRkPtr<CSolidElement> stranger = CSolidElement::Create({0, 0, 1, 1}, 0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.marker);
        // The same elements and log serve every case, so entries from the previous one have to go.
        log.clear();
        TRkPtr<CDbElement> marker = c.marker < 0 ? TRkPtr<CDbElement>(stranger) : TRkPtr<CDbElement>(abc[c.marker]);
        // The marker goes in as the initial last rendered element. When nothing is drawn,
        // GetLastRenderedElement still returns it, which is what the last two cases expect.
        CRenderParams params(target->GetPixelBounds(), target, nullptr, nullptr, nullptr, 0, marker, 0, 0);
        cel->Render(params);
        std::vector<const CDbElement*> want;
        for (const int32_t i : c.drawn)
            want.push_back(abc[size_t(i)].Get());
        EXPECT_EQ(log, want);
        const CDbElement* last = c.last < 0 ? marker.Get() : abc[size_t(c.last)].Get();
        EXPECT_EQ(params.GetLastRenderedElement().Get(), last);
    }
}

TEST_F(CelRender, PollsForCancellationBeforeEachElementDrawn) {
    class CCancelAtSecond final : public CProgressIndicator {
    public:
        CCancelAtSecond() : CProgressIndicator(false, 0, 100, 0) {}
        void CheckCancel() override {
            // The first poll lets c be drawn and the second throws before b. Polling after each
            // element instead would leave b in the log too.
            if (++polls == 2)
                throw EUserCanceled();
        }
        int polls = 0;
    };
    MakeAbc();
    CCancelAtSecond progress;
    CRenderParams params(target->GetPixelBounds(), target, nullptr, nullptr, &progress, 0, nullptr, 0, 0);
    EXPECT_EQ(CodeOf([&] { cel->Render(params); }), EUserCanceled::kCode);
    EXPECT_EQ(log, (std::vector<const CDbElement*>{abc[2].Get()}));
    // The record is kept up to date as elements are drawn, so it holds even when Render leaves by
    // an exception. With c as the marker, a new pass draws b and then a.
    EXPECT_EQ(params.GetLastRenderedElement().Get(), abc[2].Get()) << "where the next pass resumes";
}

}  // namespace
