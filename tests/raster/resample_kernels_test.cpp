// Kernels, contributor lists and rows, against hand values and a plain
// double evaluation of the contributor formulas.

#include "raster/resample_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "framework/core/errors.h"
#include "raster/blend_kernels.h"
#include "raster/resample_passes.h"
#include "raster/resample_rows.h"

namespace {

// Passes both ratios, destination over source and its inverse, as doubles, so a destination of 0
// makes the inverse infinite instead of trapping on an integer division.
CResampleContribArray Build(int32_t source, int32_t destination, uint32_t flags) {
    return UResample::BuildContributors(source, destination, double(destination) / source,
                                        double(source) / destination, flags);
}

// Runs one row through contributor building and the reference row function. The row must not be
// empty, as a source size of 0 is refused.
std::vector<uint32_t> Resample(const std::vector<uint32_t>& row, int32_t destination, uint32_t flags) {
    const CResampleContribArray contributors = Build(int32_t(row.size()), destination, flags);
    std::vector<uint32_t> out(static_cast<size_t>(destination));
    UResample::ResampleRow(contributors, destination, row.data(), out.data());
    return out;
}

TEST(ResampleKernels, FlagsSelectTheTableEntry) {
    // Where 0x100 is set the index is 0, even together with 0x200 (0x300 gives 0, 0x200 alone
    // gives 1). No flags at all gives the cubic, index 2.
    constexpr struct { uint32_t flags; int32_t index; } kCases[] = {
        {0x480, 2}, {0x280, 1}, {0x140, 0}, {0x120, 0}, {0x000, 2}, {0x300, 0}, {0x200, 1}};
    for (const auto& c : kCases)
        EXPECT_EQ(UResample::KernelIndexFromFlags(c.flags), c.index) << std::hex << c.flags;
    EXPECT_EQ(UResample::GetKernel(0), &UResample::NearestKernel);
    EXPECT_EQ(UResample::GetKernel(1), &UResample::MitchellKernel);
    EXPECT_EQ(UResample::GetKernel(2), &UResample::CubicKernel);
    EXPECT_THROW(UResample::GetKernel(3), EBadParam);
    EXPECT_THROW(UResample::GetKernel(-1), EBadParam);
}

TEST(ResampleKernels, HandValues) {
    // Cubic a = -1: 1 - 2u^2 + u^3 inside 1, 4 - 8u + 5u^2 - u^3 out to 2.
    constexpr struct { double x, cubic; } kCubic[] = {
        {0.0, 1.0}, {1.0, 0.0}, {2.0, 0.0}, {2.5, 0.0}, {0.5, 0.625}, {-0.5, 0.625}, {1.5, -0.125}, {-3.0, 0.0}};
    // Exact comparison works because these inputs and results are binary fractions: at 1.5 the
    // outer piece is 4 - 12 + 11.25 - 3.375 = -0.125.
    for (const auto& c : kCubic)
        EXPECT_EQ(UResample::CubicKernel(c.x), c.cubic) << c.x;
    // Mitchell b = c = 1/3: 16/18 at 0, 1/18 at 1 from either side.
    EXPECT_EQ(UResample::MitchellKernel(0.0), 5.333333333333333 * 0.16666666666666666);
    EXPECT_NEAR(UResample::MitchellKernel(1.0), 1.0 / 18.0, 1e-15);
    // The largest double below 1 falls on the inner piece and 1.0 on the boundary, so the two
    // checks show that the pieces meet without a jump. Thirds are not exact in binary, hence the
    // tolerance.
    EXPECT_NEAR(UResample::MitchellKernel(std::nextafter(1.0, 0.0)), 1.0 / 18.0, 1e-15);
    EXPECT_EQ(UResample::MitchellKernel(2.0), 0.0);
    // The nearest entry just returns its argument, so it cannot serve as a weight function.
    EXPECT_EQ(UResample::NearestKernel(-3.25), -3.25);
}

// With equal sizes the centres fall on whole source pixels, and the cubic is 0 at every other
// whole distance, so one pixel takes the full weight of 1024.
TEST(ResampleContributors, SameSizeIsOneFullWeightEach) {
    const CResampleContribArray c = Build(10, 10, 0x480);
    ASSERT_EQ(c.size(), 10u);
    for (int32_t i = 0; i < 10; ++i) {
        std::vector<SResamplePair> used;
        // A negative index marks an unused slot in the list; only the others count as
        // contributors.
        for (int32_t k = 0; k < c[size_t(i)].GetCount(); ++k)
            if (c[size_t(i)].GetPairs()[k].index >= 0)
                used.push_back(c[size_t(i)].GetPairs()[k]);
        ASSERT_EQ(used.size(), 1u) << i;
        EXPECT_EQ(used[0].weight, 1024);
        EXPECT_EQ(used[0].index, i);
    }
}

TEST(ResampleContributors, SizesAndErrors) {
    // A destination of 0 is a valid request with an empty result, unlike a negative one, which
    // throws.
    EXPECT_TRUE(Build(5, 0, 0x480).empty());
    EXPECT_THROW(UResample::BuildContributors(0, 5, 1.0, 1.0, 0x480), EBadParam);
    EXPECT_THROW(UResample::BuildContributors(-3, 5, 1.0, 1.0, 0x480), EBadParam);
    EXPECT_THROW(UResample::BuildContributors(5, -1, 1.0, 1.0, 0x480), EBadParam);
    // The nearest entry is a marker, never a filter.
    EXPECT_THROW(Build(5, 7, 0x120), EBadParam);
    // A single destination pixel sits on the middle of the source: a red
    // ramp 0, 4, .., 252 averages to 126 (its first pixel would give 86).
    std::vector<uint32_t> ramp;
    for (uint32_t x = 0; x < 64; ++x)
        ramp.push_back(0xFF000000 | (4 * x) << 16);
    // The centre is (64 - 1) / 2 = 31.5 and the ramp rises by 4 per pixel, so the symmetric
    // weights give 4 * 31.5 = 126 = 0x7E with both kernels.
    EXPECT_EQ(Resample(ramp, 1, 0x480)[0], 0xFF7E0000u);
    EXPECT_EQ(Resample(ramp, 1, 0x280)[0], 0xFF7E0000u);
}

// Every entry sums to 1024 and no weight takes the sign opposite to its
// exact value (the kernel's sign at that distance), at every scale.
TEST(ResampleContributors, TotalsAre1024AndSignsFollowTheKernel) {
    // The fixed seed makes the random sizes repeat from run to run, so a failing pair can be
    // reproduced.
    std::mt19937 random(42);
    constexpr struct { int32_t source, destination; } kSizes[] = {
        {3000, 3}, {1654, 1}, {14, 1}, {2, 2000}, {4, 7}, {7, 4}, {10000, 1}, {64000, 3}, {1, 1}, {1, 9}};
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (const auto& s : kSizes)
        sizes.emplace_back(s.source, s.destination);
    for (int i = 0; i < 200; ++i)
        sizes.emplace_back(1 + int32_t(random() % 3000), 1 + int32_t(random() % 3000));
    for (const auto& [source, destination] : sizes) {
        for (uint32_t flags : {0x480u, 0x280u}) {
            SCOPED_TRACE(testing::Message() << source << " -> " << destination << " flags " << std::hex << flags);
            const CResampleContribArray c = Build(source, destination, flags);
            // The first and last destination pixels sit on the first and last source pixels: 4 ->
            // 7 gives steps of 3 / 6 = 0.5. A single destination pixel has no step and takes the
            // middle instead.
            const double step = destination >= 2 ? double(source - 1) / (destination - 1) : 0.0;
            const double scale = double(destination) / source;
            // Distances shrink only when scaling down, which widens the kernel over the source: at
            // 3000 -> 3 the factor is 0.001, so a distance of 2000 source pixels counts as 2.
            const double k = scale < 1.0 ? scale : 1.0;
            double centre = destination == 1 ? (source - 1) / 2.0 : 0.0;
            for (const CResampleContrib& entry : c) {
                int32_t total = 0;
                for (int32_t n = 0; n < entry.GetCount(); ++n) {
                    const SResamplePair& pair = entry.GetPairs()[n];
                    // An unused slot must also carry weight 0, so that code which adds all slots
                    // without testing the index still gets the right total.
                    if (pair.index < 0) {
                        EXPECT_EQ(pair.weight, 0);
                        continue;
                    }
                    ASSERT_LT(pair.index, source);
                    total += pair.weight;
                    // This value is neither scaled to 1024 nor rounded. Only its sign is compared,
                    // and a weight that rounded to 0 passes for either sign.
                    const double exact = (flags == 0x480 ? UResample::CubicKernel : UResample::MitchellKernel)(
                        (centre - pair.index) * k);
                    EXPECT_FALSE(exact > 0.0 && pair.weight < 0) << pair.index;
                    EXPECT_FALSE(exact < 0.0 && pair.weight > 0) << pair.index;
                }
                // The exact total is what lets a flat row come back unchanged: a total of 1023
                // would turn an alpha of 255 into 254 after the shift by 10.
                ASSERT_EQ(total, 1024);
                // The centre advances by repeated addition, as in NaiveAxis, and must move once
                // per entry, whatever slots the entry has.
                centre = step + centre;
            }
        }
    }
}

// A flat row of any colour with alpha resamples to itself at every scale
// and size; a flat transparent row gives transparent white.
TEST(ResampleRows, FlatRowsStayFlat) {
    constexpr struct { int32_t source, destination; } kSizes[] = {
        {1654, 1}, {3000, 3}, {14, 1}, {2, 2000}, {10000, 1}, {5, 5}, {1, 7}, {7, 1}, {24, 3}};
    constexpr uint32_t kColours[] = {0x64C80000, 0x01FFFFFF, 0xFF000000, 0xFFFFFFFF, 0x80123456, 0x01000000,
                                     0xFE7F807F};
    std::mt19937 random(7);
    // The first pass uses the cubic and the second Mitchell. The generator is not reseeded between
    // them, so the random sizes differ too.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::pair<int32_t, int32_t>> sizes;
        for (const auto& s : kSizes)
            sizes.emplace_back(s.source, s.destination);
        for (int i = 0; i < 60; ++i)
            sizes.emplace_back(1 + int32_t(random() % 4000), 1 + int32_t(random() % 400));
        for (const auto& [source, destination] : sizes) {
            for (uint32_t colour : kColours) {
                const uint32_t flags = pass == 0 ? 0x480 : 0x280;
                SCOPED_TRACE(testing::Message() << source << " -> " << destination << std::hex << " 0x" << colour);
                const std::vector<uint32_t> out =
                    Resample(std::vector<uint32_t>(size_t(source), colour), destination, flags);
                // Equality is exact because the weights total 1024: alpha 0x64 sums to 102400, and
                // a red of 200 weighted by alpha sums to 200 * 102400, which divides back to 200.
                for (uint32_t pixel : out)
                    ASSERT_EQ(pixel, colour);
            }
        }
    }
    // The hidden colour 0x123456 must not survive: an alpha sum of 0 leaves nothing to divide by,
    // and the result is fixed as white with alpha 0.
    for (uint32_t pixel : Resample(std::vector<uint32_t>(7, 0x00123456), 3, 0x480))
        EXPECT_EQ(pixel, 0x00FFFFFFu);
}

TEST(ResampleRows, TransparentPixelsLendNoColourAndLobesClamp) {
    // Colours of transparent pixels differ, yet none shows.
    const std::vector<uint32_t> clear = {0x0000C807, 0x000AC807, 0x0014C807, 0x001EC807, 0x0028C807, 0x0032C807};
    for (uint32_t pixel : Resample(clear, 4, 0x480))
        EXPECT_EQ(pixel, 0x00FFFFFFu);
    // A hard edge upscaled rings below 0 and above 255; the cubic's lobes
    // clamp (a naive evaluation gives -0.125 * 255 and 1.125 * 255).
    const std::vector<uint32_t> edge = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF};
    // The step is 3 / 6 = 0.5, so outputs 2 and 4 sit on source pixels 1 and 2. Output 3 is
    // halfway at 1.5, where black and white weigh the same: 127.5 rounds up to 0x80.
    const std::vector<uint32_t> up = Resample(edge, 7, 0x480);
    EXPECT_EQ(up[2], 0xFF000000u);
    EXPECT_EQ(up[4], 0xFFFFFFFFu);
    EXPECT_EQ(up[3], 0xFF808080u);
    // Tiny positive weight sums with large colour sums: the quotient is
    // taken in 64 bits and clamps (the row overflowed 32-bit products).
    const std::vector<uint32_t> lobes = {0x09000000, 0x02FFFFFF, 0x02FFFFFF, 0x08000000};
    // The middle output sits at 1.5 with weights -128, 640, 640, -128. Alpha sums to 2 * 1280 - 17
    // * 128 = 384, which shifts down to 0, while each colour sums to 255 * 2 * 1280 = 652800. The
    // quotient 1700 clamps to 255, giving 0x00FFFFFF.
    const std::vector<uint32_t> got = Resample(lobes, 7, 0x480);
    const std::vector<uint32_t> want = {0x09000000, 0x05262626, 0x02FFFFFF, 0x00FFFFFF,
                                        0x02FFFFFF, 0x052A2A2A, 0x08000000};
    EXPECT_EQ(got, want);
}

// The contributor formulas evaluated plainly in doubles: the same centres
// and kernel, real weights (no rounding, no correction), both passes kept
// in doubles. The integer passes stay within 1 of it.
std::vector<double> NaiveAxis(const std::vector<double>& values, int32_t destination, UResample::KernelFn kernel) {
    const int32_t source = int32_t(values.size());
    const double scale = double(destination) / source;
    // The kernel reaches 2 source pixels when enlarging and 2 / scale when reducing, for example 4
    // pixels on each side at 64 -> 32.
    const double halfWidth = scale >= 1.0 ? 2.0 : 2.0 / scale;
    const double k = scale >= 1.0 ? 1.0 : scale;
    const double step = destination >= 2 ? double(source - 1) / (destination - 1) : 0.0;
    double centre = destination == 1 ? (source - 1) / 2.0 : 0.0;
    std::vector<double> out;
    for (int32_t i = 0; i < destination; ++i) {
        double sum = 0.0, weighted = 0.0;
        for (int64_t j = int64_t(std::ceil(centre - halfWidth)); j <= int64_t(std::floor(centre + halfWidth)); ++j) {
            // Positions outside the row are left out, not replaced by the edge pixel; dividing by
            // the sum of the remaining weights makes up for them.
            if (j < 0 || j >= source)
                continue;
            // The trailing factor k is the same for all terms of an output and cancels in weighted
            // / sum.
            const double w = kernel((centre - double(j)) * k) * k;
            sum += w;
            weighted += w * values[size_t(j)];
        }
        out.push_back(weighted / sum);
        centre += step;
    }
    return out;
}

TEST(ResampleRows, GradientMatchesThePlainDoubleEvaluation) {
    constexpr int32_t kSide = 64;
    CPixelBuffer source({0, 0, kSide, kSide}, 0);
    // Red rises with x, green with y and blue along the diagonal, so swapped axes or channels
    // would show. All pixels are opaque, so weighting by alpha changes nothing and each channel
    // can be evaluated alone as plain numbers.
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            pixels.push_back(0xFF000000 | uint32_t(x * 255 / 63) << 16 | uint32_t(y * 255 / 63) << 8 |
                             uint32_t((x + y) * 255 / 126));
    source.SetPixels(source.GetBounds(), pixels.data(), kSide * 4);
    for (uint32_t flags : {0x480u, 0x280u}) {
        // The sizes cover doubling, halving, and one reduction and one enlargement whose ratios
        // are not whole.
        for (int32_t destination : {128, 32, 17, 100}) {
            SCOPED_TRACE(testing::Message() << "64 -> " << destination << " flags " << std::hex << flags);
            const auto kernel = flags == 0x480 ? UResample::CubicKernel : UResample::MitchellKernel;
            CPixelBuffer target = UResample::CreateResampledPixels(source, {0, 0, destination, destination}, flags);
            std::vector<uint32_t> got(size_t(destination) * size_t(destination));
            target.CopyPixelsOut(target.GetBounds(), got.data(), uint32_t(destination) * 4);
            for (int shift : {16, 8, 0}) {
                // Rows first, then columns, as the passes go.
                std::vector<std::vector<double>> rows;
                for (int32_t y = 0; y < kSide; ++y) {
                    std::vector<double> row;
                    for (int32_t x = 0; x < kSide; ++x)
                        row.push_back(double((pixels[size_t(y * kSide + x)] >> shift) & 0xFF));
                    // After this pass there are still 64 rows, each now as wide as the
                    // destination; the column pass below then brings the height to the destination
                    // size.
                    rows.push_back(NaiveAxis(row, destination, kernel));
                }
                for (int32_t x = 0; x < destination; ++x) {
                    std::vector<double> column;
                    for (int32_t y = 0; y < kSide; ++y)
                        column.push_back(rows[size_t(y)][size_t(x)]);
                    const std::vector<double> want = NaiveAxis(column, destination, kernel);
                    for (int32_t y = 0; y < destination; ++y) {
                        // Clamping waits until both passes are done, because the negative lobes
                        // can push values outside 0..255.
                        const double exact = std::clamp(want[size_t(y)], 0.0, 255.0);
                        const int have = int((got[size_t(y * destination + x)] >> shift) & 0xFF);
                        // A difference of 1 is allowed because the tested passes use integer
                        // weights while this evaluation keeps real ones.
                        EXPECT_LE(std::abs(have - int(std::lround(exact))), 1)
                            << x << "," << y << " channel " << shift;
                    }
                }
            }
        }
    }
}

// The quotient against floor((2 sum + sumA) / (2 sumA)) on the integers,
// opaque sums (the constant-divisor path) and others, negative sums too.
TEST(ResampleRows, QuotientIsTheExactRoundedRatio) {
    std::mt19937 random(11);
    // Adding sumA to the doubled sum rounds halves up: 5 over 2 becomes 12 / 4 = 3. C++ division
    // truncates towards zero, so a negative numerator with a remainder needs one less to become a
    // floor.
    const auto exact = [](int64_t sum, int64_t sumA) {
        const int64_t n = 2 * sum + sumA, d = 2 * sumA;
        const int64_t q = n / d - ((n % d != 0 && n < 0) ? 1 : 0);
        return uint32_t(std::clamp<int64_t>(q, 0, 255));
    };
    for (int i = 0; i < 200000; ++i) {
        // Every third case uses 255 * 1024 = 261120, the sum of a fully opaque pixel, so that the
        // constant divisor is tested often.
        const int32_t sumA = i % 3 == 0 ? 255 * 1024 : 1 + int32_t(random() % 400000);
        // Sums run from -limit / 4 to 1.75 * limit, so quotients range from about -75 to 525 and
        // reach both clamps. As sumA is at most 400000, limit stays within 120000000 and the sums
        // fit in 32 bits.
        const int32_t limit = std::min<int64_t>(int64_t(sumA) * 300, 2000000000);
        int32_t sums[3];
        for (int32_t& v : sums)
            v = int32_t(int64_t(random() % (2 * uint64_t(limit) + 1)) - limit / 4);
        // Makes red an exact multiple of sumA at regular intervals, so quotients without a
        // remainder are tested as well; a result one too low would show here.
        if (i % 7 == 0)
            sums[0] = int32_t(std::min<int64_t>(int64_t(sumA) * (random() % 256), limit));
        const uint32_t got = UResample::PackResampleSums(sumA, sums[0], sums[1], sums[2]);
        // Alpha is the sum shifted down by 10, not rounded, and capped: 400000 >> 10 is 390 and
        // becomes 255.
        const uint32_t want = uint32_t(std::min(sumA >> 10, 255)) << 24 | exact(sums[0], sumA) << 16 |
                              exact(sums[1], sumA) << 8 | exact(sums[2], sumA);
        ASSERT_EQ(got, want) << sumA << " " << sums[0] << " " << sums[1] << " " << sums[2];
    }
    // An alpha sum of zero or below must return before any division and gives transparent white
    // whatever the colour sums are.
    EXPECT_EQ(UResample::PackResampleSums(0, 5, 5, 5), 0x00FFFFFFu);
    EXPECT_EQ(UResample::PackResampleSums(-4, 5, 5, 5), 0x00FFFFFFu);
}

// The passes' packed rows give what the reference row gives, translucent
// and transparent pixels included.
TEST(ResampleRows, SpreadRowsEqualTheReferenceRow) {
    std::mt19937 random(3);
    for (int i = 0; i < 300; ++i) {
        const int32_t source = 1 + int32_t(random() % 300), destination = 1 + int32_t(random() % 300);
        const uint32_t flags = i % 2 ? 0x480 : 0x280;
        std::vector<uint32_t> row(static_cast<size_t>(source));
        for (uint32_t& p : row) {
            // One third of the pixels are opaque, one third have alpha 0 with a hidden colour, and
            // the rest have random alpha, so the kinds mix within one row.
            const uint32_t kind = random() % 3;
            p = kind == 0 ? (0xFF000000 | (random() & 0xFFFFFF)) : kind == 1 ? (random() & 0xFFFFFF) : uint32_t(random());
        }
        const CResampleContribArray contributors = Build(source, destination, flags);
        std::vector<uint32_t> want(static_cast<size_t>(destination)), got(static_cast<size_t>(destination));
        UResample::ResampleRow(contributors, destination, row.data(), want.data());
        // The spread form holds four ints per source pixel. SpreadRow has to fill it before
        // ResampleSpreadRow reads it.
        std::vector<int32_t> spread(4 * size_t(source));
        UResample::SpreadRow(row.data(), source, spread.data());
        UResample::ResampleSpreadRow(UResample::CResampleTaps(contributors), spread.data(), got.data());
        ASSERT_EQ(got, want) << source << " -> " << destination;
    }
}

// The vectorised row loops against the reference on seeded random data:
// every width up to a few registers, misaligned starts, guard values after
// each output.
TEST(ResampleKernelTables, Avx2RowsEqualTheReference) {
    if (!CanRunBlendKernels(BlendKernelIsa::kAvx2))
        GTEST_SKIP() << "no AVX2 on this machine";
    const UResampleKernels& reference = ReferenceResampleKernels();
    // Starts as a copy of the reference, so an entry that the AVX2 fill does not replace remains
    // callable.
    UResampleKernels avx2 = reference;
    FillAvx2ResampleKernels(avx2);
    // Without this check an unfilled table would compare the reference with itself and pass.
    ASSERT_NE(avx2.addWeightedRow, reference.addWeightedRow);
    std::mt19937 random(23);
    constexpr int32_t kGuard = 0x5A5A5A5A;
    // A 256-bit register holds eight 32-bit values, so widths up to 70 cover rows shorter than one
    // register, whole registers and each possible remainder.
    for (int32_t width = 1; width <= 70; ++width) {
        // Each start moves the data by 4 bytes, so eight starts cover all pixel offsets within a
        // 32-byte register.
        for (int32_t start = 0; start < 8; ++start) {
            std::vector<uint32_t> row(size_t(width + start));
            for (uint32_t& p : row)
                p = uint32_t(random());
            const int32_t weight = int32_t(random() % 4001) - 2000;
            std::vector<int32_t> want[4], got[4];
            for (int c = 0; c < 4; ++c) {
                want[c].assign(size_t(width + start + 4), kGuard);
                // The function adds into its outputs, so they start with random positive and
                // negative values; a version that overwrote them would fail.
                for (int32_t x = start; x < start + width; ++x)
                    want[c][size_t(x)] = int32_t(random() % 2000000) - 1000000;
                // Both versions must begin from identical accumulators. The copy includes the
                // guards before start and after the row, and the comparison below covers the whole
                // vectors.
                got[c] = want[c];
            }
            reference.addWeightedRow(row.data() + start, weight, width, want[0].data() + start,
                                     want[1].data() + start, want[2].data() + start, want[3].data() + start);
            avx2.addWeightedRow(row.data() + start, weight, width, got[0].data() + start, got[1].data() + start,
                                got[2].data() + start, got[3].data() + start);
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(got[c], want[c]) << width << " from " << start << " channel " << c;
        }
    }
    for (int i = 0; i < 300; ++i) {
        const int32_t source = 1 + int32_t(random() % 200), destination = 1 + int32_t(random() % 200);
        const uint32_t flags = i % 2 ? 0x480 : 0x280;
        std::vector<uint32_t> row(static_cast<size_t>(source));
        for (uint32_t& p : row)
            p = i % 3 ? uint32_t(random()) : (0xFF000000 | uint32_t(random()));
        const UResample::CResampleTaps taps(Build(source, destination, flags));
        // An offset here is a whole spread pixel of 16 bytes, so consecutive starts shift the
        // input by half a register.
        const int32_t start = i % 4;
        std::vector<int32_t> spread(4 * size_t(source + start) + 4, kGuard);
        UResample::SpreadRow(row.data(), source, spread.data() + 4 * start);
        // The extra last element takes part in the comparison, so a vector store that writes past
        // the destination width is caught.
        std::vector<uint32_t> want(size_t(destination) + 1, 0xA5A5A5A5), got = want;
        reference.resampleSpreadRow(taps, spread.data() + 4 * start, want.data());
        avx2.resampleSpreadRow(taps, spread.data() + 4 * start, got.data());
        ASSERT_EQ(got, want) << source << " -> " << destination;
    }
}

}  // namespace
