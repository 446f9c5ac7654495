/*
 * Checks the palettes that CDb8BitImage builds from several animation frames. The exact route
 * collects locked colours, counts each frame's colours into one palette and then passes the result
 * to the export options. The adaptive route seeds the quantiser, feeds it frame by frame and
 * finishes once; its result is compared with a direct UVarianceQuantizer run over the same pixels.
 * The quantiser keeps its state between calls, so start, feeding and finish must come in that
 * order.
 */
#include "codecs/palette/indexed_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "codecs/palette/palette_test_images.h"
#include "codecs/palette/variance_quantizer.h"

namespace {

using Entry = CDbExportPaletteEntry;
using palette_test::Lum;
using palette_test::PlainOptions;
using palette_test::SourceImage;

// The factor puts k, 2k and 3k in red, green and blue, with carries. The largest k used here is
// 254, and 254 x 0x010203 is 16,776,954, still below 2^24, so the alpha byte is not disturbed.
std::vector<uint32_t> Colors(int count, int offset) {
    std::vector<uint32_t> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(0xFF000000u | uint32_t(i + offset) * 0x010203u);  // distinct below 254
    return colors;
}

TEST(AnimationExactPalette, CountsDistinctColoursOverFrames) {
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 10, 10});
    CDbExportOptions options = PlainOptions(6, 2);
    options.paletteCount = 2;
    options.colors[0] = 0x00FFFFFFu;  // locked white, stored without alpha
    options.entries[0].flags = Entry::kLocked;
    options.colors[1] = 0xFF00FF00u;
    image->CollectLockedColors(options);
    // The green entry has no lock flag, so white alone is collected, and it gains full alpha on
    // the way.
    ASSERT_EQ(image->GetPaletteCount(), 1);
    EXPECT_EQ(image->GetPaletteColor(0), 0xFFFFFFFFu);

    std::vector<uint32_t> first = Colors(100, 0);
    first.push_back(0xFFFFFFFFu);
    const TRkPtr<CDbImage> frameA = SourceImage(first, 101, 1);
    EXPECT_TRUE(image->CountColors(*frameA, FRect{0, 0, 101, 1}, nullptr));
    EXPECT_EQ(image->GetPaletteCount(), 101) << "white was there";
    // The values 100 to 254 are new and number 155; colour 60 was in the first frame. That makes
    // 101 + 155 = 256, exactly the limit.
    std::vector<uint32_t> second = Colors(155, 100);
    second.push_back(Colors(1, 60)[0]);
    const TRkPtr<CDbImage> frameB = SourceImage(second, 156, 1);
    EXPECT_TRUE(image->CountColors(*frameB, FRect{0, 0, 156, 1}, nullptr));
    ASSERT_EQ(image->GetPaletteCount(), 256);
    EXPECT_TRUE(std::is_sorted(image->GetPaletteColors(), image->GetPaletteColors() + 256));
    const uint32_t* palette = image->GetPaletteColors();
    // The palette is in numeric order here, so an entry's index has to be searched for before its
    // state can be read.
    const int shared = int(std::find(palette, palette + 256, Colors(1, 60)[0]) - palette);
    EXPECT_EQ(image->GetEntryState(shared).pixelCount, 2) << "in both frames";
    // Being locked adds no pixel to the count: white has the one from frame A.
    EXPECT_EQ(image->GetEntryState(int(std::find(palette, palette + 256, 0xFFFFFFFFu) - palette)).pixelCount, 1);

    EXPECT_TRUE(image->UseExactPalette(options));
    EXPECT_EQ(image->GetPaletteCount(), 255) << "256 colours are limited to 255";
    EXPECT_EQ(options.paletteCount, 255);
    EXPECT_EQ(options.transparency, 0);
    EXPECT_EQ(options.builtPaletteType, 6);
    EXPECT_TRUE(options.flagsB & CDbExportOptions::kPaletteCurrent);
    // Building the exact palette changes the order from numeric to falling luminance.
    for (int i = 1; i < 255; ++i)
        EXPECT_GE(Lum(options.colors[i - 1]), Lum(options.colors[i]));
    const std::set<uint32_t> kept(options.colors, options.colors + 255);
    EXPECT_TRUE(kept.count(0xFFFFFFFFu)) << "locked";
    EXPECT_TRUE(kept.count(Colors(1, 60)[0])) << "the most used";

    // Three colours the palette doesn't hold, so the limit is passed whether counting resumes from
    // 255 or from 256 entries. After that overflow no exact palette can be made.
    const TRkPtr<CDbImage> frameC = SourceImage({0xFF123457u, 0xFF123458u, 0xFF123459u}, 3, 1);
    EXPECT_FALSE(image->CountColors(*frameC, FRect{0, 0, 3, 1}, nullptr)) << "past 256";
    EXPECT_FALSE(image->UseExactPalette(options));
}

TEST(AnimationAdaptivePalette, FramesFeedOneQuantiserRun) {
    std::mt19937 random(5);
    std::vector<uint32_t> a, b;
    for (int i = 0; i < 600; ++i) {
        a.push_back(0xFF000000u | (random() & 0xFFFFFF));
        // The mask holds each channel to 0 to 63, so the second frame crowds into the dark corner
        // of the colour space and shifts the statistics of the first.
        b.push_back(0xFF000000u | (random() & 0x3F3F3F));
    }
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 30, 20});
    CDbExportOptions options = PlainOptions(1);
    // One seed and one finish enclose both feeds, so the palette has to serve the two frames
    // together.
    image->SeedQuantizer(24, options);
    image->FeedPixels(*SourceImage(a, 30, 20), FRect{0, 0, 30, 20}, false, 0, nullptr);
    image->FeedPixels(*SourceImage(b, 30, 20), FRect{0, 0, 30, 20}, false, 0, nullptr);
    image->FinishAdaptivePalette(options);
    EXPECT_EQ(options.builtPaletteType, 1);

    // The same pixels in one whole run.
    std::vector<uint8_t> planes[3];
    // The frames go in the same order as above, with each channel rounded from 0..255 to 0..31:
    // 128 becomes (128 x 31 + 127) / 255 = 16, and 255 becomes 31.
    for (const auto* pixels : {&a, &b})
        for (uint32_t p : *pixels)
            for (int c = 0; c < 3; ++c)
                planes[c].push_back(uint8_t(((p >> (16 - 8 * c) & 0xFF) * 31 + 127) / 255));
    UVarianceQuantizer::ColorMap map;
    const int made = UVarianceQuantizer::Run(planes[0].data(), planes[1].data(), planes[2].data(),
                                             uint32_t(planes[0].size()), map, 24, 5, 2, UVarianceQuantizer::kModeWhole);
    // The palette is sorted by luminance and the quantiser's map need not be, so the order is
    // ignored; a multiset still notices a colour that occurs twice.
    std::multiset<uint32_t> want;
    for (int i = 0; i < made; ++i)
        want.insert(0xFF000000u | uint32_t(map[0][i]) << 16 | uint32_t(map[1][i]) << 8 | map[2][i]);
    ASSERT_EQ(image->GetPaletteCount(), made);
    EXPECT_EQ(std::multiset<uint32_t>(image->GetPaletteColors(), image->GetPaletteColors() + made), want);
    for (int i = 1; i < made; ++i)
        EXPECT_GE(Lum(image->GetPaletteColor(i - 1)), Lum(image->GetPaletteColor(i)));
}

TEST(AnimationAdaptivePalette, LockedColoursWeighAShareAndStay) {
    // 100 grey pixels and one locked red: weighed as 100 / (4 - 1) = 33
    // pixels it gets a box of its own and then its slot locks an entry.
    const TRkPtr<CDb8BitImage> image = CDb8BitImage::CreateBlank(FRect{0, 0, 10, 10});
    CDbExportOptions options = PlainOptions(1, 2);
    options.paletteCount = 1;
    options.colors[0] = 0xFFFF0000u;
    options.entries[0].flags = Entry::kLocked;
    image->SetTransparency(2);
    image->SeedQuantizer(4, options);
    image->FeedPixels(*SourceImage(std::vector<uint32_t>(100, 0xFF808080u), 10, 10), FRect{0, 0, 10, 10}, false, 0,
                      nullptr);
    image->FinishAdaptivePalette(options);
    const uint32_t* palette = image->GetPaletteColors();
    const int count = image->GetPaletteCount();
    // Two distinct colours went in, so two entries come out although four were allowed.
    ASSERT_EQ(count, 2);
    const int red = int(std::find(palette, palette + count, 0xFFFF0000u) - palette);
    // A failed search gives red == count, which must stop the test before that index is used
    // below.
    ASSERT_LT(red, count);
    EXPECT_TRUE(image->GetEntryState(red).flags & Entry::kLocked);
    // This index is one past the counted entries: the transparent entry is kept there and not
    // included in the count.
    EXPECT_EQ(image->GetPaletteColor(count) >> 24, 0u) << "the extra entry";
}

TEST(AnimationAdaptivePalette, RepeatedColourEqualsRepeatedPixels) {
    UVarianceQuantizer::ColorMap viaRepeat, viaPixels;
    const std::vector<uint8_t> r = {3, 30, 9}, g = {4, 1, 20}, b = {5, 17, 2};
    // Start takes the three plane pixels, AddRepeated adds one colour with a weight of 40, and
    // Finish adds no pixels but makes the map. No other run may come between these calls.
    UVarianceQuantizer::Run(r.data(), g.data(), b.data(), 3, viaRepeat, 3, 5, 2, UVarianceQuantizer::kModeStart);
    UVarianceQuantizer::AddRepeated(7, 8, 9, 40);
    const int one = UVarianceQuantizer::Run(nullptr, nullptr, nullptr, 0, viaRepeat, 3, 5, 2,
                                            UVarianceQuantizer::kModeFinish);
    std::vector<uint8_t> r2 = r, g2 = g, b2 = b;
    r2.insert(r2.end(), 40, 7);
    g2.insert(g2.end(), 40, 8);
    b2.insert(b2.end(), 40, 9);
    const int two = UVarianceQuantizer::Run(r2.data(), g2.data(), b2.data(), uint32_t(r2.size()), viaPixels, 3, 5, 2,
                                            UVarianceQuantizer::kModeWhole);
    ASSERT_EQ(one, two);
    // Entries are compared place by place, so the two ways must agree on order as well as on
    // colours.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < one; ++i)
            EXPECT_EQ(viaRepeat[c][i], viaPixels[c][i]);
}

}  // namespace
