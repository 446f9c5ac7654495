/*
 * Covers the effect list, an ordered vector of effects that is itself a look. Lists are built from
 * fakes that record the rectangles, images and calls they receive, so the cases can check order
 * and skipping as well as results. Rectangles and images pass through the visible entries in turn,
 * each taking the previous one's output, while cloning, equality and colour edits take in hidden
 * entries as well. Each operation must also reject an entry that is no effect, and ApplyEffects
 * must hand back an image that is never the caller's own.
 */
#include "document/look/effect_vector.h"

#include <gtest/gtest.h>

#include "document/look/effect_fakes.h"
#include "framework/code_of.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "document/bitmap/image.h"
#include "support/counted_object.h"

namespace {

// Appends in the order given, which the list keeps as the order of application. The user name is
// null and the read-only flag 1; the category can be chosen because the display name depends on
// it.
TRkPtr<CDbEffectVector> MakeList(std::initializer_list<TRkPtr<CFakeEffect>> effects,
                                 const char16_t* category = u"ec_Test") {
    TRkPtr<CDbEffectVector> list =
        CDbEffectVector::Create(CRkString::FromText(category), CRkString::FromText(u"en_Test"), nullptr, 1);
    for (const TRkPtr<CFakeEffect>& effect : effects)
        list->Append(effect);
    return list;
}

TEST(EffectList, VisibilityIsAnyVisibleEntry) {
    EXPECT_FALSE(MakeList({})->HasVisibleEffect());
    EXPECT_FALSE(MakeList({CFakeEffect::Create(false, 1), CFakeEffect::Create(false, 1)})->HasVisibleEffect());
    EXPECT_TRUE(MakeList({CFakeEffect::Create(false, 1), CFakeEffect::Create(true, 1)})->HasVisibleEffect());
}

TEST(EffectList, VisibleEffectsGrowTheRectangleInTurn) {
    TRkPtr<CFakeEffect> first = CFakeEffect::Create(true, 2);
    TRkPtr<CFakeEffect> hidden = CFakeEffect::Create(false, 50);
    TRkPtr<CFakeEffect> last = CFakeEffect::Create(true, 5);
    TRkPtr<CDbEffectVector> list = MakeList({first, hidden, last});
    // The margins add up: 2 turns the 0..10 square into -2..12, then 5 turns that into -7..17. Had
    // the hidden entry taken part, its 50 would show. The fakes ignore the database, so null will
    // do.
    const IRect out = list->GetAffectedRect(nullptr, {0, 0, 10, 10});
    EXPECT_EQ(out.left, -7);
    EXPECT_EQ(out.bottom, 17);
    // The last effect saw what the first produced; the hidden one nothing.
    ASSERT_EQ(last->askedRects.size(), 1u);
    EXPECT_EQ(last->askedRects[0].left, -2);
    EXPECT_TRUE(hidden->askedRects.empty());

    // With no entries the input rectangle comes back as it was.
    const IRect unchanged = MakeList({})->GetAffectedRect(nullptr, {1, 2, 3, 4});
    EXPECT_EQ(unchanged.left, 1);
    EXPECT_EQ(unchanged.right, 3);
}

TEST(EffectList, AnEntryThatIsNoEffectIsAnInternalError) {
    for (bool asNull : {true, false}) {
        // The valid first entry is hidden on purpose: a visible one could let HasVisibleEffect
        // answer before it reached the bad entry.
        TRkPtr<CDbEffectVector> list = MakeList({CFakeEffect::Create(false, 1)});
        // Covers both ways an entry can fail to be an effect: no object at all, and an object of
        // an unrelated class.
        list->Append(asNull ? nullptr : TRkPtr<IRkObject>(CCountedObject::Create()));
        EXPECT_EQ(CodeOf([&] { list->HasVisibleEffect(); }), 0x80040014u);
        EXPECT_EQ(CodeOf([&] { list->GetAffectedRect(nullptr, {}); }), 0x80040014u);
        EXPECT_EQ(CodeOf([&] { list->CloneTransformed(nullptr, 9); }), 0x80040014u);
        // The list is compared with itself and still fails, so equality has no shortcut for
        // identical pointers and inspects the entries.
        EXPECT_EQ(CodeOf([&] { list->IsEqual(list.Get()); }), 0x80040014u);
        EXPECT_EQ(CodeOf([&] { list->ReplaceColor(0, nullptr); }), 0x80040014u);
        EXPECT_EQ(CodeOf([&] { list->SnapColorsToWebSafe(true); }), 0x80040014u);
        TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 1, 1}, 0xFF000000);
        EXPECT_EQ(CodeOf([&] { list->ApplyEffects(nullptr, *source, nullptr); }), 0x80040014u);
    }
    // The display name reaches the entry only for a list of one.
    TRkPtr<CDbEffectVector> single = MakeList({});
    single->Append(TRkPtr<IRkObject>(CCountedObject::Create()));
    EXPECT_EQ(CodeOf([&] { single->GetDisplayName(); }), 0x80040014u);
}

TEST(EffectList, EqualityIsPairwiseByPositionIgnoringNames) {
    TRkPtr<CDbEffectVector> a = MakeList({CFakeEffect::Create(true, 1, 1), CFakeEffect::Create(true, 1, 2)});
    // Same tags as the first list, but one entry differs in visibility and margin and the category
    // is another. The fakes compare by tag only, so the lists must still be equal.
    TRkPtr<CDbEffectVector> b =
        MakeList({CFakeEffect::Create(false, 3, 1), CFakeEffect::Create(true, 1, 2)}, u"ec_Other");
    // The same tags in the other order, which a comparison as sets would accept.
    TRkPtr<CDbEffectVector> swapped =
        MakeList({CFakeEffect::Create(true, 1, 2), CFakeEffect::Create(true, 1, 1)});
    // Matches the first list as far as it goes, so only the count tells them apart.
    TRkPtr<CDbEffectVector> shorter = MakeList({CFakeEffect::Create(true, 1, 1)});
    EXPECT_TRUE(a->IsEqual(b.Get()));
    EXPECT_FALSE(a->IsEqual(swapped.Get()));
    EXPECT_FALSE(a->IsEqual(shorter.Get()));
    // A single effect is a look too, but not a list, and is unequal whatever its tag.
    EXPECT_FALSE(a->IsEqual(CFakeEffect::Create(true, 1, 1).Get()));
    EXPECT_FALSE(a->IsEqual(nullptr));
}

TEST(EffectList, ACopyIsANewListOfEachEntrysCopy) {
    TRkPtr<CFakeEffect> copied = CFakeEffect::Create(true, 1, 1);
    TRkPtr<CFakeEffect> shared = CFakeEffect::Create(true, 1, 2);
    // Makes this entry's CloneTransformed return the entry itself, so the copied list will share
    // it with the original.
    shared->sharesItself = true;
    TRkPtr<CDbEffectVector> list = MakeList({copied, shared});
    TRkPtr<CDbEffectVector> copy = RkCast<CDbEffectVector>(UDbLook::Clone(list.Get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), list.Get());
    ASSERT_EQ(copy->GetCount(), 2);
    // Both sides are compared as IRkObject pointers, because an object with several bases can have
    // a different address through each.
    EXPECT_NE(copy->GetAt(0).Get(), static_cast<IRkObject*>(copied.Get()));
    EXPECT_EQ(copy->GetAt(1).Get(), static_cast<IRkObject*>(shared.Get()));
    // Holds because a cloned fake keeps its tag and the shared one is the same object.
    EXPECT_TRUE(copy->IsEqual(list.Get()));
    EXPECT_EQ(copy->GetCategory().Get(), list->GetCategory().Get());
    EXPECT_EQ(copy->GetInternalName().Get(), list->GetInternalName().Get());
    EXPECT_EQ(list->GetReadOnlyFlag(), 1);
    // The names carry over to the copy but the read-only flag does not: 1 in the source list
    // becomes 0.
    EXPECT_EQ(copy->GetReadOnlyFlag(), 0);
    // The vector copy of the list is a plain vector, not an effect list.
    EXPECT_FALSE(RkCast<CDbEffectVector>(list->Copy()));
}

TEST(EffectList, EachVisibleEffectWorksOnWhatTheOneBeforeReturned) {
    TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 4, 4}, 0xFF00FF00);
    TRkPtr<CFakeEffect> first = CFakeEffect::Create(true, 0);
    TRkPtr<CFakeEffect> hidden = CFakeEffect::Create(false, 0);
    TRkPtr<CFakeEffect> last = CFakeEffect::Create(true, 0);
    // First and last paint different colours, so the final pixel shows whose image was returned.
    first->applyAnswer = CFakeEffect::kApplyPaint;
    first->paintColour = 0xFFFF0000;
    last->applyAnswer = CFakeEffect::kApplyPaint;
    last->paintColour = 0xFF0000FF;
    TRkPtr<CDbEffectVector> list = MakeList({first, hidden, last});
    TRkPtr<CDbImage> result = list->ApplyEffects(nullptr, *source, nullptr);
    ASSERT_EQ(first->appliedTo.size(), 1u);
    EXPECT_EQ(first->appliedTo[0], source.Get());
    EXPECT_TRUE(hidden->appliedTo.empty());
    ASSERT_EQ(last->appliedTo.size(), 1u);
    // The address is only compared, never followed: the fake records a raw pointer without holding
    // a reference, and the intermediate image may be gone by now.
    EXPECT_NE(last->appliedTo[0], source.Get()) << "the first effect's image";
    EXPECT_EQ(result->GetPixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(source->GetPixel(1, 1), 0xFF00FF00u);

    // After an effect that returns nothing the next starts from the source.
    first->applyAnswer = CFakeEffect::kApplyNull;
    // Drops the record of the first run, so the size of 1 checked below counts the second run
    // alone.
    last->appliedTo.clear();
    list->ApplyEffects(nullptr, *source, nullptr);
    ASSERT_EQ(last->appliedTo.size(), 1u);
    EXPECT_EQ(last->appliedTo[0], source.Get());
}

TEST(EffectList, TheCallerNeverReceivesItsOwnSource) {
    TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 4, 4}, 0xFF00FF00);
    for (CFakeEffect::EApply answer : {CFakeEffect::kApplyNull, CFakeEffect::kApplySelf}) {
        SCOPED_TRACE(int(answer));
        TRkPtr<CFakeEffect> effect = CFakeEffect::Create(true, 0);
        effect->applyAnswer = answer;
        // An empty list and a list of one must behave alike: with no effect, a null answer or the
        // source itself as the answer, the caller gets a separate image with the same pixels.
        for (TRkPtr<CDbEffectVector> list : {MakeList({}), MakeList({effect})}) {
            TRkPtr<CDbImage> result = list->ApplyEffects(nullptr, *source, nullptr);
            ASSERT_TRUE(result);
            EXPECT_NE(result.Get(), source.Get());
            EXPECT_EQ(result->GetPixel(3, 3), 0xFF00FF00u);
        }
    }
    // The result is cut to its visible pixels (threshold 0 without
    // preferences); the source keeps its margins.
    TRkPtr<CDbImage> framed = CDbImage::Create({0, 0, 4, 4}, 0x00FFFFFF);
    const uint32_t dot = 0xFF123456;
    // Rectangles are left, top, right, bottom with the last two exclusive, so this is the single
    // pixel at (1, 2); its one row is 4 bytes long. The rest has alpha 0 and is cut away although
    // its colour is white.
    framed->WritePixels({1, 2, 2, 3}, &dot, 4);
    TRkPtr<CDbImage> trimmed = MakeList({})->ApplyEffects(nullptr, *framed, nullptr);
    const IRect& bounds = trimmed->GetPixelBounds();
    EXPECT_EQ(bounds.left, 1);
    EXPECT_EQ(bounds.top, 2);
    EXPECT_EQ(bounds.right, 2);
    EXPECT_EQ(bounds.bottom, 3);
    // Trimming must work on the copy; the source is still 4 wide.
    EXPECT_EQ(framed->GetPixelBounds().right, 4);
}

TEST(EffectList, TheDisplayNameIsTheSingleEntrysOrMultipleOrError) {
    CRkResourceModule module;
    module.AddString(10727, u"Multiple Effects");
    CRkResourceModuleScope scope(module);
    TRkPtr<CFakeEffect> named = CFakeEffect::Create(true, 0);
    named->displayName = CRkString::FromText(u"Bevel");
    TRkPtr<CFakeEffect> other = CFakeEffect::Create(true, 0);
    // Spells out a null name, so it can be compared as text and View is never called through a
    // null pointer.
    const auto text = [](const TRkPtr<CRkString>& name) {
        return name ? std::u16string(name->View()) : std::u16string(u"<null>");
    };
    EXPECT_EQ(text(MakeList({})->GetDisplayName()), u"Error");
    EXPECT_EQ(text(MakeList({named})->GetDisplayName()), u"Bevel");
    EXPECT_EQ(text(MakeList({other})->GetDisplayName()), u"<null>") << "the entry's own answer";
    // More than one entry gives "Error", not the first entry's name, unless the category says
    // otherwise.
    EXPECT_EQ(text(MakeList({named, other})->GetDisplayName()), u"Error");
    // The category is decided before the count: the list of one ignores its entry's "Bevel", and
    // the empty list below no longer reports "Error".
    EXPECT_EQ(text(MakeList({named}, u"ec_Multiple")->GetDisplayName()), u"Multiple Effects");
    EXPECT_EQ(text(MakeList({}, u"ec_Multiple")->GetDisplayName()), u"Multiple Effects");
}

TEST(EffectList, ColourEditsVisitEveryEntry) {
    for (bool lastAnswers : {false, true}) {
        TRkPtr<CFakeEffect> a = CFakeEffect::Create(true, 0);
        TRkPtr<CFakeEffect> b = CFakeEffect::Create(false, 0);
        TRkPtr<CFakeEffect> c = CFakeEffect::Create(true, 0);
        // The first entry reports a change in both rounds, the last in only one. The list must
        // combine the answers with "or": keeping just the last answer would give false in the
        // first round.
        a->colourAnswer = true;
        c->colourAnswer = lastAnswers;
        TRkPtr<CDbEffectVector> list = MakeList({a, b, c});
        const uint32_t replacement = 0xFF00FF00;
        EXPECT_TRUE(list->ReplaceColor(0xFF000000, &replacement));
        EXPECT_TRUE(list->SnapColorsToWebSafe(false));
        for (const TRkPtr<CFakeEffect>& effect : {a, b, c})
            EXPECT_EQ(effect->colourCalls, 2) << "no early stop, hidden entries too";
    }
    // With every entry answering false, or with no entries, the list reports no change.
    TRkPtr<CFakeEffect> none = CFakeEffect::Create(true, 0);
    EXPECT_FALSE(MakeList({none})->ReplaceColor(0, nullptr));
    EXPECT_FALSE(MakeList({})->SnapColorsToWebSafe(true));
}

// An effect that hands back its own input: the caller's source keeps its
// transparent margin and the caller gets a trimmed copy.
TEST(EffectList, AnEffectReturningItsInputLeavesTheSourceUncut) {
    TRkPtr<CDbImage> source = CDbImage::Create({-1, -1, 3, 3}, 0x00FFFFFF);
    const uint32_t inner[4] = {0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030};
    // Fills the 2 by 2 centre with opaque pixels, 8 bytes per row, leaving a transparent border
    // one pixel wide on each side.
    source->WritePixels({0, 0, 2, 2}, inner, 8);
    TRkPtr<CFakeEffect> identity = CFakeEffect::Create(true, 0);
    identity->applyAnswer = CFakeEffect::kApplySelf;
    // The effect's result is the source object here, so trimming it in place would shrink the
    // caller's image to 0..2; a copy has to be made before the cut.
    TRkPtr<CDbImage> result = MakeList({identity})->ApplyEffects(nullptr, *source, nullptr);
    const IRect& kept = source->GetPixelBounds();
    EXPECT_EQ(kept.left, -1);
    EXPECT_EQ(kept.top, -1);
    EXPECT_EQ(kept.right, 3);
    EXPECT_EQ(kept.bottom, 3);
    ASSERT_NE(result.Get(), source.Get());
    const IRect& cut = result->GetPixelBounds();
    EXPECT_EQ(cut.left, 0);
    EXPECT_EQ(cut.top, 0);
    EXPECT_EQ(cut.right, 2);
    EXPECT_EQ(cut.bottom, 2);
    // The cut keeps the source's coordinates, so (1, 1) is the last pixel of the 0..2 square and
    // still has its colour.
    EXPECT_EQ(result->GetPixel(1, 1), 0xFF102030u);
}

TEST(EffectList, TheReadersListIsAnEmptyListOfTheGivenNames) {
    // Unlike a clone, which resets the flag to 0, this way of creating a list keeps the read-only
    // flag it is given.
    TRkPtr<CDbEffectVector> list = CDbEffectVector::CreateForReader(
        CRkString::FromText(u"ec_Stored"), CRkString::FromText(u"en_Stored"), CRkString::FromText(u"Mine"), 1);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetUserName()->View(), std::u16string_view(u"Mine"));
    EXPECT_EQ(list->GetCategory().Get(), CRkString::FromText(u"ec_Stored").Get());
    EXPECT_EQ(list->GetReadOnlyFlag(), 1);
    // A read-only flag of 1 does not lock the name.
    EXPECT_FALSE(list->IsNameLocked());
}

}  // namespace
