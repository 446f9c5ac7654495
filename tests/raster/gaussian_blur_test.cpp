/*
 * Checks the Gaussian blur of 32-bit pixels, mostly for bit-for-bit equality between its kernel
 * tables and simpler ways to the same result. TablesToCheck collects the tables this machine can
 * run, and Blurred applies one of them to a copy of the input. Small blocks are compared with
 * naive sums, large ones with the reference table, and the banded form with the whole-block form.
 * Hand-worked cases then cover extreme sigmas and transparent pixels, and the last tests check the
 * kernel entries themselves. The random generators use fixed seeds, so a failure repeats.
 */
#include "raster/gaussian_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "raster/gaussian_naive.h"

using UGaussianNaive::CNaiveBlur;
using UGaussianNaive::RandomPixels;

namespace {

struct NamedTable {
    std::string name;
    UGaussianBlurKernels table;
};

std::vector<NamedTable> TablesToCheck() {
    std::vector<NamedTable> tables;
    UGaussianBlurKernels table{};
    FillReferenceGaussianBlurKernels(table);
    tables.push_back({"reference", table});
    tables.push_back({"active", ActiveGaussianBlurKernels()});
    // The AVX2 table is added only where the processor can run it, since calling it elsewhere
    // would stop on an illegal instruction. The local table can be filled again because push_back
    // has stored copies.
    if (CanRunGaussianBlurAvx2()) {
        FillAvx2GaussianBlurKernels(table);
        tables.push_back({"avx2", table});
    }
    return tables;
}

// A smooth picture, where neighbouring pixels differ little and results
// land near halves as often as anywhere.
std::vector<uint32_t> GradientPixels(int w, int h) {
    // Red grows from left to right, green from top to bottom and blue along the diagonal, wrapping
    // after 255. The max(1, ...) in the divisors keeps a width or height of 1 from dividing by
    // zero.
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = 0xFF000000u | uint32_t(x * 255 / std::max(1, w - 1)) << 16 |
                                        uint32_t(y * 255 / std::max(1, h - 1)) << 8 | uint32_t((x + y) & 0xFF);
    return pixels;
}

// The blur works in place, so the pixels are taken by value and the caller's input stays usable
// for the next table.
std::vector<uint32_t> Blurred(std::vector<uint32_t> pixels, int w, int h, double sigma,
                              const UGaussianBlurKernels& table) {
    GaussianBlurBlock(pixels.data(), w, h, sigma, table);
    return pixels;
}

int CountDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int differences = 0;
    // Both vectors must have the same length, as only the first one's size is used. A count keeps
    // a failure message short where printing whole blocks would flood it.
    for (size_t i = 0; i < a.size(); ++i)
        differences += a[i] != b[i];
    return differences;
}

TEST(GaussianBlurEvaluation, EveryTableEqualsTheNaiveSumsOnRandomBlocks) {
    // The cases include a single pixel, a single row, a single column and blocks far smaller than
    // the kernel: sigma 20 on 130 x 6 reaches 60 pixels each way, so most of the weights fall
    // outside the column.
    constexpr struct {
        int w, h;
        double sigma;
    } kCases[] = {{1, 1, 1.0},  {7, 1, 0.3},   {1, 9, 0.7},  {13, 11, 0.2}, {17, 9, 1.0}, {9, 23, 1.3},
                  {40, 3, 2.5}, {33, 31, 3.7}, {65, 20, 5.0}, {70, 70, 0.33}, {24, 90, 11.0}, {130, 6, 20.0}};
    std::mt19937 rng(43);
    for (const auto& c : kCases) {
        // Input and expected result are made once per size and shared by the tables, so each table
        // faces the same pixels.
        const std::vector<uint32_t> in = RandomPixels(rng, size_t(c.w) * c.h);
        const std::vector<uint32_t> want = CNaiveBlur(c.sigma).Blur(in, c.w, c.h);
        for (const NamedTable& t : TablesToCheck()) {
            SCOPED_TRACE(t.name + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " sigma " +
                         std::to_string(c.sigma));
            EXPECT_EQ(CountDifferences(Blurred(in, c.w, c.h, c.sigma, t.table), want), 0);
        }
    }
}

TEST(GaussianBlurEvaluation, EveryTableEqualsTheNaiveSumsOnSmoothPictures) {
    for (double sigma : {0.8, 2.0, 6.5}) {
        const std::vector<uint32_t> in = GradientPixels(97, 61);
        const std::vector<uint32_t> want = CNaiveBlur(sigma).Blur(in, 97, 61);
        for (const NamedTable& t : TablesToCheck()) {
            SCOPED_TRACE(t.name + " sigma " + std::to_string(sigma));
            EXPECT_EQ(CountDifferences(Blurred(in, 97, 61, sigma, t.table), want), 0);
        }
    }
}

// A vectorised table against the reference where the naive sums would be
// slow under the sanitizers: large blocks, wide kernels, every strip tail.
TEST(GaussianBlurEvaluation, VectorisedTableEqualsTheReferenceOnLargeBlocks) {
    if (!CanRunGaussianBlurAvx2())
        GTEST_SKIP() << "no AVX2 on this machine";
    UGaussianBlurKernels avx2{};
    FillAvx2GaussianBlurKernels(avx2);
    std::mt19937 rng(4343);
    // No side here is a multiple of 4, so pixels are left over after the full groups of 4 or 8
    // that vector code handles at once.
    for (const auto& [w, h, sigma] : {std::tuple{203, 77, 20.0}, std::tuple{71, 150, 9.0}, std::tuple{129, 65, 40.0}}) {
        // This stays non-const because the alpha is forced to 255 for the second comparison, which
        // runs the same colours as opaque pixels.
        std::vector<uint32_t> in = RandomPixels(rng, size_t(w) * h);
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        EXPECT_EQ(CountDifferences(Blurred(in, w, h, sigma, avx2),
                                   Blurred(in, w, h, sigma, ReferenceGaussianBlurKernels())),
                  0);
        // Opaque lines take a shorter way.
        for (uint32_t& p : in)
            p |= 0xFF000000;
        EXPECT_EQ(CountDifferences(Blurred(in, w, h, sigma, avx2),
                                   Blurred(in, w, h, sigma, ReferenceGaussianBlurKernels())),
                  0);
    }
}

// The banded form against the whole-block form, every table: band tails of
// rows and columns, one band, one line, and a poll that sees every band.
TEST(GaussianBlurEvaluation, BandedBlurEqualsTheWholeBlock) {
    // The sizes sit around multiples of 128, the band size: 129 and 257 leave a last band of a
    // single line, and 130 and 131 leave bands of two and three.
    constexpr struct {
        int w, h;
        double sigma;
    } kCases[] = {{1, 1, 1.0}, {129, 3, 2.0}, {3, 257, 4.1}, {130, 131, 7.5}, {300, 40, 30.0}};
    std::mt19937 rng(4747);
    for (const auto& c : kCases) {
        const std::vector<uint32_t> in = RandomPixels(rng, size_t(c.w) * c.h);
        for (const NamedTable& t : TablesToCheck()) {
            SCOPED_TRACE(t.name + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
            std::vector<uint32_t> banded = in;
            std::vector<int32_t> seen;
            CGaussianBandPoll poll;
            poll.context = &seen;
            // The lambda captures nothing and reaches the list through the context pointer, so the
            // list has to outlive the blur call. Each poll adds two numbers, the bands done and
            // the total.
            poll.poll = [](void* context, int32_t done, int32_t total) {
                auto* list = static_cast<std::vector<int32_t>*>(context);
                list->push_back(done);
                list->push_back(total);
            };
            GaussianBlurBlockBanded(banded.data(), c.w, c.h, c.sigma, poll, t.table);
            EXPECT_EQ(CountDifferences(banded, Blurred(in, c.w, c.h, c.sigma, t.table)), 0);
            // Rows and columns are banded in separate passes, and their bands add up, each rounded
            // upwards. A block of 300 x 40 has 1 band of rows and 3 of columns, 4 in all.
            const int32_t total = (c.h + 127) / 128 + (c.w + 127) / 128;
            // This must stop the test on failure, because the loop below indexes the list up to
            // that size.
            ASSERT_EQ(seen.size(), size_t(2 * total));
            for (int32_t i = 0; i < total; ++i) {
                // The first poll comes after a band is finished and reports 1, and the last one
                // reports the total.
                EXPECT_EQ(seen[size_t(2 * i)], i + 1);
                EXPECT_EQ(seen[size_t(2 * i + 1)], total);
            }
        }
    }
}

constexpr uint32_t kClear = 0x00000000;

struct CHandCase {
    int w, h;
    double sigma;
    std::vector<uint32_t> in, want;
    const char* why;
};

TEST(GaussianBlurEvaluation, MatchesHandValues) {
    // At sigma 0.02 a neighbour's weight is exp(-1250), which underflows to 0, so the clear pixel
    // has no colour weight to divide by. At sigma 1e300 every weight is equal, and blue becomes (0
    // + 255 + 255) / 3 = 170, or 0xAA. Dividing by 3 also shows that the weights are normalised
    // over the pixels that exist, not over the whole kernel.
    const CHandCase kCases[] = {
        {20, 3, 1.0, std::vector<uint32_t>(60, 0xFFFFFFFF), std::vector<uint32_t>(60, 0xFFFFFFFF),
         "a uniform opaque area keeps its value (truncating lost 1)"},
        {20, 3, 1.3, std::vector<uint32_t>(60, 0xFFFFFFFF), std::vector<uint32_t>(60, 0xFFFFFFFF),
         "the same at sigma 1.3 (truncating lost 2)"},
        {9, 4, 2.0, std::vector<uint32_t>(36, 0x80336699), std::vector<uint32_t>(36, 0x80336699),
         "a uniform translucent area keeps its value"},
        {5, 5, 1.5, std::vector<uint32_t>(25, 0x00FFFFFF), std::vector<uint32_t>(25, kClear),
         "a transparent area gives alpha 0 and colour 0"},
        {2, 1, 0.02, {kClear, 0xFFFF0000}, {kClear, 0xFFFF0000},
         "weights that underflow beside the centre: no colour weight is 0, never 0 / 0"},
        // Every weight 1 * c: each pixel is the plain mean of its row.
        {3, 1, 1e300, {0xFF000000, 0xFF0000FF, 0xFF0000FF}, {0xFF0000AA, 0xFF0000AA, 0xFF0000AA},
         "a huge sigma is the mean of the line"},
        {3, 1, 1e-310, {0xFF123456, 0x00ABCDEF, 0x80FEDCBA}, {0xFF123456, kClear, 0x80FEDCBA},
         "a sigma whose square underflows leaves each pixel alone"},
    };
    for (const CHandCase& c : kCases) {
        SCOPED_TRACE(c.why);
        for (const NamedTable& t : TablesToCheck()) {
            SCOPED_TRACE(t.name);
            EXPECT_EQ(Blurred(c.in, c.w, c.h, c.sigma, t.table), c.want);
        }
    }
}

TEST(GaussianBlurEvaluation, SingleOpaquePixelSpreadsAlphaAndKeepsItsColour) {
    constexpr int kSide = 15;
    std::vector<uint32_t> in(kSide * kSide, kClear);
    // The one opaque pixel sits at the centre, (7, 7), so the spread has the same room on each
    // side.
    in[7 * kSide + 7] = 0xFF3C8AE1;
    for (const NamedTable& t : TablesToCheck()) {
        SCOPED_TRACE(t.name);
        const std::vector<uint32_t> out = Blurred(in, kSide, kSide, 2.0, t.table);
        // Pixels out of the pixel's reach stay clear; every other keeps its
        // colour, even where the alpha rounds to 0.
        int withAlpha = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const uint32_t p = out[size_t(y) * kSide + x];
                // The reach is 3 * sigma = 6, so the outermost ring of the 15 x 15 block, at
                // distance 7, gets nothing.
                const bool reached = std::abs(x - 7) <= 6 && std::abs(y - 7) <= 6;
                // Colour is averaged with alpha as part of the weight. Clear pixels therefore do
                // not darken it, and the only coloured pixel passes its exact value on.
                EXPECT_EQ(p & 0xFFFFFF, reached ? 0x3C8AE1u : 0u) << x << "," << y;
                withAlpha += p >> 24 != 0;
            }
        EXPECT_GT(withAlpha, 40);
        // The centre gives part of its alpha to its neighbours, so it can no longer be fully
        // opaque.
        EXPECT_LT(out[7 * kSide + 7] >> 24, 255u);
    }
}

TEST(GaussianBlurEvaluation, RefusesSigmaThatIsNotAPositiveNumber) {
    // The same pixel goes through each refused call and is compared after the loop, which shows
    // that the sigma is rejected before anything is written.
    uint32_t pixel = 0xFF000000;
    for (double sigma : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(sigma);
        EXPECT_THROW(GaussianBlurBlock(&pixel, 1, 1, sigma), EBadParam);
        double entry = 0;
        EXPECT_THROW(UImageUtils::MakeGaussianKernel(sigma, 1, &entry), EBadParam);
    }
    EXPECT_EQ(pixel, 0xFF000000u);
}

TEST(GaussianKernel, EntriesFollowTheFormulaMirrored) {
    constexpr int kLength = 7;
    double kernel[kLength];
    UImageUtils::MakeGaussianKernel(1.0, kLength, kernel);
    // The constant 6.28318 must stay as short as it is. The exact 2 * pi would move the centre
    // entry by about 1.7e-7, far outside the tolerance of 1e-15.
    const double c = std::sqrt(1 / 6.28318);  // 0.398942...
    // The offsets run from -3 to 3, and at sigma 1 the exponent is -offset^2 / 2, so offset 3
    // gives -4.5.
    const double want[kLength] = {c * std::exp(-4.5), c * std::exp(-2.0), c * std::exp(-0.5), c,
                                  c * std::exp(-0.5), c * std::exp(-2.0), c * std::exp(-4.5)};
    for (int i = 0; i < kLength; ++i)
        EXPECT_NEAR(kernel[i], want[i], 1e-15) << i;
    EXPECT_NEAR(kernel[3], 0.3989424, 1e-7);
    EXPECT_EQ(kernel[0], kernel[6]);
    // The reach is three sigmas, at least 1 even for a tiny sigma, and it stops at the largest
    // int32_t where 3e300 would not fit.
    EXPECT_EQ(GaussianBlurReach(5.0), 15);
    EXPECT_EQ(GaussianBlurReach(0.01), 1);
    EXPECT_EQ(GaussianBlurReach(1e300), 2147483647);
}

TEST(GaussianKernel, EvenLengthKeepsItsCentre) {
    double kernel[4];
    UImageUtils::MakeGaussianKernel(1.0, 4, kernel);
    const double c = std::sqrt(1 / 6.28318);
    // h = 2: entries 0 .. 2 at offsets -2, -1, 0; entry 3 mirrors entry 0.
    EXPECT_NEAR(kernel[0], c * std::exp(-2.0), 1e-15);
    EXPECT_NEAR(kernel[1], c * std::exp(-0.5), 1e-15);
    EXPECT_NEAR(kernel[2], c, 1e-15);
    // Entry i is paired with entry length - 1 - i, so the last entry takes the value for offset 2
    // although it lies just one place past the centre.
    EXPECT_EQ(kernel[3], kernel[0]);
}

}  // namespace
