/*
 * Builds masters under a fresh document root and checks what they hold, answer and copy. Content
 * enters either through AddElementsAsLayer, which picks the layer and cel, or directly into a cel
 * with Put; groups, bounds and frame counts are then read back from the cels. Instances of other
 * masters are fake aliases that carry a unique name, so questions about nested masters depend on
 * the owner root's masters vector. Most checks compare object pointers, because whether something
 * is shared or cloned is part of what is tested.
 */
#include "document/master.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "document/behavior.h"
#include "document/bitmap/image.h"
#include "document/bounds_support.h"
#include "document/current_document.h"
#include "document/element_fakes.h"
#include "document/group.h"
#include "document/look/look_dict.h"
#include "document/look/effect_vector.h"
#include "document/master_support.h"
#include "document/root_fakes.h"
#include "document/slice.h"
#include "framework/code_of.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "raster/feedback_context.h"

namespace {

// A behaviour that answers a set frame number and counts its clones.
class CFakeBehavior final : public CDbBehavior {
public:
    static TRkPtr<CFakeBehavior> Create(int32_t frame) { return RkAdopt(new (std::nothrow) CFakeBehavior(frame)); }
    // The count goes up on the object being cloned, while the clone starts at zero. It is mutable
    // because Clone is const.
    TRkPtr<CDbBehavior> Clone() const override {
        ++clones;
        return Create(m_frame);
    }
    int32_t GetFrameNumber() const override { return m_frame; }
    mutable int32_t clones = 0;

private:
    explicit CFakeBehavior(int32_t frame) : m_frame(frame) {}
    int32_t m_frame;
};

// Adds shared helpers to the document fixture. The empty classes derived from it further down only
// group tests under their own suite names.
class MasterTest : public MasterFixture {
protected:
    // Bounds are given as left, top, right, bottom. The tag only tells blocks apart.
    static TRkPtr<CDbElement> Block(const FRect& bounds, int32_t tag = 0) {
        TRkPtr<CFakeElement> element = CFakeElement::Create(bounds, tag);
        element->drawable = true;
        return element;
    }
    // Gives raw pointers so that tests can compare identity and order in one step. They hold no
    // reference, so the elements must be kept alive elsewhere. An element without a children
    // vector gives an empty list.
    static std::vector<const IRkObject*> Children(const CDbElement& element) {
        std::vector<const IRkObject*> result;
        TRkPtr<IVector> children = element.GetChildren();
        for (int32_t i = 0; children && i < children->GetCount(); ++i)
            result.push_back(children->GetAt(i).Get());
        return result;
    }
    // The rectangle starts as kEmptyFRect, so the result is defined even if GetBounds writes
    // nothing.
    static FRect BoundsOf(CDbElement& element) {
        FRect rect = kEmptyFRect;
        element.GetBounds(CDbElement::kOwnBounds, rect);
        return rect;
    }
};

class MasterCreation : public MasterTest {};

TEST_F(MasterCreation, APlainMasterIsASmallDocumentWithTheGivenNames) {
    TRkPtr<CUniqueName> name = NewUniqueName();
    TRkPtr<CUniqueName> linkName = GetUniqueName(0);
    // The null arguments are origin, name, link text and time stamp. The checks below show what
    // takes their place: the point 0, 0, the name "undefined", no link, and a stamp that is not
    // empty.
    TRkPtr<CDbMaster> master =
        CDbMaster::Create(m_root.Get(), name, CDbMaster::kPlainSymbol, nullptr, nullptr, 0, nullptr, nullptr, linkName);
    ExpectFRect(master->GetCanvasRect(), {0, 0, 20, 20});
    EXPECT_EQ(master->GetResolution().value, 72.0f);
    EXPECT_EQ(master->GetResolution().units, 0u);
    EXPECT_EQ(master->GetCanvasColor(), 0xFFFFFFFFu);
    EXPECT_EQ(master->GetFrameCount(), 1);
    // The normal layer lies at index 0 and the web layer above it. Later tests rely on this when
    // they take layer 0 as the place for content.
    ASSERT_EQ(master->GetLayerCount(), 2);
    EXPECT_EQ(master->GetLayerAt(0)->GetKind(), CDbLayer::kNormalLayer);
    EXPECT_EQ(master->GetLayerAt(1)->GetKind(), CDbLayer::kWebLayer);
    EXPECT_EQ(master->GetPair().x, 0.0f);
    EXPECT_EQ(master->GetPair().y, 0.0f);
    EXPECT_EQ(master->GetName()->View(), u"undefined");
    ASSERT_TRUE(master->GetTimeStamp());
    EXPECT_GT(master->GetTimeStamp()->GetLength(), 0);
    EXPECT_EQ(master->GetFlag(), 0);
    EXPECT_EQ(master->GetUniqueName().Get(), name.Get());
    EXPECT_EQ(master->GetLinkName().Get(), linkName.Get());
    // A link name was given but no link text, and that is not enough to count as linked.
    EXPECT_FALSE(master->HasLink());
    EXPECT_EQ(master->GetOwnerRoot(), m_root.Get());
    EXPECT_EQ(master->GetFlags().automaticSlice, 1);
    EXPECT_FALSE(master->FindFirstSlice());
    EXPECT_TRUE(master->GetWebLayerCel(false)->IsEmpty());
}

TEST_F(MasterCreation, GivenValuesAreKeptAsTheyAre) {
    const FPoint origin = {12.5f, -4.0f};
    TRkPtr<CRkString> name = CRkString::FromLiteral(u"Star");
    TRkPtr<CRkString> stamp = CRkString::FromLiteral(u"1/2/03 4:05:06");
    TRkPtr<CRkString> link = CRkString::FromLiteral(u"lib/star.png");
    TRkPtr<CUniqueName> linkName = NewUniqueName();
    TRkPtr<CDbMaster> master =
        CDbMaster::Create(m_root.Get(), NewUniqueName(), CDbMaster::kAnimation, &origin, name, 1, link, stamp, linkName);
    EXPECT_EQ(master->GetPair().x, 12.5f);
    EXPECT_EQ(master->GetPair().y, -4.0f);
    // Pointers are compared, not texts: the master keeps the very string it was handed. The same
    // holds for the stamp and the link text below.
    EXPECT_EQ(master->GetName().Get(), name.Get());
    EXPECT_EQ(master->GetTimeStamp().Get(), stamp.Get());
    EXPECT_EQ(master->GetLinkText().Get(), link.Get());
    EXPECT_TRUE(master->HasLink());
    EXPECT_EQ(master->GetKind(), CDbMaster::kAnimation);
    // An animation starts with one frame like a plain symbol; only the button kind is seen to
    // start with four.
    EXPECT_EQ(master->GetFrameCount(), 1);
    EXPECT_EQ(master->GetFlag(), 1);
}

TEST_F(MasterCreation, AMissingRootOrNameIsRefused) {
    TRkPtr<CUniqueName> name = NewUniqueName();
    TRkPtr<CUniqueName> link = GetUniqueName(0);
    // Each of the three calls leaves out one required argument and supplies the other two, so the
    // refusal can be put down to that argument. The null name text, origin, link text and stamp
    // are allowed, as the first test shows.
    EXPECT_EQ(CodeOf([&] { CDbMaster::Create(nullptr, name, 0, nullptr, nullptr, 1, nullptr, nullptr, link); }),
              EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { CDbMaster::Create(m_root.Get(), nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr, link); }),
              EBadParam::kCode);
    EXPECT_EQ(CodeOf([&] { CDbMaster::Create(m_root.Get(), name, 0, nullptr, nullptr, 1, nullptr, nullptr, nullptr); }),
              EBadParam::kCode);
}

class ButtonSlices : public MasterTest {};

TEST_F(ButtonSlices, ANewButtonHasFourFramesAndASliceOverTheDefaultSquare) {
    TRkPtr<CDbMaster> button = Listed(CDbMaster::kButton);
    EXPECT_EQ(button->GetFrameCount(), 4);
    TRkPtr<CDbSliceURL> slice = button->FindFirstSlice();
    ASSERT_TRUE(slice);
    // There is no content to measure yet, so the slice covers the 60 by 60 square around the
    // origin.
    ExpectFRect(BoundsOf(*slice), {-30, -30, 30, 30});
    EXPECT_NE(CUniqueName::GetId(slice->GetUniqueName().Get()), 0u);
    EXPECT_EQ(slice->GetColor(), CDbSliceURL::kSliceColor);
    EXPECT_EQ(Children(*button->GetWebLayerCel(false)), (std::vector<const IRkObject*>{slice.Get()}));
    // The result tells whether the slice was made or fitted. Here one exists and already matches,
    // so the answer is false and the web layer still has a single child.
    EXPECT_FALSE(button->EnsureButtonSlice());
    EXPECT_EQ(button->GetWebLayerCel(false)->GetChildCount(), 1);
}

TEST_F(ButtonSlices, AnAutomaticSliceFollowsTheContent) {
    TRkPtr<CDbMaster> button = Listed(CDbMaster::kButton);
    TRkPtr<CDbSliceURL> slice = button->FindFirstSlice();
    // Adding content does not move the slice by itself; the next call to EnsureButtonSlice does,
    // and says so by returning true.
    button->AddElementsAsLayer(Block({0, 0, 100, 50}), 0);
    EXPECT_TRUE(button->EnsureButtonSlice());
    // The existing slice is resized rather than replaced, so pointers to it stay good.
    EXPECT_EQ(button->FindFirstSlice().Get(), slice.Get());
    ExpectFRect(BoundsOf(*slice), {0, 0, 100, 50});
    EXPECT_FALSE(button->EnsureButtonSlice());

    // With the flag clear the slice stays where it is.
    DbMasterFlags flags = button->GetFlags();
    flags.automaticSlice = 0;
    button->SetFlags(flags);
    // Were the slice still automatic, this block would stretch it to {-10, 0, 100, 80}, the union
    // of both frames' content. It stays at {0, 0, 100, 50} instead.
    button->AddElementsAsLayer(Block({-10, 0, 10, 80}), 1);
    EXPECT_FALSE(button->EnsureButtonSlice());
    ExpectFRect(BoundsOf(*slice), {0, 0, 100, 50});
}

TEST_F(ButtonSlices, FractionalContentKeepsTheSliceOnWholeNumbers) {
    TRkPtr<CDbMaster> button = Listed(CDbMaster::kButton);
    button->AddElementsAsLayer(Block({0.5f, 0.5f, 100.25f, 50.75f}), 0);
    TRkPtr<CDbSliceURL> slice = button->FindFirstSlice();
    EXPECT_TRUE(button->EnsureButtonSlice());
    // Origin 0.5 rounds half away to 1; the size 99.75 x 50.25 to 100 x 50.
    ExpectFRect(BoundsOf(*slice), {1, 1, 101, 51});
    // The rounded slice never equals such content, so it is fitted again.
    EXPECT_TRUE(button->EnsureButtonSlice());
    // Origin and size are rounded separately, so the right edge is 1 + 100 = 101, although 100.25
    // alone would round to 100. Each fit starts from the content and not from the old slice, so
    // repeated calls do not make it drift.
    ExpectFRect(BoundsOf(*slice), {1, 1, 101, 51});
}

TEST_F(ButtonSlices, OnlyButtonsWithAWebLayerGetSlices) {
    TRkPtr<CDbMaster> plain = Listed();
    EXPECT_FALSE(plain->EnsureButtonSlice());
    EXPECT_FALSE(plain->FindFirstSlice());

    // A labelled button binds through this call: no web layer is no error.
    TRkPtr<CDbMaster> button = Listed(CDbMaster::kButton);
    // Replaces the button's layers with two normal ones. The new layer is given four frames first,
    // to agree with the button's own frame count.
    TRkPtr<IVector> normalOnly = CVector::CreateEmpty();
    normalOnly->Append(button->GetLayerAt(0));
    TRkPtr<CDbLayer> second = CDbLayer::Create(CRkString::FromLiteral(u"Two"), CDbLayer::kNormalLayer, 1);
    second->SetFrameCount(4);
    normalOnly->Append(second);
    button->SetLayers(normalOnly);
    // Without a web layer there is nowhere to put a slice, so the call answers false and does not
    // throw.
    EXPECT_FALSE(button->EnsureButtonSlice());
    EXPECT_FALSE(button->FindFirstSlice());
}

class MasterContent : public MasterTest {};

TEST_F(MasterContent, AGroupsChildrenGoIntoTheFrameCelNotTheGroup) {
    TRkPtr<CDbMaster> master = Listed();
    TRkPtr<CDbElement> a = Block({0, 0, 1, 1}, 1);
    TRkPtr<CDbElement> b = Block({0, 0, 1, 1}, 2);
    TRkPtr<CDbElement> c = Block({0, 0, 1, 1}, 3);
    TRkPtr<IVector> three = CVector::CreateEmpty();
    for (const auto& e : {a, b, c})
        three->Append(e);
    // The group is only a carrier: its three children are moved into the cel in their order and no
    // layer is added for them.
    master->AddElementsAsLayer(CDbGroup::CreateWithChildren(three), 0);
    EXPECT_EQ(master->GetLayerCount(), 2);
    EXPECT_EQ(Children(*CelOf(*master, 0, 0)), (std::vector<const IRkObject*>{a.Get(), b.Get(), c.Get()}));
    // Another element goes after them, as it is.
    TRkPtr<CDbElement> d = Block({0, 0, 1, 1}, 4);
    master->AddElementsAsLayer(d, 0);
    EXPECT_EQ(CelOf(*master, 0, 0)->GetChildAt(3).Get(), d.Get());
}

TEST_F(MasterContent, FrameMinusOneGoesIntoASharedLayerMadeAtTheBottom) {
    TRkPtr<CDbMaster> master = Listed();
    // Several frames are needed to tell a shared layer, with its one cel, from a layer that has a
    // cel for each frame.
    master->SetFrameCount(3);
    TRkPtr<CDbElement> shared = Block({0, 0, 1, 1});
    master->AddElementsAsLayer(shared, -1);
    // The shared layer is a third one, put in at index 0, so the normal layer that was there moves
    // up to index 1.
    ASSERT_EQ(master->GetLayerCount(), 3);
    TRkPtr<CDbLayer> bottom = master->GetLayerAt(0);
    EXPECT_FALSE(bottom->IsCelPerFrame());
    EXPECT_EQ(bottom->GetKind(), CDbLayer::kNormalLayer);
    EXPECT_EQ(bottom->GetName()->View(), u"Shared Layer");
    // One cel serves all three frames, which is why asking for cel 2 just below reaches the same
    // content as cel 0.
    EXPECT_EQ(bottom->GetCelCount(), 1);
    EXPECT_EQ(Children(*bottom->GetCel(2)), (std::vector<const IRkObject*>{shared.Get()}));
    // The next shared element finds that layer.
    master->AddElementsAsLayer(Block({0, 0, 1, 1}), -1);
    EXPECT_EQ(master->GetLayerCount(), 3);
    EXPECT_EQ(bottom->GetCel(0)->GetChildCount(), 2);
}

TEST_F(MasterContent, APastFrameRaisesTheFrameCount) {
    TRkPtr<CDbMaster> master = Listed();
    TRkPtr<CDbElement> element = Block({0, 0, 1, 1});
    master->AddElementsAsLayer(element, 5);
    // Frames count from zero, so content in frame 5 needs six frames. The element lands only in
    // the frame asked for, and frame 0 stays empty.
    EXPECT_EQ(master->GetFrameCount(), 6);
    EXPECT_EQ(Children(*CelOf(*master, 0, 5)), (std::vector<const IRkObject*>{element.Get()}));
    EXPECT_TRUE(CelOf(*master, 0, 0)->IsEmpty());
}

TEST_F(MasterContent, AButtonPutsSharedContentIntoFrameZero) {
    TRkPtr<CDbMaster> button = Listed(CDbMaster::kButton);
    TRkPtr<CDbElement> element = Block({0, 0, 1, 1});
    // On other masters -1 would create a shared layer. A button keeps its two layers and takes the
    // element into its first frame.
    button->AddElementsAsLayer(element, -1);
    EXPECT_EQ(button->GetLayerCount(), 2);
    EXPECT_EQ(Children(*CelOf(*button, 0, 0)), (std::vector<const IRkObject*>{element.Get()}));
}

TEST_F(MasterContent, RefusalsChangeNothing) {
    // A link text makes the master linked, and a linked master takes no content of its own. Both
    // routes are tried, since -1 could otherwise leave a new shared layer behind.
    TRkPtr<CDbMaster> linked = MakeMaster(*m_root, NewUniqueName(), 0, nullptr, CRkString::FromLiteral(u"lib/a.png"));
    EXPECT_EQ(CodeOf([&] { linked->AddElementsAsLayer(Block({0, 0, 1, 1}), 0); }), EInternalError::kCode);
    EXPECT_EQ(CodeOf([&] { linked->AddElementsAsLayer(Block({0, 0, 1, 1}), -1); }), EInternalError::kCode);
    EXPECT_TRUE(CelOf(*linked, 0, 0)->IsEmpty());
    EXPECT_EQ(linked->GetLayerCount(), 2);

    // Only shared normal layers: a frame has nowhere to go.
    TRkPtr<CDbMaster> master = Listed();
    // Turns the only normal layer into a shared one with a single cel, so no layer is left that
    // could hold content for one frame.
    master->GetLayerAt(0)->SetCelPerFrame(0);
    master->GetLayerAt(0)->SetFrameCount(1);
    EXPECT_EQ(CodeOf([&] { master->AddElementsAsLayer(Block({0, 0, 1, 1}), 2); }), EInternalError::kCode);
    // Frame 2 would have raised the count to 3. It is still 1, so the refusal leaves no half-done
    // change behind.
    EXPECT_EQ(master->GetFrameCount(), 1);

    TRkPtr<CDbMaster> plain = Listed();
    // Frame kMaxFrames is itself out of range, because a zero-based frame n needs n + 1 frames.
    const struct { int32_t frame; const char* why; } kBadFrames[] = {
        {-2, "only -1 names the shared layer"},
        {CDbLayer::kMaxFrames, "past the layers' frame limit"},
        {INT32_MAX, "frame + 1 would wrap"}};
    for (const auto& c : kBadFrames) {
        SCOPED_TRACE(c.why);
        // A bad argument gives EBadParam, while a master in an unsuitable state gave
        // EInternalError above. The checks after this line confirm that neither frames, layers nor
        // content changed.
        EXPECT_EQ(CodeOf([&] { plain->AddElementsAsLayer(Block({0, 0, 1, 1}), c.frame); }), EBadParam::kCode);
        EXPECT_EQ(plain->GetFrameCount(), 1);
        EXPECT_EQ(plain->GetLayerCount(), 2);
        EXPECT_TRUE(CelOf(*plain, 0, 0)->IsEmpty());
    }
    EXPECT_EQ(CodeOf([&] { plain->AddElementsAsLayer(nullptr, 0); }), EBadParam::kCode);
}

class FrameGroups : public MasterTest {};

TEST_F(FrameGroups, FramesOutsideTheMasterOrWithoutContentGiveNull) {
    TRkPtr<CDbMaster> master = Listed();
    master->SetFrameCount(2);
    master->AddElementsAsLayer(Block({0, 0, 1, 1}), 0);
    // With two frames, 0 and 1 are valid, 2 is the first one past the end, and -2 is below the -1
    // that stands for all frames.
    for (const int32_t frame : {3, 2, -2}) {
        EXPECT_FALSE(master->MakeFrameGroup(frame)) << frame;
        EXPECT_FALSE(master->MakeFrameGroupTopDown(frame)) << frame;
    }
    // Frame 1 exists but is empty. That also gives null rather than an empty group, so callers
    // have to test the result.
    EXPECT_FALSE(master->MakeFrameGroup(1));
    EXPECT_TRUE(master->MakeFrameGroup(0));
}

TEST_F(FrameGroups, ASharedCelCountsInEveryFrameOfTheRange) {
    TRkPtr<CDbMaster> master = Listed();
    master->SetFrameCount(3);
    TRkPtr<CDbElement> path = Block({0, 0, 1, 1});
    master->AddElementsAsLayer(path, -1);
    // Frame -1 asks for all three frames. The shared cel is visited once for each, so the same
    // element appears three times; it is neither cloned nor reduced to one entry.
    TRkPtr<CDbGroup> group = master->MakeFrameGroup(-1);
    ASSERT_TRUE(group);
    EXPECT_EQ(Children(*group), (std::vector<const IRkObject*>{path.Get(), path.Get(), path.Get()}));
    TRkPtr<CDbGroup> one = master->MakeFrameGroup(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(Children(*one), (std::vector<const IRkObject*>{path.Get()}));
}

TEST_F(FrameGroups, TheTwoOrdersAreBottomUpAndTopDown) {
    TRkPtr<CDbMaster> master = Listed();
    TRkPtr<CDbLayer> top = CDbLayer::Create(CRkString::FromLiteral(u"Top"), CDbLayer::kNormalLayer, 1);
    master->AddLayer(top);
    TRkPtr<CDbElement> p1 = Block({0, 0, 1, 1}, 1);
    TRkPtr<CDbElement> p2 = Block({0, 0, 1, 1}, 2);
    // One element in each layer is enough to show the order: p1 lies in the lower layer and p2 in
    // the upper.
    Put(*CelOf(*master, 0, 0), p1);
    Put(*top->GetCel(0), p2);
    // A hidden layer still counts.
    top->SetVisibleInFrame(0, 0);
    EXPECT_EQ(Children(*master->MakeFrameGroup(0)), (std::vector<const IRkObject*>{p1.Get(), p2.Get()}));
    EXPECT_EQ(Children(*master->MakeFrameGroupTopDown(0)), (std::vector<const IRkObject*>{p2.Get(), p1.Get()}));
    // The web layer is not content.
    Put(*master->GetWebLayerCel(false), Block({0, 0, 1, 1}, 3));
    // Three elements have been placed by now, but the one on the web layer is left out.
    EXPECT_EQ(master->MakeFrameGroup(0)->GetChildCount(), 2);
}

class MasterQueries : public MasterTest {};

TEST_F(MasterQueries, UsesMasterFollowsInstancesThroughTheDocumentsMasters) {
    TRkPtr<CDbMaster> a = Listed();
    TRkPtr<CDbMaster> b = Listed();
    TRkPtr<CDbMaster> c = Listed();
    TRkPtr<CDbMaster> unrelated = Listed();
    // An alias knows its master only by unique name. Going from a through b to c therefore means
    // looking b up in the document and reading b's content.
    Put(*CelOf(*a, 0, 0), CFakeAlias::Create(0, b->GetUniqueName()));
    Put(*CelOf(*b, 0, 0), CFakeAlias::Create(0, c->GetUniqueName()));
    // A master counts as using itself, even though a holds no instance of itself.
    EXPECT_TRUE(a->UsesMaster(a->GetUniqueName().Get()));
    EXPECT_TRUE(a->UsesMaster(b->GetUniqueName().Get()));
    EXPECT_TRUE(a->UsesMaster(c->GetUniqueName().Get()));
    EXPECT_FALSE(c->UsesMaster(a->GetUniqueName().Get()));
    EXPECT_FALSE(a->UsesMaster(unrelated->GetUniqueName().Get()));
    EXPECT_FALSE(a->UsesMaster(nullptr));
    // A detached master cannot look up b: only direct uses count.
    a->DetachFromRoot();
    // The name of b is written on the alias inside a, so no lookup is needed. Reaching c would
    // need b itself, which a can no longer find.
    EXPECT_TRUE(a->UsesMaster(b->GetUniqueName().Get()));
    EXPECT_FALSE(a->UsesMaster(c->GetUniqueName().Get()));
}

TEST_F(MasterQueries, AMasterHoldingItselfEnds) {
    TRkPtr<CDbMaster> a = Listed();
    TRkPtr<CDbMaster> b = Listed();
    TRkPtr<CDbMaster> c = Listed();
    // Makes two cycles at once: a holds itself, and a and b hold each other. A search that did not
    // remember visited masters would never return from the calls below.
    Put(*CelOf(*a, 0, 0), CFakeAlias::Create(0, a->GetUniqueName()));
    Put(*CelOf(*a, 0, 0), CFakeAlias::Create(0, b->GetUniqueName()));
    Put(*CelOf(*b, 0, 0), CFakeAlias::Create(0, a->GetUniqueName()));
    // The answer false is the hard case, because the whole graph has to be walked before giving
    // up. A hit could end the search early and hide an endless loop.
    EXPECT_FALSE(a->UsesMaster(c->GetUniqueName().Get()));
    EXPECT_FALSE(b->UsesMaster(c->GetUniqueName().Get()));
    EXPECT_TRUE(b->UsesMaster(a->GetUniqueName().Get()));
    EXPECT_FALSE(a->TestByKind());
    // Found past the cycle.
    Put(*CelOf(*b, 0, 0), CFakeAlias::Create(0, c->GetUniqueName()));
    // Here c is reached only through b, so the self-instance of a must be skipped without ending
    // the rest of the search.
    EXPECT_TRUE(a->UsesMaster(c->GetUniqueName().Get()));
}

TEST_F(MasterQueries, TestByKindAnswersForButtonsAndPlainSymbolsHoldingThem) {
    TRkPtr<CDbMaster> button = Listed(CDbMaster::kButton);
    TRkPtr<CDbMaster> animation = Listed(CDbMaster::kAnimation);
    TRkPtr<CDbMaster> plainWithButton = Listed();
    TRkPtr<CDbMaster> plainThroughPlain = Listed();
    TRkPtr<CDbMaster> plainOnly = Listed();
    // An animation that holds a button still answers false: the search for held buttons starts
    // only from plain symbols.
    Put(*CelOf(*animation, 0, 0), CFakeAlias::Create(CDbAlias::kButton, button->GetUniqueName()));
    Put(*CelOf(*plainWithButton, 0, 0), CFakeAlias::Create(CDbAlias::kButton, button->GetUniqueName()));
    Put(*CelOf(*plainThroughPlain, 0, 0), CFakeAlias::Create(0, plainWithButton->GetUniqueName()));
    // The plain symbol holds an animation which in turn holds a button. The search does not go
    // through animations, so the expected answer is false.
    Put(*CelOf(*plainOnly, 0, 0), CFakeAlias::Create(CDbAlias::kAnimation, animation->GetUniqueName()));
    EXPECT_TRUE(button->TestByKind());
    EXPECT_FALSE(animation->TestByKind());
    EXPECT_TRUE(plainWithButton->TestByKind());
    EXPECT_TRUE(plainThroughPlain->TestByKind());
    EXPECT_FALSE(plainOnly->TestByKind());
}

TEST_F(MasterQueries, AnEmptyFrameAnswersTheDefaultSquareUnlessAskedNot) {
    TRkPtr<CDbMaster> master = Listed();
    // The second argument decides what an empty frame gives: false yields the default square, true
    // an inverted rectangle that callers can recognise as having no content.
    ExpectFRect(master->GetFrameBounds(0, false), {-30, -30, 30, 30});
    EXPECT_TRUE(UGeom::RectIsInverted(master->GetFrameBounds(0, true)));
    ExpectFRect(master->GetContentBounds(), {-30, -30, 30, 30});

    master->SetFrameCount(2);
    master->AddElementsAsLayer(Block({5, 5, 15, 25}), 1);
    ExpectFRect(master->GetFrameBounds(1, true), {5, 5, 15, 25});
    EXPECT_TRUE(UGeom::RectIsInverted(master->GetFrameBounds(0, true)));
    // Frame 0 is empty and must not bring in its default square. If it did, the union would grow
    // from {5, 5, 15, 25} to {-30, -30, 30, 30}.
    ExpectFRect(master->GetContentBounds(), {5, 5, 15, 25});
}

TEST_F(MasterQueries, FrameBoundsTakeTheFrameDependentInstances) {
    TRkPtr<CDbMaster> master = Listed();
    TRkPtr<CFakeAlias> animated = CFakeAlias::Create(CDbAlias::kAnimation);
    animated->frameBounds = {40, 40, 50, 60};
    Put(*CelOf(*master, 0, 0), animated);
    master->AddElementsAsLayer(Block({0, 0, 10, 10}), 0);
    // The instance contributes its frame bounds {40, 40, 50, 60}, and the union with the block {0,
    // 0, 10, 10} is {0, 0, 50, 60}.
    ExpectFRect(master->GetFrameBounds(0, true), {0, 0, 50, 60});
}

TEST_F(MasterQueries, ContentBoundsUniteEveryFrameAndSkipHiddenLayersUnlessAButton) {
    for (const int32_t kind : {CDbMaster::kPlainSymbol, CDbMaster::kButton}) {
        SCOPED_TRACE(kind);
        TRkPtr<CDbMaster> master = Listed(kind);
        // Gives the plain symbol as many frames as a new button has, so both kinds run through the
        // same content.
        master->SetFrameCount(4);
        master->AddElementsAsLayer(Block({0, 0, 10, 10}), 0);
        // The visible blocks in frames 0 and 3 unite to {0, -5, 30, 10}. The hidden block extends
        // that to {-50, -5, 30, 100}, which only the button should report. Had the button's slice
        // counted too, the top would be -30.
        master->AddElementsAsLayer(Block({20, -5, 30, 5}), 3);
        TRkPtr<CDbLayer> hidden = CDbLayer::Create(CRkString::FromLiteral(u"Hidden"), CDbLayer::kNormalLayer, 1);
        master->AddLayer(hidden);
        hidden->SetVisibleInAllFrames(0);
        Put(*hidden->GetCel(1), Block({-50, 0, -40, 100}));
        // The web layer's slice is not content.
        if (kind == CDbMaster::kButton)
            ExpectFRect(master->GetContentBounds(), {-50, -5, 30, 100});
        else
            ExpectFRect(master->GetContentBounds(), {0, -5, 30, 10});
    }
}

TEST_F(MasterQueries, ADetachedMasterFindsNoMasters) {
    TRkPtr<CDbMaster> a = Listed();
    TRkPtr<CDbMaster> b = Listed();
    EXPECT_EQ(a->FindMasterByName(b->GetUniqueName().Get()).Get(), b.Get());
    EXPECT_EQ(a->GetMasters().Get(), m_root->GetMasters().Get());
    // The count is 1 although b holds no instances.
    EXPECT_EQ(a->GetMastersUsedBy(b->GetUniqueName().Get())->GetCount(), 1);
    a->DetachFromRoot();
    EXPECT_FALSE(a->FindMasterByName(b->GetUniqueName().Get()));
    EXPECT_FALSE(a->GetMasters());
    EXPECT_FALSE(a->GetMastersUsedBy(b->GetUniqueName().Get()));
    EXPECT_FALSE(a->FindMasterByLink(CRkString::FromLiteral(u"x").Get(), GetUniqueName(0).Get()));
    // A detached master has no owner to pass the new vector to, so the call has no effect and the
    // root still lists both masters.
    a->SetMasters(CVector::CreateEmpty());
    EXPECT_EQ(m_root->GetMasters()->GetCount(), 2);
}

TEST_F(MasterQueries, MastersSetThroughAMasterReachTheOwner) {
    TRkPtr<CDbMaster> a = Listed();
    TRkPtr<IVector> replaced = CVector::CreateWithObject(a);
    a->SetMasters(replaced);
    // The root takes over the given vector itself, not a copy of its entries.
    EXPECT_EQ(m_root->GetMasters().Get(), replaced.Get());
}

TEST_F(MasterQueries, TheRootGoingDetachesItsMasters) {
    TRkPtr<CDbMaster> a = Listed();
    // The test's own handle keeps the master alive past its root. The owner pointer has to be
    // cleared when the root goes, or it would be left dangling.
    m_root.Reset();
    EXPECT_EQ(a->GetOwnerRoot(), nullptr);
    EXPECT_FALSE(a->GetMasters());
}

TEST_F(MasterQueries, ADuplicateOutlivingTheRootForgetsIt) {
    TRkPtr<CDbMaster> master = Listed();
    // Duplicates are not in the root's masters vector, so detaching only the listed masters would
    // miss them. The copy of a copy checks that this also works at second hand.
    TRkPtr<CDbMaster> copy = master->Duplicate(nullptr, true);
    TRkPtr<CDbMaster> copyOfCopy = copy->Duplicate(nullptr, true);
    master.Reset();
    m_root.Reset();
    for (const CDbMaster* each : {copy.Get(), copyOfCopy.Get()}) {
        EXPECT_EQ(each->GetOwnerRoot(), nullptr);
        EXPECT_FALSE(each->FindMasterByName(each->GetUniqueName().Get()));
    }
}

TEST_F(MasterQueries, TheFeedbackIsTheRegistrationPoint) {
    TRkPtr<CDbMaster> master = Listed();
    CFeedbackContext feedback;
    master->DrawFeedback(&feedback);
    master->DrawFeedback(nullptr);
    // There is one record for two calls, because a null context is accepted and draws nothing.
    ASSERT_EQ(feedback.GetRecords().size(), 1u);
    // Kind 0x21 over the colour's low bytes: black.
    EXPECT_EQ(feedback.GetRecords()[0].kindAndColor, 0x21000000u);
    ExpectFRect(feedback.GetRecords()[0].rect, {0, 0, 0, 0});
    ExpectFRect(feedback.GetBounds(), {0, 0, 0, 0});
    // A document root draws none.
    CFeedbackContext none;
    m_root->DrawFeedback(&none);
    EXPECT_TRUE(none.GetRecords().empty());
}

// Seeded random graphs of masters holding instances of each other (cycles
// and self-holding included), against plain reachability.
TEST_F(MasterQueries, RandomMasterGraphsMatchReachability) {
    // The fixed seed repeats the same sequence on every run with the same standard library, so a
    // failing graph number can be run again.
    std::mt19937 random(4404);
    for (int32_t graph = 0; graph < 200; ++graph) {
        SCOPED_TRACE(graph);
        // Drops the masters of the previous graph. Listed appends through GetMasters straight
        // afterwards, so the root must still offer a vector after being given null.
        m_root->SetMasters(nullptr);
        const int32_t count = std::uniform_int_distribution<int32_t>(1, 7)(random);
        std::vector<int32_t> kinds(size_t(count), 0);
        std::vector<TRkPtr<CDbMaster>> masters;
        for (int32_t i = 0; i < count; ++i) {
            // Picks 0 to 2 give a plain symbol, 3 a button and 4 an animation. Plain symbols are
            // favoured because button searches pass only through them, which makes longer chains
            // more likely.
            const int32_t pick = std::uniform_int_distribution<int32_t>(0, 4)(random);
            kinds[size_t(i)] = pick <= 2 ? CDbMaster::kPlainSymbol : pick == 3 ? CDbMaster::kButton : CDbMaster::kAnimation;
            masters.push_back(Listed(kinds[size_t(i)]));
        }
        // holds[i][j] means that i directly holds an instance of j. The diagonal is filled like
        // the rest, so a master may hold itself.
        std::vector<std::vector<bool>> holds(size_t(count), std::vector<bool>(size_t(count), false));
        for (int32_t i = 0; i < count; ++i)
            for (int32_t j = 0; j < count; ++j)
                if (std::uniform_real_distribution<double>(0, 1)(random) < 0.3) {
                    holds[size_t(i)][size_t(j)] = true;
                    // A bound instance carries its master's kind.
                    Put(*CelOf(*masters[size_t(i)], 0, 0),
                        CFakeAlias::Create(kinds[size_t(j)], masters[size_t(j)]->GetUniqueName()));
                }
        // reach[i][j]: j is i, or reached from i through held instances.
        std::vector<std::vector<bool>> reach = holds;
        // Mirrors the rule that UsesMaster answers true for the master's own name.
        for (int32_t i = 0; i < count; ++i)
            reach[size_t(i)][size_t(i)] = true;
        // Transitive closure in the Warshall manner: k, the master passed through, must be the
        // outermost loop. If 0 holds 1 and 1 holds 2, the round with k = 1 marks 2 as reached from
        // 0.
        for (int32_t k = 0; k < count; ++k)
            for (int32_t i = 0; i < count; ++i)
                for (int32_t j = 0; j < count; ++j)
                    if (reach[size_t(i)][size_t(k)] && reach[size_t(k)][size_t(j)])
                        reach[size_t(i)][size_t(j)] = true;
        for (int32_t i = 0; i < count; ++i) {
            for (int32_t j = 0; j < count; ++j)
                EXPECT_EQ(masters[size_t(i)]->UsesMaster(masters[size_t(j)]->GetUniqueName().Get()),
                          bool(reach[size_t(i)][size_t(j)]))
                    << i << " uses " << j;
            // A plain symbol holds a button when one is held by a master
            // reached through plain instances only (itself included).
            bool wantButton = kinds[size_t(i)] == CDbMaster::kButton;
            // A button is already answered with true and an animation with false; only a plain
            // symbol needs the walk over what it holds.
            if (kinds[size_t(i)] == CDbMaster::kPlainSymbol) {
                std::vector<bool> seen(size_t(count), false);
                std::vector<int32_t> todo{i};
                seen[size_t(i)] = true;
                // The walk keeps its own list of masters still to visit, and seen admits each of
                // them once, so cycles end. It stops as soon as a button is found.
                while (!todo.empty() && !wantButton) {
                    const int32_t at = todo.back();
                    todo.pop_back();
                    for (int32_t j = 0; j < count; ++j) {
                        if (!holds[size_t(at)][size_t(j)])
                            continue;
                        wantButton = wantButton || kinds[size_t(j)] == CDbMaster::kButton;
                        // Only plain symbols are entered. An animation is a dead end even if it
                        // holds a button, and a button has already settled the answer.
                        if (kinds[size_t(j)] == CDbMaster::kPlainSymbol && !seen[size_t(j)]) {
                            seen[size_t(j)] = true;
                            todo.push_back(j);
                        }
                    }
                }
            }
            EXPECT_EQ(masters[size_t(i)]->TestByKind(), wantButton) << i;
        }
    }
}

class MasterInstances : public MasterTest {};

TEST_F(MasterInstances, ANewInstanceIsBoundAndTakesTheSettings) {
    const struct { int32_t frames; int32_t want; const char* why; } kCases[] = {
        {1, 1, "a one-frame master keeps the instance's span"},
        {6, 6, "a master of several frames gives its frame count"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbMaster> master = Listed();
        master->SetFrameCount(c.frames);
        TRkPtr<CFakeAlias> alias = CFakeAlias::Create(CDbAlias::kPlainSymbol, master->GetUniqueName());
        // Unusual values, so that a bind which reset the other settings while writing the span
        // would be noticed.
        alias->settings.rotation = 45;
        alias->settings.scale = 2.5;
        // The numbers are visibility 0, blend mode 3 and opacity 128, as the checks on the alias
        // show; the null is the database.
        master->BindNewAlias(*alias, 0, 3, 128, nullptr);
        // Both binding and writing the settings happen once. The settings are read, given the new
        // span where needed, and written back as a whole.
        ASSERT_EQ(alias->bindings.size(), 1u);
        EXPECT_EQ(alias->bindings[0].master, master.Get());
        EXPECT_EQ(alias->bindings[0].database, nullptr);
        EXPECT_FALSE(alias->bindings[0].buildNow);
        EXPECT_TRUE(alias->bindings[0].invalidate);
        EXPECT_FALSE(alias->IsVisible());
        EXPECT_EQ(alias->GetOpacity(), 128);
        EXPECT_EQ(alias->GetBlendMode(), 3);
        EXPECT_EQ(alias->settingsWritten, 1);
        EXPECT_EQ(alias->settings.span, c.want);
        // The other settings are written back as they were.
        EXPECT_EQ(alias->settings.rotation, 45);
        EXPECT_EQ(alias->settings.scale, 2.5);
    }
}

class MasterFrameCount : public MasterTest {};

TEST_F(MasterFrameCount, HotspotBehavioursCanRaiseTheFrameCount) {
    // A behaviour's frame number is compared with the frame count as it stands: 7 gives seven
    // frames, not eight. This differs from AddElementsAsLayer, where a zero-based frame 5 gives
    // six.
    const struct { int32_t frames; std::vector<int32_t> behaviourFrames; int32_t want; const char* why; } kCases[] = {
        {1, {}, 1, "no behaviours: the frame count"},
        {1, {7}, 7, "a behaviour past the frames"},
        {4, {2, 3}, 4, "behaviours inside the frames"},
        {2, {-5, 6, 3}, 6, "the largest counts, negatives never"},
        {1, {2000000000}, CDbLayer::kMaxFrames, "a file's wild number stops at the frame limit"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbMaster> master = Listed();
        master->SetFrameCount(c.frames);
        TRkPtr<CFakeHotspot> hotspot = CFakeHotspot::Create();
        TRkPtr<IVector> behaviours = CVector::CreateEmpty();
        // Sits first in the vector, so a loop that stopped at a foreign object instead of skipping
        // it would miss the behaviours after it.
        behaviours->Append(CFakeElement::Create());  // not a behaviour: skipped
        for (const int32_t frame : c.behaviourFrames)
            behaviours->Append(CFakeBehavior::Create(frame));
        hotspot->SetBehaviors(behaviours);
        Put(*master->GetWebLayerCel(false), hotspot);
        EXPECT_EQ(master->GetFrameCountWithInstances(), c.want);
    }
}

TEST_F(MasterFrameCount, InstancesHotspotsCountWhenTheirLayerIsVisible) {
    TRkPtr<CDbMaster> master = Listed();
    TRkPtr<CFakeAlias> instance = CFakeAlias::Create(CDbAlias::kButton);
    TRkPtr<CFakeHotspot> placed = CFakeHotspot::Create();
    placed->SetBehaviors(CVector::CreateWithObject(CFakeBehavior::Create(9)));
    // The hotspot belongs to the instance, not to this master's web layer, so the count has to
    // look inside the instances placed on the layers.
    instance->hotspots.push_back(placed);
    Put(*CelOf(*master, 0, 0), instance);
    EXPECT_EQ(master->GetFrameCountWithInstances(), 9);
    master->GetLayerAt(0)->SetVisibleInAllFrames(0);
    // Hiding the layer takes its instance out of the count, and the master's own single frame
    // remains.
    EXPECT_EQ(master->GetFrameCountWithInstances(), 1);
}

class MasterCopies : public MasterTest {};

TEST_F(MasterCopies, ADuplicateSharesNamesAndLibrariesAndClonesLayers) {
    const FPoint origin = {3, 4};
    TRkPtr<CDbMaster> master = CDbMaster::Create(m_root.Get(), NewUniqueName(), CDbMaster::kAnimation, &origin,
                                                 CRkString::FromLiteral(u"Spin"), 0,
                                                 CRkString::FromLiteral(u"lib/spin.png"),
                                                 CRkString::FromLiteral(u"old stamp"), NewUniqueName());
    m_root->GetMasters()->Append(master);
    master->SetFrameCount(2);
    Put(*CelOf(*master, 0, 1), Block({1, 2, 3, 4}, 7));
    // The automatic slice flag is set to 0 here, while new masters have it at 1. Finding 0 in the
    // copy therefore shows that the flags were carried over and not set afresh.
    master->SetFlags({1, 1, 1, 0});
    CDbMasterInfo info;
    info.texts[2] = CRkString::FromLiteral(u"alt");
    master->SetExportSlots(&info);
    master->SetGrid({1, 2}, {8, 9}, 0xFF123456);

    TRkPtr<CDbMaster> copy = master->Duplicate(nullptr, true);
    // The copy keeps the unique name of its original, so that name alone does not tell the two
    // apart.
    EXPECT_EQ(copy->GetUniqueName().Get(), master->GetUniqueName().Get());
    EXPECT_EQ(copy->GetOwnerRoot(), m_root.Get());
    EXPECT_EQ(copy->GetName().Get(), master->GetName().Get());
    EXPECT_EQ(copy->GetLinkText().Get(), master->GetLinkText().Get());
    EXPECT_EQ(copy->GetLinkName().Get(), master->GetLinkName().Get());
    // The six libraries are the same objects in both masters, so a change made to one through the
    // copy also shows in the original.
    EXPECT_EQ(copy->GetBrushLibrary().Get(), master->GetBrushLibrary().Get());
    EXPECT_EQ(copy->GetFillLibrary().Get(), master->GetFillLibrary().Get());
    EXPECT_EQ(copy->GetEffectLibrary().Get(), master->GetEffectLibrary().Get());
    EXPECT_EQ(copy->GetGradientLibrary().Get(), master->GetGradientLibrary().Get());
    EXPECT_EQ(copy->GetTextureLibrary().Get(), master->GetTextureLibrary().Get());
    EXPECT_EQ(copy->GetPatternLibrary().Get(), master->GetPatternLibrary().Get());
    // The stamp is among the few things not carried over: the copy gets a new one.
    EXPECT_NE(copy->GetTimeStamp()->View(), u"old stamp");
    EXPECT_EQ(copy->GetKind(), CDbMaster::kAnimation);
    EXPECT_EQ(copy->GetPair().x, 3.0f);
    EXPECT_EQ(copy->GetPair().y, 4.0f);
    EXPECT_EQ(copy->GetFlag(), 0);
    EXPECT_EQ(copy->GetFlags().storedFlag1, 1);
    EXPECT_EQ(copy->GetFlags().automaticSlice, 0);
    CDbMasterInfo copied;
    copy->CopyInfoTo(&copied);
    EXPECT_EQ(copied.texts[2].Get(), info.texts[2].Get());
    FPoint gridOrigin, gridSpacing;
    uint32_t gridColor = 0;
    copy->GetGrid(&gridOrigin, &gridSpacing, &gridColor);
    EXPECT_EQ(gridSpacing.y, 9.0f);
    EXPECT_EQ(gridColor, 0xFF123456u);

    EXPECT_EQ(copy->GetFrameCount(), 2);
    ASSERT_EQ(copy->GetLayerCount(), 2);
    // The layers are new objects, and so are the elements in them. Editing the copy's content must
    // leave the original alone.
    EXPECT_NE(copy->GetLayerAt(0).Get(), master->GetLayerAt(0).Get());
    TRkPtr<CDbElement> cloned = CelOf(*copy, 0, 1)->GetChildAt(0);
    ASSERT_TRUE(cloned);
    EXPECT_NE(cloned.Get(), CelOf(*master, 0, 1)->GetChildAt(0).Get());
    ExpectFRect(BoundsOf(*cloned), {1, 2, 3, 4});
    // A duplicate is in no masters vector and looks masters up through the
    // owner root.
    EXPECT_EQ(m_root->GetMasters()->GetCount(), 1);
    // Looking up the shared name gives the original, because only the original is listed.
    EXPECT_EQ(copy->FindMasterByName(master->GetUniqueName().Get()).Get(), master.Get());
}

TEST_F(MasterCopies, BehavioursAreSharedOrCloned) {
    TRkPtr<CDbMaster> master = Listed();
    TRkPtr<CFakeBehavior> behaviour = CFakeBehavior::Create(3);
    TRkPtr<IVector> behaviours = CVector::CreateEmpty();
    behaviours->Append(behaviour);
    // An entry that is not a behaviour separates the two ways of copying: the sharing copy keeps
    // both entries, while the cloning copy ends up with one.
    behaviours->Append(CFakeElement::Create());
    master->SetBehaviors(behaviours);

    TRkPtr<CDbMaster> shared = master->Duplicate(nullptr, true);
    ASSERT_TRUE(shared->GetBehaviors());
    // Even when behaviours are shared, the copy gets a vector of its own, so adding to one list
    // does not change the other.
    EXPECT_NE(shared->GetBehaviors().Get(), behaviours.Get());
    EXPECT_EQ(shared->GetBehaviors()->GetCount(), 2);
    // The cast brings both pointers to the same base type, so that the comparison is one of
    // identity.
    EXPECT_EQ(shared->GetBehaviors()->GetAt(0).Get(), static_cast<IRkObject*>(behaviour.Get()));

    TRkPtr<CDbMaster> cloned = master->Duplicate(nullptr, false);
    ASSERT_TRUE(cloned->GetBehaviors());
    ASSERT_EQ(cloned->GetBehaviors()->GetCount(), 1);
    EXPECT_NE(cloned->GetBehaviors()->GetAt(0).Get(), static_cast<IRkObject*>(behaviour.Get()));
    // The one clone comes from the second duplicate; the sharing one made none.
    EXPECT_EQ(behaviour->clones, 1);

    master->SetBehaviors(nullptr);
    EXPECT_FALSE(master->Duplicate(nullptr, false)->GetBehaviors());
}

TEST_F(MasterCopies, ACopyThroughAMatrixMovesTheContent) {
    TRkPtr<CDbMaster> master = Listed();
    Put(*CelOf(*master, 0, 0), Block({1, 2, 3, 4}));
    CMatrix3x3 shift;
    shift.SetTranslation(10, 20);
    TRkPtr<CDbMaster> copy = master->Duplicate(&shift, false);
    // The shift by 10, 20 is added to both corners: 1 + 10 and 2 + 20, then 3 + 10 and 4 + 20. The
    // next check shows that the original was not moved.
    ExpectFRect(BoundsOf(*CelOf(*copy, 0, 0)->GetChildAt(0)), {11, 22, 13, 24});
    ExpectFRect(BoundsOf(*CelOf(*master, 0, 0)->GetChildAt(0)), {1, 2, 3, 4});
}

TEST_F(MasterCopies, DescriptionRecordsCopyInAndOut) {
    TRkPtr<CDbMaster> master = Listed();
    CDbMasterInfo info;
    // Each slot gets a letter of its own, a, b and so on, so swapped slots would be caught as well
    // as lost ones.
    for (int32_t i = 0; i < CDbMasterInfo::kTextCount; ++i)
        info.texts[i] = CRkString::FromText(std::u16string(1, char16_t(u'a' + i)));
    master->SetExportSlots(&info);
    // A null record leaves the stored texts as they are; the copy taken afterwards still finds
    // them.
    master->SetExportSlots(nullptr);
    CDbMasterInfo out;
    master->CopyInfoTo(&out);
    master->CopyInfoTo(nullptr);
    for (int32_t i = 0; i < CDbMasterInfo::kTextCount; ++i)
        EXPECT_EQ(out.texts[i].Get(), info.texts[i].Get()) << i;
}

}  // namespace
