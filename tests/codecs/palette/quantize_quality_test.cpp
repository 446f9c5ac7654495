// The quantiser and the colour hash on a photograph-like image, against
// libimagequant at the same colour count and against brute-force nearest
// colour.
#include <gtest/gtest.h>

#include <libimagequant.h>

#include <cmath>
#include <random>
#include <vector>

#include "codecs/palette/color_hasher.h"
#include "codecs/palette/variance_quantizer.h"

namespace {

constexpr int kWidth = 384;
constexpr int kHeight = 256;

// Smooth gradients, a few soft blobs and sensor-like noise, RGBA bytes.
std::vector<uint8_t> PhotoLikeImage(uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double u = double(x) / kWidth, v = double(y) / kHeight;
            const double blob = std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6)) * 18.0);
            const double sky = 1.0 - v;
            double channel[3] = {40 + 150 * u + 60 * blob, 60 + 120 * sky + 40 * std::sin(9 * u + 4 * v),
                                 90 + 140 * sky * (1 - u) + 30 * std::cos(13 * v)};
            uint8_t* pixel = &rgba[(size_t(y) * kWidth + x) * 4];
            for (int c = 0; c < 3; ++c)
                pixel[c] = uint8_t(std::clamp(channel[c] + noise(random), 0.0, 255.0));
            pixel[3] = 255;
        }
    return rgba;
}

double SquaredError(const uint8_t* a, const uint8_t* b) {
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += (double(a[c]) - b[c]) * (double(a[c]) - b[c]);
    return sum;
}

struct Palette {
    std::vector<uint32_t> argb;
};

Palette QuantizeOurs(const std::vector<uint8_t>& rgba) {
    // c5 = round(c x 31 / 255).
    std::vector<uint8_t> planes[3];
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            planes[c].push_back(uint8_t((rgba[i + size_t(c)] * 31 + 127) / 255));
    UVarianceQuantizer::ColorMap map = {};
    const int32_t count = UVarianceQuantizer::Run(planes[0].data(), planes[1].data(), planes[2].data(),
                                                  uint32_t(planes[0].size()), map, 256, 5, 2,
                                                  UVarianceQuantizer::kModeWhole);
    Palette palette;
    for (int i = 0; i < count; ++i)
        palette.argb.push_back(0xFF000000u | uint32_t(map[0][i]) << 16 | uint32_t(map[1][i]) << 8 | map[2][i]);
    return palette;
}

double BruteForceNearestError(const uint8_t* pixel, const Palette& palette) {
    double best = 1e9;
    for (uint32_t entry : palette.argb) {
        const uint8_t e[3] = {uint8_t(entry >> 16), uint8_t(entry >> 8), uint8_t(entry)};
        best = std::min(best, SquaredError(pixel, e));
    }
    return best;
}

double LibImageQuantMeanError(std::vector<uint8_t>& rgba) {
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, 256);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), kWidth, kHeight, 0);
    liq_result* result = nullptr;
    EXPECT_EQ(liq_image_quantize(image, attr, &result), LIQ_OK);
    liq_set_dithering_level(result, 0.0f);
    std::vector<uint8_t> indices(size_t(kWidth) * kHeight);
    liq_write_remapped_image(result, image, indices.data(), indices.size());
    const liq_palette* palette = liq_get_palette(result);
    double sum = 0;
    for (size_t i = 0; i < indices.size(); ++i) {
        const liq_color& entry = palette->entries[indices[i]];
        const uint8_t e[3] = {entry.r, entry.g, entry.b};
        sum += SquaredError(&rgba[i * 4], e);
    }
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    return sum / double(indices.size());
}

// The variance cut over the 5-bit histogram, as stored palettes were made,
// gives about 1.5 times libimagequant's mean squared error on this image
// (121.7 and 115.3 against 80.1 and 79.8); more histogram bits do not close
// the gap, libimagequant refines its palette where the cut does not. This
// holds the measured ratio so a regression in the cut shows.
TEST(QuantizeQuality, ErrorWithinSixtyPercentOfLibImageQuant) {
    for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        std::vector<uint8_t> rgba = PhotoLikeImage(seed);
        const Palette palette = QuantizeOurs(rgba);
        ASSERT_GE(palette.argb.size(), 200u);
        double ours = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            ours += BruteForceNearestError(&rgba[i], palette);
        ours /= double(rgba.size() / 4);
        const double theirs = LibImageQuantMeanError(rgba);
        EXPECT_LE(ours, 1.6 * theirs) << "ours " << ours << " libimagequant " << theirs;
    }
}

// Mapping every pixel through the colour hash gives an entry as near as the
// nearest one found by a full search.
TEST(QuantizeQuality, HashedRemapIsTheNearestEntry) {
    std::vector<uint8_t> rgba = PhotoLikeImage(3);
    const Palette palette = QuantizeOurs(rgba);
    const TRkPtr<CTHasher> hasher = CTHasher::Create(int32_t(palette.argb.size()), palette.argb.data());
    long mismatches = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint32_t entry = palette.argb[size_t(hasher->FindNearest(rgba[i], rgba[i + 1], rgba[i + 2]))];
        const uint8_t e[3] = {uint8_t(entry >> 16), uint8_t(entry >> 8), uint8_t(entry)};
        if (SquaredError(&rgba[i], e) != BruteForceNearestError(&rgba[i], palette))
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
