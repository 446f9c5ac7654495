#include "document/look/effect_vector.h"

#include <gtest/gtest.h>

#include "document/look/effect_fakes.h"
#include "framework/code_of.h"
#include "framework/core/interned_string.h"
#include "document/bitmap/image.h"
#include "support/counted_object.h"

namespace {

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
    const IRect out = list->GetAffectedRect(nullptr, {0, 0, 10, 10});
    EXPECT_EQ(out.left, -7);
    EXPECT_EQ(out.bottom, 17);
    // The last effect saw what the first produced; the hidden one nothing.
    ASSERT_EQ(last->askedRects.size(), 1u);
    EXPECT_EQ(last->askedRects[0].left, -2);
    EXPECT_TRUE(hidden->askedRects.empty());

    const IRect unchanged = MakeList({})->GetAffectedRect(nullptr, {1, 2, 3, 4});
    EXPECT_EQ(unchanged.left, 1);
    EXPECT_EQ(unchanged.right, 3);
}

TEST(EffectList, AnEntryThatIsNoEffectIsAnInternalError) {
    for (bool asNull : {true, false}) {
        TRkPtr<CDbEffectVector> list = MakeList({CFakeEffect::Create(false, 1)});
        list->Append(asNull ? nullptr : TRkPtr<IRkObject>(CCountedObject::Create()));
        EXPECT_EQ(CodeOf([&] { list->HasVisibleEffect(); }), 0x80040014u);
        EXPECT_EQ(CodeOf([&] { list->GetAffectedRect(nullptr, {}); }), 0x80040014u);
        EXPECT_EQ(CodeOf([&] { list->CloneTransformed(nullptr, 9); }), 0x80040014u);
        EXPECT_EQ(CodeOf([&] { list->IsEqual(list.Get()); }), 0x80040014u);
    }
}

TEST(EffectList, EqualityIsPairwiseByPositionIgnoringNames) {
    TRkPtr<CDbEffectVector> a = MakeList({CFakeEffect::Create(true, 1, 1), CFakeEffect::Create(true, 1, 2)});
    TRkPtr<CDbEffectVector> b =
        MakeList({CFakeEffect::Create(false, 3, 1), CFakeEffect::Create(true, 1, 2)}, u"ec_Other");
    TRkPtr<CDbEffectVector> swapped =
        MakeList({CFakeEffect::Create(true, 1, 2), CFakeEffect::Create(true, 1, 1)});
    TRkPtr<CDbEffectVector> shorter = MakeList({CFakeEffect::Create(true, 1, 1)});
    EXPECT_TRUE(a->IsEqual(b.Get()));
    EXPECT_FALSE(a->IsEqual(swapped.Get()));
    EXPECT_FALSE(a->IsEqual(shorter.Get()));
    EXPECT_FALSE(a->IsEqual(CFakeEffect::Create(true, 1, 1).Get()));
    EXPECT_FALSE(a->IsEqual(nullptr));
}

TEST(EffectList, ACopyIsANewListOfEachEntrysCopy) {
    TRkPtr<CFakeEffect> copied = CFakeEffect::Create(true, 1, 1);
    TRkPtr<CFakeEffect> shared = CFakeEffect::Create(true, 1, 2);
    shared->sharesItself = true;
    TRkPtr<CDbEffectVector> list = MakeList({copied, shared});
    TRkPtr<CDbEffectVector> copy = RkCast<CDbEffectVector>(UDbLook::Clone(list.Get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), list.Get());
    ASSERT_EQ(copy->GetCount(), 2);
    EXPECT_NE(copy->GetAt(0).Get(), static_cast<IRkObject*>(copied.Get()));
    EXPECT_EQ(copy->GetAt(1).Get(), static_cast<IRkObject*>(shared.Get()));
    EXPECT_TRUE(copy->IsEqual(list.Get()));
    EXPECT_EQ(copy->GetCategory().Get(), list->GetCategory().Get());
    EXPECT_EQ(copy->GetInternalName().Get(), list->GetInternalName().Get());
    EXPECT_EQ(list->GetReadOnlyFlag(), 1);
    EXPECT_EQ(copy->GetReadOnlyFlag(), 0);
    // The vector copy of the list is a plain vector, not an effect list.
    EXPECT_FALSE(RkCast<CDbEffectVector>(list->Copy()));
}

TEST(EffectList, EachVisibleEffectWorksOnWhatTheOneBeforeReturned) {
    TRkPtr<CDbImage> source = CDbImage::Create({0, 0, 4, 4}, 0xFF00FF00);
    TRkPtr<CFakeEffect> first = CFakeEffect::Create(true, 0);
    TRkPtr<CFakeEffect> hidden = CFakeEffect::Create(false, 0);
    TRkPtr<CFakeEffect> last = CFakeEffect::Create(true, 0);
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
    EXPECT_NE(last->appliedTo[0], source.Get()) << "the first effect's image";
    EXPECT_EQ(result->GetPixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(source->GetPixel(1, 1), 0xFF00FF00u);

    // After an effect that returns nothing the next starts from the source.
    first->applyAnswer = CFakeEffect::kApplyNull;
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
    framed->WritePixels({1, 2, 2, 3}, &dot, 4);
    TRkPtr<CDbImage> trimmed = MakeList({})->ApplyEffects(nullptr, *framed, nullptr);
    const IRect& bounds = trimmed->GetPixelBounds();
    EXPECT_EQ(bounds.left, 1);
    EXPECT_EQ(bounds.top, 2);
    EXPECT_EQ(bounds.right, 2);
    EXPECT_EQ(bounds.bottom, 3);
    EXPECT_EQ(framed->GetPixelBounds().right, 4);
}

}  // namespace
