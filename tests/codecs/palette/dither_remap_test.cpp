/*
 * Checks how CDb8BitImage maps its source pixels to palette entries: nearest entry, smoothed runs,
 * error diffusion, pattern dither and four-channel matching with alpha. A test makes an indexed
 * image over source pixels, sets or builds the palette, runs one remap and reads the colours back
 * with ImagePixels. Expected results come from brute-force searches, from hand-worked values or
 * from DiffusionModel, a plain rewrite of the diffusion arithmetic. The last test covers progress
 * steps, cancelling and the dirty flag.
 */
#include "codecs/palette/indexed_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "codecs/palette/palette_test_images.h"
#include "codecs/palette/palette_test_support.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

namespace {

using palette_test::BruteNearestDistance;
using palette_test::Distance;
using palette_test::ImagePixels;
using palette_test::IndexedOver;

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// With randomAlpha the alpha byte comes from one full random number, and the colour bits of two
// numbers are or-ed together, so those colours lean towards bright values.
std::vector<uint32_t> RandomPixels(int count, uint32_t seed, bool randomAlpha = false) {
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels;
    for (int i = 0; i < count; ++i)
        pixels.push_back((randomAlpha ? random() : 0xFF000000u) | (random() & 0xFFFFFF));
    return pixels;
}

TEST(RemapNearest, EveryPixelTakesItsNearestEntry) {
    const int width = 61, height = 37;
    const std::vector<uint32_t> source = RandomPixels(width * height, 21);
    const std::vector<uint32_t> palette = RandomPixels(53, 22);
    const TRkPtr<CDb8BitImage> image = IndexedOver(source, width, height);
    image->SetPalette(palette.data(), 53);
    image->RemapNearest(nullptr);
    const std::vector<uint32_t> out = ImagePixels(*image);
    int total = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        // The distance check below would also pass for a colour that is equally near but not in
        // the palette, so membership is tested first.
        ASSERT_NE(std::find(palette.begin(), palette.end(), out[i]), palette.end());
        ASSERT_EQ(Distance(out[i], source[i]), BruteNearestDistance(source[i], palette.data(), 53)) << i;
    }
    // A remap assigns each pixel to one entry, so the counts must add up to the image's area.
    for (int i = 0; i < 53; ++i)
        total += image->GetEntryState(i).pixelCount;
    EXPECT_EQ(total, width * height);
}

TEST(RemapNearest, BuiltAdaptivePaletteThenDitherWithoutDiffusion) {
    const int width = 96, height = 64;
    std::mt19937 random(23);
    std::vector<uint32_t> source;
    // The largest channel values are 213, 212 and 197, so no channel spills into the next one.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source.push_back(0xFF000000u | uint32_t(x * 2 + random() % 24) << 16 |
                             uint32_t(y * 3 + random() % 24) << 8 | uint32_t((x + y) + random() % 40));
    const TRkPtr<CDb8BitImage> image = IndexedOver(source, width, height);
    CDbExportOptions options = palette_test::PlainOptions(CDbExportOptions::kPaletteAdaptive);
    options.colorLimit = 64;
    options.ditherMode = 0;
    image->BuildPalette(options, nullptr);
    image->ResetSourceSlots();
    image->Dither(options, nullptr);
    const int count = image->GetPaletteCount();
    // Too few entries would make the nearest search below a weak test.
    ASSERT_GT(count, 32);
    const std::vector<uint32_t> out = ImagePixels(*image);
    for (size_t i = 0; i < source.size(); ++i)
        ASSERT_EQ(Distance(out[i], source[i]), BruteNearestDistance(source[i], image->GetPaletteColors(), count)) << i;
}

TEST(RemapNearest, PartlyTransparentPixelsOverTheBackground) {
    const TRkPtr<CDb8BitImage> image = IndexedOver({0x80FF0000u}, 1, 1);
    const uint32_t palette[3] = {0xFF800000u, 0xFFFF0000u, 0xFF0000FFu};
    image->SetPalette(palette, 3);
    image->RemapNearest(nullptr);
    EXPECT_EQ(image->GetPixel(0, 0), 0xFFFF0000u) << "no background alpha: not composited";
    image->SetBackground(0xFF000000u);
    // This remap starts from the source pixel again. Had it used the opaque red chosen before, the
    // background could not have changed the result.
    image->RemapNearest(nullptr);
    EXPECT_EQ(image->GetPixel(0, 0), 0xFF800000u) << "255 at alpha 128 over black is 128";
}

// Sets live preferences with a smoothing tolerance of 7 for each test and clears them afterwards,
// so the setting doesn't reach other tests. Remap runs a one-row image through the smoothed remap
// with black and grey 10 as the palette.
class Smoothing : public ::testing::Test {
protected:
    void SetUp() override {
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetLong(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kPrefLZWSmoothingAmount))), 7);
        UPrefs::SetLivePrefs(prefs);
    }
    void TearDown() override { UPrefs::SetLivePrefs(nullptr); }

    static std::vector<uint32_t> Remap(const std::vector<uint32_t>& row, bool smoothing, int loss) {
        const TRkPtr<CDb8BitImage> image = IndexedOver(row, int(row.size()), 1);
        const uint32_t palette[2] = {kBlack, 0xFF0A0A0Au};
        image->SetPalette(palette, 2);
        image->RemapNearestSmoothed(smoothing, loss, nullptr);
        return ImagePixels(*image);
    }
};

// The 12 and 18 worked out below are sums of absolute channel differences, 3 x 4 and 3 x 6, not
// squares.
TEST_F(Smoothing, RepeatsThePreviousOutputWithinTheTolerance) {
    constexpr uint32_t kGrey6 = 0xFF060606u, kGrey10 = 0xFF0A0A0Au;
    // (6, 6, 6) is nearest (10, 10, 10): d = 12 against 18 to black, and
    // 12 + 7 >= 18, so the black before it repeats.
    EXPECT_EQ(Remap({kBlack, kGrey6, kBlack, kBlack}, true, 0), (std::vector<uint32_t>{kBlack, kBlack, kBlack, kBlack}));
    // The grey pixel now begins three equal ones, so it takes its own nearest entry, and the
    // pixels after it repeat that.
    EXPECT_EQ(Remap({kBlack, kGrey6, kGrey6, kGrey6}, true, 0),
              (std::vector<uint32_t>{kBlack, kGrey10, kGrey10, kGrey10}))
        << "a run of three starts";
    EXPECT_EQ(Remap({kBlack, kGrey6, kBlack, kBlack}, true, 8),
              (std::vector<uint32_t>{kBlack, kGrey10, kBlack, kBlack}))
        << "loss 8 above the tolerance 7: no smoothing";
    EXPECT_EQ(Remap({kBlack, kGrey6, kBlack, kBlack}, false, 0),
              (std::vector<uint32_t>{kBlack, kGrey10, kBlack, kBlack}));
}

// The diffusion straight from its formulas, on plain arrays, with a brute
// force nearest search (the palettes used have no ties on these images).
std::vector<uint32_t> DiffusionModel(const std::vector<uint32_t>& source, int width, int height,
                                     const std::vector<uint32_t>& palette, int amount, bool* tie) {
    // The same limits apply as in the image's own method, so amounts such as 5 and 150 can be
    // passed in unchanged.
    const int a = std::clamp(amount, 10, 100);
    // Errors smaller than this are dropped: 2 at full amount, 5 below it.
    const int zone = a == 100 ? 2 : 5;
    // An offset pattern by y % 4 and x % 4, in tenths of the scaled error. Its entries add up to
    // zero, and odd rows and columns have none.
    const int m[4][4] = {{6, 0, -6, 0}, {0, 0, 0, 0}, {-6, 0, 6, 0}, {0, 0, 0, 0}};
    std::vector<uint32_t> out(source.size());
    // Holds, for each channel and x, the error left by the row above. An entry is read before the
    // current pixel overwrites it, so one row of storage is enough.
    std::vector<std::vector<int>> column(3, std::vector<int>(size_t(width), 0));
    for (int y = 0; y < height; ++y) {
        // The running error starts at zero in each row; what passes between rows goes through
        // column.
        int e[3] = {0, 0, 0};
        for (int i = 0; i < width; ++i) {
            // Even rows run left to right and odd rows right to left, so the pixel handled just
            // before is x + 1 on an odd row.
            const int x = y % 2 == 0 ? i : width - 1 - i;
            const uint32_t s = source[size_t(y * width + x)];
            int w[3], clamped[3];
            for (int c = 0; c < 3; ++c) {
                const int ch = int(s >> (16 - 8 * c) & 0xFF);
                // The weights add up to 256: about one third from the row above and two thirds
                // from the previous pixel. Truncation is towards zero, so -59.1 becomes -59, where
                // a right shift would give -60.
                const int t = int(std::trunc((86.0 * column[size_t(c)][size_t(x)] + 170.0 * e[c]) / 256.0));
                const int u = int(std::trunc(t * a / 100.0));
                // The amount is applied twice to the plain part and once to the pattern part. With
                // t = 100 and a = 50, u is 50; the plain part adds 25 and a pattern entry of 6
                // adds 30.
                w[c] = ch + int(std::trunc(u * a / 100.0)) + int(std::trunc(u * m[y % 4][x % 4] / 10.0));
                clamped[c] = std::clamp(w[c], 0, 255);
            }
            const uint32_t want = 0xFF000000u | uint32_t(clamped[0]) << 16 | uint32_t(clamped[1]) << 8 |
                                  uint32_t(clamped[2]);
            long best = -1;
            uint32_t chosen = 0;
            for (uint32_t p : palette) {
                const long d = Distance(want, p);
                if (best < 0 || d < best) {
                    best = d;
                    chosen = p;
                }
            }
            // With two entries equally near, the choice would depend on search order and the model
            // would prove nothing. The flag is only ever raised, so the caller must clear it
            // first.
            if (std::count_if(palette.begin(), palette.end(), [&](uint32_t p) { return Distance(want, p) == best; }) > 1)
                *tie = true;
            out[size_t(y * width + x)] = chosen;
            for (int c = 0; c < 3; ++c) {
                // The error is taken from the unclamped value, so an overshoot is carried on: 300
                // mapped to 255 leaves 45, though the search saw 255.
                const int f = w[c] - int(chosen >> (16 - 8 * c) & 0xFF);
                // About half the previous error is taken off, and the result is kept unless plain
                // f is nearer zero. With f = 80 and e = 60, 80 + 30 - 60 = 50 is kept; with f =
                // -89 and e = 100 the sum is -139, so f stays.
                int next = f + int(std::trunc(e[c] / 2.0)) - e[c];
                if (std::abs(f) < std::abs(next))
                    next = f;
                if (std::abs(next) < zone)
                    next = 0;
                // Needed because w is unclamped, so f can lie outside the range of a channel
                // difference.
                next = std::clamp(next, -255, 255);
                e[c] = next;
                column[size_t(c)][size_t(x)] = next;
            }
        }
    }
    return out;
}

TEST(DiffusionDither, MatchesTheFormulaModel) {
    const int width = 29, height = 23;
    std::vector<uint32_t> source;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source.push_back(0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 11) << 8 | uint32_t((x + y) * 3));
    const std::vector<uint32_t> palette = {0xFF010203u, 0xFFF70512u, 0xFF0BE913u, 0xFF1307F1u,
                                           0xFFFDFBF9u, 0xFF7F3F1Du, 0xFF1F6FABu};
    // 5 and 150 lie outside the clamp range, and 99 and 100 stand on either side of the change in
    // the dropped-error zone.
    for (int amount : {5, 10, 37, 99, 100, 150}) {
        SCOPED_TRACE(amount);
        bool tie = false;
        const std::vector<uint32_t> want = DiffusionModel(source, width, height, palette, amount, &tie);
        // This checks the test's own data: a tie would make the expected pixels depend on palette
        // order.
        ASSERT_FALSE(tie) << "the palette must give the model no ties";
        const TRkPtr<CDb8BitImage> image = IndexedOver(source, width, height);
        image->SetPalette(palette.data(), int(palette.size()));
        image->DitherDiffusion(false, 0, amount, nullptr);
        EXPECT_EQ(ImagePixels(*image), want);
    }
}

TEST(DiffusionDither, HandValuesOfTheFirstPixels) {
    // Grey 100 over black and white at amount 100: 100 -> black, error 100;
    // t = trunc(170 x 100 / 256) = 66, w = 166 -> white, f = -89 (nearer 0
    // than -89 + 50 - 100); then t = -59, w = 100 - 59 + trunc(354 / 10) = 76
    // -> black; t = trunc(170 x 76 / 256) = 50, w = 150 -> white.
    const TRkPtr<CDb8BitImage> image = IndexedOver(std::vector<uint32_t>(4, 0xFF646464u), 4, 1);
    const uint32_t palette[2] = {kBlack, kWhite};
    image->SetPalette(palette, 2);
    // With a single row there is no error from above, so the previous pixel alone supplies it.
    image->DitherDiffusion(false, 0, 100, nullptr);
    EXPECT_EQ(ImagePixels(*image), (std::vector<uint32_t>{kBlack, kWhite, kBlack, kWhite}));
}

TEST(DiffusionDither, AmountsAreClampedTo10And100) {
    const std::vector<uint32_t> source = RandomPixels(400, 5);
    const std::vector<uint32_t> palette = RandomPixels(9, 6);
    const auto run = [&](int amount) {
        const TRkPtr<CDb8BitImage> image = IndexedOver(source, 20, 20);
        image->SetPalette(palette.data(), 9);
        image->DitherDiffusion(false, 0, amount, nullptr);
        return ImagePixels(*image);
    };
    EXPECT_EQ(run(5), run(10));
    EXPECT_EQ(run(150), run(100));
    // Without this, the two equalities would also hold if the amount had no effect at all.
    EXPECT_NE(run(10), run(100));
}

TEST(PatternDither, CandidatesAroundTheSource) {
    // 128 between black and white: white, then 2 x 128 - 255 = 1 -> black,
    // 129 -> white, 2 -> black; candidates 0 and 2 agree, so 2 and 3 swap.
    const TRkPtr<CDb8BitImage> image = IndexedOver(std::vector<uint32_t>(4, 0xFF808080u), 2, 2);
    const uint32_t palette[2] = {kBlack, kWhite};
    image->SetPalette(palette, 2);
    image->DitherPattern(nullptr);
    // The swapped order is white, black, black, white, and the pixels of the 2 x 2 block take it
    // row by row.
    EXPECT_EQ(ImagePixels(*image), (std::vector<uint32_t>{kWhite, kBlack, kBlack, kWhite}));

    // The source is itself an entry, so the first choice leaves no error, the next target is the
    // same colour again, and the four candidates agree.
    const uint32_t exact[3] = {kBlack, 0xFF336699u, kWhite};
    const TRkPtr<CDb8BitImage> same = IndexedOver(std::vector<uint32_t>(16, 0xFF336699u), 4, 4);
    same->SetPalette(exact, 3);
    same->DitherPattern(nullptr);
    EXPECT_EQ(ImagePixels(*same), std::vector<uint32_t>(16, 0xFF336699u));
}

TEST(AlphaLevelRemap, NearestOverFourChannelsWithoutDither) {
    const std::vector<uint32_t> source = RandomPixels(300, 31, true);
    std::vector<uint32_t> palette = RandomPixels(40, 32, true);
    // Supplies the fully transparent entry that nearly transparent pixels must take.
    palette[0] = 0x00FFFFFFu;
    const TRkPtr<CDb8BitImage> image = IndexedOver(source, 20, 15);
    image->SetTransparency(3);
    image->SetPalette(palette.data(), 40);
    image->SetSortMode(2);
    CDbExportOptions options = palette_test::PlainOptions(1, 3);
    options.ditherMode = 0;
    image->Dither(options, nullptr);
    // Dither must reset the sort mode that was set to 2 above.
    EXPECT_EQ(image->GetSortMode(), 0);
    const std::vector<uint32_t> out = ImagePixels(*image);
    for (size_t i = 0; i < source.size(); ++i) {
        // Below alpha 9 the colour is ignored and the pixel takes the transparent entry, even if
        // another entry is nearer over four channels.
        if ((source[i] >> 24) < 9) {
            EXPECT_EQ(out[i], 0x00FFFFFFu);
            continue;
        }
        long best = -1;
        for (uint32_t p : palette) {
            long d = Distance(p, source[i]);
            const long da = long(p >> 24) - long(source[i] >> 24);
            // The alpha difference counts as a fourth channel with the same weight as the others.
            d += da * da;
            best = best < 0 ? d : std::min(best, d);
        }
        const long da = long(out[i] >> 24) - long(source[i] >> 24);
        // The distance is compared and not the entry, as either of two equally near entries would
        // do.
        EXPECT_EQ(Distance(out[i], source[i]) + da * da, best) << i;
    }
}

TEST(RemapProgress, AdvancesAndCancels) {
    using palette_test::CancelAfter;
    const std::vector<uint32_t> source = RandomPixels(300, 41);
    const uint32_t palette[2] = {kBlack, kWhite};
    {
        const TRkPtr<CDb8BitImage> image = IndexedOver(source, 30, 10);
        image->SetPalette(palette, 2);
        image->SetDirty(false);
        CancelAfter progress(1000);
        image->RemapNearest(&progress);
        // Ten rows of 30 pixels give 30 x 2 / 3 = 20 steps each, 200 in all, well short of the
        // 1000 at which this helper would cancel.
        EXPECT_EQ(progress.GetPosition(), 10 * 20) << "two thirds of the width per row";
        EXPECT_FALSE(image->IsDirty());
    }
    const TRkPtr<CDb8BitImage> image = IndexedOver(source, 30, 10);
    image->SetPalette(palette, 2);
    image->SetDirty(false);
    CancelAfter progress(3);
    EXPECT_THROW(image->DitherDiffusion(false, 0, 50, &progress), EUserCanceled);
    // The flag was cleared before the run, so the interrupted dither set it: after a cancel the
    // image must count as changed, whereas the completed remap above left it clear.
    EXPECT_TRUE(image->IsDirty());
}

}  // namespace
