// The filters' cores on bitmap elements against the cases of an independent
// model (filter_model_cases.h).
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "document/bitmap/filter_model_cases.h"
#include "raster/gaussian_blur.h"
#include "raster/gaussian_naive.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_filters.h"
#include "raster/pixel_noise.h"

namespace {

using namespace UFilterModelCases;

// White with alpha 0, the fill of every image made here. A target pixel that a filter leaves alone
// still reads 0x00FFFFFF, which a cleared pixel, 0x00000000, does not.
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;

// Right and bottom lie one past the last pixel: left -300 with width 1100 gives right 800.
IRect BoundsOf(const CImage& image) {
    return {image.left, image.top, image.left + image.width, image.top + image.height};
}

// The image keeps its place on the canvas, so negative corners work as well as 0, 0. The row step
// passed on is in bytes, four to a pixel.
TRkPtr<CDbImage> MakeImage(const CImage& image) {
    TRkPtr<CDbImage> made = CDbImage::Create(BoundsOf(image), kTransparentWhite);
    // A case without pixels stays transparent white; data() of an empty vector may be null and has
    // no rows to give.
    if (!image.pixels.empty())
        made->WritePixels(BoundsOf(image), image.pixels.data(), uint32_t(image.width) * 4);
    return made;
}

// Takes only the bounds of the expected image, never its pixels, so a filter that writes nothing
// cannot pass by finding the answer already there.
TRkPtr<CDbImage> MakeTarget(const CImage& image) {
    return CDbImage::Create(BoundsOf(image), kTransparentWhite);
}

// Rows come out from the top without padding, so the result compares directly with a case's pixel
// list and with blocks indexed as y * width + x.
std::vector<uint32_t> PixelsOf(const CDbImage& image) {
    const IRect& b = image.GetPixelBounds();
    std::vector<uint32_t> pixels(size_t(b.right - b.left) * size_t(b.bottom - b.top));
    image.CopyPixelsOut(b, pixels.data(), uint32_t(b.right - b.left) * 4);
    return pixels;
}

// Weighs each pixel by its place, so that moved pixels show too: {5, 7} gives 5 * 1 + 7 * 2 = 19,
// {7, 5} gives 17. The sum wraps modulo 2^32, which is defined for unsigned values.
uint32_t Checksum(const std::vector<uint32_t>& pixels) {
    uint32_t sum = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        sum += pixels[i] * uint32_t(i + 1);
    return sum;
}

// The whole target is compared, not only the blurred part, so a write outside the place the model
// fills fails as well.
TEST(FilterModelCases, GaussianBlur) {
    for (const CBlurCase& c : GaussianBlurs()) {
        SCOPED_TRACE(c.name);
        const TRkPtr<CDbImage> source = MakeImage(c.source);
        const TRkPtr<CDbImage> target = MakeTarget(c.targetAfter);
        UImageUtils::GaussianBlurPixels(*source, *target, c.rect, c.sigma);
        EXPECT_EQ(PixelsOf(*target), c.targetAfter.pixels);
    }
}

// With one image as source and target, a blur that read back pixels it had already written would
// differ here. The case must be one whose blur writes every pixel: elsewhere this image would keep
// its source pixels, where targetAfter has transparent white.
TEST(FilterModelCases, GaussianBlurInPlaceEqualsIntoAnotherImage) {
    const CBlurCase c = GaussianBlurs().front();
    const TRkPtr<CDbImage> image = MakeImage(c.source);
    UImageUtils::GaussianBlurPixels(*image, *image, c.rect, c.sigma);
    EXPECT_EQ(PixelsOf(*image), c.targetAfter.pixels);
}

TEST(FilterModelCases, GaussianKernel) {
    for (const CKernelCase& c : Kernels()) {
        // The model reads an even length otherwise (it copies the centre
        // before it); GaussianKernel.EvenLengthKeepsItsCentre holds ours.
        if (c.length % 2 == 0)
            continue;
        SCOPED_TRACE(c.sigma);
        std::vector<double> kernel(size_t(c.length));
        UImageUtils::MakeGaussianKernel(c.sigma, c.length, kernel.data());
        // The tolerance is relative to the entry, some four or five units of double rounding. A
        // fixed one would let the tiny entries at the kernel's ends pass with any value near 0.
        for (size_t i = 0; i < kernel.size(); ++i)
            EXPECT_NEAR(kernel[i], c.entries[i], 1e-15 * c.entries[i]) << i;
    }
}

TEST(FilterModelCases, MotionBlur) {
    for (const CMotionCase& c : MotionBlurs()) {
        SCOPED_TRACE(c.name);
        const TRkPtr<CDbImage> source = MakeImage(c.source);
        const TRkPtr<CDbImage> target = MakeTarget(c.targetAfter);
        UImageUtils::MotionBlurPixels(*source, *target, c.rect, c.angle, c.distance);
        EXPECT_EQ(PixelsOf(*target), c.targetAfter.pixels);
    }
}

// Noise is added in place, so the case gives the image before and after, not a source and a
// target.
TEST(FilterModelCases, AddNoise) {
    for (const CNoiseCase& c : Noises()) {
        SCOPED_TRACE(c.name);
        const TRkPtr<CDbImage> image = MakeImage(c.before);
        UImageUtils::AddNoise(*image, c.rect, c.amount, c.useColour);
        const std::vector<uint32_t> after = PixelsOf(*image);
        // A case may leave out its pixels and give the checksum alone; the checksum is compared in
        // both kinds of case.
        if (!c.after.empty()) {
            EXPECT_EQ(after, c.after);
        }
        EXPECT_EQ(Checksum(after), c.checksum);
    }
}

TEST(FilterModelCases, NoiseTable) {
    for (const CNoiseTableCase& c : NoiseTables()) {
        SCOPED_TRACE(c.seed);
        // The table is made as long as the expected values, so a case needs to list only as many
        // entries as it wants compared.
        std::vector<int16_t> table(c.first.size());
        UImageUtils::FillNoiseTable(table.data(), table.data() + table.size(), c.range, c.offset, c.seed);
        EXPECT_EQ(table, c.first);
    }
}

// The table place a run starts at: one generator step from its corner word,
// negative corners and tops past 16 bits included.
TEST(FilterModelCases, RunStartFromItsCorner) {
    for (const CReseedCase& c : Reseeds()) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        // The shift is done unsigned because left may be negative. The halves are joined by "or",
        // not by addition, so a top beyond 16 bits runs into the left half: left 2 and top 70000
        // (0x11170) give 0x00020000 | 0x00011170 = 0x00031170. A top of -1 sets every bit,
        // whatever left is.
        const int32_t state = NextNoiseState(int32_t(uint32_t(c.left) << 16 | uint32_t(c.top)));
        EXPECT_EQ(state % c.used, c.cursor);
    }
}

// The correction comes back as a new image, so both are read: the new one against the model and
// the old one against its own pixels.
TEST(FilterModelCases, RedEye) {
    for (const CRedEyeCase& c : RedEyes()) {
        SCOPED_TRACE(c.name);
        const TRkPtr<CDbImage> image = MakeImage(c.before);
        const TRkPtr<CDbImage> corrected = image->CreateRedEyeCorrected(c.rect);
        EXPECT_EQ(PixelsOf(*corrected), c.after);
        EXPECT_EQ(PixelsOf(*image), c.before.pixels) << "the image itself is never changed";
    }
}

// The model's random 5x4 image of seed 1 (random_image(5, 4, 1)).
CImage ModelSource() { return GaussianBlurs().front().source; }

// NaN has its own row because a test like sigma <= 0 is false for it. In the last row the reach is
// ceil(3 * 1.0) = 3, so columns 6 to 7 grown by it would touch a source that ends at 5. It is
// refused all the same: the rectangle is cut to the source before it grows.
TEST(ImageGaussianBlur, RefusesWhatItCannotBlurAndLeavesTheTarget) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr struct {
        IRect rect;
        double sigma;
        const char* why;
    } kCases[] = {{{0, 0, 5, 4}, 0.0, "sigma 0"},
                  {{0, 0, 5, 4}, -1.0, "negative sigma"},
                  {{0, 0, 5, 4}, kNaN, "sigma not a number"},
                  {{0, 0, 5, 4}, std::numeric_limits<double>::infinity(), "infinite sigma"},
                  {{2, 2, 2, 3}, 1.0, "empty rectangle"},
                  {{3, 3, 1, 1}, 1.0, "inverted rectangle"},
                  {{10, 10, 12, 12}, 1.0, "rectangle outside the source"},
                  {{6, 0, 7, 4}, 1.0, "outside, though within the reach: nothing of it lies in the source"}};
    const TRkPtr<CDbImage> source = MakeImage(ModelSource());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // A new target for each case, so that a stray write is reported under the case that made
        // it. The 20 expected pixels are the 5 x 4 of the source.
        const TRkPtr<CDbImage> target = MakeTarget(ModelSource());
        EXPECT_THROW(UImageUtils::GaussianBlurPixels(*source, *target, c.rect, c.sigma), EBadParam);
        EXPECT_EQ(PixelsOf(*target), std::vector<uint32_t>(20, kTransparentWhite));
    }
}

// Sigmas at the ends of the doubles, against the model: a square that
// underflows leaves every pixel alone but clears the transparent ones, and
// a huge one gives the mean of the whole image. The model refuses 1e-310 as
// below the normal doubles; here only sigmas that are not above 0 or not
// finite are refused, and 1e-310 blurs like 1e-200.
TEST(ImageGaussianBlur, ExtremeSigmas) {
    // The source's own pixels, row by row. The five zeros are its fully transparent pixels: they
    // lose their colour even where the blur changes nothing else.
    const std::vector<uint32_t> untouched = {0x8FE2467D, 0xFF235159, 0xC37F236F, 0xAB4DA903, 0xFF328FCF,
                                             0x00000000, 0xFF543A74, 0x931B85D4, 0x9BBE38D7, 0x00000000,
                                             0x96B62B11, 0x00000000, 0xFFDC09DC, 0xFF03E087, 0x00000000,
                                             0xDED1A7FF, 0x00000000, 0xFF5C6C64, 0xFE0F7D70, 0x2390EF7E};
    const TRkPtr<CDbImage> source = MakeImage(ModelSource());
    // The square of 1e-200 would be 1e-400, below the smallest double, and becomes 0. 1e-310 is
    // itself a subnormal number, still above 0.
    for (double sigma : {1e-200, 1e-310}) {
        SCOPED_TRACE(sigma);
        const TRkPtr<CDbImage> target = MakeTarget(ModelSource());
        UImageUtils::GaussianBlurPixels(*source, *target, {0, 0, 5, 4}, sigma);
        EXPECT_EQ(PixelsOf(*target), untouched);
    }
    const TRkPtr<CDbImage> target = MakeTarget(ModelSource());
    // Here the square overflows to infinity and 3 * sigma is far beyond int32_t. Each pixel then
    // weighs the same, so all 20 come out as one colour.
    UImageUtils::GaussianBlurPixels(*source, *target, {0, 0, 5, 4}, 1e300);
    EXPECT_EQ(PixelsOf(*target), std::vector<uint32_t>(20, 0x96716D8C));
}

// Anywhere on a 64,000-pixel canvas: random images and rectangles against
// the naive sums over P = (rect cut to the source, grown by the reach, cut
// again), which is all the target receives.
TEST(ImageGaussianBlur, RandomPlacesEqualTheNaiveSumsOverTheGrownRectangle) {
    // The fixed seed, with plain remainders instead of library distributions, gives the same
    // trials with every standard library.
    std::mt19937 rng(6400);
    for (int trial = 0; trial < 12; ++trial) {
        const int32_t w = 1 + int32_t(rng() % 40), h = 1 + int32_t(rng() % 30);
        const int32_t left = int32_t(rng() % 128000) - 64000, top = int32_t(rng() % 128000) - 64000;
        // Sigma runs from 0.25 to 5.245, so the reach below is 1 to 16 pixels, often more than the
        // image has on that side.
        const double sigma = 0.25 + (rng() % 1000) / 200.0;
        const CImage image = {left, top, w, h, UGaussianNaive::RandomPixels(rng, size_t(w) * h)};
        // The corner starts at most 3 pixels before the image and never past its last pixel, so a
        // small rectangle may end before the image begins. With a left 3 pixels before it and a
        // width of 2, nothing is inside and the blur must refuse.
        const int32_t rl = left - 3 + int32_t(rng() % uint32_t(w + 3)), rt = top - 3 + int32_t(rng() % uint32_t(h + 3));
        const IRect rect = {rl, rt, rl + 1 + int32_t(rng() % 20), rt + 1 + int32_t(rng() % 20)};
        const int32_t reach = int32_t(std::ceil(3 * sigma));
        const IRect inside = {std::max(rect.left, left), std::max(rect.top, top), std::min(rect.right, left + w),
                              std::min(rect.bottom, top + h)};
        SCOPED_TRACE("trial " + std::to_string(trial));
        const TRkPtr<CDbImage> source = MakeImage(image);
        const TRkPtr<CDbImage> target = MakeTarget(image);
        if (inside.left >= inside.right || inside.top >= inside.bottom) {
            EXPECT_THROW(UImageUtils::GaussianBlurPixels(*source, *target, rect, sigma), EBadParam);
            continue;
        }
        // For an image from 0 to 10, a rectangle from 2 to 4 and a reach of 3, this part runs from
        // max(-1, 0) = 0 to 7.
        const IRect part = {std::max(inside.left - reach, left), std::max(inside.top - reach, top),
                            std::min(inside.right + reach, left + w), std::min(inside.bottom + reach, top + h)};
        const int32_t pw = part.right - part.left, ph = part.bottom - part.top;
        // The naive blur gets only this part, so source pixels beyond it cannot count in its sums,
        // even where a kernel at the part's edge would reach them.
        std::vector<uint32_t> block(size_t(pw) * ph);
        for (int32_t y = 0; y < ph; ++y)
            for (int32_t x = 0; x < pw; ++x)
                block[size_t(y) * pw + x] = image.pixels[size_t(y + part.top - top) * w + (x + part.left - left)];
        const std::vector<uint32_t> blurred = UGaussianNaive::CNaiveBlur(sigma).Blur(block, pw, ph);
        // Outside the part the target must keep its fill.
        std::vector<uint32_t> want(size_t(w) * h, kTransparentWhite);
        for (int32_t y = 0; y < ph; ++y)
            for (int32_t x = 0; x < pw; ++x)
                want[size_t(y + part.top - top) * w + (x + part.left - left)] = blurred[size_t(y) * pw + x];
        UImageUtils::GaussianBlurPixels(*source, *target, rect, sigma);
        EXPECT_EQ(PixelsOf(*target), want);
    }
}

// One target serves all three calls because none of them may write to it. Unlike the Gaussian
// blur, this one does not cut the rectangle: columns 3 to 7 of a source 5 wide are out of bounds,
// though two of them lie inside.
TEST(ImageMotionBlur, RefusesWhatItCannotBlurAndLeavesTheTarget) {
    const TRkPtr<CDbImage> source = MakeImage(ModelSource());
    const TRkPtr<CDbImage> target = MakeTarget(ModelSource());
    EXPECT_THROW(UImageUtils::MotionBlurPixels(*source, *target, {0, 0, 5, 4}, 0,
                                               std::numeric_limits<double>::quiet_NaN()),
                 EBadParam);
    EXPECT_THROW(UImageUtils::MotionBlurPixels(*source, *target, {3, 0, 7, 4}, 0, 1.0), EOutOfBounds);
    EXPECT_THROW(UImageUtils::MotionBlurPixels(*source, *target, {9, 9, 10, 10}, 0, 1.0), EOutOfBounds);
    EXPECT_EQ(PixelsOf(*target), std::vector<uint32_t>(20, kTransparentWhite));
}

// The image's runs are its tiles (min(width, 500) wide, 250,000 pixels at
// most) cut by the rectangle; the same runs given by hand to the processor
// over a plain block give the same noise, wherever the image lies.
TEST(ImageAddNoise, RunsAreTheTilesOfTheImage) {
    // The left edge is negative and no multiple of the tile width, so tiles counted from the
    // canvas origin would give other runs than tiles counted from the image's corner.
    constexpr int32_t kLeft = -300, kTop = 17, kWidth = 1100, kHeight = 600;
    const IRect bounds = {kLeft, kTop, kLeft + kWidth, kTop + kHeight};
    // The tile columns start at -300, 200 and 700 and the tile rows at 17 and 517. The rectangle,
    // -150 to 750 by 467 to 577, is cut into widths 350, 500 and 50 and heights 50 and 60: six
    // runs.
    const IRect rect = {kLeft + 150, kTop + 450, kLeft + 1050, kTop + 560};
    std::mt19937 rng(11);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (uint32_t& p : pixels)
        p = rng();
    // The image gets its own copy of the pixels, so the vector can take the noise by hand below
    // and become the expected result.
    const TRkPtr<CDbImage> image = MakeImage({kLeft, kTop, kWidth, kHeight, pixels});
    UImageUtils::AddNoise(*image, rect, 70, true);

    constexpr int32_t kTileWidth = 500, kTileHeight = 250000 / kTileWidth;
    // The processor is told the pixel count of the whole rectangle, 900 * 110 = 99,000, not that
    // of a single run. The product is taken in 64 bits.
    StAddNoiseProcessor noise(70, true, int64_t(rect.right - rect.left) * (rect.bottom - rect.top));
    for (int32_t ty = bounds.top; ty < bounds.bottom; ty += kTileHeight)
        for (int32_t tx = bounds.left; tx < bounds.right; tx += kTileWidth) {
            const IRect run = {std::max(tx, rect.left), std::max(ty, rect.top), std::min(tx + kTileWidth, rect.right),
                               std::min(ty + kTileHeight, rect.bottom)};
            if (run.left >= run.right || run.top >= run.bottom)
                continue;
            // Points at the run's first pixel inside the full block. The row step stays that of
            // the whole block, so each row of the run skips the pixels beside it.
            uint32_t* first = &pixels[size_t(run.top - kTop) * kWidth + size_t(run.left - kLeft)];
            noise.Process(run, first, kWidth * 4);
        }
    EXPECT_EQ(PixelsOf(*image), pixels);
}

TEST(ImageAddNoise, RefusesAmountsOutsideZeroToHundred) {
    const TRkPtr<CDbImage> image = MakeImage(ModelSource());
    // 12851 is 0x3233, whose low byte is 51: a check made after narrowing to a byte would accept
    // it. INT_MIN has no positive counterpart in int32_t.
    for (int32_t amount : {-1, 101, 12851, INT_MIN}) {
        SCOPED_TRACE(amount);
        EXPECT_THROW(UImageUtils::AddNoise(*image, {0, 0, 5, 4}, amount, false), EBadParam);
        // The amount is refused even where the rectangle is empty and lies outside the image, so
        // it is checked before any return for having nothing to do.
        EXPECT_THROW(UImageUtils::AddNoise(*image, {9, 9, 9, 9}, amount, true), EBadParam);
    }
    EXPECT_EQ(PixelsOf(*image), ModelSource().pixels);
}

}  // namespace
