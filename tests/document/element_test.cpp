/*
 * Exercises the element base class through small fakes: default answers, child ids and order,
 * masks, cached renderings, copying, tree walks and the growth of bounds by effects. The element
 * fixtures derive from one base that counts live fakes before and after a test, so a leaked
 * reference to one fails that test. The fakes log invalidation flags and clone arguments, and the
 * tests read those logs beside the element's state. SetMask and SetEffects choose invalidation
 * flags, Invalidate drops the renderings these name, and Offset and CopyFrom use the keep flags to
 * decide which renderings move along.
 */
#include "document/element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/look/effect_fakes.h"
#include "document/look/effect_vector.h"
#include "document/current_document.h"
#include "document/database.h"
#include "document/bounds_support.h"
#include "document/element_fakes.h"
#include "document/thumbnail_holder.h"
#include "framework/code_of.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "document/bitmap/image.h"

namespace {

// Every test leaves no element alive.
class ElementTest : public ::testing::Test {
protected:
    // Runs after the test body, when its local pointers are gone, so a difference means that a
    // fake is still referenced, for example by a cycle. Only CFakeElement is counted; CBareElement
    // and the cache bitmaps are not. A fixture that overrides TearDown has to call this one.
    void TearDown() override { EXPECT_EQ(CFakeElement::LiveCount(), m_liveBefore); }

    // A cached rendering over whole pixels.
    static TRkPtr<CDbImage> MakeCache(const FRect& bounds) {
        // CCacheImage moves its pixel rectangle in Offset and CloneTransformed, so the rectangle
        // read back later tells whether a cache followed its element. Its Offset truncates to
        // whole numbers, so tests that compare cache positions use whole-pixel moves.
        IRect rect;
        UGeom::FloatRectToIntRect(rect, bounds);
        return CCacheImage::Create(rect, 0xFF336699);
    }
    static FRect CacheRect(const TRkPtr<CDbImage>& cache) { return BoundsOf(*cache, 0); }

    // Set when the fixture is built, before the test body creates anything. Counting from this
    // start keeps one leaking test from failing the later ones.
    int32_t m_liveBefore = CFakeElement::LiveCount();
};

class ElementDefaults : public ElementTest {};

TEST_F(ElementDefaults, ANewElementHasNoBoundsChildrenOrMask) {
    TRkPtr<CBareElement> element = CBareElement::Create();
    ExpectFRect(BoundsOf(*element, 0), kEmptyFRect);
    ExpectFRect(BoundsOf(*element, 1), kEmptyFRect);
    FRect own = {1, 2, 3, 4};
    element->GetOwnBounds(own);
    ExpectFRect(own, kEmptyFRect);
    // Kinds the base does not know leave the caller's rectangle alone.
    FRect untouched = {1, 2, 3, 4};
    element->GetBounds(7, untouched);
    ExpectFRect(untouched, {1, 2, 3, 4});

    EXPECT_EQ(element->GetChildCount(), 0);
    EXPECT_FALSE(element->IsContainer());
    EXPECT_FALSE(element->GetChildren());
    EXPECT_EQ(element->GetOpacity(), 255);
    EXPECT_EQ(element->GetBlendMode(), 0);
    EXPECT_TRUE(element->IsVisible());
    EXPECT_TRUE(element->IsPickable());
    EXPECT_TRUE(element->IsContentElement());
    EXPECT_FALSE(element->IsSelected());
    EXPECT_FALSE(element->IsImage());
    EXPECT_FALSE(element->GetMask());
    EXPECT_EQ(element->GetMaskFlags(), 0);
    EXPECT_FALSE(element->IsMaskActive());
    // 0xFFFF is also the value Invalidate puts back, so in this field a new element looks just
    // like an invalidated one.
    EXPECT_EQ(element->GetRenderKey(), 0xFFFF);
    EXPECT_EQ(element->GetId(), 0u);
    EXPECT_TRUE(element->GetDictionary());
    EXPECT_FALSE(element->GetEffects());
    EXPECT_FALSE(element->HasVisibleEffects());
    EXPECT_FALSE(element->ContainsAlias());
    EXPECT_FALSE(element->VariesWithFrame());
    EXPECT_FALSE(element->QueryAuxObject());
    EXPECT_FALSE(element->QueryAuxObject2());
    FPoint center = {5, 6};
    EXPECT_FALSE(element->GetMaskCenter(center));
    EXPECT_EQ(center.x, 5.0f);
}

TEST_F(ElementDefaults, ChildOperationsWithoutAChildVectorThrowInternalError) {
    // GetChildCount answers 0 for such an element without throwing, so the count can be asked
    // freely, but the calls below need an element that has a child vector.
    TRkPtr<CBareElement> element = CBareElement::Create();
    TRkPtr<CBareElement> other = CBareElement::Create();
    EXPECT_EQ(CodeOf([&] { element->GetChildAt(0); }), 0x80040014u);
    EXPECT_EQ(CodeOf([&] { element->IndexOfChild(other.Get()); }), 0x80040014u);
    EXPECT_EQ(CodeOf([&] { element->EnumerateChildren(); }), 0x80040014u);
    EXPECT_EQ(CodeOf([&] { element->EnumerateChildrenBackward(); }), 0x80040014u);
    EXPECT_EQ(CodeOf([&] { element->InsertChildAt(other, 0); }), 0x80040014u);
}

TEST_F(ElementDefaults, TheBaseCannotCloneItself) {
    TRkPtr<CBareElement> element = CBareElement::Create();
    // All three ways to clone end in the same error because CBareElement does not override
    // CloneTransformed; an element class has to do so before it can be cloned.
    EXPECT_EQ(CodeOf([&] { element->Clone(); }), 0x80040014u);
    EXPECT_EQ(CodeOf([&] { element->CloneTransformed(nullptr, 0); }), 0x80040014u);
    EXPECT_EQ(CodeOf([&] { element->CloneWithFlags(nullptr); }), 0x80040014u);
}

TEST_F(ElementDefaults, NullDictionaryInstallsAnEmptyOne) {
    TRkPtr<CFakeElement> element = CFakeElement::Create();
    TRkPtr<CRkDict> mine = CRkDict::Create();
    mine->SetLongByName(u"Answer", 42);
    element->SetDictionary(mine);
    EXPECT_EQ(element->GetDictionary().Get(), mine.Get());
    // Null is turned into a new empty dictionary, so GetDictionary can be used afterwards without
    // a check. The pointer comparison shows that the old dictionary was let go and not just
    // emptied.
    element->SetDictionary(nullptr);
    ASSERT_TRUE(element->GetDictionary());
    EXPECT_NE(element->GetDictionary().Get(), mine.Get());
    EXPECT_EQ(element->GetDictionary()->GetCount(), 0);
}

class ElementChildren : public ElementTest {};

TEST_F(ElementChildren, IdsGrowAndAreNeverGivenTwice) {
    TRkPtr<CFakeElement> container = CFakeElement::CreateContainer();
    TRkPtr<CFakeElement> kids[4] = {CFakeElement::Create(), CFakeElement::Create(), CFakeElement::Create(),
                                    CFakeElement::Create()};
    // The counter starts at 1, which leaves 0 to mean not registered; a removed child reads 0
    // again below.
    for (int i = 0; i < 3; ++i)
        container->RegisterChildId(*kids[i]);
    EXPECT_EQ(kids[0]->GetId(), 1u);
    EXPECT_EQ(kids[1]->GetId(), 2u);
    EXPECT_EQ(kids[2]->GetId(), 3u);

    container->UnregisterChildId(kids[1].Get());
    EXPECT_EQ(kids[1]->GetId(), 0u);
    container->UnregisterChildId(nullptr);
    // Id 2 is free again but is not reused: the fourth child gets 4. The table then holds 1, 3 and
    // 4, and the next id is 5. Reuse would let an old id find a different child.
    container->RegisterChildId(*kids[3]);
    EXPECT_EQ(kids[3]->GetId(), 4u);
    EXPECT_EQ(container->ChildIds().size(), 3u);
    EXPECT_EQ(container->ChildIds().count(2), 0u);
    EXPECT_EQ(container->NextChildId(), 5u);
    // Registration holds no reference.
    EXPECT_EQ(kids[0]->GetRefCount(), 1u);
}

TEST_F(ElementChildren, InsertChildAtTheAppendIndexGoesLast) {
    TRkPtr<CFakeElement> container = CFakeElement::CreateContainer();
    container->InsertChildAt(CFakeElement::Create(kEmptyFRect, 1), CDbElement::kAppendIndex);
    container->InsertChildAt(CFakeElement::Create(kEmptyFRect, 2), CDbElement::kAppendIndex);
    container->InsertChildAt(CFakeElement::Create(kEmptyFRect, 3), 0);
    // An index far past the end appends as well. Step by step the tags read 1, then 1 2, then 3 1
    // 2, then 3 1 2 4.
    container->InsertChildAt(CFakeElement::Create(kEmptyFRect, 4), 9999999);
    ASSERT_EQ(container->GetChildCount(), 4);
    const int want[] = {3, 1, 2, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<CFakeElement&>(*container->GetChildAt(i)).GetTag(), want[i]);
    EXPECT_EQ(container->IndexOfChild(container->GetChildAt(2).Get()), 2);
    // Reading is stricter than inserting: index 4 is one past the last of four children and
    // throws, where an insert would have appended.
    EXPECT_EQ(CodeOf([&] { container->GetChildAt(4); }), 0x80041410u);

    TRkPtr<IEnumeration> backward = container->EnumerateChildrenBackward();
    ASSERT_TRUE(backward->HasMoreElements());
    EXPECT_EQ(dynamic_cast<CFakeElement&>(*backward->Next()).GetTag(), 4);
}

TEST_F(ElementChildren, ContainsAliasAsksTheChildren) {
    TRkPtr<CFakeElement> container = CFakeElement::CreateContainer();
    EXPECT_FALSE(container->ContainsAlias());
    container->InsertChildAt(CFakeElement::Create(), CDbElement::kAppendIndex);
    EXPECT_FALSE(container->ContainsAlias());
}

class ElementMask : public ElementTest {};

// The invalidation SetMask asks for: 1 normally, 3 when the mask's look
// changes (active state, alpha-only bit, unclipped-hits bit).
TEST_F(ElementMask, SetMaskInvalidatesMoreWhenTheMaskLooksDifferent) {
    TRkPtr<CFakeElement> maskA = CFakeElement::Create();
    TRkPtr<CFakeElement> maskB = CFakeElement::Create();
    constexpr uint8_t kActive = CDbElement::kMaskActive;
    struct Case {
        bool startWithMask;
        uint8_t startFlags;
        bool newMaskIsB;
        bool newMaskNull;
        uint8_t newFlags;
        uint32_t want;
        const char* why;
    };
    const Case kCases[] = {
        {true, kActive, false, false, kActive, 1, "same mask, same flags"},
        {true, kActive, true, false, kActive, 1, "another mask, same flags"},
        {true, kActive, false, false, kActive | 0x01, 3, "bit 0 set"},
        {true, kActive | 0x01, false, false, kActive, 3, "bit 0 cleared"},
        {true, kActive, false, false, kActive | 0x10, 3, "bit 4 set"},
        {true, kActive, false, false, 0, 3, "mask turned inactive"},
        {true, 0, false, false, kActive, 3, "mask turned active"},
        {true, kActive, false, false, kActive | 0x02, 1, "bit 1 only"},
        {true, kActive, false, false, kActive | 0x20, 1, "bit 5 only"},
        {true, kActive, false, false, kActive | 0x08 | 0x40 | 0x80, 1, "uninterpreted bits"},
        {true, kActive, false, true, kActive, 3, "active mask removed"},
        {true, 0, false, true, 0, 1, "inactive mask removed"},
        {false, 0, false, false, kActive, 3, "first mask, active"},
        {false, 0, false, false, 0x02, 1, "first mask, inactive"},
    };
    // The active state is worked out from the mask and its bit together: removing an active mask
    // gives 3 although newFlags still carries the bit, and a first mask that is inactive gives 1
    // because the element had no active mask before or after.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CFakeElement> element = CFakeElement::Create();
        if (c.startWithMask)
            element->SetMask(maskA, c.startFlags, false);
        EXPECT_TRUE(element->invalidations.empty());
        TRkPtr<CDbElement> next = c.newMaskNull ? nullptr : (c.newMaskIsB ? maskB : maskA);
        element->SetMask(next, c.newFlags, true);
        EXPECT_EQ(element->invalidations, std::vector<uint32_t>{c.want});
        EXPECT_EQ(element->GetMask().Get(), next.Get());
        EXPECT_EQ(element->GetMaskFlags(), c.newFlags);
    }
}

TEST_F(ElementMask, ActiveAndClipOnlyNeedAMaskAndTheirBits) {
    constexpr struct { bool mask; uint8_t flags; bool active, clipOnly; } kCases[] = {
        {false, 0x15, false, false}, {true, 0x00, false, false}, {true, 0x04, true, false},
        {true, 0x05, true, false},   {true, 0x14, true, false},  {true, 0x15, true, true},
        {true, 0x11, false, false},  {true, 0xFF, true, true},
    };
    // Active needs a mask and 0x04. Clip-only needs 0x01, 0x04 and 0x10 together: 0x15 and 0xFF
    // have them, while 0x05 lacks 0x10, 0x14 lacks 0x01 and 0x11 lacks 0x04. Without a mask even
    // 0x15 answers false to both.
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.flags));
        TRkPtr<CFakeElement> element = CFakeElement::Create();
        element->SetMask(c.mask ? TRkPtr<CDbElement>(CFakeElement::Create()) : nullptr, c.flags, false);
        EXPECT_EQ(element->IsMaskActive(), c.active);
        EXPECT_EQ(element->IsMaskClipOnly(), c.clipOnly);
    }
}

TEST_F(ElementMask, MaskCenterIsTheCentreOfTheElementsOwnBounds) {
    TRkPtr<CFakeElement> element = CFakeElement::Create({10, 20, 31, 60});
    element->SetMask(CFakeElement::Create({0, 0, 1000, 1000}), CDbElement::kMaskActive, false);
    FPoint center;
    // (10 + 31) / 2 = 20.5 and (20 + 60) / 2 = 40. The mask's own bounds would give 500 for both,
    // so the two sources cannot be confused.
    ASSERT_TRUE(element->GetMaskCenter(center));
    EXPECT_EQ(center.x, 20.5f);
    EXPECT_EQ(center.y, 40.0f);
    // Setting the same mask with flags 0 turns it inactive, and without an active mask there is no
    // centre to answer.
    element->SetMask(element->GetMask(), 0, false);
    EXPECT_FALSE(element->GetMaskCenter(center));
}

class ElementCaches : public ElementTest {
protected:
    // An element holding all three caches and both thumbnail pairs.
    TRkPtr<CFakeElement> MakeCachedElement() {
        // The keys get distinct values, 7 and 8 for the thumbnails and 5 for the render key, so a
        // later check can tell a kept key from one reset to 0xFFFF.
        TRkPtr<CFakeElement> element = CFakeElement::Create({0, 0, 10, 10});
        element->MaskedImageCache() = MakeCache({0, 0, 10, 10});
        element->ImageCache() = MakeCache({0, 0, 10, 10});
        element->OwnImageCache() = MakeCache({0, 0, 10, 10});
        for (int i = 0; i < 2; ++i) {
            element->Thumbnails()[i] = CThumbnailHolder::Create(0xFF000000u + i, {0, 0, 32, 32});
            element->Thumbnails32()[i] = CThumbnailHolder::Create(0xFF000010u + i, {0, 0, 32, 32});
            element->ThumbnailKeys()[i] = uint16_t(7 + i);
        }
        element->RenderKeyField() = 5;
        return element;
    }
};

TEST_F(ElementCaches, InvalidateDropsWhatEachBitNames) {
    // Which of: masked cache, image cache, own cache, thumbnails[0],
    // thumbnails[1], thumbnails32[0], thumbnails32[1] survive.
    constexpr struct { uint32_t flags; bool keep[7]; } kCases[] = {
        {0, {true, true, true, true, true, true, true}},
        {1, {false, true, true, true, false, true, false}},
        {2, {true, false, true, false, true, false, true}},
        {3, {false, false, true, false, false, false, false}},
        {0xFFFFFFFC, {true, true, true, true, true, true, true}},
    };
    // Flag 1 drops the masked cache and entry 1 of both thumbnail pairs; flag 2 drops the image
    // cache and entry 0 of both. Neither touches the own cache, and the higher bits drop nothing.
    // The render key is reset even for flags 0, while the thumbnail keys stay as they were.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        TRkPtr<CFakeElement> element = MakeCachedElement();
        element->Invalidate(c.flags);
        const bool present[7] = {bool(element->MaskedImageCache()), bool(element->ImageCache()),
                                 bool(element->OwnImageCache()),     bool(element->Thumbnails()[0]),
                                 bool(element->Thumbnails()[1]),     bool(element->Thumbnails32()[0]),
                                 bool(element->Thumbnails32()[1])};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(present[i], c.keep[i]) << "entry " << i;
        EXPECT_EQ(element->GetRenderKey(), 0xFFFF);
        EXPECT_EQ(element->ThumbnailKeys()[0], 7);
        EXPECT_EQ(element->ThumbnailKeys()[1], 8);
    }
}

TEST_F(ElementCaches, SetEffectsInvalidatesOnlyWhenAsked) {
    TRkPtr<CFakeElement> element = CFakeElement::Create();
    TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    // Storing and invalidating are separate: with false the vector is stored but no rendering is
    // dropped, so a caller that passes false has to deal with stale renderings itself.
    element->SetEffects(effects, false);
    EXPECT_TRUE(element->invalidations.empty());
    EXPECT_EQ(element->GetEffects().Get(), effects.Get());
    element->SetEffects(nullptr, true);
    EXPECT_EQ(element->invalidations, std::vector<uint32_t>{3});
    EXPECT_FALSE(element->GetEffects());
}

TEST_F(ElementCaches, OffsetDropsUnkeptCachesOnlyForARealMove) {
    struct Case {
        double dx, dy;
        bool keepMasked, keepImage, keepOwn;
        bool wantMasked, wantImage, wantOwn;
        const char* why;
    };
    const Case kCases[] = {
        {0, 0, false, false, false, true, true, true, "a zero move keeps every cache"},
        {3, 4, true, true, true, true, true, true, "kept caches survive a move"},
        {3, 4, false, true, true, false, true, true, "masked cache not kept"},
        {3, 4, true, false, true, true, false, true, "image cache not kept"},
        {0, -1, true, true, false, true, true, false, "own image not kept"},
    };
    // Each keep flag guards one cache and matters only when the element really moves. With a move
    // of (3, 4) a kept cache must end at 3, 4, 13, 14, the same rectangle as the element; with (0,
    // 0) all three survive although every keep flag is off.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CFakeElement> element = MakeCachedElement();
        element->KeepMaskedImage() = c.keepMasked;
        element->KeepImage() = c.keepImage;
        element->KeepOwnImage() = c.keepOwn;
        element->Offset(c.dx, c.dy, 0);
        const FRect moved = {float(c.dx), float(c.dy), float(10 + c.dx), float(10 + c.dy)};
        ExpectFRect(element->OwnRect(), moved);
        // A cache that survives has to move as well, or it would show the element at its old
        // place. ASSERT stops the test before the rectangle of a null cache is read.
        for (auto [cache, want] : {std::pair{&element->MaskedImageCache(), c.wantMasked},
                                   std::pair{&element->ImageCache(), c.wantImage},
                                   std::pair{&element->OwnImageCache(), c.wantOwn}}) {
            ASSERT_EQ(bool(*cache), want);
            if (want)
                ExpectFRect(CacheRect(*cache), moved);
        }
    }
}

TEST_F(ElementCaches, TheMaskFollowsOnlyWithItsBit) {
    // Bit 0x02 alone decides, not the active bit: 0x02 moves an inactive mask, and 0xFD, which has
    // every bit but that one, leaves the mask in place.
    for (uint8_t flags : {uint8_t(0x04), uint8_t(0x06), uint8_t(0x02), uint8_t(0xFD)}) {
        SCOPED_TRACE(int(flags));
        TRkPtr<CFakeElement> mask = CFakeElement::Create({0, 0, 5, 5});
        TRkPtr<CFakeElement> element = CFakeElement::Create({0, 0, 10, 10});
        element->SetMask(mask, flags, false);
        element->Offset(3, 4, 0);
        const bool follows = (flags & 0x02) != 0;
        ExpectFRect(mask->OwnRect(), follows ? FRect{3, 4, 8, 9} : FRect{0, 0, 5, 5});
        // A zero move still reaches a following mask (it sees no change).
        element->Offset(0, 0, 0);
        ExpectFRect(mask->OwnRect(), follows ? FRect{3, 4, 8, 9} : FRect{0, 0, 5, 5});
    }
}

TEST_F(ElementCaches, MoveToPlacesTheOwnTopLeftCorner) {
    TRkPtr<CFakeElement> element = CFakeElement::Create({10, 20, 30, 25});
    // The distance is worked out from the present corner: -1.5 - 10 = -11.5 and 4 - 20 = -16. The
    // right edge goes from 30 to 18.5 and the bottom from 25 to 9, so the size is kept.
    element->MoveTo({-1.5f, 4}, 0);
    ExpectFRect(element->OwnRect(), {-1.5f, 4, 18.5f, 9});
}

class ElementCopies : public ElementTest {};

TEST_F(ElementCopies, CopyConstructionClonesMaskAndCachesButSharesNameAndThumbnails) {
    TRkPtr<CFakeElement> source = CFakeElement::Create({0, 0, 4, 4}, 9);
    TRkPtr<CFakeElement> mask = CFakeElement::Create({1, 1, 2, 2});
    source->SetMask(mask, 0x27, false);
    source->SetName(CRkString::FromText(u"Layer art"));
    // The values differ from those of a new element, 77 against 255, 5 against 0 and hidden
    // against visible, since a field left out of the copy would otherwise still compare equal.
    source->SetOpacity(77);
    source->SetBlendMode(5);
    source->SetVisible(false);
    source->Select();
    source->KeepImage() = 0;
    source->RenderKeyField() = 12;
    source->MaskedImageCache() = MakeCache({0, 0, 4, 4});
    source->Thumbnails()[0] = CThumbnailHolder::Create(1, {0, 0, 8, 8});
    source->Thumbnails32()[1] = CThumbnailHolder::Create(2, {0, 0, 8, 8});
    source->ThumbnailKeys()[1] = 3;
    source->GetDictionary()->SetLongByName(u"Answer", 42);
    TRkPtr<CFakeElement> child = CFakeElement::Create();
    source->RegisterChildId(*child);

    TRkPtr<CFakeElement> copy = source->CopyConstructed();
    ASSERT_TRUE(copy->GetMask());
    // Mask, caches and dictionary become objects of the copy's own, so changing them there leaves
    // the source alone. The name and the thumbnail holders are the same objects in both elements.
    EXPECT_NE(copy->GetMask().Get(), mask.Get());
    ExpectFRect(static_cast<CFakeElement&>(*copy->GetMask()).OwnRect(), {1, 1, 2, 2});
    EXPECT_EQ(copy->GetName().Get(), source->GetName().Get());
    EXPECT_EQ(copy->Thumbnails()[0].Get(), source->Thumbnails()[0].Get());
    EXPECT_EQ(copy->Thumbnails32()[1].Get(), source->Thumbnails32()[1].Get());
    EXPECT_EQ(copy->ThumbnailKeys()[1], 3);
    ASSERT_TRUE(copy->MaskedImageCache());
    EXPECT_NE(copy->MaskedImageCache().Get(), source->MaskedImageCache().Get());
    EXPECT_NE(copy->GetDictionary().Get(), source->GetDictionary().Get());
    EXPECT_EQ(copy->GetDictionary()->GetLongByName(u"Answer"), 42);
    EXPECT_EQ(copy->GetMaskFlags(), 0x27);
    EXPECT_EQ(copy->GetOpacity(), 77);
    EXPECT_EQ(copy->GetBlendMode(), 5);
    EXPECT_FALSE(copy->IsVisible());
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_EQ(copy->KeepImage(), 0);
    EXPECT_EQ(copy->GetRenderKey(), 12);
    // The id table is copied along with its counter, so the copy lists one child and would give 2
    // next, although the fake's copy constructor does not take over a child vector.
    EXPECT_EQ(copy->ChildIds().size(), 1u);
    EXPECT_EQ(copy->NextChildId(), 2u);
}

TEST_F(ElementCopies, AssignmentSharesTheCaches) {
    TRkPtr<CFakeElement> source = CFakeElement::Create({0, 0, 4, 4});
    source->ImageCache() = MakeCache({0, 0, 4, 4});
    source->SetMask(CFakeElement::Create(), 0x04, false);
    TRkPtr<CFakeElement> target = CFakeElement::Create();
    target->OwnImageCache() = MakeCache({0, 0, 1, 1});
    // The cache fields are taken from the source, null ones included: the target's own image cache
    // goes because the source has none. The mask is still cloned, so changing it on one element
    // does not reach the other.
    target->AssignFrom(*source);
    EXPECT_EQ(target->ImageCache().Get(), source->ImageCache().Get());
    EXPECT_FALSE(target->OwnImageCache());
    ASSERT_TRUE(target->GetMask());
    EXPECT_NE(target->GetMask().Get(), source->GetMask().Get());
    // Assigning an element to itself has to leave its cache in place, not release it before
    // reading it.
    target->AssignFrom(*target);
    EXPECT_EQ(target->ImageCache().Get(), source->ImageCache().Get());
}

TEST_F(ElementCopies, CopyFromCarriesCachesOnlyThroughWholePixelMoves) {
    struct Case {
        bool hasMatrix;
        CMatrix3x3 matrix;
        bool keepOwn;
        bool wantCaches;
        FRect wantRect;
        const char* why;
    };
    CMatrix3x3 byTenFive, byHalf, scale, none;
    byTenFive.SetTranslation(10, 5);
    byHalf.SetTranslation(0.5, 0);
    scale.SetScale(2, 2);
    const Case kCases[] = {
        {false, none, true, true, {0, 0, 4, 4}, "no matrix"},
        {true, byTenFive, true, true, {10, 5, 14, 9}, "whole-pixel translation"},
        {true, byHalf, true, false, {}, "half-pixel translation"},
        {true, scale, true, false, {}, "a scale"},
    };
    // A cache holds whole pixels, so only a translation by whole numbers can reuse it: (10, 5)
    // takes 0, 0, 4, 4 to 10, 5, 14, 9. A shift of 0.5 or a scale would need new pixels, and the
    // target is left without these caches.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CFakeElement> source = CFakeElement::Create({0, 0, 4, 4});
        source->MaskedImageCache() = MakeCache({0, 0, 4, 4});
        source->ImageCache() = MakeCache({0, 0, 4, 4});
        source->OwnImageCache() = MakeCache({0, 0, 4, 4});
        source->KeepOwnImage() = 0;
        TRkPtr<CFakeElement> target = CFakeElement::Create();
        target->CopyFrom(*source, c.hasMatrix ? &c.matrix : nullptr, 0);
        // The cleared keep flag on the source holds back the own cache in every case, even in the
        // one without a matrix.
        EXPECT_FALSE(target->OwnImageCache()) << "own image not kept by the source";
        for (TRkPtr<CDbImage>* cache : {&target->MaskedImageCache(), &target->ImageCache()}) {
            ASSERT_EQ(bool(*cache), c.wantCaches);
            if (c.wantCaches)
                ExpectFRect(CacheRect(*cache), c.wantRect);
        }
    }
}

TEST_F(ElementCopies, CopyFromClonesTheMaskWithTheRightMatrixAndFlags) {
    CMatrix3x3 move;
    move.SetTranslation(10, 5);
    constexpr struct { uint8_t maskFlags; uint32_t flags; bool wantMatrix; uint32_t wantFlags; } kCases[] = {
        {0x04, 0, false, 0},
        {0x06, 0, true, 0},
        {0x04, 0x1000, true, 0x1000},
        {0x24, 0, false, 0x4000},
        {0x26, 0x0001, true, 0x4001},
    };
    // Two things pass the matrix on to the mask: its follow bit 0x02, or 0x1000 in the caller's
    // flags. Bit 0x20 adds 0x4000 to the flags the mask is cloned with, so 0x26 with the caller's
    // 0x0001 gives the matrix and 0x4001.
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.maskFlags));
        TRkPtr<CFakeElement> source = CFakeElement::Create({0, 0, 4, 4});
        source->SetMask(CFakeElement::Create({0, 0, 2, 2}), c.maskFlags, false);
        TRkPtr<CFakeElement> target = CFakeElement::Create();
        target->CopyFrom(*source, &move, c.flags);
        auto& mask = static_cast<CFakeElement&>(*target->GetMask());
        EXPECT_EQ(mask.clonedWithMatrix, c.wantMatrix);
        EXPECT_EQ(mask.clonedWithFlags, c.wantFlags);
        ExpectFRect(mask.OwnRect(), c.wantMatrix ? FRect{10, 5, 12, 7} : FRect{0, 0, 2, 2});
        EXPECT_EQ(target->GetMaskFlags(), c.maskFlags);
    }
}

TEST_F(ElementCopies, CopyFromKeepsIdentityAndAlwaysGivesADictionary) {
    TRkPtr<CFakeElement> container = CFakeElement::CreateContainer();
    TRkPtr<CFakeElement> target = CFakeElement::Create();
    // Gives the target id 1. The id belongs to its place in the container and not to its contents,
    // so CopyFrom has to leave it alone.
    container->RegisterChildId(*target);
    target->Thumbnails()[0] = CThumbnailHolder::Create(1, {0, 0, 1, 1});
    TRkPtr<CFakeElement> source = CFakeElement::Create();
    // A source without a dictionary must not hand its null on: the target gets an empty dictionary
    // instead.
    source->DictionaryField().Reset();
    source->SetOpacity(9);
    target->CopyFrom(*source, nullptr, 0);
    ASSERT_TRUE(target->GetDictionary());
    EXPECT_EQ(target->GetDictionary()->GetCount(), 0);
    EXPECT_EQ(target->GetId(), 1u);
    EXPECT_TRUE(target->Thumbnails()[0]);
    EXPECT_EQ(target->GetOpacity(), 9);
    EXPECT_FALSE(target->GetMask());
}

TEST_F(ElementCopies, CopyFromClonesEffectsPlainlyOrThroughTheMatrix) {
    CMatrix3x3 move;
    move.SetTranslation(3, 0);
    for (bool withMatrix : {false, true}) {
        SCOPED_TRACE(withMatrix);
        TRkPtr<CFakeEffect> shared = CFakeEffect::Create(true, 1, 5);
        // This effect answers a clone request with itself, so the copied vector holds the same
        // object at index 1 although the vector is a new one. cloneCount shows that it was asked
        // exactly once.
        shared->sharesItself = true;
        TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
        effects->Append(CFakeEffect::Create(true, 1, 4));
        effects->Append(shared);
        TRkPtr<CFakeElement> source = CFakeElement::Create();
        source->SetEffects(effects, false);
        TRkPtr<CFakeElement> target = CFakeElement::Create();
        target->CopyFrom(*source, withMatrix ? &move : nullptr, 0);
        TRkPtr<CDbEffectVector> copied = target->GetEffects();
        ASSERT_TRUE(copied);
        EXPECT_NE(copied.Get(), effects.Get());
        EXPECT_TRUE(copied->IsEqual(effects.Get()));
        EXPECT_EQ(copied->GetAt(1).Get(), static_cast<IRkObject*>(shared.Get()));
        EXPECT_EQ(shared->cloneCount, 1);
        // A plain copy asks for one with the flags 9; a transformed one
        // passes the matrix and the caller's flags.
        EXPECT_EQ(shared->lastCloneHadMatrix, withMatrix);
        EXPECT_EQ(shared->lastCloneFlags, withMatrix ? 0u : 9u);
    }
    TRkPtr<CFakeElement> bare = CFakeElement::Create();
    TRkPtr<CFakeElement> target = CFakeElement::Create();
    // The target starts with effects, so the null afterwards shows that a source without effects
    // clears them and does not leave the old ones.
    target->SetEffects(CDbEffectVector::Create(nullptr, nullptr, nullptr, 0), false);
    target->CopyFrom(*bare, nullptr, 0);
    EXPECT_FALSE(target->GetEffects());
}

TEST_F(ElementCopies, CloneTranslatedUsesTheTranslationAndResetsTheRectangle) {
    TRkPtr<CFakeElement> element = CFakeElement::Create({1, 2, 3, 4});
    for (bool keepFlag : {true, false}) {
        FRect rect = {0, 0, 1, 1};
        // The clone is moved by (5, -2), so 1, 2, 3, 4 becomes 6, 0, 8, 2. A false keepFlag sets 4
        // in the clone's flags, and the rectangle passed in comes back empty although it held 0,
        // 0, 1, 1.
        TRkPtr<CDbElement> clone = element->CloneTranslated(nullptr, 0, {5, -2}, keepFlag, rect);
        ExpectFRect(rect, kEmptyFRect);
        auto& fake = static_cast<CFakeElement&>(*clone);
        EXPECT_EQ(fake.clonedWithFlags, keepFlag ? 0u : 4u);
        ExpectFRect(fake.OwnRect(), {6, 0, 8, 2});
    }
    TRkPtr<CDbElement> plain = element->CloneWithContext(nullptr, nullptr);
    // Null arguments make a plain clone: no matrix at all, not an identity one.
    EXPECT_FALSE(static_cast<CFakeElement&>(*plain).clonedWithMatrix);
    EXPECT_EQ(static_cast<CFakeElement&>(*plain).clonedWithFlags, 0u);
}

// A callback that replaces every element by a new one tagged 100 + its tag,
// stopping the walk at the element tagged stopAt.
struct WalkLog {
    std::vector<int32_t> visited;
    int32_t stopAt = -1;
};

TRkPtr<CDbElement> ReplaceAndLog(TRkPtr<CDbElement> element, uint8_t* goOn, void* context) {
    auto& log = *static_cast<WalkLog*>(context);
    const int32_t tag = static_cast<CFakeElement&>(*element).GetTag();
    log.visited.push_back(tag);
    // The flag may be null, and then the callback cannot stop the walk, so it is checked before it
    // is written. A replacement is returned even on a stop; it is up to the walk whether to store
    // it.
    if (tag == log.stopAt && goOn)
        *goOn = 0;
    return CFakeElement::Create(kEmptyFRect, 100 + tag);
}

class ElementWalk : public ElementTest {
protected:
    // Container 0 with children 1, 2, 3 and mask 4.
    TRkPtr<CFakeElement> MakeTree() {
        TRkPtr<CFakeElement> root = CFakeElement::CreateContainer(0);
        for (int32_t tag = 1; tag <= 3; ++tag)
            root->InsertChildAt(CFakeElement::Create(kEmptyFRect, tag), CDbElement::kAppendIndex);
        root->SetMask(CFakeElement::Create(kEmptyFRect, 4), 0x04, false);
        return root;
    }
    static std::vector<int32_t> Tags(CFakeElement& root) {
        std::vector<int32_t> tags;
        for (int32_t i = 0; i < root.GetChildCount(); ++i)
            tags.push_back(static_cast<CFakeElement&>(*root.GetChildAt(i)).GetTag());
        // The mask comes last and is read without a check, so this works only on a tree that has
        // one.
        tags.push_back(static_cast<CFakeElement&>(*root.GetMask()).GetTag());
        return tags;
    }
};

TEST_F(ElementWalk, WithoutAFlagEveryChildAndTheMaskAreReplaced) {
    TRkPtr<CFakeElement> root = MakeTree();
    WalkLog log;
    // The element itself is visited first, then its children in order, then the mask. New children
    // and the new mask are stored in the original root, while the root's own replacement, 100, is
    // only returned: putting it in place is left to the caller.
    TRkPtr<CDbElement> result = root->MapTree(ReplaceAndLog, nullptr, &log);
    EXPECT_EQ(log.visited, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Tags(*root), (std::vector<int32_t>{101, 102, 103, 104}));
    EXPECT_EQ(static_cast<CFakeElement&>(*result).GetTag(), 100);
    // The new mask came through SetMask with invalidation.
    EXPECT_EQ(root->invalidations, std::vector<uint32_t>{1});
    EXPECT_EQ(root->GetMaskFlags(), 0x04);
}

TEST_F(ElementWalk, ClearingTheFlagStopsBeforeStoringThatChild) {
    TRkPtr<CFakeElement> root = MakeTree();
    WalkLog log;
    log.stopAt = 2;
    uint8_t goOn = 1;
    // The replacement for child 2 is made but thrown away, so 2 stays, while 1 has already become
    // 101. Nothing is undone, and child 3 and the mask are not visited.
    root->MapTree(ReplaceAndLog, &goOn, &log);
    EXPECT_EQ(goOn, 0);
    EXPECT_EQ(log.visited, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Tags(*root), (std::vector<int32_t>{101, 2, 3, 4}));
}

TEST_F(ElementWalk, AFlagOtherThanOneMapsOnlyTheElementItself) {
    TRkPtr<CFakeElement> root = MakeTree();
    WalkLog log;
    // Only the value 1 lets the walk go down; with 2 the children and the mask stay untouched. A
    // null flag, as in the first walk test, counts as going on.
    uint8_t goOn = 2;
    TRkPtr<CDbElement> result = root->MapTree(ReplaceAndLog, &goOn, &log);
    EXPECT_EQ(log.visited, std::vector<int32_t>{0});
    EXPECT_EQ(Tags(*root), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(static_cast<CFakeElement&>(*result).GetTag(), 100);
}

TEST_F(ElementWalk, CollectHiddenListsChildrenThenMaskThenSelf) {
    {
        // A hidden group with visible children: only the group.
        TRkPtr<CFakeElement> group = MakeTree();
        // The children and the mask stay visible, so hiding a group does not put its contents on
        // the list.
        group->SetVisible(false);
        TRkPtr<IVector> hidden = CVector::CreateEmpty();
        group->CollectHidden(*hidden);
        ASSERT_EQ(hidden->GetCount(), 1);
        EXPECT_EQ(hidden->GetAt(0).Get(), static_cast<IRkObject*>(group.Get()));
    }
    {
        // A visible group with a hidden child and a hidden mask.
        TRkPtr<CFakeElement> group = MakeTree();
        group->GetChildAt(1)->SetVisible(false);
        group->GetMask()->SetVisible(false);
        TRkPtr<IVector> hidden = CVector::CreateEmpty();
        group->CollectHidden(*hidden);
        // The child at index 1 has tag 2 and comes before the mask, tag 4. The visible group is
        // left out.
        ASSERT_EQ(hidden->GetCount(), 2);
        EXPECT_EQ(dynamic_cast<CFakeElement&>(*hidden->GetAt(0)).GetTag(), 2);
        EXPECT_EQ(dynamic_cast<CFakeElement&>(*hidden->GetAt(1)).GetTag(), 4);
    }
}

TEST_F(ElementWalk, DeselectPartsAsksEveryoneAndKeepsOwnSelection) {
    TRkPtr<CFakeElement> group = MakeTree();
    group->Select();
    EXPECT_FALSE(group->DeselectParts());
    // One part that answers true, here the mask, makes the whole answer true. The group's own
    // selection does not count: the call before answered false with the group selected.
    static_cast<CFakeElement&>(*group->GetMask()).partsSelected = true;
    EXPECT_TRUE(group->DeselectParts());
    EXPECT_TRUE(group->IsSelected());
    group->Deselect();
    EXPECT_FALSE(group->IsSelected());
}

TEST_F(ElementWalk, ATreeOfParentsMasksAndCachesIsFreedWhole) {
    const int32_t before = CFakeElement::LiveCount();
    {
        TRkPtr<CFakeElement> root = CFakeElement::CreateContainer(0);
        // Each pass makes four fakes: a group, a leaf and a mask for each. With the root that is
        // 13, and the copy is one more, because the fake's copy constructor leaves the children
        // behind. The check for more than 12 shows that the tree is alive before the block ends.
        for (int32_t i = 0; i < 3; ++i) {
            TRkPtr<CFakeElement> group = CFakeElement::CreateContainer(i);
            TRkPtr<CFakeElement> leaf = CFakeElement::Create({0, 0, 2, 2}, 10 + i);
            leaf->SetMask(CFakeElement::Create({0, 0, 1, 1}), 0x06, false);
            leaf->MaskedImageCache() = MakeCache({0, 0, 2, 2});
            group->RegisterChildId(*leaf);
            group->InsertChildAt(leaf, CDbElement::kAppendIndex);
            group->SetMask(CFakeElement::Create(), 0x04, false);
            root->RegisterChildId(*group);
            root->InsertChildAt(group, CDbElement::kAppendIndex);
        }
        TRkPtr<CFakeElement> copy = root->CopyConstructed();
        EXPECT_GT(CFakeElement::LiveCount(), before + 12);
    }
    EXPECT_EQ(CFakeElement::LiveCount(), before);
}

class ElementEffects : public ElementTest {
protected:
    // The engine's current document outlives the test body, so it is cleared before the base class
    // counts the live fakes. This also runs after a failed assertion, so the next test starts
    // without a document.
    void TearDown() override {
        UDbEngine::SetCurrentDocument(nullptr);
        ElementTest::TearDown();
    }
};

class CTestDocument final : public CDbDatabase {
public:
    static TRkPtr<CTestDocument> Create() { return RkAdopt(new (std::nothrow) CTestDocument()); }
};

TEST_F(ElementEffects, VisibleEffectsAndAClipOnlyMaskGrowTheBounds) {
    TRkPtr<CFakeElement> element = CFakeElement::Create({10, 10, 20, 20});
    TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    // The growth of 100 would stand out against the 3 of the visible effect if this one were
    // applied by mistake. It must not even be asked, which the empty askedRects shows.
    TRkPtr<CFakeEffect> invisible = CFakeEffect::Create(false, 100);
    TRkPtr<CFakeEffect> grow = CFakeEffect::Create(true, 3);
    effects->Append(invisible);
    effects->Append(grow);
    element->SetEffects(effects, false);
    EXPECT_TRUE(element->HasVisibleEffects());
    EXPECT_TRUE(element->HasEffectsWithoutMask());

    FRect rect = element->OwnRect();
    element->AddEffectBounds(rect);
    ExpectFRect(rect, {7, 7, 23, 23});
    EXPECT_TRUE(invisible->askedRects.empty());

    // A clip-only mask adds its kind-1 bounds before the effects grow the
    // whole; an active mask makes the effects "with mask".
    TRkPtr<CFakeElement> mask = CFakeElement::Create({0, 0, 5, 50});
    // Both flags are needed: without them the mask would answer empty kind 1 bounds, and the
    // element would not call AddEffectBounds for its own.
    mask->drawable = true;
    element->drawable = true;
    element->SetMask(mask, 0x15, false);
    EXPECT_FALSE(element->HasEffectsWithoutMask());
    // The union comes first: 10, 10, 20, 20 with 0, 0, 5, 50 is 0, 0, 20, 50, and growing that by
    // 3 gives -3, -3, 23, 53. Growing the element before the union would give 0, 0, 23, 50.
    ExpectFRect(BoundsOf(*element, 1), {-3, -3, 23, 53});
    // Active but not clip-only: the mask adds nothing.
    element->SetMask(mask, 0x05, false);
    ExpectFRect(BoundsOf(*element, 1), {7, 7, 23, 23});
}

TEST_F(ElementEffects, GetDocumentAnswersTheEnginesCurrentDocument) {
    TRkPtr<CFakeElement> element = CFakeElement::Create();
    EXPECT_FALSE(element->GetDocument());
    TRkPtr<CTestDocument> document = CTestDocument::Create();
    // The element was not put into this document; its answer changes with the engine's setting
    // alone.
    UDbEngine::SetCurrentDocument(document);
    EXPECT_EQ(element->GetDocument().Get(), static_cast<CDbDatabase*>(document.Get()));
}

}  // namespace

namespace {

TEST(ThumbnailHolder, HasRectComparesTheFourCoordinatesExactly) {
    TRkPtr<CThumbnailHolder> holder = CThumbnailHolder::Create(0xFF112233, {0.0f, 0, 48, 12});
    EXPECT_EQ(holder->GetColour(), 0xFF112233u);
    // The comparison is that of floats, so -0 equals 0. Near 12, neighbouring floats are about
    // 0.00000095 apart, so 12.000001 is already a different value and does not match.
    EXPECT_TRUE(holder->HasRect({0, 0, 48, 12}));
    EXPECT_TRUE(holder->HasRect({-0.0f, 0, 48, 12}));
    EXPECT_FALSE(holder->HasRect({0, 0, 48, 12.000001f}));
    // NaN is unequal to itself, so a holder with one in its rectangle matches nothing, not even
    // its own rectangle.
    TRkPtr<CThumbnailHolder> odd = CThumbnailHolder::Create(0, {std::nanf(""), 0, 1, 1});
    EXPECT_FALSE(odd->HasRect(odd->GetRect()));
}

}  // namespace
