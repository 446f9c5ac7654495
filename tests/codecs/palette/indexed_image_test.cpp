/*
 * Exercises an indexed export image through its geometry, its colour-to-index mapping and its
 * per-entry state. The mapping tests make a blank image, give it or build a palette, then ask for
 * indices through a cache that the caller owns. Where a generated ramp must leave room for the
 * extra transparent entry, the transparency mode is set first, because that entry takes one of the
 * 256 places. Answers are worked out by hand for small palettes and held against a brute-force
 * nearest search for large ones.
 */
#include "codecs/palette/indexed_image.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/palette/palette_test_support.h"
#include "framework/core/errors.h"

namespace {

using palette_test::BruteNearestDistance;
using palette_test::Distance;

// Nothing needs drawing for the mapping tests, which use only the palette, the mode and the entry
// state; the size matters just to the rectangle tests.
TRkPtr<CDb8BitImage> Blank(float width = 100, float height = 50) {
    return CDb8BitImage::CreateBlank(FRect{0, 0, width, height});
}

TEST(IndexedImageRect, BlankImageCoversItsRectangle) {
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{10.5f, 20.0f, 110.9f, 70.2f});
    EXPECT_EQ(image->GetPixelBounds().right, 100);
    EXPECT_EQ(image->GetPixelBounds().bottom, 50);
    EXPECT_EQ(image->GetPixel(0, 0), 0x00FFFFFFu);
    EXPECT_FALSE(image->IsExportRectSet());
    EXPECT_TRUE(image->IsDirty());
    EXPECT_EQ(image->GetPaletteCount(), 0);
    // Half a pixel of width, a size beyond any integer and a NaN edge are refused with an
    // exception rather than turned into some size.
    EXPECT_THROW(CDb8BitImage::CreateBlank(FRect{0, 0, 0.5f, 10}), EBadParam);
    EXPECT_THROW(CDb8BitImage::CreateBlank(FRect{0, 0, 1e30f, 10}), EBadParam);
    EXPECT_THROW(CDb8BitImage::CreateBlank(FRect{0, 0, 10, std::nanf("")}), EBadParam);
}

TEST(IndexedImageRect, ExportRectIsClampedToTheImage) {
    constexpr struct {
        FRect given, want;
        IRect pixels;
        const char* why;
    } kCases[] = {
        {{-5, -5, 10000, 10000}, {0, 0, 100, 50}, {0, 0, 100, 50}, "whole image"},
        {{10, 40, 5, 20}, {5, 20, 5, 20}, {5, 20, 5, 20}, "top and left cut to bottom and right"},
        {{2.7f, 3.2f, 20.9f, 30.5f}, {2.7f, 3.2f, 20.9f, 30.5f}, {2, 3, 20, 30}, "pixel edges truncated"},
    };
    // In the second case left 10 lies past right 5 and top 40 past bottom 20, so the rectangle
    // becomes empty at (5, 20); the edges are not swapped.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDb8BitImage> image = Blank();
        image->SetExportRect(&c.given);
        const FRect got = image->GetExportRect();
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.right, c.want.right);
        EXPECT_EQ(got.bottom, c.want.bottom);
        EXPECT_TRUE(image->IsExportRectSet());
        const IRect& pixels = image->GetPixelRect();
        EXPECT_EQ(pixels.left, c.pixels.left);
        EXPECT_EQ(pixels.top, c.pixels.top);
        EXPECT_EQ(pixels.right, c.pixels.right);
        EXPECT_EQ(pixels.bottom, c.pixels.bottom);
        // Null drops the rectangle, and the getters answer with the whole image again.
        image->SetExportRect(nullptr);
        EXPECT_FALSE(image->IsExportRectSet());
        EXPECT_EQ(image->GetExportRect().right, 100.0f);
        EXPECT_EQ(image->GetPixelRect().bottom, 50);
    }
}

TEST(IndexedImageRect, ClearAndCoverageFollowThePixelRect) {
    const TRkPtr<CDb8BitImage> image = Blank(4, 2);
    const TRkPtr<CDbImage> other = CDbImage::Create(IRect{0, 0, 4, 2}, 0x00000000);
    EXPECT_FALSE(image->IsOpaqueAreaCoveredBy(nullptr));
    EXPECT_TRUE(image->IsOpaqueAreaCoveredBy(other.Get())) << "nothing opaque here";
    image->FillRect(IRect{0, 0, 4, 2}, 0xFF102030, 1);
    EXPECT_FALSE(image->IsOpaqueAreaCoveredBy(other.Get()));
    other->FillRect(IRect{1, 0, 3, 2}, 0xFF000000, 1);
    const FRect middle{1, 0, 3, 2};
    // Columns 1 and 2 are opaque in both images, so narrowing the area to them turns the answer to
    // true, although columns 0 and 3 of the other image are still clear.
    image->SetExportRect(&middle);
    EXPECT_TRUE(image->IsOpaqueAreaCoveredBy(other.Get()));
    image->SetDirty(false);
    // Only the two columns inside the rectangle go back to clear white. The dirty flag, lowered
    // just before, must come back because pixels changed.
    image->ClearExportArea();
    EXPECT_TRUE(image->IsDirty());
    EXPECT_EQ(image->GetPixel(0, 0), 0xFF102030u);
    EXPECT_EQ(image->GetPixel(1, 0), 0x00FFFFFFu);
    EXPECT_EQ(image->GetPixel(2, 1), 0x00FFFFFFu);
    EXPECT_EQ(image->GetPixel(3, 1), 0xFF102030u);
}

// A generated ramp of 2 (white 0, black 1): luminance 0..126 to 1, 127..255 to 0.
TEST(IndexedImageMap, GreyRampMapsByLuminance) {
    const TRkPtr<CDb8BitImage> image = Blank();
    image->BuildGreyPalette(2);
    ASSERT_EQ(image->GetPaletteCount(), 2);
    CColorIndexCache cache;
    for (uint32_t level = 0; level < 256; ++level)
        EXPECT_EQ(image->MapColor(0xFF000000u | level * 0x010101u, cache), level <= 126 ? 1 : 0) << level;
}

TEST(IndexedImageMap, UniformCubeMapsEachChannelToItsNearestLevel) {
    const TRkPtr<CDb8BitImage> image = Blank();
    image->BuildUniformPalette(6);
    ASSERT_EQ(image->GetPaletteCount(), 216);
    CColorIndexCache cache;
    EXPECT_EQ(image->MapColor(0xFFFFFFFF, cache), 0);
    EXPECT_EQ(image->MapColor(0xFF000000, cache), 215);
    std::mt19937 random(7303);
    for (int i = 0; i < 5000; ++i) {
        const uint32_t color = 0xFF000000u | (random() & 0xFFFFFF);
        const int index = image->MapColor(color, cache);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 216);
        EXPECT_EQ(Distance(color, image->GetPaletteColor(index)),
                  BruteNearestDistance(color, image->GetPaletteColors(), 216)) << std::hex << color;
    }
}

TEST(IndexedImageMap, SearchedPaletteMapsToTheNearestEntry) {
    std::mt19937 random(7304);
    std::vector<uint32_t> palette(200);
    for (uint32_t& color : palette)
        color = 0xFF000000u | (random() & 0xFFFFFF);
    const TRkPtr<CDb8BitImage> image = Blank();
    image->SetPalette(palette.data(), 200);
    // One cache serves the whole run of colours, so an answer taken from it is held to the same
    // brute-force result as a fresh one.
    CColorIndexCache cache;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t color = 0xFF000000u | (random() & 0xFFFFFF);
        const int index = image->MapColor(color, cache);
        // Distances are compared, not indices: two random entries can lie equally far from a
        // colour, and either is a right answer.
        EXPECT_EQ(Distance(color, palette[size_t(index)]), BruteNearestDistance(color, palette.data(), 200));
    }
}

TEST(IndexedImageMap, EmptyPaletteAnswersNoEntry) {
    const TRkPtr<CDb8BitImage> image = Blank();
    CColorIndexCache cache;
    EXPECT_EQ(image->MapColor(0xFF123456, cache), -1);
    EXPECT_EQ(image->FindIndex(0xFF123456), -1);
    EXPECT_EQ(image->FindUnlockedIndex(0xFF123456), -1);
    EXPECT_EQ(image->MapColorWithAlpha(0xFF123456, cache), -1);
    EXPECT_EQ(image->GetHasher(), nullptr);
    image->SetTransparency(CDb8BitImage::kTransparencyExtraEntry);
    // The extra entry sits at the index equal to the palette count, here 0, and is chosen by alpha
    // alone. An opaque colour still has nothing to map to.
    EXPECT_EQ(image->MapColor(0x05123456, cache), 0) << "the extra entry";
    EXPECT_EQ(image->MapColor(0xFF123456, cache), -1);
}

TEST(IndexedImageTransparency, ExtraEntryFollowsTheCountedOnes) {
    const TRkPtr<CDb8BitImage> image = Blank();
    image->SetTransparency(CDb8BitImage::kTransparencyExtraEntry);
    image->SetBackground(0xFF336699);
    // A ramp of 256 is asked for, but one place goes to the extra entry: 255 greys take 0 to 254
    // with black last, and the background, its alpha cleared, stands at 255.
    image->BuildGreyPalette(256);
    EXPECT_EQ(image->GetPaletteCount(), 255);
    EXPECT_EQ(image->GetTransparentIndex(), 255);
    EXPECT_EQ(image->GetOutputPaletteSize(), 256);
    EXPECT_EQ(image->GetPaletteColor(255), 0x00336699u);
    CColorIndexCache cache;
    EXPECT_EQ(image->MapColor(0x0F000000, cache), 255) << "alpha below 16";
    EXPECT_EQ(image->MapColor(0x10000000, cache), 254) << "alpha 16 is a colour: black";
    EXPECT_TRUE(image->GetTransparentIndex() < CDb8BitImage::kPaletteSize);
}

TEST(IndexedImageTransparency, IndexTransparencyFindsTheFirstClearEntry) {
    const uint32_t palette[4] = {0xFFFFFFFF, 0x00FF0000, 0xFF000000, 0x0000FF00};
    const TRkPtr<CDb8BitImage> image = Blank();
    image->SetPalette(palette, 4);
    EXPECT_EQ(image->GetTransparentIndex(), -1) << "no transparency mode";
    image->SetTransparency(CDb8BitImage::kTransparencyIndex);
    EXPECT_EQ(image->GetTransparentIndex(), 1);
    EXPECT_EQ(image->GetOutputPaletteSize(), 4);
    CColorIndexCache cache;
    EXPECT_EQ(image->MapColor(0x00000000, cache), 1);
    EXPECT_TRUE(image->HasTransparentPixels());
    // By RGB alone 0x123456 is closest to black at 2 (squared distance 10424), but its zero alpha
    // sends it to the clear entry at 1.
    EXPECT_EQ(image->FindIndex(0x00123456), 1);
}

TEST(IndexedImageLookup, UnlockedSearchSkipsLockedEntries) {
    const uint32_t palette[3] = {0xFF000000, 0xFF0A0A0A, 0xFFFFFFFF};
    const TRkPtr<CDb8BitImage> image = Blank();
    image->SetPalette(palette, 3);
    EXPECT_EQ(image->FindIndex(0xFF000000), 0);
    EXPECT_EQ(image->FindIndex(0xFF010101), 0);
    image->GetEntryState(0).flags |= CDbExportPaletteEntry::kLocked;
    EXPECT_EQ(image->FindUnlockedIndex(0xFF000000), 1);
    EXPECT_EQ(image->FindIndex(0xFF000000), 0) << "the plain search takes locked entries";
    for (int i = 0; i < 3; ++i)
        image->GetEntryState(i).flags |= CDbExportPaletteEntry::kLocked;
    // White itself is at 2, yet the answer is 0. Since -1 is kept for an empty palette, a caller
    // that gets 0 may be holding a locked entry.
    EXPECT_EQ(image->FindUnlockedIndex(0xFFFFFFFF), 0) << "none unlocked";
}

TEST(IndexedImageLookup, AlphaLevelsMapOverFourChannels) {
    const uint32_t palette[3] = {0x00FFFFFF, 0x80FF0000, 0xFFFF0000};
    const TRkPtr<CDb8BitImage> image = Blank();
    image->SetPalette(palette, 3);
    CColorIndexCache cache;
    // By plain four-channel distance entry 1 would win, as alpha 8 to 128 gives 14400 while entry
    // 0 is over 130000 away. The answer 0 shows that a very low alpha goes to the clear entry
    // first.
    EXPECT_EQ(image->MapColorWithAlpha(0x08FF0000, cache), 0);
    EXPECT_TRUE(image->HasTransparentPixels());
    // Alpha 144 is 16 from 128 (squared 256) but 111 from 255 (squared 12321), so the half-clear
    // red wins.
    EXPECT_EQ(image->MapColorWithAlpha(0x90FF0000, cache), 1);
    EXPECT_EQ(image->MapColorWithAlpha(0xF0FF0000, cache), 2);
    EXPECT_EQ(image->MapColorWithAlpha(0x90FF0000, cache), 1) << "from the cache";
}

TEST(IndexedImageEntries, ResetsRestoreIdentitySlots) {
    const TRkPtr<CDb8BitImage> image = Blank();
    CDbExportPaletteEntry& entry = image->GetEntryState(7);
    entry.flags = 0xFF;
    entry.editedColor = 0xFF123456;
    entry.slotNumber = 99;
    entry.pixelCount = 5;
    // The two resets divide the fields between them: this one restores flags, edited colour and
    // slot number but leaves the pixel count, which the source-slot reset clears.
    image->ResetEntryState();
    EXPECT_EQ(entry.flags, 0xE0) << "bits 5-7 kept";
    EXPECT_EQ(entry.editedColor, 0xFFFFFFFFu);
    EXPECT_EQ(entry.slotNumber, 7);
    EXPECT_EQ(entry.pixelCount, 5);
    image->ResetSourceSlots();
    EXPECT_EQ(entry.pixelCount, 0);
    EXPECT_EQ(image->GetSourceSlot(7), 7);
}

}  // namespace
