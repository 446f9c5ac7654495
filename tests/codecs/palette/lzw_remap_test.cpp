/*
 * Tests the passes that rewrite an indexed image so that it takes fewer LZW codes: the code
 * estimate, the lossy remap and the comparison with a previous frame. The tests put chosen pixels
 * and a palette into an image, run a pass, then check the code count, the pixels or the export
 * rectangle. The plain estimate is held against a small coder written here, so its dictionary
 * rules must stay equal to those of the pass. A pixel made transparent shows as one whose alpha is
 * cleared while its colour stays.
 */
#include "codecs/palette/indexed_image.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "codecs/palette/palette_test_images.h"
#include "codecs/palette/palette_test_support.h"

namespace {

using palette_test::ImagePixels;
using palette_test::IndexedOver;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000C8u;
constexpr uint32_t kNearBlue = 0xFF0000D2u;

// An indexed image whose pixels are already palette colours.
TRkPtr<CDb8BitImage> Remapped(const std::vector<uint32_t>& pixels, int width, int height,
                              const std::vector<uint32_t>& palette, int transparency = 0) {
    // The pixels are written after the palette is set, so a pass starts from exactly these
    // colours. The vector must hold width x height words, because rows are read 4 x width bytes
    // apart.
    const TRkPtr<CDb8BitImage> image = IndexedOver(pixels, width, height);
    image->SetTransparency(transparency);
    image->SetPalette(palette.data(), int(palette.size()));
    image->WritePixels(IRect{0, 0, width, height}, pixels.data(), uint32_t(width) * 4);
    return image;
}

// Plain LZW over the index sequence: a dictionary of (prefix, index) pairs
// from 2^s + 2, emptied when it would reach 4096 (one clear code counted),
// one code per emitted string and one for the last.
int PlainLzwCodes(const std::vector<int>& indices, int colors) {
    // As in GIF, at least 2 bits are used, and the two codes below the first free one are clear
    // and end. So 2 or 4 colours start at 6, and 200 colours, needing 8 bits, start at 258.
    int bits = 2;
    while ((1 << bits) < colors)
        ++bits;
    const int firstFree = (1 << bits) + 2;
    std::map<std::pair<int, int>, int> table;
    int next = firstFree, codes = 0, current = -1;
    for (int k : indices) {
        // The first index only opens a string; a code is counted when a string cannot grow any
        // further.
        if (current < 0) {
            current = k;
            continue;
        }
        const auto found = table.find({current, k});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        ++codes;
        // A pair that meets a full table is not stored. The table is emptied, the clear code is
        // counted, and the next string starts from the current index.
        if (next < 4096) {
            table[{current, k}] = next++;
        } else {
            table.clear();
            next = firstFree;
            ++codes;
        }
        current = k;
    }
    // The string still open at the end costs one code, and an empty sequence costs none.
    return codes + (current >= 0 ? 1 : 0);
}

TEST(LzwEstimate, ModeZeroCountsThePlainCodes) {
    constexpr struct {
        int colors, width, height;
        uint32_t seed;
    } kCases[] = {{4, 8, 1, 1}, {2, 50, 40, 2}, {16, 200, 150, 3}, {200, 300, 200, 4}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.colors);
        std::mt19937 random(c.seed);
        // Multiples of 0x010305 up to 199 stay below 2^24, so the colours are distinct and the
        // alpha byte is untouched.
        std::vector<uint32_t> palette;
        for (int i = 0; i < c.colors; ++i)
            palette.push_back(0xFF000000u | uint32_t(i) * 0x010305u);
        std::vector<uint32_t> pixels;
        std::vector<int> indices;
        int run = 0, index = 0;
        for (int i = 0; i < c.width * c.height; ++i) {
            // Drawing 0 to 8 holds an index for 1 to 9 pixels, which gives the dictionary repeats
            // to find.
            if (run-- <= 0) {
                index = int(random() % uint32_t(c.colors));
                run = int(random() % 9);
            }
            if (c.seed == 1)
                index = 0;
            pixels.push_back(palette[size_t(index)]);
            indices.push_back(index);
        }
        const TRkPtr<CDb8BitImage> image = Remapped(pixels, c.width, c.height, palette);
        EXPECT_EQ(image->EstimateLZWCodes(nullptr, 0, c.colors, 0, false), PlainLzwCodes(indices, c.colors));
        if (c.seed == 1) {
            EXPECT_EQ(PlainLzwCodes(indices, c.colors), 4) << "a, aa, aaa, aa";
        }
    }
}

TEST(LzwEstimate, AnIdenticalFrameBecomesTransparentInModeOne) {
    std::mt19937 random(9);
    std::vector<uint32_t> palette;
    for (int i = 0; i < 32; ++i)
        palette.push_back(0xFF000000u | (random() & 0xFFFFFF));
    palette[31] = 0x00FFFFFFu;  // the transparent entry
    // The remainder by 31 keeps the clear entry 31 out of the drawing, so alpha 0 at the end must
    // come from the marking.
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 64 * 48; ++i)
        pixels.push_back(palette[random() % 31]);
    const TRkPtr<CDb8BitImage> image = Remapped(pixels, 64, 48, palette, 1);
    const TRkPtr<CDbImage> previous = palette_test::SourceImage(pixels, 64, 48);
    // The plain count comes first because the second call rewrites the pixels. As one single
    // index, 3072 pixels take 78 codes in plain LZW, since strings of length 1 to 77 cover 3003 of
    // them.
    const int plain = image->EstimateLZWCodes(previous.Get(), 0, 32, 0, false);
    const int marked = image->EstimateLZWCodes(previous.Get(), 0, 32, 1, true);
    EXPECT_LT(marked * 20, plain);
    for (uint32_t pixel : ImagePixels(*image))
        ASSERT_EQ(pixel >> 24, 0u);
}

TEST(LzwEstimate, ModeOneSmoothingFillsAShortGapInARun) {
    // Only pixel 2 matches the previous frame; marked transparent it would
    // break the run of red, so the smoothing paints it red again (its own
    // colour). Pixel 6 matches too but lies at the row's end.
    const std::vector<uint32_t> palette = {kRed, kBlue, 0x00FFFFFFu};
    const std::vector<uint32_t> row(7, kRed);
    std::vector<uint32_t> before(7, kBlue);
    before[2] = kRed;
    before[6] = kRed;
    const TRkPtr<CDb8BitImage> image = Remapped(row, 7, 1, palette, 1);
    const TRkPtr<CDbImage> previous = palette_test::SourceImage(before, 7, 1);
    image->EstimateLZWCodes(previous.Get(), 0, 3, 1, true);
    // The last pixel keeps its red and loses only its alpha; it does not take on the clear white
    // of the palette entry.
    const std::vector<uint32_t> want = {kRed, kRed, kRed, kRed, kRed, kRed, kRed & 0x00FFFFFFu};
    EXPECT_EQ(ImagePixels(*image), want);
}

TEST(LzwEstimate, FullPaletteWithoutTransparencyCostsEveryPixel) {
    std::vector<uint32_t> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(0xFF000000u | uint32_t(i) * 0x010101u);
    const TRkPtr<CDb8BitImage> image = Remapped(std::vector<uint32_t>(35, palette[3]), 7, 5, palette);
    // Plain LZW would need 8 codes for 35 equal pixels, as 1 + 2 + ... + 7 is 28. The answer here
    // is the pixel count 7 x 5 instead.
    EXPECT_EQ(image->EstimateLZWCodes(nullptr, 0, 256, 0, false), 35);
}

TEST(LossyLzwRemap, NearbyExtensionTakesOver) {
    // After "red blue red" the table holds (red, blue); a pixel near blue
    // (squared distance 100, below 20 x 20) after red continues it as blue.
    const std::vector<uint32_t> palette = {kRed, kBlue, kNearBlue};
    const std::vector<uint32_t> row = {kRed, kBlue, kRed, kNearBlue};
    const TRkPtr<CDb8BitImage> image = Remapped(row, 4, 1, palette);
    image->RemapLossyLZW(20, 3, nullptr);
    EXPECT_EQ(ImagePixels(*image), (std::vector<uint32_t>{kRed, kBlue, kRed, kBlue}));

    const TRkPtr<CDb8BitImage> strict = Remapped(row, 4, 1, palette);
    strict->RemapLossyLZW(10, 3, nullptr);
    EXPECT_EQ(ImagePixels(*strict), row) << "100 is not below 10 x 10";
}

TEST(FrameOptimisation, ExportRectShrinksToTheChangedArea) {
    std::vector<uint32_t> before(20 * 10, kRed);
    std::vector<uint32_t> after = before;
    // The offset is 20y + x, so the blue pixels lie at (5, 3) and (8, 6). The two slightly changed
    // reds lie between them, which leaves the rectangle's edges to the blue ones alone.
    after[3 * 20 + 5] = kBlue;
    after[6 * 20 + 8] = kBlue;
    after[4 * 20 + 6] = 0xFFFA0000u;  // squared distance 25: below (0 + 8)^2, kept
    after[5 * 20 + 6] = 0xFFFD0000u;  // 9, below (0 + 4)^2: takes the previous colour
    const std::vector<uint32_t> palette = {kRed, kBlue, 0xFFFA0000u, 0xFFFD0000u};
    const TRkPtr<CDb8BitImage> image = Remapped(after, 20, 10, palette);
    const TRkPtr<CDbImage> previous = palette_test::SourceImage(before, 20, 10);
    image->OptimizeAgainstPreviousFrame(previous.Get(), 0, 4, true);
    const FRect rect = image->GetExportRect();
    EXPECT_EQ(rect.left, 5.0f);
    EXPECT_EQ(rect.top, 3.0f);
    // Right and bottom are exclusive: the last changed column 8 and row 6 give 9 and 7.
    EXPECT_EQ(rect.right, 9.0f);
    EXPECT_EQ(rect.bottom, 7.0f);
    // The transparency passes may clear alpha; the colours stay.
    EXPECT_EQ(image->GetPixel(6, 5) & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_EQ(image->GetPixel(6, 4) & 0xFFFFFF, 0xFA0000u);
    EXPECT_EQ(image->GetPixel(5, 3), kBlue) << "a changed pixel stays opaque";
}

TEST(FrameOptimisation, WithoutLossEveryVisiblePixelCounts) {
    std::vector<uint32_t> pixels(6 * 4, 0x00FFFFFFu);
    pixels[1 * 6 + 2] = kRed;
    pixels[2 * 6 + 4] = kRed;
    const std::vector<uint32_t> palette = {kRed, kBlue};
    const TRkPtr<CDb8BitImage> image = Remapped(pixels, 6, 4, palette);
    const TRkPtr<CDbImage> previous = palette_test::SourceImage(pixels, 6, 4);
    // With false as the last argument, equality with the previous frame leaves nothing out, and
    // the rectangle spans the visible pixels (2, 1) and (4, 2).
    image->OptimizeAgainstPreviousFrame(previous.Get(), 0, 2, false);
    const FRect rect = image->GetExportRect();
    EXPECT_EQ(rect.left, 2.0f);
    EXPECT_EQ(rect.top, 1.0f);
    EXPECT_EQ(rect.right, 5.0f);
    EXPECT_EQ(rect.bottom, 3.0f);
}

TEST(FrameOptimisation, AnUnchangedFrameKeepsOnePixel) {
    const std::vector<uint32_t> pixels(12 * 6, kBlue);
    const std::vector<uint32_t> palette = {kRed, kBlue, 0x00FFFFFFu};
    const TRkPtr<CDb8BitImage> image = Remapped(pixels, 12, 6, palette, 1);
    const TRkPtr<CDbImage> previous = palette_test::SourceImage(pixels, 12, 6);
    image->OptimizeAgainstPreviousFrame(previous.Get(), 0, 3, true);
    const FRect rect = image->GetExportRect();
    // An unchanged frame does not shrink to an empty rectangle. Which pixel remains is left open.
    EXPECT_EQ(rect.right - rect.left, 1.0f);
    EXPECT_EQ(rect.bottom - rect.top, 1.0f);
}

TEST(FrameOptimisation, TransparentPreviousPixelsLendNoColour) {
    // These pixels have the RGB of white but alpha 0. Comparing colour alone would take the new
    // white for unchanged and lose it.
    const std::vector<uint32_t> before(4, 0x00FFFFFFu);
    const std::vector<uint32_t> after(4, 0xFFFFFFFFu);
    const std::vector<uint32_t> palette = {0xFFFFFFFFu, kRed, 0x00FFFFFFu};
    const TRkPtr<CDb8BitImage> image = Remapped(after, 4, 1, palette, 1);
    const TRkPtr<CDbImage> previous = palette_test::SourceImage(before, 4, 1);
    image->OptimizeAgainstPreviousFrame(previous.Get(), 10, 2, true);
    EXPECT_EQ(image->GetPixel(0, 0), 0xFFFFFFFFu) << "white over nothing stays white";
    EXPECT_EQ(image->GetExportRect().right, 4.0f);
}

}  // namespace
