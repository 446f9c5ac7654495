/*
 * Runs the whole encoder and judges the files it makes. Settings and a picture go in row by row
 * with optional mask bytes, and the finished bytes are examined in two ways: ReadBack gives the
 * header fields, tables and stored coefficients, while djpeg gives pixels for a signal-to-noise
 * comparison with the source. Tests that need djpeg skip themselves when it is missing; the
 * coefficient tests run without it. The last test covers refused settings and the order of calls,
 * since Finish works only once all rows are written.
 */
#include "codecs/jpeg_selective_encoder.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "codecs/jpeg_test_support.h"
#include "codecs/libjpeg_fixture.h"
#include "framework/core/errors.h"
#include "framework/temp_folder.h"

namespace {

using namespace UJpegTest;

// Sets only the size and the two tables; the other settings keep their defaults until a test
// changes them. One step for every position means a stored value depends on its coefficient and
// factor alone.
CJpegEncodeSettings FlatTables(uint32_t width, uint32_t height, uint32_t step) {
    CJpegEncodeSettings settings;
    settings.width = width;
    settings.height = height;
    for (int k = 0; k < 64; ++k)
        settings.luminanceTable[k] = settings.chrominanceTable[k] = step;
    return settings;
}

// mask may be empty (no mask bytes for any row).
std::vector<uint8_t> Encode(const CJpegEncodeSettings& settings, const CImage& image,
                            const std::vector<uint8_t>& mask = {}) {
    // Rows go in from top to bottom. A mask that is not empty needs one byte per pixel, width x
    // height in all, because each row's pointer is worked out from the image width.
    CJpegSelectiveEncoder encoder(settings);
    for (uint32_t y = 0; y < image.height; ++y)
        encoder.WriteScanline(image.rgb.data() + size_t(y) * image.width * 3,
                              mask.empty() ? nullptr : mask.data() + size_t(y) * image.width);
    return encoder.Finish();
}

TEST(JpegOwnTables, FilesDecodeWithDjpegAndKeepTheirTables) {
    if (!HaveDjpeg())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    constexpr struct {
        uint32_t width, height;
        bool subsample, progressive, optimise;
        int32_t smoothing;
        const char* why;
    } kCases[] = {
        {64, 48, false, false, false, 0, "baseline, whole blocks"},
        {37, 21, false, false, true, 0, "partial blocks, optimised Huffman"},
        {37, 21, true, false, false, 0, "subsampled, partial MCUs"},
        {50, 33, true, true, false, 32, "progressive, subsampled, smoothed"},
        {1, 1, false, false, false, 0, "one pixel"},
        {1, 1, true, true, true, 112, "one pixel, everything on"},
        {300, 9, false, true, false, 16, "progressive, smoothed, wide"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const CImage source = MakeTestImage(c.width, c.height, c.width * 7 + c.height);
        CJpegEncodeSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.subsample = c.subsample;
        settings.progressive = c.progressive;
        settings.optimiseHuffman = c.optimise;
        settings.smoothing = c.smoothing;
        settings.xDensity = 300;
        settings.yDensity = 150;
        for (int k = 0; k < 64; ++k) {
            // Neighbouring entries differ, so a table written in the wrong order shows up in the
            // comparison. Luminance steps run from 1 to 5 and chrominance steps from 2 to 8, fine
            // enough for the signal-to-noise limits below.
            settings.luminanceTable[k] = 1 + (k * 7) % 5;
            settings.chrominanceTable[k] = 2 + (k * 5) % 7;
        }
        settings.luminanceTable[63] = 300;  // forced to the baseline's 255
        settings.chrominanceTable[5] = 0;   // and to at least 1
        const std::vector<uint8_t> file = Encode(settings, source);
        const CReadBack back = ReadBack(file);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        EXPECT_EQ(back.components, 3);
        // Subsampling halves the chrominance by giving luminance a sampling factor of 2 against 1.
        EXPECT_EQ(back.lumaFactor, c.subsample ? 2 : 1);
        EXPECT_EQ(back.progressive, c.progressive);
        // Unit 1 means dots per inch in the JFIF header. The two densities differ so that swapping
        // them would fail.
        EXPECT_EQ(back.densityUnit, 1);
        EXPECT_EQ(back.xDensity, 300);
        EXPECT_EQ(back.yDensity, 150);
        for (int k = 0; k < 64; ++k) {
            // The expected tables repeat the encoder's limits of 1 to 255: entry 63 goes in as 300
            // and must come back as 255, and chrominance entry 5 goes in as 0 and must come back
            // as 1.
            const uint32_t luma = settings.luminanceTable[k] > 255 ? 255 : settings.luminanceTable[k];
            const uint32_t chroma = settings.chrominanceTable[k] == 0 ? 1 : settings.chrominanceTable[k];
            EXPECT_EQ(back.tables[0][k], luma) << "luminance entry " << k;
            EXPECT_EQ(back.tables[1][k], chroma) << "chrominance entry " << k;
        }
        const CImage decoded = DecodeWithDjpeg(file);
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        // Fine tables: close to the source (smoothing and halved chroma cost some).
        const double psnr = Psnr(source, decoded, [](uint32_t, uint32_t) { return true; }, true);
        EXPECT_GT(psnr, c.subsample || c.smoothing ? 20.0 : 33.0);
    }
}

TEST(JpegOwnTables, QualityFollowsLibjpegsOwnEncoder) {
    if (!HaveDjpeg())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    // The quarter-step quantiser leaves a little more error than libjpeg's
    // half step (about 0.15 against 0.08 squared steps per coefficient), so
    // ours may trail by a fraction of a decibel at fine steps, more at coarse.
    constexpr struct {
        // The two error figures, 0.146 and 0.083 squared steps, have a ratio of 1.75, or about 2.4
        // dB. At step 1, errors that both encoders share, such as rounding to 8-bit samples, hide
        // part of that gap, so the allowance starts smaller.
        unsigned step;
        double allowance;
    } kCases[] = {{1, 1.0}, {2, 1.5}, {4, 2.5}, {8, 3.5}};
    const CImage source = MakeTestImage(64, 48, 1);
    const auto all = [](uint32_t, uint32_t) { return true; };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.step);
        const CImage ours = DecodeWithDjpeg(Encode(FlatTables(64, 48, c.step), source));
        // libjpeg's own encoder with the same flat tables (half-step rounding).
        const CImage theirs = DecodeWithDjpeg(WriteWithLibjpeg({64, 48, 3, JCS_RGB, JCS_YCbCr, c.step}, source.rgb));
        ASSERT_EQ(ours.width, 64u);
        ASSERT_EQ(theirs.width, 64u);
        const double oursPsnr = Psnr(source, ours, all, true);
        const double theirsPsnr = Psnr(source, theirs, all, true);
        EXPECT_GT(oursPsnr, theirsPsnr - c.allowance) << oursPsnr << " dB against libjpeg's " << theirsPsnr;
        // Coarser rounding should not beat libjpeg by a real margin. A clear lead would mean that
        // the two files were not made with the same steps.
        EXPECT_LT(oursPsnr, theirsPsnr + 0.5);
    }
}

TEST(JpegOwnTables, FlatColourStoresTheHandWorkedCoefficients) {
    // Grey 200: Y 200, Cb = Cr = 128. The level-shifted 72 has a DCT DC of
    // 8 x 72 = 576; at step 4 a quarter-step rounding gives trunc(144.06) =
    // 144; the chroma DCs and every AC are 0.
    CImage grey{20, 12, std::vector<uint8_t>(20 * 12 * 3, 200)};
    const std::vector<uint8_t> file = Encode(FlatTables(20, 12, 4), grey);
    const CReadBack back = ReadBack(file);
    ASSERT_TRUE(back.ok);
    // 20 x 12 pixels need 3 x 2 blocks, and the right and lower ones are only partly covered.
    // Their AC values are 0 only if the padding continues the flat colour, so this checks the
    // padding too.
    ASSERT_EQ(back.blocks[0].size(), 3u * 2);
    for (int c = 0; c < 3; ++c)
        for (const std::vector<int16_t>& block : back.blocks[c]) {
            EXPECT_EQ(block[0], c == 0 ? 144 : 0);
            for (int k = 1; k < 64; ++k)
                EXPECT_EQ(block[k], 0);
        }
}

// A source whose left half (x < split) is masked.
struct CSelectiveCase {
    bool subsample;
    // These go straight into the settings. With R 16 and F 22, an unmarked block uses 16 up to
    // position 64 - 22 = 42, 17 from 43 on, and (16 + 1) / 2 = 8 for the DC.
    int32_t multiplier, fraction;
    const char* why;
};

TEST(JpegSelectiveQuality, TheMaskedAreaKeepsTheHigherQuality) {
    if (!HaveDjpeg())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    // R and F of the quality pairs 90/40, 80/60 and 100/1.
    constexpr CSelectiveCase kCases[] = {
        {false, 16, 22, "R 16, F 22"},
        {true, 16, 22, "R 16, F 22, subsampled"},
        {false, 3, 41, "R 3, F 41"},
        {true, 128, 10, "R 128, F 10, subsampled"},
    };
    // The split lies on a multiple of 16, so no block straddles it even when a subsampled
    // chrominance block covers 16 pixels. Otherwise marked blocks would reach into the coarse half
    // and blur the comparison.
    const uint32_t width = 96, height = 64, split = 48;
    const CImage source = MakeTestImage(width, height, 5);
    std::vector<uint8_t> mask(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < split; ++x)
            mask[size_t(y) * width + x] = 255;
    const auto inside = [&](uint32_t x, uint32_t) { return x < split; };
    for (const CSelectiveCase& c : kCases) {
        SCOPED_TRACE(c.why);
        CJpegEncodeSettings settings = FlatTables(width, height, 2);
        settings.subsample = c.subsample;
        settings.multiplier = c.multiplier;
        settings.fraction = c.fraction;
        const CImage withMask = DecodeWithDjpeg(Encode(settings, source, mask));
        ASSERT_EQ(withMask.width, width);
        // The same decoded picture is measured on its masked half and on the rest.
        const double kept = Psnr(source, withMask, inside, true);
        const double coarse = Psnr(source, withMask, inside, false);
        // 3 dB is about half the squared error, a modest demand here: with R 16 and step 2 the
        // coarse half has an effective AC step of at least 32 against 2.
        EXPECT_GT(kept, coarse + 3.0) << kept << " dB against " << coarse << " dB";
        // Without mask bytes every block is coarse: both halves alike.
        const CImage noMask = DecodeWithDjpeg(Encode(settings, source));
        ASSERT_EQ(noMask.width, width);
        // The halves show different parts of the picture, so equal quality still leaves some
        // difference between them.
        EXPECT_NEAR(Psnr(source, noMask, inside, true), Psnr(source, noMask, inside, false), 1.5);
        EXPECT_LT(Psnr(source, noMask, inside, true), kept - 3.0);
    }
}

TEST(JpegSelectiveQuality, UnmarkedBlocksStoreMultiplesOfTheirFactor) {
    // R 3, F 41: unmarked blocks store multiples of 2 (DC), 3 (positions 1 to
    // 23) and 4 (24 to 63); the masked block column 1 is free.
    const uint32_t width = 32, height = 16;
    const CImage source = MakeTestImage(width, height, 11);
    std::vector<uint8_t> mask(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        mask[size_t(y) * width + 9] = 1;  // column 9 marks block column 1 only
    CJpegEncodeSettings settings = FlatTables(width, height, 1);
    settings.multiplier = 3;
    settings.fraction = 41;
    const CReadBack back = ReadBack(Encode(settings, source, mask));
    ASSERT_TRUE(back.ok);
    // The checks below take the block column from b % 4, which holds only with four blocks to a
    // row. Chrominance is laid out the same way because nothing is subsampled.
    ASSERT_EQ(back.blockColumns[0], 4u);
    int freeValues = 0;
    for (int c = 0; c < 3; ++c)
        for (size_t b = 0; b < back.blocks[c].size(); ++b) {
            const std::vector<int16_t>& block = back.blocks[c][b];
            if (b % 4 == 1) {
                // Counts values that fit neither AC factor. A 5, for instance, is a multiple of
                // neither 3 nor 4, so no AC position of an unmarked block could store it.
                for (int k = 0; k < 64; ++k)
                    freeValues += block[k] % 3 != 0 && block[k] % 4 != 0;
                continue;
            }
            // In C++ the remainder takes the sign of the dividend, so comparing it with 0 works
            // for negative coefficients as well.
            EXPECT_EQ(block[0] % 2, 0);
            for (int k = 1; k < 64; ++k)
                EXPECT_EQ(block[k] % (k <= 23 ? 3 : 4), 0) << "component " << c << " block " << b << " k " << k;
        }
    // Without this count an encoder that ignored the mask would pass, since coarse values in block
    // column 1 break none of the checks above.
    EXPECT_GT(freeValues, 0);
}

TEST(JpegSelectiveQuality, ExtremeBlocksStayWithinTheBaselineRange) {
    if (!HaveDjpeg())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    // Quality 100 (steps 1) with R 128, F 10: a block of columns 255, 0, 0,
    // 255, 255, 0, 0, 255 has the row-0, column-4 coefficient 1020 (8160
    // scaled), stored at m 128 as 7 x 128 = 896 instead of 1024; a white and
    // a black block store DC 15 x 64 = +-960 instead of +-1024.
    const uint32_t width = 24, height = 8;
    CImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    constexpr uint8_t kColumns[8] = {255, 0, 0, 255, 255, 0, 0, 255};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Three blocks side by side: the striped one, then white, then black. All three
            // channels are equal, so the extremes fall on luminance.
            const uint8_t value = x < 8 ? kColumns[x] : (x < 16 ? 255 : 0);
            for (int c = 0; c < 3; ++c)
                image.rgb[(size_t(y) * width + x) * 3 + c] = value;
        }
    for (int32_t multiplier : {128, 16}) {
        SCOPED_TRACE(multiplier);
        CJpegEncodeSettings settings = FlatTables(width, height, 1);
        settings.multiplier = multiplier;
        settings.fraction = 10;
        const std::vector<uint8_t> file = Encode(settings, image);
        const CReadBack back = ReadBack(file);
        ASSERT_TRUE(back.ok);
        ASSERT_EQ(back.blocks[0].size(), 3u);
        // Multiplier 128 gives 129 / 2 = 64 and multiplier 16 gives 17 / 2 = 8. With 8, white
        // keeps its DC of 1016 = 127 x 8, while black would reach -1024 and is held to the next
        // multiple within 1023, -1016.
        const int32_t dcFactor = (multiplier + 1) / 2;
        EXPECT_EQ(back.blocks[0][0][4], multiplier == 128 ? 896 : 1008);
        EXPECT_EQ(back.blocks[0][1][0], multiplier == 128 ? 960 : 1016 / dcFactor * dcFactor);
        EXPECT_EQ(back.blocks[0][2][0], multiplier == 128 ? -960 : -(1023 / dcFactor * dcFactor));
        const CImage decoded = DecodeWithDjpeg(file);
        ASSERT_EQ(decoded.width, width);
        // The tolerance comes from the limited DC at multiplier 128: 960 / 8 + 128 = 248 instead
        // of 255, and -960 / 8 + 128 = 8 instead of 0. The pixels read are in row 3, at columns 12
        // and 20, inside the white and the black block.
        EXPECT_NEAR(decoded.rgb[(3 * width + 12) * 3], 255, 8);
        EXPECT_NEAR(decoded.rgb[(3 * width + 20) * 3], 0, 8);
    }
}

TEST(JpegSelectiveQuality, RandomSettingsAlwaysGiveCodableFiles) {
    // Extreme pictures (white, black, striped and noisy blocks), fine and coarse tables and
    // every multiplier: each file must code, read back whole through libjpeg
    // and keep every stored value within the baseline's 1023.
    std::mt19937 random(7272);
    // Both ends are included, so pick(0, 3) has four outcomes. The fixed seed makes a failing
    // trial number repeatable.
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        const uint32_t width = uint32_t(pick(1, 40)), height = uint32_t(pick(1, 40));
        CImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
        // Blocks of 8 x 8 that are white, black, 4-pixel stripes or noise.
        std::vector<int> kinds(size_t((width + 7) / 8) * ((height + 7) / 8));
        for (int& kind : kinds)
            kind = pick(0, 3);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // The row length of kinds is the width rounded up to whole blocks: at width 37
                // there are 5 to a row, and pixel 36 uses the last.
                const int kind = kinds[size_t(y / 8) * ((width + 7) / 8) + x / 8];
                for (int c = 0; c < 3; ++c) {
                    // Starting from x = 0 this gives 255, 0, 0, 255, 255, 0, 0, 255, the same
                    // columns that drive one coefficient to 1020 in the test above.
                    const int stripe = (x + 1) / 2 % 2 ? 0 : 255;
                    const int value = kind == 0 ? 255 : kind == 1 ? 0 : kind == 2 ? stripe : pick(0, 255);
                    image.rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(value);
                }
            }
        CJpegEncodeSettings settings = FlatTables(width, height, 1);
        for (int k = 0; k < 64; ++k) {
            // Every third trial keeps all steps at 1, where stored values are largest and the
            // limit of 1023 comes into play.
            settings.luminanceTable[k] = trial % 3 == 0 ? 1 : uint32_t(pick(1, 255));
            settings.chrominanceTable[k] = trial % 3 == 0 ? 1 : uint32_t(pick(1, 255));
        }
        settings.subsample = pick(0, 1) != 0;
        settings.progressive = pick(0, 1) != 0;
        settings.optimiseHuffman = pick(0, 1) != 0;
        // Three trials in four go without smoothing, which would soften the extreme blocks. The
        // multiplier is likewise weighted towards 128, its largest value, where one factor too
        // many overshoots furthest.
        settings.smoothing = pick(0, 3) == 0 ? pick(0, 112) : 0;
        settings.multiplier = pick(0, 2) == 0 ? 128 : pick(1, 128);
        settings.fraction = pick(0, 64);
        std::vector<uint8_t> mask(size_t(width) * height);
        // With one pixel in four set, a full 8 x 8 block is almost certain to be marked, so coarse
        // blocks come mainly from the trials that pass no mask.
        for (uint8_t& value : mask)
            value = uint8_t(pick(0, 3) == 0 ? 255 : 0);
        std::vector<uint8_t> file;
        ASSERT_NO_THROW(file = Encode(settings, image, pick(0, 1) ? mask : std::vector<uint8_t>{}));
        const CReadBack back = ReadBack(file);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.height, height);
        for (int c = 0; c < 3; ++c)
            for (const std::vector<int16_t>& block : back.blocks[c])
                for (int16_t value : block)
                    ASSERT_LE(std::abs(value), 1023);
    }
}

TEST(JpegSelectiveEncoder, RejectsBadSettingsAndCalls) {
    const CJpegEncodeSettings good = FlatTables(8, 2, 1);
    // Each row spoils one field of otherwise valid settings, so a refusal can be traced to that
    // field. Most bad values lie just past the limit: the random test draws up to 112, 128 and 64
    // for smoothing, multiplier and fraction, and those must encode.
    constexpr struct {
        uint32_t width, height;
        int32_t smoothing, multiplier, fraction;
        const char* why;
    } kBad[] = {
        {0, 2, 0, 1, 0, "no width"},          {8, 0, 0, 1, 0, "no height"},
        {65501, 2, 0, 1, 0, "too wide"},      {8, 65501, 0, 1, 0, "too tall"},
        {8, 2, 113, 1, 0, "smoothing 113"},   {8, 2, -1, 1, 0, "negative smoothing"},
        {8, 2, 0, 0, 0, "multiplier 0"},      {8, 2, 0, 129, 0, "multiplier 129"},
        {8, 2, 0, 1, 65, "fraction 65"},      {8, 2, 0, 1, -1, "negative fraction"},
    };
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.why);
        CJpegEncodeSettings settings = good;
        settings.width = c.width;
        settings.height = c.height;
        settings.smoothing = c.smoothing;
        settings.multiplier = c.multiplier;
        settings.fraction = c.fraction;
        // The braces matter: with parentheses the statement would declare a variable named
        // settings instead of building an encoder from it.
        EXPECT_THROW(CJpegSelectiveEncoder{settings}, EBadParam);
    }
    const uint8_t row[8 * 3] = {};
    CJpegSelectiveEncoder encoder(good);
    encoder.WriteScanline(row, nullptr);
    // One of the two rows is still due, so Finish must refuse, and it must do so without ending
    // the encoder, because the remaining row is written below.
    EXPECT_THROW(encoder.Finish(), EBadParam);
    // The refused null row must not count towards the height, or the next valid row would be one
    // too many.
    EXPECT_THROW(encoder.WriteScanline(nullptr, nullptr), EBadParam);
    encoder.WriteScanline(row, nullptr);
    // Both rows are in, so a third is refused, and the file can still be finished afterwards.
    EXPECT_THROW(encoder.WriteScanline(row, nullptr), EBadParam);
    EXPECT_FALSE(encoder.Finish().empty());
    // Finish hands over the file once; a second call is refused rather than answered with an empty
    // or repeated result.
    EXPECT_THROW(encoder.Finish(), EBadParam);
}

}  // namespace
