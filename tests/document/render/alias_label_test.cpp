#include "document/alias.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "document/alias_support.h"
#include "document/slice.h"
#include "document/text/text_support.h"
#include "framework/containers/vector.h"

// A labelled button draws from a private copy of its master whose first
// text of each frame shows the label; the master and unlabelled instances
// keep the master's own texts.

namespace {

constexpr uint32_t kClear = 0x00FFFFFF;
const IRect kCanvas = {0, 0, 320, 100};
const std::u16string kLabel = u"Send now";

// Every frame's text sits in the same box with the same style, so a plain
// text of the label drawn directly is what a labelled frame must show.
TRkPtr<CDbText> FrameText(const std::u16string& units) { return MakeText(units, 300, u"DejaVu Sans", 24.0); }

TRkPtr<CDbImage> Draw(CDbElement& element, int32_t frame) {
    TRkPtr<CDbImage> canvas = CDbImage::Create(kCanvas, kClear);
    CRenderParams params = MakeParams(canvas, kCanvas);
    params.SetFrameIndex(frame);
    element.Render(params);
    return canvas;
}

// The largest difference of any channel over the canvas, and whether the
// canvas shows anything at all.
int MaxChannelDifference(const CDbImage& a, const CDbImage& b) {
    int worst = 0;
    for (int32_t y = kCanvas.top; y < kCanvas.bottom; ++y) {
        for (int32_t x = kCanvas.left; x < kCanvas.right; ++x) {
            const uint32_t p = a.GetPixel(x, y), q = b.GetPixel(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    }
    return worst;
}
int CountOpaque(const CDbImage& image) {
    int count = 0;
    for (int32_t y = kCanvas.top; y < kCanvas.bottom; ++y)
        for (int32_t x = kCanvas.left; x < kCanvas.right; ++x)
            count += (image.GetPixel(x, y) >> 24) > 0x80;
    return count;
}

std::vector<std::u16string> FirstTexts(CDbRootElem& root) {
    std::vector<std::u16string> result;
    TRkPtr<IVector> texts = root.CollectFirstTextPerFrame();
    for (int32_t i = 0; i < texts->GetCount(); ++i) {
        TRkPtr<CDbText> text = RkCast<CDbText>(texts->GetAt(i));
        result.push_back(text ? CodesOf(*text) : u"<not a text>");
    }
    return result;
}

class AliasLabel : public AliasFixture {
protected:
    // A button whose frame k holds a text of units[k]; an empty entry puts
    // a red solid there instead.
    TRkPtr<CDbMaster> Button(std::initializer_list<std::u16string> units) {
        TRkPtr<CDbMaster> button = MasterAt(CDbMaster::kButton, {0, 0});
        int32_t frame = 0;
        for (const std::u16string& text : units) {
            if (text.empty())
                button->AddElementsAsLayer(CCountingSolid::Create({20, 20, 60, 60}, kAliasRed, &draws), frame++);
            else
                button->AddElementsAsLayer(FrameText(text), frame++);
        }
        return button;
    }
    static TRkPtr<CDbAlias> Labelled(CDbMaster& master, const std::u16string& label) {
        TRkPtr<CDbAlias> alias = CDbAlias::Create(master.GetUniqueName(), nullptr, 1, nullptr);
        alias->SetButtonText(CRkString::FromText(label.c_str()));
        alias->SetMaster(TRkPtr<CDbMaster>(&master), nullptr, false, true);
        return alias;
    }
};

TEST_F(AliasLabel, ALabelledButtonHoldsItsLabelInEveryFrameOfAPrivateCopy) {
    TRkPtr<CDbMaster> button = Button({u"Up", u"Over", u"Down", u"Hit"});
    const std::vector<std::u16string> original = {u"Up", u"Over", u"Down", u"Hit"};
    ASSERT_EQ(FirstTexts(*button), original);

    TRkPtr<CDbAlias> labelled = Labelled(*button, kLabel);
    TRkPtr<CDbAlias> plain = Bound(*button);
    TRkPtr<CDbMaster> copy = labelled->GetBoundMaster();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), button.Get()) << "a private copy";
    EXPECT_EQ(plain->GetBoundMaster().Get(), button.Get()) << "no label: the master itself";
    EXPECT_EQ(copy->GetUniqueName().Get(), button->GetUniqueName().Get());
    EXPECT_EQ(copy->GetKind(), CDbMaster::kButton);
    EXPECT_EQ(labelled->GetKind(), CDbMaster::kButton);

    EXPECT_EQ(FirstTexts(*copy), std::vector<std::u16string>(4, kLabel));
    EXPECT_EQ(FirstTexts(*button), original) << "the shared master keeps its texts";

    // A second labelled instance has a copy of its own.
    TRkPtr<CDbAlias> other = Labelled(*button, u"Back");
    EXPECT_NE(other->GetBoundMaster().Get(), copy.Get());
    EXPECT_EQ(FirstTexts(*other->GetBoundMaster()), std::vector<std::u16string>(4, u"Back"));
    EXPECT_EQ(FirstTexts(*copy), std::vector<std::u16string>(4, kLabel));
}

TEST_F(AliasLabel, EveryStateDrawsTheLabelAsAPlainTextWould) {
    TRkPtr<CDbMaster> button = Button({u"Up", u"Over", u"Down", u"Hit"});
    TRkPtr<CDbAlias> labelled = Labelled(*button, kLabel);
    TRkPtr<CDbAlias> plain = Bound(*button);
    TRkPtr<CDbText> direct = FrameText(kLabel);
    TRkPtr<CDbImage> want = Draw(*direct, 0);
    ASSERT_GT(CountOpaque(*want), 100) << "the label draws glyphs";

    const char16_t* const kOwn[] = {u"Up", u"Over", u"Down", u"Hit"};
    for (int32_t state = 0; state < 4; ++state) {
        SCOPED_TRACE(state);
        TRkPtr<CDbImage> got = Draw(*labelled, state);
        EXPECT_LE(MaxChannelDifference(*got, *want), 2);

        // The unlabelled instance shows the master's own text of the state,
        // which is not the label.
        TRkPtr<CDbText> own = FrameText(kOwn[state]);
        TRkPtr<CDbImage> ownWant = Draw(*own, 0);
        TRkPtr<CDbImage> ownGot = Draw(*plain, state);
        EXPECT_LE(MaxChannelDifference(*ownGot, *ownWant), 2);
        EXPECT_GT(MaxChannelDifference(*ownGot, *want), 100);
    }
}

TEST_F(AliasLabel, AFrameWithoutATextKeepsItsContent) {
    // Frame 2 holds a red square only.
    TRkPtr<CDbMaster> button = Button({u"Up", u"Over", u"", u"Hit"});
    TRkPtr<CDbAlias> labelled = Labelled(*button, kLabel);
    TRkPtr<CDbMaster> copy = labelled->GetBoundMaster();
    ASSERT_NE(copy.Get(), button.Get());
    EXPECT_EQ(FirstTexts(*copy), std::vector<std::u16string>(3, kLabel));

    TRkPtr<CDbImage> square = Draw(*labelled, 2);
    for (const auto& [x, y, colour] : std::vector<std::tuple<int32_t, int32_t, uint32_t>>{
             {20, 20, kAliasRed}, {59, 59, kAliasRed}, {40, 40, kAliasRed}, {19, 40, kClear}, {60, 40, kClear},
             {200, 40, kClear}}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(square->GetPixel(x, y), colour);
    }
    TRkPtr<CDbText> direct = FrameText(kLabel);
    EXPECT_LE(MaxChannelDifference(*Draw(*labelled, 3), *Draw(*direct, 0)), 2);
}

TEST_F(AliasLabel, ButtonsWithoutALabelOrTextShareTheMaster) {
    TRkPtr<CDbMaster> texts = Button({u"Up", u"Over", u"Down", u"Hit"});
    TRkPtr<CDbMaster> squares = Button({u"", u"", u"", u""});
    TRkPtr<CDbAlias> unlabelled = Bound(*texts);
    EXPECT_EQ(unlabelled->GetBoundMaster().Get(), texts.Get());

    // A label on a master without texts still binds a copy, which draws
    // what the master draws.
    TRkPtr<CDbAlias> labelled = Labelled(*squares, kLabel);
    TRkPtr<CDbMaster> copy = labelled->GetBoundMaster();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(FirstTexts(*copy).empty());
    for (int32_t state = 0; state < 4; ++state)
        EXPECT_EQ(Draw(*labelled, state)->GetPixel(40, 40), kAliasRed) << state;

    // No master: nothing to copy, nothing bound.
    TRkPtr<CDbAlias> unbound = CDbAlias::Create(texts->GetUniqueName(), nullptr, 1, nullptr);
    unbound->SetButtonText(CRkString::FromText(kLabel.c_str()));
    EXPECT_TRUE(unbound->SetMaster(nullptr, nullptr, false, true));
    EXPECT_FALSE(unbound->GetBoundMaster());
}

FRect SliceBounds(CDbMaster& master) {
    TRkPtr<CDbSliceURL> slice = master.FindFirstSlice();
    FRect bounds = kEmptyFRect;
    if (slice)
        slice->GetBounds(CDbElement::kOwnBounds, bounds);
    return bounds;
}

TEST_F(AliasLabel, TheCopysAutomaticSliceFollowsTheLabel) {
    // A 60 px wide square in every frame and a short text above it: the
    // label, far wider than the square, widens the content.
    TRkPtr<CDbMaster> button = MasterAt(CDbMaster::kButton, {0, 0});
    for (int32_t frame = 0; frame < 4; ++frame) {
        button->AddElementsAsLayer(FrameText(u"i"), frame);
        button->AddElementsAsLayer(CCountingSolid::Create({0, 0, 60, 60}, kAliasRed, &draws), frame);
    }
    ASSERT_TRUE(button->EnsureButtonSlice());
    const FRect own = SliceBounds(*button);
    EXPECT_EQ(own.left, 0);
    EXPECT_EQ(own.top, 0);
    ASSERT_LT(own.right, 100) << "the square and a one-letter text";

    TRkPtr<CDbAlias> labelled = Labelled(*button, u"A much longer label");
    TRkPtr<CDbMaster> copy = labelled->GetBoundMaster();
    ASSERT_NE(copy.Get(), button.Get());
    const FRect fitted = SliceBounds(*copy);
    // At 24 px, 19 characters of DejaVu Sans run well past 150 px.
    EXPECT_GT(fitted.right, 150);
    const FRect content = copy->GetContentBounds();
    EXPECT_TRUE(UGeom::RectsEqual(fitted, content));
    EXPECT_TRUE(UGeom::RectsEqual(SliceBounds(*button), own)) << "the master's slice stays";
    // The instance's slice is the copy's, placed.
    ASSERT_TRUE(labelled->GetSlice());
    FRect placed = kEmptyFRect;
    labelled->GetSlice()->GetBounds(CDbElement::kOwnBounds, placed);
    EXPECT_TRUE(UGeom::RectsEqual(placed, fitted));

    // With the automatic slice off, the copy keeps the master's slice.
    DbMasterFlags flags = button->GetFlags();
    flags.automaticSlice = 0;
    button->SetFlags(flags);
    TRkPtr<CDbAlias> fixed = Labelled(*button, u"A much longer label");
    EXPECT_TRUE(UGeom::RectsEqual(SliceBounds(*fixed->GetBoundMaster()), own));
}

} // namespace
