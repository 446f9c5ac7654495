// The filters' cores on bitmap elements against the cases of an independent
// model (filter_model_cases.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "document/bitmap/filter_model_cases.h"
#include "raster/gaussian_blur.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_filters.h"
#include "raster/pixel_noise.h"

namespace {

using namespace UFilterModelCases;

constexpr uint32_t kTransparentWhite = 0x00FFFFFF;

IRect BoundsOf(const CImage& image) {
    return {image.left, image.top, image.left + image.width, image.top + image.height};
}

TRkPtr<CDbImage> MakeImage(const CImage& image) {
    TRkPtr<CDbImage> made = CDbImage::Create(BoundsOf(image), kTransparentWhite);
    if (!image.pixels.empty())
        made->WritePixels(BoundsOf(image), image.pixels.data(), uint32_t(image.width) * 4);
    return made;
}

TRkPtr<CDbImage> MakeTarget(const CImage& image) {
    return CDbImage::Create(BoundsOf(image), kTransparentWhite);
}

std::vector<uint32_t> PixelsOf(const CDbImage& image) {
    const IRect& b = image.GetPixelBounds();
    std::vector<uint32_t> pixels(size_t(b.right - b.left) * size_t(b.bottom - b.top));
    image.CopyPixelsOut(b, pixels.data(), uint32_t(b.right - b.left) * 4);
    return pixels;
}

uint32_t Checksum(const std::vector<uint32_t>& pixels) {
    uint32_t sum = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        sum += pixels[i] * uint32_t(i + 1);
    return sum;
}

TEST(FilterModelCases, GaussianBlur) {
    for (const CBlurCase& c : GaussianBlurs()) {
        SCOPED_TRACE(c.name);
        const TRkPtr<CDbImage> source = MakeImage(c.source);
        const TRkPtr<CDbImage> target = MakeTarget(c.targetAfter);
        UImageUtils::GaussianBlurPixels(*source, *target, c.rect, c.sigma);
        EXPECT_EQ(PixelsOf(*target), c.targetAfter.pixels);
    }
}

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

TEST(FilterModelCases, AddNoise) {
    for (const CNoiseCase& c : Noises()) {
        SCOPED_TRACE(c.name);
        const TRkPtr<CDbImage> image = MakeImage(c.before);
        UImageUtils::AddNoise(*image, c.rect, c.amount, c.useColour);
        const std::vector<uint32_t> after = PixelsOf(*image);
        if (!c.after.empty()) {
            EXPECT_EQ(after, c.after);
        }
        EXPECT_EQ(Checksum(after), c.checksum);
    }
}

TEST(FilterModelCases, NoiseTable) {
    for (const CNoiseTableCase& c : NoiseTables()) {
        SCOPED_TRACE(c.seed);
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
        const int32_t state = NextNoiseState(int32_t(uint32_t(c.left) << 16 | uint32_t(c.top)));
        EXPECT_EQ(state % c.used, c.cursor);
    }
}

TEST(FilterModelCases, RedEye) {
    for (const CRedEyeCase& c : RedEyes()) {
        SCOPED_TRACE(c.name);
        const TRkPtr<CDbImage> image = MakeImage(c.before);
        const TRkPtr<CDbImage> corrected = image->CreateRedEyeCorrected(c.rect);
        EXPECT_EQ(PixelsOf(*corrected), c.after);
        EXPECT_EQ(PixelsOf(*image), c.before.pixels) << "the image itself is never changed";
    }
}

}  // namespace
