/*
 * Binds CDbAlias instances to small masters and checks two things: the images an instance builds
 * for its frames, and the slices it copies from the master's web layer. The rendering tests read
 * pixels and bounds and also the fixture's draws counter, which shows whether the master was drawn
 * again or a kept copy was reused. Where the hotspot tests add slices to a master, they do so
 * before binding. Several names and texts are compared as pointers, so the same string object is
 * expected and not only an equal text.
 */
#include "document/alias.h"

#include <gtest/gtest.h>

#include "document/alias_support.h"
#include "document/bounds_support.h"
#include "document/look/effect_fakes.h"
#include "document/look/effect_vector.h"
#include "document/slice.h"
#include "framework/code_of.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"

namespace {

// White with alpha 0. Comparisons use the full 32 bits, so transparent black would not pass for
// it.
constexpr uint32_t kClear = 0x00FFFFFF;

class AliasRender : public AliasFixture {
protected:
    // The animation of a red frame 0 and a blue frame 1 over (0, 0, 4, 4),
    // in frame 0 of a 4-frame document, spanning the 4 frames and moving
    // 30 units to the right.
    TRkPtr<CDbAlias> TwoFrameAnimation(double scale) {
        TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kAnimation, {kAliasRed, kAliasBlue}, {0, 0, 4, 4});
        m_root->SetFrameCount(4);
        TRkPtr<CDbAlias> alias = Bound(*master);
        // The last argument is a percentage reached at the final copy: 100 keeps the size, 99 ends
        // at a factor of 0.99 and 0 ends at nothing.
        Tween(*alias, 4, {30, 0}, 0, scale);
        Put(*CelOf(*m_root, 0, 0), alias);
        MakeCurrent();
        return alias;
    }
};

TEST_F(AliasRender, ATwoFrameAnimationInAFourFrameDocumentAlternatesItsFrames) {
    TRkPtr<CDbAlias> alias = TwoFrameAnimation(100.0);
    // Copy k shows master frame k mod 2, moved by 30 k / 3 = 10 k.
    constexpr struct { int32_t frame; uint32_t colour; int32_t left; } kCases[] = {
        {0, kAliasRed, 0}, {1, kAliasBlue, 10}, {2, kAliasRed, 20}, {3, kAliasBlue, 30}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.frame);
        TRkPtr<CDbImage> image = alias->RenderMaskedImage(nullptr, c.frame, nullptr, false);
        ASSERT_TRUE(image);
        const IRect want = {c.left, 0, c.left + 4, 4};
        EXPECT_TRUE(UGeom::IntRectsEqual(image->GetPixelBounds(), want));
        EXPECT_EQ(image->GetPixel(c.left, 0), c.colour);
        // Right and bottom edges are exclusive, so (left + 3, 3) is the last pixel of the 4 x 4
        // copy, opposite the corner tested before it.
        EXPECT_EQ(image->GetPixel(c.left + 3, 3), c.colour);

        // The element's own drawing reaches the same copy for the frame.
        TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 40, 4}, kClear);
        CRenderParams params = MakeParams(target, {0, 0, 40, 4});
        params.SetFrameIndex(c.frame);
        alias->Render(params);
        for (int32_t x = 0; x < 40; ++x) {
            const bool inside = x >= c.left && x < c.left + 4;
            // The whole row is scanned, so a copy drawn at another frame's place shows up too. For
            // frame 2 the columns 20 to 23 must be red and the other 36 clear.
            EXPECT_EQ(target->GetPixel(x, 1), inside ? c.colour : kClear) << x;
        }
    }
    // Frames 0 to 3 are spanned. Frame 4 answers null here and does not throw, unlike
    // GetSourceBounds with the same number.
    EXPECT_FALSE(alias->RenderMaskedImage(nullptr, 4, nullptr, false)) << "past the span";
    EXPECT_EQ(draws, 2) << "copies 2 and 3 reuse copies 0 and 1, moved";
}

// With an end scale of 99 the four copies differ in size, so moving an earlier copy cannot stand
// in for a later one. That costs 4 drawings where the unscaled animation needs 2.
TEST_F(AliasRender, AScaleChangeDrawsEveryCopyFromTheMaster) {
    TRkPtr<CDbAlias> alias = TwoFrameAnimation(99.0);
    EXPECT_EQ(alias->FrameToCopy(3), 3);
    // FrameToCopy(3) is the first request the test makes, yet all four copies have been drawn by
    // now: the set is built as a whole, not copy by copy.
    EXPECT_EQ(draws, 4);
    // Copy 3 shows master frame 1, whose bounds it was drawn for; at t = 1
    // it is scaled by 0.99 and moved by 30: (30, 0) .. (33.96, 3.96).
    ExpectFRect(alias->GetSourceBounds(3), {0, 0, 4, 4});
    TRkPtr<CDbImage> image = alias->RenderMaskedImage(nullptr, 3, nullptr, false);
    ASSERT_TRUE(image);
    // Only left and top are exact here. The right and bottom edges end inside a pixel, at 33.96
    // and 3.96, so they are not compared.
    EXPECT_EQ(image->GetPixelBounds().left, 30);
    EXPECT_EQ(image->GetPixelBounds().top, 0);
    // One pixel in from the corner, away from the edges where scaling by 0.99 may mix in the
    // surroundings.
    EXPECT_EQ(image->GetPixel(31, 1), kAliasBlue);
    EXPECT_EQ(CodeOf([&] { alias->GetSourceBounds(4); }), EArrayIndexOutOfBounds::kCode);
}

TEST_F(AliasRender, ACopyScaledToNothingIsEmptyWithAnEndMarker) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kAnimation, {kAliasRed}, {0, 0, 4, 4});
    // The translation sits in the last row of the matrix, so this places the master's origin at
    // (100, 50).
    const CMatrix3x3 placement(1, 0, 0, 0, 1, 0, 100, 50, 1);
    TRkPtr<CDbAlias> alias = Bound(*master, &placement);
    Tween(*alias, 2, {20, 10}, 0, 0.0);
    EXPECT_TRUE(alias->RenderMaskedImage(nullptr, 0, nullptr, false));
    EXPECT_FALSE(alias->RenderMaskedImage(nullptr, 1, nullptr, false));
    // Copy 0 accounts for the single drawing; the copy scaled to nothing adds none.
    EXPECT_EQ(draws, 1);
    // End point: origin (0, 0) placed at (100, 50), moved by (20, 10).
    FRect last;
    ASSERT_TRUE(alias->UnionFrameBounds(last, false, 1));
    // The marker is a box of 4 units to each side of the end point (120, 60): 120 - 4 = 116, 60 -
    // 4 = 56, and 124 and 64 on the far side.
    ExpectFRect(last, {116, 56, 124, 64});
    FRect all;
    alias->GetBounds(CDbElement::kOwnBounds, all);
    // The union of copy 0 at (100, 50, 104, 54) and the marker at (116, 56, 124, 64).
    ExpectFRect(all, {100, 50, 124, 64});
}

TEST_F(AliasRender, AnEmptyMasterGivesAPickablePlaceholder) {
    TRkPtr<CDbMaster> master = MasterAt(CDbMaster::kPlainSymbol, {5, 5});
    const CMatrix3x3 placement(1, 0, 0, 0, 1, 0, 100, 50, 1);
    TRkPtr<CDbAlias> alias = Bound(*master, &placement);
    // (5 +- 20) - 5 + (100, 50).
    FRect bounds;
    alias->GetBounds(CDbElement::kOwnBounds, bounds);
    ExpectFRect(bounds, {80, 30, 120, 70});
    TRkPtr<CDbImage> image = alias->RenderMaskedImage(nullptr, 0, nullptr, false);
    // An empty master still yields an image, transparent at its centre, whereas a copy scaled to
    // nothing yields null.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixel(100, 50), kClear);
}

TEST_F(AliasRender, AFailedDrawingLeavesNoImagesAndPassesOn) {
    TRkPtr<CDbMaster> master = MasterAt(CDbMaster::kPlainSymbol, {0, 0});
    TRkPtr<CCountingSolid> solid = CCountingSolid::Create({0, 0, 4, 4}, kAliasRed, &draws);
    bool fail = true;
    // The flag is captured by reference, so the test can later let the same solid draw without
    // changing the master or binding again.
    solid->onDraw = [&] {
        if (fail)
            throw EUserCanceled();
    };
    master->AddElementsAsLayer(solid, 0);
    TRkPtr<CDbAlias> alias = Bound(*master);
    EXPECT_EQ(CodeOf([&] { alias->FrameToCopy(0); }), EUserCanceled::kCode);
    // The exception must not leave a partly built set behind, or the next request would take it
    // for finished. The retry below succeeds because it starts from nothing.
    EXPECT_FALSE(alias->HasFrameImages());
    fail = false;
    EXPECT_EQ(alias->FrameToCopy(0), 0);
    TRkPtr<CDbImage> image = alias->RenderMaskedImage(nullptr, 0, nullptr, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixel(1, 1), kAliasRed);
}

TEST_F(AliasRender, InvalidationDropsTheImagesAndRebuildsThem) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    TRkPtr<CDbAlias> alias = Bound(*master);
    ASSERT_TRUE(alias->RenderMaskedImage(nullptr, 0, nullptr, false));
    alias->Invalidate(CDbElement::kInvalidateBoth);
    EXPECT_FALSE(alias->HasFrameImages());
    ASSERT_TRUE(alias->RenderMaskedImage(nullptr, 0, nullptr, false));
    // One drawing for each build: the first before the invalidation, the second after it.
    EXPECT_EQ(draws, 2);
    alias->SetVisible(false);
    EXPECT_FALSE(alias->HasFrameImages()) << "hiding drops the copies";
}

// Builds a vector with one fake effect that paints over the copy. The 2 is its margin, and the
// colour tells its output apart from the master's own pixels.
TRkPtr<CDbEffectVector> PaintingEffects(uint32_t colour) {
    TRkPtr<CFakeEffect> effect = CFakeEffect::Create(true, 2);
    effect->applyAnswer = CFakeEffect::kApplyPaint;
    effect->paintColour = colour;
    TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    effects->Append(effect);
    return effects;
}

// Replacing the effects must rerun only the last step. The kept copy of the master feeds both the
// blue and the green effect, so the counter stays at 1 until a full invalidation.
TEST_F(AliasRender, NewEffectsRerunOnTheKeptCopiesOnly) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    TRkPtr<CDbAlias> alias = Bound(*master);
    alias->SetEffects(PaintingEffects(kAliasBlue), true);
    TRkPtr<CDbImage> image = alias->RenderMaskedImage(nullptr, 0, nullptr, false);
    ASSERT_TRUE(image);
    // The copy grown by the effect's margin of 2 before the effect painted it.
    const IRect grown = {-2, -2, 6, 6};
    EXPECT_TRUE(UGeom::IntRectsEqual(image->GetPixelBounds(), grown));
    EXPECT_EQ(image->GetPixel(-2, -2), kAliasBlue);
    // RenderImage answers the stage before the effects and RenderMaskedImage the stage after them,
    // so both colours can be read from one build.
    TRkPtr<CDbImage> raw = alias->RenderImage(nullptr, 0, nullptr);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->GetPixel(0, 0), kAliasRed) << "the copy before the effects";
    EXPECT_EQ(draws, 1);

    constexpr uint32_t kGreen = 0xFF00FF00;
    alias->SetEffects(PaintingEffects(kGreen), true);
    image = alias->RenderMaskedImage(nullptr, 0, nullptr, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixel(0, 0), kGreen);
    EXPECT_EQ(draws, 1) << "the master is not drawn again for new effects";
    alias->Invalidate(CDbElement::kInvalidateBoth);
    ASSERT_TRUE(alias->RenderMaskedImage(nullptr, 0, nullptr, false));
    EXPECT_EQ(draws, 2) << "a full invalidation draws again";
}

class AliasHotspots : public AliasFixture {
protected:
    // Answers the slice that lies in the master, not the instance's copy of it. The copy is
    // reached through GetSlice or GetHotspots once the master is bound.
    TRkPtr<CDbSliceURL> SliceIn(CDbMaster& master, const FRect& rect, const char16_t* file = nullptr) {
        TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect(rect);
        if (file)
            slice->SetText1(CRkString::FromLiteral(file));
        Put(*master.GetWebLayerCel(false), slice);
        return slice;
    }
    static FRect BoundsOf(const TRkPtr<CDbSliceURL>& slice) {
        FRect rect = kEmptyFRect;
        slice->GetBounds(CDbElement::kOwnBounds, rect);
        return rect;
    }
};

TEST_F(AliasHotspots, CopiesArePlacedThroughTheOriginShiftAndKeptByClones) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {10, 10, 14, 14}, {10, 10});
    SliceIn(*master, {10, 10, 20, 20});
    const CMatrix3x3 placement(1, 0, 0, 0, 1, 0, 100, 100, 1);
    TRkPtr<CDbAlias> alias = Bound(*master, &placement);
    ASSERT_TRUE(alias->GetSlice());
    // (10, 10) - origin (10, 10) + (100, 100).
    ExpectFRect(BoundsOf(alias->GetSlice()), {100, 100, 110, 110});
    // The clone has a slice at the same place without a call to SetMaster of its own.
    TRkPtr<CDbAlias> clone = RkCast<CDbAlias>(alias->Clone());
    ASSERT_TRUE(clone && clone->GetSlice());
    ExpectFRect(BoundsOf(clone->GetSlice()), {100, 100, 110, 110});
    alias->Offset(5, -5, 0);
    ExpectFRect(BoundsOf(alias->GetSlice()), {105, 95, 115, 105});
    CMatrix3x3 moved(1, 0, 0, 0, 1, 0, 200, 0, 1);
    alias->SetTransform(moved);
    // SetTransform replaces the placement, so the earlier offset of (5, -5) is gone: (10, 10) -
    // (10, 10) + (200, 0) gives the corner (200, 0).
    ExpectFRect(BoundsOf(alias->GetSlice()), {200, 0, 210, 10});
}

// GetSlice depends on the master's kind: a button answers the first of several slices, while a
// plain symbol with two answers null. HasSlice is true in both cases.
TEST_F(AliasHotspots, AButtonAnswersItsFirstSliceAPlainSymbolOnlyASingleOne) {
    TRkPtr<CDbMaster> button = MasterAt(CDbMaster::kButton, {0, 0});
    TRkPtr<CDbMaster> plain = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    SliceIn(*plain, {0, 0, 10, 10});
    SliceIn(*plain, {20, 0, 30, 10});
    SliceIn(*button, {40, 0, 50, 10});
    TRkPtr<CDbAlias> buttonAlias = Bound(*button);
    TRkPtr<CDbAlias> plainAlias = Bound(*plain);
    TRkPtr<IVector> placed = CVector::CreateEmpty();
    buttonAlias->GetHotspots(*placed);
    ASSERT_GE(placed->GetCount(), 2) << "the master's own slice and the one added";
    EXPECT_EQ(buttonAlias->GetSlice().Get(), buttonAlias->GetFirstSlice().Get());
    EXPECT_TRUE(buttonAlias->GetSlice());
    EXPECT_TRUE(buttonAlias->HasSlice());
    EXPECT_FALSE(plainAlias->GetSlice()) << "two slices: none is the slice";
    EXPECT_TRUE(plainAlias->HasSlice());
    EXPECT_EQ(buttonAlias->GetSlice()->GetUniqueName().Get(), buttonAlias->GetSliceName().Get());
}

TEST_F(AliasHotspots, AButtonsCopiesCarryItsLinks) {
    TRkPtr<CDbMaster> button = MasterAt(CDbMaster::kButton, {0, 0});
    TRkPtr<CDbAlias> alias = CDbAlias::Create(button->GetUniqueName(), nullptr, 1, nullptr);
    const TRkPtr<CRkString> file = CRkString::FromLiteral(u"b.gif");
    const TRkPtr<CRkString> first = CRkString::FromLiteral(u"next.html");
    alias->SetSliceFileName(file);
    alias->SetFirstText(first);
    // The links are set while the instance knows its master only by name. SetMaster then makes the
    // slice copies and hands them the stored texts.
    alias->SetMaster(button, nullptr, false, true);
    TRkPtr<CDbSliceURL> slice = alias->GetSlice();
    ASSERT_TRUE(slice) << "a button master has its slice";
    EXPECT_EQ(slice->GetText1().Get(), file.Get());
    EXPECT_EQ(slice->GetFirstText().Get(), first.Get());
}

TEST_F(AliasHotspots, ADocumentCloneOfAButtonTakesAFreshSliceName) {
    TRkPtr<CDbMaster> button = MasterAt(CDbMaster::kButton, {0, 0});
    TRkPtr<CDbAlias> alias = Bound(*button);
    ASSERT_TRUE(alias->GetSliceName());
    // Placing the instance in the document puts its slice name in use there, which is what the
    // clone made for that document has to avoid.
    Put(*CelOf(*m_root, 0, 0), alias);
    TRkPtr<CDbAlias> outside = RkCast<CDbAlias>(alias->CloneWithFlags(nullptr));
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->GetSliceName().Get(), alias->GetSliceName().Get()) << "no document: the name is kept";
    TRkPtr<CDbAlias> inside = RkCast<CDbAlias>(alias->CloneWithFlags(m_root.Get()));
    ASSERT_TRUE(inside && inside->GetSliceName());
    EXPECT_NE(inside->GetSliceName().Get(), alias->GetSliceName().Get()) << "the document's slice has the name";
}

TEST_F(AliasHotspots, AHotspotHitCountsOutsideTheInstancesBounds) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    SliceIn(*master, {50, 50, 60, 60});
    TRkPtr<CDbAlias> alias = Bound(*master);
    const FRect onHotspot = {55, 55, 56, 56};
    // This spot lies within the rectangle that would join the content (0..4) and the hotspot
    // (50..60), so a hit test against one joined rectangle would wrongly answer true.
    const FRect nowhere = {30, 30, 31, 31};
    const FRect onContent = {1, 1, 2, 2};
    EXPECT_TRUE(alias->HitTest(onHotspot, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(alias->HitTest(nowhere, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_TRUE(alias->HitTest(onContent, nullptr, nullptr, nullptr, 0, 0));
}

TEST_F(AliasHotspots, RepeatedSliceFileNamesLoseTheirNamesAtBinding) {
    TRkPtr<CDbMaster> master = FramesMaster(CDbMaster::kPlainSymbol, {kAliasRed}, {0, 0, 4, 4});
    SliceIn(*master, {0, 0, 10, 10}, u"a.gif");
    SliceIn(*master, {20, 0, 30, 10}, u"a.gif");
    SliceIn(*master, {40, 0, 50, 10}, u"Other.GIF");
    SliceIn(*master, {60, 0, 70, 10}, u"kept.gif");
    // The document needs its own "other.gif" before SetMaster runs, since the names are compared
    // while binding.
    Put(*m_root->GetWebLayerCel(false), CDbSliceURL::CreateFromRect({0, 40, 10, 50}));
    RkCast<CDbSliceURL>(m_root->GetWebLayerCel(false)->GetChildAt(0))->SetText1(CRkString::FromLiteral(u"other.gif"));
    TRkPtr<CDbAlias> alias = CDbAlias::Create(master->GetUniqueName(), nullptr, 1, nullptr);
    Put(*CelOf(*m_root, 0, 0), alias);
    TRkPtr<CDbDatabase> database = CDbDatabase::Create(m_root);
    alias->SetMaster(master, database.Get(), false, true);
    TRkPtr<IVector> placed = CVector::CreateEmpty();
    alias->GetHotspots(*placed);
    // A clash costs a slice its file name only; all four copies stay. The first "a.gif" and
    // "kept.gif" are the two that keep theirs.
    ASSERT_EQ(placed->GetCount(), 4);
    int32_t named = 0;
    for (int32_t i = 0; i < placed->GetCount(); ++i) {
        TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(placed->GetAt(i));
        ASSERT_TRUE(slice);
        if (slice->GetText1())
            ++named;
    }
    // A plain symbol's slice copies keep file names (flags 4); the second
    // "a.gif" and the case-only clash with the document's slice go.
    EXPECT_EQ(named, 2);
}

}  // namespace
